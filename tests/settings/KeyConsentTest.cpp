// The remote desktop row of the settings and Welcome windows: what each state of the desktop's
// session says, that only the user's click asks the desktop, and that the rows follow the
// desktop's answer and the session's end without a refresh of their own.

#include "settings/KeyConsent.h"

#include "fakes/FakeAXTree.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakePasteboard.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"
#include "settings/SettingsVM.h"
#include "welcome/WelcomeModel.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Consent = platform::KeyEvents::Consent;

// Keys that wait for the desktop's consent; the test plays the desktop.
class ConsentKeyEvents final : public platform::KeyEvents
{
public:
    // Nothing is typed; both post calls only report whether consent is granted at that moment.
    bool postKey(quint16, quint64) override { return available(); }
    bool postText(const QString &) override { return available(); }
    quint64 heldModifiers() override { return 0; }
    bool available() const override { return state.state == Consent::State::granted; }
    std::optional<Consent> consent() const override { return state; }
    void requestConsent() override
    {
        // The request stays in the asking state until the test calls answer(), so the waiting
        // state can be looked at.
        ++requests;
        answer(Consent::State::asking);
    }
    void endConsent() override
    {
        ++ends;
        answer(Consent::State::off);
    }
    void observeConsent(std::function<void()> onChange) override
    {
        observers.push_back(std::move(onChange));
    }
    // The state and reason are set before the observers run, so a callback that reads consent()
    // gets the new values. The observers run within this call, and a test can check the result on
    // its next line. Without a reason given, the previous one is cleared.
    void answer(Consent::State s, const QString &reason = {})
    {
        state.state = s;
        state.reason = reason;
        for (const auto &o : observers)
            o();
    }

    // The values are given by position. The third is the one that separates desktops which ask in
    // every session (true, as for GNOME) from those that do not (false, as for KDE below).
    Consent state{Consent::State::off, {}, true, "GNOME"};
    int requests = 0, ends = 0;
    std::vector<std::function<void()>> observers;
};

class KeyConsentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // `time` serves as both dispatcher and clock, so advancing it moves the clock and the
        // delayed work together.
        m_installed.emplace([this](platform::Services &s) {
            s.defaults = &store;
            s.notifications = &centre;
            s.loginItems = &login;
            s.accessibility = &ax;
            s.dispatch = &time;
            s.clock = &time;
            s.keyEvents = &keys;
            s.pasteboard = &pasteboard;
        });
    }
    void TearDown() override { m_installed.reset(); }
    // Reads the switch from the store and not from a view model, so it proves that the choice was
    // saved.
    bool stored() const { return settings.d().boolean(KeyConsent::settingKey); }

    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeLoginItems login;
    fakes::FakeAccessibility ax;
    fakes::VirtualTime time;
    fakes::FakePasteboard pasteboard;
    ConsentKeyEvents keys;
    AppSettings settings{store.standard()};

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST(KeyConsentRow, EachStateInWords)
{
    // Asking is offered in the three states where no session is running or pending: off, refused
    // and ended. While a request waits or after it is granted, canAsk is false, which prevents a
    // second request.
    struct Case
    {
        Consent::State state;
        QString reason, text;
        bool granted, canAsk;
    } cases[] = {
        {Consent::State::off, {}, "Off", false, true},
        {Consent::State::asking, {}, "Waiting for the desktop\u2026", false, false},
        {Consent::State::granted, {}, "On", true, false},
        {Consent::State::refused, "The remote desktop request was declined.", "Not allowed", false,
         true},
        {Consent::State::ended, "The desktop ended the remote desktop session.", "Ended", false,
         true},
    };
    for (const Case &c : cases) {
        const KeyConsent::Row row =
            KeyConsent::row(Consent{c.state, c.reason, true, "GNOME"}, true);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_TRUE(row.shown);
        EXPECT_EQ(row.state, c.text);
        EXPECT_EQ(row.granted, c.granted);
        EXPECT_EQ(row.canAsk, c.canAsk);
        EXPECT_EQ(row.problem, c.reason) << "the reason shows for a refusal and an end only";
    }
    EXPECT_FALSE(KeyConsent::row(std::nullopt, true).shown) << "keys that need no consent";
}

TEST(KeyConsentRow, GnomeSaysPlainlyThatItAsksEverySession)
{
    const auto gnome = KeyConsent::row(Consent{Consent::State::off, {}, true, "GNOME"}, false);
    EXPECT_TRUE(gnome.note.contains("GNOME asks again in every session"))
        << gnome.note.toStdString();
    EXPECT_TRUE(gnome.note.contains("\u201cRemote desktop\u201d"));
    // The desktop's name goes into the note, and the warning about every session must be gone once
    // the third value is false.
    const auto kde = KeyConsent::row(Consent{Consent::State::off, {}, false, "KDE"}, false);
    EXPECT_FALSE(kde.note.contains("every session")) << kde.note.toStdString();
    EXPECT_TRUE(kde.note.contains("KDE's remote desktop permission"));
    // In the platform's words: the shortcut keys as typed here, not as glyphs.
    EXPECT_TRUE(kde.note.contains("Ctrl+C")) << kde.note.toStdString();
    EXPECT_FALSE(kde.note.contains(u'⌘')) << kde.note.toStdString();
}

TEST_F(KeyConsentTest, OnlyTheUsersClickAsksAndTurningItOffEndsTheSession)
{
    settings.store(KeyConsent::settingKey, true); // switched on in an earlier run
    SettingsVM vm(settings);
    WelcomeModel welcome(settings, [](bool) { return std::optional<bool>(); });
    welcome.start();
    // Lets three virtual seconds pass, so that a request made by a delayed task or a poll would be
    // counted too.
    time.advance(3.0);
    EXPECT_EQ(keys.requests, 0) << "never asked at start, however the switch stands";
    // The saved switch and the session are separate things: the switch is on, yet no session
    // exists, so the row must still offer to ask.
    EXPECT_TRUE(vm.keyConsent().wanted);
    EXPECT_TRUE(vm.keyConsent().canAsk);

    vm.askKeyConsent();
    EXPECT_EQ(keys.requests, 1);
    EXPECT_TRUE(vm.keyConsent().asking);
    // No refresh is called between the answer and the checks, so both models must have followed
    // through their consent observers.
    keys.answer(Consent::State::granted);
    EXPECT_TRUE(vm.keyConsent().granted) << "the answer reaches the window by itself";
    EXPECT_TRUE(welcome.keyConsent().granted);

    // Switching off does three things at once: it saves false, ends the session exactly once and
    // brings the row back to "Off".
    vm.setKeyConsentWanted(false);
    EXPECT_FALSE(stored());
    EXPECT_EQ(keys.ends, 1);
    EXPECT_EQ(vm.keyConsent().state, "Off");
    welcome.stop();
}

TEST_F(KeyConsentTest, WelcomeAllowAsksAndTheEndOfTheSessionShowsItsReason)
{
    WelcomeModel welcome(settings, [](bool) { return std::optional<bool>(); });
    EXPECT_TRUE(welcome.keyConsent().shown);
    EXPECT_EQ(welcome.selectionNote(), WelcomeModel::keysNeededNote)
        << "the clipboard can be read: the permission is all that is missing";
    // One click both saves the switch and sends the request.
    welcome.allowKeys();
    EXPECT_TRUE(stored());
    EXPECT_EQ(keys.requests, 1);
    keys.answer(Consent::State::granted);
    EXPECT_TRUE(welcome.selectionNote().isEmpty());

    // The loss of the session must undo the grant in every place: the reason shows, asking is
    // offered again and the note about missing keys comes back.
    keys.answer(Consent::State::ended, "The desktop ended the remote desktop session.");
    EXPECT_FALSE(welcome.keyConsent().granted);
    EXPECT_EQ(welcome.keyConsent().problem, "The desktop ended the remote desktop session.");
    EXPECT_TRUE(welcome.keyConsent().canAsk);
    EXPECT_EQ(welcome.selectionNote(), WelcomeModel::keysNeededNote);

    // Where only a focused window of ours reads the clipboard (GNOME), the panel takes the
    // keyboard around the copy: the keys are still all that is missing.
    pasteboard.readable = false;
    // The flags of the fake pasteboard are plain fields whose change tells nobody, so the model
    // has to be refreshed by hand here, unlike after a consent change.
    welcome.refresh();
    EXPECT_EQ(welcome.selectionNote(), WelcomeModel::keysNeededNote);
    // Where it cannot be read at all, keys alone would not copy anything.
    pasteboard.readableFocused = false;
    welcome.refresh();
    // An unreadable clipboard takes precedence over missing keys: consent is still ended here, yet
    // the note no longer asks for it.
    EXPECT_EQ(welcome.selectionNote(), WelcomeModel::noSelectionNote);
}

} // namespace
