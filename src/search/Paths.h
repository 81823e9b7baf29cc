#pragma once
// Folder paths as the search compares them: standardised text (no repeated separators, no "."
// components, ".." resolved, no trailing separator) and the "lies inside" test. Pure string
// operations; nothing here touches the file system.

#include <QString>
#include <QStringView>

namespace Paths {

// "/a//b/./c/../" gives "/a/b". ".." at the root stays at the root; in a relative path a
// leading ".." that cannot be resolved is kept. An already standard path is returned as is.
QString standardized(const QString &path);
bool isStandardized(QStringView path);

// True when `path` lies inside `folder` (both standardised): it begins with `folder` followed by
// "/" (or with `folder` itself when that already ends in "/", as the root does).
bool isInside(QStringView path, QStringView folder);
// `path` equals `folder` or lies inside it.
bool isSameOrInside(QStringView path, QStringView folder);

// The path with its last component removed: "/a/b" gives "/a", "/a" and "/" give "/", a single
// relative component gives "".
QString parent(const QString &path);
// The last component: "/a/b" gives "b", "/" gives "/".
QString lastComponent(const QString &path);
// The number of components, the root "/" counted as one: "/a/b" has 3.
int componentCount(QStringView path);

} // namespace Paths
