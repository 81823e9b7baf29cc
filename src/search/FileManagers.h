#pragma once
// The file managers that can open a folder: a fixed list of other makers' applications, the
// stored choice resolved to an application, and opening a folder in it. The desktop's default
// file manager ("com.apple.finder") is the fallback everywhere.

#include <QString>
#include <QStringList>

namespace FileManagers {

struct App
{
    QString id;   // bundle identifier (desktop-entry id on Linux)
    QString name; // display name
    bool operator==(const App &) const = default;
};

inline const QString finderId = QStringLiteral("com.apple.finder");

// The 13 known file managers' identifiers, in the order they are preferred.
const QStringList &known();

} // namespace FileManagers
