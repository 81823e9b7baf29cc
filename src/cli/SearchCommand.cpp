/*
 * Runs one folder search in a console event loop and prints the listing, while a progress helper
 * reports index building on standard error. The helper notes the index's build count before the
 * search, polls while the search is pending, and compares the count again when results arrive.
 * start() must therefore come before the search, and finish() before the listing is printed.
 */
#include "cli/SearchCommand.h"

#include "cli/DebugCommands.h"
#include "platform/Dispatch.h"
#include "platform/MetadataIndex.h"
#include "platform/Services.h"
#include "search/FolderSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace DebugCommands {

namespace {

// While the index is being built (the very first run), says so on standard error, so that
// standard output stays exactly the listing.
struct Progress
{
    platform::WorkItem timer;
    bool shown = false;
    quint64 buildsBefore = 0;
    QElapsedTimer elapsed;

    static platform::IndexActivity activity()
    {
        platform::MetadataIndex *index = platform::services().metadataIndex;
        return index ? index->activity() : platform::IndexActivity{};
    }

    void start()
    {
        elapsed.start();
        buildsBefore = activity().builds;
    }

    void show()
    {
        if (shown) return;
        shown = true;
        printLine(QStringLiteral("kestrin: building the folder index…"), stderr);
    }

    void poll()
    {
        if (activity().building) show();
        // Once the notice is out there is nothing left to watch for, so no new timer is set;
        // otherwise the next look is 0.2 seconds away.
        if (shown) return;
        auto &dispatch = *platform::services().dispatch;
        timer = dispatch.after(0.2, dispatch.main(), [this] { poll(); });
    }

    void finish()
    {
        timer.cancel();
        const platform::IndexActivity a = activity();
        // With the count at 3 before and after and no notice shown, nothing is printed; if it went
        // from 3 to 4, the lines below follow.
        if (a.builds == buildsBefore && !shown) return; // answered from the persisted index
        // A build can fall between two polls, so the notice may still be due here; show() prints
        // it once at most.
        show();
        printLine(QStringLiteral("kestrin: indexed %1 folders in %2 s")
                      .arg(a.folders)
                      .arg(double(elapsed.elapsed()) / 1000.0, 0, 'f', 1),
                  stderr);
    }
};

} // namespace

QStringList searchOutput(const QList<FolderResult> &results)
{
    QStringList lines;
    // Only the listing is capped, not the count: 42 results give 30 lines and then "(42 results)".
    // Results with a depth level above 0 are indented under the others.
    for (qsizetype i = 0; i < results.size() && i < 30; ++i) {
        const FolderResult &r = results.at(i);
        lines.append(r.depthLevel > 0 ? QStringLiteral("    ") + r.url : r.url);
    }
    lines.append(QStringLiteral("(%1 results)").arg(results.size()));
    return lines;
}

int search(int argc, char **argv, const QString &text)
{
    QCoreApplication app(argc, argv);
    auto progress = std::make_unique<Progress>();
    progress->start();
    bool done = false;
    FolderSearch folderSearch;
    folderSearch.search(text, std::nullopt, [&](const QList<FolderResult> &results) {
        progress->finish();
        for (const QString &line : searchOutput(results))
            printLine(line);
        done = true;
        QCoreApplication::exit(0);
    });
    // If the callback has already run, its exit() came before the loop started and would not stop
    // it, so exec() is entered only while the answer is pending.
    if (!done) {
        progress->poll();
        QCoreApplication::exec();
    }
    // An empty result is a success as well: it prints "(0 results)" and returns 0.
    return 0;
}

} // namespace DebugCommands
