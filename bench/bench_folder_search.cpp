// The in-app query, as the running Kestrin makes it: FolderSearch::search from the call to the
// grouped results on the main thread, through the Linux services, the settings, the search
// scope, the exclusions, the embedded index (with change tracking, as in the app), ranking,
// grouping and the 200 delivered. Not a whole process: see compare.sh for that.
//
//   HOME=<tree> XDG_CACHE_HOME=<dir> XDG_CONFIG_HOME=<dir> bench_folder_search [ROUNDS] WORD...
//
// Prints one JSON object: per word the median, min and max milliseconds and the result count;
// the rank + group time of the 2,000 folders the second word accepts (no usage and a full
// 500-entry usage table), whole and as the search does it (the 200 rows delivered); the
// index's size and the bytes of its arrays beyond the names.
// Rounds go word after word (interleaved), after the index has loaded and started tracking.

#include "platform/MetadataIndex.h"
#include "platform/Services.h"
#include "platform/folderindex/FolderIndex.h"
#include "platform/linux/LinuxServices.h"
#include "search/FolderSearch.h"
#include "search/FolderUsage.h"
#include "search/ResultGrouping.h"
#include "search/SearchScope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double nowMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One search through FolderSearch, waiting on the main thread's event loop as the app does.
double searchOnce(FolderSearch &search, const QString &word, qsizetype *count)
{
    QEventLoop loop;
    bool done = false;
    const double started = nowMs();
    double finished = 0;
    search.search(word, std::nullopt, [&](const QList<FolderResult> &results) {
        finished = nowMs();
        *count = results.size();
        done = true;
        loop.quit();
    });
    if (!done) loop.exec();
    return finished - started;
}

QStringList accepted(const QString &word)
{
    platform::FolderNameQuery q;
    q.word = word;
    q.roots = SearchScope::scopes();
    q.accept = [](const QString &) { return true; };
    q.acceptLimit = FolderSearch::acceptedLimit;
    std::promise<QStringList> done;
    auto queue = platform::services().dispatch->makeSerial(QStringLiteral("bench.accepted"),
                                                           platform::QoS::userInitiated);
    platform::services().metadataIndex->startFolderQuery(
        q, queue, [&](const QStringList &paths) { done.set_value(paths); });
    return done.get_future().get();
}

FolderUsage::Table usageFor(const QStringList &candidates, const QDateTime &now)
{
    std::mt19937 rng(7);
    FolderUsage::Table t;
    for (int i = 0; t.size() < 500 && !candidates.isEmpty(); ++i) {
        const QString p = i % 2 ? candidates[qsizetype(rng() % candidates.size())]
                                : candidates.front() + QStringLiteral("/other-%1").arg(i);
        t.insert(p, FolderUsageEntry{double(1 + rng() % 20),
                                     now.addSecs(-qint64(rng() % (86400 * 90)))});
    }
    return t;
}

// The whole ranking and grouping of every candidate: SearchScope::rank, then
// ResultGrouping::group.
double rankAndGroup(const QStringList &candidates, const QString &query,
                    const FolderUsage::Table &usage, const QDateTime &now, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const double started = nowMs();
        const QStringList ranked = SearchScope::rank(candidates, query, usage, now);
        const QList<FolderResult> grouped =
            ResultGrouping::group(ranked, FolderSearch::maxChildren);
        times.push_back(nowMs() - started);
        if (grouped.isEmpty() && !candidates.isEmpty()) std::abort();
    }
    return median(times);
}

// What the search does with them: the keys made once, and only the 200 rows delivered put in
// order (the same rows as the first 200 of the whole ranking and grouping).
double rankAndGroupDelivered(const QStringList &candidates, const QString &query,
                             const FolderUsage::Table &usage, const QDateTime &now, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const double started = nowMs();
        const SearchScope::Ranking ranking(candidates, query, usage, now);
        const QList<FolderResult> grouped = ResultGrouping::groupFirst(
            candidates, ranking, FolderSearch::maxChildren, FolderSearch::deliveredLimit);
        times.push_back(nowMs() - started);
        if (grouped.isEmpty() && !candidates.isEmpty()) std::abort();
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::LinuxServices services;
    QStringList args = app.arguments().mid(1);
    int rounds = 30;
    if (!args.isEmpty() && args.front().toInt() > 0) rounds = args.takeFirst().toInt();
    if (args.isEmpty()) args = {QStringLiteral("kestrin")};

    FolderSearch search;
    qsizetype count = 0;
    // The first search loads (or builds) the index; then wait for change tracking to start, as
    // in a Kestrin that has been running for a few seconds.
    const double first = searchOnce(search, args.front(), &count);
    auto *index = dynamic_cast<folderindex::FolderIndex *>(platform::services().metadataIndex);
    for (int waited = 0; index && !index->status().tracking && waited < 1200; ++waited)
        QThread::msleep(100);

    std::vector<std::vector<double>> times(std::size_t(args.size()));
    std::vector<qsizetype> counts(std::size_t(args.size()));
    for (int r = 0; r < rounds + 3; ++r)
        for (qsizetype w = 0; w < args.size(); ++w) {
            const double t = searchOnce(search, args[w], &counts[std::size_t(w)]);
            if (r >= 3) times[std::size_t(w)].push_back(t); // three rounds of warm-up
        }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The second word (the common one, in compare.py) gives the full 2,000 candidates.
    const QString rankWord = args.size() > 1 ? args[1] : args.front();
    const QStringList candidates = accepted(rankWord);
    const double rgPlain = rankAndGroup(candidates, rankWord, {}, now, rounds);
    const FolderUsage::Table usage = usageFor(candidates, now);
    const double rgUsage = rankAndGroup(candidates, rankWord, usage, now, rounds);
    const double rgDelivered = rankAndGroupDelivered(candidates, rankWord, {}, now, rounds);
    const double rgDeliveredUsage = rankAndGroupDelivered(candidates, rankWord, usage, now, rounds);

    std::printf("{\"first_ms\": %.3f, \"tracking\": %s, \"words\": {", first,
                index && index->status().tracking ? "true" : "false");
    for (qsizetype w = 0; w < args.size(); ++w) {
        const auto &t = times[std::size_t(w)];
        std::printf("%s\"%s\": {\"median_ms\": %.3f, \"min_ms\": %.3f, \"max_ms\": %.3f, "
                    "\"results\": %lld}",
                    w ? ", " : "", args[w].toUtf8().constData(), median(t),
                    *std::min_element(t.begin(), t.end()), *std::max_element(t.begin(), t.end()),
                    static_cast<long long>(counts[std::size_t(w)]));
    }
    std::printf("}, \"rank_group\": {\"candidates\": %lld, \"no_usage_ms\": %.3f, "
                "\"usage500_ms\": %.3f, \"delivered_no_usage_ms\": %.3f, "
                "\"delivered_usage500_ms\": %.3f}",
                static_cast<long long>(candidates.size()), rgPlain, rgUsage, rgDelivered,
                rgDeliveredUsage);
    if (index) {
        const auto s = index->status();
        std::printf(", \"folders\": %u", s.folders);
    }
    std::printf("}\n");
    std::fflush(stdout);
    services.stop();
    return 0;
}
