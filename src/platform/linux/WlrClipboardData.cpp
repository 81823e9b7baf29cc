/*
 * Moves clipboard bytes through pipes without waiting endlessly on a stalled peer, and reads file
 * lists and the secret mark out of them. On the way in, readTypes() fetches offered types through
 * readAll() into one item, which isSecret() and fileURLsOf() can then examine. On the way out,
 * PendingWrites holds what a reader has not yet taken; its owner can poll fds() for at most
 * timeoutMs() and then call pump(). Both sides take over the descriptors given to them and close
 * them.
 */
#include "platform/linux/WlrClipboardData.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace platform::wayland {

namespace {

const QString uriList = QStringLiteral("text/uri-list");
const QString gnomeFiles = QStringLiteral("x-special/gnome-copied-files");
const QString mateFiles = QStringLiteral("x-special/mate-copied-files");
const QString kdeCut = QStringLiteral("application/x-kde-cutselection");
const QString secretHint = QStringLiteral("x-kde-passwordManagerHint");

const QByteArray *bytesOf(const PasteboardItem &item, const QString &type)
{
    for (const auto &[t, bytes] : item.types)
        if (t == type) return &bytes;
    return nullptr;
}

} // namespace

// Not the wall clock: setting the time must not move a deadline.
double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool readAll(int fd, double seconds, QByteArray &out)
{
    out.clear();
    if (fd < 0) return false;
    const int flags = fcntl(fd, F_GETFL);
    // Non-blocking, so an idle writer gives EAGAIN and the deadline below gets its turn.
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const double deadline = monotonicSeconds() + seconds;
    char buffer[65536];
    bool ok = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, n);
            continue;
        }
        // The writer closed its end: the one way to succeed, so out never comes back with a
        // partial answer.
        if (n == 0) {
            ok = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) break;
        const double left = deadline - monotonicSeconds();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // The added millisecond rounds up; with 0.4 ms left, a plain 0 would make this loop spin.
        if (poll(&p, 1, int(left * 1000) + 1) < 0 && errno != EINTR) break;
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

PasteboardItem readTypes(const QStringList &types, const ReceiveType &receive,
                         const ReadLimits &limits)
{
    const double deadline = monotonicSeconds() + limits.total;
    std::map<QString, std::optional<QByteArray>> read; // each type asked for once
    auto fetch = [&](const QString &type) -> const QByteArray * {
        auto found = read.find(type);
        if (found == read.end()) {
            std::optional<QByteArray> bytes;
            // With perType at 1 s and 0.3 s of the total left, this type gets 0.3 s.
            const double left = std::min(limits.perType, deadline - monotonicSeconds());
            if (left > 0) {
                QByteArray data;
                if (readAll(receive(type), left, data) && !data.isEmpty()) bytes = std::move(data);
            }
            // A failed or empty read is stored as well, so the type is not asked for again. Map
            // entries do not move, so pointers handed out earlier stay valid.
            found = read.emplace(type, std::move(bytes)).first;
        }
        return found->second ? &*found->second : nullptr;
    };

    bool cut = false;
    // Read ahead of the rest, as it decides how the copied-files types are filled in.
    if (types.contains(kdeCut))
        if (const QByteArray *mark = fetch(kdeCut)) cut = mark->startsWith('1');
    PasteboardItem item;
    QStringList seen;
    for (const QString &type : types) {
        if (seen.contains(type)) continue;
        seen.append(type);
        if (cut && (type == gnomeFiles || type == mateFiles)) {
            // For a cut, the list is built here instead of fetched: the word cut, then one URL a
            // line from the URI list. Without that list only the word remains.
            QByteArray list = "cut";
            if (types.contains(uriList))
                if (const QByteArray *uris = fetch(uriList))
                    for (const QUrl &url : parseUriList(*uris))
                        list += '\n' + url.toEncoded();
            item.types.emplace_back(type, list);
            continue;
        }
        if (const QByteArray *bytes = fetch(type)) item.types.emplace_back(type, *bytes);
    }
    return item;
}

QList<QUrl> parseUriList(const QByteArray &data)
{
    QList<QUrl> urls;
    for (const QByteArray &raw : data.split('\n')) {
        // Lines of this format end in CR LF; trimming takes off the CR the split leaves.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) urls.append(url);
    }
    return urls;
}

QList<QUrl> parseCopiedFiles(const QByteArray &data)
{
    QList<QUrl> urls;
    const QList<QByteArray> lines = data.split('\n');
    for (int i = 1; i < lines.size(); ++i) { // the first line says copy or cut
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty()) continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) urls.append(url);
    }
    return urls;
}

bool isSecret(const PasteboardItem &item)
{
    const QByteArray *hint = bytesOf(item, secretHint);
    return hint && hint->trimmed() == "secret";
}

QList<QUrl> fileURLsOf(const PasteboardItem &item)
{
    if (isSecret(item)) return {};
    QList<QUrl> found;
    // The first type present decides, even when it yields no URL; the others are not tried then.
    if (const QByteArray *uris = bytesOf(item, uriList))
        found = parseUriList(*uris);
    else if (const QByteArray *gnome = bytesOf(item, gnomeFiles))
        found = parseCopiedFiles(*gnome);
    else if (const QByteArray *mate = bytesOf(item, mateFiles))
        found = parseCopiedFiles(*mate);
    QList<QUrl> files;
    for (const QUrl &url : found)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files.append(url);
    return files;
}

PendingWrites::~PendingWrites()
{
    for (const Write &w : m_writes)
        ::close(w.fd);
}

void PendingWrites::add(int fd, const QByteArray &bytes)
{
    if (fd < 0) return;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // The stall time counts from here until the first byte goes.
    m_writes.push_back({fd, bytes, 0, monotonicSeconds()});
    pump(); // most data fits the pipe at once
}

std::vector<int> PendingWrites::fds() const
{
    std::vector<int> result;
    for (const Write &w : m_writes)
        result.push_back(w.fd);
    return result;
}

int PendingWrites::timeoutMs() const
{
    if (m_writes.empty()) return -1;
    // The write idle longest sets the wait: with m_stall at 5 and 3.5 s idle, 1501 ms. An overdue
    // one gives 0, so pump() can drop it at once.
    double soonest = m_writes.front().lastProgress;
    for (const Write &w : m_writes)
        soonest = std::min(soonest, w.lastProgress);
    const double left = soonest + m_stall - monotonicSeconds();
    return left <= 0 ? 0 : int(left * 1000) + 1;
}

void PendingWrites::pump()
{
    // A reader that went away makes a write raise SIGPIPE, which would end the process: held
    // back on this thread while writing, and taken off again when it came.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const double now = monotonicSeconds();
    for (auto it = m_writes.begin(); it != m_writes.end();) {
        bool finished = false;
        while (it->done < it->bytes.size()) {
            const ssize_t n = ::write(it->fd, it->bytes.constData() + it->done,
                                      size_t(it->bytes.size() - it->done));
            if (n > 0) {
                it->done += n;
                it->lastProgress = now;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // The pipe is full; done keeps the place for the next pump().
            if (n < 0 && errno == EAGAIN) break;
            if (n < 0 && errno == EPIPE) {
                // The signal is already pending, so a zero timeout is enough; left there, it would
                // strike when the mask is restored.
                const timespec none{};
                sigtimedwait(&pipeSignal, nullptr, &none);
            }
            finished = true; // an error: the reader is gone
            break;
        }
        // Empty bytes count as finished at once, and closing tells the reader the data has ended.
        if (it->done >= it->bytes.size() || now - it->lastProgress >= m_stall) finished = true;
        if (finished) {
            ::close(it->fd);
            it = m_writes.erase(it);
        } else {
            ++it;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace platform::wayland
