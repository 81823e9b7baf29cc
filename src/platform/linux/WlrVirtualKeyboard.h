#pragma once
// Synthetic keys on wlroots compositors (sway and others) through a virtual keyboard of our own
// (zwp_virtual_keyboard_v1) on a Wayland connection of its own, with the session's full keymap
// uploaded once. Where the compositor offers no virtual keyboards (GNOME, KDE) nothing can be
// posted: every post fails and available() says so. Command in a posted shortcut is Ctrl. Text
// goes key by key on the first layout; characters it does not have are dropped (the dialog jump
// sets text through accessibility instead).

#include "platform/KeyEvents.h"

#include <memory>

namespace platform::wayland {

class WlrVirtualKeyboard final : public KeyEvents
{
public:
    WlrVirtualKeyboard();
    ~WlrVirtualKeyboard() override;
    bool postKey(quint16 virtualKey, quint64 flags) override;
    bool postText(const QString &text) override;
    // Unknown to a client without the keyboard: none.
    quint64 heldModifiers() override { return 0; }
    // Connects on first use.
    bool available() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::wayland
