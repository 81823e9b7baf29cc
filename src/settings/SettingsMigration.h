#pragma once
// Copies the settings of the earlier product (domain "app.brisel.Brisel") into this
// application's domain once, at the very start of the process.

#include <QStringList>

namespace platform {
class DefaultsDomain;
}

namespace SettingsMigration {

// The keys copied, in order.
extern const QStringList keys;
inline const QString oldDomainName = QStringLiteral("app.brisel.Brisel");
inline const QString doneKey = QStringLiteral("migratedFromBrisel");

// Copies every listed key the destination lacks and the source holds, unchanged; marks the
// destination migrated. Returns the number of keys copied (0 when already migrated).
int migrate(platform::DefaultsDomain &from, platform::DefaultsDomain &to);
// Once per user: migrates from the old domain if it exists and logs the count.
void runAtLaunch();

} // namespace SettingsMigration
