/*
 * Drives an AppDelegate through launch and hotkey registration against fake platform services on a
 * virtual clock, and checks which steps run, in what order and with which stored values. The
 * launch tests use a delegate whose overridden steps mostly just write their names to a list. The
 * fixture installs the fakes before a test builds its delegate, and drains the queue after the
 * launch handler. The hotkey tests keep the delegate's own registration and put a recording
 * registrar under it. Tests that prepare a Wayland display prepare an X11 one before they end,
 * because LaunchDisplay's answer outlives the delegate.
 */
#include "app/AppDelegate.h"
#include "app/LaunchDisplay.h"

#include "fakes/FakeDefaults.h"
#include "fakes/FakeHotKeyRegistrar.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/LogLines.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "hotkey/HotKey.h"
#include "platform/MetadataIndex.h"
#include "platform/linux/ChosenHotKeyRegistrar.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "settings/AppSettings.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::RunningApp;

// Records each launch step that later work fills in; its registerHotKey keeps the
// registered values as the real registration does.
class RecordingDelegate : public AppDelegate
{
public:
    std::vector<QString> steps;
    // What lastNonSelfApp held when the status item was set up; empty if no other app was known by
    // then or the step never ran.
    std::optional<RunningApp> frontAtStatusItem;

protected:
    void setupStatusItem() override
    {
        // Read inside the step, not after the launch, so the test can tell whether front tracking
        // had already begun at this point.
        frontAtStatusItem = lastNonSelfApp;
        steps.push_back("statusItem");
    }
    void registerHotKey() override
    {
        steps.push_back("hotKey");
        // A settings change is compared with these two values. Left unset, they would make an
        // unrelated change register the hotkey again.
        registeredCode = AppSettings::shared().hotKeyCode();
        registeredMods = AppSettings::shared().hotKeyModifiers();
    }
    void createUpdateChecker() override { steps.push_back("updates"); }
    void installServicesProvider() override { steps.push_back("services"); }
    void anchorBubble() override { steps.push_back("bubble"); }
    void showWelcome() override { steps.push_back("welcome"); }
    void offerCrashReport() override { steps.push_back("crashOffer"); }
    void preparePanel() override { steps.push_back("panel"); }
};

class AppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services set;
        // One object is both dispatcher and clock, so queued work and timers share a single time
        // line that a test moves by hand.
        set.dispatch = &vt;
        set.clock = &vt;
        set.defaults = &store;
        // The platform's own class, not a fake; a test can post on it directly to announce a
        // settings change without making one.
        set.notifications = &centre;
        set.workspace = &workspace;
        set.loginItems = &loginItems;
        m_services.emplace(set);
    }
    void TearDown() override { m_services.reset(); }

    // Runs the launch handler, then drains the queue, so the list also holds the step the handler
    // puts off, the panel's. Time does not move, so the delayed crash offer is not in it. The
    // result is a copy: steps recorded later show up in delegate.steps alone.
    std::vector<QString> launch(RecordingDelegate &delegate)
    {
        delegate.applicationDidFinishLaunching();
        vt.drain();
        return delegate.steps;
    }

    fakes::VirtualTime vt;
    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeWorkspace workspace;
    fakes::FakeLoginItems loginItems;
    const RunningApp editor{4242, "org.gnome.TextEditor", "Text Editor", 7};

private:
    // Declared after the fakes it points to, so it is destroyed before them.
    std::optional<fakes::ScopedServices> m_services;
};

// Both values hold from construction, before any launch. The label matters elsewhere too: the flow
// test finds the delegate's detections among the submitted work by this name.
TEST_F(AppDelegateTest, DetectQueueIsTheSerialDialogDetectQueue)
{
    AppDelegate delegate;
    ASSERT_NE(delegate.detectQueue, nullptr);
    EXPECT_EQ(delegate.detectQueue->label(), "kestrin.dialog-detect");
    EXPECT_EQ(delegate.flowToken, 0);
}

// Without the stored flag the launch counts as the first: the welcome step runs between the bubble
// and the panel, and the login item is registered once.
TEST_F(AppDelegateTest, FirstLaunchRegistersLoginItemStoresFlagShowsWelcomeAndOffersNoCrashReport)
{
    workspace.front = editor;
    RecordingDelegate delegate;
    EXPECT_EQ(launch(delegate), (std::vector<QString>{"statusItem", "hotKey", "updates", "services",
                                                      "bubble", "welcome", "panel"}));
    EXPECT_EQ(delegate.frontAtStatusItem, editor) << "front tracking starts before the status item";
    EXPECT_EQ(loginItems.calls, std::vector<QString>{"register"});
    EXPECT_TRUE(store.values().boolean("didFirstLaunchSetup"));
    // Ten seconds is well past the two after which a later launch offers the crash report. The
    // last step is still the panel and no timer is left, so the offer was never scheduled.
    vt.advance(10);
    EXPECT_EQ(delegate.steps.back(), "panel");
    EXPECT_EQ(vt.pendingTimers(), 0u);
}

// The flag does not depend on the login item. If it did, a refused registration would make the
// next launch count as the first again and show the welcome once more.
TEST_F(AppDelegateTest, FirstLaunchStoresTheFlagEvenWhenTheLoginItemFails)
{
    loginItems.failWith = QStringLiteral("not allowed");
    RecordingDelegate delegate;
    launch(delegate);
    EXPECT_TRUE(store.values().boolean("didFirstLaunchSetup"));
    EXPECT_EQ(std::count(delegate.steps.begin(), delegate.steps.end(), "welcome"), 1);
}

TEST_F(AppDelegateTest, LaterLaunchOffersTheCrashReportOnceAfterTwoSeconds)
{
    store.values().setBool("didFirstLaunchSetup", true);
    loginItems.current = platform::LoginItems::Status::notRegistered; // the user turned it off
    RecordingDelegate delegate;
    EXPECT_EQ(launch(delegate), (std::vector<QString>{"statusItem", "hotKey", "updates", "services",
                                                      "bubble", "panel"}))
        << "the panel's view loads once the launch handler has run";
    // Brackets the two-second delay: at 1.999 the six launch steps are all there is, and the last
    // 0.001 brings the offer.
    vt.advance(1.999);
    EXPECT_EQ(delegate.steps.size(), 6u);
    vt.advance(0.001);
    EXPECT_EQ(delegate.steps.back(), "crashOffer");
    // Another minute shows that the timer does not repeat.
    vt.advance(60);
    EXPECT_EQ(std::count(delegate.steps.begin(), delegate.steps.end(), "crashOffer"), 1);
    EXPECT_TRUE(loginItems.calls.empty())
        << "launch at login is only turned on at the first launch";
}

// Through XWayland the launch says once, before the hotkey is registered, where the hotkey works.
TEST_F(AppDelegateTest, AWaylandLaunchSaysOnceWhereTheHotKeyWorks)
{
    store.values().setBool("didFirstLaunchSetup", true);
    LaunchDisplay::Environment wayland;
    // An X display that answers, together with a session type of wayland, is what makes the launch
    // treat the desktop as Wayland reached through XWayland.
    wayland.qpaPlatform = "xcb";
    wayland.display = ":0";
    wayland.displayAnswers = true;
    wayland.sessionType = "wayland";
    LaunchDisplay::prepare(wayland);
    fakes::LogLines log;
    RecordingDelegate delegate;
    launch(delegate);
    EXPECT_EQ(log.lines("hotkey:"), QStringList{"hotkey: Wayland session; the global hotkey works "
                                                "only while an X11 window has the focus"});
    // With the session type cleared, the same X display counts as plain X11 and the second launch
    // has nothing to say about the hotkey.
    wayland.sessionType.clear();
    LaunchDisplay::prepare(wayland);
    fakes::LogLines x11;
    RecordingDelegate plain;
    launch(plain);
    EXPECT_TRUE(x11.lines("hotkey:").isEmpty());
}

// A hotkey service that answers later: it grabs keys once the test says it has taken over.
class LateService final : public platform::HotKeyRegistrar
{
public:
    // While false, the launch describes the hotkey as a desktop shortcut; once true, as grabbed by
    // the desktop's service.
    bool grabs = false;
    std::vector<std::function<void()>> observers;
    qint32 installHandler(Handler) override { return 0; }
    // The same result for any combination, so grabsKeys() is the one answer that varies during the
    // test.
    Result registerHotKey(quint32, quint32, quint32, quint32) override { return {0, 1}; }
    void unregisterHotKey(quint64) override {}
    bool grabsKeys() override { return grabs; }
    void observeChanges(std::function<void()> onChange) override { observers.push_back(onChange); }
    // The new answer is stored before the observers run, because they ask grabsKeys() again when
    // called. In the other order they would still read the old answer and log nothing new.
    void takeOver(bool grabsNow)
    {
        grabs = grabsNow;
        for (const auto &o : observers)
            o();
    }
};

TEST_F(AppDelegateTest, ANativeWaylandLaunchSaysAgainWhereTheHotKeyWorksOnceALateServiceTakesIt)
{
    store.values().setBool("didFirstLaunchSetup", true);
    // Kept to be put back at the end, since the variable belongs to the whole test process. A null
    // value means it was unset, which is not the same as set but empty.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    LaunchDisplay::Environment native;
    native.waylandDisplay = "wayland-0";
    native.waylandAnswers = true;
    ASSERT_FALSE(LaunchDisplay::prepare(native).error);
    ASSERT_TRUE(LaunchDisplay::nativeWayland());
    LateService service;
    // Changes the registrar alone; the fixture's other fakes stay in use.
    fakes::ScopedServices withService{[&](platform::Services &s) { s.hotKeyRegistrar = &service; }};
    fakes::LogLines log;
    RecordingDelegate delegate;
    launch(delegate);
    const QString shortcut = "session: Wayland; the front window comes from accessibility events, "
                             "the hotkey is a desktop shortcut that runs kestrin --show-panel";
    const QString grabbed = "session: Wayland; the front window comes from accessibility events, "
                            "the hotkey is grabbed by the desktop's shortcut service";
    EXPECT_EQ(log.lines("session:"), QStringList{shortcut});
    service.takeOver(false); // another change that leaves the hotkey where it was
    // A change is logged when it alters the sentence, not whenever the service reports one: still
    // one line here, and two after the real takeover.
    EXPECT_EQ(log.lines("session:"), QStringList{shortcut});
    service.takeOver(true);
    EXPECT_EQ(log.lines("session:"), (QStringList{shortcut, grabbed}));

    LaunchDisplay::Environment x11;
    x11.display = ":0";
    x11.displayAnswers = true;
    LaunchDisplay::prepare(x11);
    if (platform.isNull())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", platform);
}

// Answers nothing; records what the launch asked of the folder index.
class RecordingIndex final : public platform::MetadataIndex
{
public:
    std::vector<platform::FolderNameQuery> queries;
    std::shared_ptr<platform::MetadataQuery>
    startFolderQuery(const platform::FolderNameQuery &query, std::shared_ptr<platform::Queue>,
                     Gathered) override
    {
        queries.push_back(query);
        return nullptr;
    }
    // One true for each path asked about, so a folder cannot fall out of the search scope for
    // seeming to be missing.
    std::vector<bool> foldersExist(const QStringList &paths) override
    {
        return std::vector<bool>(std::size_t(paths.size()), true);
    }
};

// The query's word can match nothing, so what counts is the roots it names: the home folder and
// the custom location from the settings, marked as being the scope itself.
TEST_F(AppDelegateTest, LaunchAsksTheFolderIndexForTheWholeSearchScopeOnce)
{
    QTemporaryDir projects;
    store.values().setObject("customLocations", QVariantList{projects.path()});
    RecordingIndex index;
    // Starts from a copy of the installed set, so putting the index in does not drop the fixture's
    // fakes.
    platform::Services set = platform::services();
    set.metadataIndex = &index;
    platform::install(set);
    RecordingDelegate delegate;
    launch(delegate);
    ASSERT_EQ(index.queries.size(), 1u);
    const platform::FolderNameQuery &q = index.queries.front();
    EXPECT_TRUE(q.rootsAreScope);
    EXPECT_TRUE(q.roots.contains(QDir::homePath())) << q.roots.join(' ').toStdString();
    EXPECT_TRUE(q.roots.contains(projects.path())) << q.roots.join(' ').toStdString();
    EXPECT_TRUE(q.word.contains('/')) << "a word no folder name can hold";
}

// The delegate hears about settings changes in general and compares the stored code and modifiers
// with those it last registered. It registers again when one of them differs.
TEST_F(AppDelegateTest, OnlyAHotKeyChangeRegistersTheHotKeyAgain)
{
    store.values().setBool("didFirstLaunchSetup", true);
    RecordingDelegate delegate;
    launch(delegate);
    const auto registrations = [&] {
        return std::count(delegate.steps.begin(), delegate.steps.end(), "hotKey");
    };
    ASSERT_EQ(registrations(), 1);

    AppSettings::shared().setPlayMoveSound(false);
    AppSettings::shared().setHotKeyCode(46); // the registered value again
    vt.drain();
    EXPECT_EQ(registrations(), 1);

    // Differs from the modifiers registered at launch, so this one counts as a change.
    AppSettings::shared().setHotKeyModifiers(4096);
    EXPECT_EQ(registrations(), 1) << "the observer runs on the main queue";
    vt.drain();
    EXPECT_EQ(registrations(), 2);
    EXPECT_EQ(delegate.registeredMods, 4096u);

    // An empty code equals no stored code, so the next notification tries again although no
    // setting has changed.
    delegate.registeredCode.reset(); // the last attempt read no code
    centre.post(AppSettings::didChange);
    vt.drain();
    EXPECT_EQ(registrations(), 3);
}

TEST_F(AppDelegateTest, LastNonSelfAppIgnoresThisProcess)
{
    // Carries the workspace's own pid, which marks it as this process.
    workspace.front = RunningApp{workspace.pid, "app.kestrin.Kestrin", "Kestrin", 1};
    RecordingDelegate delegate;
    launch(delegate);
    EXPECT_EQ(delegate.lastNonSelfApp, std::nullopt) << "this process in front at launch";

    workspace.sendActivation(editor);
    EXPECT_EQ(delegate.lastNonSelfApp, editor);
    // This process coming to the front must not erase the app remembered before it: a hotkey press
    // made then still needs another app to work on.
    workspace.sendActivation(RunningApp{workspace.pid, "app.kestrin.Kestrin", "Kestrin", 1});
    EXPECT_EQ(delegate.lastNonSelfApp, editor);
}

// The delegate ends right after its launch, with its workspace observer still registered and the
// crash offer still waiting.
TEST_F(AppDelegateTest, CallbacksAfterTheDelegateIsGoneDoNothing)
{
    store.values().setBool("didFirstLaunchSetup", true);
    {
        RecordingDelegate delegate;
        launch(delegate);
    }
    // Each callback still reaches the gone delegate; under the asan preset a dangling use fails.
    ASSERT_EQ(workspace.observerCount(), 1);
    workspace.sendActivation(editor);
    AppSettings::shared().setHotKeyCode(12);
    // The one pending timer is the two-second crash offer, which the delegate's end did not
    // cancel. Advancing by 5 fires it and also delivers the queued settings change.
    ASSERT_EQ(vt.pendingTimers(), 1u);
    vt.advance(5);
    EXPECT_EQ(vt.pendingTimers(), 0u);
}

// The delegate's own hotkey registration, over a recording registrar.
class AppDelegateHotKeyTest : public AppDelegateTest
{
protected:
    // Makes the protected step callable, so a test can register the hotkey without running a
    // launch.
    class Delegate : public AppDelegate
    {
    public:
        using AppDelegate::registerHotKey;
    };
    void SetUp() override
    {
        // Has to come first: the copy made below starts from the services that it installs.
        AppDelegateTest::SetUp();
        platform::Services set = platform::services();
        set.hotKeyRegistrar = &registrar;
        platform::install(set);
        // HotKey keeps static state, such as primaryUnavailable, that outlives a delegate and
        // would carry over from one test to the next.
        HotKey::resetForTesting();
    }
    void TearDown() override
    {
        HotKey::resetForTesting();
        AppDelegateTest::TearDown();
    }
    // The combinations held right now, as pairs of key code and modifiers. A grab that was given
    // up is no longer listed, so a single pair after two registrations shows that the first was
    // released.
    std::vector<std::pair<quint32, quint32>> grabbed() const
    {
        std::vector<std::pair<quint32, quint32>> out;
        for (const auto &[handle, g] : registrar.grabs)
            out.emplace_back(g.keyCode, g.modifiers);
        return out;
    }
    fakes::FakeHotKeyRegistrar registrar;
};

TEST_F(AppDelegateHotKeyTest, RegistersTheStoredCombinationAndReplacesItWhenTheModifiersChange)
{
    Delegate delegate;
    delegate.registerHotKey();
    // Nothing has been stored, so these are the default settings: code 46 and modifiers 6144.
    EXPECT_EQ(grabbed(), (std::vector<std::pair<quint32, quint32>>{{46, 6144}}));
    EXPECT_EQ(delegate.registeredCode, 46u);
    EXPECT_EQ(delegate.registeredMods, 6144u);
    EXPECT_FALSE(HotKey::primaryUnavailable);

    // The two flags together make 0x0300, which is 768. No launch has run, so the test calls the
    // registration itself after the change.
    AppSettings::shared().setHotKeyModifiers(HotKey::command | HotKey::shift);
    delegate.registerHotKey();
    EXPECT_EQ(grabbed(), (std::vector<std::pair<quint32, quint32>>{{46, 0x0300}}))
        << "the old grab is given up before the new one is made";
    EXPECT_EQ(delegate.registeredMods, 0x0300u);
}

// The fake refuses any combination in its taken set, here the default one. The failure leaves no
// grab behind and is kept in a static flag.
TEST_F(AppDelegateHotKeyTest, ATakenCombinationMarksThePrimaryHotKeyUnavailable)
{
    registrar.taken.insert({46, 6144});
    Delegate delegate;
    delegate.registerHotKey();
    EXPECT_TRUE(grabbed().empty());
    EXPECT_TRUE(HotKey::primaryUnavailable);
    EXPECT_EQ(delegate.registeredCode, 46u) << "the attempt's values are kept, so a change retries";
}

// Through XWayland the X11 grab fires only while an X11 window has the focus: the problem entry
// says so although the registration worked.
TEST_F(AppDelegateHotKeyTest, AWaylandSessionSaysWhereTheHotKeyWorks)
{
    LaunchDisplay::Environment wayland;
    wayland.qpaPlatform = "xcb";
    wayland.display = ":0";
    wayland.displayAnswers = true;
    // Here the Wayland display name gives the session away, where the launch test used the session
    // type; either one is enough beside an X display.
    wayland.waylandDisplay = "wayland-0";
    ASSERT_FALSE(LaunchDisplay::prepare(wayland).error);
    QAction problem("Shortcut unavailable — choose another in Settings…");
    // Hidden at first, so that being visible later can only come from the registration.
    problem.setVisible(false);
    Delegate delegate;
    delegate.hotKeyProblemItem = &problem;
    delegate.registerHotKey();
    EXPECT_TRUE(problem.isVisible());
    EXPECT_EQ(problem.text(), "Shortcut works only while an X11 window has the focus");

    // The same X display without the Wayland name is plain X11, where a registration that works
    // hides the entry again.
    LaunchDisplay::Environment x11 = wayland;
    x11.waylandDisplay.clear();
    LaunchDisplay::prepare(x11);
    delegate.registerHotKey();
    EXPECT_FALSE(problem.isVisible());
    // Now the registration itself fails. The first text returns, which shows that the text is
    // chosen anew each time and not left over from the Wayland case.
    registrar.taken.insert({46, 6144});
    delegate.registerHotKey();
    EXPECT_TRUE(problem.isVisible());
    EXPECT_EQ(problem.text(), "Shortcut unavailable — choose another in Settings…");
}

TEST_F(AppDelegateHotKeyTest, ACombinationKdesDaemonRefusesLaterMarksThePrimaryHotKeyUnavailable)
{
    // The desktop shortcut answers at once; the daemon, asked on the next turn, finds the
    // default combination held by another program.
    fakes::FakeHotKeyRegistrar daemon, portal, command;
    // Only the daemon refuses this pair. The other two registrars would accept it, which is why
    // the registration looks like a success at first.
    daemon.taken.insert({46, 6144});
    platform::wayland::ChosenHotKeyRegistrar chosen{
        daemon, portal, command, {[](auto done) { done(true); }, {}, [] { return true; }}};
    fakes::ScopedServices withChosen{[&](platform::Services &s) { s.hotKeyRegistrar = &chosen; }};
    QAction problem("Shortcut unavailable — choose another in Settings…");
    problem.setVisible(false);
    {
        Delegate delegate;
        delegate.hotKeyProblemItem = &problem;
        delegate.registerHotKey();
        EXPECT_FALSE(HotKey::primaryUnavailable);
        EXPECT_FALSE(problem.isVisible());
        // The refusal arrives during this drain, after registerHotKey has returned, so the flag
        // and the entry have to follow a later change as well as the direct result.
        vt.drain();
        EXPECT_TRUE(HotKey::primaryUnavailable);
        EXPECT_TRUE(problem.isVisible());
        EXPECT_EQ(problem.text(), "Shortcut unavailable — choose another in Settings…");

        // A free combination is taken over by the daemon and stays available.
        HotKey::primaryUnavailable = false;
        AppSettings::shared().setHotKeyCode(40);
        delegate.registerHotKey();
        vt.drain();
        EXPECT_FALSE(HotKey::primaryUnavailable);
        EXPECT_FALSE(problem.isVisible());
        // One grab, for code 40: the refused combination left nothing with the daemon.
        EXPECT_EQ(daemon.grabs.size(), 1u);
    }
    // A change heard after the delegate is gone reaches nothing.
    chosen.registerHotKey(46, 6144, HotKey::signature, 99);
    vt.drain();
}

} // namespace
