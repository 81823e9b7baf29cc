/*
 * Checks how clipboard data moves through pipes in both directions, and how file addresses are
 * taken out of it. For reading, a fake source hands out one pipe per type, and the reader must
 * gather what arrives within its time limits and leave out types that stay silent. For writing,
 * pending data is pumped to readers of different speed until each is served or dropped. Real pipes
 * are used throughout, so an end left open or closed decides what the other side sees.
 */
#include "platform/linux/WlrClipboardData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

using platform::PasteboardItem;
using namespace platform::wayland;

namespace {

// A source that answers each type from a table: bytes written at once, or (nullopt) a pipe it
// never writes to nor closes, as a hung application does. Unknown types give no pipe.
class FakeSource
{
public:
    // An entry with empty bytes differs from nullopt: its pipe is closed at once, so the reader
    // meets the end of the data instead of waiting.
    std::map<QString, std::optional<QByteArray>> answers;
    // Records every request in order, also those that get no pipe, so a test can tell a type that
    // was skipped from one that gave nothing.
    QStringList asked;

    // Closes the write ends held back for hung types. Until then their readers get no end of file,
    // so the source has to live through the whole read.
    ~FakeSource()
    {
        for (const int fd : m_hung)
            ::close(fd);
    }
    // The function returned refers to this object and must not outlive it. The read end it hands
    // out is not kept here, so closing it falls to the receiver.
    ReceiveType receive()
    {
        return [this](const QString &type) {
            asked.append(type);
            const auto it = answers.find(type);
            if (it == answers.end()) return -1;
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) return -1;
            if (it->second) {
                // Nobody reads yet at this point, so the bytes have to fit into the pipe's buffer;
                // a larger answer would block the test here.
                EXPECT_EQ(::write(fds[1], it->second->constData(), size_t(it->second->size())),
                          it->second->size());
                ::close(fds[1]);
            } else {
                m_hung.push_back(fds[1]);
            }
            return fds[0];
        };
    }

private:
    std::vector<int> m_hung;
};

PasteboardItem item(std::vector<std::pair<QString, QByteArray>> types)
{
    return PasteboardItem{std::move(types)};
}

// Converts addresses to local paths, which also undoes percent encoding: "a%20b.txt" becomes "a
// b.txt".
QStringList paths(const QList<QUrl> &urls)
{
    QStringList result;
    for (const QUrl &url : urls)
        result.append(url.toLocalFile());
    return result;
}

} // namespace

TEST(WlrClipboardData, FileAddressesOfEachFileManagerFormat)
{
    const QString uri = QStringLiteral("text/uri-list"),
                  gnome = QStringLiteral("x-special/gnome-copied-files"),
                  mate = QStringLiteral("x-special/mate-copied-files");
    // The row with both lists puts the GNOME one first, so the URI list must win by its type and
    // not by its place. The password manager's row holds a valid file address, so its empty result
    // comes from the hint alone.
    struct Case
    {
        const char *name;
        PasteboardItem item;
        QStringList expected;
    } cases[] = {
        {"uri-list with CR LF, a comment, a blank line and a web address",
         item({{uri, "# "
                     "copied\r\nfile:///tmp/a%20b.txt\r\n\r\nhttps://example.org/x\r\nfile:///tmp/"
                     "c\r\n"}}),
         {"/tmp/a b.txt", "/tmp/c"}},
        {"uri-list without a final line break", item({{uri, "file:///tmp/one"}}), {"/tmp/one"}},
        {"bare paths are no addresses", item({{uri, "/tmp/one\n"}}), {}},
        {"GNOME list",
         item({{gnome, "copy\nfile:///tmp/g1\nfile:///tmp/g2"}}),
         {"/tmp/g1", "/tmp/g2"}},
        {"a cut in the MATE list", item({{mate, "cut\nfile:///tmp/m\n"}}), {"/tmp/m"}},
        {"uri-list wins over the GNOME list",
         item({{gnome, "copy\nfile:///tmp/g"}, {uri, "file:///tmp/u\n"}}),
         {"/tmp/u"}},
        {"a password manager's secret is never a file list",
         item({{uri, "file:///tmp/s\n"}, {QStringLiteral("x-kde-passwordManagerHint"), "secret"}}),
         {}},
        {"plain text alone", item({{QStringLiteral("text/plain"), "file:///tmp/t"}}), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paths(fileURLsOf(c.item)), c.expected) << c.name;
}

TEST(WlrClipboardData, SnapshotKeepsEveryTypeThatGivesBytesInOfferOrder)
{
    FakeSource source;
    // The length is given for the image because its bytes contain a zero, where a plain C string
    // would end after four of the six. The empty "text/html" is asked for but leaves no entry,
    // just like the offered type that has no pipe.
    source.answers = {{"text/plain", QByteArray("hello")},
                      {"image/png", QByteArray("\x89PNG\0\x01", 6)},
                      {"text/html", QByteArray()}};
    const QStringList offered{"text/plain", "text/html", "image/png", "application/x-gone",
                              "text/plain"};
    const PasteboardItem got = readTypes(offered, source.receive());
    EXPECT_EQ(got, item({{"text/plain", "hello"}, {"image/png", QByteArray("\x89PNG\0\x01", 6)}}));
    // Each type is asked for once, a repeated one too.
    EXPECT_EQ(source.asked,
              (QStringList{"text/plain", "text/html", "image/png", "application/x-gone"}));
}

TEST(WlrClipboardData, HungTypesAreLeftOutWithinTheLimits)
{
    FakeSource source;
    source.answers = {{"a", std::nullopt},
                      {"b", QByteArray("B")},
                      {"c", std::nullopt},
                      {"d", std::nullopt},
                      {"e", QByteArray("E")}};
    // "a" and "c" each use up 0.15 s, and "b" answers at once, which leaves 0.4 - 0.3 = 0.1 s for
    // "d". "e" has its bytes ready but comes after the total is spent.
    ReadLimits limits;
    limits.perType = 0.15;
    limits.total = 0.4;
    const double start = monotonicSeconds();
    const PasteboardItem got = readTypes({"a", "b", "c", "d", "e"}, source.receive(), limits);
    const double took = monotonicSeconds() - start;
    // "d" gets what is left of the total, "e" nothing: the whole read stays within the total.
    EXPECT_EQ(got, item({{"b", "B"}}));
    // The lower bound is the two full waits for "a" and "c"; the upper one allows 0.2 s beyond the
    // total for a busy machine.
    EXPECT_GE(took, 0.3);
    EXPECT_LT(took, 0.4 + 0.2);
}

TEST(WlrClipboardData, PendingCutKeepsItsGnomeListUnread)
{
    FakeSource source;
    source.answers = {
        {"application/x-kde-cutselection", QByteArray("1")},
        {"text/uri-list", QByteArray("file:///tmp/a\r\nfile:///tmp/b\r\n")},
        {"x-special/gnome-copied-files", QByteArray("cut\nfile:///tmp/a\nfile:///tmp/b")}};
    // The GNOME list is offered first, yet whether to ask for it depends on the mark offered last.
    // Its expected bytes must come without a request: "cut" and the addresses of the URI list,
    // joined by plain line feeds with none at the end. The result still keeps the order of the
    // offer.
    const PasteboardItem got = readTypes(
        {"x-special/gnome-copied-files", "text/uri-list", "application/x-kde-cutselection"},
        source.receive());
    EXPECT_FALSE(source.asked.contains("x-special/gnome-copied-files"));
    EXPECT_EQ(got, item({{"x-special/gnome-copied-files", "cut\nfile:///tmp/a\nfile:///tmp/b"},
                         {"text/uri-list", "file:///tmp/a\r\nfile:///tmp/b\r\n"},
                         {"application/x-kde-cutselection", "1"}}));

    // A copy (mark 0) is read as it is.
    FakeSource copy;
    copy.answers = {{"application/x-kde-cutselection", QByteArray("0")},
                    {"x-special/gnome-copied-files", QByteArray("copy\nfile:///tmp/a")}};
    readTypes({"x-special/gnome-copied-files", "application/x-kde-cutselection"}, copy.receive());
    EXPECT_TRUE(copy.asked.contains("x-special/gnome-copied-files"));
}

TEST(WlrClipboardData, WritesReachSlowReadersAndDropGoneOrStalledOnes)
{
    // The 0.2 s limit is what later gets rid of the stalled reader, whose pipe fills up and is not
    // emptied.
    PendingWrites writes(0.2);
    // More than a pipe holds: the rest goes out as the reader takes it.
    QByteArray big(1 << 20, 'x');
    // One byte that differs shows up chunks sent twice or in the wrong order, which a run of equal
    // bytes could hide.
    big[12345] = 'y';
    int slow[2], gone[2], stalled[2];
    ASSERT_EQ(pipe2(slow, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(stalled, O_CLOEXEC), 0);
    ::close(gone[0]); // a reader that went away: writing must not end the process
    // The write ends now belong to the pending writes: the test closes just the read ends, and the
    // end of file checked below depends on the other side closing its own.
    writes.add(slow[1], big);
    writes.add(gone[1], "to nobody");
    writes.add(stalled[1], big);
    // The write to the departed reader fails as soon as it is added, so the slow and the stalled
    // one remain.
    EXPECT_EQ(writes.fds().size(), 2u);

    QByteArray received;
    char buffer[65536];
    // Reading and pumping share one thread: a blocking read on an empty pipe would wait for data
    // that only the pump below can send.
    fcntl(slow[0], F_SETFL, O_NONBLOCK);
    const double deadline = monotonicSeconds() + 5;
    // Keeps turning after the slow reader has everything, until the stalled one runs out of time;
    // the 5 s deadline merely stops a test that would hang.
    while (!writes.empty() && monotonicSeconds() < deadline) {
        ssize_t n;
        while ((n = ::read(slow[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
        writes.pump();
    }
    ssize_t n;
    // Collects what the last pump left in the pipe. The final result tells the two endings apart:
    // 0 when the write end is closed, -1 when the pipe is empty but still open.
    while ((n = ::read(slow[0], buffer, sizeof buffer)) > 0)
        received.append(buffer, n);
    EXPECT_EQ(n, 0) << "the writer closes when done";
    EXPECT_EQ(received, big);
    EXPECT_TRUE(writes.empty()) << "the stalled reader was dropped";
    ::close(slow[0]);
    ::close(stalled[0]);
}
