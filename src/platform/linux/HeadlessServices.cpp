#include "platform/linux/HeadlessServices.h"

#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "platform/folderindex/FolderIndex.h"
#include "platform/linux/PlistDefaultsStore.h"
#include "platform/linux/PosixFileOps.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

namespace platform {

struct HeadlessServices::Impl
{
    QtDispatch dispatch;
    SystemClock clock;
    NotificationCenter notifications;
    PlistDefaultsStore defaults;
    PosixFileOps fileOps;
    std::unique_ptr<folderindex::FolderIndex> folderIndex;

    void stopIndex()
    {
        if (!folderIndex) return;
        folderIndex.reset();
        Services set = services();
        set.metadataIndex = nullptr;
        install(set);
        if (QThreadPool *pool = QThreadPool::globalInstance()) pool->waitForDone(5000);
    }
};

namespace {
HeadlessServices *running = nullptr;

// As for LinuxServices: the index stops before the application object takes the thread pool.
void stopWithTheApplication()
{
    if (running) running->stopBackgroundWork();
}
} // namespace

HeadlessServices::HeadlessServices() : d(std::make_unique<Impl>())
{
    Services set;
    set.dispatch = &d->dispatch;
    set.clock = &d->clock;
    set.notifications = &d->notifications;
    set.defaults = &d->defaults;
    set.fileOps = &d->fileOps;
    install(set);
    folderindex::FolderIndex::Options index;
    index.cacheFile = folderindex::FolderIndex::defaultCacheFile();
    index.home = QDir::homePath();
    d->folderIndex = std::make_unique<folderindex::FolderIndex>(index);
    set.metadataIndex = d->folderIndex.get();
    install(set);
    running = this;
    qAddPostRoutine(stopWithTheApplication);
}

void HeadlessServices::stopBackgroundWork()
{
    if (d) d->stopIndex();
}

HeadlessServices::~HeadlessServices()
{
    stop();
}

void HeadlessServices::stop()
{
    if (!d) return;
    stopBackgroundWork();
    if (running == this) running = nullptr;
    install(Services{});
    d.reset();
}

} // namespace platform
