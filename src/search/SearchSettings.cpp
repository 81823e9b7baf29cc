#include "search/SearchSettings.h"

#include "search/Paths.h"
#include "settings/AppSettings.h"

#include "platform/DefaultsStore.h"

#include <QDir>

namespace SearchSettings {

QString home()
{
    return Paths::standardized(QDir::homePath());
}

QStringList customLocations() { return AppSettings::shared().customLocations(); }
QStringList excludedFolders() { return AppSettings::shared().excludedFolders(); }
std::vector<MirrorPair> mirroredFolders() { return AppSettings::shared().mirroredFolders(); }
FolderUsage::Table folderUsage() { return AppSettings::shared().folderUsage(); }
void setFolderUsage(const FolderUsage::Table &table) { AppSettings::shared().setFolderUsage(table); }
Brand::Style highlightStyle() { return AppSettings::shared().highlightStyle(); }

// The settings store has no getter for the recents: the key is read directly as an array of
// strings, absent or malformed reading as empty.
QStringList recentDestinations()
{
    return AppSettings::shared().d().stringArray(QStringLiteral("recentDestinations")).value_or(QStringList());
}

void setRecentDestinations(const QStringList &paths)
{
    AppSettings::shared().setRecentDestinations(paths);
}

} // namespace SearchSettings
