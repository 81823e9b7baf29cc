/*
 * Takes a login entry through register, status, switch-off and removal, then checks the quoting of
 * its Exec value, a failed registration and the defaults. Tests that write build their
 * XdgLoginItems on a QTemporaryDir, so the user's own autostart folder stays untouched.
 */
#include "platform/linux/XdgLoginItems.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::LoginItems;
using platform::XdgLoginItems;

// An entry that cannot be opened reads as empty text, so the content checks fail instead of
// crashing.
QString entryText(const XdgLoginItems &items)
{
    QFile f(items.entryPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(XdgLoginItems, RegisterWritesTheEntryHiddenOrAbsentIsOff)
{
    QTemporaryDir dir;
    XdgLoginItems items(dir.path() + "/autostart", "/opt/kestrin/bin/kestrin");
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItems::Status::enabled);
    EXPECT_TRUE(entryText(items).contains("\nExec=\"/opt/kestrin/bin/kestrin\"\n"))
        << entryText(items).toStdString();
    EXPECT_TRUE(entryText(items).startsWith("[Desktop Entry]\nType=Application\n"));

    QFile f(items.entryPath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Hidden=true joins the group still open at the end of the entry; a parser that ignored group
    // headers would take the later Hidden=false and report enabled.
    f.write("Hidden=true\n[Other Group]\nHidden=false\n");
    // Closing flushes the buffered write, so status() finds the added lines on disk.
    f.close();
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered) << "Hidden=true turns it off";

    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(items.entryPath()));
    EXPECT_EQ(items.unregisterItem(), std::nullopt) << "already gone is no error";
}

TEST(XdgLoginItems, ExecQuotesReservedCharactersTwice)
{
    struct Row
    {
        QString program;
        QString exec;
    };
    // A dollar sign becomes \$ and then \\$, while a real newline passes only the string escape
    // and gets one backslash. Percent is doubled because a single one starts a field code.
    const Row rows[] = {
        {"/usr/bin/kestrin", R"("/usr/bin/kestrin")"},
        {"/home/u/my apps/kestrin", R"("/home/u/my apps/kestrin")"},
        // Exec level: \" \` \$ \\ ; then the string escape doubles every backslash.
        {R"(/a"b`c$d\e)", R"("/a\\"b\\`c\\$d\\\\e")"},
        {"/100%/kestrin", R"("/100%%/kestrin")"},
        {"/a\nb", R"("/a\nb")"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(XdgLoginItems::execValue(row.program), row.exec) << row.program.toStdString();
}

TEST(XdgLoginItems, FailureIsReportedAsText)
{
    QTemporaryDir dir;
    // A file in the folder's place blocks its creation even for the superuser, which missing write
    // permission would not.
    QFile blocker(dir.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    XdgLoginItems items(dir.path() + "/autostart", "/usr/bin/kestrin");
    const auto error = items.registerItem();
    // Must stop the test when empty, since the next line dereferences the optional.
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);
}

TEST(XdgLoginItems, DefaultsFollowXdgConfigHomeAndTheRunningExecutable)
{
    // Needs XDG_CONFIG_HOME set; unset, the expected path shrinks to "/autostart".
    EXPECT_EQ(XdgLoginItems::defaultFolder(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart");
    EXPECT_TRUE(XdgLoginItems::runningExecutable().endsWith("/kestrin_tests"));
}

} // namespace
