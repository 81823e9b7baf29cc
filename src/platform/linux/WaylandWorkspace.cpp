/*
 * Describes the running applications and the front one from what the accessibility bus reports.
 * Each RunningApp made here comes from appFor(), which joins the accessible name, the process's
 * name and the desktop entry the two lead to. frontmost(), observeActivations() and
 * allRunningApps() call startOnMainThread() first; on another thread that does nothing, so the
 * start has to have come from the main one. runningApps() is a filter over allRunningApps().
 */
#include "platform/linux/WaylandWorkspace.h"

#include "platform/linux/DesktopEntries.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <unistd.h>

namespace platform::wayland {

namespace {

const QString finderId = QStringLiteral("com.apple.finder");

// The program's own name, for applications whose accessible root names none.
QString programName(qint32 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    // The kernel ends the name with a newline and cuts it to 15 characters, so a long program name
    // arrives shortened.
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

WaylandWorkspace::WaylandWorkspace(atspi::AtspiActiveWindow &active, Workspace &desktop)
    : m_active(active), m_desktop(desktop)
{
}

qint32 WaylandWorkspace::selfPid() const
{
    return qint32(::getpid());
}

void WaylandWorkspace::startOnMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) m_active.start();
}

RunningApp WaylandWorkspace::appFor(const QString &bus, qint32 pid)
{
    RunningApp app;
    app.pid = pid;
    QString name = m_active.applicationName(bus);
    const QString program = programName(pid);
    if (name.isEmpty()) name = program;
    // The id is sought by accessible name, then by program; failing both, the name in lower case
    // serves, so "My Tool" becomes "my tool".
    QString id = desktop::idForWindowClass(name, name).value_or(QString());
    if (id.isEmpty() && !program.isEmpty() && program != name)
        id = desktop::idForWindowClass(program, program).value_or(QString());
    if (id.isEmpty()) id = name.toLower();
    app.bundleId = id;
    app.windowClass = name;
    app.windowInstance = program.isEmpty() ? name : program;
    const auto entry = desktop::find(id);
    if (entry) app.categories = entry->categories;
    app.name = entry && !entry->name.isEmpty() ? entry->name : name;
    return app;
}

std::optional<RunningApp> WaylandWorkspace::frontmost()
{
    startOnMainThread();
    const auto window = m_active.current();
    if (!window || window->pid <= 0) return std::nullopt;
    return appFor(window->bus, window->pid);
}

void WaylandWorkspace::observeActivations(std::function<void(const RunningApp &)> observer)
{
    startOnMainThread();
    // The lambda keeps this, so the workspace must live as long as m_active may call it.
    m_active.observe([this, observer = std::move(observer)](const atspi::WindowRef &w) {
        observer(appFor(w.bus, w.pid));
    });
}

std::vector<RunningApp> WaylandWorkspace::runningApps(const QString &bundleId)
{
    QString wanted = bundleId;
    // The Finder id stands for whatever file manager the desktop uses by default; with none known
    // it is matched as given.
    if (bundleId == finderId) wanted = desktop::defaultFileManager().value_or(bundleId);
    std::vector<RunningApp> apps;
    for (const RunningApp &app : allRunningApps())
        if (app.bundleId.compare(wanted, Qt::CaseInsensitive) == 0) apps.push_back(app);
    return apps;
}

std::vector<RunningApp> WaylandWorkspace::allRunningApps()
{
    startOnMainThread(); // a command line's first look at the applications comes here
    std::vector<RunningApp> apps;
    for (const auto &[bus, pid] : m_active.applications()) {
        if (pid == selfPid()) continue;
        // One process may appear under several bus names; the first one found describes it.
        const bool known = std::any_of(apps.cbegin(), apps.cend(),
                                       [pid = pid](const RunningApp &a) { return a.pid == pid; });
        if (!known) apps.push_back(appFor(bus, pid));
    }
    return apps;
}

bool WaylandWorkspace::activate(const RunningApp &app)
{
    Q_UNUSED(app);
    return false;
}

} // namespace platform::wayland
