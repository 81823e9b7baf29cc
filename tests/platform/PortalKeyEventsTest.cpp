// Synthetic keys through the portal's remote desktop, against a stand-in portal on a private bus:
// whether it offers a keyboard (asked without waiting, also of a portal slow to answer or silent),
// the session's set-up, a refused or failed consent, keys in order with their modifiers released,
// and the session ended by the desktop.

#include "platform/linux/PortalKeyEvents.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

namespace {

using Consent = platform::KeyEvents::Consent;
using platform::wayland::PortalKeyEvents;

const QString portalPath = "/org/freedesktop/portal/desktop";

// The portal's remote desktop as far as Kestrin uses it. Every request answers through its
// Response signal, sent before the call's reply (as a portal that needs no dialog may).
class FakePortal final : public QDBusVirtualObject
{
public:
    uint deviceTypes = 1 | 2; // keyboard and pointer
    int typesDelayMs = 0;     // how long the device types take to come; below 0: never
    // Response codes of the three requests. 0 lets the set-up go on; a 1 from Start reads as
    // declined by the user and a 2 as a failure to start.
    uint createCode = 0, selectCode = 0, startCode = 0;
    // The bits Start hands back, numbered as in deviceTypes: 1 is a keyboard, 2 a pointer, so 2 is
    // a consent that succeeds without granting a keyboard.
    uint grantedDevices = 1;
    int failKeycode = -1; // a keycode whose press the portal rejects
    QStringList calls;    // methods in order
    QStringList keys;     // "kc:29+", "ks:0x61-"
    QVariantMap selectOptions;
    QString session;    // the session made by CreateSession
    QStringList closed; // sessions closed by their client

    // True tells QtDBus that the call is dealt with and that any reply is this method's business;
    // false lets it answer the caller with an error. A call for another property or an unknown
    // method ends as false.
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &c) override
    {
        const QString member = m.member();
        const QList<QVariant> args = m.arguments();
        if (m.interface() == "org.freedesktop.DBus.Properties" && member == "Get") {
            if (args.value(1).toString() != "AvailableDeviceTypes") return false;
            const QDBusMessage reply =
                m.createReply(QVariant::fromValue(QDBusVariant(deviceTypes)));
            // With a delay below 0 neither branch sends anything, yet the call still counts as
            // handled. The client then gets no error either and has to run into its own timeout.
            if (typesDelayMs == 0)
                c.send(reply);
            else if (typesDelayMs > 0)
                QTimer::singleShot(typesDelayMs, [c, reply] { c.send(reply); });
            return true;
        }
        if (m.interface() == "org.freedesktop.portal.Session" && member == "Close") {
            closed << m.path();
            c.send(m.createReply());
            return true;
        }
        if (m.interface() != "org.freedesktop.portal.RemoteDesktop") return false;
        // Key notifications are recorded here as well, so a test that compares the set-up calls
        // has to look before it sends keys.
        calls << member;
        // The unique name of the caller becomes a path element as the portal's rules for handles
        // want it: ":1.42" turns into "1_42".
        const QString sender = m.service().mid(1).replace('.', '_');
        const auto options = [&](int i) { return qdbus_cast<QVariantMap>(args.value(i)); };
        // Builds the request path from the caller's name and its handle_token, so a client can
        // work out the path and subscribe before it calls. One that subscribed after reading the
        // returned path would miss the Response, which goes out first.
        const auto answer = [&](const QVariantMap &opts, uint code, const QVariantMap &results) {
            const QString path =
                portalPath + "/request/" + sender + "/" + opts.value("handle_token").toString();
            QDBusMessage response =
                QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            response << code << results;
            c.send(response);
            c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            return true;
        };
        if (member == "CreateSession") {
            const QVariantMap opts = options(0);
            // Remembered so that key calls can be checked against it and tests can compare it with
            // the closed sessions. A later CreateSession overwrites it.
            session = portalPath + "/session/" + sender + "/" +
                      opts.value("session_handle_token").toString();
            return answer(opts, createCode, {{"session_handle", session}});
        }
        if (member == "SelectDevices") {
            selectOptions = options(1);
            return answer(selectOptions, selectCode, {});
        }
        // The options stand third here, after the session and the parent window; in SelectDevices
        // they follow the session directly, and in CreateSession they come first.
        if (member == "Start") return answer(options(2), startCode, {{"devices", grantedDevices}});
        if (member == "NotifyKeyboardKeycode" || member == "NotifyKeyboardKeysym") {
            // Keys must name the session made last; a client that kept an old handle gets an error
            // and nothing is added to keys.
            if (args.value(0).value<QDBusObjectPath>().path() != session) {
                c.send(m.createErrorReply("org.freedesktop.DBus.Error.AccessDenied", "session"));
                return true;
            }
            // Arguments are the session, options, code and state, where state 1 is a press and 0 a
            // release.
            const int code = args.value(2).toInt();
            const bool down = args.value(3).toUInt() == 1;
            // Only the press fails, and before it is recorded. The release of the same key is
            // still accepted, so the log can hold "kc:46-" with no "kc:46+" before it.
            if (down && code == failKeycode) {
                c.send(m.createErrorReply("org.freedesktop.DBus.Error.Failed", "no"));
                return true;
            }
            // Key positions are logged in decimal and keysyms in hexadecimal, so the press of
            // evdev key 29 is "kc:29+" and the release of the letter a is "ks:0x61-".
            keys << (member.endsWith("Keycode") ? QString("kc:%1").arg(code)
                                                : QString("ks:0x%1").arg(code, 0, 16)) +
                        (down ? "+" : "-");
            c.send(m.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString &) const override { return {}; }
};

class PortalKeyEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown still runs after a skip, with service null, which is why it tests the pointer.
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), "kestrin-test-portal"));
        ASSERT_TRUE(service->isConnected());
    }
    void TearDown() override
    {
        // The client goes first, while the bus and the portal's connection are still there.
        keys.reset();
        if (service) {
            // Calls that arrived after the test's last look are dropped while their connection
            // still exists: deleted with the portal after it, they would reach a freed one.
            service->unregisterObject(portalPath, QDBusConnection::UnregisterTree);
            QCoreApplication::removePostedEvents(&portal);
        }
        service.reset();
        // The connection is kept under its name by QtDBus. Without this the next test's
        // connectToBus would be given the old connection instead of one to its own bus.
        QDBusConnection::disconnectFromBus("kestrin-test-portal");
    }

    void servePortal()
    {
        ASSERT_TRUE(service->registerVirtualObject(portalPath, &portal, QDBusConnection::SubPath));
        ASSERT_TRUE(service->registerService("org.freedesktop.portal.Desktop"));
    }
    PortalKeyEvents &make(const QString &desktop = "GNOME", int callTimeout = 2000)
    {
        // A second make() in one test builds the new client before the old one is destroyed. The
        // count of changes runs on, so tests compare it with a value taken beforehand.
        keys = std::make_unique<PortalKeyEvents>(
            PortalKeyEvents::Options{bus.address(), desktop, callTimeout});
        keys->observeConsent([this] { ++changes; });
        return *keys;
    }
    Consent::State state() const { return keys->consent()->state; }
    // Asks whether a keyboard is offered and runs the event loop until the answer is there.
    static std::optional<bool> offered(PortalKeyEvents &k)
    {
        // The first call only sets the question going; its result is dropped because the answer
        // needs the event loop to run.
        k.offered();
        support::PrivateBus::runUntil([&] { return k.offered().has_value(); });
        return k.offered();
    }
    // Blocking calls go from another thread while this one serves the stand-in.
    template <class F> auto offThread(F f)
    {
        auto future = std::async(std::launch::async, f);
        EXPECT_TRUE(support::PrivateBus::runUntil(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return future.get();
    }
    bool grant()
    {
        // The wait below relies on the state being asking once this call returns; otherwise it
        // would end at once on the former state.
        keys->requestConsent();
        return support::PrivateBus::runUntil([&] { return state() != Consent::State::asking; }) &&
               state() == Consent::State::granted;
    }

    // Declared first and so destroyed last, after the connections and the client that use it.
    support::PrivateBus bus;
    std::unique_ptr<QDBusConnection> service;
    FakePortal portal;
    std::unique_ptr<PortalKeyEvents> keys;
    int changes = 0;
};

TEST_F(PortalKeyEventsTest, AsksOnlyWhenToldThenSendsKeysInOrderWithModifiersReleased)
{
    servePortal();
    PortalKeyEvents &k = make();
    EXPECT_EQ(offered(k), true);
    // Offered means that the portal has a keyboard to give; available needs a granted session as
    // well.
    EXPECT_FALSE(k.available());
    EXPECT_EQ(state(), Consent::State::off);
    EXPECT_TRUE(portal.calls.isEmpty()) << "nothing is asked before the user's click";
    EXPECT_FALSE(offThread([&] { return k.postKey(8, platform::flagCommand); }));
    EXPECT_TRUE(portal.keys.isEmpty());

    ASSERT_TRUE(grant());
    EXPECT_EQ(portal.calls, QStringList({"CreateSession", "SelectDevices", "Start"}));
    EXPECT_EQ(portal.selectOptions.value("types").toUInt(), 1u) << "the keyboard only";
    EXPECT_TRUE(k.available());
    EXPECT_GE(changes, 2) << "asking, then granted";
    EXPECT_TRUE(k.consent()->asksEachSession);
    EXPECT_EQ(k.consent()->desktop, "GNOME");

    // Ctrl+Shift+C by its key position (evdev 46), then Return alone, then text by keysyms.
    EXPECT_TRUE(
        offThread([&] { return k.postKey(8, platform::flagCommand | platform::flagShift); }));
    EXPECT_TRUE(offThread([&] { return k.postKey(36, 0); }));
    // The command flag arrives as 29, shift as 42 and key 8 as 46. Modifiers go down before the
    // key and come up after it in reverse order; key 36 without flags is just 28 down and up.
    EXPECT_EQ(portal.keys, QStringList({"kc:29+", "kc:42+", "kc:46+", "kc:46-", "kc:42-", "kc:29-",
                                        "kc:28+", "kc:28-"}));
    portal.keys.clear();
    EXPECT_TRUE(offThread([&] { return k.postText("A/"); }));
    // The capital A goes out as its own keysym 0x41, with no shift key around it.
    EXPECT_EQ(portal.keys, QStringList({"ks:0x41+", "ks:0x41-", "ks:0x2f+", "ks:0x2f-"}));

    // A character the layout lacks is not sent, and the text reads as not typed.
    portal.keys.clear();
    EXPECT_FALSE(offThread([&] { return k.postText(QString::fromUtf8("x\u8a9e")); }));
    EXPECT_EQ(portal.keys, QStringList({"ks:0x78+", "ks:0x78-"}));
}

TEST_F(PortalKeyEventsTest, AKeyThePortalRejectsStillHasItsModifiersReleased)
{
    servePortal();
    make();
    ASSERT_TRUE(grant());
    portal.failKeycode = 46;
    EXPECT_FALSE(
        offThread([&] { return keys->postKey(8, platform::flagCommand | platform::flagOption); }));
    EXPECT_EQ(portal.keys, QStringList({"kc:29+", "kc:56+", "kc:46-", "kc:56-", "kc:29-"}));
}

TEST_F(PortalKeyEventsTest, ARefusalLeavesNoKeysAndSaysWhy)
{
    struct Case
    {
        const char *name;
        uint createCode, selectCode, startCode, devices;
        QString reason;
        QStringList calls;
    } cases[] = {
        {"declined in the dialog",
         0,
         0,
         1,
         1,
         "The remote desktop request was declined.",
         {"CreateSession", "SelectDevices", "Start"}},
        {"failed at the start",
         0,
         0,
         2,
         1,
         "The desktop could not start a remote desktop session.",
         {"CreateSession", "SelectDevices", "Start"}},
        {"no session",
         2,
         0,
         0,
         1,
         "The desktop could not start a remote desktop session.",
         {"CreateSession"}},
        {"no keyboard granted",
         0,
         0,
         0,
         2,
         "The desktop granted no keyboard.",
         {"CreateSession", "SelectDevices", "Start"}},
    };
    servePortal();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        portal.calls.clear();
        portal.closed.clear();
        portal.createCode = c.createCode;
        portal.selectCode = c.selectCode;
        portal.startCode = c.startCode;
        portal.grantedDevices = c.devices;
        make();
        EXPECT_FALSE(grant());
        EXPECT_EQ(state(), Consent::State::refused);
        EXPECT_EQ(keys->consent()->reason, c.reason);
        EXPECT_EQ(portal.calls, c.calls);
        EXPECT_FALSE(keys->available());
        EXPECT_FALSE(offThread([&] { return keys->postKey(8, platform::flagCommand); }));
        EXPECT_TRUE(portal.keys.isEmpty());
        // With CreateSession itself refused there is no session to close. In the other cases Close
        // arrives through the event loop after the state has changed, so it has to be waited for.
        if (c.calls.size() > 1) { // the half-made session goes
            EXPECT_TRUE(support::PrivateBus::runUntil([&] { return !portal.closed.isEmpty(); }));
            EXPECT_EQ(portal.closed, QStringList{portal.session});
        }
    }
}

TEST_F(PortalKeyEventsTest, WithoutAPortalNothingIsOfferedAndAskingFailsWithTheReason)
{
    PortalKeyEvents &k = make("KDE");
    // Nobody owns the portal's name on this bus, so the outcome is a definite false and not an
    // answer still pending.
    EXPECT_EQ(offered(k), false);
    EXPECT_FALSE(k.consent()->asksEachSession);
    EXPECT_FALSE(grant());
    EXPECT_EQ(state(), Consent::State::refused);
    EXPECT_TRUE(k.consent()->reason.startsWith("The desktop's portal did not answer"))
        << k.consent()->reason.toStdString();
}

TEST_F(PortalKeyEventsTest, APortalWithoutKeyboardsIsNotOffered)
{
    portal.deviceTypes = 2; // a pointer only
    servePortal();
    EXPECT_EQ(offered(make()), false);
}

TEST_F(PortalKeyEventsTest, ASlowPortalIsAnsweredLaterAndASilentOneOffersNothingAtTheLimit)
{
    servePortal();
    // Counts turns of the event loop: if a question blocked the main thread, the 20 ms timer could
    // not fire.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    // The client's call timeout in milliseconds. The slow answer at 300 falls well inside it,
    // while the silent portal is given up on at 600.
    constexpr int limit = 600;
    struct Case
    {
        int delayMs;
        bool offered;
    };
    for (const Case c : {Case{300, true}, Case{-1, false}}) {
        portal.typesDelayMs = c.delayMs;
        PortalKeyEvents &k = make("GNOME", limit);
        // Taken after make(), so that only notifications from this client's answer are counted.
        const int before = changes;
        ticks = 0;
        QElapsedTimer clock;
        clock.start();
        // Asked first from another thread (the jump's), then from the main thread: neither
        // waits for the answer.
        if (c.offered) {
            EXPECT_EQ(std::async(std::launch::async, [&] { return k.offered(); }).get(),
                      std::nullopt);
        }
        EXPECT_EQ(k.offered(), std::nullopt) << c.delayMs;
        ASSERT_TRUE(support::PrivateBus::runUntil([&] { return k.offered().has_value(); }, 3000));
        EXPECT_EQ(k.offered(), c.offered) << c.delayMs;
        // A wait of 300 ms has room for about 15 ticks; 5 leaves slack for a busy machine.
        EXPECT_GE(ticks, 5) << c.delayMs;
        // Exactly one notification, although the question was put several times while the answer
        // was pending.
        EXPECT_EQ(changes, before + 1) << "the observers hear of the answer";
        if (c.delayMs < 0) {
            // At least 540 ms of the 600 must have passed, a margin for timers that fire slightly
            // early.
            EXPECT_GE(clock.elapsed(), limit * 9 / 10);
        }
    }
}

TEST_F(PortalKeyEventsTest, TheSessionEndsWhenTheDesktopClosesItOrTheUserTurnsItOff)
{
    servePortal();
    make();
    ASSERT_TRUE(grant());
    const int before = changes;
    // Sent from the portal's own connection on the session's path, which is where the client
    // listens for the end of its session.
    QDBusMessage closed =
        QDBusMessage::createSignal(portal.session, "org.freedesktop.portal.Session", "Closed");
    closed << QVariantMap();
    ASSERT_TRUE(service->send(closed));
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return state() == Consent::State::ended; }));
    EXPECT_GT(changes, before);
    EXPECT_EQ(keys->consent()->reason, "The desktop ended the remote desktop session.");
    EXPECT_FALSE(keys->available());
    EXPECT_FALSE(offThread([&] { return keys->postKey(36, 0); }));
    EXPECT_TRUE(portal.keys.isEmpty());

    // Asked again (the user's click), granted again; turned off, the session is closed.
    ASSERT_TRUE(grant());
    const QString second = portal.session;
    keys->endConsent();
    EXPECT_EQ(state(), Consent::State::off);
    EXPECT_FALSE(keys->available());
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return !portal.closed.isEmpty(); }));
    // Only the second session is listed: the one that the desktop ended itself is not closed again
    // by the client.
    EXPECT_EQ(portal.closed, QStringList{second});
}

TEST(PortalKeyEventsNames, DesktopsByTheirCurrentDesktopName)
{
    // The current desktop may be a list parted by colons, as in "ubuntu:GNOME", which has to come
    // out as GNOME. Of these desktops KDE alone does not ask anew each session.
    struct Case
    {
        QString current, name;
        bool asks;
    } cases[] = {
        {"GNOME", "GNOME", true},
        {"ubuntu:GNOME", "GNOME", true},
        {"KDE", "KDE", false},
        {"sway", "sway", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PortalKeyEvents::desktopName(c.current), c.name) << c.current.toStdString();
        EXPECT_EQ(PortalKeyEvents::asksEachSession(c.current), c.asks) << c.current.toStdString();
    }
}

} // namespace
