/*
 * Builds the text shown under a folder row: a top-level row names its containing folder, a grouped
 * row the folders between it and its parent row.
 */
#include "search/FolderResult.h"

#include "search/Paths.h"
#include "search/SearchSettings.h"

#include <QStringList>

QString FolderResult::breadcrumb(const QString &path, const QString &rawHome)
{
    const QString home = Paths::standardized(rawHome);
    if (!home.isEmpty() && path == home)
        return QStringLiteral("Home");
    QStringView rest(path);
    if (!home.isEmpty() && Paths::isInside(path, home) && !home.endsWith(u'/'))
        rest = rest.mid(home.size());
    QStringList pieces;
    for (const QStringView piece : rest.split(u'/', Qt::SkipEmptyParts))
        pieces.append(piece.toString());
    return pieces.join(QStringLiteral(" \u203A "));
}

QString FolderResult::displayPath(const QString &home) const
{
    const QString container = Paths::parent(Paths::standardized(url));
    if (!parent)
        return breadcrumb(container, home);
    const QString top = Paths::standardized(*parent);
    // A row directly in its parent row's folder has container equal to top: nothing lies between,
    // so the text is empty.
    if (!Paths::isInside(container, top))
        return QString();
    // For top /a and container /a/b/c this leaves "b/c", shown as "… › b › c"; a root top already
    // ends in the slash to skip.
    const QString between = container.mid(top.endsWith(u'/') ? top.size() : top.size() + 1);
    return breadcrumb(QStringLiteral("\u2026/") + between, home);
}

QString FolderResult::displayPath() const
{
    return displayPath(SearchSettings::home());
}

size_t qHash(const FolderResult &result, size_t seed)
{
    seed = qHashMulti(seed, result.url, result.depthLevel);
    return result.parent ? qHashMulti(seed, 1, *result.parent) : qHashMulti(seed, 0);
}
