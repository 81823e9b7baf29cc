/*
 * Drives the settings view model against fake services and checks what it shows, what it stores
 * and in which order. The fixture installs the fakes, shares one AppSettings between test and view
 * model, and records the stored hotkey at every settings notification, so both the order and the
 * absence of writes can be seen. Hooks stand in for the folder choosers, the beep and the
 * accessibility setting. The tests cover hotkey recording, login item, folder lists, mirror pairs
 * and accessibility, followed by small checks of the texts and rules used beside them.
 */
#include "settings/SettingsVM.h"

#include "fakes/FakeAXTree.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeHotKeyRegistrar.h"
#include "fakes/FakeKeyboard.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "hotkey/HotKey.h"
#include "platform/NotificationCenter.h"
#include "settings/AddMirrorSheet.h"
#include "settings/AppSettings.h"
#include "settings/HotKeyText.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

// With nothing stored, these modifiers together with keyM are the hotkey that the settings report,
// so many tests below use the pair as the starting state.
constexpr quint32 ctrlAlt = HotKey::control | HotKey::option;
// Codes in the hotkey's own numbering, not Qt::Key values. The same numbering has 49 for Space and
// 36 for Return in the table of HotkeyTextUsesTheDesktopsNames.
constexpr quint32 keyK = 40, keyM = 46, keyEscape = 53;

// Records what each hotkey notification saw: the stored code and modifiers at that moment.
struct Seen
{
    quint32 code, mods;
    bool operator==(const Seen &) const = default;
};

class SettingsVMTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // HotKey keeps static state, such as primaryUnavailable, which one test sets. Resetting
        // before and after each test keeps it from leaking into the next.
        HotKey::resetForTesting();
        m_installed.emplace([this](platform::Services &s) {
            s.defaults = &store;
            s.notifications = &centre;
            s.workspace = &workspace;
            s.hotKeyRegistrar = &registrar;
            s.keyboard = &keyboard;
            s.loginItems = &login;
            s.accessibility = &ax;
            s.dispatch = &time;
            s.clock = &time;
        });
        // The observer does not look at which setting changed, so an entry stands for a settings
        // notification of whatever kind. The folder and mirror tests use the size of the list to
        // show that nothing was written.
        centre.observe(AppSettings::didChange, nullptr, [this] {
            seen.push_back({settings.hotKeyCode(), settings.hotKeyModifiers()});
        });
    }
    void TearDown() override
    {
        m_installed.reset();
        HotKey::resetForTesting();
    }

    SettingsVM::Hooks hooks()
    {
        SettingsVM::Hooks h;
        // Reads the member when the hook runs, so a test can change the chosen folders after the
        // view model is built. The accessibility hook below works the same way.
        h.chooseFolders = [this] { return chosen; };
        h.chooseFolder = [] { return QString(); };
        h.beep = [this] { ++beeps; };
        h.keepAccessibilityOn = [this] { return keepsAccessibility; };
        return h;
    }

    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeWorkspace workspace;
    fakes::FakeHotKeyRegistrar registrar;
    fakes::FakeKeyboard keyboard;
    fakes::FakeLoginItems login;
    fakes::FakeAccessibility ax;
    fakes::VirtualTime time;
    // Built from the store, so it must stay declared after it.
    AppSettings settings{store.standard()};
    std::vector<Seen> seen;
    QStringList chosen;
    int beeps = 0;
    bool keepsAccessibility = true;

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST_F(SettingsVMTest, RefreshReadsTheStoreAndTheSystem)
{
    SettingsVM vm(settings, hooks());
    EXPECT_EQ(vm.hotkeyText(), "Ctrl+Alt+M");
    EXPECT_FALSE(vm.launchAtLogin());

    settings.setCustomLocations({"/data/a", "/data/b"});
    settings.setExcludedFolders({"/data/a/old"});
    settings.setMirroredFolders({{"/cloud/w", "/w"}});
    settings.setHotKeyCode(keyK);
    login.current = platform::LoginItems::Status::enabled;
    ax.trusted = false;
    int changes = 0;
    // Connected after the settings were changed, so the count covers refresh() alone: one signal
    // for the whole update, not one for each field.
    QObject::connect(&vm, &SettingsVM::changed, [&] { ++changes; });
    vm.refresh();
    EXPECT_EQ(vm.hotkeyText(), "Ctrl+Alt+K");
    EXPECT_EQ(vm.locations(), QStringList({"/data/a", "/data/b"}));
    EXPECT_EQ(vm.excluded(), QStringList({"/data/a/old"}));
    ASSERT_EQ(vm.mirrored().size(), 1u);
    EXPECT_EQ(vm.mirrored()[0].target, "/w");
    EXPECT_TRUE(vm.launchAtLogin());
    EXPECT_FALSE(vm.trusted());
    EXPECT_FALSE(vm.fullDiskAccess()); // no such database on this system
    EXPECT_EQ(changes, 1);
}

// A settings file edited by hand: values of the wrong type read as the defaults, and reading
// them writes nothing back.
TEST_F(SettingsVMTest, HandEditedValuesShowDefaultsAndAreNotOverwritten)
{
    store.values().setObject("customLocations", "not a list");
    // One element of the wrong type spoils the whole list: "/ok" is not kept, and the excluded
    // folders read as empty.
    store.values().setObject("excludedFolders", QVariantList{"/ok", 7});
    store.values().setObject("hotKeyCode", "M");
    store.values().setObject("mirroredFolders", QVariantList{});
    // Taken after the setup has stored its values, so any difference later comes from the view
    // model.
    const int writes = store.values().writes();
    SettingsVM vm(settings, hooks());
    vm.refresh();
    EXPECT_TRUE(vm.locations().isEmpty());
    EXPECT_TRUE(vm.excluded().isEmpty());
    EXPECT_TRUE(vm.mirrored().empty());
    EXPECT_EQ(vm.hotkeyText(), "Ctrl+Alt+M");
    EXPECT_EQ(store.values().writes(), writes);
    EXPECT_EQ(store.values().object("customLocations").toString(), "not a list");
}

TEST_F(SettingsVMTest, RecordingKeysWithoutAModifierBeepsAndGoesOn)
{
    SettingsVM vm(settings, hooks());
    vm.startRecording();
    // The return value says that the key was consumed, not that it was accepted. A refused key
    // must not reach the window either while recording goes on.
    EXPECT_TRUE(vm.recordKey(keyK, 0));
    EXPECT_TRUE(vm.recordKey(keyK, HotKey::shift)); // Shift alone is not enough
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(vm.recording());
    EXPECT_TRUE(seen.empty());

    // Escape needs no modifier: it ends the recording without an error and without a write, so the
    // stored hotkey is still M.
    EXPECT_TRUE(vm.recordKey(keyEscape, 0));
    EXPECT_FALSE(vm.recording());
    EXPECT_FALSE(vm.hotkeyError());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(settings.hotKeyCode(), keyM);
}

TEST_F(SettingsVMTest, ANewCombinationIsTestedAndWrittenCodeFirst)
{
    SettingsVM vm(settings, hooks());
    vm.startRecording();
    // Different from the stored Ctrl+Alt, so the two notifications can be told apart: the first
    // sees the new code with the old modifiers, the second sees both new.
    const quint32 mods = HotKey::control | HotKey::shift | HotKey::command;
    EXPECT_TRUE(vm.recordKey(keyK, mods));
    EXPECT_FALSE(vm.recording());
    EXPECT_FALSE(vm.hotkeyError());
    // Two writes, two notifications: the code first, then the modifiers.
    EXPECT_EQ(seen, (std::vector<Seen>{{keyK, ctrlAlt}, {keyK, mods}}));
    // The modifiers appear in a fixed order, with command shown as Super.
    EXPECT_EQ(vm.hotkeyText(), "Ctrl+Shift+Super+K");
    EXPECT_TRUE(registrar.grabs.empty()); // the test registration was undone
}

TEST_F(SettingsVMTest, TheCurrentHotkeyAgainSkipsTheTestAndWritesBoth)
{
    registrar.taken.insert({keyM, ctrlAlt}); // a test registration would fail
    SettingsVM vm(settings, hooks());
    vm.startRecording();
    EXPECT_TRUE(vm.recordKey(keyM, ctrlAlt));
    EXPECT_FALSE(vm.hotkeyError());
    // Both values are written even though they equal the stored ones, hence two entries with the
    // same content.
    EXPECT_EQ(seen, (std::vector<Seen>{{keyM, ctrlAlt}, {keyM, ctrlAlt}}));
}

TEST_F(SettingsVMTest, ATakenCombinationShowsTheMessageAndKeepsTheHotkey)
{
    // A combination is taken as a pair of code and modifiers, so K with other modifiers would
    // still be free.
    registrar.taken.insert({keyK, HotKey::control});
    SettingsVM vm(settings, hooks());
    vm.startRecording();
    EXPECT_TRUE(vm.recordKey(keyK, HotKey::control));
    EXPECT_FALSE(vm.recording());
    EXPECT_EQ(vm.hotkeyError(),
              QString("This shortcut is used by another app. Choose a different one."));
    EXPECT_EQ(vm.hotkeyProblem(), *vm.hotkeyError());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(settings.hotKeyCode(), keyM);
    // A new recording clears the message.
    vm.startRecording();
    EXPECT_FALSE(vm.hotkeyError());
}

TEST_F(SettingsVMTest, ALaunchFailureKeepsShowingUntilANewHotkeyIsRecorded)
{
    // Stands for a hotkey that could not be registered at launch. No recording has failed in this
    // view model, yet the problem text must already show.
    HotKey::primaryUnavailable = true;
    SettingsVM vm(settings, hooks());
    EXPECT_EQ(vm.hotkeyProblem(), SettingsVM::shortcutTaken);
    vm.startRecording();
    // Cancelling sets no new hotkey, so the launch problem is still true. Only the accepted
    // combination further down clears it.
    vm.recordKey(keyEscape, 0);
    EXPECT_EQ(vm.hotkeyProblem(), SettingsVM::shortcutTaken);
    vm.startRecording();
    vm.recordKey(keyK, ctrlAlt);
    EXPECT_EQ(vm.hotkeyProblem(), QString());
}

// Our own grab would take the current combination before the window sees it: it is released
// while recording and grabbed again after, however recording ends.
TEST_F(SettingsVMTest, OwnGrabIsReleasedWhileRecording)
{
    int presses = 0;
    // A live hotkey of the application, holding one grab on the same combination that the user
    // might record again.
    HotKey hotKey(keyM, ctrlAlt, [&] { ++presses; });
    ASSERT_EQ(registrar.grabs.size(), 1u);
    {
        SettingsVM vm(settings, hooks());
        vm.startRecording();
        EXPECT_TRUE(registrar.grabs.empty());
        vm.recordKey(keyEscape, 0);
        EXPECT_EQ(registrar.grabs.size(), 1u);
        // Left running on purpose: the end of the block destroys the view model, which has to
        // bring the grab back without Escape or an accepted key.
        vm.startRecording();
        EXPECT_TRUE(registrar.grabs.empty());
    } // the view model goes away while recording
    ASSERT_EQ(registrar.grabs.size(), 1u);
    EXPECT_EQ(registrar.press(keyM, ctrlAlt), 0);
    // Runs the work waiting on the virtual dispatch queue before the presses are counted.
    time.drain();
    EXPECT_EQ(presses, 1);
}

TEST_F(SettingsVMTest, KeyMonitorTakesTheWindowsKeysOnlyWhileRecording)
{
    SettingsVM vm(settings, hooks());
    // A plain window without any link to the view model. Its keys can end the recording only if
    // the view model watches the events of the whole application.
    QWindow window;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent before recording starts, when the view model has no use for it. The same event ends the
    // recording further down.
    QCoreApplication::sendEvent(&window, &escape);
    vm.startRecording();
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(&window, &control); // a modifier alone waits for the key
    EXPECT_TRUE(vm.recording());
    EXPECT_EQ(beeps, 0);
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(vm.recording());
}

TEST_F(SettingsVMTest, LaunchAtLoginShowsTheErrorAndTheRealState)
{
    SettingsVM vm(settings, hooks());
    login.failWith = QStringLiteral("The autostart folder is not writable.");
    vm.setLaunchAtLogin(true);
    EXPECT_EQ(vm.loginError(), QString("The autostart folder is not writable."));
    // The switch follows the state the system reports, not the one asked for, so it stays off
    // after the failure.
    EXPECT_FALSE(vm.launchAtLogin());

    login.failWith.reset();
    vm.setLaunchAtLogin(true);
    EXPECT_FALSE(vm.loginError());
    EXPECT_TRUE(vm.launchAtLogin());
    vm.setLaunchAtLogin(false);
    EXPECT_FALSE(vm.launchAtLogin());
    // The failed attempt is listed too, which is why register appears twice.
    EXPECT_EQ(login.calls, (std::vector<QString>{"register", "register", "unregister"}));
}

TEST_F(SettingsVMTest, FolderListsAddInOrderWithoutDuplicatesAndRemove)
{
    settings.setCustomLocations({"/data/b"});
    SettingsVM vm(settings, hooks());
    // "/data/b" is already in the list, so it keeps its place and the other two are appended in
    // the chooser's order: b, c, a.
    chosen = {"/data/c", "/data/b", "/data/a"};
    vm.add(SettingsVM::PathListKind::customLocations);
    EXPECT_EQ(settings.customLocations(), QStringList({"/data/b", "/data/c", "/data/a"}));
    EXPECT_EQ(vm.locations(), settings.customLocations());

    chosen = {"/data/x"};
    vm.add(SettingsVM::PathListKind::excludedFolders);
    EXPECT_EQ(vm.excluded(), QStringList({"/data/x"}));

    // A cancelled chooser writes nothing.
    chosen.clear();
    const std::size_t notified = seen.size();
    vm.add(SettingsVM::PathListKind::customLocations);
    EXPECT_EQ(seen.size(), notified);

    // Stored past the view model, with a duplicate and without "/data/a". Removing "/data/b"
    // leaves just "/data/c": both copies go, and the list is taken from the store, since the one
    // shown before would have left "/data/a" as well.
    store.values().setObject("customLocations", QVariantList{"/data/b", "/data/c", "/data/b"});
    vm.remove("/data/b", SettingsVM::PathListKind::customLocations);
    EXPECT_EQ(vm.locations(), QStringList({"/data/c"}));
    // A null path means that no row is selected, and nothing is removed.
    vm.remove(QString(), SettingsVM::PathListKind::customLocations);
    EXPECT_EQ(vm.locations(), QStringList({"/data/c"}));
}

TEST_F(SettingsVMTest, MirrorPairsAreAddedOnceAndRemoved)
{
    // Stores an empty list explicitly, so the sizes below count the added pairs alone.
    settings.setMirroredFolders({});
    SettingsVM vm(settings, hooks());
    vm.addMirror(MirrorPair{"/cloud/w", "/w"});
    const std::size_t notified = seen.size();
    vm.addMirror(MirrorPair{"/cloud/w", "/w"});
    EXPECT_EQ(seen.size(), notified); // an equal pair: no write
    // The same target with another source is a different pair, because two pairs are equal only
    // when both folders match.
    vm.addMirror(MirrorPair{"/cloud/x", "/w"});
    EXPECT_EQ(vm.mirrored().size(), 2u);
    // No selection, so both pairs stay.
    vm.removeMirror(std::nullopt);
    EXPECT_EQ(vm.mirrored().size(), 2u);
    vm.removeMirror(MirrorPair{"/cloud/w", "/w"});
    EXPECT_EQ(vm.mirrored(), (std::vector<MirrorPair>{{"/cloud/x", "/w"}}));
}

TEST(AddMirrorSheetTest, MessagesAndTheAddButton)
{
    // The source comes first in a pair and the target second, the reverse of the order in the
    // cases below.
    const std::vector<MirrorPair> existing{{"/cloud/w", "/w"}};
    struct Case
    {
        QString target, source;
        // An empty message does not mean that the pair can be added: while a folder is still
        // missing there is nothing to complain about, but the button stays off.
        std::optional<QString> message;
        bool canAdd;
    };
    // Nesting is refused in both directions. A source already used is refused even with a new
    // target, while "/cloud/w2" passes although its text begins with the existing "/cloud/w".
    const Case cases[] = {
        {"", "", std::nullopt, false},
        {"/w2", "", std::nullopt, false}, // one folder chosen
        {"", "/cloud/w2", std::nullopt, false},
        {"/w2", "/w2", QString("Choose two different folders."), false},
        {"/w2", "/w2/copy", QString("One folder can't be inside the other."), false},
        {"/w2/inner", "/w2", QString("One folder can't be inside the other."), false},
        {"/w2", "/cloud/w", QString("That copy is already mirrored."), false},
        {"/w2", "/cloud/w2", std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.target + " / " + c.source).toStdString());
        EXPECT_EQ(AddMirrorSheet::message(c.target, c.source, existing), c.message);
        EXPECT_EQ(AddMirrorSheet::canAdd(c.target, c.source, existing), c.canAdd);
    }
}

TEST_F(SettingsVMTest, GrantingAccessibilitySaysWhatItDid)
{
    // The fake records the request but stays untrusted, which gives the first of three outcomes:
    // not turned on, on until logout, and on at every login.
    ax.trusted = false;
    SettingsVM vm(settings, hooks());
    vm.grantAccessibility();
    EXPECT_TRUE(ax.trustRequested);
    EXPECT_TRUE(vm.accessibilityNote().startsWith("The accessibility bus could not be turned on."));
    ax.trusted = true;
    keepsAccessibility = false;
    vm.grantAccessibility();
    EXPECT_TRUE(vm.trusted());
    EXPECT_TRUE(vm.accessibilityNote().startsWith("Accessibility is on until you log out"));
    keepsAccessibility = true;
    vm.grantAccessibility();
    EXPECT_EQ(vm.accessibilityNote(), "Accessibility is on now and at every login.");
}

TEST_F(SettingsVMTest, HotkeyTextUsesTheDesktopsNames)
{
    // Option reads as Alt and command as Super. Shift comes before Super whichever way the flags
    // are combined.
    const std::pair<std::pair<quint32, quint32>, QString> cases[] = {
        {{keyM, ctrlAlt}, "Ctrl+Alt+M"},
        {{keyM, HotKey::command | HotKey::shift}, "Shift+Super+M"},
        {{49, HotKey::control}, "Ctrl+Space"},
        {{36, HotKey::option}, "Alt+Return"},
        {{123, HotKey::control}, "Ctrl+Left"},
        {{122, HotKey::command}, "Super+F1"},
    };
    for (const auto &[combo, text] : cases)
        EXPECT_EQ(HotKeyText::onScreen(combo.first, combo.second), text);
}

TEST(SettingsPathTest, HomeIsShortenedToTilde)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(SettingsVM::abbreviated(home + "/Work/a"), "~/Work/a");
    EXPECT_EQ(SettingsVM::abbreviated(home), "~");
    // The home path must end at a separator to count. With a home of "/home/u", the sibling
    // "/home/ux/a" begins with the same text but stays unshortened.
    EXPECT_EQ(SettingsVM::abbreviated(home + "x/a"), home + "x/a");
    EXPECT_EQ(SettingsVM::abbreviated("/srv/a"), "/srv/a");
}

} // namespace
