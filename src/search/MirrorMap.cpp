/*
 * Checks mirror pairs, sends paths from a copy to the folder used instead, and guesses a default
 * pair from the home folder. canonical compares standardised paths and takes the first pair whose
 * source holds the path; dedupe runs it over a list and keeps the first path for each resulting
 * place. The directory test can be passed in, so the mapping can run without touching the disk;
 * canonical falls back to the file system when given none.
 */
#include "search/MirrorMap.h"

#include "search/Paths.h"
#include "search/SearchScope.h"
#include "search/SearchSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

std::optional<QString> MirrorPair::validationError(const QString &target, const QString &source,
                                                   const std::vector<MirrorPair> &existing)
{
    const QString t = Paths::standardized(target);
    const QString s = Paths::standardized(source);
    if (t == s)
        return QStringLiteral("Choose two different folders.");
    if (Paths::isInside(t, s) || Paths::isInside(s, t))
        return QStringLiteral("One folder can't be inside the other.");
    for (const MirrorPair &pair : existing)
        if (Paths::standardized(pair.source) == s)
            return QStringLiteral("That copy is already mirrored.");
    return std::nullopt;
}

QString MirrorMap::canonical(const QString &path, const DirectoryExists &exists) const
{
    const QString p = Paths::standardized(path);
    for (const MirrorPair &pair : pairs) {
        const QString s = Paths::standardized(pair.source);
        if (s.isEmpty() || !Paths::isSameOrInside(p, s))
            continue;
        const QString t = Paths::standardized(pair.target);
        // A pair without a target has nowhere to send the folder: the rest of the path alone
        // would name an unrelated folder.
        if (t.isEmpty())
            return path;
        // For source "/c/x" and path "/c/x/y" the rest is "/y", separator included. A source of
        // "/" takes the separator with it, so it is put back before joining.
        QString rest = p.mid(s.size());
        if (s.endsWith(u'/') && !rest.isEmpty())
            rest.prepend(u'/');
        const QString candidate = Paths::standardized(t + rest);
        const bool there = exists ? exists(candidate) : SearchScope::directoryExists(candidate);
        // The first pair that holds the path decides: if its candidate is missing, later pairs are
        // not tried and the path comes back as it was given.
        return there ? candidate : path;
    }
    return path;
}

QStringList MirrorMap::dedupe(const QStringList &paths, const DirectoryExists &exists) const
{
    QStringList result;
    result.reserve(paths.size());
    QSet<QString> seen;
    seen.reserve(paths.size());
    for (const QString &path : paths) {
        const QString mapped = pairs.empty() ? path : canonical(path, exists);
        const QString key = Paths::standardized(mapped);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(mapped);
    }
    return result;
}

MirrorMap MirrorMap::current()
{
    return MirrorMap{SearchSettings::mirroredFolders()};
}

std::vector<MirrorPair> MirrorMap::defaultPairs(const QString &home, const QStringList &cloudStorageNames,
                                     const DirectoryExists &exists)
{
    const QString target = home + QStringLiteral("/Tresorit");
    // Called without the fallback that canonical has, so callers must pass a real function.
    if (!exists(target))
        return {};
    QStringList names;
    for (const QString &name : cloudStorageNames)
        if (name.startsWith(QStringLiteral("Tresorit-")))
            names.append(name);
    if (names.isEmpty())
        return {};
    // Sorting makes the choice independent of the listing order. Only the first name is tried; if
    // it is no directory, there is no pair.
    std::sort(names.begin(), names.end()); // plain ascending string order
    const QString source = home + QStringLiteral("/Library/CloudStorage/") + names.first();
    if (!exists(source))
        return {};
    return {MirrorPair{source, target}};
}

std::vector<MirrorPair> MirrorMap::detectDefaultPairs()
{
    const QString home = QDir::homePath();
    const QStringList names =
        QDir(home + QStringLiteral("/Library/CloudStorage"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return defaultPairs(home, names, [](const QString &path) { return QFileInfo(path).isDir(); });
}
