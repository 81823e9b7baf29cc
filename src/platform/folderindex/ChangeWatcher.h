#pragma once
// Change notifications for folders (inotify on Linux). One watcher per index generation: a
// background thread only waits for the descriptor to become readable and says so; the events
// themselves are read on the index's own queue, so no state is shared between threads.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace folderindex {

class ChangeWatcher
{
public:
    struct Event
    {
        int watch;
        bool overflow; // events were lost: everything must be looked at again
    };

    // `readable` runs on the waiting thread; it must hand over to the reading side, which calls
    // `readEvents` and so lets the thread wait again. `maxWatches` < 0: half the user's limit.
    ChangeWatcher(std::function<void()> readable, int maxWatches = -1);
    ~ChangeWatcher();

    bool isValid() const { return m_fd >= 0; }
    // A watch id, or -1 (and `limitReached()` true once the limit is hit). Thread-safe.
    int watch(const std::string &path);
    bool limitReached() const { return m_limitReached.load(); }
    // Reads what is pending without blocking: one event per folder whose subfolders changed.
    std::vector<Event> readEvents();

private:
    void run();

    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    int m_ack[2] = {-1, -1};
    int m_maxWatches;
    std::atomic<int> m_count{0};
    std::atomic<bool> m_limitReached{false};
    std::function<void()> m_readable;
    std::thread m_thread;
};

} // namespace folderindex
