#pragma once
// Our own connection to the X server for the input services (synthetic keys, the keyboard
// layout, the front window): opened on first use from $DISPLAY, usable from every thread (xcb
// is thread-safe), keeping the keyboard's xkbcommon key map current and handing events to
// listeners on the main queue. Without a display every request answers "none".

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

struct xkb_keymap;

namespace platform::x11 {

// The modifier masks that depend on the key map (the rest are fixed by the core protocol).
struct ModifierMasks
{
    quint16 alt = XCB_MOD_MASK_1;
    quint16 super = XCB_MOD_MASK_4;
    quint16 numLock = XCB_MOD_MASK_2;
    quint16 scrollLock = 0;
};

// Reads the masks from the server's modifier mapping (the keys bound to each of Mod1..Mod5).
ModifierMasks readModifierMasks(xcb_connection_t *connection);

class X11Connection
{
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    // Null when there is no display.
    xcb_connection_t *connection();
    xcb_window_t root();
    xcb_atom_t atom(const char *name);
    ModifierMasks modifierMasks();

    // Runs `use` with the current key map and the effective layout (group) index, under the
    // connection's lock; not at all when there is no key map.
    void withKeymap(const std::function<void(xkb_keymap *keymap, quint32 layout)> &use);

    // Each listener is called on the main queue with every event (a copy of its 32 bytes).
    void addEventListener(std::function<void(const QByteArray &event)> listener);
    // Called on the main queue after the key map or the layout changed.
    void addKeymapListener(std::function<void()> listener);
    // Adds event-mask bits to our selection on the root window.
    void selectRootEvents(quint32 mask);

    // A window property's bytes (empty when it is absent or there is no display), and the same
    // read as 32-bit items (windows, cardinals, atoms).
    QByteArray property(xcb_window_t window, const char *name, xcb_atom_t type);
    std::vector<quint32> cardinals(xcb_window_t window, const char *name, xcb_atom_t type);
    // Sends an EWMH client message about `window` to the root window.
    void sendRootMessage(xcb_window_t window, const char *type, const std::array<quint32, 5> &data);

    // The window that owns the selection (CLIPBOARD, PRIMARY, ...), 0 when none does.
    quint32 selectionOwner(const char *selection);

    // The server's time now, read by a round trip (0 without a display or an answer).
    quint32 serverTime();

    // Waits until the server has handled every request sent so far.
    void sync();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::x11
