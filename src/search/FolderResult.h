#pragma once
// One row of the folder list: a folder, shown at the top level or grouped under the top-level
// result it lies inside, with the breadcrumb shown under its name.

#include <QHash>
#include <QString>
#include <optional>

struct FolderResult
{
    QString url;                   // the folder's absolute path
    int depthLevel = 0;            // 0 top level, 1 grouped under `parent`
    std::optional<QString> parent; // the top-level row this row is grouped under

    QString id() const { return url; }

    // Top level: the breadcrumb of the containing folder relative to home ("Home" directly in
    // it). Grouped: "… › a › b" for the folders between the top row and this row, or empty.
    QString displayPath(const QString &home) const;
    QString displayPath() const; // relative to the user's home folder

    // "Home" for home itself; otherwise the components after home (or of the whole path when
    // it is outside home) joined with " › ".
    static QString breadcrumb(const QString &path, const QString &home);

    bool operator==(const FolderResult &) const = default;
};

size_t qHash(const FolderResult &result, size_t seed = 0);
