/*
 * Carries one request and one answer per connection over a Unix stream socket, between processes
 * of the same user. The client side connects, sends its bytes, closes its sending half to mark the
 * end of the request, and reads until the other side closes. The server side runs one thread that
 * accepts a client, reads its request to that end mark and passes it to the handler along with a
 * callback that sends the answer. Both sides compare the peer's user id with their own before
 * exchanging data, and bound their reads and writes by deadlines. Stopping the server wakes the
 * thread through an eventfd and joins it before closing the descriptors.
 */
#include "platform/linux/SearchSocket.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform::SearchSocket {

namespace {

using Clock = std::chrono::steady_clock;

// Fails on an empty path or one that leaves no room for the closing zero byte: with Linux's
// 108-byte sun_path, 107 bytes fit and 108 do not. Zeroing the address first supplies that
// terminator, which the unlink in start() relies on.
bool addressOf(const QString &path, sockaddr_un &address)
{
    const QByteArray bytes = QFile::encodeName(path);
    address = {};
    if (bytes.isEmpty() || std::size_t(bytes.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return true;
}

// The kernel supplies these credentials, so the check does not depend on anything the peer sends.
bool sameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int remainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for `events` on fd until the deadline; false when it passed or the wait failed.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    // A signal restarts the wait with the time that is left, so repeated signals cannot stretch
    // the deadline.
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

// Reads until the other side ends its sending, at most `limit` bytes, before the deadline.
std::optional<QByteArray> readAll(int fd, qsizetype limit, Clock::time_point deadline)
{
    QByteArray data;
    char buffer[16384];
    for (;;) {
        if (!waitFor(fd, POLLIN, deadline)) return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return data;
        if (n < 0) {
            // Readiness can be gone by the time recv runs; the loop then waits again under the
            // same deadline.
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::nullopt;
        }
        data.append(buffer, qsizetype(n));
        // One byte over the limit marks an oversized message without keeping the rest: with a
        // limit of 10, a result of 11 bytes means "too long", while exactly 10 is still valid.
        if (data.size() > limit) return data.first(limit + 1);
    }
}

// Sends first and waits only when the socket's buffer is full. MSG_NOSIGNAL turns a vanished
// reader into an error return instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const QByteArray &bytes, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

struct Connection
{
    int fd;
    explicit Connection(int f) : fd(f) {}
    ~Connection() { ::close(fd); }
};

} // namespace

std::optional<QByteArray> exchange(const QString &path, const QByteArray &request, int timeoutMs)
{
    // One deadline covers sending and reading together, not timeoutMs for each.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un address;
    if (!addressOf(path, address)) return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::nullopt;
    const Connection connection(fd);
    // A Unix socket connects at once or not at all (EAGAIN: its backlog is full, a hung server).
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return std::nullopt;
    if (!sameUser(fd) || !sendAll(fd, request, deadline)) return std::nullopt;
    ::shutdown(fd, SHUT_WR);
    // An answer is a few kilobytes; a megabyte is no answer.
    auto answer = readAll(fd, 1 << 20, deadline);
    if (answer && answer->size() > (1 << 20)) return std::nullopt;
    return answer;
}

struct Server::Impl
{
    QString path;
    qsizetype maxRequest;
    Handler handler;
    int listener = -1;
    int wake = -1;
    std::thread thread;
    bool bound = false;

    void serve()
    {
        for (;;) {
            pollfd p[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the listener, so a stop wins over clients still waiting. The
            // eventfd is never read, so it stays readable once written.
            if (p[1].revents) return;
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) continue;
            // Shared with the callback, so a handler may answer after this loop has moved on; the
            // descriptor closes when the last copy of the callback goes, answered or not.
            auto connection = std::make_shared<Connection>(fd);
            if (!sameUser(fd)) continue;
            // Requests are read one after another on this thread, so a slow client delays the
            // others by up to this limit.
            const auto deadline = Clock::now() + std::chrono::milliseconds(requestTimeoutMs);
            std::optional<QByteArray> request = readAll(fd, maxRequest, deadline);
            if (!request) continue; // too slow, or gone
            // Copies of the callback share this flag, so only the first call sends.
            auto done = std::make_shared<std::atomic<bool>>(false);
            handler(*request, [connection, done](const QByteArray &answer) {
                if (done->exchange(true)) return;
                // The client waits with its own limit; a client that does not read is dropped.
                sendAll(connection->fd, answer, Clock::now() + std::chrono::milliseconds(200));
                ::shutdown(connection->fd, SHUT_RDWR);
            });
        }
    }
};

Server::Server(QString path, qsizetype maxRequest, Handler handler) : d(std::make_unique<Impl>())
{
    d->path = std::move(path);
    d->maxRequest = maxRequest;
    d->handler = std::move(handler);
}

Server::~Server()
{
    stop();
}

QString Server::path() const
{
    return d->path;
}

// Returns nothing on success or when already running, otherwise a message saying what failed.
std::optional<QString> Server::start()
{
    if (d->thread.joinable()) return std::nullopt;
    sockaddr_un address;
    if (!addressOf(d->path, address)) return QStringLiteral("no usable socket path");
    const QByteArray folder = QFile::encodeName(d->path.left(d->path.lastIndexOf('/')));
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot make ") + QFile::decodeName(folder) + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(errno));
    struct stat st
    {
    };
    // lstat refuses a symbolic link in the folder's place. The mask rejects any group or other
    // permission: 0750 & 0077 leaves 0050, so that folder is refused.
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0077) != 0)
        return QFile::decodeName(folder) +
               QStringLiteral(" is not a folder of this user's alone (mode 0700)");

    // A socket some live server answers on stays; one left by a process that is gone goes.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr *>(&address),
                                              sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    if (live) return QStringLiteral("another instance serves ") + d->path;
    ::unlink(address.sun_path);

    d->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d->listener < 0 ||
        ::bind(d->listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(d->listener, 16) != 0) {
        // Taken before close, which may overwrite errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (d->listener >= 0) ::close(d->listener);
        d->listener = -1;
        return QStringLiteral("cannot serve ") + d->path + QStringLiteral(": ") + why;
    }
    // From here on stop() may remove the socket file; a start that failed earlier leaves the path
    // alone.
    d->bound = true;
    d->wake = ::eventfd(0, EFD_CLOEXEC);
    if (d->wake < 0) {
        stop();
        return QStringLiteral("no eventfd");
    }
    d->thread = std::thread([impl = d.get()] { impl->serve(); });
    return std::nullopt;
}

// The thread must end before its descriptors close, since serve() polls both. Resetting the fields
// makes a second call harmless and lets start() run again. Not to be called from the handler,
// which runs on the thread joined here.
void Server::stop()
{
    if (d->thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(d->wake, &one, sizeof one);
        d->thread.join();
    }
    if (d->wake >= 0) ::close(d->wake);
    d->wake = -1;
    if (d->listener >= 0) ::close(d->listener);
    d->listener = -1;
    if (d->bound) ::unlink(QFile::encodeName(d->path).constData());
    d->bound = false;
}

} // namespace platform::SearchSocket
