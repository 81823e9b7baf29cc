#pragma once
// The few settings the search reads and writes, in one place, so that every other search unit
// stays a pure function of values. Read afresh on every call, never cached.

#include "panel/Brand.h"
#include "search/FolderUsage.h"
#include "search/MirrorMap.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace SearchSettings {

QString home(); // standardised
QStringList customLocations();
QStringList excludedFolders();
std::vector<MirrorPair> mirroredFolders();
FolderUsage::Table folderUsage();
void setFolderUsage(const FolderUsage::Table &table);
QStringList recentDestinations();
void setRecentDestinations(const QStringList &paths);
Brand::Style highlightStyle();

} // namespace SearchSettings
