/*
 * Moves, trashes and restores real files in a temporary folder and, where the machine provides
 * one, on a second volume, then checks the disk, the error and the trash records. The fixture
 * installs a fixed clock for the deletion dates and finds the real path of its folder. Whole trees
 * are compared as sorted text taken before and after a move. Faults come from subclasses that
 * override the copying of file data, from a guard that makes no-replace renames fail, from mounts,
 * and from a child process without privileges. Tests that need root or a second volume are skipped
 * without them.
 */
#include "platform/linux/PosixFileOps.h"
#include "platform/linux/FreedesktopTrash.h"

#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/Services.h"
#include "support/RenameFlags.h"
#include "support/ScratchVolume.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using testsupport::NoReplaceRefused;
using testsupport::readFile;
using testsupport::ScratchVolume;
using testsupport::writeFile;

namespace {

// Describes a link itself and not its target. A path that cannot be read gives a struct of zeros,
// since the result of the call is not looked at.
struct stat lstatOf(const QString &path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

void setTimes(const QString &path, time_t seconds, long nanos)
{
    // One value for the access time and one for the modification time. The flag in the call below
    // makes a link's own times change, which also works for a link that points nowhere.
    const timespec t[2] = {{seconds, nanos}, {seconds, nanos}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW);
}

// Everything about a tree that a move must keep: per entry its type, mode, times, size, data
// or link target, by relative path.
QStringList describeTree(const QString &root)
{
    QStringList out;
    // System is needed for the dangling link, which Qt would otherwise leave out; Hidden brings in
    // dot files. The root itself is not among the entries, so its mode and time have to be checked
    // apart.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const struct stat st = lstatOf(path);
        QString line = QStringLiteral("%1 mode=%2 mtime=%3.%4")
                           .arg(path.mid(root.size()))
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_mtim.tv_sec)
                           .arg(st.st_mtim.tv_nsec);
        // Qt gives a link's target as an absolute path, so the link's own folder is cut off: "run"
        // reads as " -> /bin/run.sh" wherever the tree stands. Of a file's data the first 16 hex
        // digits, or 8 bytes, are kept beside its size.
        if (S_ISLNK(st.st_mode))
            line += " -> " + QFile::symLinkTarget(path).mid(QFileInfo(path).path().size());
        else if (S_ISREG(st.st_mode))
            line += " data=" + QString::fromLatin1(readFile(path).toHex().left(16)) +
                    " size=" + QString::number(st.st_size);
        out.append(line);
    }
    // Folders are read in an order that depends on the file system, so two volumes could list the
    // same tree differently.
    out.sort();
    return out;
}

// A tree with a subfolder, an executable, a private file, a relative link and fixed times.
QString makeTree(const QString &at)
{
    const QString tree = at + "/Project";
    QDir().mkpath(tree + "/bin");
    writeFile(tree + "/bin/run.sh", "#!/bin/sh\necho hi\n");
    ::chmod(QFile::encodeName(tree + "/bin/run.sh").constData(), 0755);
    // Larger than the 64 KB volume of the full-disk test, which depends on this size.
    writeFile(tree + "/secret.txt", QByteArray(70000, 'x'));
    ::chmod(QFile::encodeName(tree + "/secret.txt").constData(), 0640);
    writeFile(tree + "/empty", "");
    QFile::link("bin/run.sh", tree + "/run"); // relative, so it still points right after the move
    ::symlink("nowhere", QFile::encodeName(tree + "/dangling").constData());
    // Times are set once everything exists, because creating an entry renews the modification time
    // of its folder. The nanoseconds show up a copy that keeps whole seconds only.
    for (const char *p : {"/bin/run.sh", "/secret.txt", "/empty", "/run", "/dangling", "/bin"})
        setTimes(tree + p, 1500000000, 123456789);
    ::chmod(QFile::encodeName(tree + "/bin").constData(), 0750);
    // The top folder comes last and gets a time of its own, so it cannot be mistaken for one of
    // its entries.
    setTimes(tree, 1400000000, 5);
    return tree;
}

class PosixFileOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Tests compare paths as text with those in errors and trash records, so links in the
        // temporary path are resolved first.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        // Starts from the services already in place and replaces the clock alone.
        platform::Services set = platform::services();
        set.clock = &clock;
        installed.emplace(set);
    }
    void TearDown() override { installed.reset(); }

    QTemporaryDir tmp;
    QString root;
    // This local time is what a trash record must show as its deletion date.
    fakes::VirtualTime clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime)};
    std::optional<fakes::ScopedServices> installed;
    platform::PosixFileOps ops;
};

TEST_F(PosixFileOpsTest, MovingNeverReplacesAnExistingItem)
{
    ScratchVolume other;
    writeFile(root + "/a.txt", "new");
    QStringList targets = {root + "/taken/a.txt"};
    // Without a second volume the test still covers the rename within one.
    if (other.isValid()) targets << other.path() + "/a.txt";
    for (const QString &target : targets) {
        QDir().mkpath(QFileInfo(target).path());
        writeFile(target, "old");
        platform::FileError error;
        EXPECT_FALSE(ops.moveItem(root + "/a.txt", target, &error)) << target.toStdString();
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(readFile(root + "/a.txt"), "new");
        // The system's error number may sit in the error itself or in the one it wraps; either
        // place is accepted.
        EXPECT_EQ(error.underlying ? error.underlying->code : error.code, EEXIST);
    }
}

TEST_F(PosixFileOpsTest, AMissingItemAndAMissingFolderAreToldApart)
{
    writeFile(root + "/here.txt", "x");
    platform::FileError error;
    EXPECT_FALSE(ops.moveItem(root + "/gone.txt", root + "/gone2.txt", &error));
    EXPECT_EQ(error.localizedDescription, "it no longer exists.");
    EXPECT_FALSE(ops.moveItem(root + "/here.txt", root + "/Nowhere/here.txt", &error));
    EXPECT_EQ(error.localizedDescription, "the folder “Nowhere” doesn't exist.");
    // The path names the folder that is missing, not the item that was to be moved.
    EXPECT_EQ(error.path, root + "/Nowhere");
    EXPECT_EQ(readFile(root + "/here.txt"), "x");
}

TEST_F(PosixFileOpsTest, AMoveAcrossVolumesKeepsTheTreeWholeAndThenRemovesTheSource)
{
    ScratchVolume other;
    if (!other.isValid()) GTEST_SKIP() << other.why().toStdString();
    const QString tree = makeTree(root);
    const QStringList before = describeTree(tree);
    // Kept because describeTree leaves out the top folder itself.
    const struct stat top = lstatOf(tree);
    const QByteArray origin = "https://example.org/run.sh";
    // Not every file system stores user attributes. The outcome is kept so that the check further
    // down applies only where the source could be tagged at all.
    const bool tagged =
        ::setxattr(QFile::encodeName(tree + "/bin/run.sh").constData(), "user.xdg.origin.url",
                   origin.constData(), origin.size(), 0) == 0;

    platform::FileError error;
    ASSERT_TRUE(ops.moveItem(tree, other.path() + "/Project", &error))
        << error.localizedDescription.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(describeTree(other.path() + "/Project"), before);
    const struct stat moved = lstatOf(other.path() + "/Project");
    EXPECT_EQ(moved.st_mode, top.st_mode);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1400000000);
    EXPECT_NE(lstatOf(other.path() + "/Project/bin/run.sh").st_mode & S_IXUSR, 0u);
    // Reads through the relative link, which shows that it leads to the script in the moved tree,
    // the old one being gone.
    EXPECT_EQ(readFile(other.path() + "/Project/run"), "#!/bin/sh\necho hi\n");
    // Filled with zeros, so the 26 bytes of the attribute end in a terminator when they are read
    // back as a string.
    char value[64] = {};
    // A file of its own tests the target volume, so a missing attribute on the moved script is not
    // mistaken for a volume that cannot hold one.
    writeFile(other.path() + "/probe", "");
    const bool otherTakesThem = ::setxattr(QFile::encodeName(other.path() + "/probe").constData(),
                                           "user.probe", "1", 1, 0) == 0;
    if (tagged && otherTakesThem) { // where both volumes keep user attributes
        EXPECT_EQ(::getxattr(QFile::encodeName(other.path() + "/Project/bin/run.sh").constData(),
                             "user.xdg.origin.url", value, sizeof value),
                  origin.size());
        EXPECT_EQ(QByteArray(value), origin);
    }

    // And back again, the same way.
    ASSERT_TRUE(ops.moveItem(other.path() + "/Project", tree, &error));
    EXPECT_EQ(describeTree(tree), before);
}

// Fills the disk after a number of files have been copied.
class FillingFileOps : public platform::PosixFileOps
{
public:
    int filesBeforeFull = 2;

protected:
    // Stands in for the copying of one file's data and returns an error number, as the base
    // method's result is passed on unchanged.
    int copyFileData(int in, int out, qint64 size) override
    {
        // The count is tested before it drops: starting at 2, the first two files see 2 and 1 and
        // are copied, and the third sees 0. It gets 7 bytes before the failure, so a partial file
        // is there to be cleaned up.
        if (filesBeforeFull-- <= 0) {
            ::write(out, "partial", 7);
            return ENOSPC;
        }
        return PosixFileOps::copyFileData(in, out, size);
    }
};

TEST_F(PosixFileOpsTest, ADiskFullInTheMiddleOfTheCopyLeavesTheSourceWholeAndNoPartialCopy)
{
    ScratchVolume other;
    if (!other.isValid()) GTEST_SKIP() << other.why().toStdString();
    const QString tree = makeTree(root);
    const QStringList before = describeTree(tree);
    FillingFileOps filling;
    platform::FileError error;
    EXPECT_FALSE(filling.moveItem(tree, other.path() + "/Project", &error));
    EXPECT_EQ(describeTree(tree), before);
    // Hidden entries count too, so a half-made copy under a dot name would also fail this.
    EXPECT_TRUE(
        QDir(other.path())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(error.localizedDescription, "there isn't enough space on the disk.");
    ASSERT_TRUE(error.underlying);
    EXPECT_EQ(error.underlying->code, ENOSPC);
}

TEST_F(PosixFileOpsTest, ARealFullVolumeLeavesTheSourceWhole)
{
    // 65536 bytes against the 70000 of secret.txt alone, so the copy has to run out of space
    // whatever order the files are taken in.
    ScratchVolume small(64 * 1024);
    if (!small.isValid()) GTEST_SKIP() << small.why().toStdString();
    const QString tree = makeTree(root); // 70 KB of data does not fit in 64 KB
    const QStringList before = describeTree(tree);
    platform::FileError error;
    EXPECT_FALSE(ops.moveItem(tree, small.path() + "/Project", &error));
    EXPECT_EQ(describeTree(tree), before);
    EXPECT_TRUE(
        QDir(small.path())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    ASSERT_TRUE(error.underlying);
    EXPECT_EQ(error.underlying->code, ENOSPC);
}

// Drops a new file, as another program might, into the folder of the first copied file once
// the copy has moved on to a second folder (so the copy has read the first one already).
class BusySourceFileOps : public platform::PosixFileOps
{
public:
    QString firstFolder, newcomer;

protected:
    int copyFileData(int in, int out, qint64 size) override
    {
        // Only descriptors are passed in, so the folder of the file being read is found through
        // the descriptor's link in /proc.
        if (firstFolder.isEmpty()) {
            firstFolder =
                QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(in))).path();
        } else if (newcomer.isEmpty()) {
            // Reached on the second file. The new file goes into the folder of the first one,
            // before the source is removed.
            newcomer = firstFolder + "/late.txt";
            writeFile(newcomer, "arrived during the copy");
        }
        return PosixFileOps::copyFileData(in, out, size);
    }
};

TEST_F(PosixFileOpsTest, AcrossVolumesOnlyWhatWasCopiedLeavesTheSource)
{
    ScratchVolume other;
    if (!other.isValid()) GTEST_SKIP() << other.why().toStdString();
    const QString tree = root + "/Two";
    // One file per folder, so the second file copied is sure to lie in the other folder. Each file
    // holds its own relative path as its data, which the checks below use.
    for (const char *f : {"/x/one.txt", "/y/two.txt"}) {
        QDir().mkpath(QFileInfo(tree + f).path());
        writeFile(tree + f, f);
    }
    BusySourceFileOps busy;
    platform::FileError error;
    // The copy is whole, so the move counts as done, with a note that part of the source stays.
    EXPECT_TRUE(busy.moveItem(tree, other.path() + "/Two", &error));
    // Success and a filled error go together here: a caller that looks at the result alone would
    // not learn that something stayed behind.
    EXPECT_TRUE(error.sourceKept);
    ASSERT_FALSE(busy.newcomer.isEmpty());
    EXPECT_EQ(readFile(busy.newcomer), "arrived during the copy");
    EXPECT_EQ(readFile(other.path() + "/Two/x/one.txt"), "/x/one.txt"); // the copy stays whole
    EXPECT_EQ(readFile(other.path() + "/Two/y/two.txt"), "/y/two.txt");
    EXPECT_FALSE(QFileInfo::exists(tree + "/x/one.txt")); // what was copied went
    EXPECT_FALSE(QFileInfo::exists(tree + "/y/two.txt"));
    // The folder with the late file could not be removed because it was not empty. Deleting the
    // source by a recursive sweep would have taken that file with it.
    EXPECT_EQ(error.underlying ? error.underlying->code : 0, ENOTEMPTY);
}

TEST_F(PosixFileOpsTest, AVolumeMountedInsideTheMovedFolderIsNeverEmptied)
{
    ScratchVolume other;
    const QString tree = makeTree(root);
    QDir().mkpath(tree + "/mnt");
    // The order matters: the mount is tried last, so nothing is mounted when the test is skipped
    // for another reason.
    if (!other.isValid() || ::geteuid() != 0 ||
        ::mount("tmpfs", QFile::encodeName(tree + "/mnt").constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "needs a second volume and the right to mount one inside the tree";
    writeFile(tree + "/mnt/on-the-inner-volume.txt", "keep me");
    platform::FileError error;
    EXPECT_FALSE(ops.moveItem(tree, other.path() + "/Project", &error));
    EXPECT_EQ(readFile(tree + "/mnt/on-the-inner-volume.txt"), "keep me");
    // The move is refused as a whole, so files outside the mount stay in the source as well.
    EXPECT_TRUE(QFileInfo::exists(tree + "/secret.txt"));
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/Project"));
    ::umount2(QFile::encodeName(tree + "/mnt").constData(), MNT_DETACH);
}

// The contents of a .trashinfo file, by key.
QMap<QString, QString> trashInfo(const QString &trashDir, const QString &trashedPath)
{
    QMap<QString, QString> out;
    const QStringList lines =
        QString::fromUtf8(
            readFile(trashDir + "/info/" + QFileInfo(trashedPath).fileName() + ".trashinfo"))
            .split('\n');
    // A record that is missing or lacks its header gives an empty map, and the comparisons of its
    // values then fail.
    if (lines.value(0) != "[Trash Info]") return out;
    // Splits at the first equals sign only, so a value may hold others.
    for (const QString &line : lines.mid(1))
        if (line.contains('=')) out.insert(line.section('=', 0, 0), line.section('=', 1));
    return out;
}

TEST_F(PosixFileOpsTest, AReplacedItemGoesToTheHomeTrashWithItsRecord)
{
    const QString trash = platform::FreedesktopTrash::homeTrashPath();
    // The space, percent sign, plus and, in the file name, the accents and the hash all need
    // encoding in the record's path.
    const QString folder = root + "/Odd 100% names+";
    QDir().mkpath(folder);
    const QString item = folder + "/Résumé #1.txt";
    QStringList trashedPaths;
    for (int i = 0; i < 2; ++i) { // the second item of the same name gets a name of its own
        writeFile(item, QByteArray::number(i));
        std::optional<QString> trashed;
        platform::FileError error;
        ASSERT_TRUE(ops.trashItem(item, &trashed, &error))
            << error.localizedDescription.toStdString();
        ASSERT_TRUE(trashed);
        EXPECT_FALSE(QFileInfo::exists(item));
        EXPECT_EQ(QFileInfo(*trashed).path(), trash + "/files");
        EXPECT_EQ(readFile(*trashed), QByteArray::number(i));
        const auto info = trashInfo(trash, *trashed);
        // Decoding must give back the exact path; the pattern after it shows that the odd
        // characters were really encoded and not written as they are.
        EXPECT_EQ(QUrl::fromPercentEncoding(info.value("Path").toLatin1()), item);
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9%/._~-]+$").match(info.value("Path")).hasMatch())
            << info.value("Path").toStdString();
        EXPECT_EQ(info.value("DeletionDate"), "2026-03-04T05:06:07");
        trashedPaths << *trashed;
    }
    EXPECT_NE(trashedPaths[0], trashedPaths[1]);

    // Putting an item back forgets its record.
    ASSERT_TRUE(ops.restoreTrashedItem(trashedPaths[1], item));
    EXPECT_EQ(readFile(item), "1");
    EXPECT_FALSE(
        QFileInfo::exists(trash + "/info/" + QFileInfo(trashedPaths[1]).fileName() + ".trashinfo"));
}

TEST_F(PosixFileOpsTest, ATrashedFolderIsListedInTheTrashsSizeCache)
{
    const QString trash = platform::FreedesktopTrash::homeTrashPath();
    const QString folder = root + "/Old Photos";
    QDir().mkpath(folder);
    writeFile(folder + "/a.jpg", QByteArray(10000, 'p'));
    std::optional<QString> trashed;
    ASSERT_TRUE(ops.trashItem(folder, &trashed));
    const QString name = QFileInfo(*trashed).fileName();
    // Finds the folder's line in the cache, made of size, time and encoded name. The encoded name
    // holds no space, so a found line splits into exactly three fields; an empty list means no
    // entry.
    auto entry = [&]() -> QStringList {
        for (const QString &line :
             QString::fromUtf8(readFile(trash + "/directorysizes")).split('\n'))
            if (line.section(' ', 2) == QString::fromLatin1(QUrl::toPercentEncoding(name, "/")))
                return line.split(' ');
        return {};
    };
    const QStringList fields = entry();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_GE(fields[0].toLongLong(), 10000); // blocks on the disk, at least the file's bytes
    // The entry carries the modification time of the trash record, by which a reader can tell
    // whether the cached size still belongs to it.
    EXPECT_EQ(fields[1].toLongLong(),
              QFileInfo(trash + "/info/" + name + ".trashinfo").lastModified().toSecsSinceEpoch());

    ASSERT_TRUE(ops.restoreTrashedItem(*trashed, folder));
    // Restoring takes the line out again, or the cache would keep the size of a folder no longer
    // in the trash.
    EXPECT_TRUE(entry().isEmpty());
}

TEST_F(PosixFileOpsTest, AnItemOnAnotherVolumeGoesToThatVolumesTrash)
{
    ScratchVolume other;
    if (!other.isValid()) GTEST_SKIP() << other.why().toStdString();
    const QString uid = QString::number(::getuid());
    const QString item = other.path() + "/on volume.txt";
    // Each case arranges the top directory of the volume and names the trash that must then be
    // chosen: the shared one with a folder per user, or the user's own beside it.
    struct Case
    {
        const char *what;
        std::function<void(const QString &top)> prepare;
        QString trashDir; // relative to the top directory
    } cases[] = {
        {"own trash", [](const QString &) {}, "/.Trash-" + uid},
        {"shared sticky .Trash",
         [](const QString &top) {
             QDir().mkpath(top + "/.Trash");
             ::chmod(QFile::encodeName(top + "/.Trash").constData(), 01777);
         },
         "/.Trash/" + uid},
        {"a .Trash that is a link is not trusted",
         [](const QString &top) {
             QDir().mkpath(top + "/elsewhere");
             ::chmod(QFile::encodeName(top + "/elsewhere").constData(), 01777);
             QFile::link(top + "/elsewhere", top + "/.Trash");
         },
         "/.Trash-" + uid},
    };
    for (const Case &c : cases) {
        if (!other.isPrivate() && QString(c.what) != "own trash")
            continue; // the shared /dev/shm is not ours to arrange
        const QString top = other.topDir();
        // Traces of the former case are cleared. The first and the last expect the same folder, so
        // a leftover could hide a wrong choice.
        if (other.isPrivate()) {
            QDir(top + "/.Trash").removeRecursively();
            QFile::remove(top + "/.Trash");
            QDir(top + "/.Trash-" + uid).removeRecursively();
        }
        c.prepare(top);
        writeFile(item, "v");
        std::optional<QString> trashed;
        platform::FileError error;
        ASSERT_TRUE(ops.trashItem(item, &trashed, &error))
            << c.what << error.localizedDescription.toStdString();
        ASSERT_TRUE(trashed) << c.what;
        const QString trashDir = top + c.trashDir;
        // In the last case the link leads to a folder with the right mode, yet the item must still
        // land in the user's own trash.
        EXPECT_EQ(QFileInfo(*trashed).path(), trashDir + "/files") << c.what;
        EXPECT_EQ(readFile(*trashed), "v");
        // Paths in a volume's trash are relative to its top directory.
        EXPECT_EQ(QUrl::fromPercentEncoding(trashInfo(trashDir, *trashed).value("Path").toLatin1()),
                  item.mid(top.size() + 1))
            << c.what;
        // A trash on a volume that others can use must be open to its owner alone.
        EXPECT_EQ(lstatOf(trashDir).st_mode & 0777, 0700u) << c.what;
        ASSERT_TRUE(ops.restoreTrashedItem(*trashed, item)); // tidy: leaves no record behind
    }
}

TEST_F(PosixFileOpsTest, ResolvingLinksKeepsAMissingTail)
{
    QDir().mkpath(root + "/real/sub");
    QFile::link(root + "/real", root + "/link");
    // The link in the middle of the path is replaced by the folder it leads to.
    EXPECT_EQ(ops.resolvingSymlinks(root + "/link/sub"), root + "/real/sub");
    // Resolution goes as far as the path exists: link becomes real, and "missing/deeper" is added
    // as it stands.
    EXPECT_EQ(ops.resolvingSymlinks(root + "/link/missing/deeper"), root + "/real/missing/deeper");
    EXPECT_EQ(ops.resolvingSymlinks(root + "/link/../real"), root + "/real");
}

TEST_F(PosixFileOpsTest, VolumesThatRefuseNoReplaceRenamesStillMoveAndTrashWithoutReplacing)
{
    ScratchVolume other;
    // While this object lives, renames that ask not to replace are refused, so the moves below
    // have to find another way to keep an existing target.
    NoReplaceRefused refused;
    struct Case
    {
        const char *what;
        QString from, to;
        bool folder, taken, expectMoved;
    };
    QList<Case> cases = {
        {"a file to a free name", root + "/a.txt", root + "/dest/a.txt", false, false, true},
        {"a file onto a file", root + "/b.txt", root + "/dest/b.txt", false, true, false},
        {"a folder to a free name", root + "/F", root + "/dest/F", true, false, true},
        // A plain rename would replace an empty folder.
        {"a folder onto an empty folder", root + "/G", root + "/dest/G", true, true, false},
    };
    // Added only with a second volume, where the finished copy also needs a rename to reach its
    // final name.
    if (other.isValid())
        cases.append(
            {"a folder to another volume", root + "/H", other.path() + "/H", true, false, true});
    QDir().mkpath(root + "/dest");
    for (const Case &c : cases) {
        if (c.folder) {
            QDir().mkpath(c.from);
            writeFile(c.from + "/inside.txt", c.what);
        } else {
            writeFile(c.from, c.what);
        }
        // Puts something in the way of the move: an empty folder for a folder, a file with the
        // data "old" for a file.
        if (c.taken) {
            if (c.folder)
                QDir().mkpath(c.to);
            else
                writeFile(c.to, "old");
        }
        platform::FileError error;
        EXPECT_EQ(ops.moveItem(c.from, c.to, &error), c.expectMoved)
            << c.what << ": " << error.localizedDescription.toStdString();
        const QString data = c.folder ? "/inside.txt" : "";
        if (c.expectMoved) {
            EXPECT_EQ(readFile(c.to + data), c.what) << c.what;
            EXPECT_FALSE(QFileInfo::exists(c.from)) << c.what;
        } else {
            EXPECT_EQ(error.code, EEXIST) << c.what;
            EXPECT_EQ(readFile(c.from + data), c.what) << c.what;
            // What was in the way must be as it was: the folder still empty, or the file still
            // holding "old".
            EXPECT_EQ(c.folder ? QDir(c.to).isEmpty() : readFile(c.to) == "old", true) << c.what;
        }
        // Temporary names in the target folder must be gone after a refused move as well as after
        // a successful one.
        const QStringList hidden =
            QDir(QFileInfo(c.to).path())
                .entryList({".kestrin-move-*"}, QDir::AllEntries | QDir::Hidden);
        EXPECT_TRUE(hidden.isEmpty()) << c.what;
    }

    // A replaced item reaches the Trash the same way.
    writeFile(root + "/dest/old.txt", "old");
    std::optional<QString> trashed;
    platform::FileError error;
    ASSERT_TRUE(ops.trashItem(root + "/dest/old.txt", &trashed, &error))
        << error.localizedDescription.toStdString();
    EXPECT_EQ(readFile(*trashed), "old");
    // Without this count the test could pass on ordinary renames and prove nothing about the
    // fallback.
    EXPECT_GT(NoReplaceRefused::refusals(), 0) << "the renames did ask for the flag";
}

// Runs `checks` in a child process as the unprivileged user nobody, from the folder `cwd` (the
// temporary folders above it are private to root, so the child works with relative paths), and
// returns what it reported: empty when every check held.
QString asNobody(const QString &cwd, const std::function<QStringList()> &checks)
{
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        QByteArray report;
        // The order is needed: the folder is entered while still root, as nobody may not be able
        // to reach it, and the group changes before the user, since a process that has given up
        // root can no longer change its group.
        if (::chdir(QFile::encodeName(cwd).constData()) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0)
            report = "could not become nobody";
        else
            report = checks().join('\n').toUtf8();
        // The child leaves directly after this. Returning instead would let it go on with the
        // parent's test and delete the parent's temporary folders.
        [[maybe_unused]] ssize_t n = ::write(fds[1], report.constData(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    ssize_t n;
    // Reads to the end before waiting for the child: a report larger than the pipe's buffer would
    // otherwise block the child in its write and the parent in its wait. The end is seen because
    // the parent has closed its own writing end.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return QString::fromUtf8(report);
}

void chmodPath(const QString &path, mode_t mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Faults that only a user without privileges meets: sticky folders, folders that are not theirs,
// a volume whose top folder they cannot write. Each refusal names the folder that refused, and
// a move that cannot remove its source leaves no copy behind.
TEST_F(PosixFileOpsTest, AsAnOrdinaryUserRefusalsNameTheFolderThatRefusedAndLeaveNoCopies)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to prepare files of another user";
    ScratchVolume other;
    if (!other.isValid() || !other.isPrivate()) GTEST_SKIP() << "needs a private second volume";
    // The child starts here and reaches both places by relative paths: with base "/tmp" and root
    // "/tmp/abc", tree is "abc".
    const QString base = QFileInfo(root).path(); // holds both the tree and the volume, below
    const QString tree = root.mid(base.size() + 1), vol = other.path().mid(base.size() + 1);
    if (other.path().left(base.size()) != base) GTEST_SKIP() << "volume elsewhere";
    // The folders above may be private to root; the child must at least pass through them
    // (resolving a path walks them).
    QList<std::pair<QString, mode_t>> opened;
    for (QString up = QFileInfo(base).path(); up != "/"; up = QFileInfo(up).path()) {
        const mode_t mode = lstatOf(up).st_mode & 07777;
        // Only folders that others cannot pass through are changed, and their old modes are noted
        // so that they can be put back once the child is done.
        if ((mode & 0001) == 0) {
            opened.append({up, mode});
            chmodPath(up, mode | 0711);
        }
    }
    chmodPath(base, 0755);
    chmodPath(root, 0755);
    chmodPath(QFileInfo(other.path()).path(), 0755);
    chmodPath(other.path(), 0777);
    // In a sticky folder anyone may create entries, but removing one takes its owner, the folder's
    // owner or root. The child is none of these for root's file.
    QDir().mkpath(root + "/sticky");
    chmodPath(root + "/sticky", 01777);
    writeFile(root + "/sticky/theirs.txt", "root's file"); // owned by root, readable by all
    // A folder of the user's own whose sticky subfolder holds a file of root's.
    QDir().mkpath(root + "/sticky/Mine/shared");
    ::chown(QFile::encodeName(root + "/sticky/Mine").constData(), 65534, 65534);
    // Only Mine is given to nobody; shared stays root's, so the child owns the top of the tree yet
    // cannot empty it.
    chmodPath(root + "/sticky/Mine/shared", 01777);
    writeFile(root + "/sticky/Mine/shared/root.txt", "root's");
    QDir().mkpath(root + "/dest");
    chmodPath(root + "/dest", 0777);
    QDir().mkpath(root + "/open/ReadOnly"); // root's folder, 0755, in a folder open to all
    chmodPath(root + "/open", 0777);
    // Left to root with the default mode, so the child can pass through it but not write there.
    QDir().mkpath(other.path() + "/locked");
    QDir().mkpath(other.path() + "/in");
    chmodPath(other.path() + "/in", 0777);
    writeFile(root + "/open/mine.txt", "x");
    ::chown(QFile::encodeName(root + "/open/mine.txt").constData(), 65534, 65534);

    const QString report = asNobody(base, [&] {
        QStringList failures;
        platform::PosixFileOps ops;
        // Runs in the child, where a failed expectation would not reach the parent's test.
        // Failures are collected as text with the path and message of the error and go back
        // through the pipe.
        auto check = [&](const char *what, bool ok, const platform::FileError &e) {
            if (!ok)
                failures << QString::fromLatin1(what) + ": " + e.path + " / " +
                                e.localizedDescription;
        };
        auto isEmpty = [](const QString &dir) {
            return QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
        };
        platform::FileError e;
        // Another user's file in a sticky folder, to another volume: refused before copying.
        bool moved = ops.moveItem(tree + "/sticky/theirs.txt", vol + "/in/theirs.txt", &e);
        // The target must be empty with hidden entries counted, so not even a temporary copy was
        // left on the volume.
        check("sticky, across volumes",
              !moved && e.path == tree + "/sticky" &&
                  e.localizedDescription == "only its owner can remove it from “sticky”." &&
                  isEmpty(vol + "/in"),
              e);
        // The same on one volume: the system refuses; the sticky folder is named.
        e = {};
        moved = ops.moveItem(tree + "/sticky/theirs.txt", tree + "/dest/theirs.txt", &e);
        check("sticky, one volume", !moved && e.path == tree + "/sticky" && isEmpty(tree + "/dest"),
              e);
        // A folder of one's own that holds a file one cannot remove: nothing is copied and
        // nothing of the source goes.
        e = {};
        moved = ops.moveItem(tree + "/sticky/Mine", vol + "/in/Mine", &e);
        // The folder blamed is the inner one that refuses, two levels below the user's own item.
        check("folder holding another user's file",
              !moved && e.path == tree + "/sticky/Mine/shared" && isEmpty(vol + "/in") &&
                  QFileInfo::exists(tree + "/sticky/Mine/shared/root.txt"),
              e);
        // A folder that is not one's own cannot change its parent: it is the one to blame.
        e = {};
        moved = ops.moveItem(tree + "/open/ReadOnly", tree + "/dest/ReadOnly", &e);
        check("read-only folder to a new parent", !moved && e.path == tree + "/open/ReadOnly", e);
        // A destination folder across volumes that refuses: the folder is named, not the item.
        e = {};
        moved = ops.moveItem(tree + "/open/mine.txt", vol + "/locked/mine.txt", &e);
        check("locked destination across volumes",
              !moved && e.path == vol + "/locked" &&
                  e.localizedDescription == "you don't have permission to access “locked”.",
              e);
        // A volume whose top folder is not ours has no Trash for us; that is no permission
        // matter the user could fix.
        writeFile(vol + "/in/mine.txt", "x");
        e = {};
        std::optional<QString> trashed;
        const bool wasTrashed = ops.trashItem(vol + "/in/mine.txt", &trashed, &e);
        // The code must not be one of the permission errors either, since a caller may choose its
        // advice by the code and not by the text.
        check("no trash on the volume",
              !wasTrashed && e.localizedDescription == "this volume has no Trash." &&
                  e.code != EACCES && e.code != EPERM && QFileInfo::exists(vol + "/in/mine.txt"),
              e);
        return failures;
    });
    // The modes are restored before anything is asserted, so a failed check cannot leave these
    // folders open.
    for (const auto &[path, mode] : opened)
        chmodPath(path, mode);
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    EXPECT_EQ(readFile(root + "/sticky/theirs.txt"), "root's file");
}

TEST_F(PosixFileOpsTest, AnItemOnABindMountGoesToTheTrashOfThatMount)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to bind-mount";
    // The home trash is on the temporary folder's volume; a bind mount of part of that volume
    // has the same device but is a mount of its own, which renames cannot leave.
    QDir().mkpath(root + "/shown");
    QDir().mkpath(root + "/bound");
    if (::mount(QFile::encodeName(root + "/shown").constData(),
                QFile::encodeName(root + "/bound").constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mount refused";
    const QString item = root + "/bound/report.txt";
    writeFile(item, "v");
    std::optional<QString> trashed;
    platform::FileError error;
    // Expectations and not assertions from here on: an assertion would leave the test before the
    // unmount and the temporary folder could not be removed.
    EXPECT_TRUE(ops.trashItem(item, &trashed, &error)) << error.localizedDescription.toStdString();
    if (trashed) {
        // The trash sits at the top of the bind mount. Comparing device numbers alone would have
        // picked the home trash, and the rename there would fail.
        EXPECT_EQ(QFileInfo(*trashed).path(),
                  root + "/bound/.Trash-" + QString::number(::getuid()) + "/files");
        EXPECT_EQ(readFile(*trashed), "v");
        EXPECT_TRUE(ops.restoreTrashedItem(*trashed, item));
    }
    ::umount2(QFile::encodeName(root + "/bound").constData(), MNT_DETACH);
}

TEST_F(PosixFileOpsTest, TheRootFolderIsNamedInTexts)
{
    // The root has no last path element to show between the quotes, so its text is the path
    // itself.
    EXPECT_EQ(platform::FileError::posix(EACCES, "/").localizedDescription,
              "you don't have permission to access “/”.");
}

TEST_F(PosixFileOpsTest, PartialCopiesOfEndedMovesAreRemovedByTheNextMoveIntoTheFolder)
{
    ScratchVolume other;
    if (!other.isValid()) GTEST_SKIP() << other.why().toStdString();
    // A process id that is surely gone: a child that has ended and been reaped.
    const pid_t child = ::fork();
    // The child ends at once, and the parent then collects it. Until it is collected its process
    // id would still count as existing.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const QString dest = other.path();
    // Partial copies are named by the process id of their mover and a number. This one has a dead
    // owner and belongs to the current user, so it is the one that may go.
    const QString dead = dest + "/.kestrin-move-" + QString::number(child) + "-3";
    // The parent of the test process is sure to be running, so this copy may still be in use.
    const QString alive = dest + "/.kestrin-move-" + QString::number(::getppid()) + "-1";
    // The same dead process id as the first, so what sets it apart is the owner it is given
    // further down.
    const QString notOurs = dest + "/.kestrin-move-" + QString::number(child) + "-4";
    // Has the prefix but no process id after it, so it may be a user's own folder and must stay.
    const QString lookalike = dest + "/.kestrin-move-notes";
    for (const QString &partial : {dead, alive, notOurs, lookalike}) {
        QDir().mkpath(partial + "/sub");
        writeFile(partial + "/sub/data", QByteArray(5000, 'p'));
    }
    // Only root can give a folder away. Without that right it stays the current user's, and
    // nothing is expected of it below.
    if (::geteuid() == 0) ::chown(QFile::encodeName(notOurs).constData(), 65534, 65534);

    writeFile(root + "/a.txt", "moved");
    platform::FileError error;
    // The clean-up is part of an ordinary move into this folder; no separate call asks for it.
    ASSERT_TRUE(ops.moveItem(root + "/a.txt", dest + "/a.txt", &error))
        << error.localizedDescription.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(alive)) << "its process is still running";
    EXPECT_TRUE(QFileInfo::exists(lookalike));
    if (::geteuid() == 0) {
        EXPECT_TRUE(QFileInfo::exists(notOurs)) << "another user's";
    }
    EXPECT_EQ(readFile(dest + "/a.txt"), "moved");
}

} // namespace
