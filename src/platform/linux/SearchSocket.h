#pragma once
// A private Unix socket between a command-line search and the running instance: one request,
// one answer, one connection each. The socket lies in a folder of its own that only its owner
// may enter (mode 0700), and both ends check that the other is the same user (SO_PEERCRED).

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform::SearchSocket {

// Sends `request`, ends the sending side, and reads the answer until the server closes. None
// when nothing serves `path`, the server is another user, or `timeoutMs` pass first (a hung
// instance); never waits longer than that in all.
std::optional<QByteArray> exchange(const QString &path, const QByteArray &request, int timeoutMs);

class Server
{
public:
    // Sends the answer and closes the connection; callable once, from any thread. Never
    // blocks: an answer the client does not take at once is dropped with the connection.
    using Reply = std::function<void(const QByteArray &answer)>;
    // Runs on the server's own thread with the request as read, at most `maxRequest` + 1 bytes
    // (more means the client sent too much). Dropping `reply` uncalled closes the connection.
    using Handler = std::function<void(const QByteArray &request, Reply reply)>;

    Server(QString path, qsizetype maxRequest, Handler handler);
    ~Server(); // stops
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Makes the folder (0700, owned by this user, not a link), takes the socket over unless a
    // live server answers on it, and starts serving. The reason when it cannot.
    std::optional<QString> start();
    void stop();
    QString path() const;

    // How long one client may take to send its request before it is dropped.
    static constexpr int requestTimeoutMs = 500;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::SearchSocket
