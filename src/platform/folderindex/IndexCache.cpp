/*
 * Keeps a FolderTree in one binary file and maps it back without copying its arrays. Both save
 * overloads give the same layout, a checksummed header followed by six checksummed blocks, written
 * to a temporary file that takes the cache's name only when complete. One overload writes a
 * finished tree front to back; the other streams entries into all blocks at once. load checks the
 * header, the file's size and time and each block's sum, then hands pointers into the mapping to
 * FolderTree::fromArrays, which checks the structure and keeps the mapping alive. Any mismatch
 * yields no tree.
 */
#include "platform/folderindex/IndexCache.h"

#include <algorithm>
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
// Stored in the machine's own order: a reader of the opposite endianness sees 0x04030201 and load
// refuses the file.
constexpr std::uint32_t byteOrder = 0x01020304;

// These values index Layout, Header::blockSums and the streams in save, and each seeds its block's
// sum, so equal bytes in two blocks give different sums. Reordering them changes the file format.
enum Block { parentsBlock, nameEndsBlock, foldedEndsBlock, namesBlock, foldedBlock, homeBlock };
constexpr int blockCount = 6;

// Written and summed as raw bytes. The fields leave no padding between them, so every summed byte
// has a defined value.
struct Header
{
    char magic[8];
    std::uint32_t version;
    std::uint32_t byteOrder;
    std::uint64_t count;
    // Both text sizes count the NUL after each name.
    std::uint64_t namesSize;
    std::uint64_t foldedSize;
    std::uint64_t homeSize;
    std::int64_t freshAt;
    std::int64_t writtenAt; // whole seconds, in nanoseconds: also the file's modification time
    std::uint64_t fileSize;
    std::uint64_t blockSums[blockCount];
    std::uint64_t headerSum; // of everything above
};
// The first block starts right after the header, so this keeps it on a multiple of 8.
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
        // Multiplication carries changes only towards higher bits; the shift brings them back down
        // to the low ones.
        h ^= h >> 29;
        p += 8;
        size -= 8;
    }
    // The last one to seven bytes go in singly. Mixer::finish has to treat its carried bytes the
    // same way, or streamed files would fail load's check.
    while (size--) {
        h = (h ^ *p++) * prime;
    }
    return h ^ (h >> 32);
}

// mix() over data given in pieces: the same words, the same tail.
class Mixer
{
public:
    explicit Mixer(std::uint64_t seed) : m_h(seed) {}
    void add(const void *data, std::size_t size)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        // Completes the word left over from the previous call first. Two 4-byte parents, for
        // example, are carried as half a word and then mixed as one, just as mix() sees them.
        if (m_carried) {
            const std::size_t take = std::min(size, 8 - m_carried);
            std::memcpy(m_carry + m_carried, p, take);
            m_carried += take;
            p += take;
            size -= take;
            // Still no full word: going on would overwrite the carried bytes from the start of
            // m_carry.
            if (m_carried < 8) return;
            word(m_carry);
            m_carried = 0;
        }
        for (; size >= 8; p += 8, size -= 8)
            word(p);
        std::memcpy(m_carry, p, size);
        m_carried = size;
    }
    std::uint64_t finish() const
    {
        std::uint64_t h = m_h;
        for (std::size_t k = 0; k < m_carried; ++k)
            h = (h ^ m_carry[k]) * prime;
        return h ^ (h >> 32);
    }

private:
    static constexpr std::uint64_t prime = 0x100000001B3ull;
    void word(const unsigned char *p)
    {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        m_h = (m_h ^ w) * prime;
        m_h ^= m_h >> 29;
    }
    std::uint64_t m_h;
    unsigned char m_carry[8] = {};
    std::size_t m_carried = 0;
};

// Covers the block sums too, so it has to be computed after they are filled in.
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
            // Rounds up to the next multiple of 8. With the 128-byte header and 3 folders, the
            // parents take bytes 128 to 139 and the name ends start at 144. The last block is
            // padded as well, so fileSize is also a multiple of 8.
            at = (at + sizes[b] + 7) & ~std::uint64_t(7);
        }
        fileSize = at;
    }
};

// Dropping the fraction lets the value survive a file system that keeps only whole seconds; load
// compares it exactly.
std::int64_t wholeSecondsNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000;
}

// Held by shared_ptr as the tree's owner, so the memory is unmapped once the last tree reading
// from it lets go.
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

// One block of the file, written at its place through a buffer of its own and summed as it
// goes.
class BlockStream
{
public:
    // The sum is seeded with the block number, as load expects. Writing with pwrite at an own
    // offset lets several streams share one descriptor without disturbing each other.
    BlockStream(int fd, int block, std::uint64_t offset)
        : m_fd(fd), m_offset(offset), m_sum(std::uint64_t(block))
    {
        m_buffer.reserve(bufferSize);
    }
    void put(const void *data, std::size_t size)
    {
        m_sum.add(data, size);
        m_written += size;
        const char *p = static_cast<const char *>(data);
        // Flushing before a large piece is written directly keeps the bytes in order.
        if (m_buffer.size() + size > bufferSize) flush();
        if (size >= bufferSize) {
            write(p, size);
            return;
        }
        m_buffer.insert(m_buffer.end(), p, p + size);
    }
    // Needed to get the buffered rest into the file. A failed write shows only here, since put()
    // goes on counting and summing after one.
    bool finish()
    {
        flush();
        return m_ok;
    }
    std::uint64_t written() const { return m_written; }
    std::uint64_t sum() const { return m_sum.finish(); }

private:
    static constexpr std::size_t bufferSize = 64u << 10;
    void flush()
    {
        if (!m_buffer.empty()) write(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
    void write(const char *p, std::size_t size)
    {
        while (m_ok && size > 0) {
            const ssize_t n = ::pwrite(m_fd, p, size, off_t(m_offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_ok = false;
                return;
            }
            p += n;
            size -= std::size_t(n);
            m_offset += std::uint64_t(n);
        }
    }
    int m_fd;
    std::uint64_t m_offset;
    Mixer m_sum;
    std::vector<char> m_buffer;
    std::uint64_t m_written = 0;
    bool m_ok = true;
};

// A header for a file of `count` folders with names and folded names of these sizes (their
// NULs counted), written now; the caller fills in the sums.
Header headerFor(std::uint64_t count, std::uint64_t namesSize, std::uint64_t foldedSize,
                 const std::string &home, std::int64_t freshAt)
{
    Header h{};
    std::memcpy(h.magic, magic, sizeof magic);
    h.version = version;
    h.byteOrder = byteOrder;
    h.count = count;
    h.namesSize = namesSize;
    h.foldedSize = foldedSize;
    h.homeSize = home.size();
    h.freshAt = freshAt;
    h.writtenAt = wholeSecondsNow();
    // Layout reads the count and sizes, so they have to be set before this.
    h.fileSize = Layout(h).fileSize;
    return h;
}

// Ends a save into `temp`: the file's time names the save that wrote it (a file changed since
// reads as damaged), and only a whole file takes the cache's name.
bool finish(int fd, const Header &h, bool ok, const std::string &temp, const std::string &file)
{
    // Set after the last write, because a later one would move the modification time away from
    // writtenAt and load would refuse the file.
    const timespec times[2] = {{h.writtenAt / 1000000000, 0}, {h.writtenAt / 1000000000, 0}};
    ok = ok && ::futimens(fd, times) == 0;
    // close() comes first so that the descriptor is released even when the save has already
    // failed. On failure the previous cache file stays as it was.
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

// `entries` must call `add` exactly sizes.count times, parents before children, with text adding
// up to the given sizes, which leave out the NULs.
bool save(const std::string &file, const Sizes &sizes,
          const std::function<void(const Add &add)> &entries, const std::string &home,
          std::int64_t freshAt)
{
    // Name ends are 32-bit offsets, so each text, NULs included, has to stay below 4 GiB.
    if (sizes.count >= FolderTree::none || sizes.namesSize + sizes.count >= (1ull << 32) ||
        sizes.foldedSize + sizes.count >= (1ull << 32))
        return false;
    // Each name ends in a NUL.
    Header h = headerFor(sizes.count, sizes.namesSize + sizes.count, sizes.foldedSize + sizes.count,
                         home, freshAt);
    const Layout layout(h);

    // In the same folder as the target, so the rename stays within one file system; the process id
    // keeps processes apart.
    const std::string temp = file + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<BlockStream> blocks;
    blocks.reserve(blockCount);
    for (int b = 0; b < blockCount; ++b)
        blocks.emplace_back(fd, b, layout.offset[b]);
    std::uint32_t nameEnd = 0, foldedEnd = 0;
    std::uint64_t handed = 0;
    static const char nul = '\0';
    entries([&](std::uint32_t parent, std::string_view name, std::string_view folded) {
        ++handed;
        blocks[parentsBlock].put(&parent, 4);
        blocks[namesBlock].put(name.data(), name.size());
        blocks[namesBlock].put(&nul, 1);
        // An end is the offset of the name's NUL, and the next name starts one further. "/a" then
        // "b" give ends 2 and 4 in a text of 5 bytes.
        nameEnd += std::uint32_t(name.size());
        blocks[nameEndsBlock].put(&nameEnd, 4);
        ++nameEnd;
        blocks[foldedBlock].put(folded.data(), folded.size());
        blocks[foldedBlock].put(&nul, 1);
        foldedEnd += std::uint32_t(folded.size());
        blocks[foldedEndsBlock].put(&foldedEnd, 4);
        ++foldedEnd;
    });
    blocks[homeBlock].put(home.data(), home.size());
    bool ok = handed == h.count;
    for (int b = 0; b < blockCount; ++b) {
        // finish() stands on the left so that each block is flushed even after an earlier failure.
        // A block of the wrong length would leave a hole or run into its neighbour, so it fails
        // the save.
        ok = blocks[std::size_t(b)].finish() && ok;
        ok = ok && blocks[std::size_t(b)].written() == layout.size[b];
        h.blockSums[b] = blocks[std::size_t(b)].sum();
    }
    h.headerSum = headerSum(h);
    // The gaps that align the blocks read as zeros; the file ends where the layout says.
    ok = ok && ::ftruncate(fd, off_t(layout.fileSize)) == 0 &&
         ::pwrite(fd, &h, sizeof h, 0) == ssize_t(sizeof h);
    return finish(fd, h, ok, temp, file);
}

bool save(const std::string &file, const FolderTree &full, const std::string &home,
          std::int64_t freshAt)
{
    // The file has no mark for gone entries, so they are dropped and the parents renumbered first.
    const FolderTree tree = full.goneCount() ? full.compacted() : FolderTree();
    const FolderTree &t = full.goneCount() ? tree : full;
    Header h = headerFor(t.size(), t.names().size(), t.foldedNames().size(), home, freshAt);
    const Layout layout(h);
    const void *data[blockCount] = {t.parents().data(),     t.nameEnds().data(),
                                    t.foldedEnds().data(),  t.names().data(),
                                    t.foldedNames().data(), home.data()};
    for (int b = 0; b < blockCount; ++b)
        h.blockSums[b] = mix(std::uint64_t(b), data[b], layout.size[b]);
    // All sums are known before writing here, so the header can go first and the file is written
    // in sequence.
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
    return finish(fd, h, ok, temp, file);
}

// `freshAt` may be null and is set only when a tree is returned.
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
    // The limits checked above keep these offsets from overflowing.
    const Layout layout(h);
    const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Together these prove that every block lies inside the file, so nothing below reads past the
    // mapping.
    if (layout.fileSize != h.fileSize || std::uint64_t(st.st_size) != h.fileSize ||
        mtime != h.writtenAt)
        return std::nullopt;

    auto mapping = std::make_shared<Mapping>();
    mapping->length = std::size_t(h.fileSize);
    // The mapping outlives the descriptor. A later save renames a new file into place, so it
    // leaves the bytes mapped here alone.
    mapping->base = ::mmap(nullptr, mapping->length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapping->base == MAP_FAILED) return std::nullopt;
    const char *base = static_cast<const char *>(mapping->base);
    const auto block = [&](int b) { return base + layout.offset[b]; };
    // Each block by its own sum, the big ones on threads of their own.
    constexpr std::uint64_t big = 256u << 10;
    // Each check writes only its own element, and the results are read after the threads have
    // joined.
    bool sums[blockCount] = {};
    auto check = [&](int b) {
        sums[b] = mix(std::uint64_t(b), block(b), layout.size[b]) == h.blockSums[b];
    };
    std::vector<std::thread> pool;
    // Block 0 always stays on the calling thread. With 100,000 folders each array has 400,000
    // bytes, above the 262,144 limit, so both arrays of ends get threads.
    for (int b = 1; b < blockCount; ++b)
        if (layout.size[b] >= big) pool.emplace_back(check, b);
    for (int b = 0; b < blockCount; ++b)
        if (b == 0 || layout.size[b] < big) check(b);
    // Joined before any return, since destroying a joinable thread ends the program.
    for (auto &t : pool)
        t.join();
    for (bool ok : sums)
        if (!ok) return std::nullopt;
    if (std::string_view(block(homeBlock), h.homeSize) != home) return std::nullopt;

    FolderTree::Arrays a;
    a.count = std::uint32_t(h.count);
    // The casts rely on the page-aligned mapping and the 8-byte block starts.
    a.parents = reinterpret_cast<const std::uint32_t *>(block(parentsBlock));
    a.nameEnds = reinterpret_cast<const std::uint32_t *>(block(nameEndsBlock));
    a.foldedEnds = reinterpret_cast<const std::uint32_t *>(block(foldedEndsBlock));
    a.names = std::string_view(block(namesBlock), h.namesSize);
    a.folded = std::string_view(block(foldedBlock), h.foldedSize);
    // The sums show only that the bytes are as written; whether ends and parents fit together is
    // checked here. A refusal also releases the mapping.
    auto tree = FolderTree::fromArrays(std::move(mapping), a);
    if (tree && freshAt) *freshAt = h.freshAt;
    return tree;
}

} // namespace folderindex::IndexCache
