/*
 * Splits a folder path into breadcrumb elements by growing one running path, a component at a
 * time, from home or the root.
 */
#include "search/Crumb.h"

#include "search/Paths.h"

QString Crumb::id() const
{
    return (url ? *url : QStringLiteral("\u2026")) + u'|' + name;
}

QList<Crumb> Crumb::crumbs(const QString &folder, const QString &rawHome)
{
    const QString p = Paths::standardized(folder);
    const QString home = Paths::standardized(rawHome);
    QList<Crumb> out;
    QString running;
    QStringView rest;
    if (!home.isEmpty() && Paths::isSameOrInside(p, home)) {
        running = home;
        out.append(Crumb{QStringLiteral("~"), home});
        rest = QStringView(p).mid(home.size());
    } else {
        running = QStringLiteral("/");
        out.append(Crumb{QStringLiteral("/"), running});
        rest = QStringView(p);
    }
    for (const QStringView piece : rest.split(u'/', Qt::SkipEmptyParts)) {
        // The root already ends in a slash, so "/" and "usr" give "/usr", while "/home/u" needs
        // one added before "docs".
        if (!running.endsWith(u'/'))
            running += u'/';
        running += piece;
        out.append(Crumb{piece.toString(), running});
    }
    return out;
}
