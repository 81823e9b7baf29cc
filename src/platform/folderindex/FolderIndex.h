#pragma once
// The embedded folder index: the MetadataIndex engine for systems without an always-present
// metadata index. It walks the roots it is asked about, answers from flat arrays, persists
// itself, refreshes in the background and follows changes (inotify, else periodic re-listing).

#include "platform/MetadataIndex.h"

#include <QString>
#include <memory>

namespace folderindex {

class FolderIndex final : public platform::MetadataIndex
{
public:
    struct Options
    {
        QString cacheFile;            // empty: nothing is persisted
        QString home;                 // the Library rule and the cache's identity
        bool trackChanges = true;     // watch folders after the first background refresh
        int maxWatches = -1;          // < 0: half of what the system allows this user
        double refreshDelay = 1.0;    // seconds from loading or building to the tracked refresh
        double rescanInterval = 30.0; // re-listing of folders without a watch
        double saveDelay = 5.0;       // changes are persisted at most this often
        unsigned threads = 0;         // walking threads; 0: one per core, at most 32
    };

    struct Status
    {
        bool ready = false;    // an index (loaded or built) is there
        bool tracking = false; // watches are set
        bool watchLimitReached = false;
        bool loadedFromCache = false;
        quint32 folders = 0;
        quint64 generation = 0; // bumped on every change of the index
    };

    explicit FolderIndex(Options options);
    ~FolderIndex() override;

    std::shared_ptr<platform::MetadataQuery>
    startFolderQuery(const platform::FolderNameQuery &query, std::shared_ptr<platform::Queue> queue,
                     Gathered gathered) override;
    std::vector<bool> foldersExist(const QStringList &paths) override;
    platform::IndexActivity activity() const override;
    void settle(std::function<void()> done) override;
    // Readable from any thread.
    Status status() const;

    // The default cache file: $XDG_CACHE_HOME/kestrin/folder-index.bin (the folder is created).
    static QString defaultCacheFile();

    struct Engine;
    class Lease;

private:
    std::shared_ptr<Engine> d;
};

} // namespace folderindex
