/*
 * Backs the automatic-check switch with a copy of the stored setting, taken at construction, and
 * passes changes and manual checks on to the updater.
 */
#include "updates/UpdateChecks.h"

#include "platform/DefaultsStore.h"
#include "platform/Services.h"
#include "updates/Updates.h"

UpdateChecks::UpdateChecks(QObject *parent)
    : QObject(parent), m_automatic(UpdaterController::storedAutomaticChecks())
{
}

void UpdateChecks::setAutomatic(bool on)
{
    if (on == m_automatic) return;
    m_automatic = on;
    // The updater's setter stores the value and also moves its timer. Without an updater there is
    // no timer, so writing the key is enough.
    if (Updates *updates = Updates::sharedIfCreated()) {
        updates->controller().setAutomaticallyChecksForUpdates(on);
    } else if (platform::DefaultsStore *store = platform::services().defaults) {
        store->standard()->setBool(UpdaterController::automaticKey, on);
    }
    Q_EMIT changed();
}

QString UpdateChecks::versionText(const QString &shortVersion)
{
    return QStringLiteral("Kestrin ") +
           (shortVersion.isEmpty() ? QStringLiteral("?") : shortVersion);
}

QString UpdateChecks::version() const
{
    return versionText(QStringLiteral(KESTRIN_VERSION));
}

void UpdateChecks::checkNow()
{
    Updates::shared().controller().checkForUpdates();
}
