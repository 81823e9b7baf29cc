#include "platform/folderindex/IndexCache.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace folderindex::IndexCache {

namespace {

constexpr char magic[8] = {'K', 'S', 'T', 'R', 'F', 'I', 'D', 'X'};
constexpr std::uint32_t version = 2; // 2: the time the tree was fresh
constexpr std::uint32_t byteOrder = 0x01020304;

struct Header
{
    char magic[8];
    std::uint32_t version;
    std::uint32_t byteOrder;
    std::uint64_t count;
    std::uint64_t namesSize;
    std::uint64_t foldedSize;
    std::uint64_t homeSize;
    std::int64_t freshAt;
    std::uint64_t checksum;
};

// A fast 64-bit hash over 8-byte words, enough to tell a torn or damaged file.
std::uint64_t mix(std::uint64_t h, const void *data, std::size_t size)
{
    const auto *p = static_cast<const unsigned char *>(data);
    constexpr std::uint64_t prime = 0x100000001B3ull;
    while (size >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * prime;
        h ^= h >> 29;
        p += 8;
        size -= 8;
    }
    while (size--) {
        h = (h ^ *p++) * prime;
    }
    return h ^ (h >> 32);
}

// The whole checksum of a cache: the three arrays, the two name blocks and the home path, in
// the order the file holds them, so saving and loading agree on it.
std::uint64_t checksum(const std::vector<std::uint32_t> &parents,
                       const std::vector<std::uint32_t> &nameEnds,
                       const std::vector<std::uint32_t> &foldedEnds, const std::string &names,
                       const std::string &folded, const std::string &home)
{
    const std::size_t arrayBytes = parents.size() * 4;
    std::uint64_t sum = 0;
    sum = mix(sum, parents.data(), arrayBytes);
    sum = mix(sum, nameEnds.data(), arrayBytes);
    sum = mix(sum, foldedEnds.data(), arrayBytes);
    sum = mix(sum, names.data(), names.size());
    sum = mix(sum, folded.data(), folded.size());
    sum = mix(sum, home.data(), home.size());
    return sum;
}

// Moves all `size` bytes through `io` (::read or ::write), retrying interrupted calls; false on
// an error or an early end of file.
template <typename Byte, typename Io> bool transferAll(int fd, Byte *p, std::size_t size, Io io)
{
    while (size > 0) {
        const ssize_t n = io(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void *data, std::size_t size)
{
    return transferAll(fd, static_cast<const char *>(data), size, ::write);
}

bool readAll(int fd, void *data, std::size_t size)
{
    return transferAll(fd, static_cast<char *>(data), size, ::read);
}

} // namespace

bool save(const std::string &file, const FolderTree &full, const std::string &home,
          std::int64_t freshAt)
{
    const FolderTree tree = full.goneCount() ? full.compacted() : FolderTree();
    const FolderTree &t = full.goneCount() ? tree : full;
    Header h{};
    std::memcpy(h.magic, magic, sizeof magic);
    h.version = version;
    h.byteOrder = byteOrder;
    h.count = t.size();
    h.namesSize = t.names().size();
    h.foldedSize = t.foldedNames().size();
    h.homeSize = home.size();
    h.freshAt = freshAt;
    h.checksum =
        checksum(t.parents(), t.nameEnds(), t.foldedEnds(), t.names(), t.foldedNames(), home) ^
        std::uint64_t(freshAt);
    const std::size_t arrayBytes = std::size_t(t.size()) * 4;

    const std::string temp = file + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, &h, sizeof h) && writeAll(fd, t.parents().data(), arrayBytes) &&
                    writeAll(fd, t.nameEnds().data(), arrayBytes) &&
                    writeAll(fd, t.foldedEnds().data(), arrayBytes) &&
                    writeAll(fd, t.names().data(), t.names().size()) &&
                    writeAll(fd, t.foldedNames().data(), t.foldedNames().size()) &&
                    writeAll(fd, home.data(), home.size());
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::optional<FolderTree> load(const std::string &file, const std::string &home,
                               std::int64_t *freshAt)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    Header h;
    if (fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < sizeof h || !readAll(fd, &h, sizeof h))
        return std::nullopt;
    if (std::memcmp(h.magic, magic, sizeof magic) != 0 || h.version != version ||
        h.byteOrder != byteOrder || h.count >= FolderTree::none || h.namesSize > (1ull << 32) ||
        h.foldedSize > (1ull << 32) || h.homeSize != home.size())
        return std::nullopt;
    const std::uint64_t expected =
        sizeof h + h.count * 12 + h.namesSize + h.foldedSize + h.homeSize;
    if (std::uint64_t(st.st_size) != expected) return std::nullopt;
    std::vector<std::uint32_t> parents(h.count), nameEnds(h.count), foldedEnds(h.count);
    std::string names(h.namesSize, '\0'), folded(h.foldedSize, '\0'), storedHome(h.homeSize, '\0');
    const std::size_t arrayBytes = std::size_t(h.count) * 4;
    if (!readAll(fd, parents.data(), arrayBytes) || !readAll(fd, nameEnds.data(), arrayBytes) ||
        !readAll(fd, foldedEnds.data(), arrayBytes) || !readAll(fd, names.data(), names.size()) ||
        !readAll(fd, folded.data(), folded.size()) ||
        !readAll(fd, storedHome.data(), storedHome.size()))
        return std::nullopt;
    if ((checksum(parents, nameEnds, foldedEnds, names, folded, storedHome) ^
         std::uint64_t(h.freshAt)) != h.checksum ||
        storedHome != home)
        return std::nullopt;
    if (freshAt) *freshAt = h.freshAt;
    return FolderTree::fromParts(std::move(parents), std::move(nameEnds), std::move(foldedEnds),
                                 std::move(names), std::move(folded));
}

} // namespace folderindex::IndexCache
