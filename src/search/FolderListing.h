#pragma once
// The subfolders of a folder as browsing shows them: no hidden entries, no packages, nothing
// excluded, in natural name order.

#include "search/SearchScope.h"

#include <QString>
#include <QStringList>

namespace FolderListing {

// Blocking file-system work: call it off the main thread. An unreadable folder gives nothing.
QStringList subfolders(const QString &folder, const SearchScope::Exclusions &exclusions);
// The same with the exclusions as currently stored.
QStringList subfolders(const QString &folder);

// Natural, case-insensitive, locale-aware order of last path components; ties keep their order.
void sortForDisplay(QStringList &paths);

} // namespace FolderListing
