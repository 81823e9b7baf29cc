/*
 * Types keys and text by acting as a virtual keyboard on a Wayland connection of its own. The
 * first use connects, binds the seat and the keyboard manager, compiles a keymap and uploads it;
 * later uses share that state. postKey() turns a virtual key and its flags into a key code and a
 * modifier mask, while postText() looks each character up in the same keymap that was uploaded.
 * Both queue their requests through Impl::key() and end with a roundtrip, under one mutex that
 * must be held for any use of the Impl.
 */
#include "platform/linux/WlrVirtualKeyboard.h"

#include "platform/linux/X11KeyTable.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <QDateTime>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

// The wlroots virtual-keyboard protocol (zwp_virtual_keyboard_unstable_v1), whose description
// Debian's wayland-protocols does not carry: its two interfaces written out as the scanner would.
extern "C" {
extern const struct wl_interface zwp_virtual_keyboard_v1_interface;

// One entry for each argument of the "on" signature: the seat is the object passed in, the
// keyboard the new object created.
static const struct wl_interface *managerTypes[] = {&wl_seat_interface,
                                                     &zwp_virtual_keyboard_v1_interface};
static const struct wl_message managerRequests[] = {
    {"create_virtual_keyboard", "on", managerTypes},
};
const struct wl_interface zwp_virtual_keyboard_manager_v1_interface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, managerRequests, 0, nullptr};

// libwayland looks up one entry per argument, null for those that are not objects. Five cover the
// longest signature below, "uuuu" with four.
static const struct wl_interface *noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
// A request's place in this array is its opcode, so the order must match the protocol and the enum
// below. In the signatures u is an unsigned number and h a file descriptor.
static const struct wl_message keyboardRequests[] = {
    {"keymap", "uhu", noTypes},
    {"key", "uuu", noTypes},
    {"modifiers", "uuuu", noTypes},
    {"destroy", "", noTypes},
};
const struct wl_interface zwp_virtual_keyboard_v1_interface = {
    "zwp_virtual_keyboard_v1", 1, 4, keyboardRequests, 0, nullptr};
}

namespace platform::wayland {

namespace {

// The opcodes count per interface: requestCreate belongs to the manager and the others to the
// keyboard, which is why 0 appears twice.
enum : uint32_t { requestCreate = 0, requestKeymap = 0, requestKey = 1, requestModifiers = 2,
                  requestDestroy = 3 };
constexpr uint32_t keymapFormatXkbV1 = 1;
constexpr uint32_t pressed = 1, released = 0;

} // namespace

struct WlrVirtualKeyboard::Impl
{
    std::mutex mutex; // one poster at a time; the connection is ours alone
    bool opened = false;
    wl_display *display = nullptr;
    wl_seat *seat = nullptr;
    wl_proxy *manager = nullptr;
    wl_proxy *keyboard = nullptr;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    // Bit masks for the modifiers request, taken from the keymap in open().
    xkb_mod_mask_t shift = 0, control = 0, alt = 0;

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                       uint32_t version)
    {
        auto *self = static_cast<Impl *>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat)
            self->seat = static_cast<wl_seat *>(
                wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 &&
                 !self->manager)
            self->manager = static_cast<wl_proxy *>(wl_registry_bind(
                registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        (void)version;
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}

    // Connects once; false where the compositor offers no virtual keyboards (GNOME, KDE).
    bool open()
    {
        // Later calls answer from the stored keyboard without connecting again, so a compositor
        // that was missing at the first call is not tried once more.
        if (opened) return keyboard != nullptr;
        opened = true;
        display = wl_display_connect(nullptr);
        if (!display) return false;
        static const wl_registry_listener listener = {&Impl::global, &Impl::globalRemove};
        wl_registry *registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &listener, this);
        // Lets the registry's announcements arrive, so that seat and manager can be checked after
        // it.
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
        if (!seat || !manager) return false;
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        // Null names select libxkbcommon's default layout, which the XKB_DEFAULT_ environment
        // variables can set.
        keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS)
                         : nullptr;
        if (!keymap) return false;
        // The keymap gives an index and the protocol takes a mask: index 0 becomes 1, index 2
        // becomes 4.
        shift = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        control = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        alt = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_ALT);
        // The null stands in the place of the new object's id, which libwayland fills in.
        keyboard = wl_proxy_marshal_constructor(manager, requestCreate,
                                                &zwp_virtual_keyboard_v1_interface, seat, nullptr);
        if (!keyboard) return false;
        // The whole keymap of the session's layout, so that every key means what it says.
        char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        if (!text) return false;
        // The terminating zero is part of the size, both in the file and in the request.
        const size_t size = std::strlen(text) + 1;
        // The protocol passes the keymap as a descriptor to map, not as bytes; an anonymous memory
        // file needs no path or cleanup.
        const int fd = memfd_create("kestrin-keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && ::write(fd, text, size) == ssize_t(size);
        std::free(text);
        if (!written) {
            if (fd >= 0) ::close(fd);
            return false;
        }
        wl_proxy_marshal(keyboard, requestKeymap, keymapFormatXkbV1, fd, uint32_t(size));
        ::close(fd);
        // The keymap has to reach the compositor before any key. A negative result shows that the
        // connection failed.
        return wl_display_roundtrip(display) >= 0;
    }

    // The protocol's time has 32 bits, so the milliseconds wrap around about every 49.7 days.
    uint32_t now() const { return uint32_t(QDateTime::currentMSecsSinceEpoch()); }

    // Sets the modifiers, presses, releases and clears the modifiers again, so that none stays
    // held for the next key. The requests are only queued; the caller's roundtrip delivers them.
    void key(uint32_t evdev, xkb_mod_mask_t mods)
    {
        wl_proxy_marshal(keyboard, requestModifiers, mods, 0u, 0u, 0u);
        wl_proxy_marshal(keyboard, requestKey, now(), evdev, pressed);
        wl_proxy_marshal(keyboard, requestKey, now(), evdev, released);
        wl_proxy_marshal(keyboard, requestModifiers, 0u, 0u, 0u, 0u);
    }

    // The key and shift level that type this character on the first layout; false when the
    // layout has none (such characters are dropped: the text goes through accessibility).
    bool keyFor(char32_t c, uint32_t &code, bool &shifted) const
    {
        const xkb_keycode_t min = xkb_keymap_min_keycode(keymap), max = xkb_keymap_max_keycode(keymap);
        // The level is the outer loop, so a key that types the character without Shift wins over
        // one that needs it. On a US layout 'A' is not found at level 0; level 1 gives keycode 38
        // with `shifted` true.
        for (xkb_level_index_t level = 0; level < 2; ++level)
            for (xkb_keycode_t k = min; k <= max; ++k) {
                const xkb_keysym_t *syms = nullptr;
                if (xkb_keymap_key_get_syms_by_level(keymap, k, 0, level, &syms) < 1) continue;
                if (xkb_keysym_to_utf32(syms[0]) != c) continue;
                code = k;
                shifted = level == 1;
                return true;
            }
        return false;
    }

    ~Impl()
    {
        // open() may have stopped at any step, hence the checks. The protocol objects go before
        // the display they belong to.
        if (keyboard) wl_proxy_marshal(keyboard, requestDestroy), wl_proxy_destroy(keyboard);
        if (manager) wl_proxy_destroy(manager);
        if (seat) wl_seat_destroy(seat);
        if (display) wl_display_disconnect(display);
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }
};

WlrVirtualKeyboard::WlrVirtualKeyboard() : d(std::make_unique<Impl>()) {}

WlrVirtualKeyboard::~WlrVirtualKeyboard() = default;

bool WlrVirtualKeyboard::postKey(quint16 virtualKey, quint64 flags)
{
    std::lock_guard lock(d->mutex);
    const quint8 code = x11::keycodeForVirtualKey(virtualKey);
    // A virtual key without a keycode is refused before open(), so it does not cause a connection.
    if (!code || !d->open()) return false;
    xkb_mod_mask_t mods = 0;
    // Command and Control together set the same bit once. With masks 4 for Control and 1 for
    // Shift, Command+Shift gives 5.
    if (flags & (flagCommand | flagControl)) mods |= d->control; // Command is Ctrl here
    if (flags & flagOption) mods |= d->alt;
    if (flags & flagShift) mods |= d->shift;
    // X keycodes lie 8 above the evdev codes the protocol takes: 38 becomes 30.
    d->key(uint32_t(code) - 8, mods);
    return wl_display_roundtrip(d->display) >= 0;
}

bool WlrVirtualKeyboard::postText(const QString &text)
{
    std::lock_guard lock(d->mutex);
    if (!d->open()) return false;
    bool all = true;
    // UTF-32 makes a character outside the basic plane one step and not two surrogates.
    for (const char32_t c : text.toUcs4()) {
        uint32_t code = 0;
        bool shifted = false;
        if (!d->keyFor(c, code, shifted)) {
            // The rest of the text is still typed, so false can also mean that part of it went
            // out.
            all = false;
            continue;
        }
        d->key(code - 8, shifted ? d->shift : 0);
    }
    // The roundtrip stands first on purpose: with `all` in front, a dropped character would skip
    // it and leave the queued keys undelivered.
    return wl_display_roundtrip(d->display) >= 0 && all;
}

bool WlrVirtualKeyboard::available() const
{
    // The first call may connect and upload the keymap, so it takes the lock like the posting
    // methods.
    std::lock_guard lock(d->mutex);
    return d->open();
}

} // namespace platform::wayland
