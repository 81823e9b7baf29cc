#pragma once
// The folder index installed as the metadata index, with the default cache and home, for as
// long as it lives. It stops before Qt takes the global thread pool away: when an application
// object ends (each command-line command ends its own, and then the process), or at stop().

#include <memory>

namespace folderindex {
class FolderIndex;
}

namespace platform {

class InstalledFolderIndex
{
public:
    // The dispatcher must be installed already: the index makes its queue through it.
    InstalledFolderIndex();
    ~InstalledFolderIndex();
    InstalledFolderIndex(const InstalledFolderIndex &) = delete;
    InstalledFolderIndex &operator=(const InstalledFolderIndex &) = delete;

    // Stops the index while everything else is still installed, uninstalls it, and waits
    // (bounded) for the work it left on the global queues. Does nothing the second time.
    void stop();

private:
    std::unique_ptr<::folderindex::FolderIndex> m_index;
};

} // namespace platform
