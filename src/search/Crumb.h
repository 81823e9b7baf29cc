#pragma once
// One element of the breadcrumb trail shown while browsing.

#include <QList>
#include <QString>
#include <optional>

struct Crumb
{
    QString name;
    std::optional<QString> url; // absent for the "…" placeholder of a shortened trail

    // The folder's path (or "…"), "|", the name.
    QString id() const;

    // Outermost first: "~" for the home folder (or "/" for the root) and then one element per
    // component, each standing for the folder up to it.
    static QList<Crumb> crumbs(const QString &folder, const QString &home);

    bool operator==(const Crumb &) const = default;
};
