#include "search/FileManagers.h"

#include "app/Log.h"
#include "search/Collation.h"
#include "search/Paths.h"

#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QIcon>

#include <algorithm>

namespace FileManagers {

namespace {

platform::Workspace *workspace()
{
    return platform::services().workspace;
}

QString displayName(const QString &bundleId)
{
    QString name = workspace()->applicationName(bundleId);
    if (name.endsWith(QStringLiteral(".app"))) name.chop(4);
    return name.isEmpty() ? bundleId : name; // never offer an entry without a name
}

} // namespace

QStringList known()
{
    // Each of these opens a folder given as the file argument of its desktop entry's Exec line
    // (the workspace starts it without a shell, the path as one argument), in a new window
    // where the program has one; a few ship under two ids across releases, both are listed.
    static const QStringList linuxIds = {
        QStringLiteral("org.gnome.Nautilus"),  // Files (GNOME)
        QStringLiteral("nautilus"),            // Files, older releases
        QStringLiteral("org.kde.dolphin"),     // Dolphin (KDE)
        QStringLiteral("thunar"),              // Thunar (Xfce)
        QStringLiteral("org.xfce.thunar"),     // Thunar, newer releases
        QStringLiteral("nemo"),                // Nemo (Cinnamon)
        QStringLiteral("caja"),                // Caja (MATE)
        QStringLiteral("pcmanfm"),             // PCManFM (LXDE)
        QStringLiteral("pcmanfm-qt"),          // PCManFM-Qt (LXQt)
        QStringLiteral("io.elementary.files"), // Files (elementary)
        QStringLiteral("org.kde.konqueror"),   // Konqueror
        QStringLiteral("doublecmd"),           // Double Commander (folder in the active panel)
        QStringLiteral("org.kde.krusader"),    // Krusader (folder in the active panel)
        QStringLiteral("spacefm"),             // SpaceFM
        QStringLiteral("dde-file-manager"),    // Deepin file manager
        QStringLiteral("peony"),               // Peony (UKUI)
    };
    // The desktop's own file manager comes first, so the first installed one is what the
    // desktop would use; the rest keep their order.
    QStringList ids = linuxIds;
    if (platform::Workspace *ws = workspace()) {
        if (const auto path = ws->applicationPath(finderId)) {
            QString id = QFileInfo(*path).fileName();
            if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
            const qsizetype at = ids.indexOf(id);
            if (at > 0) ids.move(at, 0);
        }
    }
    return ids;
}

App finder()
{
    return App{finderId, QStringLiteral("Finder")};
}

bool isInstalled(const QString &bundleId)
{
    return !bundleId.isEmpty() && workspace() && workspace()->applicationPath(bundleId).has_value();
}

App resolve(const QString &stored)
{
    if (stored.isEmpty() || stored == finderId || !isInstalled(stored)) return finder();
    return App{stored, displayName(stored)};
}

QList<App> installedCandidates(const QString &including)
{
    QList<App> apps;
    QStringList taken;
    for (const QString &id : known()) {
        if (taken.contains(id) || !isInstalled(id)) continue;
        taken.append(id);
        apps.append(App{id, displayName(id)});
    }
    const App chosen = resolve(including);
    if (chosen.id != finderId && !taken.contains(chosen.id)) apps.append(chosen);
    const QCollator collator = Collation::caseInsensitive(false);
    std::stable_sort(apps.begin(), apps.end(), [&](const App &a, const App &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return apps;
}

QPixmap icon(const QString &bundleId)
{
    if (!isInstalled(bundleId)) return QPixmap();
    return workspace()->applicationIcon(bundleId).pixmap(16, 16);
}

void open(const QString &folder, const QString &bundleId)
{
    platform::Workspace *ws = workspace();
    if (!ws) return;
    // Only an absolute path reaches the workspace: it can never be read as an option by the
    // application that receives it.
    const QString path = Paths::standardized(folder);
    if (!path.startsWith(u'/')) {
        Log::write(QStringLiteral("open: refused a folder path that is not absolute"));
        return;
    }
    if (isInstalled(bundleId))
        ws->openFolder(path, bundleId);
    else if (isInstalled(finderId))
        ws->openFolder(path, finderId);
    else
        ws->openFolder(path, QString()); // the default handler
}

} // namespace FileManagers
