#pragma once
// The updater: checks the feed once a day while automatic checks are on (timers on the
// platform clock) and when the user asks, decides with its delegate whether a found update is
// shown at once or left for later, and drives the update windows through its user driver.
// Installing an update means opening its download page in the browser: nothing is downloaded
// or run here. Main thread only.

#include "platform/Dispatch.h"
#include "updates/Appcast.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class FeedLoader;

// The application's answers to the updater's questions.
class UpdaterDelegate
{
public:
    virtual ~UpdaterDelegate() = default;
    // The feed's address instead of the one built in, or none.
    virtual std::optional<QString> feedURLString() = 0;
    virtual bool supportsGentleScheduledUpdateReminders() = 0;
    // Whether an update found by a scheduled check is shown by the updater itself.
    virtual bool shouldHandleShowingScheduledUpdate(const AppcastItem &item,
                                                    bool immediateFocus) = 0;
    virtual void willHandleShowingUpdate(bool handleShowingUpdate, const AppcastItem &item,
                                         bool userInitiated) = 0;
    virtual void didReceiveUserAttention(const AppcastItem &item) = 0;
    // The end of an update cycle: the update was dealt with, or the check found none.
    virtual void willFinishUpdateCycle() = 0;
};

enum class UpdateChoice { download, later };

// The update windows.
class UpdateUserDriver
{
public:
    virtual ~UpdateUserDriver() = default;
    virtual void showChecking(std::function<void()> cancel) = 0;
    virtual void showUpToDate(const QString &version) = 0;
    // `reply` runs once, with the user's choice (closing the window is "later").
    virtual void showUpdate(const AppcastItem &item, const QString &currentVersion,
                            std::function<void(UpdateChoice)> reply) = 0;
    virtual void showError(const QString &message) = 0;
    virtual void dismiss() = 0;
};

class UpdaterController
{
public:
    static inline const QString automaticKey = QStringLiteral("automaticallyCheckForUpdates");
    static inline const QString lastCheckKey = QStringLiteral("lastUpdateCheckDate");
    static constexpr double checkInterval = 24 * 60 * 60;
    // The first scheduled check after launch, when one is due: late enough not to slow the
    // launch down.
    static constexpr double launchDelay = 10;
    // A scheduled check that could not reach the feed tries again after this long.
    static constexpr double retryDelay = 60 * 60;

    struct Environment
    {
        QString currentVersion;
        QString systemVersion;
        std::function<bool()> hasImmediateFocus;
        std::function<bool(const QUrl &)> openURL;
    };

    UpdaterController(UpdaterDelegate &delegate, UpdateUserDriver &driver, FeedLoader &loader,
                      Environment environment);
    ~UpdaterController();

    // Starts the scheduled checks.
    void startUpdater();
    bool automaticallyChecksForUpdates() const { return storedAutomaticChecks(); }
    // The setting as stored: on unless the user turned it off.
    static bool storedAutomaticChecks();
    void setAutomaticallyChecksForUpdates(bool on);
    // The user-initiated check, with its windows.
    void checkForUpdates();
    // A scheduled check, now.
    void checkInBackground();

    QUrl feedURL() const;
    bool checking() const { return m_checking; }
    const Environment &environment() const { return m_env; }

private:
    void check(bool userInitiated);
    void finish(const QString &error, const QByteArray &body);
    void present(const AppcastItem &item);
    void endCycle();
    void scheduleNext(std::optional<double> delay = std::nullopt);
    void fail(const QString &reason);

    UpdaterDelegate &m_delegate;
    UpdateUserDriver &m_driver;
    FeedLoader &m_loader;
    Environment m_env;
    bool m_checking = false;
    bool m_userInitiated = false;
    bool m_shown = false; // an update window is open
    std::optional<AppcastItem> m_cycle; // the update of the cycle in progress
    platform::WorkItem m_timer;
};
