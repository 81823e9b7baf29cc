// The X11 input layer against a real X server. These run only on an X display (the
// end-to-end scripts start one and set QT_QPA_PLATFORM=xcb); elsewhere they skip.

#include "app/Log.h"
#include "fakes/LogLines.h"
#include "fakes/ScopedServices.h"
#include "hotkey/HotKey.h"
#include "hotkey/KeyCodes.h"
#include "platform/Services.h"
#include "platform/SyntheticKeys.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/AtspiButtonNames.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11HotKeyRegistrar.h"
#include "platform/linux/X11KeyEvents.h"
#include "platform/linux/X11Keyboard.h"
#include "platform/linux/X11Workspace.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Processes events until the condition holds or the time is up (a bounded wait for the X
// server and the window manager, not for a timer of ours).
template <typename F> bool pollUntil(F condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class X11InputLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!onX11()) GTEST_SKIP() << "needs an X display";
        platform::Services s;
        s.dispatch = &dispatch;
        s.clock = &clock;
        s.keyboard = &keyboard;
        s.hotKeyRegistrar = &registrar;
        installed.emplace(s);
        HotKey::resetForTesting();
        KeyCodes::resetForTesting();
    }
    void TearDown() override
    {
        if (!onX11()) return;
        HotKey::resetForTesting();
        KeyCodes::resetForTesting();
        installed.reset();
    }
    std::optional<fakes::ScopedServices> installed;
    platform::QtDispatch dispatch;
    platform::SystemClock clock;
    platform::x11::X11Connection x11;
    platform::x11::X11KeyEvents keys{x11};
    platform::x11::X11Keyboard keyboard{x11};
    platform::x11::X11HotKeyRegistrar registrar;
    platform::x11::X11Workspace workspace{x11};
};

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

TEST_F(X11InputLive, DefaultHotKeyRunsItsHandlerWhateverTheLocks)
{
    EXPECT_EQ(HotKey::displayString(HotKey::defaultKeyCode, HotKey::defaultModifiers), "⌃⌥M");
    int runs = 0;
    HotKey hotKey(HotKey::defaultKeyCode, HotKey::defaultModifiers, [&] { ++runs; });
    ASSERT_TRUE(hotKey.isRegistered()) << hotKey.status();

    ASSERT_TRUE(xdotool({"key", "ctrl+alt+m"}));
    EXPECT_TRUE(pollUntil([&] { return runs == 1; }));
    // With Num Lock on the grab must still match.
    ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+m"}));
    EXPECT_TRUE(pollUntil([&] { return runs == 2; }));
    ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
    // Another combination of the same key is not ours.
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+alt+m"}));
    pollUntil([] { return false; }, 300);
    EXPECT_EQ(runs, 2);

    hotKey.unregister();
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+m"}));
    pollUntil([] { return false; }, 300);
    EXPECT_EQ(runs, 2) << "no press reaches an unregistered hotkey";
    EXPECT_TRUE(HotKey::canRegister(HotKey::defaultKeyCode, HotKey::defaultModifiers));
}

TEST_F(X11InputLive, CombinationHeldByAnotherClientFails)
{
    fakes::LogLines log;
    // Another X client grabs Ctrl+Alt+K (with Num Lock on, one of the variants we need).
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const quint8 kKey = 37 + 8; // evdev KEY_K
    xcb_void_cookie_t cookie =
        xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2,
                             kKey, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(other, cookie), nullptr);

    HotKey hotKey(40, HotKey::control | HotKey::option, [] {});
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_EQ(hotKey.status(), 10) << "BadAccess";
    EXPECT_TRUE(log.lines().contains("hotkey: could not register ⌃⌥K (status 10)"));
    xcb_disconnect(other);
    // Once the other client is gone the combination is free, so none of our variants stayed.
    pollUntil([] { return false; }, 200);
    EXPECT_TRUE(HotKey::canRegister(40, HotKey::control | HotKey::option));
}

TEST_F(X11InputLive, KeyCodesFollowTheLayout)
{
    ASSERT_EQ(QProcess::execute("setxkbmap", {"us"}), 0);
    pollUntil([] { return false; }, 200);
    EXPECT_EQ(KeyCodes::code("z", 6), 6);
    EXPECT_EQ(HotKey::displayString(0x10, HotKey::command), "⌘Y");
    // German keyboards swap Y and Z; the cache must be emptied by the change.
    ASSERT_EQ(QProcess::execute("setxkbmap", {"de"}), 0);
    EXPECT_TRUE(pollUntil([&] { return KeyCodes::code("z", 6) == 0x10; }));
    EXPECT_EQ(HotKey::displayString(0x10, HotKey::command), "⌘Z");
    EXPECT_EQ(HotKey::displayString(0x29, 0), "Ö");
    // On a Russian layout Latin letters come from the ASCII-capable layout of the keyboard.
    ASSERT_EQ(QProcess::execute("setxkbmap", {"-layout", "ru,us"}), 0);
    EXPECT_TRUE(pollUntil([&] { return KeyCodes::code("c", 99) == 8; }));
    EXPECT_EQ(HotKey::displayString(0x08, 0), "С") << "Cyrillic Es on the C key";
    ASSERT_EQ(QProcess::execute("setxkbmap", {"us"}), 0);
}

TEST_F(X11InputLive, PostedKeysAndTextArriveInTheFocusedWindow)
{
    // A GTK entry (zenity) prints what it holds when Return is pressed.
    QProcess zenity;
    zenity.start("zenity", {"--entry", "--title=kestrin-keys", "--text=type here"});
    ASSERT_TRUE(zenity.waitForStarted());
    // Only a mapped window can take the focus: activating the entry's window before the window
    // manager has mapped it fails, and the keys below would go nowhere.
    const QString entry = QStringLiteral("xdotool search --onlyvisible --name kestrin-keys");
    ASSERT_TRUE(pollUntil([&] {
        return QProcess::execute("sh", {"-c", entry + " >/dev/null"}) == 0;
    }));
    ASSERT_EQ(QProcess::execute("sh", {"-c", entry + " windowactivate --sync"}), 0);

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
    EXPECT_EQ(QString::fromUtf8(zenity.readAllStandardOutput()).trimmed(),
              "zzaB" + text.chopped(1));
}

TEST_F(X11InputLive, HeldModifiersFollowTheKeyboard)
{
    EXPECT_EQ(keys.heldModifiers(), 0u);
    ASSERT_EQ(QProcess::execute("xdotool", {"keydown", "shift", "keydown", "alt"}), 0);
    EXPECT_TRUE(pollUntil(
        [&] { return keys.heldModifiers() == (platform::flagShift | platform::flagOption); }));
    ASSERT_EQ(QProcess::execute("xdotool", {"keyup", "alt", "keyup", "shift"}), 0);
    EXPECT_TRUE(pollUntil([&] { return keys.heldModifiers() == 0; }));
}

} // namespace

namespace {

TEST_F(X11InputLive, FrontApplicationAndActivations)
{
    // Both programs end with the test, also when an assertion stops it early.
    struct Programs
    {
        QProcess files, dialog;
        ~Programs()
        {
            for (QProcess *p : {&files, &dialog}) {
                p->kill();
                p->waitForFinished();
            }
        }
    } programs;
    QProcess &files = programs.files, &dialog = programs.dialog;
    files.start("pcmanfm", {QDir::tempPath()});
    dialog.start("zenity", {"--info", "--title=kestrin-front", "--text=front"});
    ASSERT_TRUE(files.waitForStarted() && dialog.waitForStarted());
    auto windowOf = [](const QString &args) {
        QProcess search;
        search.start("sh", {"-c", "xdotool search " + args + " | tail -1"});
        search.waitForFinished();
        return search.readAllStandardOutput().trimmed().toUInt();
    };
    quint32 filesWindow = 0, dialogWindow = 0;
    ASSERT_TRUE(pollUntil(
        [&] { return (filesWindow = windowOf("--onlyvisible --classname pcmanfm")) != 0; }));
    ASSERT_TRUE(pollUntil(
        [&] { return (dialogWindow = windowOf("--onlyvisible --name kestrin-front")) != 0; }));

    std::vector<platform::RunningApp> activations;
    workspace.observeActivations(
        [&](const platform::RunningApp &app) { activations.push_back(app); });

    // Each program in turn; activations are reported on the main queue as they happen.
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(dialogWindow)}));
    ASSERT_TRUE(pollUntil(
        [&] { return workspace.frontmost() && workspace.frontmost()->pid == dialog.processId(); }));
    pollUntil([] { return false; }, 200);
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(filesWindow)}));
    ASSERT_TRUE(pollUntil(
        [&] { return !activations.empty() && activations.back().pid == files.processId(); }));
    ASSERT_TRUE(workspace.frontmost());
    const platform::RunningApp front = *workspace.frontmost();
    EXPECT_EQ(front, activations.back());
    EXPECT_EQ(front.bundleId, "pcmanfm") << "the desktop-entry id";
    EXPECT_EQ(front.name, "File Manager PCManFM") << "the entry's name";
    EXPECT_EQ(front.window, filesWindow);

    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(dialogWindow)}));
    ASSERT_TRUE(pollUntil(
        [&] { return !activations.empty() && activations.back().pid == dialog.processId(); }));
    EXPECT_EQ(activations.back().bundleId, "zenity");

    // Activating through the workspace brings the file manager back, and that is reported too.
    ASSERT_TRUE(workspace.activate(front));
    ASSERT_TRUE(pollUntil([&] { return activations.back().pid == files.processId(); }));
    EXPECT_EQ(activations.back(), front);

    // The default file manager stands for "com.apple.finder". It is named in the user's
    // mimeapps.list: with none, the first of the installed file managers would be taken.
    QFile defaults(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list");
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly | QIODevice::Truncate));
    defaults.write("[Default Applications]\ninode/directory=pcmanfm.desktop\n");
    defaults.close();
    const auto finders = workspace.runningApps("com.apple.finder");
    ASSERT_EQ(finders.size(), 1u);
    EXPECT_EQ(finders[0].pid, files.processId());
    EXPECT_EQ(workspace.applicationName("com.apple.finder"), "File Manager PCManFM");
}

} // namespace

namespace {

// A window of our own on a connection of its own, so the test sees exactly which keys reach
// it and with which modifiers.
class KeyWindow
{
public:
    KeyWindow(const QByteArray &instance, const QByteArray &cls) : c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        const quint32 values[] = {screen->white_pixel,
                                  XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const QByteArray wmClass = instance + '\0' + cls + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            quint32(wmClass.size()), wmClass.constData());
        const quint32 pid = quint32(QCoreApplication::applicationPid());
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        std::free(atom);
        xcb_map_window(c, window);
        xcb_flush(c);
    }
    ~KeyWindow() { xcb_disconnect(c); }
    bool activate()
    {
        return pollUntil([&] {
                   return xdotool({"windowactivate", "--sync", QString::number(window)});
               }) &&
               pollUntil([&] {
                   auto *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
                   const bool ours = focus && focus->focus == window;
                   std::free(focus);
                   return ours;
               });
    }
    // The key presses received so far: key code and modifier state.
    std::vector<std::pair<quint8, quint16>> presses()
    {
        xcb_flush(c);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 300) { // a bounded wait for the server's delivery
            while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
                if ((e->response_type & 0x7f) == XCB_KEY_PRESS) {
                    auto *k = reinterpret_cast<xcb_key_press_event_t *>(e);
                    received.emplace_back(k->detail, k->state);
                }
                std::free(e);
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return received;
    }
    xcb_connection_t *c;
    xcb_window_t window = 0;
    int cPresses()
    {
        int n = 0;
        for (const auto &press : presses())
            n += press.first == 54;
        return n;
    }
    std::vector<std::pair<quint8, quint16>> received;
};

constexpr quint8 cKey = 54, controlKey = 37;

// The user still holds Ctrl+Alt of the hotkey: the application must see Ctrl+C, not
// Ctrl+Alt+C, and the user's keys must be down again afterwards.
TEST_F(X11InputLive, HeldModifiersAreReleasedAroundEachKeyAndRestored)
{
    KeyWindow target("kestrin-target", "KestrinTarget");
    ASSERT_TRUE(target.activate());
    ASSERT_TRUE(xdotool({"keydown", "ctrl", "keydown", "alt"}));
    ASSERT_TRUE(pollUntil(
        [&] { return keys.heldModifiers() == (platform::flagControl | platform::flagOption); }));
    target.presses(); // the user's own Ctrl and Alt
    target.received.clear();

    ASSERT_TRUE(keys.postKey(0x08, platform::flagCommand));
    ASSERT_TRUE(keys.postText(QStringLiteral("x")));
    const auto presses = target.presses();
    xdotool({"keyup", "alt", "keyup", "ctrl"});
    std::vector<quint16> cStates, xStates;
    for (const auto &[code, state] : presses) {
        if (code == cKey)
            cStates.push_back(state);
        else if (code == 53)
            xStates.push_back(state);
    }
    EXPECT_EQ(cStates, std::vector<quint16>{XCB_MOD_MASK_CONTROL}) << "Ctrl+C exactly";
    EXPECT_EQ(xStates, std::vector<quint16>{0}) << "the text typed plainly";
    // Pressed again after each key, so the user's release later finds them down.
    ASSERT_GE(presses.size(), 2u);
    const std::set<quint8> last{presses[presses.size() - 2].first, presses.back().first};
    EXPECT_EQ(last, (std::set<quint8>{controlKey, 64}));
    EXPECT_TRUE(pollUntil([&] { return keys.heldModifiers() == 0; }));
}

// Keys go only to the verified window, looked at right before the key; a terminal emulator
// gets none even when it has the keyboard.
TEST_F(X11InputLive, GuardedKeysReachOnlyTheTargetWindowAndNeverATerminal)
{
    fakes::ScopedServices more([&](platform::Services &s) {
        s.workspace = &workspace;
        s.keyEvents = &keys;
    });
    KeyWindow editor("kestrin-editor", "KestrinEditor");
    KeyWindow terminal("xterm", "XTerm");
    ASSERT_TRUE(editor.activate());
    const auto focus = workspace.keyboardFocus();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->window, editor.window);
    EXPECT_EQ(focus->windowClass, "KestrinEditor");
    platform::RunningApp target = *focus;

    EXPECT_EQ(SyntheticKeys::postKey(target, 0x08, platform::flagCommand).verdict,
              SyntheticKeys::Verdict::allowed);
    EXPECT_EQ(editor.cPresses(), 1) << "the verified window gets its key";

    // The terminal takes the keyboard: the key meant for the editor is not sent anywhere.
    ASSERT_TRUE(terminal.activate());
    EXPECT_EQ(SyntheticKeys::postKey(target, 0x08, platform::flagCommand).verdict,
              SyntheticKeys::Verdict::otherWindow);
    const auto terminalApp = workspace.keyboardFocus();
    ASSERT_TRUE(terminalApp);
    EXPECT_TRUE(SyntheticKeys::isTerminalEmulator(*terminalApp));
    EXPECT_EQ(SyntheticKeys::postKey(*terminalApp, 0x08, platform::flagCommand).verdict,
              SyntheticKeys::Verdict::terminal);
    EXPECT_TRUE(terminal.presses().empty()) << "no key ever reaches the terminal";
    EXPECT_EQ(editor.cPresses(), 1);
}

} // namespace

namespace {

// AT-SPI does not say which button cancels; the adapter knows it by the toolkit's name for it.
// A real GTK file dialog has one, a question with No and Yes has none.
TEST_F(X11InputLive, CancelButtonOfARealDialogIsKnownByItsName)
{
    platform::AtspiAccessibility ax;
    if (!ax.isTrusted()) GTEST_SKIP() << "needs the accessibility bus";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("NO_AT_BRIDGE"); // the dialog must export its tree
    const auto cancelOf = [&](const QStringList &arguments) -> std::optional<QString> {
        QProcess zenity;
        zenity.setProcessEnvironment(env);
        zenity.start("zenity", arguments);
        EXPECT_TRUE(zenity.waitForStarted());
        platform::AXElementRef window;
        const bool found = pollUntil(
            [&] {
                const platform::AXElementRef app = ax.application(qint32(zenity.processId()));
                if (!app) return false;
                window = app->attribute("AXFocusedWindow").element();
                if (!window) window = app->attribute("AXMainWindow").element();
                return window && !window->attribute("AXChildren")
                                      .elements()
                                      .value_or(QList<platform::AXElementRef>())
                                      .isEmpty();
            },
            10000);
        std::optional<QString> title;
        if (found) {
            // The tree may still be filling in: give the buttons a moment to show.
            pollUntil([&] { return window->attribute("AXCancelButton").element() != nullptr; },
                      1500);
            if (const platform::AXElementRef cancel = window->attribute("AXCancelButton").element())
                title = cancel->attribute("AXTitle").string().value_or(QString());
        }
        zenity.kill();
        zenity.waitForFinished();
        EXPECT_TRUE(found) << "no window for " << arguments.join(' ').toStdString();
        return title;
    };
    const auto fileDialog = cancelOf({"--file-selection", "--title=kestrin-cancel"});
    ASSERT_TRUE(fileDialog) << "the file dialog's Cancel button";
    EXPECT_EQ(platform::atspi::withoutMnemonic(*fileDialog), "Cancel");
    EXPECT_EQ(cancelOf({"--question", "--text=Proceed?"}), std::nullopt) << "No and Yes, no Cancel";
}

} // namespace
