// The search's per-query work on bounded input: ranking and grouping the 2,000 accepted
// folders with a full 500-entry usage table (whole, and as the search does it), and the
// exclusion test over the 20,000 index answers a search may read. Target: each well under
// 16 ms (one frame) — we aim for 5 ms.
//
//   build/dev/bench/bench_search --benchmark_repetitions=15 --benchmark_report_aggregates_only=true

#include "search/Folding.h"
#include "search/FolderUsage.h"
#include "search/ResultGrouping.h"
#include "search/SearchScope.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

const QString home = QStringLiteral("/home/u");
const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

const QStringList &pieces()
{
    static const QStringList p = {
        "Reports",  "Projects", "2024",       "Old Reports", "Invoices",  "Prep",   "rep",
        "Café",     "Straße",   "my-project", "Specs",       "Archive",   "Work",   "Photos",
        "Documents", "Notes",   "Report_beta", "node_modules", ".git",    "Tool.app", "Résumé",
        "Q1",       "Q2",       "Clients",    "Alpha",       "Beta",      "src",    "build"};
    return p;
}

// Paths under home (and a few elsewhere), 2–8 components deep, some inside one another.
QStringList makePaths(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QStringList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        QString p = (rng() % 10 == 0) ? QStringLiteral("/media/disk") : home;
        if (rng() % 20 == 0)
            p += QStringLiteral("/Library/Caches");
        for (int d = 1 + int(rng() % 6); d > 0; --d)
            p += u'/' + pieces()[rng() % pieces().size()];
        if (rng() % 3 == 0)
            p += QStringLiteral("/Reports %1").arg(i);
        out.append(p);
    }
    return out;
}

FolderUsage::Table makeUsage(const QStringList &candidates)
{
    std::mt19937 rng(3);
    FolderUsage::Table t;
    for (int i = 0; t.size() < 500; ++i) {
        const QString p = i % 2 ? candidates[rng() % candidates.size()]
                                : home + QStringLiteral("/Other/%1").arg(i);
        t.insert(p, FolderUsageEntry{double(1 + rng() % 20), now.addSecs(-qint64(rng() % (86400 * 90)))});
    }
    return t;
}

void BM_RankAndGroup2000(benchmark::State &state)
{
    const QStringList candidates = makePaths(2000, 1);
    const FolderUsage::Table usage = makeUsage(candidates);
    for (auto _ : state) {
        const QStringList ranked = SearchScope::rank(candidates, QStringLiteral("rep 2024"), usage, now);
        auto grouped = ResultGrouping::group(ranked, 3);
        benchmark::DoNotOptimize(grouped);
    }
}
BENCHMARK(BM_RankAndGroup2000)->Unit(benchmark::kMillisecond);

// As the search does it: the keys made once and only the 200 rows delivered put in order.
void BM_RankAndGroupDelivered2000(benchmark::State &state)
{
    const QStringList candidates = makePaths(2000, 1);
    const FolderUsage::Table usage = makeUsage(candidates);
    for (auto _ : state) {
        const SearchScope::Ranking ranking(candidates, QStringLiteral("rep 2024"), usage, now);
        auto grouped = ResultGrouping::groupFirst(candidates, ranking, 3, 200);
        benchmark::DoNotOptimize(grouped);
    }
}
BENCHMARK(BM_RankAndGroupDelivered2000)->Unit(benchmark::kMillisecond);

void BM_IsExcluded20000(benchmark::State &state)
{
    const QStringList paths = makePaths(20000, 2);
    const auto ex = SearchScope::Exclusions::make(home, {home + "/Archive", home + "/Work/Old", ""});
    int excluded = 0;
    for (auto _ : state) {
        excluded = 0;
        for (const QString &p : paths)
            excluded += ex.isExcluded(p);
        benchmark::DoNotOptimize(excluded);
    }
    state.counters["excluded"] = excluded;
}
BENCHMARK(BM_IsExcluded20000)->Unit(benchmark::kMillisecond);

// The folder index folds every name it holds: names per second matter there.
void BM_FoldNames(benchmark::State &state)
{
    QStringList names;
    for (int i = 0; i < 1000; ++i)
        names.append(pieces()[i % pieces().size()] + QString::number(i));
    for (auto _ : state)
        for (const QString &n : names)
            benchmark::DoNotOptimize(Folding::fold(n));
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_FoldNames);

} // namespace

BENCHMARK_MAIN();
