// The hotkey through the desktop portal's global shortcuts: the registrar against a portal of the
// test's own on a private bus, which answers through Request responses as the real one does and
// can bind the trigger asked for, another one, none, decline, answer late or never, while the
// main thread goes on; and the choice of the hotkey service in a Wayland session, where the
// portal's answer comes later.

#include "platform/linux/PortalHotKeyRegistrar.h"
#include "fakes/FakeHotKeyRegistrar.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/linux/ChosenHotKeyRegistrar.h"
#include "platform/qt/QtDispatch.h"
#include "support/PrivateBus.h"
#include "support/StandInService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// One shortcut as the portal's messages carry it, an id with a map of properties. The same type
// decodes the list given to BindShortcuts and encodes the list sent back in the Response.
struct FakeShortcut
{
    QString id;
    QVariantMap info;
};

} // namespace

// The macro specialises a template of Qt's, so it has to stand at global scope; that is why the
// unnamed namespace closes before it and opens again after it.
Q_DECLARE_METATYPE(FakeShortcut)

namespace {

// Writes the D-Bus structure (sa{sv}). The order of the two fields is the wire format, so it must
// match the reading operator below. Both operators live in the type's own namespace, where
// argument-dependent lookup finds them.
QDBusArgument &operator<<(QDBusArgument &a, const FakeShortcut &s)
{
    a.beginStructure();
    a << s.id << s.info;
    a.endStructure();
    return a;
}

// Reads the fields in the order they were written. QtDBus calls it through the type registration
// made in SetUp, for instance when a list of shortcuts is cast out of a message.
const QDBusArgument &operator>>(const QDBusArgument &a, FakeShortcut &s)
{
    a.beginStructure();
    a >> s.id >> s.info;
    a.endStructure();
    return a;
}

using platform::HotKeyRegistrar;
using platform::wayland::ChosenHotKeyRegistrar;
using platform::wayland::PortalHotKeyRegistrar;
namespace Shortcuts = platform::wayland::PortalShortcuts;

// Modifier bits, combined with OR: control | option is 0x1800.
constexpr quint32 control = 0x1000, option = 0x0800, shift = 0x0200, command = 0x0100;

// Root of the object tree the fake serves. Request and session objects are paths below it, not
// objects of their own, so one handler sees the calls to all of them.
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// xdg-desktop-portal's side of the conversation, answering on a thread of its own, at once or
// after a delay.
class FakePortal final : public QDBusVirtualObject
{
public:
    // What a bind comes to. asked echoes the preferred trigger, other reports a fixed different
    // one, nothing succeeds with an empty list, declined answers with code 1, and silent hands out
    // the request path but never sends its Response.
    enum class Bind { asked, other, nothing, declined, silent };

    // Set before the registrar asks.
    quint32 version = 1;
    // Read on each BindShortcuts call under the mutex. A test that changes it once the portal is
    // running does so through locked().
    Bind bind = Bind::asked;
    // In milliseconds. Zero sends the answer within the call that asked for it.
    int versionDelayMs = 0, bindDelayMs = 0; // how long the answers take

    // Grows over all binds of a test and is never cleared, so a test compares its size before and
    // after, or looks at the first entry after a single bind.
    std::vector<FakeShortcut> offered; // what BindShortcuts was given
    // Paths of the sessions created, of the sessions and requests that Close was called on, and
    // the application ids registered, each in order of arrival.
    QStringList sessions, closed, closedRequests, appIds;
    // Filled in by calls on the shortcuts interface, so activate() has a destination only after
    // the registrar has created a session.
    QString client; // the registrar's unique name

    // An empty answer: the tests call known members directly and need no description of the
    // object.
    QString introspect(const QString &) const override { return {}; }

    // Returns true once a call has been dealt with; false leaves it to QtDBus to answer with an
    // error. CreateSession and BindShortcuts are answered twice: the method reply names a request
    // object, and the outcome follows as a Response signal from that object.
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &connection) override
    {
        // Held for the whole call, because the test's thread reads and clears the same lists
        // through locked().
        std::lock_guard lock(mutex);
        const QString member = m.member(), iface = m.interface();
        const QVariantList args = m.arguments();
        if (iface == "org.freedesktop.DBus.Properties" && member == "Get") {
            // Version 0 plays a portal without a shortcuts backend: the property read fails as it
            // would for an unknown interface. value(0) yields an invalid variant, not a crash,
            // when the argument is absent.
            if (version == 0 || args.value(0).toString() != shortcutsInterface)
                connection.send(
                    m.createErrorReply(QDBusError::UnknownInterface, "no such interface"));
            else
                later(connection, m.createReply(QVariant::fromValue(QDBusVariant(version))),
                      versionDelayMs);
            return true;
        }
        // Registration of a host program's application id. The id is recorded so that a test can
        // check it was sent, and how often.
        if (iface == "org.freedesktop.host.portal.Registry" && member == "Register") {
            appIds << args.value(0).toString();
            connection.send(m.createReply());
            return true;
        }
        // The object's path is the session handle, so recording it tells which session was closed.
        if (iface == "org.freedesktop.portal.Session" && member == "Close") {
            closed << m.path();
            connection.send(m.createReply());
            return true;
        }
        // A Close on a request calls off an answer still awaited, here a bind that reached its
        // time limit.
        if (iface == "org.freedesktop.portal.Request" && member == "Close") {
            closedRequests << m.path();
            connection.send(m.createReply());
            return true;
        }
        if (iface != shortcutsInterface) return false;
        // For a received message service() is the sender's unique name, such as ":1.42". The
        // Response and Activated signals are addressed to it.
        client = m.service();
        // A unique name holds characters that an object path may not, so ":1.42" becomes the path
        // element "1_42".
        const QString sender = Shortcuts::senderElement(m.service());
        if (member == "CreateSession") {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            // The path follows from the sender and the caller's own token: sender ":1.42" with
            // token "t" gives /org/freedesktop/portal/desktop/request/1_42/t. A client can
            // therefore listen for the Response before it makes the call and cannot miss an early
            // one.
            const QString request =
                portalPath + "/request/" + sender + "/" + options.value("handle_token").toString();
            const QString session = portalPath + "/session/" + sender + "/" +
                                    options.value("session_handle_token").toString();
            sessions << session;
            // The reply goes out before the Response, so the caller learns the request path first.
            // With no delay both are sent within this one call.
            connection.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            // The session handle travels as a plain string in the results, unlike the request path
            // above, which is sent as an object path.
            respond(connection, m.service(), request, 0, {{"session_handle", session}});
            return true;
        }
        if (member == "BindShortcuts") {
            // Argument 1 is the list of shortcuts and argument 3 the options. The cast relies on
            // the list type having been registered with QtDBus in SetUp.
            const auto asked = qdbus_cast<QList<FakeShortcut>>(args.value(1));
            offered.insert(offered.end(), asked.begin(), asked.end());
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
            const QString request =
                portalPath + "/request/" + sender + "/" + options.value("handle_token").toString();
            // Sent in every mode, silent included, so that the registrar has a request it can
            // close when it stops waiting.
            connection.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            QList<FakeShortcut> bound;
            for (const FakeShortcut &s : asked) {
                // With asked, "CTRL+ALT+m" comes back unchanged. Otherwise the answer is
                // "Ctrl+Alt+K" whatever was requested, which shows whether the registrar reports
                // the portal's answer or its own wish.
                const QString trigger = bind == Bind::asked
                                            ? s.info.value("preferred_trigger").toString()
                                            : QStringLiteral("Ctrl+Alt+K");
                bound.append({s.id,
                              {{"description", s.info.value("description")},
                               {"trigger_description", trigger}}});
            }
            // The code stays 0 with an empty list, so success alone does not mean that a shortcut
            // was bound; the registrar has to look into the list.
            if (bind == Bind::nothing) bound.clear();
            // Declining is code 1 without results. Silent matches neither branch, so no Response
            // is sent and the registrar's own time limit has to end the wait.
            if (bind == Bind::declined)
                respond(connection, m.service(), request, 1, {}, bindDelayMs);
            else if (bind != Bind::silent)
                respond(connection, m.service(), request, 0,
                        {{"shortcuts", QVariant::fromValue(bound)}}, bindDelayMs);
            return true;
        }
        return false;
    }

    // The compositor saw the shortcut pressed.
    void activate(const QDBusConnection &connection, const QString &session, const QString &id)
    {
        // The signal comes from the portal's main path, not from the session's; the session is its
        // first argument. The receiver has to compare both session and id to know whether the
        // press is its own.
        QDBusMessage s =
            QDBusMessage::createTargetedSignal(client, portalPath, shortcutsInterface, "Activated");
        s << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234)
          << QVariantMap();
        connection.send(s);
    }

    // Runs f under the mutex and returns its result by value, so what a test gets is a copy it can
    // use after the lock is released. f must not call locked() again, since the mutex is not
    // recursive.
    template <typename F> auto locked(F f)
    {
        std::lock_guard lock(mutex);
        return f();
    }

private:
    // Sends at once, or from a timer on the calling thread, whose event loop must then be running.
    static void later(const QDBusConnection &connection, const QDBusMessage &m, int delayMs)
    {
        if (delayMs <= 0) {
            connection.send(m);
            return;
        }
        // Both are captured by value because the references are gone by the time the timer fires.
        // The fake goes on handling other calls meanwhile.
        QTimer::singleShot(delayMs, [connection, m] { connection.send(m); });
    }
    // Emits the outcome from the request's own path, to the one client that asked. Code 0 means
    // success; the tests use 1 for a declined bind.
    static void respond(const QDBusConnection &connection, const QString &to,
                        const QString &request, uint code, const QVariantMap &results,
                        int delayMs = 0)
    {
        QDBusMessage s = QDBusMessage::createTargetedSignal(
            to, request, "org.freedesktop.portal.Request", "Response");
        s << code << results;
        later(connection, s, delayMs);
    }

    // Guards the settings and records above, which the service's thread and the test's thread
    // share.
    std::mutex mutex;
};

// A private bus with the fake portal ready but not yet on it. A test sets the portal's behaviour,
// calls startPortal() if there is to be one, and then makes its registrars.
class PortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves the test body out, but TearDown still runs, so it has to cope with
        // a service that was never connected.
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        // Both the element and the list need registering before the first message with shortcuts
        // is read or written.
        qDBusRegisterMetaType<FakeShortcut>();
        qDBusRegisterMetaType<QList<FakeShortcut>>();
        ASSERT_TRUE(service.connect(bus.address()));
    }
    // The registrars go first, while the portal still serves the bus, and only then is the service
    // stopped.
    void TearDown() override
    {
        registrars.clear();
        service.stop();
    }

    // Separate from SetUp so that a test can set version and delays first, or leave the portal
    // out. SubPath lets the one virtual object receive calls to the request and session paths
    // under portalPath.
    void startPortal()
    {
        ASSERT_TRUE(
            service.start(portalPath, PortalHotKeyRegistrar::service, QDBusConnection::SubPath));
    }

    // No KDE daemon; the portal, asked for its version, offers shortcuts from version 1 on.
    static ChosenHotKeyRegistrar::Probes portalProbes(PortalHotKeyRegistrar &registrar)
    {
        // The registrar is captured by reference and must outlive the chooser that holds these
        // probes. A failed version query gives 0, which becomes false here.
        return {{},
                [&registrar](std::function<void(bool)> done) {
                    registrar.fetchVersion([done](quint32 v) { done(v >= 1); });
                },
                [] { return true; }};
    }
    // The short default limit, in milliseconds, keeps the case of a silent portal quick. The
    // fixture owns the registrar; the returned reference stays valid when more are made, because
    // the vector moves only the pointers.
    PortalHotKeyRegistrar &makeRegistrar(int bindTimeout = 300)
    {
        PortalHotKeyRegistrar::Options options;
        // Only positions 46 and 36 have a name. Any other gives an empty one, which stands for a
        // key that types nothing.
        options.keyName = [](quint16 key) -> QString {
            switch (key) {
            case 46:
                return "m";
            case 36:
                return "Return";
            default:
                return {};
            }
        };
        options.busAddress = bus.address();
        options.sessionTimeout = 2000;
        options.bindTimeout = bindTimeout;
        registrars.push_back(std::make_unique<PortalHotKeyRegistrar>(options));
        return *registrars.back();
    }

    // The registrar's answers, waited for on the event loop as the application's would come.
    static quint32 fetchVersion(PortalHotKeyRegistrar &registrar)
    {
        // An optional, because 0 is a real answer and has to differ from no answer yet.
        std::optional<quint32> v;
        registrar.fetchVersion([&](quint32 answer) { v = answer; });
        EXPECT_TRUE(support::PrivateBus::runUntil([&] { return v.has_value(); }));
        // No test expects 99, so a wait that ran out also fails the caller's comparison.
        return v.value_or(99);
    }
    // Turns the callback form into a plain call by running the event loop until the answer is
    // there. Without an answer the status is -100, which no test expects.
    static HotKeyRegistrar::Result bind(PortalHotKeyRegistrar &registrar, quint32 keyCode,
                                        quint32 modifiers, quint32 signature, quint32 id)
    {
        std::optional<HotKeyRegistrar::Result> r;
        registrar.registerHotKeyLater(keyCode, modifiers, signature, id,
                                      [&](HotKeyRegistrar::Result answer) { r = answer; });
        EXPECT_TRUE(support::PrivateBus::runUntil([&] { return r.has_value(); }));
        return r.value_or(HotKeyRegistrar::Result{-100, std::nullopt});
    }

    // The order matters: members are destroyed in reverse, so registrars go before the service,
    // the service before the portal it refers to, and the bus last.
    support::PrivateBus bus;
    FakePortal portal;
    support::StandInService service{portal, "kestrin-test-portal"};
    std::vector<std::unique_ptr<PortalHotKeyRegistrar>> registrars;
};

// Modifiers come out in the fixed order CTRL, ALT, SHIFT, LOGO, whatever the order of the OR:
// command | shift gives "SHIFT+LOGO+Return". Without a key name the trigger is empty, even when
// modifiers are set.
TEST(PortalShortcuts, TriggersAndRequestPathsAreWrittenThePortalsWay)
{
    EXPECT_EQ(Shortcuts::trigger("m", control | option), "CTRL+ALT+m");
    EXPECT_EQ(Shortcuts::trigger("Return", command | shift), "SHIFT+LOGO+Return");
    EXPECT_EQ(Shortcuts::trigger("F5", control | option | shift | command),
              "CTRL+ALT+SHIFT+LOGO+F5");
    EXPECT_EQ(Shortcuts::trigger("space", 0), "space");
    EXPECT_EQ(Shortcuts::trigger("", control), "");
    EXPECT_EQ(Shortcuts::senderElement(":1.42"), "1_42");
    EXPECT_EQ(Shortcuts::senderElement(":12.3456"), "12_3456");
}

// Follows one hotkey through its whole life: version, handler, bind, press, unregistering. It also
// checks that presses meant for others, or arriving after the end, do not reach the handler.
TEST_F(PortalTest, ABoundCombinationsPressRunsTheHandlerAndUnregisteringClosesItsSession)
{
    startPortal();
    PortalHotKeyRegistrar &registrar = makeRegistrar();
    EXPECT_EQ(fetchVersion(registrar), 1u);
    EXPECT_EQ(registrar.version(), 1u);
    std::vector<std::pair<quint32, quint32>> pressed;
    ASSERT_EQ(registrar.installHandler([&](quint32 signature, quint32 id) {
        pressed.emplace_back(signature, id);
        return 0;
    }),
              0);
    // The signature and the id 7 are the caller's own; the handler must get both back unchanged.
    const HotKeyRegistrar::Result result = bind(registrar, 46, control | option, 0x4b535452, 7);
    ASSERT_EQ(result.status, 0);
    ASSERT_TRUE(result.handle);
    EXPECT_EQ(registrar.boundTrigger(*result.handle), "CTRL+ALT+m");

    // All three records are copied under one lock, so they describe the same moment.
    const auto [offered, sessions, appIds] = portal.locked(
        [&] { return std::make_tuple(portal.offered, portal.sessions, portal.appIds); });
    ASSERT_EQ(offered.size(), 1u);
    // The portal's shortcut id is built from the registration's id: 7 becomes "hotkey-7".
    EXPECT_EQ(offered[0].id, "hotkey-7");
    EXPECT_EQ(offered[0].info.value("description").toString(), "Move File\u2026");
    EXPECT_EQ(offered[0].info.value("preferred_trigger").toString(), "CTRL+ALT+m");
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(appIds, QStringList{"app.kestrin.Kestrin"});

    // Another shortcut id, or the same id in another session, is not ours.
    portal.activate(service.connection(), sessions[0], "hotkey-8");
    portal.activate(service.connection(), sessions[0] + "x", "hotkey-7");
    portal.activate(service.connection(), sessions[0], "hotkey-7");
    // The two foreign signals were sent first on the same connection, so they arrive before the
    // real one. The condition below never holds and merely runs the loop for 200 ms, so that a
    // surplus press would show in the exact comparison.
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return !pressed.empty(); }));
    support::PrivateBus::runUntil([] { return false; }, 200);
    EXPECT_EQ(pressed, (std::vector<std::pair<quint32, quint32>>{{0x4b535452, 7}}));

    registrar.unregisterHotKey(*result.handle);
    // Comparing with the list of sessions demands that exactly the one created was closed, and
    // once.
    EXPECT_TRUE(support::PrivateBus::runUntil(
        [&] { return portal.locked([&] { return portal.closed; }) == sessions; }));
    EXPECT_EQ(registrar.boundTrigger(*result.handle), "");
    pressed.clear();
    // The portal may still send a press after the session was closed; it must find no
    // registration. There is no event to wait for, hence the fixed 200 ms.
    portal.activate(service.connection(), sessions[0], "hotkey-7");
    support::PrivateBus::runUntil([] { return false; }, 200);
    EXPECT_TRUE(pressed.empty());
}

// Takes one registrar through each outcome of a bind and checks the status, the reported trigger
// and what is closed at the portal afterwards.
TEST_F(PortalTest, WhatThePortalBindsIsReportedAsItIs)
{
    struct Case
    {
        FakePortal::Bind bind;
        qint32 status;
        QString trigger;    // bound, as the desktop describes it
        bool sessionClosed; // nothing is left behind when nothing was bound
        bool requestClosed; // a bind nobody waits for any more is called off
    };
    // An empty list and a refusal both count as taken, whereas no answer at all is unavailable.
    // Only the silent case closes a request, because in the others the Response has already ended
    // it.
    const std::vector<Case> cases = {
        {FakePortal::Bind::asked, 0, "CTRL+ALT+m", false, false},
        {FakePortal::Bind::other, 0, "Ctrl+Alt+K", false, false},
        {FakePortal::Bind::nothing, HotKeyRegistrar::taken, "", true, false},
        {FakePortal::Bind::declined, HotKeyRegistrar::taken, "", true, false},
        {FakePortal::Bind::silent, HotKeyRegistrar::unavailable, "", true, true},
    };
    startPortal();
    PortalHotKeyRegistrar &registrar = makeRegistrar();
    ASSERT_EQ(registrar.installHandler([](quint32, quint32) { return 0; }), 0);
    quint32 id = 1;
    for (const Case &c : cases) {
        // The portal is already running on its thread, so its mode changes under the lock.
        // Clearing the records makes the counts below belong to this case alone.
        portal.locked([&] {
            portal.bind = c.bind;
            portal.closed.clear();
            portal.closedRequests.clear();
            return 0;
        });
        // Each case gets an id of its own, 1 to 5, because combinations bound in earlier cases are
        // still registered.
        const HotKeyRegistrar::Result r = bind(registrar, 46, control | option, 1, id++);
        EXPECT_EQ(r.status, c.status) << int(c.bind);
        EXPECT_EQ(bool(r.handle), c.status == 0) << int(c.bind);
        EXPECT_EQ(r.handle ? registrar.boundTrigger(*r.handle) : QString(), c.trigger)
            << int(c.bind);
        // Close calls can arrive after the result, and some cases expect none, so the test waits a
        // fixed time before counting.
        support::PrivateBus::runUntil([] { return false; }, 100);
        EXPECT_EQ(portal.locked([&] { return portal.closed.size(); }), c.sessionClosed ? 1 : 0)
            << int(c.bind);
        EXPECT_EQ(portal.locked([&] { return portal.closedRequests.size(); }),
                  c.requestClosed ? 1 : 0)
            << int(c.bind);
    }
    // A key position that types nothing on the layout is never offered.
    const auto offeredBefore = portal.locked([&] { return portal.offered.size(); });
    // Position 0x0A has no name in makeRegistrar, so both the waiting and the immediate form
    // refuse it before the portal is involved; the unchanged count of offers confirms that.
    EXPECT_EQ(bind(registrar, 0x0A, control, 1, 99).status, HotKeyRegistrar::noSuchKey);
    EXPECT_EQ(registrar.registerHotKey(0x0A, control, 1, 99).status, HotKeyRegistrar::noSuchKey);
    EXPECT_EQ(portal.locked([&] { return portal.offered.size(); }), offeredBefore);
}

// A 20 ms timer on the main thread shows whether the event loop keeps turning while the portal
// takes its time.
TEST_F(PortalTest, ASlowPortalLeavesTheMainThreadRunningAndOneThatNeverAnswersEndsAtTheLimit)
{
    // Set before startPortal(), while no other thread reads them. The bind's 400 ms stay well
    // below the 1000 ms limit used here, so a slow answer still counts.
    portal.versionDelayMs = 300;
    portal.bindDelayMs = 400;
    startPortal();
    constexpr int bindTimeout = 1000;
    PortalHotKeyRegistrar &registrar = makeRegistrar(bindTimeout);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);

    std::optional<quint32> version;
    registrar.fetchVersion([&](quint32 v) { version = v; });
    EXPECT_FALSE(version); // asked, not waited for
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return version.has_value(); }));
    EXPECT_EQ(*version, 1u);
    // 300 ms hold about 15 ticks of 20 ms; asking for 5 leaves room for a loaded machine, while a
    // blocked thread would give next to none.
    EXPECT_GE(ticks, 5) << "the main thread stood still while the portal was asked";
    ASSERT_EQ(registrar.installHandler([](quint32, quint32) { return 0; }), 0);

    struct Case
    {
        FakePortal::Bind bind;
        qint32 status;
    };
    quint32 id = 1;
    for (const Case c : {Case{FakePortal::Bind::asked, 0},
                         Case{FakePortal::Bind::silent, HotKeyRegistrar::unavailable}}) {
        portal.locked([&] { return portal.bind = c.bind; });
        ticks = 0;
        QElapsedTimer clock;
        clock.start();
        std::optional<HotKeyRegistrar::Result> r;
        registrar.registerHotKeyLater(46, control | option, 1, id++,
                                      [&](HotKeyRegistrar::Result answer) { r = answer; });
        // The answer must not come from within the call itself, or the caller would have been made
        // to wait.
        EXPECT_FALSE(r) << int(c.bind);
        ASSERT_TRUE(support::PrivateBus::runUntil([&] { return r.has_value(); })) << int(c.bind);
        EXPECT_EQ(r->status, c.status) << int(c.bind);
        EXPECT_GE(ticks, 5) << int(c.bind);
        if (c.bind == FakePortal::Bind::silent) {
            // Given up only at the bind's time limit (timers may fire a little early).
            EXPECT_GE(clock.elapsed(), bindTimeout * 9 / 10);
            EXPECT_TRUE(support::PrivateBus::runUntil(
                [&] { return portal.locked([&] { return portal.closedRequests.size(); }) == 1; }));
        }
    }
}

// In both rounds the version is unknown until asked for and then 0, and a failed handler
// installation does not keep a later bind from answering with unavailable.
TEST_F(PortalTest, WithoutTheInterfaceThePortalIsUnavailable)
{
    // No portal on the bus at all, then a portal without a global-shortcuts backend.
    for (const bool running : {false, true}) {
        if (running) {
            // Must precede startPortal(), since the running portal reads it on its own thread.
            portal.version = 0;
            startPortal();
        }
        PortalHotKeyRegistrar &registrar = makeRegistrar();
        EXPECT_EQ(registrar.version(), std::nullopt) << running;
        EXPECT_EQ(fetchVersion(registrar), 0u) << running;
        EXPECT_EQ(registrar.installHandler([](quint32, quint32) { return 0; }),
                  HotKeyRegistrar::unavailable)
            << running;
        EXPECT_EQ(bind(registrar, 46, control | option, 1, 1).status, HotKeyRegistrar::unavailable)
            << running;
    }
}

// The choice among the three services of a Wayland session. The portal's answers come when the
// test gives them (or at once); the main queue runs when the test drains it.
struct Chooser
{
    // Declaration order is construction order: the virtual time, the services that use it and the
    // fakes must exist before chosen, which refers to them, and must outlive it. The lambdas
    // capture this, so a Chooser has to stay where it was made.
    fakes::VirtualTime time;
    fakes::ScopedServices services{[this](platform::Services &s) {
        s.dispatch = &time;
        s.clock = &time;
    }};
    fakes::FakeHotKeyRegistrar daemon, portal, command;
    // The probes read these when they run, which is during install(), so a test sets them between
    // construction and install().
    bool kde = false, offered = true, asksLater = false, daemonLater = false;
    std::function<void(bool)> portalAnswer; // held while asksLater
    std::function<void(bool)> daemonAnswer; // held while daemonLater
    // Counts notifications that the service holding a hotkey has changed or that one was refused.
    int changes = 0;
    // The probes stand in order of preference: the daemon, then the portal. A held answer is moved
    // into its member, and the test calls it when it wants the choice to go on.
    ChosenHotKeyRegistrar chosen{daemon,
                                 portal,
                                 command,
                                 {[this](std::function<void(bool)> done) {
                                      if (daemonLater)
                                          daemonAnswer = std::move(done);
                                      else
                                          done(kde);
                                  },
                                  [this](std::function<void(bool)> done) {
                                      if (asksLater)
                                          portalAnswer = std::move(done);
                                      else
                                          done(offered);
                                  },
                                  [] { return true; }}};
    std::vector<quint32> pressed;

    Chooser()
    {
        chosen.observeChanges([this] { ++changes; });
    }
    // Starts the choice. With immediate answers chosen() may already be settled on return; with
    // held ones it stays null.
    void install()
    {
        ASSERT_EQ(chosen.installHandler([this](quint32, quint32 id) {
            pressed.push_back(id);
            return 0;
        }),
                  0);
    }
};

// Each block takes a fresh Chooser to a different service. In all of them the registration
// succeeds at once through the command shortcut, and moves only if a better service takes it.
TEST(ChosenHotKeyRegistrar, KdesDaemonComesFirstThenAPortalThatBindsThenTheCommand)
{
    {
        // The daemon answers: it takes the hotkey over on the main queue's next turn.
        Chooser c;
        c.kde = true;
        c.install();
        EXPECT_EQ(c.chosen.chosen(), &c.daemon);
        EXPECT_EQ(c.chosen.registerHotKey(46, control | option, 1, 1).status, 0);
        // The daemon is already chosen, yet the command shortcut holds the hotkey until the queue
        // is drained, so there is no moment without a working hotkey.
        EXPECT_EQ(c.command.grabs.size(), 1u);
        c.time.drain();
        EXPECT_EQ(c.portal.installs, 0);
        EXPECT_EQ(c.daemon.grabs.size(), 1u);
        EXPECT_TRUE(c.command.grabs.empty());
        EXPECT_EQ(c.changes, 1);
        c.daemon.press(46, control | option);
        EXPECT_EQ(c.pressed, std::vector<quint32>{1});
    }
    {
        // The portal binds: it takes the hotkey over from the command shortcut that held it
        // meanwhile, and keeps the service, also when a later combination is taken there.
        Chooser c;
        c.install();
        // The portal offers shortcuts but has not bound one yet, and an offer alone does not
        // settle the choice.
        EXPECT_EQ(c.chosen.chosen(), nullptr);
        const HotKeyRegistrar::Result r = c.chosen.registerHotKey(46, control | option, 1, 1);
        EXPECT_EQ(r.status, 0);
        ASSERT_TRUE(r.handle);
        EXPECT_EQ(c.command.grabs.size(), 1u);
        c.time.drain();
        EXPECT_EQ(c.chosen.chosen(), &c.portal);
        EXPECT_TRUE(c.command.grabs.empty());
        EXPECT_EQ(c.portal.grabs.size(), 1u);
        EXPECT_EQ(c.changes, 1);
        c.portal.press(46, control | option);
        EXPECT_EQ(c.pressed, std::vector<quint32>{1});
        // The caller still gets status 0 for a combination the portal refuses, because the command
        // shortcut accepts it.
        c.portal.taken.insert({40, control});
        EXPECT_EQ(c.chosen.registerHotKey(40, control, 1, 2).status, 0);
        c.time.drain();
        EXPECT_EQ(c.chosen.chosen(), &c.portal);
        ASSERT_EQ(c.command.grabs.size(), 1u); // the desktop shortcut keeps that one
        EXPECT_EQ(c.command.grabs.begin()->second.keyCode, 40u);
        // The handle given out before the move still finds the registration at the portal.
        c.chosen.unregisterHotKey(*r.handle);
        EXPECT_TRUE(c.portal.grabs.empty());
    }
    {
        // No portal: the command shortcut, at once.
        Chooser c;
        c.offered = false;
        c.install();
        EXPECT_EQ(c.chosen.chosen(), &c.command);
        EXPECT_EQ(c.chosen.registerHotKey(46, control | option, 1, 1).status, 0);
        c.time.drain();
        // lateAsks counts bind requests: a portal that offers nothing is never asked to bind.
        EXPECT_EQ(c.portal.lateAsks, 0);
    }
}

TEST(ChosenHotKeyRegistrar, APortalThatBindsNothingHandsTheHotkeyToTheCommandShortcut)
{
    // Debian 12's portal: it offers the interface and binds nothing for a host program.
    Chooser c;
    // Set before the registration, so the very first bind is refused; that makes the portal lose
    // the choice, unlike a refusal after it has bound once.
    c.portal.taken.insert({46, control | option});
    c.install();
    const HotKeyRegistrar::Result r = c.chosen.registerHotKey(46, control | option, 1, 1);
    EXPECT_EQ(r.status, 0);
    c.time.drain();
    EXPECT_EQ(c.chosen.chosen(), &c.command);
    ASSERT_EQ(c.command.grabs.size(), 1u);
    // The hotkey never left the command shortcut, so there is no change to report.
    EXPECT_EQ(c.changes, 0);
    // Every later registration stays with the command shortcut; the portal is not asked again.
    EXPECT_EQ(c.chosen.registerHotKey(40, control, 1, 2).status, 0);
    c.time.drain();
    // One ask for two registrations: the first refusal settled the choice for the second as well.
    EXPECT_EQ(c.portal.lateAsks, 1);
    c.chosen.unregisterHotKey(*r.handle);
    EXPECT_EQ(c.command.grabs.size(), 1u);

    // A portal whose handler cannot be installed is left at once.
    Chooser broken;
    // Here the choice falls within install() itself, before there is any registration.
    broken.portal.installStatus = HotKeyRegistrar::unavailable;
    broken.install();
    EXPECT_EQ(broken.chosen.chosen(), &broken.command);
    EXPECT_EQ(broken.command.installs, 1);
}

// Answers arrive after registrations were undone, or after the whole registrar is gone. They must
// act on the state found then, not on the state at the time of asking.
TEST(ChosenHotKeyRegistrar, LateAnswersFindTheRegistrationsAsTheyAreThen)
{
    // A test of a combination (made and undone at once) never reaches the portal.
    {
        Chooser c;
        c.install();
        const HotKeyRegistrar::Result probe = c.chosen.registerHotKey(40, control, 1, 1);
        ASSERT_TRUE(probe.handle);
        c.chosen.unregisterHotKey(*probe.handle);
        // The hand-over is left for the queue and looks for registrations only when it runs; by
        // then there is none.
        c.time.drain();
        EXPECT_EQ(c.portal.lateAsks, 0);
        EXPECT_TRUE(c.command.grabs.empty());
        EXPECT_EQ(c.chosen.chosen(), nullptr);
    }
    // The portal says late whether it offers shortcuts, and binds late: the registration is the
    // command shortcut's all the while; one undone meanwhile is undone at the portal too.
    Chooser c;
    // Two delays, one after the other: asksLater holds the question whether the portal offers
    // shortcuts, answersLater holds its binds.
    c.asksLater = true;
    c.portal.answersLater = true;
    c.install();
    const HotKeyRegistrar::Result kept = c.chosen.registerHotKey(46, control | option, 1, 1);
    const HotKeyRegistrar::Result dropped = c.chosen.registerHotKey(40, control, 1, 2);
    ASSERT_TRUE(kept.handle && dropped.handle);
    c.time.drain();
    // Draining the queue is not enough: nothing is asked of the portal before it is known to offer
    // shortcuts.
    EXPECT_EQ(c.portal.lateAsks, 0);
    EXPECT_EQ(c.command.grabs.size(), 2u);
    EXPECT_EQ(c.chosen.chosen(), nullptr);
    ASSERT_TRUE(c.portalAnswer);
    c.portalAnswer(true);
    EXPECT_EQ(c.portal.installs, 1); // the handler installed before the answer reaches it
    // The one answer sends both waiting registrations to the portal.
    EXPECT_EQ(c.portal.lateAsks, 2);
    // Undone between the ask and its answer. The command shortcut lets go at once, and the bind
    // that still succeeds later must be released too, so only id 1 is left below.
    c.chosen.unregisterHotKey(*dropped.handle);
    EXPECT_EQ(c.command.grabs.size(), 1u);
    c.portal.answerLater();
    EXPECT_EQ(c.chosen.chosen(), &c.portal);
    EXPECT_TRUE(c.command.grabs.empty());
    ASSERT_EQ(c.portal.grabs.size(), 1u);
    EXPECT_EQ(c.portal.grabs.begin()->second.id, 1u);
    EXPECT_EQ(c.changes, 1);
    c.portal.press(46, control | option);
    EXPECT_EQ(c.pressed, std::vector<quint32>{1});
    // Our handle stays the same across the hand-over.
    c.chosen.unregisterHotKey(*kept.handle);
    EXPECT_TRUE(c.portal.grabs.empty());

    // A registrar gone before the answers come is not reached by them.
    auto gone = std::make_unique<Chooser>();
    gone->asksLater = true;
    gone->install();
    // A copy, because the member is destroyed with its Chooser. The last call has no expectation
    // after it: the test is that it returns without reaching the destroyed registrar.
    auto answer = gone->portalAnswer;
    gone.reset();
    answer(true);
}

// As with a slow portal, the command shortcut bridges the wait. The difference shows in refusals:
// the daemon stays chosen after one, and the caller can learn of it through refusal().
TEST(ChosenHotKeyRegistrar, KdesDaemonAnswersLateAndTheDesktopShortcutHoldsTheHotkeyMeanwhile)
{
    Chooser c;
    c.daemonLater = true;
    c.daemon.answersLater = true;
    // Taken at the daemon only, so the same combination tests as free before the daemon is chosen
    // and as taken afterwards.
    c.daemon.taken.insert({40, control});
    c.install();
    const HotKeyRegistrar::Result r = c.chosen.registerHotKey(46, control | option, 1, 1);
    ASSERT_TRUE(r.handle);
    // Until the daemon says it is there, the recorder's test is the command shortcut's.
    EXPECT_EQ(c.chosen.testHotKey(40, control, 1, 2), 0);
    c.time.drain();
    EXPECT_EQ(c.chosen.chosen(), nullptr);
    EXPECT_EQ(c.daemon.lateAsks, 0);
    ASSERT_TRUE(c.daemonAnswer);
    c.daemonAnswer(true);
    EXPECT_EQ(c.chosen.chosen(), &c.daemon);
    EXPECT_EQ(c.daemon.installs, 1);
    // The waiting registration goes to the daemon within the daemon's answer, without another turn
    // of the queue.
    EXPECT_EQ(c.daemon.lateAsks, 1);
    EXPECT_EQ(c.command.grabs.size(), 1u); // still the command's while the daemon is asked
    // A combination another program holds at the daemon is refused to the recorder.
    EXPECT_EQ(c.chosen.testHotKey(40, control, 1, 3), HotKeyRegistrar::taken);
    EXPECT_EQ(c.chosen.testHotKey(41, control, 1, 4), 0);
    c.daemon.answerLater();
    EXPECT_TRUE(c.command.grabs.empty());
    ASSERT_EQ(c.daemon.grabs.size(), 1u);
    EXPECT_EQ(c.changes, 1);
    EXPECT_EQ(c.portal.installs, 0);

    // A registration the daemon refuses stays with the command shortcut; the daemon is asked
    // again for the next one.
    c.daemon.answersLater = false;
    const HotKeyRegistrar::Result refused = c.chosen.registerHotKey(40, control, 1, 5);
    ASSERT_TRUE(refused.handle);
    c.time.drain();
    EXPECT_EQ(c.command.grabs.size(), 1u);
    EXPECT_EQ(c.chosen.refusal(*refused.handle), HotKeyRegistrar::taken); // the caller hears it
    EXPECT_EQ(c.chosen.refusal(*r.handle), 0);
    // The refusal is reported as a change too: one for the earlier hand-over and one for this.
    EXPECT_EQ(c.changes, 2);
    EXPECT_EQ(c.chosen.chosen(), &c.daemon);
    c.chosen.registerHotKey(41, control, 1, 6);
    c.time.drain();
    // The daemon now holds ids 1 and 6, while the refused id 5 is with the command shortcut.
    EXPECT_EQ(c.daemon.grabs.size(), 2u);
    c.chosen.unregisterHotKey(*r.handle);
    c.chosen.unregisterHotKey(*refused.handle);
    EXPECT_EQ(c.daemon.grabs.size(), 1u);
    EXPECT_TRUE(c.command.grabs.empty());

    // A daemon that is not there hands the choice on to the portal.
    Chooser away;
    away.daemonLater = true;
    away.install();
    away.chosen.registerHotKey(46, control | option, 1, 1);
    // The false answer asks the portal straight away. It offers and binds at once here, so the
    // hotkey is there with no draining of the queue.
    away.daemonAnswer(false);
    EXPECT_EQ(away.portal.installs, 1);
    EXPECT_EQ(away.chosen.chosen(), &away.portal);
    EXPECT_EQ(away.daemon.lateAsks, 0);
    EXPECT_EQ(away.portal.grabs.size(), 1u);
}

// The same hand-over with the real registrar, bus and Qt event loop instead of fakes and virtual
// time.
TEST_F(PortalTest, TheDesktopShortcutHoldsTheHotkeyUntilASlowPortalBindsIt)
{
    portal.versionDelayMs = 200;
    portal.bindDelayMs = 300;
    startPortal();
    PortalHotKeyRegistrar &registrar = makeRegistrar(1000);
    // Deferred work is posted to the Qt event loop, which runUntil keeps turning. The dispatch is
    // declared before the chooser and so outlives it.
    platform::QtDispatch dispatch;
    fakes::ScopedServices services{[&](platform::Services &s) { s.dispatch = &dispatch; }};
    fakes::FakeHotKeyRegistrar daemon, command;
    // The probes and the chooser refer to the same registrar, which the fixture owns and destroys
    // later.
    ChosenHotKeyRegistrar chosen{daemon, registrar, command, portalProbes(registrar)};
    int changes = 0;
    chosen.observeChanges([&] { ++changes; });
    std::vector<quint32> pressed;
    ASSERT_EQ(chosen.installHandler([&](quint32, quint32 id) {
        pressed.push_back(id);
        return 0;
    }),
              0);
    const HotKeyRegistrar::Result r = chosen.registerHotKey(46, control | option, 1, 5);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(command.grabs.size(), 1u);
    EXPECT_EQ(chosen.chosen(), nullptr);

    // The version takes 200 ms and the bind 300 ms more; only a successful bind ends the undecided
    // state here.
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return chosen.chosen() != nullptr; }));
    EXPECT_EQ(chosen.chosen(), &registrar);
    EXPECT_TRUE(command.grabs.empty());
    EXPECT_EQ(changes, 1);
    const QStringList sessions = portal.locked([&] { return portal.sessions; });
    ASSERT_EQ(sessions.size(), 1);
    // Id 5 was registered with the chooser and reaches the portal unchanged, hence "hotkey-5".
    portal.activate(service.connection(), sessions[0], "hotkey-5");
    EXPECT_TRUE(support::PrivateBus::runUntil([&] { return !pressed.empty(); }));
    chosen.unregisterHotKey(*r.handle);
    EXPECT_TRUE(support::PrivateBus::runUntil(
        [&] { return portal.locked([&] { return portal.closed; }) == sessions; }));
}

// Nobody owns the portal's name on the bus, so the version comes back as 0 and the choice falls to
// the command shortcut.
TEST_F(PortalTest, WithNoPortalOnTheBusTheSessionUsesTheCommandShortcut)
{
    PortalHotKeyRegistrar &registrar = makeRegistrar();
    fakes::FakeHotKeyRegistrar daemon, command;
    ChosenHotKeyRegistrar chosen{daemon, registrar, command, portalProbes(registrar)};
    ASSERT_EQ(chosen.installHandler([](quint32, quint32) { return 0; }), 0);
    EXPECT_EQ(chosen.registerHotKey(46, control | option, 1, 1).status, 0);
    EXPECT_EQ(command.grabs.size(), 1u);
    EXPECT_TRUE(support::PrivateBus::runUntil([&] { return chosen.chosen() == &command; }));
    // Still one grab: the registration already was with the command shortcut and is not made a
    // second time when that is chosen.
    EXPECT_EQ(command.grabs.size(), 1u);
}

} // namespace
