#pragma once
// The folders the user sent things to most recently, newest first, at most five, stored under
// recentDestinations and listed only while they still exist.

#include "search/MirrorMap.h"
#include "search/SearchScope.h"

#include <QString>
#include <QStringList>

namespace Recents {

inline constexpr int limit = 5;

// The stored list after a use of `folder`: its standardised path moved (or added) to the front.
QStringList adding(const QStringList &stored, const QString &folder);
// The stored paths that are existing directories, mirrored copies collapsed onto their target.
QStringList listing(const QStringList &stored, const MirrorMap &mirrors,
                    const SearchScope::DirectoryExists &exists);

// Records a use in the settings store (which notifies its observers).
void add(const QString &folder);
// The current list over the stored values and the file system.
QStringList list();

} // namespace Recents
