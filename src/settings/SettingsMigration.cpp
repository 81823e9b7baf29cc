#include "settings/SettingsMigration.h"

#include "app/Log.h"
#include "platform/DefaultsStore.h"
#include "platform/Services.h"

namespace SettingsMigration {

const QStringList keys = {
    QStringLiteral("hotKeyCode"),      QStringLiteral("hotKeyModifiers"),
    QStringLiteral("customLocations"), QStringLiteral("excludedFolders"),
    QStringLiteral("mirroredFolders"), QStringLiteral("recentDestinations"),
    QStringLiteral("folderUsage"),     QStringLiteral("useFrontDocument"),
    QStringLiteral("playMoveSound"),   QStringLiteral("folderOpener"),
    QStringLiteral("highlightColour"),
};

int migrate(platform::DefaultsDomain &from, platform::DefaultsDomain &to)
{
    if (to.boolean(doneKey)) return 0;
    int copied = 0;
    for (const QString &key : keys) {
        if (to.object(key).isValid()) continue; // what the user set here wins
        const QVariant value = from.object(key);
        if (!value.isValid()) continue;
        to.setObject(key, value);
        ++copied;
    }
    to.setBool(doneKey, true);
    return copied;
}

void runAtLaunch()
{
    platform::DefaultsStore *store = platform::services().defaults;
    if (!store) return;
    const auto standard = store->standard();
    // A settings file that is there but cannot be read is the user's, not an empty domain:
    // migrating into it would write over it (and the earlier product's stale values with it).
    if (!standard->isReadable()) {
        Log::write(QStringLiteral("Settings migration from Brisel: skipped, the current "
                                  "settings cannot be read"));
        return;
    }
    if (standard->boolean(doneKey)) return;
    const auto old = store->domain(oldDomainName);
    if (!old) {
        standard->setBool(doneKey, true);
        return;
    }
    if (!old->isReadable()) {
        // Not marked done: once the file is readable (or gone), a later launch tries again.
        Log::write(QStringLiteral("Settings migration from Brisel: skipped, %1 cannot be read; "
                                  "trying again at the next launch")
                       .arg(oldDomainName));
        return;
    }
    const int count = migrate(*old, *standard);
    Log::write(QStringLiteral("Settings migration from Brisel: %1 keys migrated").arg(count));
}

} // namespace SettingsMigration
