#include "platform/folderindex/IndexCache.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace folderindex::IndexCache {

namespace {

constexpr char magic[8] = {'K', 'S', 'T', 'R', 'F', 'I', 'D', 'X'};
// 2: the time the tree was fresh. 3: read in place (mapped); the header is checked by its own
// sum and by the file's size and time, each block by its own sum.
constexpr std::uint32_t version = 3;
constexpr std::uint32_t byteOrder = 0x01020304;

enum Block { parentsBlock, nameEndsBlock, foldedEndsBlock, namesBlock, foldedBlock, homeBlock };
constexpr int blockCount = 6;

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
    std::int64_t writtenAt; // whole seconds, in nanoseconds: also the file's modification time
    std::uint64_t fileSize;
    std::uint64_t blockSums[blockCount];
    std::uint64_t headerSum; // of everything above
};
static_assert(sizeof(Header) % 8 == 0);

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

std::uint64_t headerSum(const Header &h)
{
    return mix(0x6b657374, &h, offsetof(Header, headerSum));
}

// The file: the header, the three arrays, the names, the folded names and the home path, each
// block starting on a multiple of 8 bytes so that the arrays are read in place.
struct Layout
{
    std::uint64_t offset[blockCount];
    std::uint64_t size[blockCount];
    std::uint64_t fileSize;

    explicit Layout(const Header &h)
    {
        const std::uint64_t sizes[blockCount] = {h.count * 4, h.count * 4,  h.count * 4,
                                                 h.namesSize, h.foldedSize, h.homeSize};
        std::uint64_t at = sizeof(Header);
        for (int b = 0; b < blockCount; ++b) {
            offset[b] = at;
            size[b] = sizes[b];
            at = (at + sizes[b] + 7) & ~std::uint64_t(7);
        }
        fileSize = at;
    }
};

std::int64_t wholeSecondsNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000;
}

struct Mapping
{
    void *base = MAP_FAILED;
    std::size_t length = 0;
    ~Mapping()
    {
        if (base != MAP_FAILED) ::munmap(base, length);
    }
};

// Writes all `size` bytes, retrying interrupted calls.
bool writeAll(int fd, const void *data, std::size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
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
    h.writtenAt = wholeSecondsNow();
    const Layout layout(h);
    h.fileSize = layout.fileSize;
    const void *data[blockCount] = {t.parents().data(),     t.nameEnds().data(),
                                    t.foldedEnds().data(),  t.names().data(),
                                    t.foldedNames().data(), home.data()};
    for (int b = 0; b < blockCount; ++b)
        h.blockSums[b] = mix(std::uint64_t(b), data[b], layout.size[b]);
    h.headerSum = headerSum(h);

    const std::string temp = file + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, &h, sizeof h);
    static const char zeros[8] = {};
    for (int b = 0; b < blockCount && ok; ++b) {
        ok = writeAll(fd, data[b], layout.size[b]);
        const std::uint64_t end = layout.offset[b] + layout.size[b];
        const std::uint64_t next = b + 1 < blockCount ? layout.offset[b + 1] : layout.fileSize;
        if (ok && next > end) ok = writeAll(fd, zeros, next - end);
    }
    // The file's time names the save that wrote it: a file changed since reads as damaged.
    const timespec times[2] = {{h.writtenAt / 1000000000, 0}, {h.writtenAt / 1000000000, 0}};
    ok = ok && ::futimens(fd, times) == 0;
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
    if (fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < sizeof h ||
        ::pread(fd, &h, sizeof h, 0) != ssize_t(sizeof h))
        return std::nullopt;
    // The header by its own sum; then what it says against the file and the one asking.
    if (std::memcmp(h.magic, magic, sizeof magic) != 0 || h.version != version ||
        h.byteOrder != byteOrder || headerSum(h) != h.headerSum || h.count >= FolderTree::none ||
        h.namesSize >= (1ull << 32) || h.foldedSize >= (1ull << 32) || h.homeSize != home.size())
        return std::nullopt;
    const Layout layout(h);
    const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (layout.fileSize != h.fileSize || std::uint64_t(st.st_size) != h.fileSize ||
        mtime != h.writtenAt)
        return std::nullopt;

    auto mapping = std::make_shared<Mapping>();
    mapping->length = std::size_t(h.fileSize);
    mapping->base = ::mmap(nullptr, mapping->length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapping->base == MAP_FAILED) return std::nullopt;
    const char *base = static_cast<const char *>(mapping->base);
    const auto block = [&](int b) { return base + layout.offset[b]; };
    // Each block by its own sum, the big ones on threads of their own.
    constexpr std::uint64_t big = 256u << 10;
    bool sums[blockCount] = {};
    auto check = [&](int b) {
        sums[b] = mix(std::uint64_t(b), block(b), layout.size[b]) == h.blockSums[b];
    };
    std::vector<std::thread> pool;
    for (int b = 1; b < blockCount; ++b)
        if (layout.size[b] >= big) pool.emplace_back(check, b);
    for (int b = 0; b < blockCount; ++b)
        if (b == 0 || layout.size[b] < big) check(b);
    for (auto &t : pool)
        t.join();
    for (bool ok : sums)
        if (!ok) return std::nullopt;
    if (std::string_view(block(homeBlock), h.homeSize) != home) return std::nullopt;

    FolderTree::Arrays a;
    a.count = std::uint32_t(h.count);
    a.parents = reinterpret_cast<const std::uint32_t *>(block(parentsBlock));
    a.nameEnds = reinterpret_cast<const std::uint32_t *>(block(nameEndsBlock));
    a.foldedEnds = reinterpret_cast<const std::uint32_t *>(block(foldedEndsBlock));
    a.names = std::string_view(block(namesBlock), h.namesSize);
    a.folded = std::string_view(block(foldedBlock), h.foldedSize);
    auto tree = FolderTree::fromArrays(std::move(mapping), a);
    if (tree && freshAt) *freshAt = h.freshAt;
    return tree;
}

} // namespace folderindex::IndexCache
