// The update feed: reading items, refusing what is malformed or unsafe, the feed addresses
// allowed, and which item is the update.

#include "updates/Appcast.h"

#include <gtest/gtest.h>

namespace {

// Wraps ready-made item text in the RSS root and channel. The root declares the `kestrin` prefix
// that `item` and the hand-written items use, so they must go through here to be well-formed with
// namespaces. An empty argument gives a channel without items.
QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:kestrin=\"https://kestrin.app/xml-namespaces/appcast\">"
           "<channel><title>Kestrin</title>" +
           items + "</channel></rss>";
}

QByteArray item(const char *version, const char *shortVersion, const char *download,
                const char *minimumSystem = "")
{
    QByteArray x = "<item><title>Kestrin</title>";
    // The first literal is wrapped in a QByteArray because two C strings cannot be joined with
    // `+`.
    x += QByteArray("<kestrin:version>") + version + "</kestrin:version>";
    if (*shortVersion)
        x += QByteArray("<kestrin:shortVersionString>") + shortVersion +
             "</kestrin:shortVersionString>";
    x += "<kestrin:releaseNotesLink>https://kestrin.app/notes/" + QByteArray(version) +
         "</kestrin:releaseNotesLink>";
    x += QByteArray("<kestrin:downloadLink>") + download + "</kestrin:downloadLink>";
    if (*minimumSystem)
        x += QByteArray("<kestrin:minimumSystemVersion>") + minimumSystem +
             "</kestrin:minimumSystemVersion>";
    return x + "</item>";
}

TEST(AppcastTest, ReadsEveryFieldOfAnItem)
{
    const Appcast::Parsed parsed =
        Appcast::parse(feed(item("210", "2.1", "https://kestrin.app/download", "5.10")));
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    // Stops the test here if the count is wrong, since indexing an empty vector below would be
    // undefined behaviour.
    ASSERT_EQ(parsed.items.size(), 1u);
    const AppcastItem &i = parsed.items[0];
    EXPECT_EQ(i.version, "210");
    EXPECT_EQ(i.displayVersion, "2.1");
    EXPECT_EQ(i.releaseNotes, QUrl("https://kestrin.app/notes/210"));
    EXPECT_EQ(i.download, QUrl("https://kestrin.app/download"));
    EXPECT_EQ(i.minimumSystemVersion, "5.10");

    // The enclosure's attributes stand in for the elements; the display version falls back
    // to the version.
    const Appcast::Parsed enclosure = Appcast::parse(
        feed("<item><enclosure url=\"https://kestrin.app/k.tar.gz\" kestrin:version=\"3.0\"/>"
             "</item>"));
    ASSERT_EQ(enclosure.items.size(), 1u);
    EXPECT_EQ(enclosure.items[0].version, "3.0");
    EXPECT_EQ(enclosure.items[0].displayVersion, "3.0");
    EXPECT_EQ(enclosure.items[0].download, QUrl("https://kestrin.app/k.tar.gz"));
}

TEST(AppcastTest, RefusesMalformedAndUnsafeDocuments)
{
    // Each document must give an error and no items; the wording of the error is not compared. The
    // truncated one is a valid feed with its closing channel tag removed, so `</rss>` arrives
    // while the channel is still open.
    const QByteArray documents[] = {
        "",
        "not xml at all",
        feed(item("2.0", "2.0", "https://kestrin.app/d")).replace("</channel>", ""), // truncated
        "<feed><entry/></feed>",                         // not RSS
        "<rss version=\"2.0\"></rss>",                    // no channel
        // Entity declarations (the way into expansion bombs) are refused outright.
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">]>"
        "<rss><channel><title>&a;</title></channel></rss>",
        QByteArray(Appcast::maxFeedBytes + 1, ' ') + feed(""), // over the size limit
    };
    // Failure messages quote just the first 80 bytes, because the last document is longer than the
    // whole size limit.
    for (const QByteArray &d : documents) {
        const Appcast::Parsed parsed = Appcast::parse(d);
        EXPECT_FALSE(parsed.error.isEmpty()) << d.left(80).toStdString();
        EXPECT_TRUE(parsed.items.empty()) << d.left(80).toStdString();
    }
}

// A bad item costs only itself: the feed still parses without an error, and the good items keep
// their order.
TEST(AppcastTest, SkipsItemsWithoutVersionOrWithUnsafeLinks)
{
    const Appcast::Parsed parsed = Appcast::parse(
        feed(item("", "", "https://kestrin.app/a") +                 // no version
             item("2.0", "2.0", "") +                                  // no download link
             item("2.1", "2.1", "file:///usr/bin/xterm") +             // not a web page
             item("2.2", "2.2", "http://kestrin.app/d") +              // plain http
             item("2.3", "2.3", "https://kestrin.app/d") +
             "<item><kestrin:version>2.4</kestrin:version>"
             "<kestrin:releaseNotesLink>javascript:alert(1)</kestrin:releaseNotesLink>"
             "<kestrin:downloadLink>https://kestrin.app/e</kestrin:downloadLink></item>"));
    EXPECT_TRUE(parsed.error.isEmpty());
    ASSERT_EQ(parsed.items.size(), 2u);
    EXPECT_EQ(parsed.items[0].version, "2.3");
    EXPECT_EQ(parsed.items[1].version, "2.4");
    EXPECT_TRUE(parsed.items[1].releaseNotes.isEmpty()); // the item stays, without the link
    // Six items went in: two were kept and four skipped. Item 2.4 does not count as skipped,
    // although its notes link was dropped.
    EXPECT_EQ(parsed.skipped.size(), 4);
}

TEST(AppcastTest, OnlyHttpsFeedsExceptThisMachine)
{
    // The flag says whether the address may be used. The upper-case scheme passes because QUrl
    // lower-cases schemes. The `127.0.0.1.example.com` case shows that the host has to match as a
    // whole, not by its beginning.
    const std::pair<const char *, bool> cases[] = {
        {"https://kestrin.app/appcast.xml", true},
        {"HTTPS://kestrin.app/appcast.xml", true},
        {"http://127.0.0.1:8080/appcast.xml", true},
        {"http://localhost/appcast.xml", true},
        {"http://[::1]/appcast.xml", true},
        {"http://kestrin.app/appcast.xml", false},
        {"http://127.0.0.1.example.com/appcast.xml", false},
        {"ftp://kestrin.app/appcast.xml", false},
        {"file:///etc/passwd", false},
        {"appcast.xml", false},
        {"", false},
    };
    // `refusal` gives something true when it objects, so the `!` turns its answer into "allowed".
    for (const auto &[address, allowed] : cases)
        EXPECT_EQ(!Appcast::refusal(QUrl(QString::fromUtf8(address))), allowed) << address;
}

TEST(AppcastTest, TheUpdateIsTheNewestItemTheSystemCanRun)
{
    // The items are out of order on purpose: the right answer is neither the first newer item nor
    // the last one. The fields are version, display version, release notes, download and minimum
    // system.
    std::vector<AppcastItem> items = {
        {"0.9", "0.9", {}, QUrl("https://k/0.9"), ""},
        {"2.0", "2.0", {}, QUrl("https://k/2.0"), "5.0"},
        {"3.0", "3.0", {}, QUrl("https://k/3.0"), "7.0"}, // needs a newer system
        {"1.5", "1.5", {}, QUrl("https://k/1.5"), ""},
    };
    // A system version with a suffix still compares by its numbers: 6.1.0 meets 5.0 but not 7.0.
    // That rules out 3.0, and of 2.0 and 1.5 the newer one wins.
    auto best = Appcast::bestUpdate(items, "1.0", "6.1.0-18-amd64");
    ASSERT_TRUE(best);
    EXPECT_EQ(best->version, "2.0");
    // 7.2 meets the minimum of 7.0, so 3.0 is now a candidate.
    best = Appcast::bestUpdate(items, "1.0", "7.2");
    ASSERT_TRUE(best);
    EXPECT_EQ(best->version, "3.0");
    // Nothing newer than what runs: no update, also for an equal version.
    EXPECT_FALSE(Appcast::bestUpdate(items, "3.0", "7.2"));
    // 2.0.0 equals 2.0, so that item is no update, and 3.0 is newer but needs system 7.0.
    EXPECT_FALSE(Appcast::bestUpdate(items, "2.0.0", "6.1"));
    EXPECT_FALSE(Appcast::bestUpdate({}, "1.0", "6.1"));
}

} // namespace
