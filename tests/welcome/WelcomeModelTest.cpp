/*
 * Drives the welcome checklist's model with fake services and virtual time, so that polling and
 * queued checks run only when a test drains or advances the clock. A test sets what the fakes will
 * answer, calls the model, lets time pass and then reads the rows and notes back. The Finder check
 * is a callback from the fixture that counts its calls, which shows when the model asks and when
 * it holds back. The last tests swap in a desktop without synthetic keys and split shortcut text
 * into keycaps.
 */
#include "welcome/WelcomeModel.h"

#include "fakes/FakeAXTree.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/RecordingKeyEvents.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"
#include "welcome/Welcome.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The services are installed in `SetUp` and removed in `TearDown`, before the fakes they point to
// are destroyed. `dispatch` and `clock` share one virtual time, so timers and the current time
// move together.
class WelcomeModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_installed.emplace([this](platform::Services &s) {
            s.defaults = &store;
            s.notifications = &centre;
            s.loginItems = &login;
            s.accessibility = &ax;
            s.dispatch = &time;
            s.clock = &time;
        });
    }
    void TearDown() override { m_installed.reset(); }

    // The callback keeps a pointer to the fixture and reads `finderAnswer` when it is called, so a
    // test can change the answer after the model is made. `asked` stays true once any call was
    // allowed to ask the user.
    WelcomeModel::FinderCheck check()
    {
        return [this](bool ask) {
            ++checks;
            asked = asked || ask;
            return finderAnswer;
        };
    }

    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeLoginItems login;
    fakes::FakeAccessibility ax;
    fakes::VirtualTime time;
    // Built from `store`, so it must be declared after it. It is made before `SetUp` runs and
    // therefore gets its defaults directly.
    AppSettings settings{store.standard()};
    // Empty means undetermined, which is neither allowed nor refused.
    std::optional<bool> finderAnswer;
    int checks = 0;
    bool asked = false;

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST_F(WelcomeModelTest, AGrantTurnsItsRowDoneWithinOneSecond)
{
    ax.trusted = false;
    WelcomeModel model(settings, check());
    model.start();
    time.drain();
    EXPECT_FALSE(model.accessibility());
    EXPECT_FALSE(model.openAtLogin());

    ax.trusted = true;
    login.current = platform::LoginItems::Status::enabled;
    // Two halves add up to one polling interval: after 0.5 seconds the old state still shows, and
    // at 1.0 both rows turn done in the same poll.
    time.advance(0.5);
    EXPECT_FALSE(model.accessibility());
    time.advance(0.5);
    EXPECT_TRUE(model.accessibility());
    EXPECT_TRUE(model.openAtLogin());

    // Stopped: no more polling.
    model.stop();
    // Trust is withdrawn after the stop, so a poll still running would turn the row back within
    // these three seconds.
    ax.trusted = false;
    time.advance(3);
    EXPECT_TRUE(model.accessibility());
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST_F(WelcomeModelTest, TheFinderCheckNeverRunsTwiceAtOnce)
{
    WelcomeModel model(settings, check());
    // The check queued by the first refresh has not answered yet: more refreshes add none.
    model.refresh();
    model.refresh();
    EXPECT_TRUE(model.checking());
    time.drain();
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(model.checking());
    // With the first answer in, a refresh may queue a check again, which makes two in total.
    model.refresh();
    time.drain();
    EXPECT_EQ(checks, 2);
}

TEST_F(WelcomeModelTest, AnUndeterminedAnswerKeepsTheStoredValue)
{
    // `finderAnswer` is still empty here, so the check runs but decides nothing, and the stored
    // true has to survive in both the model and the store.
    store.values().setObject(WelcomeModel::finderKey, true);
    WelcomeModel model(settings, check());
    time.drain();
    EXPECT_TRUE(model.finder());
    EXPECT_TRUE(store.values().object(WelcomeModel::finderKey).toBool());

    // A definite answer does replace the stored value.
    finderAnswer = false;
    model.refresh();
    time.drain();
    EXPECT_FALSE(model.finder());
    EXPECT_FALSE(store.values().object(WelcomeModel::finderKey).toBool());

    // Allowing asks, and is not held back by a poll's check.
    finderAnswer = true;
    // The refresh leaves a check waiting that may not ask. If `allowFinder` were dropped as a
    // duplicate of it, `asked` would stay false.
    model.refresh();
    model.allowFinder();
    time.drain();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(model.finder());
}

TEST_F(WelcomeModelTest, AllowSaysWhatItDidWhereNoSettingsPageExists)
{
    // Stands for whether accessibility will also be on at later logins; the model reads it through
    // its third argument.
    bool keptOn = false;
    ax.trusted = false;
    WelcomeModel model(settings, check(), [&] { return keptOn; });
    time.drain();
    model.allowAccessibility();
    EXPECT_TRUE(ax.trustRequested);
    EXPECT_TRUE(model.accessibilityNote().startsWith("The accessibility bus could not be turned on."));
    // Trust now and `keptOn` are separate facts, and the note claims "at every login" with both of
    // them true.
    ax.trusted = true;
    keptOn = true;
    model.allowAccessibility();
    EXPECT_TRUE(model.accessibility());
    EXPECT_EQ(model.accessibilityNote(), "Accessibility is on now and at every login.");

    // Refused after asking: this desktop has no page to allow it in, so the row says why. A
    // poll's refusal says nothing.
    finderAnswer = false;
    // The same refusal is given twice, first to a poll and then to `allowFinder`; only the second
    // leaves a note.
    model.refresh();
    time.drain();
    EXPECT_TRUE(model.finderNote().isEmpty());
    model.allowFinder();
    time.drain();
    EXPECT_FALSE(model.finder());
    EXPECT_TRUE(model.finderNote().contains("accessibility bus")) << model.finderNote().toStdString();
}

TEST_F(WelcomeModelTest, ALoginFailureShowsTheErrorAndTheRealState)
{
    WelcomeModel model(settings, check());
    // The row shows the state read back from the login items and not the one requested, so it
    // stays off after the failure. The next success clears the error.
    login.failWith = QStringLiteral("No autostart folder.");
    model.setOpenAtLogin(true);
    EXPECT_EQ(model.loginError(), QString("No autostart folder."));
    EXPECT_FALSE(model.openAtLogin());
    login.failWith.reset();
    model.setOpenAtLogin(true);
    EXPECT_FALSE(model.loginError());
    EXPECT_TRUE(model.openAtLogin());
}

// A desktop that runs the hotkey as a command and sends no synthetic keys (a Wayland session):
// the checklist says what to do about the shortcut and why the selection cannot be read.
class CommandRegistrar final : public platform::HotKeyRegistrar
{
public:
    qint32 installHandler(Handler) override { return 0; }
    Result registerHotKey(quint32, quint32, quint32, quint32) override { return {0, 1}; }
    void unregisterHotKey(quint64) override {}
    std::optional<DesktopShortcut> desktopShortcut(quint32, quint32 modifiers) override
    {
        // The last field tells whether the shortcut is set, by comparing the modifiers asked for
        // with those last bound. The key is ignored. `bound` starts at 0, so a hotkey with
        // modifiers counts as not set until it is bound.
        return DesktopShortcut{"GNOME", "'k' --show-panel", {}, true, bound == modifiers};
    }
    bool bindDesktopShortcut(quint32, quint32 modifiers) override
    {
        bound = modifiers;
        return true;
    }
    quint32 bound = 0;
};

TEST_F(WelcomeModelTest, AWaylandSessionSaysWhatIsUnavailableAndSetsTheShortcutOnAClick)
{
    WelcomeModel plain(settings, check());
    plain.refresh();
    EXPECT_TRUE(plain.selectionNote().isEmpty());
    EXPECT_TRUE(plain.shortcutNote().isEmpty()) << "X11: Kestrin grabs the hotkey itself";

    fakes::RecordingKeyEvents keys;
    keys.isAvailable = false;
    CommandRegistrar registrar;
    // Starts from a copy of the installed services, so the fixture's other fakes stay in place and
    // just these two are replaced.
    platform::Services s = platform::services();
    s.keyEvents = &keys;
    s.hotKeyRegistrar = &registrar;
    platform::install(s);
    WelcomeModel model(settings, check());
    model.refresh();
    EXPECT_EQ(model.selectionNote(), WelcomeModel::noSelectionNote);
    EXPECT_TRUE(model.shortcutNote().contains("GNOME's keyboard settings"));
    EXPECT_FALSE(model.shortcutDone());
    EXPECT_TRUE(model.shortcutBindable());
    model.bindShortcut();
    // The model must bind the hotkey from the settings; with other modifiers the registrar would
    // still report it as not set.
    EXPECT_EQ(registrar.bound, settings.hotKeyModifiers());
    EXPECT_TRUE(model.shortcutDone());
    EXPECT_FALSE(model.shortcutBindable());
}

TEST(WelcomeKeycapsTest, OneKeycapPerModifierAndOneForTheKey)
{
    // Splitting at each plus sign is not enough: "Ctrl++" must give the plus key itself, not empty
    // caps. Spaces do not separate, so "Page Down" stays one cap.
    const std::pair<QString, QStringList> cases[] = {
        {"Ctrl+Alt+M", {"Ctrl", "Alt", "M"}},
        {"Ctrl+Space", {"Ctrl", "Space"}},
        {"Shift+Super+Page Down", {"Shift", "Super", "Page Down"}},
        {"Ctrl++", {"Ctrl", "+"}},
        {"F5", {"F5"}},
    };
    for (const auto &[text, caps] : cases)
        EXPECT_EQ(Welcome::keycaps(text), caps) << text.toStdString();
}

} // namespace
