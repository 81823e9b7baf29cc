#pragma once
// The file managers that can open a folder: a fixed list of the Linux desktops' ones, the
// stored choice resolved to an application, and opening a folder in it. The desktop's default
// file manager ("com.apple.finder") is the fallback everywhere.

#include <QList>
#include <QPixmap>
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

// The known file managers of this desktop, by desktop-entry id, in the order they are
// preferred; the desktop's default file manager, when it is one of them, comes first.
QStringList known();

// The fallback application: the desktop's default file manager, shown as "Finder".
App finder();

// Whether the workspace finds an application for the identifier.
bool isInstalled(const QString &bundleId);

// The application to use for a stored choice: Finder when it is empty, Finder's own id, or not
// installed; otherwise the stored id with its display name.
App resolve(const QString &stored);

// The known file managers that are installed, plus the stored choice when it is another
// installed application, sorted by name (case-insensitive; equal names keep their order).
QList<App> installedCandidates(const QString &including);

// The installed application's icon at 16 × 16; a null image when it is not installed.
QPixmap icon(const QString &bundleId);

// Opens the folder with that application, else with Finder, else with the default handler.
// Fire and forget; the path is handed over as one argument, never through a shell.
void open(const QString &folder, const QString &bundleId);

} // namespace FileManagers
