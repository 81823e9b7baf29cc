#pragma once
// The hotkey where the compositor lets no client grab keys (GNOME before the GlobalShortcuts
// portal, wlroots): the desktop's own shortcut setting runs `kestrin --show-panel`, the command
// reaches the running instance through its bus name, and the instance answers it as the
// hotkey's press. Registrations always succeed: they only say which hotkey the command stands
// for.

#include "platform/HotKeyRegistrar.h"

namespace platform::wayland {

class CommandHotKeyRegistrar final : public HotKeyRegistrar
{
public:
    qint32 installHandler(Handler handler) override;
    Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id) override;
    void unregisterHotKey(quint64 handle) override;
    bool needsDesktopShortcut() const override { return true; }

private:
    quint64 m_next = 1;
};

} // namespace platform::wayland
