// The private socket between "--search" and the running instance: one request and its answer
// per connection; a request beyond the bound reaches the handler marked as such; a server that
// is gone or hung leaves the client with nothing, in bounded time; the folder must be the
// user's alone, and a live server is never taken over.
#include "platform/linux/SearchSocket.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::SearchSocket::exchange;
using platform::SearchSocket::Server;

namespace {

// A socket file nobody accepts on: bound and listening (hung) or closed again (gone).
int bindOnly(const QString &path, bool listening)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(a.sun_path, p.constData(), std::size_t(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    if (listening)
        EXPECT_EQ(::listen(fd, 4), 0);
    else
        ::close(fd);
    return listening ? fd : -1;
}

} // namespace

TEST(SearchSocket, answersEachRequestAndMarksAnOversizedOne)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/kestrin/search.sock";
    std::atomic<qsizetype> lastSize{0};
    Server server(path, 64, [&](const QByteArray &request, Server::Reply reply) {
        lastSize = request.size();
        reply("got " + QByteArray::number(request.size()) + ':' + request.left(8));
    });
    ASSERT_EQ(server.start(), std::nullopt);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(tmp.path() + "/kestrin").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(exchange(path, "hello", 2000), QByteArray("got 5:hello"));
    EXPECT_EQ(exchange(path, {}, 2000), QByteArray("got 0:"));
    // Too much: the handler sees one byte beyond the bound (the client, cut off, may see
    // nothing), and the next request is served as ever.
    (void)exchange(path, QByteArray(100000, 'x'), 2000);
    EXPECT_EQ(lastSize.load(), 65);
    EXPECT_EQ(exchange(path, "after", 2000), QByteArray("got 5:after"));

    // A second server finds the socket live and leaves it alone.
    Server second(path, 64, [](const QByteArray &, Server::Reply reply) { reply("second"); });
    EXPECT_TRUE(second.start().has_value());
    EXPECT_EQ(exchange(path, "x", 2000), QByteArray("got 1:x"));

    server.stop();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(exchange(path, "x", 2000), std::nullopt);
}

TEST(SearchSocket, aServerThatIsGoneHungOrSilentGivesNothingInTime)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/s"));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path() + "/s").constData(), 0700), 0);
    // Gone: the socket file of a process that ended.
    bindOnly(tmp.path() + "/s/gone.sock", false);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(exchange(tmp.path() + "/s/gone.sock", "x", 5000), std::nullopt);
    EXPECT_EQ(exchange(tmp.path() + "/s/none.sock", "x", 5000), std::nullopt);
    EXPECT_LT(t.elapsed(), 1000); // refused at once, no wait

    // Hung: connected, never accepted or answered.
    const int hung = bindOnly(tmp.path() + "/s/hung.sock", true);
    t.restart();
    EXPECT_EQ(exchange(tmp.path() + "/s/hung.sock", "x", 80), std::nullopt);
    EXPECT_GE(t.elapsed(), 70);
    EXPECT_LT(t.elapsed(), 2000);
    ::close(hung);

    // Silent: the handler keeps the reply and never calls it.
    Server::Reply kept;
    Server server(tmp.path() + "/s/silent.sock", 64,
                  [&](const QByteArray &, Server::Reply reply) { kept = std::move(reply); });
    ASSERT_EQ(server.start(), std::nullopt);
    EXPECT_EQ(exchange(tmp.path() + "/s/silent.sock", "x", 80), std::nullopt);
    server.stop();
}

TEST(SearchSocket, aFolderOthersMayEnterIsNotServed)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/open"));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path() + "/open").constData(), 0755), 0);
    Server server(tmp.path() + "/open/search.sock", 64,
                  [](const QByteArray &, Server::Reply reply) { reply("x"); });
    const auto why = server.start();
    ASSERT_TRUE(why.has_value());
    EXPECT_TRUE(why->contains("0700")) << why->toStdString();
    EXPECT_FALSE(QFile::exists(tmp.path() + "/open/search.sock"));

    // A link to such a folder is no better.
    ASSERT_TRUE(QFile::link(tmp.path() + "/open", tmp.path() + "/link"));
    Server linked(tmp.path() + "/link/search.sock", 64,
                  [](const QByteArray &, Server::Reply reply) { reply("x"); });
    EXPECT_TRUE(linked.start().has_value());
}
