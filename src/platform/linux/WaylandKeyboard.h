#pragma once
// The keyboard layout in a Wayland session. The compositor hands its keymap only to the client
// that has the keyboard, so the layout is the one the session names for the compositor
// (XKB_DEFAULT_LAYOUT and its siblings, else xkbcommon's defaults). Key codes are XKB ones, as on
// X11, so the same position table applies.

#include "platform/Keyboard.h"

#include <memory>

namespace platform::wayland {

class WaylandKeyboard final : public Keyboard
{
public:
    WaylandKeyboard();
    ~WaylandKeyboard() override;
    QString translate(quint16 virtualKey, Layout layout) override;
    void observeLayoutChanges(std::function<void()> observer) override;
    int virtualKeyForNativeKey(quint32 nativeKey) override;
    // The keysym name the key gives with no modifier ("m", "F5", "space"); empty when none.
    QString keysymName(quint16 virtualKey);
    // The keysym itself; 0 when none.
    quint32 keysym(quint16 virtualKey);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};


} // namespace platform::wayland
