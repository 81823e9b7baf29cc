/*
 * Opens one X connection on first use and shares it between callers on different threads and a
 * reader thread. Callers wait for replies on their own thread, while the reader takes the events:
 * it refreshes the keyboard state, records server times for serverTime, and passes the remaining
 * events to listeners through the main queue. One mutex protects the caches, keyboard objects and
 * listener lists; listeners run without it, but withKeymap holds it during its callback.
 * Destruction stops the reader before releasing what it uses.
 */
#include "platform/linux/X11Connection.h"

#include "platform/Dispatch.h"
#include "platform/Services.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// xcb's XKB header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::x11 {

namespace {

constexpr quint32 keysymAltL = 0xffe9, keysymAltR = 0xffea, keysymMetaL = 0xffe7,
                  keysymMetaR = 0xffe8, keysymSuperL = 0xffeb, keysymSuperR = 0xffec,
                  keysymNumLock = 0xff7f, keysymScrollLock = 0xff14;

template <typename T> struct FreeDeleter
{
    void operator()(T *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

} // namespace

// Starts from the defaults; a null connection or a failed reply returns them unchanged. The
// modifier map gives the keycodes of each modifier, the keyboard map turns those into keysyms, and
// the keysyms decide which mask receives the modifier's bit.
ModifierMasks readModifierMasks(xcb_connection_t *c)
{
    ModifierMasks masks;
    if (!c) return masks;
    Reply<xcb_get_modifier_mapping_reply_t> modmap(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int minKey = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> keymap(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
    if (!modmap || !keymap) return masks;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(modmap.get());
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(keymap.get());
    const int perKey = keymap->keysyms_per_keycode;
    const int perMod = modmap->keycodes_per_modifier;
    ModifierMasks found{0, 0, 0, 0};
    // Modifiers 3..7 are Mod1..Mod5; Shift, Lock and Control are fixed.
    for (int mod = 3; mod < 8; ++mod) {
        // Mod1 is index 3, so its bit is 1 << 3 = 8; Mod4 is index 6 and gives 64.
        const quint16 bit = quint16(1u << mod);
        for (int k = 0; k < perMod; ++k) {
            const int code = codes[mod * perMod + k];
            // Unused slots in the modifier map hold 0, which lies below the smallest keycode and
            // would otherwise index before the table.
            if (code < minKey || code >= minKey + count) continue;
            for (int level = 0; level < perKey; ++level) {
                // Keys lie one after another with perKey keysyms apiece: for minKey 8, perKey 7
                // and code 64, the entries start at (64 - 8) * 7 = 392.
                const quint32 sym = syms[(code - minKey) * perKey + level];
                if (sym == keysymAltL || sym == keysymAltR || sym == keysymMetaL ||
                    sym == keysymMetaR)
                    found.alt |= bit;
                else if (sym == keysymSuperL || sym == keysymSuperR)
                    found.super |= bit;
                else if (sym == keysymNumLock)
                    found.numLock |= bit;
                else if (sym == keysymScrollLock)
                    found.scrollLock |= bit;
            }
        }
    }
    // Alt and Meta often share Mod1; keep the conventional bit when the map names none.
    if (found.alt) masks.alt = found.alt & -found.alt; // the lowest bit carrying Alt
    // Super on both Mod4 and Mod5 gives 0x40 | 0x80 = 0xC0, and 0xC0 & -0xC0 keeps 0x40.
    if (found.super) masks.super = found.super & -found.super;
    if (found.numLock) masks.numLock = found.numLock;
    masks.scrollLock = found.scrollLock;
    return masks;
}

// The connection, root and wakeWindow are set inside call_once before the reader starts and do not
// change afterwards, so they are read without the lock.
struct X11Connection::Impl
{
    std::once_flag opened;
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t wakeWindow = 0;
    quint32 rootMask = 0;

    std::mutex lock; // guards everything below
    std::map<QByteArray, xcb_atom_t> atoms;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    xkb_state *state = nullptr;
    int32_t device = -1;
    quint8 xkbEvent = 0;
    bool haveMasks = false;
    ModifierMasks masks;
    std::vector<std::function<void(const QByteArray &)>> eventListeners;
    std::vector<std::function<void()>> keymapListeners;

    std::thread reader;
    bool stopping = false;
    // serverTime: requests made, answers seen, and the last time answered.
    quint64 timeRequests = 0, timeAnswers = 0;
    quint32 lastServerTime = 0;
    std::condition_variable timeAnswered;

    void open();
    void loadKeymap(); // with `lock` held
    void readEvents();
    void notifyKeymapListeners();
};

// Runs once through call_once. On failure `c` stays null, the other methods then return their
// empty or default values, and no second attempt is made.
void X11Connection::Impl::open()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    int screenIndex = 0;
    xcb_connection_t *conn = xcb_connect(nullptr, &screenIndex);
    // xcb_connect reports failure through an error state on a non-null object, which still has to
    // be disconnected.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn) xcb_disconnect(conn);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenIndex && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return;
    }
    c = conn;
    root = it.data->root;

    // An unmapped window of our own: a message sent to it wakes the reader when we close.
    wakeWindow = xcb_generate_id(c);
    // Its property changes also tell the server's time (serverTime).
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, wakeWindow, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

    uint8_t base = 0;
    if (xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &base,
                                    nullptr)) {
        std::lock_guard guard(lock);
        xkbEvent = base;
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        device = xkb_x11_get_core_keyboard_device_id(c);
        loadKeymap();
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const uint16_t mapParts =
            XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
            XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
            XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        // State events are limited to group changes, so a plain modifier press produces none. The
        // modifier part of `state` can therefore lag; the layout is what gets read from it.
        const uint16_t groupParts = XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_GROUP_BASE |
                                    XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.affectState = groupParts;
        details.stateDetails = groupParts;
        xcb_xkb_select_events_aux(c, uint16_t(device), events, 0, 0, mapParts, mapParts, &details);
    }
    xcb_flush(c);
    reader = std::thread([this] { readEvents(); });
}

// Builds the new map and state completely before letting go of the old pair, so a failed load
// leaves the previous key map in use.
void X11Connection::Impl::loadKeymap()
{
    if (!context || device < 0) return;
    xkb_keymap *map =
        xkb_x11_keymap_new_from_device(context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!map) return;
    xkb_state *st = xkb_x11_state_new_from_device(map, c, device);
    if (!st) {
        xkb_keymap_unref(map);
        return;
    }
    if (state) xkb_state_unref(state);
    if (keymap) xkb_keymap_unref(keymap);
    keymap = map;
    state = st;
    haveMasks = false;
}

// Copies the list under the lock and has it called later without the lock, so a listener may
// itself call withKeymap. The caller must not hold the lock, as the mutex is not recursive.
void X11Connection::Impl::notifyKeymapListeners()
{
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard guard(lock);
        listeners = keymapListeners;
    }
    Dispatch *dispatch = services().dispatch;
    if (!dispatch || listeners.empty()) return;
    dispatch->main().async([listeners] {
        for (const auto &l : listeners)
            l();
    });
}

void X11Connection::Impl::readEvents()
{
    for (;;) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event) return; // the connection broke
        Reply<xcb_generic_event_t> owned(event);
        // The top bit marks events sent by clients: our wake message arrives as 33 | 0x80 = 161
        // and must still compare as 33.
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t *>(event)->window == wakeWindow) {
            std::lock_guard guard(lock);
            if (stopping) return;
            continue;
        }
        if (type == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t *>(event)->window == wakeWindow) {
            std::lock_guard guard(lock);
            // The count goes up together with the time, so a waiting serverTime call can tell its
            // own answer from an older one.
            lastServerTime = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
            ++timeAnswers;
            timeAnswered.notify_all();
            continue;
        }
        if (xkbEvent && type == xkbEvent) {
            const quint8 xkbType = reinterpret_cast<const quint8 *>(event)[1];
            bool changed = false;
            {
                std::lock_guard guard(lock);
                if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) {
                    loadKeymap();
                    changed = true;
                } else if (xkbType == XCB_XKB_STATE_NOTIFY && state) {
                    auto *ev = reinterpret_cast<xcb_xkb_state_notify_event_t *>(event);
                    // A group event need not alter the effective layout: base group 1 turning into
                    // locked group 1 leaves it at 1 and listeners are not told, while locked group
                    // 0 turning into 1 is a change.
                    const xkb_layout_index_t before =
                        xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
                    xkb_state_update_mask(state, ev->baseMods, ev->latchedMods, ev->lockedMods,
                                          ev->baseGroup, ev->latchedGroup, ev->lockedGroup);
                    changed =
                        before != xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
                }
            }
            if (changed) notifyKeymapListeners();
            continue;
        }
        if (type == XCB_MAPPING_NOTIFY) {
            std::lock_guard guard(lock);
            haveMasks = false;
        }
        std::vector<std::function<void(const QByteArray &)>> listeners;
        {
            std::lock_guard guard(lock);
            listeners = eventListeners;
        }
        Dispatch *dispatch = services().dispatch;
        if (listeners.empty() || !dispatch) continue;
        // A copy is needed because the event is freed at the end of this iteration, while the
        // listeners run later on the main queue.
        const QByteArray bytes(reinterpret_cast<const char *>(event), sizeof(xcb_generic_event_t));
        dispatch->main().async([listeners, bytes] {
            for (const auto &l : listeners)
                l(bytes);
        });
    }
}

X11Connection::X11Connection() : d(std::make_unique<Impl>()) {}

X11Connection::~X11Connection()
{
    if (!d->c) return;
    if (d->reader.joinable()) {
        {
            std::lock_guard guard(d->lock);
            d->stopping = true;
        }
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = d->wakeWindow;
        message.type = XCB_ATOM_NONE;
        // An empty event mask delivers the message to the client that created the window, which is
        // this one.
        xcb_send_event(d->c, 0, d->wakeWindow, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(d->c);
        // The reader uses the connection and the keyboard objects, so it has to finish before they
        // are released.
        d->reader.join();
    }
    if (d->state) xkb_state_unref(d->state);
    if (d->keymap) xkb_keymap_unref(d->keymap);
    if (d->context) xkb_context_unref(d->context);
    xcb_disconnect(d->c);
}

xcb_connection_t *X11Connection::connection()
{
    std::call_once(d->opened, [this] { d->open(); });
    return d->c;
}

xcb_window_t X11Connection::root()
{
    connection();
    return d->root;
}

// Atoms do not change while the server runs, so a cached name costs no round trip. The lock is
// free while waiting for the reply; two threads may both intern a new name, but the server gives
// them the same atom.
xcb_atom_t X11Connection::atom(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c) return XCB_ATOM_NONE;
    const QByteArray key(name);
    {
        std::lock_guard guard(d->lock);
        auto it = d->atoms.find(key);
        if (it != d->atoms.end()) return it->second;
    }
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(key.size()), key.constData()), nullptr));
    if (!reply) return XCB_ATOM_NONE;
    std::lock_guard guard(d->lock);
    d->atoms[key] = reply->atom;
    return reply->atom;
}

ModifierMasks X11Connection::modifierMasks()
{
    xcb_connection_t *c = connection();
    {
        std::lock_guard guard(d->lock);
        if (d->haveMasks) return d->masks;
    }
    const ModifierMasks masks = readModifierMasks(c);
    std::lock_guard guard(d->lock);
    d->masks = masks;
    d->haveMasks = c != nullptr;
    return masks;
}

// The lock keeps the reader from replacing the key map while `use` runs. `use` must not call
// methods that take the lock, such as atom or modifierMasks, because the thread would wait for
// itself.
void X11Connection::withKeymap(const std::function<void(xkb_keymap *, quint32)> &use)
{
    connection();
    std::lock_guard guard(d->lock);
    if (!d->keymap || !d->state) return;
    use(d->keymap, xkb_state_serialize_layout(d->state, XKB_STATE_LAYOUT_EFFECTIVE));
}

void X11Connection::addEventListener(std::function<void(const QByteArray &)> listener)
{
    // Opening takes the lock itself, so it has to happen before the guard below.
    connection();
    std::lock_guard guard(d->lock);
    d->eventListeners.push_back(std::move(listener));
}

void X11Connection::addKeymapListener(std::function<void()> listener)
{
    connection();
    std::lock_guard guard(d->lock);
    d->keymapListeners.push_back(std::move(listener));
}

void X11Connection::selectRootEvents(quint32 mask)
{
    xcb_connection_t *c = connection();
    if (!c) return;
    quint32 value;
    {
        std::lock_guard guard(d->lock);
        // The server replaces our whole mask on the root, so earlier bits must be sent again:
        // 0x400000 followed by 0x80000 sends 0x480000.
        d->rootMask |= mask;
        value = d->rootMask;
    }
    xcb_change_window_attributes(c, d->root, XCB_CW_EVENT_MASK, &value);
    xcb_flush(c);
}

quint32 X11Connection::selectionOwner(const char *selection)
{
    xcb_connection_t *c = connection();
    const xcb_atom_t a = atom(selection);
    if (!c || a == XCB_ATOM_NONE) return 0;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr));
    return reply ? reply->owner : 0;
}

QByteArray X11Connection::property(xcb_window_t window, const char *name, xcb_atom_t type)
{
    xcb_connection_t *c = connection();
    if (!c || !window) return {};
    // The length is in 4-byte units, so at most 4096 bytes come back and a longer value is cut
    // off. If the property has another type than asked for, the server returns no value bytes and
    // the result is empty.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom(name), type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::vector<quint32> X11Connection::cardinals(xcb_window_t window, const char *name,
                                              xcb_atom_t type)
{
    const QByteArray bytes = property(window, name, type);
    // A trailing partial item is dropped: 10 bytes give 2 items.
    std::vector<quint32> out(std::size_t(bytes.size()) / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.constData(), out.size() * 4);
    return out;
}

void X11Connection::sendRootMessage(xcb_window_t window, const char *type,
                                    const std::array<quint32, 5> &data)
{
    xcb_connection_t *c = connection();
    if (!c || !window) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    for (std::size_t i = 0; i < data.size(); ++i)
        message.data.data32[i] = data[i];
    // `window` in the message names the subject, while the event itself goes to the root; a window
    // manager receives such requests through these masks.
    xcb_send_event(c, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    // Sends the request and waits for the server to process it, though not for the window manager
    // to act.
    sync();
}

quint32 X11Connection::serverTime()
{
    xcb_connection_t *c = connection();
    if (!c) return 0;
    quint64 ticket = 0;
    {
        std::lock_guard guard(d->lock);
        // With 2 answers seen and a third request pending, this ticket is 4, so the call waits for
        // the fourth answer and does not settle for the third.
        ticket = ++d->timeRequests;
    }
    // Appending nothing to a property changes nothing but still reports the time.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, d->wakeWindow, atom("_KESTRIN_TIMESTAMP"),
                        XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    std::unique_lock guard(d->lock);
    // Waiting releases the lock, which the reader needs to record the answer; after 500 ms without
    // one the result is 0.
    if (!d->timeAnswered.wait_for(guard, std::chrono::milliseconds(500),
                                  [&] { return d->timeAnswers >= ticket; }))
        return 0;
    return d->lastServerTime;
}

void X11Connection::sync()
{
    xcb_connection_t *c = connection();
    if (!c) return;
    // The server handles a client's requests in order, so a reply to this small query means the
    // earlier ones are done.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace platform::x11
