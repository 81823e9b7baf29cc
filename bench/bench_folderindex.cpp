// The embedded folder index over a generated tree (bench/make_tree.py). The tree's path comes
// from KESTRIN_BENCH_TREE; without it a 20,000-folder tree is generated in a temporary folder.
//
//   cold_build   the parallel walk of the whole tree into a fresh index (no watches)
//   watched_build the same walk setting an inotify watch on every folder
//   warm_query/<word>  one query against the index in memory, paths built and checked
//   cache_load   reading and checking the persisted index
//   changeLatency  a folder made (or removed) in the tree, until a query finds it (or the index
//                has forgotten it), with change tracking on; /rescanOnly without any watch, so
//                the periodic re-listing alone finds it (its pace is bounded by its own cost)
//
// Counters: folders, overhead_B_per_folder (arrays beyond the name texts), names_B_per_folder,
// rss_MB (peak resident size of this process), cache_MB (the persisted file).
#include "platform/Services.h"
#include "platform/folderindex/ChangeWatcher.h"
#include "platform/folderindex/FolderIndex.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"
#include "platform/folderindex/FolderTree.h"
#include "platform/folderindex/IndexCache.h"
#include "platform/folderindex/NameFolding.h"
#include "platform/folderindex/TreeWalker.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <chrono>
#include <future>
#include <thread>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace folderindex;

namespace {

std::string treeRoot()
{
    static std::string root = [] {
        if (const char *env = std::getenv("KESTRIN_BENCH_TREE"))
            return std::string(env);
        char templ[] = "/tmp/kestrin-bench-XXXXXX";
        std::string dir = mkdtemp(templ);
        const std::string cmd = "python3 " KESTRIN_BENCH_DIR "/make_tree.py '" + dir +
                                "/tree' 20000 >/dev/null";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return dir + "/tree";
    }();
    return root;
}

FolderTree build(bool watch, ChangeWatcher *watcher = nullptr)
{
    FolderTree tree;
    TreeWalker::Options o;
    if (watch && watcher)
        o.watch = [watcher](const std::string &p) { return watcher->watch(p); };
    TreeWalker::walk(tree, {{tree.addRoot(treeRoot()), treeRoot()}}, o);
    return tree;
}

const FolderTree &warmTree()
{
    static FolderTree tree = build(false);
    return tree;
}

double peakRssMB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

void coldBuild(benchmark::State &state)
{
    std::size_t n = 0, overhead = 0, names = 0;
    for (auto _ : state) {
        FolderTree t = build(false);
        n = t.size();
        overhead = t.overheadBytes();
        names = t.names().size() + t.foldedNames().size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["folders"] = double(n);
    state.counters["overhead_B_per_folder"] = double(overhead) / double(n);
    state.counters["names_B_per_folder"] = double(names) / double(n);
    state.counters["rss_MB"] = peakRssMB();
}

void watchedBuild(benchmark::State &state)
{
    bool limit = false;
    for (auto _ : state) {
        ChangeWatcher watcher([] {});
        FolderTree t = build(true, &watcher);
        limit = watcher.limitReached();
        benchmark::DoNotOptimize(t.size());
    }
    state.counters["watch_limit_reached"] = limit ? 1 : 0;
}

// One query through the engine as the folder search makes it: up to 20,000 hits read, up to
// 2,000 accepted and checked on disk, delivered on the caller's queue.
void warmQuery(benchmark::State &state, const char *word)
{
    static platform::QtDispatch dispatch;
    static platform::SystemClock clock;
    static FolderIndex *index = [] {
        platform::Services s;
        s.dispatch = &dispatch;
        s.clock = &clock;
        platform::install(s);
        FolderIndex::Options o;
        o.home = QString::fromStdString(treeRoot());
        o.trackChanges = false;
        return new FolderIndex(o);
    }();
    static auto queue = dispatch.makeSerial("bench.query", platform::QoS::userInitiated);
    platform::FolderNameQuery q;
    q.word = QString::fromUtf8(word);
    q.roots = {QString::fromStdString(treeRoot())};
    q.accept = [](const QString &) { return true; };
    q.acceptLimit = 2000;
    auto run = [&] {
        std::promise<int> done;
        auto f = done.get_future();
        index->startFolderQuery(q, queue, [&](const QStringList &p) { done.set_value(int(p.size())); });
        return f.get();
    };
    run(); // the first query builds the index
    int hits = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hits = run());
    state.counters["hits"] = hits;
}

// The scan of the folded names alone, without building or checking paths.
void scanOnly(benchmark::State &state, const char *word)
{
    const FolderTree &tree = warmTree();
    const std::string folded = foldName(word);
    std::size_t hits = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hits = tree.find(folded).size());
    state.counters["hits"] = double(hits);
}

void cacheLoad(benchmark::State &state)
{
    const std::string file = "/tmp/kestrin-bench-cache-" + std::to_string(getpid());
    IndexCache::save(file, warmTree(), "/bench");
    struct stat st;
    stat(file.c_str(), &st);
    for (auto _ : state) {
        auto t = IndexCache::load(file, "/bench");
        if (!t)
            state.SkipWithError("cache did not load");
        benchmark::DoNotOptimize(t);
    }
    state.counters["cache_MB"] = double(st.st_size) / 1e6;
    unlink(file.c_str());
}

} // namespace

// Polls (bounded) until `check` holds; seconds taken, or -1.
template<typename Check>
double until(Check check)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (check())
            return t;
        if (t > 60)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void changeLatency(benchmark::State &state, int maxWatches)
{
    static platform::QtDispatch dispatch;
    static platform::SystemClock clock;
    platform::Services s;
    s.dispatch = &dispatch;
    s.clock = &clock;
    platform::install(s);
    FolderIndex::Options o;
    o.home = QString::fromStdString(treeRoot());
    o.refreshDelay = 0;
    o.maxWatches = maxWatches;
    o.rescanInterval = 0; // as often as the rescan's own cost allows
    FolderIndex index(o);
    auto queue = dispatch.makeSerial("bench.query", platform::QoS::userInitiated);
    auto count = [&](const std::string &word) {
        platform::FolderNameQuery q;
        q.word = QString::fromStdString(word);
        q.roots = {QString::fromStdString(treeRoot())};
        std::promise<int> done;
        auto f = done.get_future();
        index.startFolderQuery(q, queue, [&](const QStringList &p) { done.set_value(int(p.size())); });
        return f.get();
    };
    count("zzzq");
    until([&] { return index.status().tracking; });
    double created = 0, forgotten = 0;
    int n = 0;
    for (auto _ : state) {
        const std::string name = "kestrin-bench-new-" + std::to_string(getpid()) + "-" + std::to_string(n++);
        const std::string path = treeRoot() + "/" + name;
        const auto before = index.status().folders;
        mkdir(path.c_str(), 0755);
        const double c = until([&] { return count(name) == 1; });
        rmdir(path.c_str());
        const double g = until([&] { return index.status().folders == before; });
        if (c < 0 || g < 0)
            state.SkipWithError("change not seen within 60 s");
        created = std::max(created, c);
        forgotten = std::max(forgotten, g);
        state.SetIterationTime(c + g);
    }
    state.counters["created_max_ms"] = created * 1000;
    state.counters["forgotten_max_ms"] = forgotten * 1000;
    state.counters["watch_limit_reached"] = index.status().watchLimitReached ? 1 : 0;
}

BENCHMARK(coldBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(watchedBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(warmQuery, kestrin, "kestrin")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(warmQuery, invoices, "invoices")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(warmQuery, resume, "resume")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(warmQuery, zzz, "zzzq")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scanOnly, kestrin, "kestrin")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scanOnly, e, "e")->Unit(benchmark::kMicrosecond);
BENCHMARK(cacheLoad)->Unit(benchmark::kMillisecond);
// With watches (as many as the budget allows), and with none: periodic re-listing alone.
BENCHMARK_CAPTURE(changeLatency, watched, -1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(changeLatency, rescanOnly, 0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

BENCHMARK_MAIN();
