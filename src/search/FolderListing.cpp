/*
 * Lists the folders directly inside one folder, filters them and sorts them for display. Packages
 * are told by name alone, so the cheap name tests run before a path is built and checked on disk
 * and against the exclusions.
 */
#include "search/FolderListing.h"

#include "search/Collation.h"
#include "search/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace FolderListing {

namespace {

// Linux has no package bit: a folder is a package when its extension names one.
bool isPackage(const QString &name)
{
    // For "Foo.App" the text after the last dot is lowercased to "app" before the lookup; a name
    // without a dot is never a package.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && SearchScope::packageExtensions().contains(name.mid(dot + 1).toLower());
}

} // namespace

QStringList subfolders(const QString &folder, const SearchScope::Exclusions &exclusions)
{
    const QString base = Paths::standardized(folder);
    QDir dir(base);
    // Without QDir::Hidden the listing skips dot entries; Dirs follows symbolic links.
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList result;
    result.reserve(names.size());
    for (const QString &name : names) {
        if (name.startsWith(u'.') || isPackage(name))
            continue;
        // The root keeps its single slash, giving "/usr" rather than "//usr".
        const QString path = base.endsWith(u'/') ? base + name : base + u'/' + name;
        if (!QFileInfo(path).isDir() || exclusions.isExcluded(path))
            continue;
        result.append(path);
    }
    sortForDisplay(result);
    return result;
}

QStringList subfolders(const QString &folder)
{
    return subfolders(folder, SearchScope::Exclusions::current());
}

void sortForDisplay(QStringList &paths)
{
    const QCollator collator = Collation::caseInsensitive(true);
    QStringList names;
    names.reserve(paths.size());
    for (const QString &p : std::as_const(paths))
        names.append(Paths::lastComponent(p));
    // Sorting positions instead of paths keeps names and paths aligned: for /a/b10 and /c/b2 the
    // order becomes 1, 0, which then picks the paths.
    std::vector<qsizetype> order(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return collator.compare(names[a], names[b]) < 0;
    });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (qsizetype i : order)
        sorted.append(paths[i]);
    paths = std::move(sorted);
}

} // namespace FolderListing
