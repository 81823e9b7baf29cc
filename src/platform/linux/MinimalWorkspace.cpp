/*
 * Answers which application is in front, finds running applications by id and asks for a window to
 * be activated, over one xcb connection opened in the constructor. The public calls that talk to
 * the server take the mutex first and give up if there is no connection; the helpers in Impl rely
 * on both. To describe a window, app() reads its properties through words() and property(), which
 * get their atoms from atom().
 */
#include "platform/linux/MinimalWorkspace.h"

#include <QFile>
#include <QHash>
#include <mutex>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

struct MinimalWorkspace::Impl
{
    std::mutex mutex; // one xcb connection, shared by the main thread and the jump's queue
    // Null when the connection failed; callers test this before they use a helper.
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    QHash<QByteArray, xcb_atom_t> atoms;

    Impl()
    {
        int screen = 0;
        c = xcb_connect(nullptr, &screen);
        // xcb_connect reports failure through an object in an error state, not through null, and
        // that object must still be released with xcb_disconnect.
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // The iterator starts at screen 0, so a display such as :0.1 takes one step to reach its
        // root window.
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data ? it.data->root : 0;
    }
    ~Impl()
    {
        if (c)
            xcb_disconnect(c);
    }

    xcb_atom_t atom(const char *name)
    {
        if (auto it = atoms.constFind(name); it != atoms.constEnd())
            return *it;
        auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        atoms.insert(name, a);
        return a;
    }

    // Returns empty bytes when the window is gone, lacks the property or holds it under another
    // type.
    QByteArray property(xcb_window_t w, const char *name, xcb_atom_t type)
    {
        // The length counts 32-bit units, so at most 16384 bytes are read, room for 4096 window
        // ids.
        auto *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(name), type, 0, 4096), nullptr);
        if (!reply)
            return {};
        const QByteArray bytes(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        free(reply);
        return bytes;
    }

    QList<quint32> words(xcb_window_t w, const char *name, xcb_atom_t type)
    {
        const QByteArray bytes = property(w, name, type);
        QList<quint32> out;
        // The server sends 32-bit items in this client's byte order, so no swapping is needed. A
        // tail shorter than four bytes is dropped.
        for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
            out.append(*reinterpret_cast<const quint32 *>(bytes.constData() + i));
        return out;
    }

    std::optional<RunningApp> app(xcb_window_t w)
    {
        const auto pids = words(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        if (pids.isEmpty())
            return std::nullopt;
        RunningApp a;
        a.pid = qint32(pids.first());
        a.window = w;
        QByteArray id = property(w, "_GTK_APPLICATION_ID", atom("UTF8_STRING"));
        if (id.isEmpty())
            id = property(w, "_KDE_NET_WM_DESKTOP_FILE", atom("UTF8_STRING"));
        // WM_CLASS holds two zero-terminated strings, instance then class. "term\0Term\0" splits
        // into "term", "Term" and an empty part: "term" is the last resort for the id, "Term" the
        // first choice for the name.
        const QList<QByteArray> wmClass = property(w, "WM_CLASS", XCB_ATOM_STRING).split('\0');
        if (id.isEmpty() && !wmClass.isEmpty())
            id = wmClass.first();
        a.bundleId = QString::fromUtf8(id);
        QByteArray comm;
        QFile f(QStringLiteral("/proc/%1/comm").arg(a.pid));
        if (f.open(QIODevice::ReadOnly))
            comm = f.readAll().trimmed();
        a.name = wmClass.size() > 1 && !wmClass.at(1).isEmpty() ? QString::fromUtf8(wmClass.at(1)) : QString::fromUtf8(comm);
        return a;
    }
};

MinimalWorkspace::MinimalWorkspace() : d(std::make_unique<Impl>()) {}
MinimalWorkspace::~MinimalWorkspace() = default;

qint32 MinimalWorkspace::selfPid() const { return qint32(::getpid()); }

std::optional<RunningApp> MinimalWorkspace::frontmost()
{
    std::lock_guard lock(d->mutex);
    if (!d->c)
        return std::nullopt;
    const auto active = d->words(d->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // Window 0 is how a window manager says that no window is active.
    if (active.isEmpty() || active.first() == 0)
        return std::nullopt;
    return d->app(active.first());
}

void MinimalWorkspace::observeActivations(std::function<void(const RunningApp &)>) {}

std::vector<RunningApp> MinimalWorkspace::runningApps(const QString &bundleId)
{
    std::lock_guard lock(d->mutex);
    std::vector<RunningApp> out;
    if (!d->c)
        return out;
    for (quint32 w : d->words(d->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        const auto a = d->app(w);
        if (!a || a->bundleId.compare(bundleId, Qt::CaseInsensitive) != 0)
            continue;
        // A process with several windows is listed once, with the first of its windows in the
        // client list.
        if (std::none_of(out.begin(), out.end(), [&](const RunningApp &o) { return o.pid == a->pid; }))
            out.push_back(*a);
    }
    return out;
}

bool MinimalWorkspace::activate(const RunningApp &target)
{
    std::lock_guard lock(d->mutex);
    if (!d->c)
        return false;
    xcb_window_t window = target.window;
    if (!window) {
        for (quint32 w : d->words(d->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            const auto pids = d->words(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
            if (!pids.isEmpty() && qint32(pids.first()) == target.pid)
                window = w; // the most recently mapped window of the process
        }
    }
    if (!window)
        return false;
    xcb_client_message_event_t ev = {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = d->atom("_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 2; // from a pager: not subject to focus-stealing prevention
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // The request goes to the root window with both substructure masks, which is where a window
    // manager listens for it.
    xcb_send_event(d->c, 0, d->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&ev));
    // Nothing here waits for a reply, so without the flush the event could stay in xcb's buffer.
    // True means the request was sent, not that the window has come forward.
    xcb_flush(d->c);
    return true;
}

} // namespace platform
