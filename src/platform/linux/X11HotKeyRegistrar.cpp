/*
 * Turns a virtual key and modifier flags into key grabs on the root window and matches the key
 * events they bring back. registerHotKey files each set of grabs in a map under a new handle. The
 * event filter searches that map by key code and lock-free modifiers, then passes the entry's
 * signature and id to the handler. Until installHandler has succeeded, registered keys are grabbed
 * but no press is delivered.
 */
#include "platform/linux/X11HotKeyRegistrar.h"

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyTable.h"
#include "platform/linux/X11UserTime.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <map>
#include <vector>

namespace platform::x11 {

namespace {

// Leaves out Caps Lock and the state bits above the low eight, where X reports pointer buttons
// and, with XKB, the layout group, so neither can prevent a match.
constexpr quint16 realModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                  XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

struct Grab
{
    quint8 keycode;
    quint16 modifiers; // X modifier mask, without locks
    // Every mask grabbed for this key, lock bits included; releasing the hotkey must repeat each
    // one exactly.
    std::vector<quint16> variants;
    quint32 signature, id;
    xcb_timestamp_t lastRelease = 0;
};

// Null unless a QGuiApplication runs on X. It is asked again at each use, so cleanup after the
// application has gone skips the X calls.
xcb_connection_t *qtConnection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen)) std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // DISPLAY ":0.1" selects screen 1. A number beyond the last screen stops at the last one,
    // because the iterator must not run past its end.
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : 0;
}

} // namespace

struct X11HotKeyRegistrar::Impl final : QAbstractNativeEventFilter
{
    Handler handler;
    bool installed = false;
    std::map<quint64, Grab> grabs;
    quint64 nextHandle = 1;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || !handler) return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const quint8 type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        const ModifierMasks masks = currentMasks();
        // With Num Lock on Mod2 and Alt on Mod1, Ctrl+Alt pressed under both Caps and Num Lock
        // arrives as 0x1e and becomes 0x0c, the form stored in Grab::modifiers.
        const quint16 state = key->state & realModifiers & ~(masks.numLock | masks.scrollLock);
        for (auto &[handle, grab] : grabs) {
            if (grab.keycode != key->detail || grab.modifiers != state) continue;
            // X reports the modifiers as they were before the event, so a release matches while
            // they are still held.
            if (type == XCB_KEY_RELEASE) {
                grab.lastRelease = key->time;
                return true;
            }
            // Auto-repeat comes as a release and a press with the same time: one press only.
            if (grab.lastRelease != 0 && grab.lastRelease == key->time) return true;
            // The panel this press opens is the user's answer to it: its activation carries
            // this time.
            noteUserTime(key->time);
            // A handler result of 0 consumes the press; any other lets Qt process it. Returning
            // right here also means the map iterator is not used again if the handler changes the
            // registrations.
            return handler(grab.signature, grab.id) == 0;
        }
        return false;
    }

    ModifierMasks currentMasks()
    {
        // Read once per connection; the modifier mapping rarely changes while we run.
        if (!haveMasks) {
            masks = readModifierMasks(qtConnection());
            // Stays false without a connection, so a later call reads the masks again.
            haveMasks = qtConnection() != nullptr;
        }
        return masks;
    }
    bool haveMasks = false;
    ModifierMasks masks;
};

X11HotKeyRegistrar::X11HotKeyRegistrar() : d(std::make_unique<Impl>()) {}

X11HotKeyRegistrar::~X11HotKeyRegistrar()
{
    if (xcb_connection_t *c = qtConnection()) {
        const xcb_window_t root = rootOf(c);
        for (const auto &[handle, grab] : d->grabs)
            for (quint16 v : grab.variants)
                xcb_ungrab_key(c, grab.keycode, root, v);
        xcb_flush(c);
    }
    if (d->installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(d.get());
}

qint32 X11HotKeyRegistrar::installHandler(Handler handler)
{
    if (!qtConnection()) return unavailable;
    d->handler = std::move(handler);
    // The filter goes in once; later calls only swap the handler.
    if (!d->installed) {
        QCoreApplication::instance()->installNativeEventFilter(d.get());
        d->installed = true;
    }
    return 0;
}

HotKeyRegistrar::Result X11HotKeyRegistrar::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                           quint32 signature, quint32 id)
{
    xcb_connection_t *c = qtConnection();
    if (!c) return {unavailable, std::nullopt};
    // The range check precedes the narrowing: 0x10024 would otherwise be cut to 0x24 and grab
    // Return.
    const quint8 keycode = keyCode <= 0xffff ? keycodeForVirtualKey(quint16(keyCode)) : 0;
    if (!keycode) return {XCB_VALUE, std::nullopt}; // no such key position
    const ModifierMasks masks = d->currentMasks();
    quint16 mods = 0;
    if (modifiers & HotKeyRegistrar::controlKey) mods |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotKeyRegistrar::optionKey) mods |= masks.alt;
    if (modifiers & HotKeyRegistrar::shiftKey) mods |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotKeyRegistrar::commandKey) mods |= masks.super;

    // A grab matches only the exact modifier state, so grab it with every lock combination.
    std::vector<quint16> variants;
    const quint16 locks[] = {XCB_MOD_MASK_LOCK, masks.numLock, masks.scrollLock};
    // Each value of bits picks one subset of the three locks. A lock without a modifier has mask 0
    // and yields duplicates: with mods 0x0c, Num Lock 0x10 and no Scroll Lock, the eight rounds
    // leave 0x0c, 0x0e, 0x1c and 0x1e.
    for (int bits = 0; bits < 8; ++bits) {
        quint16 v = mods;
        for (int i = 0; i < 3; ++i)
            if (bits & (1 << i)) v |= locks[i];
        bool seen = false;
        for (quint16 known : variants)
            seen = seen || known == v;
        if (!seen) variants.push_back(v);
    }
    const xcb_window_t root = rootOf(c);
    // All requests go out before any reply is awaited, which saves a round trip per variant.
    // cookies[i] must stay in step with variants[i].
    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 v : variants)
        cookies.push_back(
            xcb_grab_key_checked(c, 1, root, v, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    qint32 status = 0;
    std::vector<quint16> granted;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t *error = xcb_request_check(c, cookies[i])) {
            // The first error becomes the result, but the loop goes on, since the rollback needs
            // to know every variant that was granted.
            if (status == 0) status = error->error_code;
            std::free(error);
        } else {
            granted.push_back(variants[i]);
        }
    }
    if (status != 0) {
        // Undo the variants we did get, so a taken combination leaves nothing of ours behind.
        for (quint16 v : granted)
            xcb_ungrab_key(c, keycode, root, v);
        xcb_flush(c);
        return {status, std::nullopt};
    }
    // Handles start at 1 and are not reused, so a stale one cannot hit a newer hotkey.
    const quint64 handle = d->nextHandle++;
    d->grabs[handle] = Grab{keycode, mods, variants, signature, id, 0};
    return {0, handle};
}

void X11HotKeyRegistrar::unregisterHotKey(quint64 handle)
{
    auto it = d->grabs.find(handle);
    // An unknown or already removed handle is ignored.
    if (it == d->grabs.end()) return;
    if (xcb_connection_t *c = qtConnection()) {
        const xcb_window_t root = rootOf(c);
        for (quint16 v : it->second.variants)
            xcb_ungrab_key(c, it->second.keycode, root, v);
        // The ungrab requests may only be buffered so far; flushing sends them now.
        xcb_flush(c);
    }
    d->grabs.erase(it);
}

} // namespace platform::x11
