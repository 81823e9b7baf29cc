/*
 * Keeps the list of recent destinations, newest first: a used folder moves to the front of the
 * stored list, and reading filters and mirror-maps that list without writing it back.
 */
#include "search/Recents.h"

#include "search/Paths.h"
#include "search/SearchSettings.h"

namespace Recents {

QStringList adding(const QStringList &stored, const QString &folder)
{
    const QString path = Paths::standardized(folder);
    QStringList out{path};
    for (const QString &entry : stored)
        if (entry != path)
            out.append(entry);
    // Cut after the new path is put in front, so the oldest entries drop off.
    return out.mid(0, limit);
}

QStringList listing(const QStringList &stored, const MirrorMap &mirrors,
                    const SearchScope::DirectoryExists &exists)
{
    QStringList present;
    for (const QString &entry : stored)
        if (!entry.isEmpty() && exists(entry)) // gone folders stay stored until pushed out
            present.append(entry);
    return mirrors.dedupe(present, exists);
}

void add(const QString &folder)
{
    SearchSettings::setRecentDestinations(adding(SearchSettings::recentDestinations(), folder));
}

QStringList list()
{
    return listing(SearchSettings::recentDestinations(), MirrorMap::current(),
                   SearchScope::directoryExists);
}

} // namespace Recents
