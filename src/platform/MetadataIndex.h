#pragma once
// The system's metadata index, as the folder search asks it: folders below some roots whose own
// name contains a word, ignoring case and diacritics, answered once when gathering is finished.

#include "platform/Dispatch.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// What to look for. `word` is passed as typed; the engine folds it. Folders strictly below one
// of `roots` qualify (a root itself is not an answer). At most `limit` paths are gathered.
struct FolderNameQuery
{
    QString word;
    QStringList roots;
    int limit = 20000;
    // The roots are the whole search scope as the settings now define it (not a one-off
    // restriction to one folder): an engine that keeps its own index may forget other roots.
    bool rootsAreScope = false;
    // Optional: words, folded as Folding::fold folds them, that must all occur in the folded
    // path below the first of `roots` (in their order) that holds the folder. The engine tests
    // them on its own folded names, before `accept`.
    QStringList foldedWords;
    // Optional: a test on the path text alone. Paths failing it (or `foldedWords`) are left out
    // before the engine checks that a folder still exists, and gathering ends after
    // `acceptLimit` passing paths (0: no such end). Runs on any thread.
    std::function<bool(const QString &path)> accept;
    int acceptLimit = 0;
    // False: the engine leaves out its check that each folder still exists (`acceptLimit` then
    // counts folders that may be gone), and the caller asks `foldersExist` about the folders
    // it is going to show.
    bool checkExistence = true;
};

// A running query. Stopping it guarantees that its completion never runs afterwards.
class MetadataQuery
{
public:
    virtual ~MetadataQuery() = default;
    virtual void stop() = 0;
    virtual bool isStopped() const = 0;
};

// What an engine is busy with, for a progress display.
struct IndexActivity
{
    bool building = false; // walking folders before it can answer
    quint64 folders = 0;   // folders indexed so far
    quint64 builds = 0;    // walks a query had to wait for, since the engine started
    // Every indexed folder has a change watch: once `settle` has run, the index holds what is on
    // disk, with no look at the folders themselves.
    bool following = false;
};

class MetadataIndex
{
public:
    // Absolute folder paths in the index's own order; only folders that exist when gathered,
    // unless the query asked for no such check.
    using Gathered = std::function<void(const QStringList &paths)>;

    virtual ~MetadataIndex() = default;
    // Starts a query whose one "finished gathering" completion runs on `queue`, unless the query
    // is stopped first. Returns null when the query cannot start (the completion never runs).
    // The engine keeps `queue` only while the query runs.
    virtual std::shared_ptr<MetadataQuery> startFolderQuery(const FolderNameQuery &query,
                                                            std::shared_ptr<Queue> queue,
                                                            Gathered gathered) = 0;
    // Whether each folder is still there: a directory, a symbolic link not followed, in the
    // order of `paths`. The check a query makes, for a caller that asked for none. Any thread.
    virtual std::vector<bool> foldersExist(const QStringList &paths) = 0;
    // Readable from any thread. An engine that never builds anything reports nothing.
    virtual IndexActivity activity() const { return {}; }
    // Takes in the changes the system has reported and the index has not read yet (a folder
    // made a moment ago), then runs `done`, on any thread; never, when the engine is stopping.
    virtual void settle(std::function<void()> done) { done(); }
};

} // namespace platform
