// Runs the real kestrin executable against a temporary home and checks the files it leaves.

#include "cli/DebugCommands.h"
#include "platform/linux/PlistDefaultsStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Gives the executable its own home, configuration, state and temporary folders, so it neither
// reads nor changes the settings of the user running the tests. A test may start the process
// several times over the same folders, to see what one run leaves for the next.
class KestrinProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char *sub : {"home", "config", "state", "tmp"})
            QDir(root.path()).mkpath(sub);
        // Starts from the tests' own environment and replaces just the entries that lead to the
        // user's files or desktop.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root.path() + "/home");
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("XDG_STATE_HOME", root.path() + "/state");
        env.insert("TMPDIR", root.path() + "/tmp");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // No session bus: a Kestrin running on this desktop must not take the test's launches.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.path() + "/no-bus");
        process.setProcessEnvironment(env);
        process.setProgram(KESTRIN_BINARY);
    }
    void TearDown() override
    {
        // Ends an application that a test left running, and waits for it, before the temporary
        // folder is removed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString config() const { return root.path() + "/config"; }
    // Opens the store anew on each call, so a test sees what the child process has written since.
    std::shared_ptr<platform::DefaultsDomain> settings() const
    {
        return platform::PlistDefaultsStore(config()).standard();
    }
    // Empty when there is no log file, so counting in it gives 0.
    QString logText() const
    {
        QFile f(root.path() + "/tmp/Kestrin-tests.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // For commands that end by themselves. A failed assertion here leaves this helper only; the
    // calling test goes on to its own checks.
    void run(const QStringList &arguments)
    {
        process.setArguments(arguments);
        process.start();
        ASSERT_TRUE(process.waitForFinished(20000)) << "kestrin did not end";
    }

    QTemporaryDir root;
    QProcess process;
};

TEST_F(KestrinProcessTest, ResetWelcomeStoresFalseUnderBothKeysAndKeepsTheRest)
{
    auto before = settings();
    before->setBool("didFirstLaunchSetup", true);
    before->setBool("finderAccessGranted", true);
    before->setObject("hotKeyCode", qlonglong(12));

    run({"--reset-welcome"});
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), "Welcome window will show at the next launch\n");

    auto after = settings();
    // Compared as a stored value: a removed key would give an invalid QVariant and fail here,
    // while boolean() could not tell the two apart.
    EXPECT_EQ(after->object("didFirstLaunchSetup"), QVariant(false));
    EXPECT_EQ(after->object("finderAccessGranted"), QVariant(false));
    EXPECT_EQ(after->object("hotKeyCode"), QVariant(qlonglong(12)));
    EXPECT_TRUE(after->boolean("migratedFromBrisel")) << "the migration runs before any command";
}

TEST_F(KestrinProcessTest, ResetWelcomeThatCannotStoreSaysSoAndFails)
{
    // A folder in that place makes the write fail whatever rights the tests run with.
    QDir().mkpath(config() + "/app.kestrin.Kestrin.plist"); // a folder where the file belongs
    run({"--reset-welcome"});
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(process.readAllStandardError().startsWith("Could not store the settings"));
}

TEST_F(KestrinProcessTest, MigrationCopiesTheEarlierProductsSettingsOnceAndLogsIt)
{
    QDir().mkpath(config());
    QFile old(config() + "/app.brisel.Brisel.plist");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("<plist version=\"1.0\"><dict><key>hotKeyCode</key><integer>17</integer>"
              "<key>excludedFolders</key><array><string>/x</string></array></dict></plist>");
    old.close();

    // The migration runs before any command, so one that prints and ends is enough to trigger it.
    run({"--help"});
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(), (DebugCommands::helpText + "\n").toUtf8());
    EXPECT_EQ(settings()->object("hotKeyCode"), QVariant(qlonglong(17)));
    EXPECT_EQ(settings()->stringArray("excludedFolders"), QStringList{"/x"});
    run({"--help"});
    // The old file holds two keys, hence the 2. The count of 1 after two runs shows that the
    // second found the migration done.
    EXPECT_EQ(logText().count("Settings migration from Brisel: 2 keys migrated"), 1)
        << logText().toStdString();
}

TEST_F(KestrinProcessTest, UnknownOptionStartsTheApplicationWhoseFirstLaunchTurnsOnLoginAndTheFlag)
{
    process.setArguments({"--no-such-option"});
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    const QString entry = config() + "/autostart/app.kestrin.Kestrin.desktop";
    QDeadlineTimer deadline(15000);
    // Waits for both results, as they are separate files and either may appear first. It gives up
    // early if the process ends, so a failed start does not use up the 15 seconds.
    while (!(settings()->boolean("didFirstLaunchSetup") && QFile::exists(entry)) &&
           !deadline.hasExpired() && process.state() == QProcess::Running)
        QThread::msleep(20); // polls the files a real process writes
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(settings()->boolean("didFirstLaunchSetup"));
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    // The path has its symbolic links resolved, and the line breaks on both sides make this match
    // the whole Exec line.
    EXPECT_TRUE(desktop.readAll().contains(
        "\nExec=\"" + QFileInfo(KESTRIN_BINARY).canonicalFilePath().toUtf8() + "\"\n"));
}

// Without any X display the application neither starts nor aborts inside the toolkit: it
// says what it needs in one line and exits with status 1.
TEST_F(KestrinProcessTest, WithoutAnXDisplayTheAppExitsWithOneClearLine)
{
    QProcessEnvironment env = process.processEnvironment();
    env.remove("DISPLAY");
    // The fixture's offscreen platform needs no display and would let the application start.
    env.remove("QT_QPA_PLATFORM");
    // Names a socket that no compositor listens on, so Wayland is no way out either.
    env.insert("WAYLAND_DISPLAY", "kestrin-test-no-such-wayland");
    process.setProcessEnvironment(env);
    run({});
    // Tells a deliberate exit from an abort, which would be reported as a crash.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardError(), "kestrin: no X display (DISPLAY is not set); Kestrin "
                                              "needs an X11 session, or XWayland in a "
                                              "Wayland session\n");
}

} // namespace
