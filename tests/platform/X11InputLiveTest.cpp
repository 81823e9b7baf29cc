// The X11 input layer against a real X server. These run only on an X display (the
// end-to-end scripts start one and set QT_QPA_PLATFORM=xcb); elsewhere they skip.

#include "platform/Services.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyEvents.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Processes events until the condition holds or the time is up (a bounded wait for the X
// server and the window manager, not for a timer of ours).
template <typename F> bool pollUntil(F condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class X11InputLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!onX11())
            GTEST_SKIP() << "needs an X display";
        saved = platform::services();
        platform::Services s;
        s.dispatch = &dispatch;
        s.clock = &clock;
        platform::install(s);
    }
    void TearDown() override
    {
        if (onX11())
            platform::install(saved);
    }
    platform::Services saved;
    platform::QtDispatch dispatch;
    platform::SystemClock clock;
    platform::x11::X11Connection x11;
    platform::x11::X11KeyEvents keys{x11};
};

TEST_F(X11InputLive, PostedKeysAndTextArriveInTheFocusedWindow)
{
    // A GTK entry (zenity) prints what it holds when Return is pressed.
    QProcess zenity;
    zenity.start("zenity", {"--entry", "--title=kestrin-keys", "--text=type here"});
    ASSERT_TRUE(zenity.waitForStarted());
    ASSERT_TRUE(pollUntil([&] {
        return QProcess::execute("sh", {"-c", "xdotool search --name kestrin-keys >/dev/null"}) == 0;
    }));
    QProcess::execute("sh", {"-c", "xdotool search --name kestrin-keys windowactivate --sync"});

    // Key positions, not letters: 0 is the A key, 0x0B the B key; Shift gives capitals.
    ASSERT_TRUE(keys.postKey(0x00, 0));
    ASSERT_TRUE(keys.postKey(0x0B, platform::flagShift));
    // Command is the shortcut modifier: Ctrl+Left goes to the start of the word.
    ASSERT_TRUE(keys.postKey(0x7B, platform::flagCommand));
    ASSERT_TRUE(keys.postText(QStringLiteral("zz")));
    ASSERT_TRUE(keys.postKey(0x77, 0)); // End
    // Characters the US layout has no key for go through a borrowed key code.
    const QString text = QStringLiteral("/tmp/Über-ü €uro ✓ 日本 Ωω");
    ASSERT_TRUE(keys.postText(text));
    ASSERT_TRUE(keys.postKey(0x33, 0)); // Delete: removes the last character typed
    ASSERT_TRUE(keys.postKey(0x24, 0)); // Return
    ASSERT_TRUE(zenity.waitForFinished(5000));
    EXPECT_EQ(QString::fromUtf8(zenity.readAllStandardOutput()).trimmed(), "zzaB" + text.chopped(1));
}

TEST_F(X11InputLive, HeldModifiersFollowTheKeyboard)
{
    EXPECT_EQ(keys.heldModifiers(), 0u);
    ASSERT_EQ(QProcess::execute("xdotool", {"keydown", "shift", "keydown", "alt"}), 0);
    EXPECT_TRUE(pollUntil([&] {
        return keys.heldModifiers() == (platform::flagShift | platform::flagOption);
    }));
    ASSERT_EQ(QProcess::execute("xdotool", {"keyup", "alt", "keyup", "shift"}), 0);
    EXPECT_TRUE(pollUntil([&] { return keys.heldModifiers() == 0; }));
}

} // namespace
