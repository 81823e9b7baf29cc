#include "platform/folderindex/FolderIndex.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "platform/folderindex/ChangeWatcher.h"
#include "platform/folderindex/FolderTree.h"
#include "platform/folderindex/IndexCache.h"
#include "platform/folderindex/NameFolding.h"
#include "platform/folderindex/TreeWalker.h"
#include "platform/folderindex/WorkerPool.h"
#include "search/Folding.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <thread>

namespace folderindex {

namespace {

using Tree = std::shared_ptr<const FolderTree>;

class Query final : public platform::MetadataQuery
{
public:
    void stop() override { m_stopped.store(true); }
    bool isStopped() const override { return m_stopped.load(); }

private:
    std::atomic<bool> m_stopped{false};
};

std::string bytes(const QString &s)
{
    const QByteArray b = QFile::encodeName(s);
    return std::string(b.constData(), std::size_t(b.size()));
}

bool isDirectory(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A root may be reached through a link (a home folder on another disk, say).
bool isDirectoryFollowing(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Strictly below `root`.
bool isBelow(const std::string &path, const std::string &root)
{
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    return root.back() == '/' || path[root.size()] == '/';
}

bool isAtOrBelow(const std::string &path, const std::string &root)
{
    return path == root || isBelow(path, root);
}

std::vector<std::string> normalisedRoots(const QStringList &roots)
{
    std::vector<std::string> out;
    for (const QString &r : roots) {
        if (r.isEmpty() || !QDir::isAbsolutePath(r)) continue;
        out.push_back(bytes(QDir::cleanPath(r)));
    }
    return out;
}

// Whether the walk from `root` reaches `path`: it lies at or below it and no folder between
// them (the root itself aside, which may be a link) is a symbolic link, which the walk never
// follows. A path reached through a link needs a root of its own.
bool coveredBy(const std::string &path, const std::string &root)
{
    if (!isAtOrBelow(path, root)) return false;
    std::size_t at = root.size() + (root.back() == '/' ? 0 : 1);
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::string prefix = path.substr(0, slash);
        struct stat st;
        if (::lstat(prefix.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return true;
}

bool covers(const FolderTree &tree, const std::string &root)
{
    for (auto r : tree.roots())
        if (!tree.isGone(r) && coveredBy(root, std::string(tree.name(r)))) return true;
    return false;
}

// The real-time clock in nanoseconds: what the file system stamps modification times with, so
// it is compared with them (the product's clock may run virtual in tests).
std::int64_t realNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// File systems with coarse time stamps (whole or even seconds) can stamp a change made just
// after a walk with a time before it: such folders count as changed too.
constexpr std::int64_t mtimeSlack = 2000000000;

// The folders of the tree modified at or after `since` (or gone, or no longer folders). Each
// folder costs one system call that looks up a single name: the walk goes down the tree with
// path-only descriptors of the folders (never following a link below a root), so no full path
// is built or resolved. Subtrees are shared among the threads, biggest first.
std::vector<std::uint32_t> modifiedSince(const FolderTree &tree, std::int64_t since,
                                         unsigned threads)
{
    const std::uint32_t n = tree.size();
    std::vector<std::uint32_t> first(std::size_t(n) + 1, 0), kids;
    for (std::uint32_t i = 0; i < n; ++i)
        if (!tree.isGone(i) && tree.parent(i) != FolderTree::none) ++first[tree.parent(i) + 1];
    for (std::uint32_t i = 0; i < n; ++i)
        first[i + 1] += first[i];
    kids.resize(first[n]);
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::uint32_t i = 0; i < n; ++i)
            if (!tree.isGone(i) && tree.parent(i) != FolderTree::none)
                kids[fill[tree.parent(i)]++] = i;
    }
    std::vector<std::uint32_t> weight(n, 1); // folders in each subtree
    for (std::uint32_t i = n; i-- > 0;)
        if (!tree.isGone(i) && tree.parent(i) != FolderTree::none)
            weight[tree.parent(i)] += weight[i];
    const auto stale = [since](const struct stat &st) {
        const std::int64_t mtime =
            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return !S_ISDIR(st.st_mode) || mtime >= since;
    };
    const auto hasKids = [&](std::uint32_t e) { return first[e + 1] > first[e]; };
    const auto nameOf = [&](std::uint32_t e) { return tree.name(e).data(); }; // NUL-terminated
    // Checks `e` inside the open folder `parent`, and everything below it.
    std::function<void(int, std::uint32_t, std::vector<std::uint32_t> &)> check =
        [&](int parent, std::uint32_t e, std::vector<std::uint32_t> &out) {
            struct stat st;
            if (!hasKids(e)) {
                if (fstatat(parent, nameOf(e), &st, AT_SYMLINK_NOFOLLOW) != 0 || stale(st))
                    out.push_back(e);
                return;
            }
            const int fd = openat(parent, nameOf(e), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 || fstat(fd, &st) != 0 || stale(st)) out.push_back(e);
            if (fd < 0) return; // relisting the folder settles what is below it
            for (std::uint32_t k = first[e]; k < first[e + 1]; ++k)
                check(fd, kids[k], out);
            ::close(fd);
        };

    // The work: (open parent, entry) pairs. The biggest subtrees are opened and split into their
    // children until there is enough to share.
    std::vector<std::uint32_t> found;
    std::vector<int> held;
    std::vector<std::pair<int, std::uint32_t>> tasks;
    for (auto r : tree.roots()) {
        const std::string path = tree.path(r);
        const int fd =
            ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); // a root may be a link
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || stale(st)) found.push_back(r);
        if (fd < 0) continue;
        held.push_back(fd);
        for (std::uint32_t k = first[r]; k < first[r + 1]; ++k)
            tasks.emplace_back(fd, kids[k]);
    }
    const std::uint64_t share = std::max<std::uint64_t>(64, n / (std::max(1u, threads) * 8u));
    for (bool split = true; split && held.size() < 256;) {
        split = false;
        for (std::size_t t = 0; t < tasks.size() && held.size() < 256; ++t) {
            const auto [parent, e] = tasks[t];
            if (weight[e] <= share || !hasKids(e)) continue;
            const int fd = openat(parent, nameOf(e), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            if (fd < 0 || fstat(fd, &st) != 0 || stale(st)) found.push_back(e);
            tasks.erase(tasks.begin() + std::ptrdiff_t(t--));
            if (fd < 0) continue;
            held.push_back(fd);
            for (std::uint32_t k = first[e]; k < first[e + 1]; ++k)
                tasks.emplace_back(fd, kids[k]);
            split = true;
        }
    }
    std::sort(tasks.begin(), tasks.end(),
              [&](const auto &a, const auto &b) { return weight[a.second] > weight[b.second]; });
    const unsigned count =
        std::max(1u, std::min<unsigned>(threads, unsigned(tasks.size() / 4 + 1)));
    std::vector<std::vector<std::uint32_t>> parts(count);
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned w) {
        for (std::size_t t; (t = next.fetch_add(1)) < tasks.size();)
            check(tasks[t].first, tasks[t].second, parts[w]);
    };
    std::vector<std::thread> pool;
    for (unsigned w = 1; w < count; ++w)
        pool.emplace_back(work, w);
    work(0);
    for (auto &t : pool)
        t.join();
    for (int fd : held)
        ::close(fd);
    for (auto &part : parts)
        found.insert(found.end(), part.begin(), part.end());
    return found;
}

// A found folder's path and the folded text the query's words are tested on, built into
// buffers that are reused from one candidate to the next.
struct Candidate
{
    std::string path;
    std::string folded;
    std::vector<std::uint32_t> chain; // the entry, its parent, ... up to its tree's root
    std::vector<std::size_t> starts;  // where each chain entry's name starts in `path`

    void build(const FolderTree &tree, std::uint32_t e)
    {
        chain.clear();
        for (auto k = e; k != FolderTree::none && chain.size() < 512; k = tree.parent(k))
            chain.push_back(k);
        path.clear();
        starts.assign(chain.size(), 0);
        for (std::size_t k = chain.size(); k-- > 0;) {
            if (k + 1 != chain.size() && (path.empty() || path.back() != '/')) path.push_back('/');
            starts[k] = path.size();
            path.append(tree.name(chain[k]));
        }
    }

    // The folded part of the path that lies after `offset` (the first character below the
    // search root): the index's own folded names joined by separators, or, where the root
    // ends inside a root entry's name (a folder reached through a link), the folding of the
    // text itself.
    void foldFrom(const FolderTree &tree, std::size_t offset)
    {
        folded.clear();
        std::size_t k = chain.size();
        while (k-- > 0)
            if (starts[k] == offset) break;
        if (k < chain.size() && tree.parent(chain[k]) != FolderTree::none) {
            for (;; --k) {
                folded.append(tree.folded(chain[k]));
                if (k == 0) break;
                folded.push_back('/');
            }
            return;
        }
        const QByteArray text =
            Folding::fold(QString::fromUtf8(path.data() + offset, qsizetype(path.size() - offset)))
                .toUtf8();
        folded.assign(text.constData(), std::size_t(text.size()));
    }
};

QStringList gather(const FolderTree &tree, const std::vector<std::string> &roots,
                   const std::string &word, const platform::FolderNameQuery &q, const Query &query)
{
    QStringList out;
    if (word.empty() || q.limit <= 0) return out;
    const int wanted = q.acceptLimit > 0 ? q.acceptLimit : q.limit;
    std::vector<std::string> words;
    for (const QString &w : q.foldedWords) {
        const QByteArray b = w.toUtf8();
        words.emplace_back(b.constData(), std::size_t(b.size()));
    }
    const auto hits = tree.find(word);

    // The hits are taken in index order, in slices that threads work on side by side: each
    // builds its hits' paths, applies the caller's tests and checks on disk that the accepted
    // folders still exist (which keeps a stale index from offering a folder that is gone; the
    // tests first keep that check to the folders that can be accepted at all; a caller that
    // checks only what it shows asks for none). The slices are then read in order, so the
    // answer is the first `wanted` accepted folders that exist, among the first `limit` hits
    // that can be considered at all.
    struct Found
    {
        int ordinal; // among the slice's considered hits
        QString text;
    };
    struct Slice
    {
        int considered = 0;
        std::vector<Found> found;
    };
    constexpr std::size_t sliceSize = 128;
    const std::size_t slices = (hits.size() + sliceSize - 1) / sliceSize;
    const unsigned cores = WorkerPool::queryThreads();
    std::atomic<bool> stopped{false};
    auto work = [&](std::size_t s, Slice &slice) {
        Candidate c;
        const std::size_t last = std::min(hits.size(), (s + 1) * sliceSize);
        for (std::size_t k = s * sliceSize; k < last; ++k) {
            if (query.isStopped()) {
                stopped = true;
                return;
            }
            c.build(tree, hits[k]);
            const std::string *inside = nullptr;
            for (const auto &root : roots)
                if (isBelow(c.path, root)) {
                    inside = &root;
                    break;
                }
            // A name that is not UTF-8 cannot be handed on as text without changing the path.
            if (!inside || !isValidUtf8(c.path)) continue;
            const int ordinal = slice.considered++;
            if (!words.empty()) {
                c.foldFrom(tree, inside->size() + (inside->back() == '/' ? 0 : 1));
                const std::string_view folded(c.folded);
                if (!std::all_of(words.begin(), words.end(), [&](const std::string &w) {
                        return folded.find(w) != std::string_view::npos;
                    }))
                    continue;
            }
            QString text = QString::fromUtf8(c.path.data(), qsizetype(c.path.size()));
            if (q.accept && !q.accept(text)) continue;
            if (!q.checkExistence || isDirectory(c.path))
                slice.found.push_back({ordinal, std::move(text)});
        }
    };
    int considered = 0;
    for (std::size_t next = 0; next < slices && considered < q.limit && out.size() < wanted;) {
        // Enough slices for what is still wanted, judged by what the slices so far gave.
        const std::size_t room = std::size_t(wanted - out.size());
        const double perSlice =
            next == 0 ? double(sliceSize) : std::max(1.0, double(out.size()) / double(next));
        const std::size_t count =
            std::min(slices - next, std::max<std::size_t>(cores, std::size_t(room / perSlice) + 1));
        std::vector<Slice> wave(count);
        WorkerPool::run(count, cores, [&](std::size_t i) { work(next + i, wave[i]); });
        if (stopped.load()) return {};
        for (Slice &slice : wave) {
            for (Found &f : slice.found) {
                if (considered + f.ordinal >= q.limit || out.size() >= wanted) break;
                out.append(std::move(f.text));
            }
            considered += slice.considered;
            if (considered >= q.limit || out.size() >= wanted) break;
        }
        next += count;
    }
    return out;
}

} // namespace

// Hands the pages of freed memory back to the system (the walk's buffers are spread over one
// heap per walking thread).
static void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The one way work on other threads takes hold of the engine. The index's destructor closes it
// and then waits until it holds the only reference, so the engine always ends in the destructor:
// never on its own queue's thread, and never after the services it uses are gone.
class FolderIndex::Lease
{
public:
    explicit Lease(std::weak_ptr<Engine> engine) : m_engine(std::move(engine)) {}
    std::shared_ptr<Engine> take()
    {
        std::lock_guard lock(m_mutex);
        return m_engine.lock();
    }
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_engine.reset();
    }

private:
    std::mutex m_mutex;
    std::weak_ptr<Engine> m_engine;
};

struct FolderIndex::Engine
{
    Options options;
    std::string home;
    std::string cacheFile;
    std::shared_ptr<platform::Queue> queue;
    std::shared_ptr<Lease> lease;
    std::atomic<bool> stopping{false};
    std::atomic<Tree> published;

    std::atomic<bool> tracking{false}, limitReached{false}, loadedFromCache{false};
    std::atomic<quint64> generation{0};
    std::atomic<bool> building{false};
    std::atomic<quint64> builds{0};
    std::atomic<std::uint64_t> counted{0};

    // Everything below is touched on `queue` only.
    bool loadTried = false;
    std::shared_ptr<ChangeWatcher> watcher;
    std::vector<std::uint32_t> entryOfWatch; // by watch id
    std::vector<std::uint8_t> watched;       // by entry
    platform::WorkItem refreshTimer, rescanTimer, saveTimer;
    bool refreshPending = false, rescanPending = false, savePending = false;
    double lastRescanSeconds = 0;
    quint64 treeEpoch = 0;    // bumped when a refresh replaces the tree
    std::int64_t freshAt = 0; // real time at which the published tree last matched the disk

    explicit Engine(Options o) : options(std::move(o))
    {
        home = bytes(QDir::cleanPath(options.home));
        cacheFile = bytes(options.cacheFile);
        queue = platform::services().dispatch->makeSerial(QStringLiteral("kestrin.folder-index"),
                                                          platform::QoS::utility);
    }

    // Work on the index's queue, skipped once the index is being destroyed.
    void post(std::function<void(Engine &)> work) { post(queue, lease, std::move(work)); }

    static void post(const std::shared_ptr<platform::Queue> &queue, std::shared_ptr<Lease> lease,
                     std::function<void(Engine &)> work)
    {
        queue->async([lease = std::move(lease), work = std::move(work)] {
            if (auto e = lease->take(); e && !e->stopping.load()) work(*e);
        });
    }

    void postAfter(double seconds, platform::WorkItem &item, std::function<void(Engine &)> work)
    {
        auto &dispatch = *platform::services().dispatch;
        // The timer fires on a global queue, which outlives this engine, and hops over.
        item = dispatch.after(seconds, dispatch.global(platform::QoS::utility),
                              [lease = lease, work = std::move(work)] {
                                  if (auto e = lease->take()) e->post(work);
                              });
    }

    void publish(Tree tree)
    {
        published.store(std::move(tree));
        generation.fetch_add(1);
    }

    TreeWalker::Options walkOptions(bool watch)
    {
        TreeWalker::Options o;
        o.home = home;
        o.threads = options.threads;
        o.cancelled = &stopping;
        o.counted = &counted;
        if (watch && watcher && watcher->isValid())
            o.watch = [w = watcher.get()](const std::string &path) { return w->watch(path); };
        return o;
    }

    void noteWatches(const std::vector<TreeWalker::Watched> &list, std::uint32_t treeSize)
    {
        if (watched.size() < treeSize) watched.resize(treeSize, 0);
        for (const auto &w : list) {
            if (w.watch < 0) continue;
            if (entryOfWatch.size() <= std::size_t(w.watch))
                entryOfWatch.resize(std::size_t(w.watch) + 1, FolderTree::none);
            entryOfWatch[std::size_t(w.watch)] = w.entry;
            watched[w.entry] = 1;
        }
    }

    void ensureLoaded()
    {
        if (loadTried) return;
        loadTried = true;
        if (cacheFile.empty()) return;
        std::int64_t stored = 0;
        if (auto tree = IndexCache::load(cacheFile, home, &stored)) {
            loadedFromCache = true;
            freshAt = stored;
            publish(std::make_shared<const FolderTree>(std::move(*tree)));
            catchUp();
            scheduleRefresh(options.refreshDelay);
        }
    }

    // Brings a loaded index up to date before it answers: every folder modified since the
    // index was last known fresh (a folder made or removed while nothing watched changes its
    // parent's time) is listed again. A one-shot search thus sees what changed while Kestrin
    // was not running, for one lstat per folder.
    void catchUp()
    {
        Tree current = published.load();
        if (!current || current->size() == 0) return;
        const std::int64_t started = realNow();
        // Each check waits on the kernel alone, so it gets every core for its short burst.
        const unsigned threads =
            options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
        const auto changed = modifiedSince(*current, freshAt - mtimeSlack, threads);
        if (!changed.empty()) relist(changed);
        freshAt = started;
        if (!changed.empty()) save(); // the next start need not do it again
    }

    void ensureRoots(const std::vector<std::string> &roots)
    {
        ensureLoaded();
        Tree current = published.load();
        std::vector<std::string> missing;
        for (const auto &r : roots)
            if ((!current || !covers(*current, r)) && isDirectoryFollowing(r) &&
                std::find(missing.begin(), missing.end(), r) == missing.end())
                missing.push_back(r);
        // A root inside another one asked for at the same time is walked once, as part of it
        // (unless a link lies between them).
        std::erase_if(missing, [&](const std::string &m) {
            for (const auto &other : missing)
                if (other != m && coveredBy(m, other)) return true;
            return false;
        });
        if (missing.empty()) {
            if (!current) publish(std::make_shared<const FolderTree>());
            return;
        }
        const bool cold = !current || current->size() == 0;
        auto tree =
            current ? std::make_shared<FolderTree>(*current) : std::make_shared<FolderTree>();
        // A new root that holds an old one takes its place: the old copy is dropped.
        std::vector<std::uint32_t> replaced;
        for (auto r : tree->roots())
            for (const auto &m : missing)
                if (std::string(tree->name(r)) != m && coveredBy(std::string(tree->name(r)), m))
                    replaced.push_back(r);
        tree->markGone(replaced);
        std::vector<TreeWalker::Start> starts;
        for (const auto &m : missing)
            starts.push_back({tree->addRoot(m), m, true});
        counted = 0;
        building = true; // someone is waiting for these roots
        const std::int64_t started = realNow();
        std::vector<TreeWalker::Watched> watches;
        bool saved = false;
        if (cold && !cacheFile.empty()) {
            // A first build is kept at once (a short-lived process may end right after), and
            // written straight from the walk's buffers: the tree is then read from the file
            // in place, so the names are never held twice.
            saved = buildThroughCache(tree, starts, started, watches);
        } else {
            watches = TreeWalker::walk(*tree, starts, walkOptions(true));
        }
        building = false;
        builds.fetch_add(1);
        if (stopping.load()) return;
        noteWatches(watches, tree->size());
        publish(tree);
        if (cold) freshAt = started; // else the older parts keep the older time
        if (cold && !saved)
            save();
        else if (!cold)
            scheduleSave();
        if (options.trackChanges && !tracking.load()) scheduleRefresh(options.refreshDelay);
    }

    // The cold build's walk, written to the cache file as it is handed over and read back in
    // place; `tree` holds the roots only. Whatever fails, the tree is built in memory instead.
    // True when the file holds the tree.
    bool buildThroughCache(std::shared_ptr<FolderTree> &tree,
                           const std::vector<TreeWalker::Start> &starts, std::int64_t started,
                           std::vector<TreeWalker::Watched> &watches)
    {
        std::optional<TreeWalker::Found> found = TreeWalker::find(starts, walkOptions(true));
        if (stopping.load()) return false;
        const std::uint32_t base = tree->size();
        IndexCache::Sizes sizes;
        sizes.count = base + found->count();
        sizes.namesSize = tree->names().size() - base + found->nameBytes();
        sizes.foldedSize = tree->foldedNames().size() - base + found->foldedBytes();
        // As save() would stamp it: while every folder is watched the tree follows the disk.
        const bool following = tracking.load() && !limitReached.load();
        const bool saved = IndexCache::save(
            cacheFile, sizes,
            [&](const IndexCache::Add &add) {
                for (std::uint32_t e = 0; e < base; ++e)
                    add(tree->parent(e), tree->name(e), tree->folded(e));
                watches = found->handOver(base, add);
            },
            home, following ? realNow() : started);
        if (!saved) {
            watches.clear();
            const auto count = found->count();
            tree->reserve(base + count, found->nameBytes() + found->foldedBytes() + 2 * count);
            watches = found->handOver(
                base, [&](std::uint32_t parent, std::string_view name, std::string_view folded) {
                    tree->add(parent, name, folded);
                });
            return false;
        }
        found.reset(); // the walk's buffers go before the file's pages come in
        releaseFreeMemory();
        if (auto loaded = IndexCache::load(cacheFile, home)) {
            if (loaded->size() == sizes.count) {
                tree = std::make_shared<FolderTree>(std::move(*loaded));
                return true;
            }
        }
        // Changed under us (another process saved meanwhile): walk again into memory.
        watches = TreeWalker::walk(*tree, starts, walkOptions(true));
        return false;
    }

    // Forgets roots the settings no longer name (a removed search location, a folder once
    // searched on its own), so they are neither walked nor watched again.
    void retainRoots(const std::vector<std::string> &scope)
    {
        Tree current = published.load();
        if (!current) return;
        std::vector<std::uint32_t> dropped;
        for (auto r : current->roots()) {
            const std::string path(current->name(r));
            bool kept = false;
            for (const auto &s : scope)
                if (isAtOrBelow(path, s)) {
                    kept = true;
                    break;
                }
            if (!kept) dropped.push_back(r);
        }
        if (dropped.empty()) return;
        auto tree = std::make_shared<FolderTree>(*current);
        tree->markGone(dropped);
        publish(tree);
        scheduleSave();
    }

    void scheduleRefresh(double delay)
    {
        if (refreshPending) return;
        refreshPending = true;
        postAfter(delay, refreshTimer, [](Engine &e) {
            e.refreshPending = false;
            e.refresh();
        });
    }

    // Walks every root again, from scratch, and (re)starts change tracking.
    void refresh()
    {
        Tree current = published.load();
        if (!current) return;
        std::vector<std::string> roots;
        for (auto r : current->roots())
            roots.emplace_back(current->name(r));
        if (roots.empty()) return;
        watcher.reset();
        entryOfWatch.clear();
        watched.clear();
        tracking = false;
        if (options.trackChanges) {
            // The waiting thread only hands over to the index's queue; it never holds the
            // engine itself, which ends its thread when it goes.
            auto w = std::make_shared<ChangeWatcher>(
                [lease = lease, q = std::weak_ptr<platform::Queue>(queue)] {
                    if (auto live = q.lock()) post(live, lease, [](Engine &e) { e.drainEvents(); });
                },
                options.maxWatches);
            if (w->isValid()) watcher = std::move(w);
        }
        auto tree = std::make_shared<FolderTree>();
        std::vector<TreeWalker::Start> starts;
        for (const auto &r : roots)
            starts.push_back({tree->addRoot(r), r, true});
        const std::int64_t started = realNow();
        const auto watches = TreeWalker::walk(*tree, starts, walkOptions(true));
        if (stopping.load()) return;
        noteWatches(watches, tree->size());
        ++treeEpoch;
        publish(tree);
        freshAt = started;
        tracking = watcher != nullptr;
        limitReached = !watcher || watcher->limitReached();
        scheduleSave();
        if (options.trackChanges && limitReached.load()) scheduleRescan();
    }

    void drainEvents()
    {
        if (!watcher) return;
        const auto events = watcher->readEvents();
        std::vector<std::uint32_t> dirty;
        for (const auto &ev : events) {
            if (ev.overflow) {
                refresh();
                return;
            }
            if (ev.watch >= 0 && std::size_t(ev.watch) < entryOfWatch.size() &&
                entryOfWatch[std::size_t(ev.watch)] != FolderTree::none)
                dirty.push_back(entryOfWatch[std::size_t(ev.watch)]);
        }
        if (!dirty.empty()) relist(dirty);
    }

    void scheduleRescan()
    {
        if (rescanPending) return;
        rescanPending = true;
        // A rescan of a big unwatched part takes a while: wait at least twenty times as long
        // as the last one took, so the index never costs more than a twentieth of a core.
        postAfter(std::max(options.rescanInterval, 20 * lastRescanSeconds), rescanTimer,
                  [](Engine &e) { e.startRescan(); });
    }

    // One rescan pass over every folder without a watch, in slices, each its own task on the
    // index's queue, so that change events of watched folders never wait long behind it.
    void startRescan()
    {
        Tree current = published.load();
        auto pass = std::make_shared<std::vector<std::uint32_t>>();
        if (current)
            for (std::uint32_t i = 0; i < current->size(); ++i)
                if (!current->isGone(i) && (i >= watched.size() || !watched[i])) pass->push_back(i);
        lastRescanSeconds = 0;
        rescanSlice(pass, 0, treeEpoch);
    }

    void rescanSlice(std::shared_ptr<std::vector<std::uint32_t>> pass, std::size_t from,
                     quint64 epoch)
    {
        constexpr std::size_t sliceSize = 4096;
        // A refresh replaced the tree, so the entry numbers of this pass mean nothing now.
        if (epoch != treeEpoch || from >= pass->size()) {
            rescanPending = false;
            scheduleRescan();
            return;
        }
        platform::Clock &clock = *platform::services().clock;
        const double started = clock.uptime();
        const std::size_t to = std::min(pass->size(), from + sliceSize);
        relist(std::vector<std::uint32_t>(pass->begin() + std::ptrdiff_t(from),
                                          pass->begin() + std::ptrdiff_t(to)));
        lastRescanSeconds += clock.uptime() - started;
        post([pass, to, epoch](Engine &e) { e.rescanSlice(pass, to, epoch); });
    }

    struct Listing
    {
        bool ok = false;
        int error = 0;
        std::string path;
        std::vector<std::string> names;
    };

    // Lists folders again, in parallel for many.
    std::vector<Listing> listAll(const FolderTree &tree, const std::vector<std::uint32_t> &dirs)
    {
        std::vector<Listing> out(dirs.size());
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t k; (k = next.fetch_add(1)) < dirs.size();) {
                Listing &l = out[k];
                l.path = tree.path(dirs[k]);
                l.ok = TreeWalker::listFolders(l.path, home, l.names, &l.error);
            }
        };
        const unsigned cores =
            options.threads ? options.threads
                            : std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        const std::size_t threads = std::min<std::size_t>(cores, dirs.size() / 64);
        std::vector<std::thread> pool;
        for (std::size_t t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        for (auto &t : pool)
            t.join();
        return out;
    }

    // Lists the given folders again and brings their subfolders up to date: gone ones are
    // marked, new ones are walked and appended. The tree is copied only when something changed.
    void relist(std::vector<std::uint32_t> dirs)
    {
        Tree current = published.load();
        if (!current) return;
        std::erase_if(dirs,
                      [&](std::uint32_t d) { return d >= current->size() || current->isGone(d); });
        if (dirs.empty()) return;
        std::sort(dirs.begin(), dirs.end());
        dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
        std::unordered_map<std::uint32_t, std::size_t> slot;
        for (std::size_t k = 0; k < dirs.size(); ++k)
            slot.emplace(dirs[k], k);
        std::vector<std::vector<std::uint32_t>> children(dirs.size());
        // Children come after their parent, so the scan starts at the first dirty folder.
        for (std::uint32_t j = dirs.front() + 1; j < current->size(); ++j) {
            const auto p = current->parent(j);
            if (p == FolderTree::none || current->isGone(j)) continue;
            if (auto it = slot.find(p); it != slot.end()) children[it->second].push_back(j);
        }
        const std::vector<Listing> listings = listAll(*current, dirs);
        std::vector<std::uint32_t> gone;
        std::vector<std::pair<std::uint32_t, std::string>> added; // parent, name
        for (std::size_t k = 0; k < dirs.size(); ++k) {
            const auto d = dirs[k];
            const Listing &l = listings[k];
            if (!l.ok) {
                if (l.error == ENOENT || l.error == ENOTDIR || l.error == ELOOP) {
                    if (current->parent(d) != FolderTree::none)
                        gone.push_back(d);
                    else
                        gone.insert(gone.end(), children[k].begin(), children[k].end());
                }
                continue; // unreadable now: keep what is known
            }
            std::unordered_set<std::string> present(l.names.begin(), l.names.end());
            for (auto c : children[k]) {
                auto it = present.find(std::string(current->name(c)));
                if (it == present.end())
                    gone.push_back(c);
                else
                    present.erase(it);
            }
            for (const auto &n : l.names)
                if (present.count(n)) added.emplace_back(d, n);
        }
        if (gone.empty() && added.empty()) return;
        auto tree = std::make_shared<FolderTree>(*current);
        tree->markGone(gone);
        std::vector<TreeWalker::Start> starts;
        for (const auto &[parent, name] : added) {
            std::string p = tree->path(parent);
            if (p.back() != '/') p.push_back('/');
            p += name;
            starts.push_back({tree->add(parent, name, foldName(name)), p});
        }
        if (!starts.empty()) {
            const auto watches = TreeWalker::walk(*tree, starts, walkOptions(true));
            if (stopping.load()) return;
            noteWatches(watches, tree->size());
            // New folders beyond the watch budget are followed by the rescans from now on.
            if (watcher && watcher->limitReached() && !limitReached.load()) {
                limitReached = true;
                scheduleRescan();
            }
        }
        publish(tree);
        scheduleSave();
        // Many gone entries make every scan slower: start afresh now and then.
        if (tree->goneCount() > 50000 && tree->goneCount() > tree->size() / 2) scheduleRefresh(0);
    }

    void scheduleSave()
    {
        if (cacheFile.empty() || savePending) return;
        savePending = true;
        postAfter(options.saveDelay, saveTimer, [](Engine &e) {
            e.savePending = false;
            e.save();
        });
    }

    void save()
    {
        if (cacheFile.empty()) return;
        // While every folder is watched the tree follows the disk up to now; otherwise it is as
        // fresh as its last whole walk or catch-up.
        const bool following = tracking.load() && !limitReached.load();
        if (Tree t = published.load())
            IndexCache::save(cacheFile, *t, home, following ? realNow() : freshAt);
    }
};

// Nothing is read or walked until the first query: a process that never searches (the other
// command-line commands) pays nothing for the index.
FolderIndex::FolderIndex(Options options) : d(std::make_shared<Engine>(std::move(options)))
{
    d->lease = std::make_shared<Lease>(d);
}

FolderIndex::~FolderIndex()
{
    d->stopping = true;
    d->lease->close();
    d->refreshTimer.cancel();
    d->rescanTimer.cancel();
    d->saveTimer.cancel();
    // No one can take the engine any more; those who hold it (a running step, which notices
    // `stopping`, or a query answering) let go shortly, and then it ends here.
    while (d.use_count() > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic_thread_fence(std::memory_order_acquire);
}

platform::IndexActivity FolderIndex::activity() const
{
    platform::IndexActivity a;
    a.building = d->building.load();
    a.builds = d->builds.load();
    if (a.building) {
        a.folders = d->counted.load();
    } else if (const Tree t = d->published.load()) {
        a.folders = t->size() - t->goneCount();
    }
    a.following = !a.building && d->tracking.load() && !d->limitReached.load();
    return a;
}

void FolderIndex::settle(std::function<void()> done)
{
    if (!done) return;
    d->post([done = std::move(done)](Engine &e) {
        e.drainEvents();
        done();
    });
}

FolderIndex::Status FolderIndex::status() const
{
    Status s;
    const Tree t = d->published.load();
    s.ready = t != nullptr;
    s.folders = t ? t->size() - t->goneCount() : 0;
    s.tracking = d->tracking.load();
    s.watchLimitReached = d->limitReached.load();
    s.loadedFromCache = d->loadedFromCache.load();
    s.generation = d->generation.load();
    return s;
}

QString FolderIndex::defaultCacheFile()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        QStringLiteral("/kestrin");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/folder-index.bin");
}

std::vector<bool> FolderIndex::foldersExist(const QStringList &paths)
{
    // Side by side, as a query checks its folders: the kernel's walk of each deep path is what
    // costs, and it runs in parallel well.
    const std::size_t n = std::size_t(paths.size());
    std::vector<char> found(n, 0);
    constexpr std::size_t partSize = 24; // a few rows: one part, checked on this thread
    const std::size_t parts = (n + partSize - 1) / partSize;
    WorkerPool::run(parts, WorkerPool::queryThreads(), [&](std::size_t part) {
        for (std::size_t k = part * partSize; k < std::min(n, (part + 1) * partSize); ++k)
            found[k] = isDirectory(bytes(paths[qsizetype(k)]));
    });
    return std::vector<bool>(found.begin(), found.end());
}

std::shared_ptr<platform::MetadataQuery>
FolderIndex::startFolderQuery(const platform::FolderNameQuery &query,
                              std::shared_ptr<platform::Queue> queue, Gathered gathered)
{
    if (!queue || !gathered) return nullptr;
    auto handle = std::make_shared<Query>();
    const QByteArray wordBytes = query.word.toUtf8();
    const std::string word =
        foldName(std::string_view(wordBytes.constData(), std::size_t(wordBytes.size())));
    auto roots = normalisedRoots(query.roots);
    std::weak_ptr<platform::Queue> weakQueue = queue;
    queue->async([lease = d->lease, weakQueue, handle, roots, word, query, gathered]() mutable {
        if (handle->isStopped()) return;
        auto engine = lease->take();
        if (!engine) return;
        // Answer from the index as it stands when it covers the roots; otherwise the index's
        // own queue first walks what is missing.
        if (Tree t = engine->published.load()) {
            bool covered = true;
            for (const auto &r : roots)
                if (!covers(*t, r) && isDirectoryFollowing(r)) covered = false;
            if (covered) {
                const QStringList paths = gather(*t, roots, word, query, *handle);
                if (!handle->isStopped()) gathered(paths);
                if (query.rootsAreScope) engine->post([roots](Engine &e) { e.retainRoots(roots); });
                return;
            }
        }
        auto back = weakQueue.lock();
        if (!back) return;
        engine->post([back, handle, roots, word, query, gathered](Engine &e) mutable {
            if (handle->isStopped()) return;
            e.ensureRoots(roots);
            if (query.rootsAreScope) e.retainRoots(roots);
            Tree t = e.published.load();
            QStringList paths = t ? gather(*t, roots, word, query, *handle) : QStringList();
            // The answer is delivered holding the engine, like one answered at once: the
            // caller may use the index while it handles it.
            back->async([lease = e.lease, handle, gathered = std::move(gathered),
                         paths = std::move(paths)] {
                if (handle->isStopped()) return;
                if (auto engine = lease->take()) gathered(paths);
            });
        });
    });
    return handle;
}

} // namespace folderindex
