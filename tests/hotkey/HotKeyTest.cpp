/*
 * Exercises HotKey against a fake registrar, keyboard and virtual clock: registration, ids,
 * failures, removal, and the conversion of keys and modifiers. A press goes from the registrar to
 * the installed handler, which only queues the work; the callback runs when the test drains the
 * virtual time. HotKey keeps state shared between its objects, so the fixture resets it around
 * each test.
 */
#include "hotkey/HotKey.h"

#include "fakes/FakeHotKeyRegistrar.h"
#include "fakes/FakeKeyboard.h"
#include "fakes/LogLines.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/KeyEvents.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class HotKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        s.keyboard = &keyboard;
        s.hotKeyRegistrar = &registrar;
        installed.emplace(s);
        // Tests count on a fresh start: the first attempt gets id 1, and the first registration
        // installs the handler again.
        HotKey::resetForTesting();
    }
    void TearDown() override
    {
        // Comes before the fakes are uninstalled, so that the reset still runs against them and
        // not against the services that were there before.
        HotKey::resetForTesting();
        installed.reset();
    }
    // The id the service was given for the live registration of this combination.
    quint32 idOf(quint32 keyCode, quint32 modifiers)
    {
        for (const auto &[h, g] : registrar.grabs)
            if (g.keyCode == keyCode && g.modifiers == modifiers)
                return g.id;
        // Zero means that no live registration matches; the ids in these tests start at 1.
        return 0;
    }

    // Optional because the set can be filled only in SetUp. TearDown must empty it: members are
    // destroyed in reverse order, so otherwise the fakes below would be gone while still
    // installed.
    std::optional<fakes::ScopedServices> installed;
    fakes::VirtualTime vt;
    fakes::FakeKeyboard keyboard;
    fakes::FakeHotKeyRegistrar registrar;
    // Created with the fixture, so it notes the log's size before the test body runs and leaves
    // out what earlier tests wrote.
    fakes::LogLines log;
};

TEST_F(HotKeyTest, PressRunsTheHandlerLaterOnTheMainQueue)
{
    int runs = 0;
    HotKey hotKey(HotKey::defaultKeyCode, HotKey::defaultModifiers, [&] { ++runs; });
    ASSERT_TRUE(hotKey.isRegistered());
    EXPECT_EQ(hotKey.status(), 0);
    ASSERT_EQ(registrar.grabs.size(), 1u);
    EXPECT_EQ(registrar.grabs.begin()->second.keyCode, 46u);
    EXPECT_EQ(registrar.grabs.begin()->second.modifiers, 0x1800u);
    EXPECT_EQ(registrar.grabs.begin()->second.signature, HotKey::signature);

    // A result of 0 says that the event was handled, although the callback is still waiting in the
    // queue.
    EXPECT_EQ(registrar.press(46, 0x1800), 0);
    EXPECT_EQ(runs, 0) << "the handler must not run inside the event callback";
    vt.drain();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(vt.submissions().back(), "main");
}

TEST_F(HotKeyTest, EveryAttemptTakesAnIdAndFailuresAreLogged)
{
    // The fake refuses this combination with status 10, while the attempts before and after it
    // succeed.
    registrar.taken = {{49, 0x1900}};
    HotKey first(46, 0x1800, [] {});
    HotKey taken(49, 0x1900, [] {});
    HotKey third(36, 0x0300, [] {});
    EXPECT_TRUE(first.isRegistered());
    EXPECT_FALSE(taken.isRegistered());
    EXPECT_EQ(taken.status(), 10);
    EXPECT_EQ(idOf(46, 0x1800), 1u);
    EXPECT_EQ(idOf(36, 0x0300), 3u) << "the failed attempt still consumed id 2";
    EXPECT_EQ(log.lines(), QStringList{"hotkey: could not register ⌃⌥⌘Space (status 10)"});
    EXPECT_EQ(registrar.installs, 1) << "the application handler is installed once";
}

TEST_F(HotKeyTest, ForeignSignatureAndRemovedIdAreNotHandled)
{
    int runs = 0;
    HotKey hotKey(46, 0x1800, [&] { ++runs; });
    const quint32 id = idOf(46, 0x1800);
    // The id is live here, so only the signature can cause the refusal.
    EXPECT_EQ(HotKey::handleHotKeyEvent(0x41424344, id), platform::HotKeyRegistrar::eventNotHandled);
    hotKey.unregister();
    EXPECT_TRUE(registrar.grabs.empty());
    // Now the signature is right but the id has been removed, as for an event that arrives after
    // unregistering.
    EXPECT_EQ(HotKey::handleHotKeyEvent(HotKey::signature, id), platform::HotKeyRegistrar::eventNotHandled);
    hotKey.unregister(); // a second call changes nothing
    vt.drain();
    EXPECT_EQ(runs, 0);
}

TEST_F(HotKeyTest, DestructionUnregisters)
{
    quint32 id = 0;
    {
        HotKey hotKey(46, 0x1800, [] {});
        // Read inside the scope, because the registration that holds the id disappears with the
        // object.
        id = idOf(46, 0x1800);
    }
    EXPECT_TRUE(registrar.grabs.empty());
    EXPECT_EQ(HotKey::handleHotKeyEvent(HotKey::signature, id), platform::HotKeyRegistrar::eventNotHandled);
}

TEST_F(HotKeyTest, FailedInstallationFailsTheAttemptAndIsRetried)
{
    // With a status other than 0 the fake does not keep the handler. The hotkey must then stop
    // before registering and report the installation's status as its own.
    registrar.installStatus = -50;
    HotKey failed(46, 0x1800, [] {});
    EXPECT_FALSE(failed.isRegistered());
    EXPECT_EQ(failed.status(), -50);
    EXPECT_TRUE(registrar.grabs.empty()) << "no registration without the handler";
    // Two lines for one attempt: the installation reports its failure, then the registration that
    // depended on it.
    EXPECT_EQ(log.lines(), (QStringList{"hotkey: InstallEventHandler failed (-50)",
                                        "hotkey: could not register ⌃⌥M (status -50)"}));

    registrar.installStatus = 0;
    HotKey retried(46, 0x1800, [] {});
    HotKey another(36, 0, [] {});
    EXPECT_TRUE(retried.isRegistered());
    EXPECT_TRUE(another.isRegistered());
    // One failed installation and one retry; the third hotkey uses the handler that the second one
    // installed.
    EXPECT_EQ(registrar.installs, 2);
}

TEST_F(HotKeyTest, StatusZeroWithoutHandleIsAFailure)
{
    int calls = 0;
    // This constructor takes the registering function from the test, which allows an answer the
    // fake registrar never gives: success without a handle. Without a handle nothing could be
    // unregistered later, so the hotkey must not count as registered even though its status stays
    // 0.
    HotKey hotKey(46, 0x1800,
                  [&](quint32, quint32, quint32) -> std::pair<qint32, std::optional<quint64>> {
                      ++calls;
                      return {0, std::nullopt};
                  },
                  [] {});
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_EQ(hotKey.status(), 0);
    EXPECT_EQ(log.lines(), QStringList{"hotkey: could not register ⌃⌥M (status 0)"});
}

TEST_F(HotKeyTest, CanRegisterLeavesNothingBehind)
{
    registrar.taken = {{46, 0x1800}};
    EXPECT_TRUE(HotKey::canRegister(36, 0x0300));
    // The check registers for real and then gives the combination back, so no grab remains and a
    // press finds nothing to deliver.
    EXPECT_TRUE(registrar.grabs.empty());
    EXPECT_EQ(registrar.press(36, 0x0300), platform::HotKeyRegistrar::eventNotHandled);
    EXPECT_FALSE(HotKey::canRegister(46, 0x1800));
    EXPECT_EQ(log.lines(), QStringList{"hotkey: could not register ⌃⌥M (status 10)"});
}

TEST_F(HotKeyTest, DisplayStrings)
{
    fakes::FakeKeyboard::Table german = fakes::FakeKeyboard::usLayout();
    // Only the current layout gets this letter, so the expected "Ö" also shows that the text comes
    // from that layout and not from the ASCII-capable one.
    german[41] = "ö";
    keyboard.current = german;
    // Modifiers are sums of bits: 0x1000 is ⌃, 0x0800 ⌥, 0x0200 ⇧ and 0x0100 ⌘, so 0x1a00 reads
    // ⌃⌥⇧. In the last case 0x10000 + 46 is 65582; cut to 16 bits it would be 46 and wrongly show
    // as M.
    struct Case
    {
        quint32 code, modifiers;
        QString text;
    } cases[] = {
        {46, 0x1800, "⌃⌥M"},
        {49, 0x1900, "⌃⌥⌘Space"},
        {36, 0x0300, "⇧⌘↩"},
        {200, 0, "Key 200"},
        {10, 0x1000, "⌃Key 10"},   // a code the layout types nothing for
        {41, 0x0100, "⌘Ö"},        // the layout's own letter, upper-cased
        {114, 0, "?\u20DD"},        // Help
        {90, 0x1a00, "⌃⌥⇧F20"},    // modifiers always in this order
        {46, 0x1800 | 0x0001 | 0x4000, "⌃⌥M"}, // other bits are ignored
        {0x10000 + 46, 0, "Key 65582"},          // beyond the 16-bit key codes
    };
    for (const Case &c : cases)
        EXPECT_EQ(HotKey::displayString(c.code, c.modifiers), c.text) << c.code;
}

TEST_F(HotKeyTest, ModifierConversions)
{
    using namespace platform;
    EXPECT_EQ(HotKey::carbonModifiers(quint64(flagCommand)), 0x0100u);
    // Shift 0x0200 and option 0x0800 add up to 0x0a00.
    EXPECT_EQ(HotKey::carbonModifiers(quint64(flagShift | flagOption)), 0x0a00u);
    // The two extra bits have no counterpart in the result and must drop out.
    EXPECT_EQ(HotKey::carbonModifiers(quint64(flagControl | 0x10000 | 0x800000)), 0x1000u);
    EXPECT_EQ(HotKey::carbonModifiers(Qt::ControlModifier | Qt::AltModifier), 0x1800u);
    // Qt's Meta becomes the command bit 0x0100, which with shift 0x0200 makes 0x0300; the keypad
    // flag is ignored.
    EXPECT_EQ(HotKey::carbonModifiers(Qt::MetaModifier | Qt::ShiftModifier | Qt::KeypadModifier), 0x0300u);
}

} // namespace
