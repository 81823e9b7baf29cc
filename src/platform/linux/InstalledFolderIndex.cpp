#include "platform/linux/InstalledFolderIndex.h"

#include "platform/Services.h"
#include "platform/folderindex/FolderIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

namespace platform {

namespace {

InstalledFolderIndex *running = nullptr;

// Runs in the destructor of every application object, before it takes the global thread pool.
void stopWithTheApplication()
{
    if (running) running->stop();
}

} // namespace

InstalledFolderIndex::InstalledFolderIndex()
{
    folderindex::FolderIndex::Options options;
    options.cacheFile = folderindex::FolderIndex::defaultCacheFile();
    options.home = QDir::homePath();
    m_index = std::make_unique<folderindex::FolderIndex>(options);
    Services set = services();
    set.metadataIndex = m_index.get();
    install(set);
    running = this;
    qAddPostRoutine(stopWithTheApplication);
}

InstalledFolderIndex::~InstalledFolderIndex()
{
    stop();
    if (running == this) running = nullptr;
}

void InstalledFolderIndex::stop()
{
    if (!m_index) return;
    // The index's last steps still post to the installed dispatcher, so it goes first, while
    // everything is installed; then the work it left on the global queues runs out.
    m_index.reset();
    Services set = services();
    set.metadataIndex = nullptr;
    install(set);
    // Bounded: a command that timed out may have left a task blocked on another program.
    if (QThreadPool *pool = QThreadPool::globalInstance()) pool->waitForDone(5000);
}

} // namespace platform
