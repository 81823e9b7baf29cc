/*
 * Joins what windows tell the X server about themselves with the desktop entries on disk, to say
 * which applications are in front, running or installed, and to start or raise them. Window
 * lookups go through appForWindow(), which turns a window id into a process, an entry id and a
 * name. Impl holds what outlives one call: the observers, the last application seen active and a
 * cache of window-class lookups. The first observeActivations() call installs one listener on the
 * connection, and later calls just add observers. Opening tries the preferred program or service
 * first and falls back to more general ones.
 */
#include "platform/linux/X11Workspace.h"

#include "platform/SettingsPages.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/X11Connection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform::x11 {

namespace {

// The lookups below swap this id for the default file manager's, so callers can use one id for the
// file manager on each platform.
const QString finderId = QStringLiteral("com.apple.finder");

// XCB allocates replies with malloc and leaves them to the caller, so a unique_ptr holding one
// must release it with free() and not delete.
template <typename T> struct FreeDeleter
{
    void operator()(T *p) const { std::free(p); }
};

// Starts a program detached, without a shell; false when it cannot be found or started.
bool launch(const QStringList &command)
{
    // The emptiness test has to come first, because first() may not be called on an empty list.
    if (command.isEmpty() || QStandardPaths::findExecutable(command.first()).isEmpty())
        return false;
    // True means the process started, not that it did its work: a detached program's exit code is
    // not seen here.
    return QProcess::startDetached(command.first(), command.mid(1));
}

} // namespace

// Owned through a shared_ptr so that the connection's listener can hold a weak_ptr and notice when
// the workspace is gone.
struct X11Workspace::Impl
{
    // Held by reference, so the connection must outlive the workspace.
    X11Connection &x;
    std::mutex lock; // guards the fields below; activations are read on the main queue
    // Observers are appended and not removed, so what they capture must stay valid as long as the
    // workspace does.
    std::vector<std::function<void(const RunningApp &)>> observers;
    bool listening = false;
    // The application that later property changes are compared with; empty until one has been seen
    // active.
    std::optional<RunningApp> lastActive;
    // A failed lookup is stored as well, as nullopt, so a class without an entry is searched for
    // once and not again for each of its windows.
    std::map<QString, std::optional<QString>> classIds; // window class -> desktop-entry id

    explicit Impl(X11Connection &c) : x(c) {}

    QByteArray property(xcb_window_t w, const char *name, xcb_atom_t type)
    {
        return x.property(w, name, type);
    }
    std::vector<quint32> cardinals(xcb_window_t w, const char *name, xcb_atom_t type)
    {
        return x.cardinals(w, name, type);
    }
    // Gives 0 both when the property is missing and when the window manager reports no active
    // window.
    xcb_window_t activeWindow()
    {
        const auto w = cardinals(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return w.empty() ? 0 : w.front();
    }
    std::optional<QString> idForClass(const QString &instance, const QString &cls)
    {
        // The separator keeps pairs apart that would otherwise join to the same text: "ab" with
        // "c" and "a" with "bc".
        const QString key = instance + QLatin1Char('\n') + cls;
        {
            std::lock_guard guard(lock);
            if (auto it = classIds.find(key); it != classIds.end()) return it->second;
        }
        // The search runs without the lock, so a slow one does not hold up other users of the
        // fields. Two threads may then both search for the same class, and the later result simply
        // replaces the earlier one.
        const auto id = desktop::idForWindowClass(instance, cls);
        std::lock_guard guard(lock);
        classIds[key] = id;
        return id;
    }
};

X11Workspace::X11Workspace(X11Connection &connection) : d(std::make_shared<Impl>(connection)) {}

X11Workspace::~X11Workspace() = default;

qint32 X11Workspace::selfPid() const
{
    return qint32(::getpid());
}

// Takes the id from the first source that has one, then looks up its desktop entry for the name
// and categories. Without an entry the result still carries the id, the class and the window, so
// callers must not take it as proof that the application is installed.
RunningApp X11Workspace::appForWindow(quint32 window)
{
    RunningApp app;
    app.window = window;
    const xcb_atom_t utf8 = d->x.atom("UTF8_STRING");
    const auto pid = d->cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (!pid.empty()) app.pid = qint32(pid.front());

    QString id = QString::fromUtf8(d->property(window, "_GTK_APPLICATION_ID", utf8));
    // These properties may hold a full path, a file name or a bare id.
    // "/usr/share/applications/org.kde.dolphin.desktop" loses its folder, then the 8 characters of
    // ".desktop", and leaves "org.kde.dolphin".
    for (const char *name : {"_KDE_NET_WM_DESKTOP_FILE", "_BAMF_DESKTOP_FILE"}) {
        if (!id.isEmpty()) break;
        QString file = QString::fromUtf8(d->property(window, name, utf8));
        file = QFileInfo(file).fileName();
        if (file.endsWith(QLatin1String(".desktop"))) file.chop(8);
        id = file;
    }
    // WM_CLASS is two strings, each ended by a zero byte: "navigator\0Firefox\0" splits into the
    // instance "navigator", the class "Firefox" and an empty rest. value() yields an empty array
    // where a part is missing.
    const QList<QByteArray> wmClass = d->property(window, "WM_CLASS", XCB_ATOM_STRING).split('\0');
    const QString instance =
        wmClass.value(0).isEmpty() ? QString() : QString::fromLocal8Bit(wmClass.value(0));
    const QString cls =
        wmClass.value(1).isEmpty() ? QString() : QString::fromLocal8Bit(wmClass.value(1));
    // With no matching entry the lower-case instance serves as the id, so it can be empty when the
    // window has no class either.
    if (id.isEmpty()) id = d->idForClass(instance, cls).value_or(instance.toLower());
    app.bundleId = id;
    app.windowClass = cls;
    app.windowInstance = instance;
    const auto entry = desktop::find(id);
    if (entry) app.categories = entry->categories;
    if (entry && !entry->name.isEmpty())
        app.name = entry->name;
    else
        app.name = cls.isEmpty() ? instance : cls;
    return app;
}

std::optional<RunningApp> X11Workspace::frontmost()
{
    const xcb_window_t window = d->activeWindow();
    if (!window) return std::nullopt;
    return appForWindow(window);
}

// Asks the X server itself instead of the window manager, so the answer can differ from
// frontmost().
std::optional<RunningApp> X11Workspace::keyboardFocus()
{
    xcb_connection_t *c = d->x.connection();
    if (!c) return std::nullopt;
    std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter<xcb_get_input_focus_reply_t>> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Neither value names a real window: the first means no focus, the second that the focus
    // follows the pointer.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return std::nullopt;
    // The focus may sit on a child of the application's window; the window that counts is the
    // client window the window manager manages (the one carrying WM_STATE), or failing that the
    // nearest one with a class.
    const xcb_atom_t wmState = d->x.atom("WM_STATE");
    xcb_window_t window = focus->focus, withClass = XCB_NONE;
    // Climbs from the focused window towards the root. The limit of 32 levels bounds the requests,
    // since each level waits for replies from the server.
    for (int depth = 0; window && window != d->x.root() && depth < 32; ++depth) {
        // Asks for zero bytes of the property: its type alone tells whether it exists.
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter<xcb_get_property_reply_t>> state(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, XCB_ATOM_ANY, 0, 0),
                                   nullptr));
        if (state && state->type != XCB_ATOM_NONE) return appForWindow(window);
        // Only the first window with a class is kept, which is the one nearest to the focus.
        if (!withClass && !d->property(window, "WM_CLASS", XCB_ATOM_STRING).isEmpty())
            withClass = window;
        std::unique_ptr<xcb_query_tree_reply_t, FreeDeleter<xcb_query_tree_reply_t>> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        // There is no reply if the window was destroyed during the climb; a class found so far is
        // still used.
        if (!tree) break;
        window = tree->parent;
    }
    if (withClass) return appForWindow(withClass);
    return std::nullopt;
}

void X11Workspace::observeActivations(std::function<void(const RunningApp &)> observer)
{
    bool start = false;
    {
        // Testing and setting the flag under one lock lets exactly one caller install the
        // listener, even when two register at once.
        std::lock_guard guard(d->lock);
        d->observers.push_back(std::move(observer));
        start = !d->listening;
        d->listening = true;
    }
    if (!start || !d->x.connection()) return;
    // The starting point for comparison: an application already in front when observing begins is
    // not reported as newly activated.
    d->lastActive = frontmost();
    const xcb_atom_t active = d->x.atom("_NET_ACTIVE_WINDOW");
    // The connection may deliver after this workspace has gone (tests make several).
    d->x.addEventListener([this, active, alive = std::weak_ptr<Impl>(d)](const QByteArray &bytes) {
        // Must stay the first statement: once the workspace is gone, neither this nor d may be
        // touched.
        if (alive.expired()) return;
        auto *event = reinterpret_cast<const xcb_property_notify_event_t *>(bytes.constData());
        // The top bit of the type only marks events sent by another client, so it is masked off
        // before comparing.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY || event->atom != active ||
            event->window != d->x.root())
            return;
        const std::optional<RunningApp> now = frontmost();
        // The window manager rewrites the property for every window change; an application
        // becomes active only when another one was active before.
        if (!now || (d->lastActive && *d->lastActive == *now)) {
            // With no active window the last application is remembered, so going from A to nothing
            // and back to A reports nothing.
            if (now) d->lastActive = now;
            return;
        }
        d->lastActive = now;
        std::vector<std::function<void(const RunningApp &)>> observers;
        {
            // The observers are copied and called without the lock, so one of them may call
            // observeActivations() itself; the mutex is not recursive and would deadlock.
            std::lock_guard guard(d->lock);
            observers = d->observers;
        }
        for (const auto &o : observers)
            o(*now);
    });
    // The server sends property changes only to clients that ask for them. Asking after the
    // listener is in place means no early event goes unheard.
    d->x.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
}

std::vector<RunningApp> X11Workspace::runningApps(const QString &bundleId)
{
    QString wanted = bundleId;
    if (bundleId == finderId) wanted = desktop::defaultFileManager().value_or(bundleId);
    std::vector<RunningApp> apps;
    for (quint32 window : d->cardinals(d->x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        const RunningApp app = appForWindow(window);
        if (app.bundleId.compare(wanted, Qt::CaseInsensitive) != 0) continue;
        // Windows of one process count as one application, represented by the first in the list. A
        // pid of 0 means unknown and matches nothing, so each such window gets its own element.
        bool known = false;
        for (const RunningApp &a : apps)
            known = known || (a.pid == app.pid && a.pid != 0);
        if (!known) apps.push_back(app);
    }
    return apps;
}

std::vector<RunningApp> X11Workspace::allRunningApps()
{
    std::vector<RunningApp> apps;
    for (quint32 window : d->cardinals(d->x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        const RunningApp app = appForWindow(window);
        // Unlike runningApps(), windows without a pid are merged here by their id, so two of them
        // with the same id give one element.
        const bool known = std::any_of(apps.cbegin(), apps.cend(), [&](const RunningApp &a) {
            return app.pid ? a.pid == app.pid : a.bundleId == app.bundleId;
        });
        if (!known) apps.push_back(app);
    }
    return apps;
}

// True means the request was sent; the window manager decides whether to follow it.
bool X11Workspace::activate(const RunningApp &app)
{
    xcb_connection_t *c = d->x.connection();
    if (!c) return false;
    xcb_window_t window = app.window;
    if (!window) {
        // The loop does not stop at a match, so the last listed window of the process is the one
        // raised.
        for (quint32 w : d->cardinals(d->x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            const auto pid = d->cardinals(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
            if (!pid.empty() && qint32(pid.front()) == app.pid) window = w;
        }
    }
    if (!window) return false;
    // From a pager: not subject to focus-stealing prevention.
    d->x.sendRootMessage(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
    return true;
}

bool X11Workspace::openURL(const QUrl &url)
{
    if (!url.isValid()) return false;
    // No handler here knows the product's settings pages: start the desktop's own page.
    if (SettingsPages::isSettingsPage(url)) return launch(SettingsPages::page(url).command);
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    // The second program is tried only when the first cannot be started, not when it starts and
    // then fails to open the target.
    return launch({QStringLiteral("xdg-open"), target}) ||
           launch({QStringLiteral("gio"), QStringLiteral("open"), target});
}

bool X11Workspace::openFolder(const QString &path, const QString &bundleId)
{
    QString id = bundleId;
    // An empty id means no preference and is treated like the file manager's. If no default is
    // known, the id stays empty.
    if (id.isEmpty() || id == finderId) id = desktop::defaultFileManager().value_or(QString());
    if (auto entry = desktop::find(id); entry && !entry->exec.isEmpty())
        if (launch(desktop::commandLine(entry->exec, path))) return true;
    return openURL(QUrl::fromLocalFile(path));
}

bool X11Workspace::reveal(const QStringList &paths)
{
    if (paths.isEmpty()) return false;
    QStringList uris;
    for (const QString &p : paths)
        uris << QString::fromUtf8(QUrl::fromLocalFile(p).toEncoded());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The second argument of ShowItems is a startup notification id; empty means there is none.
    call << uris << QString();
    // Blocks the calling thread for up to 3 seconds while the file manager answers.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    // Without a reply, the folder of the first path is opened. Nothing is selected there, and the
    // other paths are not used.
    return openFolder(QFileInfo(paths.first()).absolutePath(), QString());
}

std::optional<QString> X11Workspace::applicationPath(const QString &bundleId)
{
    const QString id =
        bundleId == finderId ? desktop::defaultFileManager().value_or(QString()) : bundleId;
    if (auto entry = desktop::find(id)) return entry->path;
    return std::nullopt;
}

QString X11Workspace::applicationName(const QString &bundleId)
{
    const QString id =
        bundleId == finderId ? desktop::defaultFileManager().value_or(QString()) : bundleId;
    if (auto entry = desktop::find(id)) return entry->name;
    return {};
}

QIcon X11Workspace::applicationIcon(const QString &bundleId)
{
    const QString id =
        bundleId == finderId ? desktop::defaultFileManager().value_or(QString()) : bundleId;
    auto entry = desktop::find(id);
    if (!entry || entry->icon.isEmpty()) return {};
    // An entry's Icon is either an absolute file path or a name to look up in the icon theme.
    if (QFileInfo(entry->icon).isAbsolute()) return QIcon(entry->icon);
    return QIcon::fromTheme(entry->icon);
}

QStringList X11Workspace::folderHandlers()
{
    QStringList ids;
    // Hidden entries are skipped: in a desktop entry, Hidden means the application counts as
    // deleted.
    for (const desktop::Entry &e : desktop::all())
        if (!e.hidden && e.mimeTypes.contains(QStringLiteral("inode/directory"))) ids << e.id;
    return ids;
}

std::vector<InstalledApp> X11Workspace::applications()
{
    std::vector<InstalledApp> apps;
    for (const desktop::Entry &e : desktop::offered()) {
        QIcon icon;
        if (!e.icon.isEmpty())
            icon = QFileInfo(e.icon).isAbsolute() ? QIcon(e.icon) : QIcon::fromTheme(e.icon);
        apps.push_back({e.id, e.name, icon});
    }
    return apps;
}

// Makes its own requests and needs no workspace. Without a pid there is no result, while a missing
// title or size still gives one.
std::optional<atspi::ActiveWindow> activeWindowFacts(X11Connection &x)
{
    xcb_connection_t *c = x.connection();
    if (!c) return std::nullopt;
    const auto active = x.cardinals(x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (active.empty() || active.front() == 0) return std::nullopt;
    const xcb_window_t window = active.front();
    const auto pid = x.cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (pid.empty()) return std::nullopt;
    atspi::ActiveWindow out;
    out.pid = qint32(pid.front());
    QByteArray title = x.property(window, "_NET_WM_NAME", x.atom("UTF8_STRING"));
    // The fallback serves windows that set only the older title property.
    if (title.isEmpty()) title = x.property(window, "WM_NAME", XCB_ATOM_STRING);
    out.title = QString::fromUtf8(title);
    // The size is that of the client window, without the window manager's frame. If the request
    // fails, the size fields are left untouched.
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (g) {
        out.width = g->width;
        out.height = g->height;
        free(g);
    }
    return out;
}

} // namespace platform::x11
