#pragma once
// The fixed position table between the product's virtual key codes and X11 key codes: a
// virtual key names a physical key position (46 is the key of M on a US keyboard), so stored
// settings mean the same key everywhere, whatever the layout.

#include <QtGlobal>

namespace platform::x11 {

// The X11 key code (evdev code + 8) of the position, or 0 when the position has none.
quint8 keycodeForVirtualKey(quint16 virtualKey);
// The virtual key of an X11 key code, or -1 when the table has none.
int virtualKeyForKeycode(quint8 keycode);

} // namespace platform::x11
