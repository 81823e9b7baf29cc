// The network loader against a server on this machine: a feed arrives whole, and one over the
// size limit is refused whether or not the server announces its length.

#include "updates/FeedLoader.h"

#include "updates/Appcast.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Answers every request with `head` and then `bodySize` bytes of feed text.
class TinyServer
{
public:
    TinyServer(QByteArray head, qint64 bodySize) : m_head(std::move(head)), m_bodySize(bodySize)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                s->readAll();
                s->write(m_head);
                s->write(QByteArray(m_bodySize, 'x'));
                s->disconnectFromHost();
            });
        });
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(m_server.serverPort()));
    }

private:
    QTcpServer m_server;
    QByteArray m_head;
    qint64 m_bodySize;
};

FeedLoader::Result fetch(const QUrl &url)
{
    NetworkFeedLoader loader;
    std::optional<FeedLoader::Result> result;
    QEventLoop loop;
    loader.load(url, [&](const FeedLoader::Result &r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a hung request fails the test
    if (!result) loop.exec();
    return result.value_or(FeedLoader::Result{{}, QStringLiteral("no answer")});
}

TEST(FeedLoaderTest, ReadsAFeedAndRefusesOneOverTheLimit)
{
    {
        TinyServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n", 5);
        const FeedLoader::Result r = fetch(server.url());
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(r.body, "xxxxx");
    }
    {
        // Announced: refused on the headers.
        const qint64 size = Appcast::maxFeedBytes + 1;
        TinyServer server("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) +
                              "\r\nConnection: close\r\n\r\n",
                          size);
        const FeedLoader::Result r = fetch(server.url());
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_TRUE(r.error.contains("larger than")) << r.error.toStdString();
    }
    {
        // Not announced: refused once more has arrived than the limit.
        TinyServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 3 * Appcast::maxFeedBytes);
        const FeedLoader::Result r = fetch(server.url());
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_TRUE(r.error.contains("larger than")) << r.error.toStdString();
    }
    {
        TinyServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nConnection: close\r\n\r\n", 3);
        const FeedLoader::Result r = fetch(server.url());
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(r.body.isEmpty());
    }
}

} // namespace
