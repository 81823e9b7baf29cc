#include "search/FileManagers.h"

#include "app/Log.h"
#include "search/Collation.h"
#include "search/Paths.h"

#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QIcon>

#include <algorithm>

namespace FileManagers {

namespace {

platform::Workspace *workspace() { return platform::services().workspace; }

QString displayName(const QString &bundleId)
{
    QString name = workspace()->applicationName(bundleId);
    if (name.endsWith(QStringLiteral(".app")))
        name.chop(4);
    return name.isEmpty() ? bundleId : name; // never offer an entry without a name
}

} // namespace

const QStringList &known()
{
    static const QStringList ids = {
        QStringLiteral("com.jinghaoshe.qspace.pro"), QStringLiteral("com.jinghaoshe.qspace"),
        QStringLiteral("com.cocoatech.PathFinder"),  QStringLiteral("com.binarynights.ForkLift"),
        QStringLiteral("com.binarynights.ForkLift-3"), QStringLiteral("com.binarynights.forklift4"),
        QStringLiteral("com.eltima.cmd1"),           QStringLiteral("com.eltima.cmd1.pro"),
        QStringLiteral("org.yanex.marta"),           QStringLiteral("info.filesmanager.Files"),
        QStringLiteral("com.mucommander.app"),       QStringLiteral("com.TrankSoftware.CRAX-Commander"),
        QStringLiteral("io.fman.fman"),
    };
    return ids;
}

App finder() { return App{finderId, QStringLiteral("Finder")}; }

bool isInstalled(const QString &bundleId)
{
    return !bundleId.isEmpty() && workspace() && workspace()->applicationPath(bundleId).has_value();
}

App resolve(const QString &stored)
{
    if (stored.isEmpty() || stored == finderId || !isInstalled(stored))
        return finder();
    return App{stored, displayName(stored)};
}

QList<App> installedCandidates(const QString &including)
{
    QList<App> apps;
    QStringList taken;
    for (const QString &id : known()) {
        if (taken.contains(id) || !isInstalled(id))
            continue;
        taken.append(id);
        apps.append(App{id, displayName(id)});
    }
    const App chosen = resolve(including);
    if (chosen.id != finderId && !taken.contains(chosen.id))
        apps.append(chosen);
    const QCollator collator = Collation::caseInsensitive(false);
    std::stable_sort(apps.begin(), apps.end(), [&](const App &a, const App &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return apps;
}

QPixmap icon(const QString &bundleId)
{
    if (!isInstalled(bundleId))
        return QPixmap();
    return workspace()->applicationIcon(bundleId).pixmap(16, 16);
}

void open(const QString &folder, const QString &bundleId)
{
    platform::Workspace *ws = workspace();
    if (!ws)
        return;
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
