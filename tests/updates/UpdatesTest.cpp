// The updater and the application's answers to it: the feed address and its override, the
// pending version of an update found in the background and its notification, the windows of
// a check the user asked for, refused feeds, and the daily schedule on virtual time.

#include "updates/Updates.h"

#include "fakes/FakeDefaults.h"
#include "fakes/LogLines.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/NotificationCenter.h"
#include "updates/FeedLoader.h"
#include "updates/UpdateChecks.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Answers each load with the feed the test gave it, at once, and remembers the addresses.
class FakeLoader final : public FeedLoader
{
public:
    FeedLoader::Result answer;
    QList<QUrl> loads;
    bool hold = false; // keep the request open until `release`
    Completion pending;

    void load(const QUrl &url, Completion completion) override
    {
        loads.append(url);
        if (hold) pending = std::move(completion);
        else completion(answer);
    }
    void cancel() override { pending = nullptr; }
    void release()
    {
        if (auto c = std::exchange(pending, nullptr)) c(answer);
    }
};

// Records what the windows were asked to show; the test answers an offered update.
class FakeDriver final : public UpdateUserDriver
{
public:
    QStringList shown;
    std::function<void(UpdateChoice)> reply;

    void showChecking(std::function<void()>) override { shown.append(QStringLiteral("checking")); }
    void showUpToDate(const QString &v) override { shown.append(QStringLiteral("upToDate ") + v); }
    void showUpdate(const AppcastItem &item, const QString &,
                    std::function<void(UpdateChoice)> r) override
    {
        shown.append(QStringLiteral("available ") + item.displayVersion);
        reply = std::move(r);
    }
    void showError(const QString &m) override { shown.append(QStringLiteral("error ") + m); }
    void dismiss() override { shown.append(QStringLiteral("dismiss")); }
};

QByteArray feedWith(const QStringList &versions)
{
    QByteArray items;
    for (const QString &v : versions)
        items += "<item><k:version>" + v.toUtf8() + "</k:version><k:downloadLink>https://kestrin.app/get/" +
                 v.toUtf8() + "</k:downloadLink></item>";
    return "<rss xmlns:k=\"https://kestrin.app/ns\"><channel>" + items + "</channel></rss>";
}

class UpdatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_installed.emplace([this](platform::Services &s) {
            s.defaults = &store;
            s.notifications = &centre;
            s.dispatch = &time;
            s.clock = &time;
        });
        centre.observe(Updates::didChange, nullptr, [this] { ++posts; });
    }
    void TearDown() override
    {
        updates.reset();
        m_installed.reset();
    }

    // Made on demand, so a test can store settings first.
    Updates &make(bool focus = false)
    {
        auto loaderOwned = std::make_unique<FakeLoader>();
        auto driverOwned = std::make_unique<FakeDriver>();
        loader = loaderOwned.get();
        driver = driverOwned.get();
        loader->answer.body = feedWith({QStringLiteral("0.1.0")});
        UpdaterController::Environment env;
        env.currentVersion = QStringLiteral("1.0");
        env.systemVersion = QStringLiteral("6.1");
        env.hasImmediateFocus = [this] { return focused; };
        env.openURL = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        focused = focus;
        updates.emplace(std::move(loaderOwned), std::move(driverOwned), env);
        return *updates;
    }

    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::VirtualTime time;
    std::optional<Updates> updates;
    FakeLoader *loader = nullptr;
    FakeDriver *driver = nullptr;
    QList<QUrl> opened;
    bool focused = false;
    int posts = 0;

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST_F(UpdatesTest, TheFeedAddressIsTheBuiltInOneUnlessOverridden)
{
    Updates &u = make();
    EXPECT_EQ(u.feedURLString(), std::nullopt);
    EXPECT_EQ(u.controller().feedURL(), QUrl(QStringLiteral(KESTRIN_UPDATE_FEED_URL)));

    store.values().setObject(Updates::feedOverrideKey,
                             QStringLiteral("http://127.0.0.1:8443/appcast.xml?x=1"));
    EXPECT_EQ(u.feedURLString(), "http://127.0.0.1:8443/appcast.xml?x=1"); // that exact string
    u.controller().checkForUpdates();
    ASSERT_EQ(loader->loads.size(), 1);
    EXPECT_EQ(loader->loads[0], QUrl("http://127.0.0.1:8443/appcast.xml?x=1"));
}

TEST_F(UpdatesTest, PendingVersionPostsOnlyWhenItChanges)
{
    Updates &u = make();
    u.setPendingVersion(std::nullopt); // clearing when none is pending
    EXPECT_EQ(posts, 0);
    u.setPendingVersion(QStringLiteral("2.1"));
    u.setPendingVersion(QStringLiteral("2.1")); // the same version again
    EXPECT_EQ(posts, 1);
    u.setPendingVersion(QStringLiteral("2.2")); // another one replaces it
    EXPECT_EQ(posts, 2);
    u.willFinishUpdateCycle();
    u.willFinishUpdateCycle();
    EXPECT_EQ(u.pendingVersion(), std::nullopt);
    EXPECT_EQ(posts, 3);
}

TEST_F(UpdatesTest, TheDelegateAnswers)
{
    Updates &u = make();
    const AppcastItem item{"210", "2.1", {}, QUrl("https://kestrin.app/d"), {}};
    EXPECT_TRUE(u.supportsGentleScheduledUpdateReminders());
    EXPECT_TRUE(u.shouldHandleShowingScheduledUpdate(item, true));
    EXPECT_FALSE(u.shouldHandleShowingScheduledUpdate(item, false));

    // Left to the application by a user-initiated check, or shown by the updater: nothing is
    // pending.
    u.willHandleShowingUpdate(false, item, true);
    u.willHandleShowingUpdate(true, item, false);
    EXPECT_EQ(u.pendingVersion(), std::nullopt);
    EXPECT_EQ(posts, 0);
    u.willHandleShowingUpdate(false, item, false);
    EXPECT_EQ(u.pendingVersion(), "2.1"); // the display version
    u.didReceiveUserAttention(item);
    EXPECT_EQ(u.pendingVersion(), std::nullopt);
    EXPECT_EQ(posts, 2);
}

TEST_F(UpdatesTest, AUserCheckShowsTheUpdateAndNeverSetsAPendingVersion)
{
    Updates &u = make();
    loader->answer.body = feedWith({QStringLiteral("2.0"), QStringLiteral("2.1")});
    u.controller().checkForUpdates();
    EXPECT_EQ(driver->shown, QStringList({"checking", "available 2.1"}));
    EXPECT_EQ(u.pendingVersion(), std::nullopt);
    EXPECT_EQ(posts, 0);

    ASSERT_TRUE(driver->reply);
    driver->reply(UpdateChoice::download); // the browser opens the download page; nothing else
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://kestrin.app/get/2.1")}));
    EXPECT_EQ(posts, 0);
}

TEST_F(UpdatesTest, AUserCheckWithNoNewerItemSaysUpToDate)
{
    Updates &u = make();
    loader->answer.body = feedWith({QStringLiteral("0.9"), QStringLiteral("1.0.0")});
    u.controller().checkForUpdates();
    EXPECT_EQ(driver->shown, QStringList({"checking", "upToDate 1.0"}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdatesTest, RefusedFeedsAreErrorsWithTheirReasonLogged)
{
    struct Case
    {
        const char *name;
        QString feedAddress;
        FeedLoader::Result answer;
        const char *reason; // part of the logged reason
    };
    const Case cases[] = {
        {"plain http", QStringLiteral("http://updates.example.com/appcast.xml"), {}, "plain http"},
        {"not a web address", QStringLiteral("file:///tmp/appcast.xml"), {}, "refused"},
        {"malformed", {}, {QByteArray("<rss><channel><item>"), {}}, "malformed feed"},
        {"oversized", {}, {QByteArray(Appcast::maxFeedBytes + 1, 'x'), {}}, "larger than"},
        {"network", {}, {{}, QStringLiteral("Connection refused")}, "Connection refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.values().setObject(Updates::feedOverrideKey,
                                 c.feedAddress.isEmpty() ? QVariant() : QVariant(c.feedAddress));
        Updates &u = make();
        loader->answer = c.answer;
        fakes::LogLines log;
        u.controller().checkForUpdates();
        ASSERT_EQ(driver->shown.size(), 2);
        EXPECT_TRUE(driver->shown[1].startsWith("error ")) << driver->shown[1].toStdString();
        const QStringList failed = log.lines(QStringLiteral("updates: check failed reason="));
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed[0].contains(QString::fromUtf8(c.reason))) << failed[0].toStdString();
        if (!c.feedAddress.isEmpty()) {
            EXPECT_TRUE(loader->loads.isEmpty()); // never asked
        }
        EXPECT_EQ(u.pendingVersion(), std::nullopt);
    }
}

TEST_F(UpdatesTest, ABackgroundFindWaitsInTheMenuUntilTheUserLooks)
{
    Updates &u = make(/*focus*/ false);
    loader->answer.body = feedWith({QStringLiteral("2.1")});
    u.controller().checkInBackground();
    EXPECT_TRUE(driver->shown.isEmpty()); // no window interrupts the user
    EXPECT_EQ(u.pendingVersion(), "2.1");
    EXPECT_EQ(posts, 1);

    // The same version found again posts nothing; a newer one replaces it.
    u.controller().checkInBackground();
    EXPECT_EQ(posts, 1);
    loader->answer.body = feedWith({QStringLiteral("2.1"), QStringLiteral("2.2")});
    u.controller().checkInBackground();
    EXPECT_EQ(u.pendingVersion(), "2.2");
    EXPECT_EQ(posts, 2);

    // The menu's entry runs the user's check: the waiting update shows at once, and is no
    // longer pending.
    const qsizetype loads = loader->loads.size();
    u.controller().checkForUpdates();
    EXPECT_EQ(driver->shown, QStringList({"available 2.2"}));
    EXPECT_EQ(loader->loads.size(), loads);
    EXPECT_EQ(u.pendingVersion(), std::nullopt);
    EXPECT_EQ(posts, 3);
    driver->reply(UpdateChoice::later);
    EXPECT_EQ(posts, 3); // the cycle's end finds nothing pending
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdatesTest, ABackgroundFindWithTheUsersFocusIsShownAtOnce)
{
    Updates &u = make(/*focus*/ true);
    loader->answer.body = feedWith({QStringLiteral("2.1")});
    u.controller().checkInBackground();
    EXPECT_EQ(driver->shown, QStringList({"available 2.1"}));
    EXPECT_EQ(u.pendingVersion(), std::nullopt);
    EXPECT_EQ(posts, 0);
}

TEST_F(UpdatesTest, APendingUpdateGoesWhenALaterCheckFindsNone)
{
    Updates &u = make();
    loader->answer.body = feedWith({QStringLiteral("2.1")});
    u.controller().checkInBackground();
    ASSERT_EQ(u.pendingVersion(), "2.1");
    loader->answer.body = feedWith({QStringLiteral("0.9")}); // the release was withdrawn
    u.controller().checkInBackground();
    EXPECT_EQ(u.pendingVersion(), std::nullopt);
    EXPECT_TRUE(driver->shown.isEmpty()); // scheduled checks show nothing
}

TEST_F(UpdatesTest, ChecksRunOnceADayWhileAutomaticChecksAreOn)
{
    Updates &u = make();
    EXPECT_TRUE(u.controller().automaticallyChecksForUpdates()); // on by default
    // Never checked: the first check comes shortly after launch.
    time.advance(UpdaterController::launchDelay - 1);
    EXPECT_EQ(loader->loads.size(), 0);
    time.advance(1);
    EXPECT_EQ(loader->loads.size(), 1);
    EXPECT_EQ(store.values().object(UpdaterController::lastCheckKey).toDateTime(), time.now());
    time.advance(UpdaterController::checkInterval - 1);
    EXPECT_EQ(loader->loads.size(), 1);
    time.advance(1);
    EXPECT_EQ(loader->loads.size(), 2);

    // A user's check in between moves the next scheduled one a day after it.
    time.advance(3600);
    u.controller().checkForUpdates();
    EXPECT_EQ(loader->loads.size(), 3);
    time.advance(UpdaterController::checkInterval - 1);
    EXPECT_EQ(loader->loads.size(), 3);
    time.advance(1);
    EXPECT_EQ(loader->loads.size(), 4);

    // Off: no more checks, and the setting is stored; on again: due, so soon after.
    u.controller().setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(store.values().object(UpdaterController::automaticKey), QVariant(false));
    time.advance(3 * UpdaterController::checkInterval);
    EXPECT_EQ(loader->loads.size(), 4);
    EXPECT_EQ(time.pendingTimers(), 0u);
    u.controller().setAutomaticallyChecksForUpdates(true);
    time.advance(UpdaterController::launchDelay);
    EXPECT_EQ(loader->loads.size(), 5);
}

TEST_F(UpdatesTest, TheScheduleFollowsTheLastCheckAcrossLaunchesAndRetriesAfterFailures)
{
    // Checked 20 hours before this launch: the next check is 4 hours away.
    store.values().setObject(UpdaterController::lastCheckKey, time.now().addSecs(-20 * 3600));
    make();
    time.advance(4 * 3600 - 1);
    EXPECT_EQ(loader->loads.size(), 0);
    loader->answer = {{}, QStringLiteral("Host not found")};
    time.advance(1);
    EXPECT_EQ(loader->loads.size(), 1);
    // The failed check tries again in an hour, not a day; it shows nothing.
    time.advance(UpdaterController::retryDelay);
    EXPECT_EQ(loader->loads.size(), 2);
    EXPECT_TRUE(driver->shown.isEmpty());
    updates.reset();

    // Turned off before this launch: no check at all.
    store.values().setObject(UpdaterController::automaticKey, false);
    make();
    time.advance(2 * UpdaterController::checkInterval);
    EXPECT_EQ(loader->loads.size(), 0);
}

TEST_F(UpdatesTest, AUserCheckDuringAScheduledOneTakesOverItsAnswer)
{
    Updates &u = make();
    loader->hold = true;
    loader->answer.body = feedWith({QStringLiteral("2.1")});
    u.controller().checkInBackground();
    u.controller().checkForUpdates(); // no second request
    EXPECT_EQ(loader->loads.size(), 1);
    loader->release();
    EXPECT_EQ(driver->shown, QStringList({"checking", "available 2.1"}));
    EXPECT_EQ(u.pendingVersion(), std::nullopt);
    EXPECT_EQ(posts, 0);
}

TEST_F(UpdatesTest, TheSettingsSectionReadsTheSettingOnceAndWritesEachChange)
{
    store.values().setObject(UpdaterController::automaticKey, false);
    UpdateChecks section;
    EXPECT_FALSE(section.automatic());
    store.values().setObject(UpdaterController::automaticKey, true); // not read again
    EXPECT_FALSE(section.automatic());
    section.setAutomatic(true);
    section.setAutomatic(false);
    EXPECT_EQ(store.values().object(UpdaterController::automaticKey), QVariant(false));
    EXPECT_EQ(UpdateChecks::versionText(QStringLiteral("2.1")), "Kestrin 2.1");
    EXPECT_EQ(UpdateChecks::versionText(QString()), "Kestrin ?");
}

} // namespace
