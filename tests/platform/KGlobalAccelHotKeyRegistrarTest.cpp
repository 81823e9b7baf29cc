// The hotkey through KDE's shortcut daemon: the key mapping, the registrar against the real
// daemon (kglobalaccel5) on a private bus, which files shortcuts and refuses taken ones without
// a compositor, and against a stand-in daemon that answers late or never while the main thread
// goes on. A press is the daemon's own invokeShortcut, the call its settings page makes; the
// keyboard path through the compositor is the end-to-end suite's.

#include "platform/linux/KGlobalAccelHotKeyRegistrar.h"
#include "fakes/FakeHotKeyRegistrar.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "hotkey/HotKey.h"
#include "platform/linux/ChosenHotKeyRegistrar.h"
#include "platform/linux/WaylandKeyboard.h"
#include "platform/qt/QtDispatch.h"
#include "support/PrivateBus.h"
#include "support/StandInService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace {

using platform::HotKeyRegistrar;
using platform::wayland::KGlobalAccelHotKeyRegistrar;
namespace Keys = platform::wayland::KGlobalAccelKeys;

// Distinct bits that can be or-ed: control | option is 0x1800 and must come out as Qt's Ctrl with
// Alt. In the cases below option becomes Alt and command becomes Meta.
constexpr quint32 control = 0x1000, option = 0x0800, shift = 0x0200, command = 0x0100;

TEST(KGlobalAccelKeys, CombinationsAreQtKeysWithQtModifiers)
{
    struct Case
    {
        quint32 keysym, modifiers;
        int expected;
    };
    // Plain ints, because the daemon's key is one number with the key and its modifiers or-ed
    // together: 0x04000000 for Ctrl, 0x08000000 for Alt and 0x4D for M give 0x0C00004D.
    const int ctrl = int(Qt::ControlModifier), alt = int(Qt::AltModifier),
              shiftBit = int(Qt::ShiftModifier), meta = int(Qt::MetaModifier);
    const std::vector<Case> cases = {
        {XKB_KEY_m, control | option, ctrl | alt | Qt::Key_M}, // the default, 0x0C00004D
        {XKB_KEY_Return, shift | command, shiftBit | meta | Qt::Key_Return},
        {XKB_KEY_space, control | option | command, ctrl | alt | meta | Qt::Key_Space},
        {XKB_KEY_F5, 0, Qt::Key_F5},
        {XKB_KEY_F20, control, ctrl | Qt::Key_F20},
        {XKB_KEY_Prior, control, ctrl | Qt::Key_PageUp},
        {XKB_KEY_KP_Enter, control, ctrl | Qt::Key_Enter | int(Qt::KeypadModifier)},
        {XKB_KEY_KP_1, control, ctrl | Qt::Key_1 | int(Qt::KeypadModifier)},
        {XKB_KEY_1, control | shift, ctrl | shiftBit | Qt::Key_1},
        // Other layouts: Qt names a letter by its upper-case character.
        {XKB_KEY_adiaeresis, control, ctrl | Qt::Key_Adiaeresis},
        {XKB_KEY_Cyrillic_ve, control, ctrl | 0x0412},
        {XKB_KEY_comma, control | option, ctrl | alt | Qt::Key_Comma},
        // Keys with no Qt key: nothing to register.
        {XKB_KEY_NoSymbol, control, 0},
        {XKB_KEY_Shift_L, control, 0},
        {XKB_KEY_dead_acute, control, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Keys::combination(c.keysym, c.modifiers), c.expected)
            << "keysym 0x" << std::hex << c.keysym << " modifiers 0x" << c.modifiers;
}

TEST(KGlobalAccelKeys, APositionRegistersWhatTheLayoutTypesThere)
{
    // The stored key is a position: the US Y position is Z on a German layout.
    const QByteArray saved = qgetenv("XKB_DEFAULT_LAYOUT");
    qputenv("XKB_DEFAULT_LAYOUT", "de");
    // The test relies on the layout being read while the keyboard is constructed, so the variable
    // is put back straight afterwards. A variable that was unset before is unset again rather than
    // left as an empty string, which is why isNull is asked and not isEmpty.
    platform::wayland::WaylandKeyboard german;
    if (saved.isNull())
        qunsetenv("XKB_DEFAULT_LAYOUT");
    else
        qputenv("XKB_DEFAULT_LAYOUT", saved);
    // Without layout data even the M position yields no keysym, so the test has nothing to compare
    // and skips.
    if (german.keysym(46) == 0) GTEST_SKIP() << "no XKB layout data";
    EXPECT_EQ(Keys::combination(german.keysym(0x10), control | option),
              int(Qt::ControlModifier | Qt::AltModifier) | Qt::Key_Z);
    // M sits at the same position on both layouts, so this shows that the layout moves only the
    // keys it really moves.
    EXPECT_EQ(Keys::combination(german.keysym(46), control | option),
              int(Qt::ControlModifier | Qt::AltModifier) | Qt::Key_M);
}

TEST(KGlobalAccelKeys, OnlyAKdeSessionCounts)
{
    // The name is a colon-separated list, and one whole entry has to be KDE in either letter case.
    // "ubuntu:KDE" therefore counts, while "X-KDE-Fake" merely contains the letters and does not.
    EXPECT_TRUE(Keys::isKdeDesktop("KDE"));
    EXPECT_TRUE(Keys::isKdeDesktop("kde"));
    EXPECT_TRUE(Keys::isKdeDesktop("ubuntu:KDE"));
    EXPECT_FALSE(Keys::isKdeDesktop("GNOME"));
    EXPECT_FALSE(Keys::isKdeDesktop("X-KDE-Fake"));
    EXPECT_FALSE(Keys::isKdeDesktop(""));
}

// kglobalaccel5 on a bus of the test's own, with a settings folder of its own.
class DaemonTest : public ::testing::Test
{
protected:
    // A skip or a failed assertion returns from here at once, so the later members may still be
    // unset when TearDown runs. A fixture that extends this one has to ask whether the base was
    // skipped before it goes on.
    void SetUp() override
    {
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        const QString program = QStandardPaths::findExecutable("kglobalaccel5");
        if (withDaemon && program.isEmpty())
            GTEST_SKIP() << "no kglobalaccel5 (libkf5globalaccel-bin)";
        // QtDBus can only carry these list types inside a QVariant once they are registered, so
        // this comes before the first call that passes or reads one.
        qDBusRegisterMetaType<QList<int>>();
        qDBusRegisterMetaType<QList<QStringList>>();
        // A second, separately named connection, so the test's own calls reach the daemon as
        // another client than the registrar under test.
        other = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("kestrin-test-other")));
        ASSERT_TRUE(other->isConnected());
        if (withDaemon) {
            // The daemon gets the private bus as its session bus and the temporary folder as its
            // home, so the shortcuts filed here stay out of the settings of whoever runs the
            // tests.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("HOME", home.path());
            env.insert("XDG_CONFIG_HOME", home.path() + "/config");
            daemon.setProcessEnvironment(env);
            daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            daemon.start(program, {});
            ASSERT_TRUE(daemon.waitForStarted(5000));
            // A started process is not yet on the bus. Calls made before it owns its name would
            // fail, so the test waits for the name and not just for the process.
            ASSERT_TRUE(support::PrivateBus::runUntil(
                [this] {
                    return other->interface()->isServiceRegistered("org.kde.kglobalaccel").value();
                },
                10000))
                << "kglobalaccel5 did not take its name";
        }
        // Work posted to the main queue goes to the virtual time and waits there until a test
        // calls vt.drain(). Tests that need a queue running by itself install another dispatch on
        // top.
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        services.emplace(s);
        HotKey::resetForTesting();
    }
    // The order matters: hotkeys are reset while the services are still installed, and the
    // registrars go while the daemon and the bus still run. The connection handle is dropped
    // before the named connection is closed.
    void TearDown() override
    {
        HotKey::resetForTesting();
        services.reset();
        registrars.clear();
        other.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kestrin-test-other"));
        // Fixtures without a daemon, and skipped tests, never started the process, so there is
        // nothing to kill.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished(5000);
        }
    }

    // The caller's time limits are kept, but the key table and the bus address are overwritten.
    // The reference stays good until TearDown clears the list, also when more registrars are
    // added, since the list holds pointers.
    KGlobalAccelHotKeyRegistrar &makeRegistrar(KGlobalAccelHotKeyRegistrar::Options options = {})
    {
        // A fixed table instead of the machine's layout, so the results don't depend on where the
        // test runs: 46 is M, 40 is K, and any other key has no keysym.
        options.keysym = [](quint16 key) -> quint32 {
            switch (key) {
            case 46:
                return XKB_KEY_m;
            case 40:
                return XKB_KEY_k;
            case 0x0A:
                return XKB_KEY_NoSymbol; // the ISO key, absent on this keyboard
            default:
                return 0;
            }
        };
        options.busAddress = bus.address();
        registrars.push_back(std::make_unique<KGlobalAccelHotKeyRegistrar>(options));
        return *registrars.back();
    }

    // Blocks for up to five seconds. A refusal or a timeout comes back as an error message rather
    // than an exception, so callers check the reply's type.
    QDBusMessage ask(const QString &path, const QString &interface, const QString &method,
                     const QVariantList &arguments)
    {
        QDBusMessage m =
            QDBusMessage::createMethodCall("org.kde.kglobalaccel", path, interface, method);
        m.setArguments(arguments);
        return other->call(m, QDBus::Block, 5000);
    }
    QDBusMessage daemonCall(const QString &method, const QVariantList &arguments)
    {
        return ask("/kglobalaccel", "org.kde.KGlobalAccel", method, arguments);
    }
    // Files a shortcut as another program (or an earlier run of ours) does.
    void fileShortcut(const QStringList &actionId, int key)
    {
        // The action has to be known to the daemon before it can be given keys, hence doRegister
        // first. A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_EQ(daemonCall("doRegister", {QVariant::fromValue(actionId)}).type(),
                  QDBusMessage::ReplyMessage);
        ASSERT_EQ(daemonCall("setShortcut",
                             {QVariant::fromValue(actionId), QVariant::fromValue(QList<int>{key}),
                              QVariant::fromValue(uint(6))})
                      .type(),
                  QDBusMessage::ReplyMessage);
    }
    // The unique names of the actions the daemon files under Kestrin's component.
    QStringList ourActions()
    {
        // An action id is a list with the component first and the action's unique name second, so
        // {"app.kestrin.Kestrin", "hotkey-7", ...} contributes "hotkey-7". An error reply gives an
        // empty list, the same as a component with no actions.
        const QDBusMessage reply = daemonCall(
            "allActionsForComponent", {QVariant::fromValue(QStringList{"app.kestrin.Kestrin"})});
        QStringList names;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return names;
        QList<QStringList> ids;
        // A nested list arrives still marshalled as a QDBusArgument and has to be streamed out
        // into the registered type.
        reply.arguments().constFirst().value<QDBusArgument>() >> ids;
        for (const QStringList &id : ids)
            if (id.size() > 1) names << id.at(1);
        return names;
    }
    bool settles(const std::function<bool()> &done) { return support::PrivateBus::runUntil(done); }
    // The registrar's late answers, waited for on the event loop as the application's come.
    static HotKeyRegistrar::Result bind(KGlobalAccelHotKeyRegistrar &registrar, quint32 keyCode,
                                        quint32 modifiers, quint32 signature, quint32 id)
    {
        // Empty until the callback has run, which tells a missing answer apart from any status the
        // registrar may report.
        std::optional<HotKeyRegistrar::Result> r;
        registrar.registerHotKeyLater(keyCode, modifiers, signature, id,
                                      [&](HotKeyRegistrar::Result answer) { r = answer; });
        EXPECT_TRUE(support::PrivateBus::runUntil([&] { return r.has_value(); }, 15000));
        // Reached without an answer only after the expectation above has failed; -100 then marks
        // the result as not the registrar's own.
        return r.value_or(HotKeyRegistrar::Result{-100, std::nullopt});
    }
    static bool reachable(KGlobalAccelHotKeyRegistrar &registrar)
    {
        std::optional<bool> answer;
        // The answer may come during this call or later from the event loop; the optional covers
        // both.
        registrar.askReachable([&](bool yes) { answer = yes; });
        EXPECT_TRUE(support::PrivateBus::runUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }

    // What the key table gives for key 46 with control | option. Filing it directly therefore
    // collides with a registration of that key.
    static constexpr int ctrlAltM = int(Qt::ControlModifier | Qt::AltModifier) | Qt::Key_M;

    // SetUp reads this once, so a derived fixture has to clear it in its constructor; a change in
    // the test body comes too late.
    bool withDaemon = true;
    // Declared ahead of the daemon, the connections and the registrars, so it is destroyed after
    // all that talk over it.
    support::PrivateBus bus;
    QTemporaryDir home;
    QProcess daemon;
    std::unique_ptr<QDBusConnection> other;
    fakes::VirtualTime vt;
    std::optional<fakes::ScopedServices> services;
    // Owned by the fixture rather than by the tests, so that TearDown decides when they go.
    std::vector<std::unique_ptr<KGlobalAccelHotKeyRegistrar>> registrars;
};

TEST_F(DaemonTest, ARegisteredCombinationIsFiledItsPressRunsTheHandlerAndUnregisteringRemovesIt)
{
    KGlobalAccelHotKeyRegistrar &registrar = makeRegistrar();
    // The handler's arguments are kept as pairs, to check that a press brings back both the
    // signature and the id given at registration.
    std::vector<std::pair<quint32, quint32>> pressed;
    ASSERT_EQ(registrar.installHandler([&](quint32 signature, quint32 id) {
        pressed.emplace_back(signature, id);
        return 0;
    }),
              0);
    EXPECT_TRUE(reachable(registrar));
    const HotKeyRegistrar::Result result = bind(registrar, 46, control | option, 0x4b535452, 7);
    ASSERT_EQ(result.status, 0);
    ASSERT_TRUE(result.handle);

    // The action's unique name is built from the registration's id, so id 7 is filed as
    // "hotkey-7". The daemon is asked directly which keys it holds, independently of what the
    // registrar reported.
    const QStringList actionId = {"app.kestrin.Kestrin", "hotkey-7", "Kestrin", "Move File\u2026"};
    const QDBusMessage keys = daemonCall("shortcut", {QVariant::fromValue(actionId)});
    ASSERT_EQ(keys.type(), QDBusMessage::ReplyMessage);
    QList<int> held;
    keys.arguments().constFirst().value<QDBusArgument>() >> held;
    EXPECT_EQ(held, QList<int>{ctrlAltM});

    // The daemon gives each component an object of its own, and presses are invoked on that
    // object, so its path is asked for first.
    const QDBusMessage component = daemonCall("getComponent", {QString("app.kestrin.Kestrin")});
    ASSERT_EQ(component.type(), QDBusMessage::ReplyMessage);
    const QString path = component.arguments().constFirst().value<QDBusObjectPath>().path();
    ask(path, "org.kde.kglobalaccel.Component", "invokeShortcut", {QString("hotkey-7")});
    ASSERT_TRUE(settles([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, (std::vector<std::pair<quint32, quint32>>{{0x4b535452, 7}}));

    // The removal is waited for instead of checked at once, because the daemon may carry it out
    // after this call has returned.
    registrar.unregisterHotKey(*result.handle);
    EXPECT_TRUE(settles([&] { return ourActions().isEmpty(); }))
        << ourActions().join(", ").toStdString();
    // A press of an action that is gone runs nothing.
    pressed.clear();
    ask(path, "org.kde.kglobalaccel.Component", "invokeShortcut", {QString("hotkey-7")});
    // Nothing can signal that a press did not arrive, so the condition is never true and the event
    // loop runs the full half second.
    support::PrivateBus::runUntil([] { return false; }, 500);
    EXPECT_TRUE(pressed.empty());
}

TEST_F(DaemonTest, ACombinationAnotherProgramHoldsIsTakenAndLeavesNothingBehind)
{
    // Filed before the registrar asks, so the other program already holds Ctrl+Alt+M when key 46
    // is tried.
    fileShortcut({"org.example.Other", "grab", "Other", "Grab"}, ctrlAltM);
    KGlobalAccelHotKeyRegistrar &registrar = makeRegistrar();
    ASSERT_EQ(registrar.installHandler([](quint32, quint32) { return 0; }), 0);
    EXPECT_EQ(bind(registrar, 46, control | option, 1, 1).status, HotKeyRegistrar::taken);
    // A registration starts by filing an action, so a refusal has to take that action away again.
    EXPECT_TRUE(settles([&] { return ourActions().isEmpty(); }))
        << ourActions().join(", ").toStdString();

    // What the settings window's recorder asks, through the same path as on X11: the test
    // waits for the daemon, a registration does not.
    fakes::FakeHotKeyRegistrar portal, command;
    // The first function answers the question whether the daemon is reachable; here it says yes at
    // once, so the choice falls on the daemon without a round trip.
    platform::wayland::ChosenHotKeyRegistrar chosen{
        registrar, portal, command, {[](auto done) { done(true); }, {}, [] { return true; }}};
    fakes::ScopedServices withChosen{[&](platform::Services &s) { s.hotKeyRegistrar = &chosen; }};
    // Key 46 maps to the combination held above and key 40 to Ctrl+Alt+K, which is free. Either
    // way the question must not leave an action filed.
    EXPECT_FALSE(HotKey::canRegister(46, control | option));
    EXPECT_TRUE(settles([&] { return ourActions().isEmpty(); }))
        << ourActions().join(", ").toStdString();
    EXPECT_TRUE(HotKey::canRegister(40, control | option));
    EXPECT_TRUE(settles([&] { return ourActions().isEmpty(); }))
        << ourActions().join(", ").toStdString();
    // This succeeds before the daemon has been asked: the command registrar holds the hotkey first
    // and lets go once the daemon has filed it. That is why an empty list of grabs is the sign of
    // the handover.
    HotKey free(40, control | option, [] {});
    EXPECT_TRUE(free.isRegistered());
    vt.drain(); // the daemon is asked on the main queue's next turn
    EXPECT_TRUE(settles([&] { return command.grabs.empty(); }))
        << "the daemon did not take it over";
    // Exactly one action remains, the hotkey's own; the two trial questions above added nothing.
    EXPECT_EQ(ourActions().size(), 1);

    // The table gives this key no symbol, so there is no Qt key to ask the daemon for, and the
    // answer differs from that for a taken combination.
    EXPECT_EQ(bind(registrar, 0x0A, control, HotKey::signature, 99).status,
              HotKeyRegistrar::noSuchKey);
}

TEST_F(DaemonTest, AnEarlierRunsLeftoverActionsDoNotHoldTheCombination)
{
    // A run that ended without unregistering left its action with the default combination.
    fileShortcut({"app.kestrin.Kestrin", "hotkey-3", "Kestrin", "Move File\u2026"}, ctrlAltM);
    KGlobalAccelHotKeyRegistrar &registrar = makeRegistrar();
    ASSERT_EQ(registrar.installHandler([](quint32, quint32) { return 0; }), 0);
    // The new registration has id 1 while the leftover has id 3, so the daemon sees two different
    // actions wanting the same keys. It succeeds only if the leftover is removed first.
    const HotKeyRegistrar::Result result = bind(registrar, 46, control | option, 1, 1);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ourActions().join(", ").toStdString(), "hotkey-1");
}

class NoDaemonTest : public DaemonTest
{
protected:
    NoDaemonTest() { withDaemon = false; }
};

TEST_F(NoDaemonTest, WithoutTheDaemonTheServiceIsUnavailable)
{
    KGlobalAccelHotKeyRegistrar &registrar = makeRegistrar();
    EXPECT_FALSE(reachable(registrar));
    // Installing the handler succeeds without a daemon; the absence is reported by the
    // registration, in the late answer as well as in the direct one.
    EXPECT_EQ(registrar.installHandler([](quint32, quint32) { return 0; }), 0);
    EXPECT_EQ(bind(registrar, 46, control | option, 1, 1).status, HotKeyRegistrar::unavailable);
    EXPECT_EQ(registrar.registerHotKey(46, control | option, 1, 1).status,
              HotKeyRegistrar::unavailable);
}

// The daemon's side of the conversation, on a thread of its own: it files every combination but
// those another program holds, and answers doRegister after a delay, or never.
class StandInDaemon final : public QDBusVirtualObject
{
public:
    int registerDelayMs = 0;
    // Leaves doRegister without a reply, while the other calls are still answered.
    bool silent = false;
    // Whole combinations as Qt ints, modifiers included: holding Ctrl+K leaves Ctrl+Alt+K free.
    std::set<int> heldElsewhere;

    QString introspect(const QString &) const override { return {}; }

    // Runs on the service's thread with the mutex held throughout, so a test's change through
    // locked() falls between two messages and never in the middle of one.
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &connection) override
    {
        std::lock_guard lock(mutex);
        if (m.interface() != "org.kde.KGlobalAccel") return false;
        const QString member = m.member();
        if (member == "allActionsForComponent") {
            connection.send(m.createReply(QVariant::fromValue(QList<QStringList>{})));
        } else if (member == "doRegister") {
            // Returning true without sending anything claims the message as handled, so no error
            // reply goes out and the caller waits until its own limit.
            if (silent) return true;
            // A late reply is sent from a timer rather than after a sleep, so the mutex is free
            // meanwhile and other calls are still served. The timer's function keeps its own
            // copies of the connection and the reply.
            const QDBusMessage reply = m.createReply();
            if (registerDelayMs <= 0)
                connection.send(reply);
            else
                QTimer::singleShot(registerDelayMs,
                                   [connection, reply] { connection.send(reply); });
        } else if (member == "setShortcut") {
            // The second argument lists the wanted keys and the reply those granted. With Ctrl+K
            // held elsewhere, a request for it gets an empty list, which the registrar reports as
            // taken.
            QList<int> keys;
            m.arguments().value(1).value<QDBusArgument>() >> keys;
            QList<int> granted;
            for (int key : keys)
                if (!heldElsewhere.count(key)) granted << key;
            connection.send(m.createReply(QVariant::fromValue(granted)));
        } else {
            connection.send(m.createReply(true)); // unregister
        }
        return true;
    }

    // Runs f under the mutex that handleMessage takes and passes its result on. The mutex is not
    // recursive, so f must not call locked() again.
    template <typename F> auto locked(F f)
    {
        std::lock_guard lock(mutex);
        return f();
    }

private:
    std::mutex mutex;
};

class StandInTest : public DaemonTest
{
protected:
    StandInTest() { withDaemon = false; }
    void SetUp() override
    {
        DaemonTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the test
        // would go on to connect to a bus that isn't there.
        if (IsSkipped()) return;
        ASSERT_TRUE(standInService.connect(bus.address()));
    }
    void TearDown() override
    {
        registrars.clear();
        standInService.stop();
        DaemonTest::TearDown();
    }
    void startStandIn()
    {
        ASSERT_TRUE(standInService.start("/kglobalaccel", KGlobalAccelHotKeyRegistrar::service));
    }
    // Counts the main thread's turns while a call is pending.
    int ticks = 0;
    void startTicking()
    {
        QObject::connect(&tick, &QTimer::timeout, [this] { ++ticks; });
        // The timer fires on the main thread's event loop, so the count stands still whenever that
        // thread blocks. A 300 ms wait allows about 15 ticks, and the tests ask for just 5 to
        // leave room on a busy machine.
        tick.start(20);
    }

    // Declared before the service that holds a reference to it, so it is destroyed after the
    // service.
    StandInDaemon standIn;
    support::StandInService standInService{standIn, "kestrin-test-standin"};
    QTimer tick;
};

TEST_F(StandInTest, ASlowDaemonLeavesTheMainThreadRunningAndOneThatNeverAnswersEndsAtTheLimit)
{
    startStandIn();
    KGlobalAccelHotKeyRegistrar::Options options;
    options.callTimeout = 300;
    options.startTimeout = 800;
    KGlobalAccelHotKeyRegistrar &registrar = makeRegistrar(options);
    startTicking();
    EXPECT_TRUE(reachable(registrar));
    ASSERT_EQ(registrar.installHandler([](quint32, quint32) { return 0; }), 0);

    struct Case
    {
        int delayMs;
        bool silent;
        qint32 status;
    };
    quint32 id = 1;
    for (const Case c : {Case{400, false, 0}, Case{0, true, HotKeyRegistrar::unavailable}}) {
        standIn.locked([&] {
            standIn.registerDelayMs = c.delayMs;
            return standIn.silent = c.silent;
        });
        ticks = 0;
        QElapsedTimer clock;
        clock.start();
        std::optional<HotKeyRegistrar::Result> r;
        registrar.registerHotKeyLater(46, control | option, 1, id++,
                                      [&](HotKeyRegistrar::Result answer) { r = answer; });
        // The answer may not come from within the call itself; it has to arrive later through the
        // event loop.
        EXPECT_FALSE(r) << c.silent;
        ASSERT_TRUE(support::PrivateBus::runUntil([&] { return r.has_value(); })) << c.silent;
        EXPECT_EQ(r->status, c.status) << c.silent;
        // A handle comes with success and with nothing else, so a caller has nothing to unregister
        // after a failure.
        EXPECT_EQ(bool(r->handle), c.status == 0) << c.silent;
        EXPECT_GE(ticks, 5) << "the main thread stood still while the daemon was asked";
        // Given up only at the first call's limit (timers may fire a little early).
        if (c.silent) {
            // With startTimeout at 800 the answer may come no earlier than 720 ms.
            EXPECT_GE(clock.elapsed(), options.startTimeout * 9 / 10);
        }
    }
}

TEST_F(StandInTest, TheDesktopShortcutHoldsTheHotkeyUntilASlowDaemonTakesItAndTheRecorderWaits)
{
    standIn.registerDelayMs = 300;
    // Only Ctrl+K is held. Further down, key 40 is therefore taken with control and free with
    // control | option.
    standIn.heldElsewhere = {int(Qt::ControlModifier) | Qt::Key_K};
    startStandIn();
    KGlobalAccelHotKeyRegistrar::Options options;
    options.waitTimeout = 1500; // the recorder's test outlasts the slow answer
    KGlobalAccelHotKeyRegistrar &registrar = makeRegistrar(options);
    platform::QtDispatch dispatch;
    // Replaces the fixture's virtual time by the real event loop, so posted work runs while the
    // test waits and no drain is needed.
    fakes::ScopedServices withDispatch{[&](platform::Services &s) { s.dispatch = &dispatch; }};
    fakes::FakeHotKeyRegistrar portal, command;
    platform::wayland::ChosenHotKeyRegistrar chosen{
        registrar,
        portal,
        command,
        {[&](std::function<void(bool)> done) { registrar.askReachable(std::move(done)); },
         {},
         [] { return true; }}};
    int changes = 0;
    chosen.observeChanges([&] { ++changes; });
    startTicking();
    ASSERT_EQ(chosen.installHandler([](quint32, quint32) { return 0; }), 0);
    const HotKeyRegistrar::Result r = chosen.registerHotKey(46, control | option, 1, 5);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(command.grabs.size(), 1u);
    EXPECT_EQ(chosen.chosen(), nullptr);

    // One change is announced, at the handover; by then the grab must be gone, or a press would
    // have two ways to arrive.
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return changes == 1; }));
    EXPECT_EQ(chosen.chosen(), &registrar);
    EXPECT_TRUE(command.grabs.empty());
    EXPECT_GE(ticks, 5);

    // The recorder's test waits for the daemon's slow answer: taken or free.
    EXPECT_EQ(chosen.testHotKey(40, control, 1, 6), HotKeyRegistrar::taken);
    EXPECT_EQ(chosen.testHotKey(40, control | option, 1, 7), 0);
    // A silent daemon gives the recorder up at the short limit.
    standIn.locked([&] { return standIn.silent = true; });
    QElapsedTimer clock;
    clock.start();
    // Unlike a registration, this question keeps its caller until the answer or waitTimeout, so
    // the elapsed time must lie between 1350 and 3000 ms.
    EXPECT_EQ(chosen.testHotKey(40, control | shift, 1, 8), HotKeyRegistrar::unavailable);
    EXPECT_GE(clock.elapsed(), options.waitTimeout * 9 / 10);
    EXPECT_LT(clock.elapsed(), options.waitTimeout * 2);
}

} // namespace
