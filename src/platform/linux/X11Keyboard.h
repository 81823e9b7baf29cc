#pragma once
// The keyboard layout read from the X server with xkbcommon: what a key position types on the
// current layout (group), and a notice when the layout or its key map changes.

#include "platform/Keyboard.h"

namespace platform::x11 {

class X11Connection;

class X11Keyboard final : public Keyboard
{
public:
    explicit X11Keyboard(X11Connection &connection);
    QString translate(quint16 virtualKey, Layout layout) override;
    void observeLayoutChanges(std::function<void()> observer) override;
    int virtualKeyForNativeKey(quint32 nativeKey) override;

private:
    X11Connection &m_x;
};

} // namespace platform::x11
