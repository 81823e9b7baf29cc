/*
 * Puts known content on the real Qt clipboard and checks what QtPasteboard saves, restores and
 * reads as file addresses. The fixture offers content through a QMimeData that logs each format it
 * is asked for, so a test can check which formats were read as well as what came back. Snapshot
 * tests save the content, usually overwrite the clipboard, then restore and compare bytes. Virtual
 * time stands in for the dispatch and clock services throughout.
 */
#include "platform/linux/QtPasteboard.h"

#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/Services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Clipboard content that records which formats were read, as a file manager would see it.
class RecordingMime final : public QMimeData
{
public:
    // The log belongs to the caller and must outlive every read of this object. The order of the
    // offers becomes the order of formats().
    RecordingMime(std::vector<std::pair<QString, QByteArray>> offers, QStringList *reads)
        : m_offers(std::move(offers)), m_reads(reads)
    {
    }
    QStringList formats() const override
    {
        QStringList f;
        for (const auto &[type, data] : m_offers)
            f.append(type);
        return f;
    }
    bool hasFormat(const QString &type) const override { return formats().contains(type); }

protected:
    // QMimeData::data() ends up here, which is why every read is logged, including a request for a
    // type that isn't offered.
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        m_reads->append(type);
        for (const auto &[t, data] : m_offers)
            if (t == type) return data;
        return {};
    }

private:
    std::vector<std::pair<QString, QByteArray>> m_offers;
    QStringList *m_reads;
};

class QtPasteboardTest : public ::testing::Test
{
protected:
    // The application's clipboard is shared by all tests in the process, so it is cleared to keep
    // one test's content from reaching the next.
    void SetUp() override
    {
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        installed.emplace(s);
        QGuiApplication::clipboard()->clear();
    }
    // The services hold pointers to vt, and members are destroyed in reverse order, so vt would go
    // before installed. Resetting here ends the installation while vt still exists.
    void TearDown() override { installed.reset(); }
    void offer(std::vector<std::pair<QString, QByteArray>> types)
    {
        // The clipboard takes ownership of the object. The log adds up over a whole test, since
        // offering new content doesn't empty it.
        QGuiApplication::clipboard()->setMimeData(new RecordingMime(std::move(types), &reads));
    }
    QByteArray current(const QString &type)
    {
        return QGuiApplication::clipboard()->mimeData()->data(type);
    }

    std::optional<fakes::ScopedServices> installed;
    fakes::VirtualTime vt;
    platform::QtPasteboard pasteboard;
    QStringList reads;
};

TEST_F(QtPasteboardTest, SnapshotAndRestoreKeepEveryFormat)
{
    const std::vector<std::pair<QString, QByteArray>> types = {
        {"text/plain", "hello"},
        {"text/html", "<b>hello</b>"},
        {"application/x-custom", QByteArray("\0\1\2binary", 9)},
        {"TARGETS", "ignored"},
        {"x-kde-passwordManagerHint", "secret"},
    };
    offer(types);
    // Taken before both the overwrite and the restore, so the later check asks only that the count
    // has grown, not by how much.
    const qint64 before = pasteboard.changeCount();
    const platform::PasteboardSnapshot snap = pasteboard.snapshot();
    ASSERT_EQ(snap.size(), 1u);
    // Five formats were offered and TARGETS is left out, which leaves four. The password hint is
    // kept, so restored content remains marked as secret.
    EXPECT_EQ(snap[0].types.size(), 4u) << "protocol targets are no content";

    // Without this overwrite the original content would still be there, and a restore that did
    // nothing would pass.
    QGuiApplication::clipboard()->setText("something else");
    pasteboard.restore(snap);
    EXPECT_GT(pasteboard.changeCount(), before);
    for (const auto &[type, data] : types) {
        if (type != "TARGETS") {
            EXPECT_EQ(current(type), data) << type.toStdString();
        }
    }

    pasteboard.restore({});
    // An empty clipboard may show up as no object or as one without formats, so both are accepted.
    const QMimeData *empty = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!empty || empty->formats().isEmpty()) << "an empty snapshot leaves it empty";
}

TEST_F(QtPasteboardTest, AnAddressListComesBackByteForByte)
{
    // Comment lines, an address that is no valid URL, bytes that are no UTF-8, no final line
    // break: the user gets back exactly what they had.
    const QByteArray list = "# copied by a tool\r\nfile:///tmp/a%20b.txt\r\nfile:///tmp/odd%ZZ "
                            "\xff\xfe\r\nnot a url\nfile:///tmp/last";
    const QByteArray gnome = "copy\nfile:///tmp/a%20b.txt";
    offer({{"text/uri-list", list}, {"x-special/gnome-copied-files", gnome}});
    const platform::PasteboardSnapshot snap = pasteboard.snapshot();
    QGuiApplication::clipboard()->setText("selection copy");
    pasteboard.restore(snap);
    EXPECT_EQ(current("text/uri-list"), list);
    EXPECT_EQ(current("x-special/gnome-copied-files"), gnome);
    // Comparing the whole list also shows that restoring adds no format and keeps the order.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(),
              (QStringList{"text/uri-list", "x-special/gnome-copied-files"}));
    // And it still reads as the files it names.
    EXPECT_EQ(pasteboard.fileURLs().value(0), QUrl::fromLocalFile("/tmp/a b.txt"));
}

TEST_F(QtPasteboardTest, APendingCutIsSavedWithoutReadingTheFileManagersList)
{
    offer({{"application/x-kde-cutselection", "1"},
           {"x-special/gnome-copied-files", "cut\nfile:///home/u/a.txt\nfile:///home/u/b%20c.txt"},
           {"text/uri-list", "file:///home/u/a.txt\r\nfile:///home/u/b%20c.txt\r\n"}});
    const platform::PasteboardSnapshot snap = pasteboard.snapshot();
    // This format must therefore be rebuilt from the other two: the "1" marks a cut, and the
    // addresses come from text/uri-list. CRLF becomes a plain \n and the final line break goes,
    // giving exactly the text compared below.
    EXPECT_FALSE(reads.contains("x-special/gnome-copied-files"));

    pasteboard.restore(snap);
    // Pasting in the file manager still moves the two files.
    EXPECT_EQ(current("x-special/gnome-copied-files"),
              "cut\nfile:///home/u/a.txt\nfile:///home/u/b%20c.txt");
    EXPECT_EQ(current("application/x-kde-cutselection"), "1");
}

TEST_F(QtPasteboardTest, FileAddressesFromEachFileManagerFormat)
{
    // Only local files count, so the https line yields nothing. In the GNOME and MATE lists the
    // first line is the operation, not an address. Percent escapes are decoded as UTF-8, so %C3%BC
    // becomes ü. Plain text is not searched for addresses, and the password hint suppresses even a
    // valid list.
    struct Case
    {
        const char *name;
        std::vector<std::pair<QString, QByteArray>> types;
        QStringList paths;
    } cases[] = {
        {"uri list with CRLF",
         {{"text/uri-list", "file:///a/one\r\nfile:///a/two%20words\r\nhttps://example.org/x\r\n"}},
         {"/a/one", "/a/two words"}},
        {"GNOME list",
         {{"x-special/gnome-copied-files", "copy\nfile:///a/one\nfile:///a/%C3%BC\n"}},
         {"/a/one", "/a/ü"}},
        {"MATE list", {{"x-special/mate-copied-files", "copy\nfile:///m"}}, {"/m"}},
        {"text only", {{"text/plain", "file:///looks/like/a/file"}}, {}},
        {"a secret",
         {{"text/uri-list", "file:///p4ssw0rd"}, {"x-kde-passwordManagerHint", "secret"}},
         {}},
    };
    for (const Case &c : cases) {
        // Each offer replaces the previous content, so no case sees formats left by the one
        // before.
        offer(c.types);
        QStringList paths;
        for (const QUrl &url : pasteboard.fileURLs())
            paths.append(url.toLocalFile());
        EXPECT_EQ(paths, c.paths) << c.name;
    }
}

} // namespace
