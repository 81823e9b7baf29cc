/*
 * Checks how desktop entries are found, matched to windows and turned into command lines, using
 * entry files in a temporary folder. The fixture points four XDG variables at subfolders of it, so
 * lookups read these files and not the machine's own. Tests write further files before the lookup
 * that should see them. The variables belong to the whole process, so they are put back after each
 * test.
 */
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

class DesktopEntriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedData = qgetenv("XDG_DATA_HOME");
        savedDirs = qgetenv("XDG_DATA_DIRS");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_DATA_HOME", (dir.path() + "/home").toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/system").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (dir.path() + "/etc").toUtf8());
        // The action group has its own Name, so a parser that reads past the main group would
        // report "Not this one".
        write(dir.path() + "/system/applications/org.example.Files.desktop",
              "[Desktop Entry]\nName=Files\nExec=files --new-window %U\nIcon=folder\n"
              "MimeType=inode/directory;text/plain;\nStartupWMClass=Org.example.files\n"
              "[Desktop Action new]\nName=Not this one\n");
        // This copy handles inode/directory, but the home copy that hides it has no MimeType. That
        // leaves org.example.Files as the only declared handler of folders.
        write(dir.path() + "/system/applications/other.desktop",
              "[Desktop Entry]\nName=Other\nExec=\"/opt/my apps/other\" --dir=%f %i %%\nMimeType=inode/directory;\n");
        // The user's own copy hides the system one.
        write(dir.path() + "/home/applications/other.desktop", "[Desktop Entry]\nName=My Other\nExec=other2 %f\n");
        write(dir.path() + "/system/applications/broken.desktop", "Name=No group\n");
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", savedData);
        qputenv("XDG_DATA_DIRS", savedDirs);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("XDG_CONFIG_DIRS", savedConfigDirs);
    }
    QTemporaryDir dir;
    QByteArray savedData, savedDirs, savedConfig, savedConfigDirs;
};

TEST_F(DesktopEntriesTest, OffersOnlyTheEntriesAPersonMayChoose)
{
    using namespace platform::desktop;
    write(dir.path() + "/system/applications/settings-helper.desktop",
          "[Desktop Entry]\nName=Helper\nExec=helper\nNoDisplay=true\n");
    write(dir.path() + "/system/applications/gone.desktop",
          "[Desktop Entry]\nName=Gone\nExec=gone\n");
    // The user's copy hides the system one.
    write(dir.path() + "/home/applications/gone.desktop",
          "[Desktop Entry]\nName=Gone\nExec=gone\nHidden=true\n");
    write(dir.path() + "/system/applications/nameless.desktop", "[Desktop Entry]\nExec=x\n");
    QStringList ids;
    for (const Entry &e : offered()) ids << e.id;
    // Sorted because the order of offered() is not under test. Two files have the id "other", yet
    // it must come out once.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"org.example.Files", "other"}));
}

TEST_F(DesktopEntriesTest, FindsEntriesByIdAndWindowClass)
{
    using namespace platform::desktop;
    const auto files = find("org.example.Files");
    ASSERT_TRUE(files);
    EXPECT_EQ(files->name, "Files") << "only the [Desktop Entry] group counts";
    EXPECT_EQ(find("other")->name, "My Other");
    EXPECT_FALSE(find("broken"));
    EXPECT_FALSE(find("../system/applications/other")) << "ids are names, not paths";
    // Here the class equals StartupWMClass; "other" has no such key and is matched by its id
    // instead.
    EXPECT_EQ(idForWindowClass("files", "Org.example.files"), "org.example.Files");
    EXPECT_EQ(idForWindowClass("other", "Other"), "other");
    EXPECT_EQ(idForWindowClass("files", ""), "org.example.Files") << "the last part of a reverse-DNS id";
    EXPECT_FALSE(idForWindowClass("nothing", "Nothing"));
}

TEST_F(DesktopEntriesTest, DefaultFileManager)
{
    using platform::desktop::defaultFileManager;
    EXPECT_EQ(defaultFileManager(), "org.example.Files") << "the first handler of folders";
    write(dir.path() + "/config/mimeapps.list",
          "[Added Associations]\ninode/directory=org.example.Files.desktop;\n"
          "[Default Applications]\ninode/directory=missing.desktop;other.desktop;\n");
    // The home copy of "other" declares no MimeType, so being listed as a default is enough. This
    // second call must also see the file written since the first.
    EXPECT_EQ(defaultFileManager(), "other") << "an installed default, skipping a missing one";
}

TEST_F(DesktopEntriesTest, CommandLinesNeverNeedAShell)
{
    using platform::desktop::commandLine;
    const QString hostile = "/tmp/a folder/$(rm -rf ~); `x` \"q\"";
    // %U is a word of its own and is replaced by the whole target, so spaces, quotes and $( ) stay
    // inside one list element.
    EXPECT_EQ(commandLine("files --new-window %U", hostile), (QStringList{"files", "--new-window", hostile}));
    // The quotes group the first word and are dropped, %i disappears and %% becomes %. No word is
    // a lone %f, so /x is appended.
    EXPECT_EQ(commandLine("\"/opt/my apps/other\" --dir=%f %i %%", "/x"),
              (QStringList{"/opt/my apps/other", "--dir=%f", "%", "/x"}))
        << "a field code inside a word is no field code; the target then goes last";
    EXPECT_EQ(commandLine("viewer", "/x"), (QStringList{"viewer", "/x"}));
    // An unclosed quote gives an empty list, not a partial command.
    EXPECT_EQ(commandLine("\"unclosed %f", "/x"), QStringList{});
    EXPECT_EQ(commandLine("   ", "/x"), QStringList{});
}

} // namespace
