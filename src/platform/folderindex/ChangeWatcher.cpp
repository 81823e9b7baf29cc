/*
 * Reports which watched folders had subfolders added, removed or renamed. A background thread
 * waits on the inotify descriptor, calls the readable callback and then pauses until readEvents()
 * has drained the descriptor and written to the acknowledgement pipe. The callback must therefore
 * lead to a readEvents() call, or no further change is announced. A second pipe wakes the thread
 * for shutdown. On other systems no watch is ever given, and callers have to find changes by
 * themselves.
 */
#include "platform/folderindex/ChangeWatcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace folderindex {

#ifdef __linux__

namespace {
// The watch limit is per user and shared with every other program (file managers, editors,
// the settings store's own watch): the index takes at most half of it.
int defaultWatchBudget()
{
    // This value stands in when the limit cannot be read, and gives a budget of 4096 watches. The
    // result is kept from going below zero because watch() applies no cap to a negative budget.
    int limit = 8192;
    if (std::FILE *f = std::fopen("/proc/sys/fs/inotify/max_user_watches", "re")) {
        if (std::fscanf(f, "%d", &limit) != 1)
            limit = 8192;
        std::fclose(f);
    }
    return std::max(0, limit / 2);
}

// File writes are not in the mask, so they wake nobody. IN_ONLYDIR and IN_DONT_FOLLOW make the
// call fail for a plain file or a symbolic link as the last part of the path.
constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                    IN_EXCL_UNLINK;
}

ChangeWatcher::ChangeWatcher(std::function<void()> readable, int maxWatches)
    : m_maxWatches(maxWatches < 0 ? defaultWatchBudget() : maxWatches),
      m_readable(std::move(readable))
{
    // The descriptor must not block, since readEvents() reads until nothing is left.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    if (pipe2(m_stop, O_CLOEXEC) != 0 || pipe2(m_ack, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(m_fd);
        // With -1 isValid() turns false and the destructor does not close the same number twice.
        // Pipe ends that were already opened are left for the destructor.
        m_fd = -1;
        return;
    }
    // Started last, because run() uses the descriptors from its first step.
    m_thread = std::thread([this] { run(); });
}

ChangeWatcher::~ChangeWatcher()
{
    if (m_thread.joinable()) {
        const char c = 0;
        [[maybe_unused]] auto n = ::write(m_stop[1], &c, 1);
        // The thread has to end before the descriptors it polls are closed. A callback still
        // running is waited for, so it must not itself wait for the thread that destroys the
        // watcher.
        m_thread.join();
    }
    for (int fd : {m_fd, m_stop[0], m_stop[1], m_ack[0], m_ack[1]})
        if (fd >= 0)
            ::close(fd);
}

int ChangeWatcher::watch(const std::string &path)
{
    if (m_fd < 0 || m_limitReached.load(std::memory_order_relaxed))
        return -1;
    // fetch_add returns the old count, so parallel callers never share a place. With a budget of
    // 2, the callers that see 0 and 1 go on, and the one that sees 2 sets the limit flag.
    if (m_maxWatches >= 0 && m_count.fetch_add(1) >= m_maxWatches) {
        m_limitReached = true;
        return -1;
    }
    const int wd = inotify_add_watch(m_fd, path.c_str(), watchMask);
    // ENOSPC means that the user's watch limit is used up, so later calls give up at once. Other
    // errors, such as a folder that has vanished, concern this path alone.
    if (wd < 0 && errno == ENOSPC)
        m_limitReached = true;
    return wd;
}

std::vector<ChangeWatcher::Event> ChangeWatcher::readEvents()
{
    std::vector<Event> out;
    if (m_fd < 0)
        return out;
    // The records are read in place through a cast, hence the alignment. A read fails if the
    // buffer cannot hold the next record, including its name.
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            // Records vary in length: the header is followed by len bytes of padded name, and len
            // is 0 when the event concerns the watched folder itself.
            at += ssize_t(sizeof(inotify_event) + e->len);
            // An overflow belongs to no folder, hence watch -1. Events about plain files are
            // dropped, and a folder with several changes appears several times.
            if (e->mask & IN_Q_OVERFLOW)
                out.push_back({-1, true});
            else if ((e->mask & IN_ISDIR) || (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
                out.push_back({e->wd, false});
        }
    }
    // Let the waiting thread look at the descriptor again.
    const char c = 0;
    // This is written even when nothing was read. An acknowledgement nobody waited for only makes
    // the thread poll and report once more.
    [[maybe_unused]] auto w = ::write(m_ack[1], &c, 1);
    return out;
}

void ChangeWatcher::run()
{
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Tested before the events, so that shutdown does not wait for pending changes to be read.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // poll() keeps returning while unread events remain, so without the wait below this
        // callback would run over and over until the reader caught up.
        m_readable();
        // Wait until the reading side has drained the descriptor.
        pollfd ack[2] = {{m_ack[0], POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        for (;;) {
            if (::poll(ack, 2, -1) < 0 && errno != EINTR)
                return;
            if (ack[1].revents)
                return;
            if (ack[0].revents & POLLIN)
                break;
        }
        // Several acknowledgements may have piled up. The pipe does not block, so the loop ends
        // when it is empty.
        char drain[64];
        while (::read(m_ack[0], drain, sizeof drain) > 0) {
        }
    }
}

#else

ChangeWatcher::ChangeWatcher(std::function<void()> readable, int maxWatches)
    : m_maxWatches(maxWatches), m_readable(std::move(readable))
{
}
ChangeWatcher::~ChangeWatcher() = default;
int ChangeWatcher::watch(const std::string &)
{
    // With m_fd left at -1 isValid() is false too, and FolderIndex then relies on its timed
    // rescans.
    m_limitReached = true;
    return -1;
}
std::vector<ChangeWatcher::Event> ChangeWatcher::readEvents() { return {}; }
void ChangeWatcher::run() {}

#endif

} // namespace folderindex
