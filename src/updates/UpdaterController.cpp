/*
 * Runs update checks, on request or from a timer, and takes each from the feed address to an
 * answer. check() loads the feed, finish() parses it and picks an update, and present() hands that
 * to the driver, whose reply ends the cycle. m_checking marks a request in flight, m_cycle holds a
 * found update, and m_shown says that it is before the user; an update with m_cycle set but
 * m_shown false is waiting to be asked for. The timer is set anew after each answer, failure or
 * cancellation.
 */
#include "updates/UpdaterController.h"

#include "app/Log.h"
#include "app/ProductLinks.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Services.h"
#include "updates/FeedLoader.h"

#include <algorithm>

namespace {

std::shared_ptr<platform::DefaultsDomain> standardDefaults()
{
    platform::DefaultsStore *store = platform::services().defaults;
    return store ? store->standard() : nullptr;
}

} // namespace

UpdaterController::UpdaterController(UpdaterDelegate &delegate, UpdateUserDriver &driver,
                                     FeedLoader &loader, Environment environment)
    : m_delegate(delegate), m_driver(driver), m_loader(loader), m_env(std::move(environment))
{
}

UpdaterController::~UpdaterController()
{
    // Both the timer and the loader hold callbacks that use this object, so they are stopped
    // before it goes.
    m_timer.cancel();
    m_loader.cancel();
}

void UpdaterController::startUpdater()
{
    scheduleNext();
}

bool UpdaterController::storedAutomaticChecks()
{
    const auto defaults = standardDefaults();
    if (!defaults) return true;
    const QVariant stored = defaults->object(automaticKey);
    // On is the default: a missing value, or one of another type such as the text "false", reads
    // as true.
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

void UpdaterController::setAutomaticallyChecksForUpdates(bool on)
{
    if (const auto defaults = standardDefaults()) defaults->setBool(automaticKey, on);
    Log::write(QStringLiteral("updates: automatic checks ") +
               (on ? QStringLiteral("on") : QStringLiteral("off")));
    scheduleNext();
}

QUrl UpdaterController::feedURL() const
{
    const std::optional<QString> custom = m_delegate.feedURLString();
    // The delegate's address wins even when it is empty. A malformed or empty one gives an invalid
    // QUrl, which check() then reports as refused.
    return QUrl(custom ? *custom : ProductLinks::updateFeed(), QUrl::StrictMode);
}

void UpdaterController::checkForUpdates()
{
    if (m_cycle && !m_shown) {
        // An update found in the background is waiting: show it rather than asking again.
        m_delegate.willHandleShowingUpdate(true, *m_cycle, true);
        present(*m_cycle);
        return;
    }
    if (m_shown) {
        present(*m_cycle); // brings the open window forward
        return;
    }
    if (m_checking) {
        // A scheduled check is under way: its answer now goes to the user.
        m_userInitiated = true;
        // finish() and fail() read m_userInitiated only when the answer arrives, so setting the
        // flag is enough to redirect a running check; the user just needs a window and a way to
        // cancel.
        m_driver.showChecking([this] {
            m_loader.cancel();
            m_checking = false;
            Log::write(QStringLiteral("updates: check cancelled"));
            scheduleNext();
        });
        return;
    }
    check(true);
}

void UpdaterController::checkInBackground()
{
    if (m_checking || m_shown) {
        // The timer has just fired, and answering an open update window does not set it again, so
        // without this the automatic checks would stop.
        scheduleNext(checkInterval);
        return;
    }
    check(false);
}

void UpdaterController::check(bool userInitiated)
{
    m_checking = true;
    m_userInitiated = userInitiated;
    const QUrl url = feedURL();
    Log::write(QStringLiteral("updates: check feed=") + url.toDisplayString() +
               QStringLiteral(" user=") + (userInitiated ? u'1' : u'0'));
    if (userInitiated)
        m_driver.showChecking([this] {
            m_loader.cancel();
            m_checking = false;
            Log::write(QStringLiteral("updates: check cancelled"));
            scheduleNext();
        });
    if (const std::optional<QString> why = Appcast::refusal(url)) {
        fail(QStringLiteral("feed refused: ") + *why);
        return;
    }
    m_loader.load(url, [this](const FeedLoader::Result &result) {
        finish(result.error, result.body);
    });
}

void UpdaterController::fail(const QString &reason)
{
    Log::write(QStringLiteral("updates: check failed reason=") + reason);
    const bool user = m_userInitiated;
    m_checking = false;
    if (user) m_driver.showError(reason);
    endCycle();
    // A failed background check is retried after retryDelay; after a failed manual one, which the
    // user has seen, the normal schedule applies.
    scheduleNext(user ? std::nullopt : std::optional<double>(retryDelay));
}

void UpdaterController::finish(const QString &error, const QByteArray &body)
{
    // A cancelled check has already cleared m_checking, so an answer that still arrives is
    // ignored.
    if (!m_checking) return;
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    const Appcast::Parsed parsed = Appcast::parse(body);
    if (!parsed.error.isEmpty()) {
        fail(parsed.error);
        return;
    }
    for (const QString &why : parsed.skipped)
        Log::write(QStringLiteral("updates: item skipped reason=") + why);
    // Stored only once the feed has parsed, so a failed check does not count as the last one. It
    // must precede scheduleNext(), which measures the wait from this time.
    if (const auto defaults = standardDefaults()) {
        if (platform::Clock *clock = platform::services().clock)
            defaults->setObject(lastCheckKey, clock->now());
    }
    const bool user = m_userInitiated;
    m_checking = false;
    const std::optional<AppcastItem> update =
        Appcast::bestUpdate(parsed.items, m_env.currentVersion, m_env.systemVersion);
    scheduleNext();
    if (!update) {
        Log::write(QStringLiteral("updates: up to date version=") + m_env.currentVersion);
        if (user) m_driver.showUpToDate(m_env.currentVersion);
        endCycle();
        return;
    }
    bool show = user;
    if (!user) {
        const bool focus = m_env.hasImmediateFocus && m_env.hasImmediateFocus();
        // The delegate decides only if it supports gentle reminders; otherwise the update is
        // shown. If it declines, m_cycle keeps the update for the next checkForUpdates().
        show = !m_delegate.supportsGentleScheduledUpdateReminders() ||
               m_delegate.shouldHandleShowingScheduledUpdate(*update, focus);
    }
    Log::write(QStringLiteral("updates: found version=") + update->displayVersion +
               QStringLiteral(" shown=") + (show ? u'1' : u'0'));
    m_cycle = update;
    m_delegate.willHandleShowingUpdate(show, *update, user);
    if (show) present(*update);
}

void UpdaterController::present(const AppcastItem &item)
{
    m_shown = true;
    // The item is captured by value because the reply comes later, when finish()'s local copy is
    // gone.
    m_driver.showUpdate(item, m_env.currentVersion, [this, item](UpdateChoice choice) {
        // Ignores a second reply, which would otherwise end the cycle twice.
        if (!m_shown) return;
        m_shown = false;
        if (choice == UpdateChoice::download) {
            // The feed's download link was checked when it was read: a web page, nothing else.
            const bool opened = m_env.openURL && m_env.openURL(item.download);
            Log::write(QStringLiteral("updates: download page version=") + item.displayVersion +
                       (opened ? QString() : QStringLiteral(" failed")));
        }
        endCycle();
    });
    m_delegate.didReceiveUserAttention(item);
}

void UpdaterController::endCycle()
{
    m_cycle.reset();
    m_delegate.willFinishUpdateCycle();
}

void UpdaterController::scheduleNext(std::optional<double> delay)
{
    // Cancelling first keeps at most one timer alive, and leaves none when automatic checks are
    // off.
    m_timer.cancel();
    platform::Services &s = platform::services();
    if (!s.dispatch || !s.clock || !automaticallyChecksForUpdates()) return;
    if (!delay) {
        double wait = launchDelay;
        const auto defaults = standardDefaults();
        const QVariant last = defaults ? defaults->object(lastCheckKey) : QVariant();
        if (last.typeId() == QMetaType::QDateTime) {
            // Seconds since the last check. If launchDelay were 10 and checkInterval 3600, a check
            // 600 seconds ago would give max(10, 3000) = 3000, and one 7200 seconds ago max(10,
            // -3600) = 10.
            const double since = double(last.toDateTime().msecsTo(s.clock->now())) / 1000;
            // A last check in the future (the clock was set back) counts as just now.
            wait = std::max(launchDelay, checkInterval - std::max(0.0, since));
        }
        delay = wait;
    }
    m_timer = s.dispatch->after(*delay, s.dispatch->main(), [this] { checkInBackground(); });
}
