#include "platform/folderindex/TreeWalker.h"

#include "platform/folderindex/NameFolding.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace folderindex::TreeWalker {

namespace {

bool isPackageName(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot + 1));
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    static const char *const packages[] = {"app",           "bundle",    "framework",
                                           "photoslibrary", "xcodeproj", "xcworkspace",
                                           "plugin",        "kext",      "pkg"};
    for (const char *p : packages)
        if (ext == p) return true;
    return false;
}

std::string childPath(const std::string &parent, std::string_view name)
{
    std::string out;
    out.reserve(parent.size() + 1 + name.size());
    out = parent;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// Calls `each(name)` for every subfolder of the open folder `fd`.
template <typename Each> void listOpen(int fd, Each &&each)
{
#ifdef __linux__
    alignas(8) char buffer[32768];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        off64_t lastPosition = 0;
        for (long at = 0; at < n;) {
            struct Dirent64
            {
                ino64_t d_ino;
                off64_t d_off;
                unsigned short d_reclen;
                unsigned char d_type;
                char d_name[1];
            };
            const auto *d = reinterpret_cast<const Dirent64 *>(buffer + at);
            at += d->d_reclen;
            lastPosition = d->d_off;
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            bool dir = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN) {
                struct stat st;
                dir = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (dir) each(std::string_view(name));
        }
        // The last entry's position is where the next call would start. The largest position
        // there is marks the end of the folder (ext4 and btrfs give it to the last entry of
        // every folder and reserve it: no name hashes to it), so the call that would only
        // answer "nothing more" is saved: a third of the listing's system calls.
        if (lastPosition == std::numeric_limits<off64_t>::max()) break;
    }
#else
    const int copy = dup(fd);
    DIR *dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0) close(copy);
        return;
    }
    while (const dirent *d = readdir(dir)) {
        const char *name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            each(std::string_view(name));
    }
    closedir(dir);
#endif
}

int openFolder(const std::string &path, bool follow = false)
{
    return ::open(path.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
}

struct Task
{
    std::string path;
    std::uint64_t key; // who this folder is: (worker << 32 | child index) or start number
    bool follow = false;
};

// A name and its folded form sit side by side in the worker's text buffer; a folded form that
// is the name itself (most names are) is not stored again.
struct Child
{
    static constexpr std::uint16_t sameAsName = 0x8000;
    std::uint32_t offset;
    std::uint16_t nameLength, foldedLength;
    std::string_view name(const std::string &text) const
    {
        return std::string_view(text).substr(offset, nameLength);
    }
    std::string_view folded(const std::string &text) const
    {
        if (foldedLength == sameAsName) return name(text);
        return std::string_view(text).substr(offset + nameLength, foldedLength);
    }
    std::size_t foldedSize() const
    {
        return foldedLength == sameAsName ? nameLength : foldedLength;
    }
};

struct Listing
{
    std::uint64_t key;
    std::uint32_t firstChild, childCount;
};

struct WatchOf
{
    std::uint64_t key;
    int watch;
};

struct Worker
{
    std::string text;
    std::vector<Child> children;
    std::vector<Listing> listings; // only folders with subfolders: most folders are leaves
    std::vector<WatchOf> watches;
    std::vector<Task> local;
};

constexpr std::uint64_t startKeyFlag = std::uint64_t(1) << 63;

// The shared part of a walk. The walkers hand work to each other through one queue under a
// mutex (this is the platform layer: the rest of the product stays lock-free).
struct Walk
{
    const Options &options;
    std::vector<Worker> workers;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> shared;
    std::size_t outstanding = 0; // tasks queued or being listed, under mutex
    std::atomic<unsigned> idle{0};
    std::atomic<std::size_t> localOutstanding{0};

    explicit Walk(const Options &o, unsigned n) : options(o), workers(n) {}

    void list(unsigned w, Task task)
    {
        Worker &me = workers[w];
        const int fd = openFolder(task.path, task.follow);
        if (fd < 0) return; // vanished, unreadable or not a folder any more: nothing below it
        const int watch = options.watch ? options.watch(task.path) : -1;
        const auto first = std::uint32_t(me.children.size());
        listOpen(fd, [&](std::string_view name) {
            if (skips(name, task.path, options.home)) return;
            const std::string f = foldName(name);
            // No file system has such names (the longest is 255 bytes).
            if (name.size() >= Child::sameAsName || f.size() >= Child::sameAsName) return;
            Child c;
            c.offset = std::uint32_t(me.text.size());
            c.nameLength = std::uint16_t(name.size());
            me.text.append(name);
            if (f == name) {
                c.foldedLength = Child::sameAsName;
            } else {
                c.foldedLength = std::uint16_t(f.size());
                me.text.append(f);
            }
            me.children.push_back(c);
        });
        ::close(fd);
        const auto count = std::uint32_t(me.children.size()) - first;
        if (options.counted) options.counted->fetch_add(count, std::memory_order_relaxed);
        if (watch >= 0) me.watches.push_back({task.key, watch});
        if (count > 0) me.listings.push_back({task.key, first, count});
        for (std::uint32_t k = 0; k < count; ++k) {
            const Child &c = me.children[first + k];
            me.local.push_back({childPath(task.path, c.name(me.text)),
                                (std::uint64_t(w) << 32) | (first + k), false});
        }
    }

    void run(unsigned w)
    {
        Worker &me = workers[w];
        for (;;) {
            if (options.cancelled && options.cancelled->load(std::memory_order_relaxed)) {
                std::lock_guard lock(mutex);
                outstanding -= std::min(outstanding, me.local.size());
                me.local.clear();
                wake.notify_all();
            }
            if (me.local.empty()) {
                std::unique_lock lock(mutex);
                ++idle;
                wake.wait(lock, [&] { return !shared.empty() || outstanding == 0; });
                --idle;
                if (shared.empty()) return;
                me.local.push_back(std::move(shared.front()));
                shared.pop_front();
            }
            Task task = std::move(me.local.back());
            me.local.pop_back();
            const std::size_t before = me.local.size();
            list(w, std::move(task));
            const std::size_t added = me.local.size() - before;
            // Others are waiting: give them the oldest (shallowest, so biggest) half of our stack.
            const bool donate = idle.load(std::memory_order_relaxed) > 0 && me.local.size() > 1;
            std::lock_guard lock(mutex);
            outstanding += added;
            outstanding -= 1;
            if (donate) {
                const std::size_t give = me.local.size() / 2;
                for (std::size_t k = 0; k < give; ++k)
                    shared.push_back(std::move(me.local[k]));
                me.local.erase(me.local.begin(), me.local.begin() + std::ptrdiff_t(give));
                wake.notify_all();
            } else if (outstanding == 0) {
                wake.notify_all();
            }
        }
    }
};

} // namespace

bool skips(std::string_view name, std::string_view parentPath, const std::string &home)
{
    if (name.empty() || name.front() == '.' || name == "node_modules" || isPackageName(name))
        return true;
    // Searching below "/" (browsing the disk's top) must not walk the kernel's own file systems.
    if (parentPath == "/" && (name == "proc" || name == "sys" || name == "dev" || name == "run"))
        return true;
    if (home.empty() || parentPath.size() < home.size() ||
        parentPath.compare(0, home.size(), home) != 0)
        return false;
    const std::string_view rest = parentPath.substr(home.size());
    if (rest == "/Library") return name != "Mobile Documents" && name != "CloudStorage";
    if (rest == "/Library/Mobile Documents") return name != "com~apple~CloudDocs";
    return false;
}

bool listFolders(const std::string &path, const std::string &home, std::vector<std::string> &names,
                 int *error)
{
    const int fd = openFolder(path);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    listOpen(fd, [&](std::string_view name) {
        if (!skips(name, path, home)) names.emplace_back(name);
    });
    ::close(fd);
    return true;
}

struct Found::State
{
    Options options;
    std::vector<Start> starts;
    std::vector<Worker> workers;
};

Found::Found() = default;
Found::Found(Found &&) noexcept = default;
Found &Found::operator=(Found &&) noexcept = default;
Found::~Found() = default;

std::uint64_t Found::count() const
{
    std::uint64_t n = 0;
    if (d)
        for (const Worker &w : d->workers)
            n += w.children.size();
    return n;
}

std::uint64_t Found::nameBytes() const
{
    std::uint64_t n = 0;
    if (d)
        for (const Worker &w : d->workers)
            for (const Child &c : w.children)
                n += c.nameLength;
    return n;
}

std::uint64_t Found::foldedBytes() const
{
    std::uint64_t n = 0;
    if (d)
        for (const Worker &w : d->workers)
            for (const Child &c : w.children)
                n += c.foldedSize();
    return n;
}

Found find(const std::vector<Start> &starts, const Options &options)
{
    Found found;
    if (starts.empty()) return found;
    found.d = std::make_unique<Found::State>();
    found.d->options = options;
    found.d->starts = starts;
    // Each listing waits on the kernel for most of its time, and the kernel lists folders side
    // by side well: one thread per core.
    unsigned n = options.threads ? options.threads
                                 : std::max(1u, std::min(32u, std::thread::hardware_concurrency()));
    Walk walk(found.d->options, n);
    for (std::size_t s = 0; s < starts.size(); ++s)
        walk.shared.push_back({starts[s].path, startKeyFlag | s, starts[s].root});
    walk.outstanding = walk.shared.size();
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < n; ++w)
        threads.emplace_back([&walk, w] { walk.run(w); });
    walk.run(0);
    for (auto &t : threads)
        t.join();
    for (Worker &w : walk.workers)
        std::vector<Task>().swap(w.local);
    found.d->workers = std::move(walk.workers);
    return found;
}

std::vector<Watched> Found::handOver(std::uint32_t first, const Add &add) const
{
    std::vector<Watched> watched;
    if (!d) return watched;
    const std::vector<Start> &starts = d->starts;
    const std::vector<Worker> &workers = d->workers;
    const auto n = unsigned(workers.size());
    // Which listing belongs to which folder: starts by number, children by (worker, index). A
    // listing is numbered across the workers: worker w's listing l is listingBase[w] + l.
    constexpr std::uint32_t none = FolderTree::none;
    std::vector<std::uint32_t> listingBase(n + 1, 0);
    for (unsigned w = 0; w < n; ++w)
        listingBase[w + 1] = listingBase[w] + std::uint32_t(workers[w].listings.size());
    std::vector<std::vector<std::uint32_t>> listingOf(n);
    for (unsigned w = 0; w < n; ++w)
        listingOf[w].assign(workers[w].children.size(), none);
    std::vector<std::uint32_t> startListing(starts.size(), none);
    // Watches are looked up the same way; folders without subfolders have no listing.
    std::vector<std::vector<int>> watchOf(n);
    std::vector<int> startWatch(starts.size(), -1);
    for (unsigned w = 0; w < n; ++w) {
        if (workers[w].watches.empty()) continue;
        for (unsigned v = 0; v < n; ++v)
            watchOf[v].assign(workers[v].children.size(), -1);
        break;
    }
    for (unsigned w = 0; w < n; ++w) {
        for (const WatchOf &wo : workers[w].watches) {
            if (wo.key & startKeyFlag)
                startWatch[wo.key & ~startKeyFlag] = wo.watch;
            else
                watchOf[wo.key >> 32][wo.key & 0xFFFFFFFFu] = wo.watch;
        }
        const auto &ls = workers[w].listings;
        for (std::size_t l = 0; l < ls.size(); ++l) {
            const auto key = ls[l].key;
            const std::uint32_t ref = listingBase[w] + std::uint32_t(l);
            if (key & startKeyFlag)
                startListing[key & ~startKeyFlag] = ref;
            else
                listingOf[key >> 32][key & 0xFFFFFFFFu] = ref;
        }
    }
    const auto workerOf = [&](std::uint32_t ref) {
        return unsigned(std::upper_bound(listingBase.begin(), listingBase.end(), ref) -
                        listingBase.begin()) -
               1;
    };
    // Breadth first from each start, so every parent is handed over before its children.
    std::deque<std::pair<std::uint32_t, std::uint32_t>> queue;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        if (startWatch[s] >= 0) watched.push_back({starts[s].entry, startWatch[s]});
        if (startListing[s] != none) queue.emplace_back(starts[s].entry, startListing[s]);
    }
    std::uint32_t next = first;
    while (!queue.empty()) {
        const auto [entry, ref] = queue.front();
        queue.pop_front();
        const unsigned lwIndex = workerOf(ref);
        const Worker &lw = workers[lwIndex];
        const Listing &listing = lw.listings[ref - listingBase[lwIndex]];
        for (std::uint32_t k = 0; k < listing.childCount; ++k) {
            const auto ci = listing.firstChild + k;
            const Child &c = lw.children[ci];
            const std::uint32_t g = next++;
            add(entry, c.name(lw.text), c.folded(lw.text));
            if (!watchOf[lwIndex].empty() && watchOf[lwIndex][ci] >= 0)
                watched.push_back({g, watchOf[lwIndex][ci]});
            const auto sub = listingOf[lwIndex][ci];
            if (sub != none) queue.emplace_back(g, sub);
        }
    }
    return watched;
}

std::vector<Watched> walk(FolderTree &tree, const std::vector<Start> &starts,
                          const Options &options)
{
    const Found found = find(starts, options);
    // The tree's arrays are sized once, so they hold no slack.
    const auto count = found.count();
    tree.reserve(tree.size() + count, found.nameBytes() + found.foldedBytes() + 2 * count);
    return found.handOver(tree.size(),
                          [&](std::uint32_t parent, std::string_view name,
                              std::string_view folded) { tree.add(parent, name, folded); });
}

} // namespace folderindex::TreeWalker
