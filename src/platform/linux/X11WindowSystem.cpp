#include "platform/linux/X11WindowSystem.h"

#include "platform/linux/X11Connection.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "platform/linux/X11UserTime.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace platform::x11 {

namespace {

constexpr quint32 stateAdd = 1;
constexpr quint32 sourceApplication = 1, sourcePager = 2;
constexpr quint32 allDesktops = 0xFFFFFFFF;
// How long the window manager may name no active window before that counts as a focus loss.
constexpr double noneGrace = 0.25;

bool isOurs(quint64 id)
{
    if (!id) return false;
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [id](const QWindow *w) { return w->handle() && w->winId() == id; });
}

} // namespace

bool isKeyFocusLoss(quint8 mode, quint8 detail)
{
    // Grab and Ungrab come with a keyboard grab starting or ending; WhileGrabbed is a real
    // change made during someone's grab.
    if (mode != XCB_NOTIFY_MODE_NORMAL && mode != XCB_NOTIFY_MODE_WHILE_GRABBED) return false;
    return detail != XCB_NOTIFY_DETAIL_INFERIOR && detail != XCB_NOTIFY_DETAIL_POINTER &&
           detail != XCB_NOTIFY_DETAIL_NONE;
}

struct X11WindowSystem::Impl final : QAbstractNativeEventFilter
{
    X11Connection &x;
    struct Watch
    {
        QPointer<QWindow> window;
        std::function<void()> lost;
        bool hadFocus = false;
    };
    std::vector<Watch> watches;
    bool listening = false;
    bool filterInstalled = false;

    explicit Impl(X11Connection &c) : x(c) {}
    ~Impl() override
    {
        if (filterInstalled && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool managerReportsActiveWindow()
    {
        const auto supported = x.cardinals(x.root(), "_NET_SUPPORTED", XCB_ATOM_ATOM);
        return std::find(supported.cbegin(), supported.cend(), x.atom("_NET_ACTIVE_WINDOW")) !=
               supported.cend();
    }

    void activeChanged(quint64 active)
    {
        for (Watch &w : watches) {
            if (!w.window || !w.window->handle()) continue;
            if (active == w.window->winId()) {
                w.hadFocus = true;
            } else if (w.hadFocus && !isOurs(active)) {
                w.hadFocus = false;
                w.lost();
            }
        }
        prune();
    }

    void prune()
    {
        watches.erase(std::remove_if(watches.begin(), watches.end(),
                                     [](const Watch &w) { return !w.window; }),
                      watches.end());
    }

    // Our windows' own events, from Qt's connection: the times of the user's input in them,
    // and focus changes where the window manager does not report the active window.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t") return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
            noteUserTime(reinterpret_cast<xcb_key_press_event_t *>(event)->time);
            break;
        case XCB_BUTTON_PRESS:
            noteUserTime(reinterpret_cast<xcb_button_press_event_t *>(event)->time);
            break;
        case XCB_FOCUS_OUT: {
            if (managerReportsActiveWindow()) break;
            auto *focus = reinterpret_cast<xcb_focus_out_event_t *>(event);
            if (!isKeyFocusLoss(focus->mode, focus->detail)) break;
            for (Watch &w : watches)
                if (w.window && w.window->handle() && w.window->winId() == focus->event &&
                    w.hadFocus) {
                    w.hadFocus = false;
                    w.lost();
                }
            break;
        }
        case XCB_FOCUS_IN: {
            auto *focus = reinterpret_cast<xcb_focus_in_event_t *>(event);
            for (Watch &w : watches)
                if (w.window && w.window->handle() && w.window->winId() == focus->event)
                    w.hadFocus = true;
            break;
        }
        default:
            break;
        }
        return false;
    }
};

X11WindowSystem::X11WindowSystem(X11Connection &x) : d(std::make_shared<Impl>(x)) {}

X11WindowSystem::~X11WindowSystem() = default;

void X11WindowSystem::configurePanel(QWindow &window)
{
    const xcb_window_t id = xcb_window_t(window.winId());
    // Qt makes a tool window transient for its whole application, and window managers then
    // raise the application's other windows with it: the panel belongs to no other window.
    if (xcb_connection_t *c = d->x.connection())
        xcb_delete_property(c, id, XCB_ATOM_WM_TRANSIENT_FOR);
    for (const char *state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY"})
        d->x.sendRootMessage(id, "_NET_WM_STATE",
                             {stateAdd, d->x.atom(state), 0, sourceApplication, 0});
    d->x.sendRootMessage(id, "_NET_WM_DESKTOP", {allDesktops, sourceApplication, 0, 0, 0});
}

void X11WindowSystem::configureNotification(QWindow &window)
{
    // Mapped with a user time of 0: a window manager that still sees it never focuses it.
    window.setProperty("_q_showWithoutActivating", true);
    xcb_connection_t *c = d->x.connection();
    if (!c) return;
    const xcb_window_t id = xcb_window_t(window.winId());
    const quint32 overrideRedirect = 1;
    xcb_change_window_attributes(c, id, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    const xcb_atom_t type = d->x.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, d->x.atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &type);
    // In place before Qt's own connection maps the window.
    d->x.sync();
}

void X11WindowSystem::activate(QWindow &window)
{
    xcb_connection_t *c = d->x.connection();
    if (!c) {
        window.requestActivate();
        return;
    }
    const xcb_window_t id = xcb_window_t(window.winId());
    // The activation answers the user's hotkey press; the synthetic keys that copied the
    // selection came after it and made the other window's user time newer, so the time carried
    // is the server's time now, and never older than the press.
    noteUserTime(d->x.serverTime());
    const quint32 time = lastUserTime();
    if (time) {
        // The user time lives on the window Qt names in _NET_WM_USER_TIME_WINDOW, else on the
        // window itself.
        const auto timeWindow = d->x.cardinals(id, "_NET_WM_USER_TIME_WINDOW", XCB_ATOM_WINDOW);
        const xcb_window_t target = timeWindow.empty() ? id : timeWindow.front();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, target, d->x.atom("_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL, 32, 1, &time);
    }
    d->x.sendRootMessage(id, "_NET_ACTIVE_WINDOW",
                         {sourceApplication, time, quint32(activeWindow()), 0, 0});
    // Where the window manager gives no active window (or ignores the message), the input
    // focus is ours to set, stamped with the same time.
    if (!d->managerReportsActiveWindow())
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, time ? time : XCB_CURRENT_TIME);
    d->x.sync();
}

quint64 X11WindowSystem::activeWindow()
{
    const auto w = d->x.cardinals(d->x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return w.empty() ? 0 : w.front();
}

bool X11WindowSystem::activateWindow(quint64 window)
{
    xcb_connection_t *c = d->x.connection();
    if (!c || !window) return false;
    auto *attributes = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) return false;
    d->x.sendRootMessage(xcb_window_t(window), "_NET_ACTIVE_WINDOW",
                         {sourcePager, lastUserTime(), 0, 0, 0});
    return true;
}

bool X11WindowSystem::compositing()
{
    xcb_connection_t *c = d->x.connection();
    if (!c) return false;
    char *host = nullptr;
    int display = 0, screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
    std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    return d->x.selectionOwner(name.constData()) != 0;
}

void X11WindowSystem::observeKeyFocusLoss(QWindow &window, std::function<void()> lost)
{
    d->prune();
    d->watches.push_back({&window, std::move(lost), window.isActive()});
    if (!d->filterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(d.get());
        d->filterInstalled = true;
    }
    if (d->listening) return;
    d->listening = true;
    const xcb_atom_t active = d->x.atom("_NET_ACTIVE_WINDOW");
    // The connection may deliver after this window system has gone (tests make several).
    d->x.addEventListener([active, alive = std::weak_ptr<Impl>(d)](const QByteArray &bytes) {
        const std::shared_ptr<Impl> impl = alive.lock();
        if (!impl) return;
        auto *event = reinterpret_cast<const xcb_property_notify_event_t *>(bytes.constData());
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY || event->atom != active ||
            event->window != impl->x.root())
            return;
        const auto w = impl->x.cardinals(impl->x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        const quint64 now = w.empty() ? 0 : w.front();
        Dispatch *dispatch = platform::services().dispatch;
        if (now || !dispatch) {
            impl->activeChanged(now);
            return;
        }
        // While the focus moves from one window to another the window manager may name no
        // active window for a moment: only a None that lasts takes the keyboard from a window.
        dispatch->after(noneGrace, dispatch->main(), [alive] {
            const std::shared_ptr<Impl> later = alive.lock();
            if (!later) return;
            const auto w =
                later->x.cardinals(later->x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
            later->activeChanged(w.empty() ? 0 : w.front());
        });
    });
    d->x.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
}

} // namespace platform::x11
