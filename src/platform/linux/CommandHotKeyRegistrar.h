#pragma once
// The hotkey where the compositor lets no client grab keys (GNOME before the GlobalShortcuts
// portal, wlroots): the desktop's own shortcut setting runs `kestrin --show-panel`, the command
// reaches the running instance through its bus name, and the instance answers it as the
// hotkey's press. Registrations always succeed: they only say which hotkey the command stands
// for. On GNOME the shortcut is a custom keybinding of its media-keys settings, written with
// gsettings on the user's click; on sway it is a `bindsym` line for its configuration.

#include "platform/HotKeyRegistrar.h"

#include <QStringList>
#include <functional>

namespace platform::wayland {

// The pieces of the desktop shortcut, as plain functions over values.
namespace DesktopShortcuts {
// GTK's accelerator for the combination ("<Control><Alt>m"); `key` is the keysym name.
QString gnomeAccelerator(const QString &key, quint32 modifiers);
// sway's line: "bindsym Ctrl+Mod1+m exec 'command' --show-panel".
QString swayLine(const QString &key, quint32 modifiers, const QString &program);
// The program quoted for a shell-like command line ('it'\''s').
QString shellQuoted(const QString &text);
// A GVariant text string literal ('a\'b').
QString variantString(const QString &text);
// The object paths of a GVariant text string array ("@as []", "['/a/', '/b/']").
QStringList variantPaths(const QString &text);
// Which desktop: "GNOME", "sway", or empty, from XDG_CURRENT_DESKTOP and SWAYSOCK.
QString desktopFrom(const QString &currentDesktop, bool swaySocket);
} // namespace DesktopShortcuts

class CommandHotKeyRegistrar final : public HotKeyRegistrar
{
public:
    // `keyName` gives the keysym name of a product virtual key on the layout ("m").
    explicit CommandHotKeyRegistrar(std::function<QString(quint16)> keyName);

    qint32 installHandler(Handler handler) override;
    Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id) override;
    void unregisterHotKey(quint64 handle) override;
    bool grabsKeys() override { return false; }
    std::optional<DesktopShortcut> desktopShortcut(quint32 keyCode, quint32 modifiers) override;
    bool bindDesktopShortcut(quint32 keyCode, quint32 modifiers) override;

private:
    std::function<QString(quint16)> m_keyName;
    quint64 m_next = 1;
};

} // namespace platform::wayland
