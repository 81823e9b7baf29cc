/*
 * Runs the settings store against real files in a temporary folder. The tests open a store on that
 * folder, take a domain from it and write, then look at the result through a second store or in
 * the file's own bytes, so that what counts is the disk and not a store's memory. They pin down
 * that a write keeps what other writers added, that content the store cannot use is not lost, and
 * that links and file modes outlive a write. Where the store reports something, the log is flushed
 * first and then read back.
 */
#include "platform/linux/PlistDefaultsStore.h"

#include "app/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::PlistDefaultsStore;

// A file that is missing or cannot be opened reads as empty, so a comparison with expected content
// fails instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when the function returns, so the bytes are in place for the store's next
// read. The folder has to exist already, which is why tests call mkpath first.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class PlistDefaultsStoreTest : public ::testing::Test
{
protected:
    // Declared before the folder's path, whose initial value is built from it.
    QTemporaryDir dir;
    QString folder = dir.path() + "/config"; // created by the first write
    QString standardPath() const { return folder + "/app.kestrin.Kestrin.plist"; }
};

TEST_F(PlistDefaultsStoreTest, WritesReadBackInAnotherStoreWithTheirTypes)
{
    PlistDefaultsStore store(folder);
    auto d = store.standard();
    EXPECT_FALSE(d->object("hotKeyCode").isValid()) << "no file yet reads as empty";
    d->setObject("hotKeyCode", qlonglong(46));
    d->setObject("ratio", 0.5);
    d->setBool("flag", true);
    d->setObject("paths", QVariantList{"/a", "/b"});
    d->setObject("gone", "x");
    d->remove("gone");

    PlistDefaultsStore other(folder);
    auto e = other.standard();
    // The keys come back sorted and not in the order written: hotKeyCode was set first but follows
    // flag. The removed key is absent.
    EXPECT_EQ(e->keys(), (QStringList{"flag", "hotKeyCode", "paths", "ratio"}));
    // The type is checked on its own because QVariant compares numbers of different types by
    // value, so an int 46 would pass as equal.
    EXPECT_EQ(e->object("hotKeyCode").typeId(), QMetaType::LongLong);
    EXPECT_EQ(e->object("ratio"), QVariant(0.5));
    EXPECT_TRUE(e->boolean("flag"));
    EXPECT_EQ(e->stringArray("paths"), (QStringList{"/a", "/b"}));
    EXPECT_TRUE(readAll(standardPath()).startsWith("<?xml"));
}

TEST_F(PlistDefaultsStoreTest, SeesWritesOfAnotherWriterAndNeverOverwritesThem)
{
    PlistDefaultsStore first(folder), second(folder);
    auto a = first.standard(), b = second.standard();
    a->setObject("x", qlonglong(1));
    EXPECT_EQ(b->object("x"), QVariant(qlonglong(1)));
    b->setObject("y", qlonglong(2)); // b read x before; its write keeps x
    a->setObject("z", qlonglong(3)); // a's cache predates y; its write keeps y
    EXPECT_EQ(a->object("y"), QVariant(qlonglong(2)));
    EXPECT_EQ(b->keys(), (QStringList{"x", "y", "z"}));
}

TEST_F(PlistDefaultsStoreTest, ATrustedCopyStillSeesTheNextChangeOnDisk)
{
    PlistDefaultsStore first(folder), second(folder);
    first.standard()->setObject("x", qlonglong(1));
    QThread::msleep(200); // lets the file's times age past their granularity
    auto b = second.standard();
    EXPECT_EQ(b->object("x"), QVariant(qlonglong(1)));
    EXPECT_EQ(b->object("x"), QVariant(qlonglong(1))); // from the copy
    // Going from 1 to 2 leaves the file's length unchanged, so its size alone cannot tell the
    // store that its copy is out of date.
    first.standard()->setObject("x", qlonglong(2));
    EXPECT_EQ(b->object("x"), QVariant(qlonglong(2)));
}

TEST_F(PlistDefaultsStoreTest, OnlyExistingPlainNamedDomainsOpen)
{
    PlistDefaultsStore store(folder);
    // No file of that name exists yet, so there is no domain; the same name opens once the file is
    // written.
    EXPECT_EQ(store.domain("app.brisel.Brisel"), nullptr);
    QDir().mkpath(folder);
    writeFile(folder + "/app.brisel.Brisel.plist",
              "<plist><dict><key>hotKeyCode</key><integer>12</integer></dict></plist>");
    // A real file at the place "../outside" would lead to, so the refusal below comes from the
    // name and not from a missing file.
    writeFile(dir.path() + "/outside.plist", "<plist><dict/></plist>");
    auto old = store.domain("app.brisel.Brisel");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->object("hotKeyCode"), QVariant(qlonglong(12)));
    EXPECT_EQ(store.domain("../outside"), nullptr);
    EXPECT_EQ(store.domain("sub/x"), nullptr);
    EXPECT_EQ(store.domain(""), nullptr);
    EXPECT_NE(store.domain("app.kestrin.Kestrin"), nullptr)
        << "the application's own domain always opens";
}

TEST_F(PlistDefaultsStoreTest, UnparsableFileIsKeptAsideReadsEmptyAndIsLogged)
{
    QDir().mkpath(folder);
    // Cut off in the middle of a number, as a half-written file would be; not even the 4 may be
    // taken as a value.
    const QByteArray broken = "<plist><dict><key>hotKeyCode</key><integer>4";
    writeFile(standardPath(), broken);
    PlistDefaultsStore store(folder);
    auto d = store.standard();
    EXPECT_FALSE(d->object("hotKeyCode").isValid());
    EXPECT_EQ(readAll(standardPath()), broken) << "reading alone leaves the file where it is";
    // The first write is what moves the broken file aside, since this is the moment its content
    // would otherwise be lost.
    d->setObject("playMoveSound", false);

    const QStringList aside =
        QDir(folder).entryList({"app.kestrin.Kestrin.plist.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << QDir(folder).entryList().join(' ').toStdString();
    EXPECT_TRUE(aside.first().contains(QRegularExpression(R"(\.corrupt-\d{8}T\d{6}Z$)")));
    EXPECT_EQ(readAll(folder + "/" + aside.first()), broken)
        << "what the user had is kept byte for byte";
    // The new file starts from nothing: it holds just the key written, with nothing salvaged from
    // the broken one.
    EXPECT_EQ(PlistDefaultsStore(folder).standard()->keys(), QStringList{"playMoveSound"});

    Log::flush();
    EXPECT_TRUE(
        readAll(Log::url()).contains("settings: app.kestrin.Kestrin.plist cannot be parsed"));

    // A second broken file in the same second gets its own name.
    writeFile(standardPath(), "garbage");
    // The same domain object had read a good file before, so this also shows that it notices the
    // file going bad under it.
    EXPECT_TRUE(d->keys().isEmpty());
    d->setObject("x", qlonglong(1));
    EXPECT_EQ(d->keys(), QStringList{"x"});
    EXPECT_EQ(QDir(folder).entryList({"app.kestrin.Kestrin.plist.corrupt-*"}, QDir::Files).size(),
              2);
}

TEST_F(PlistDefaultsStoreTest, AFileThatCannotBeReadIsNeverReplaced)
{
    QDir().mkpath(standardPath()); // a folder where the file belongs
    PlistDefaultsStore store(folder);
    auto d = store.standard();
    EXPECT_TRUE(d->keys().isEmpty());
    d->setObject("x", qlonglong(1));
    EXPECT_TRUE(QFileInfo(standardPath()).isDir());
    // The value is not kept in memory either; a reader would otherwise see a setting that is gone
    // after a restart.
    EXPECT_FALSE(d->object("x").isValid());
}

TEST_F(PlistDefaultsStoreTest, ValueTheFileCannotHoldLeavesTheFileAsItWas)
{
    PlistDefaultsStore store(folder);
    auto d = store.standard();
    d->setObject("kept", "yes");
    const QByteArray before = readAll(standardPath());
    // XML 1.0 has no way to hold the character 0x07, so the whole write is dropped rather than
    // producing a file that could not be parsed again.
    d->setObject("path", QStringLiteral("/tmp/bell\x07"));
    EXPECT_EQ(readAll(standardPath()), before);
    EXPECT_FALSE(d->object("path").isValid());
    EXPECT_EQ(d->object("kept"), QVariant("yes"));
}

TEST_F(PlistDefaultsStoreTest, SymbolicLinkToTheFileIsKept)
{
    QDir().mkpath(folder);
    const QString real = dir.path() + "/dotfiles.plist";
    writeFile(real, "<plist><dict/></plist>");
    ASSERT_TRUE(QFile::link(real, standardPath()));
    // Renaming a new file over the link's path would replace the link itself; the write has to
    // land on the file it points to.
    PlistDefaultsStore(folder).standard()->setObject("x", qlonglong(1));
    EXPECT_TRUE(QFileInfo(standardPath()).isSymLink());
    EXPECT_TRUE(readAll(real).contains("<key>x</key>"));
}

TEST_F(PlistDefaultsStoreTest, AWriteKeepsTheFilesModeAndWritesThroughAnyLink)
{
    QDir().mkpath(folder);
    QDir().mkpath(dir.path() + "/dotfiles");
    struct Case
    {
        const char *what;
        QString linkTarget; // empty: a plain file
        QString realFile;
    } cases[] = {
        {"plain file", "", standardPath()},
        {"relative link", "../dotfiles/kestrin.plist", dir.path() + "/dotfiles/kestrin.plist"},
        {"link to a file not made yet", dir.path() + "/dotfiles/new.plist",
         dir.path() + "/dotfiles/new.plist"},
    };
    for (const Case &c : cases) {
        // Clears the previous case. On a link this removes the link and leaves its target alone.
        QFile::remove(standardPath());
        if (!c.linkTarget.isEmpty()) {
            // The link keeps the text as given, and a relative one is resolved from the folder the
            // link is in: "../dotfiles/kestrin.plist" inside config leads to dotfiles beside it.
            ASSERT_EQ(::symlink(QFile::encodeName(c.linkTarget).constData(),
                                QFile::encodeName(standardPath()).constData()),
                      0);
        }
        // In the last case the link points to nothing, so the store has to create the target.
        // There is no earlier mode to keep, and the mode is not checked.
        if (QString(c.what) != "link to a file not made yet") {
            writeFile(c.realFile, "<plist><dict/></plist>");
            ::chmod(QFile::encodeName(c.realFile).constData(), 0644);
        }
        PlistDefaultsStore(folder).standard()->setObject("x", qlonglong(1));
        EXPECT_EQ(QFileInfo(standardPath()).isSymLink(), !c.linkTarget.isEmpty()) << c.what;
        EXPECT_TRUE(readAll(c.realFile).contains("<key>x</key>")) << c.what;
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(c.realFile).constData(), &st), 0) << c.what;
        if (QString(c.what) != "link to a file not made yet") {
            // The mask drops the file type bits from st_mode and leaves the permissions for the
            // comparison.
            EXPECT_EQ(st.st_mode & 07777, 0644u) << c.what;
        }
    }
}

TEST_F(PlistDefaultsStoreTest, TemporariesOfInterruptedWritesAreRemovedAtTheNextWrite)
{
    QDir().mkpath(folder);
    const QString stale = standardPath() + ".writing-Ab3xYz";
    const QString users = standardPath() + ".backup"; // the user's own, never touched
    writeFile(stale, "half a file");
    writeFile(users, "<plist><dict/></plist>");
    PlistDefaultsStore(folder).standard()->setObject("x", qlonglong(1));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(users));
    // Hidden files are listed as well, and the pattern also covers the temporary of the write just
    // made, which must be gone too.
    EXPECT_EQ(QDir(folder).entryList({"*.writing-*"}, QDir::Files | QDir::Hidden), QStringList{});
    Log::flush();
    EXPECT_TRUE(readAll(Log::url())
                    .contains("settings: removed 1 temporary file(s) of "
                              "interrupted writes: app.kestrin.Kestrin.plist."
                              "writing-Ab3xYz"));
}

TEST_F(PlistDefaultsStoreTest, AMalformedValueLosesOnlyItsKeyAndIsLogged)
{
    QDir().mkpath(folder);
    // "4x6" is no integer, but the XML around it is sound. Unlike a file that cannot be parsed,
    // this one still counts as readable and keeps its other key.
    writeFile(standardPath(), "<plist><dict><key>hotKeyCode</key><integer>4x6</integer>"
                              "<key>playMoveSound</key><false/></dict></plist>");
    auto d = PlistDefaultsStore(folder).standard();
    EXPECT_TRUE(d->isReadable());
    EXPECT_EQ(d->keys(), QStringList{"playMoveSound"});
    Log::flush();
    EXPECT_TRUE(readAll(Log::url())
                    .contains("settings: app.kestrin.Kestrin.plist holds a value that cannot be "
                              "read under hotKeyCode"));
}

// Real processes: two forked children and this process write different keys at the same
// time, each through its own store; every key must survive.
TEST_F(PlistDefaultsStoreTest, ConcurrentProcessesLoseNoWrites)
{
    constexpr int perWriter = 40;
    // The store is made inside the function, so each process builds its own after the fork and
    // shares nothing with the others but the file.
    const auto writeKeys = [&](const char *prefix) {
        PlistDefaultsStore store(folder);
        auto d = store.standard();
        for (int i = 0; i < perWriter; ++i)
            d->setObject(QString::fromLatin1(prefix) + QString::number(i), qlonglong(i));
    };
    std::vector<pid_t> children;
    for (const char *prefix : {"a", "b"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child leaves through _exit, which runs no destructors: the temporary folder is
            // still in use by the parent, and the test framework must not report twice.
            writeKeys(prefix);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // The parent writes before it waits for the children, so that all three writers can overlap.
    writeKeys("c");
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that crashed would otherwise show only as missing keys.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QStringList keys = PlistDefaultsStore(folder).standard()->keys();
    // The prefixes differ, so no key is written twice and three writers of 40 keys must leave 120.
    EXPECT_EQ(keys.size(), 3 * perWriter);
    for (const char *prefix : {"a", "b", "c"})
        for (int i = 0; i < perWriter; ++i)
            EXPECT_TRUE(keys.contains(QString::fromLatin1(prefix) + QString::number(i)))
                << prefix << i;
}

} // namespace
