/*
 * Moves real files inside a temporary folder and compares both the reported outcome and what is on
 * disk afterwards. The fixture installs a wrapper around the real file operations as the service
 * that Mover uses. Calls pass through it to the disk unless a test has set a hook that makes a
 * move, a trash or a restore fail, keeps the source, or marks a folder as locked. Such hooks must
 * be set before the move they are meant for. The helpers for naming, error checks and messages are
 * also tested directly, through tables.
 */
#include "mover/Mover.h"

#include "fakes/FaultyFileOps.h"
#include "fakes/ScopedServices.h"
#include "platform/Services.h"
#include "platform/linux/FreedesktopTrash.h"
#include "platform/linux/PosixFileOps.h"
#include "support/ScratchVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Keeps the order, which matters because whole lists are compared with the outcome.
QList<QUrl> urls(const QStringList &paths)
{
    QList<QUrl> out;
    for (const QString &p : paths)
        out.append(QUrl::fromLocalFile(p));
    return out;
}

// The default clash handler: a test that expects no clash fails if it is asked. The failure is not
// fatal, so it still has to return an answer for the move to go on.
ClashAnswer never(const QUrl &target)
{
    ADD_FAILURE() << "no clash expected, asked about " << target.toLocalFile().toStdString();
    return {};
}

class MoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Starts from a copy of the current services and swaps only the file operations, so the
        // others stay as they were.
        platform::Services set = platform::services();
        set.fileOps = &ops;
        installed.emplace(set);
        // The temporary folder may itself lie behind a link. From the canonical root, the only
        // links in the expected paths are those a test makes.
        root = QFileInfo(tmp.path()).canonicalFilePath();
    }
    void TearDown() override { installed.reset(); }

    QString at(const QString &rel) const { return root + QLatin1Char('/') + rel; }
    // Makes missing parents too and accepts a folder that is already there, so it can be used for
    // the path alone.
    QString dir(const QString &rel) const
    {
        QDir().mkpath(at(rel));
        return at(rel);
    }
    // Makes the parents and writes the content. Different contents let a test tell afterwards
    // which of two files of the same name is where.
    QString file(const QString &rel, const QByteArray &data = "data")
    {
        QDir().mkpath(QFileInfo(at(rel)).path());
        writeFile(at(rel), data);
        return at(rel);
    }
    // The target need not exist, which is how the dangling links are made. The folder that holds
    // the link must exist already.
    QString link(const QString &rel, const QString &target)
    {
        QFile::link(target, at(rel));
        return at(rel);
    }
    MoveOutcome move(const QStringList &paths, const QString &folder,
                     const Mover::ResolveClash &clash = never)
    {
        return Mover::move(urls(paths), QUrl::fromLocalFile(folder), clash);
    }
    // An existence check follows links and calls a dangling one missing, so links are asked about
    // separately.
    static bool exists(const QString &path)
    {
        return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    }

    QTemporaryDir tmp;
    QString root;
    platform::PosixFileOps real;
    // Holds on to the real operations, so it is declared after them.
    fakes::FaultyFileOps ops{real};
    std::optional<fakes::ScopedServices> installed;
};

TEST_F(MoverTest, ItemAlreadyInTheFolderIsSkippedWithoutAQuestion)
{
    const QString d = dir("d");
    const QString f = file("d/a.txt");
    link("road", d); // the same folder reached through a link still counts as the destination
    const MoveOutcome o = move({f}, at("road"));
    // The fields are the moved items, the skipped ones, the errors, whether permission was denied
    // and the blocked folder. The default handler also proves that no question was asked.
    EXPECT_EQ(o, (MoveOutcome{{}, urls({f}), {}, false, std::nullopt}));
    EXPECT_TRUE(exists(f));
}

TEST_F(MoverTest, TheSameItemListedTwiceMovesOnceEvenThroughALinkToItsFolder)
{
    const QString f = file("src/a.txt");
    link("alias", at("src"));
    const QString d = dir("dest");
    // Three spellings of one file. The repeats are dropped silently: they show up neither as
    // skipped nor as items that no longer exist.
    const MoveOutcome o = move({f, f, at("alias/a.txt")}, d);
    EXPECT_EQ(o, (MoveOutcome{urls({d + "/a.txt"}), {}, {}, false, std::nullopt}));
}

TEST_F(MoverTest, AFolderCannotGoIntoItselfButItsNamesakeSiblingIsFine)
{
    dir("x/A/B/C");
    // The name of this sibling begins with that of A, so comparing paths as bare text would take
    // it for something inside A.
    dir("x/AB");
    link("x/linkA", at("x/A"));
    const QString intoItself = "Couldn't move A: a folder can't be moved into itself.";
    struct Case
    {
        QString item, dest;
        QStringList errors;
    } cases[] = {
        {at("x/A"), at("x/A"), {intoItself}},
        {at("x/A"), at("x/A/B/C"), {intoItself}},
        {at("x/A/"), at("x/A/B/C/"), {intoItself}}, // trailing slashes change nothing
        {at("x/A"), at("x/linkA/B"), {intoItself}}, // nor does reaching the destination by a link
    };
    for (const Case &c : cases) {
        const MoveOutcome o = move({c.item}, c.dest);
        EXPECT_EQ(o.errors, c.errors) << c.item.toStdString() << " -> " << c.dest.toStdString();
        EXPECT_TRUE(o.moved.isEmpty());
    }
    // None of the four refusals touched the tree.
    EXPECT_TRUE(QFileInfo(at("x/A/B/C")).isDir());

    // A link to a folder is moved as a link, so its target's subfolder is a fine destination.
    MoveOutcome o = move({at("x/linkA")}, at("x/A/B"));
    // The moved list holds the new place of an item, not the one it came from.
    EXPECT_EQ(o.moved, urls({at("x/A/B/linkA")}));
    EXPECT_TRUE(QFileInfo(at("x/A/B/linkA")).isSymLink());

    o = move({at("x/A")}, at("x/AB"));
    // The sibling whose name starts the same is accepted, and the whole tree below A comes along.
    EXPECT_EQ(o.moved, urls({at("x/AB/A")}));
    EXPECT_TRUE(QFileInfo(at("x/AB/A/B/C")).isDir());
}

TEST_F(MoverTest, AVanishedItemFailsAndADanglingLinkIsMovedAsALink)
{
    const QString d = dir("dest");
    const QString gone = file("src/notes.txt");
    // Created and then removed, so that the item is missing only by the time of the move.
    QFile::remove(gone);
    const QString dangling = link("src/dangling", at("src/nowhere"));
    const QString kept = file("src/kept.txt");
    const MoveOutcome o = move({gone, dangling, kept}, d);
    EXPECT_EQ(o.errors, QStringList{"Couldn't move notes.txt: it no longer exists."});
    // The failure of the first item does not stop the two after it.
    EXPECT_EQ(o.moved, urls({d + "/dangling", d + "/kept.txt"}));
    // The link still points to the old place: moving it neither follows nor rewrites its target.
    EXPECT_EQ(QFileInfo(d + "/dangling").symLinkTarget(), at("src/nowhere"));
    EXPECT_FALSE(o.permissionDenied);
}

TEST_F(MoverTest, NothingLeavesALockedFolder)
{
    const QString f = file("Locked Box/a.txt");
    const QString other = file("open/b.txt");
    // Only the fake knows of this lock. On disk the folder is writable, so without the check the
    // move would succeed.
    ops.lockedFolders.insert(at("Locked Box"));
    const MoveOutcome o = move({f, other}, dir("dest"));
    EXPECT_EQ(o.errors, QStringList{"Couldn't move a.txt: its folder “Locked Box” is locked, so "
                                    "nothing can be moved out of it."});
    // The lock concerns only what lies in that folder, and the other item still moves.
    EXPECT_EQ(o.moved, urls({at("dest/b.txt")}));
    EXPECT_TRUE(exists(f));
    EXPECT_FALSE(o.permissionDenied); // refused before the system was asked
}

// With the tick set, the first answer serves all three clashes. Without it each clash is asked
// about, even though the same choice comes back each time.
TEST_F(MoverTest, ApplyToAllAnswersLaterClashesWithoutAskingAgain)
{
    struct Case
    {
        bool applyToAll;
        int questions;
    } cases[] = {{true, 1}, {false, 3}};
    for (const Case &c : cases) {
        // The flag becomes 1 or 0 in the folder names, so the two rounds share no files.
        const QString d = dir(QStringLiteral("dest%1").arg(c.applyToAll));
        QStringList items;
        for (const char *n : {"a", "b", "c"}) {
            file(QStringLiteral("dest%1/%2").arg(c.applyToAll).arg(n), "old");
            items << file(QStringLiteral("src%1/%2").arg(c.applyToAll).arg(n), "new");
        }
        QList<QUrl> asked;
        const MoveOutcome o = move(items, d, [&](const QUrl &target) {
            asked.append(target);
            return ClashAnswer{ClashChoice::skip, c.applyToAll};
        });
        EXPECT_EQ(asked.size(), c.questions);
        // The question names the item in the destination that is in the way, not the one being
        // moved.
        EXPECT_EQ(asked.first(), QUrl::fromLocalFile(d + "/a"));
        // Skipped items are listed by the place they came from, where they still are.
        EXPECT_EQ(o.skipped, urls(items));
        EXPECT_EQ(readFile(d + "/a"), "old");
    }
}

TEST_F(MoverTest, KeepBothPicksTheFirstFreeNumberedName)
{
    const QString d = dir("dest");
    file("dest/Report.pdf");
    file("dest/Report 2.pdf");
    dir("dest/Photos");
    file("dest/archive.tar.gz");
    file("dest/README");
    link("dest/.profile", at("dest/missing")); // a dangling link takes its name too
    struct Case
    {
        QString name, expected;
    } cases[] = {
        {"Report.pdf", "Report 3.pdf"},
        {"Photos", "Photos 2"},
        {"archive.tar.gz", "archive.tar 2.gz"},
        {"README", "README 2"},
        {".profile", ".profile 2"},
        {"fresh.txt", "fresh.txt"},
    };
    // Only the name of the item counts: the folder "elsewhere" does not exist.
    for (const Case &c : cases)
        EXPECT_EQ(Mover::uniqueURL(QUrl::fromLocalFile(at("elsewhere/") + c.name),
                                   QUrl::fromLocalFile(d)),
                  QUrl::fromLocalFile(d + "/" + c.expected))
            << c.name.toStdString();

    const QString item = file("src/Report.pdf", "mine");
    const MoveOutcome o = move({item}, d, [](const QUrl &) {
        return ClashAnswer{ClashChoice::keepBoth, false};
    });
    // The same rule through a whole move: the outcome reports the name really used.
    EXPECT_EQ(o.moved, urls({d + "/Report 3.pdf"}));
    EXPECT_EQ(readFile(d + "/Report 3.pdf"), "mine");
}

TEST_F(MoverTest, ReplaceSendsTheOldItemToTheTrash)
{
    const QString d = dir("dest");
    file("dest/a.txt", "old");
    const QString item = file("src/a.txt", "new");
    const MoveOutcome o = move({item}, d, [](const QUrl &) {
        return ClashAnswer{ClashChoice::replace, false};
    });
    EXPECT_EQ(o.moved, urls({d + "/a.txt"}));
    EXPECT_EQ(readFile(d + "/a.txt"), "new");
    // The path recorded is where the old item was when it was thrown away.
    ASSERT_EQ(ops.trashed, QStringList{d + "/a.txt"});
    const QString files = platform::FreedesktopTrash::homeTrashPath() + "/files";
    bool found = false;
    // Searched by content, because the trash may store the file under another name when that one
    // is taken.
    for (const QFileInfo &entry : QDir(files).entryInfoList(QDir::Files))
        found = found || readFile(entry.filePath()) == "old";
    EXPECT_TRUE(found) << "the replaced item is in the home trash";
}

TEST_F(MoverTest, ReplacingAFolderThatHoldsTheMovedItemIsRefused)
{
    // Moving dest/A/A up into dest would replace dest/A, which holds the item itself.
    const QString item = file("dest/A/A", "inner");
    file("dest/A/other", "keep");
    const MoveOutcome o = move({item}, at("dest"), [](const QUrl &) {
        return ClashAnswer{ClashChoice::replace, false};
    });
    EXPECT_EQ(o.errors, QStringList{"Couldn't move A: the item it would replace contains it."});
    // The refusal comes before the trash is touched. Otherwise the item being moved would have
    // gone there with its folder.
    EXPECT_TRUE(ops.trashed.isEmpty());
    EXPECT_EQ(readFile(at("dest/A/other")), "keep");
    EXPECT_EQ(readFile(item), "inner");
}

// A replace takes two steps: the old item goes to the trash, then the new one moves in. If the
// second step fails, the old item is put back, and only when that is not possible does the message
// say where it is.
TEST_F(MoverTest, AFailedMoveAfterAReplacePutsTheOldItemBack)
{
    // Begins with a space because it is appended to the sentence about the failed move.
    const QString trashSentence = " The item it was going to replace is in the Trash.";
    struct Case
    {
        const char *what;
        bool restoreFails;
        bool somethingTakesThePlace;
        bool mentionsTrash;
    } cases[] = {
        {"put back", false, false, false},
        {"put-back refused", true, false, true},
        {"place taken meanwhile", false, true, true},
    };
    // Numbers the folders so that the rounds do not meet. It is raised at its third use, when the
    // source file is made.
    int i = 0;
    for (const Case &c : cases) {
        const QString d = dir(QStringLiteral("dest%1").arg(i));
        const QString target = file(QStringLiteral("dest%1/a.txt").arg(i), "old");
        const QString item = file(QStringLiteral("src%1/a.txt").arg(i++), "new");
        // Asked before each move, where no error means that the real one goes ahead. On the first
        // try the old file is still there, so the real move reports the clash. After the replace
        // has trashed it the place is empty, and this second try fails for lack of space.
        ops.failMove = [&](const QString &from,
                           const QString &to) -> std::optional<platform::FileError> {
            if (from != item || QFileInfo::exists(to))
                return std::nullopt; // the first try finds the clash
            // Someone else's file appears between the trashing and the put-back, which must not
            // overwrite it.
            if (c.somethingTakesThePlace) writeFile(target, "someone else");
            return platform::FileError::posix(ENOSPC, target);
        };
        ops.failRestore = [&](const QString &,
                              const QString &) -> std::optional<platform::FileError> {
            if (c.restoreFails) return platform::FileError::posix(EIO);
            return std::nullopt;
        };
        const MoveOutcome o = move({item}, d, [](const QUrl &) {
            return ClashAnswer{ClashChoice::replace, false};
        });
        // The reason given is that of the failed move, not the error met while putting the item
        // back.
        const QString expected = "Couldn't move a.txt: there isn't enough space on the disk." +
                                 (c.mentionsTrash ? trashSentence : QString());
        EXPECT_EQ(o.errors, QStringList{expected}) << c.what;
        EXPECT_TRUE(o.moved.isEmpty()) << c.what;
        // Whatever becomes of the old item, the new one must still be at its source.
        EXPECT_EQ(readFile(item), "new") << c.what;
        if (!c.restoreFails && !c.somethingTakesThePlace) {
            EXPECT_EQ(readFile(target), "old") << c.what;
        }
    }
    // The hook refers to variables of the loop, so it is removed before the next move.
    ops.failMove = nullptr;

    // A refused trash leaves both items where they are and says nothing of the Trash.
    const QString d = dir("destT");
    file("destT/a.txt", "old");
    const QString item = file("srcT/a.txt", "new");
    ops.failTrash = [](const QString &p) {
        return std::optional(platform::FileError::posix(EACCES, p));
    };
    const MoveOutcome o = move({item}, d, [](const QUrl &) {
        return ClashAnswer{ClashChoice::replace, false};
    });
    EXPECT_EQ(o.errors,
              QStringList{"Couldn't move a.txt: you don't have permission to access “a.txt”."});
    // A refused trash counts as a permission error of the move, and since the path lies in the
    // destination, that is the folder named as blocked.
    EXPECT_TRUE(o.permissionDenied);
    EXPECT_EQ(o.blockedFolder, QUrl::fromLocalFile(d));
    EXPECT_EQ(readFile(d + "/a.txt"), "old");
}

TEST_F(MoverTest, OnlyTheFirstPermissionErrorNamesTheBlockedFolder)
{
    const QString d = dir("dest");
    const QString a = file("one/a.txt"), b = file("two/b.txt"), c = file("three/c.txt");
    // The first error has another cause and must not claim the blocked folder. The second blames
    // "two", and the third, which would blame the destination, comes too late to change it.
    ops.failMove = [&](const QString &from, const QString &) -> std::optional<platform::FileError> {
        if (from == a) return platform::FileError::posix(ENOSPC, d); // not a permission error
        if (from == b) return platform::FileError::posix(EACCES, at("two"));
        return platform::FileError::posix(EPERM, d);
    };
    const MoveOutcome o = move({a, b, c}, d);
    // All three items are tried and reported, whatever the earlier ones met.
    EXPECT_EQ(o.errors.size(), 3);
    EXPECT_TRUE(o.permissionDenied);
    EXPECT_EQ(o.blockedFolder, QUrl::fromLocalFile(at("two")));
}

TEST_F(MoverTest, PermissionErrorsAreFoundUpToEightErrorsDeep)
{
    using platform::FileError;
    // Wraps the given error in depth - 1 others, so the depth counts the error itself: 8 means
    // seven wrappers around it, and 9 puts it one step too deep to be found.
    auto chain = [](int depth, const QString &domain, int code) {
        FileError e{domain, code, "x", {}, {}};
        for (int i = 1; i < depth; ++i)
            e = FileError{FileError::cocoaDomain, 4, "wrapper", {}, {}}.causedBy(e);
        return e;
    };
    // The domain and the code have to match together, as the same number can mean something else
    // in another domain.
    struct Case
    {
        int depth;
        QString domain;
        int code;
        bool permission;
    } cases[] = {
        {1, FileError::posixDomain, EACCES, true},
        {1, FileError::posixDomain, EPERM, true},
        {1, FileError::cocoaDomain, FileError::fileWriteNoPermission, true},
        {1, FileError::cocoaDomain, FileError::fileReadNoPermission, true},
        {1, FileError::cocoaDomain, EACCES, false}, // 13 means nothing in the other domain
        {1, FileError::posixDomain, ENOSPC, false},
        {8, FileError::posixDomain, EACCES, true},
        {9, FileError::posixDomain, EACCES, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Mover::isPermissionError(chain(c.depth, c.domain, c.code)), c.permission)
            << c.depth << " " << c.domain.toStdString() << " " << c.code;
}

// An error path in the destination, or none at all, blames the destination. A path outside it
// blames the folder the item is in, even if the path names neither, as with the "destination-like"
// case.
TEST_F(MoverTest, BlockedFolderBlamesTheDestinationUnlessTheErrorNamesAnotherPlace)
{
    const QString d = dir("dest");
    // Leads to the destination by another name, so the error path has to be resolved before it is
    // compared.
    link("destLink", d);
    const QUrl item = QUrl::fromLocalFile(file("src/a.txt"));
    const QUrl dest = QUrl::fromLocalFile(d);
    struct Case
    {
        QString errorPath;
        QUrl expected;
    } cases[] = {
        {d + "/a.txt", dest},
        {d, dest},
        {QString(), dest},
        {at("src"), QUrl::fromLocalFile(at("src"))},
        {at("destination-like/a.txt"),
         QUrl::fromLocalFile(at("src"))}, // /x/destination-like is not in /x/dest
        {at("destLink/a.txt"), dest},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Mover::blockedFolder(platform::FileError::posix(EACCES, c.errorPath), item, dest),
                  c.expected)
            << c.errorPath.toStdString();
    // A folder that cannot change its parent (it is not writable itself) is the one to blame.
    const QUrl folder = QUrl::fromLocalFile(dir("src/Folder"));
    // The error names the moved folder itself, so the answer is that folder and not "src", where
    // it lies.
    EXPECT_EQ(
        Mover::blockedFolder(platform::FileError::posix(EACCES, at("src/Folder")), folder, dest),
        folder);
}

TEST_F(MoverTest, AMoveWhoseOriginalPartlyStaysCountsAsMovedWithANote)
{
    const QString item = file("src/a.txt");
    const QString d = dir("dest");
    // Reports that the source could not be removed once the copy was in place.
    ops.keepSource = [&](const QString &, const QString &) {
        return platform::FileError::posix(EPERM, at("src/a.txt"));
    };
    const MoveOutcome o = move({item}, d);
    // The item is in both lists: it did arrive, and the user still has to hear about the leftover
    // original.
    EXPECT_EQ(o.moved, urls({d + "/a.txt"}));
    EXPECT_EQ(o.errors, QStringList{"Couldn't move a.txt: it was copied, but the original stays: "
                                    "you don't have permission to access “a.txt”."});
    EXPECT_FALSE(o.permissionDenied) << "the move happened; there is no folder to unlock";
}

TEST_F(MoverTest, ADestinationThroughLinkDotDotIsTheFolderAboveTheLinksTarget)
{
    // dest/../ through the link is the folder "real", not "here", which holds the link.
    dir("real/sub");
    dir("here");
    ASSERT_TRUE(QFileInfo(link("here/link", at("real/sub"))).isSymLink());
    // A decoy: if the dots were taken away from the path as text, the destination would be "here"
    // and this file would be the one replaced.
    file("here/a.txt", "unrelated");
    file("real/a.txt", "old");
    const QString item = file("src/a.txt", "new");
    const MoveOutcome o = move({item}, at("here/link/.."), [](const QUrl &) {
        return ClashAnswer{ClashChoice::replace, false};
    });
    EXPECT_TRUE(o.errors.isEmpty()) << o.errors.join('\n').toStdString();
    // The clash, the trash and the move all have to settle on the same folder, so each is checked
    // on its own.
    EXPECT_EQ(readFile(at("real/a.txt")), "new");
    EXPECT_EQ(readFile(at("here/a.txt")), "unrelated");
    EXPECT_EQ(ops.trashed, QStringList{at("real/a.txt")});

    // And an item already there is recognised as such.
    const MoveOutcome again = move({at("real/a.txt")}, at("here/link/.."));
    // Source and destination are spelled differently, yet the item is skipped and the default
    // handler is not asked.
    EXPECT_EQ(again.skipped, urls({at("real/a.txt")}));
}

TEST_F(MoverTest, TheRootFolderReadsAsASlashInTexts)
{
    // This must come before the move below, which names a real system folder: the lock gets it
    // refused before anything is tried.
    ops.lockedFolders.insert("/");
    const MoveOutcome o = move({"/etc"}, dir("dest"));
    // The root has no file name of its own, so the usual text would have left the quotes empty.
    EXPECT_EQ(o.errors,
              QStringList{"Couldn't move etc: its folder “/” is locked, so nothing can be "
                          "moved out of it."});
    EXPECT_TRUE(QFileInfo("/etc").isDir());
}

TEST_F(MoverTest, ANameThatIsNotUtf8IsNeverReportedAsGone)
{
    const QString src = dir("src");
    // The byte E9 on its own is no valid UTF-8 sequence. Decoding loses it, so the resulting text
    // no longer leads back to the file, and a plain existence check would call it gone.
    const QByteArray native = QFile::encodeName(src) + "/caf\xe9.txt";
    // Made with a system call, since a name that goes through a QString could not carry this byte.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString asText = QFile::decodeName(native);
    const MoveOutcome o = move({asText}, dir("dest"));
    ASSERT_EQ(o.errors.size(), 1);
    EXPECT_EQ(o.errors.first(), "Couldn't move " + QFileInfo(asText).fileName() +
                                    ": its name is not valid UTF-8 text, which Kestrin can't "
                                    "handle yet.");
    struct stat st;
    // Asked with the original bytes, the only spelling that finds the file.
    EXPECT_EQ(::lstat(native.constData(), &st), 0) << "the file stays where it is";

    // Inside a folder, such names move with it.
    const QByteArray inner = QFile::encodeName(dir("Box")) + "/\xff\xfe";
    ASSERT_EQ(::mkdir(inner.constData(), 0755), 0);
    const MoveOutcome box = move({at("Box")}, at("dest"));
    EXPECT_EQ(box.moved, urls({at("dest/Box")}));
    // The bytes arrive unchanged.
    EXPECT_EQ(::lstat((QFile::encodeName(at("dest/Box")) + "/\xff\xfe").constData(), &st), 0);
    // Qt cannot remove such names when it tidies up.
    ::rmdir((QFile::encodeName(at("dest/Box")) + "/\xff\xfe").constData());
    ::unlink(native.constData());
}

// A single error is turned around: the name is what stands between "Couldn't move " and the first
// colon, and the rest is the reason, so "a: b: c" gives the name a and the reason "b: c". Several
// errors are only counted, with the reason of the first. An error that does not have this form is
// shown as it is, whether alone or as the first of several.
TEST(PartialMessage, Table)
{
    struct Case
    {
        int moved, total;
        QStringList errors;
        QString expected;
    } cases[] = {
        {3, 3, {}, "Moved 3 of 3 files."},
        {2,
         3,
         {"Couldn't move notes.txt: it no longer exists."},
         "Moved 2 of 3 files. “notes.txt” couldn't be moved: it no longer exists."},
        {1,
         3,
         {"Couldn't move a: a folder can't be moved into itself.",
          "Couldn't move b: it no longer exists."},
         "Moved 1 of 3 files. 2 couldn't be moved — first: a folder can't be moved into itself."},
        {0,
         2,
         {"disk on fire", "Couldn't move b: x"},
         "Moved 0 of 2 files. 2 couldn't be moved — first: disk on fire"},
        {0,
         1,
         {"Couldn't move without a colon"},
         "Moved 0 of 1 files. Couldn't move without a colon"},
        {1, 2, {"Couldn't move a: b: c"}, "Moved 1 of 2 files. “a” couldn't be moved: b: c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Mover::partialMessage(c.moved, c.total, c.errors), c.expected)
            << c.expected.toStdString();
}

} // namespace
