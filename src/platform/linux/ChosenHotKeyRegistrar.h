#pragma once
// The hotkey service of a Wayland session, chosen at its first use, once the application object
// (and with it the session bus) exists, and kept for the run: KDE's shortcut daemon where the
// desktop is KDE's and the daemon answers; else the desktop portal's global shortcuts where the
// portal offers them and binds the first combination asked for; else the desktop shortcut that
// runs a command. A portal that offers the interface but binds nothing (one that cannot tell
// which application a host program is) hands that first registration, and every later one, to
// the command shortcut.

#include "platform/HotKeyRegistrar.h"

#include <functional>

namespace platform::wayland {

class ChosenHotKeyRegistrar final : public HotKeyRegistrar
{
public:
    struct Probes
    {
        std::function<bool()> daemonAnswers; // a KDE session whose shortcut daemon answers
        std::function<bool()> portalOffers;  // the portal's GlobalShortcuts, version 1 or later
        std::function<bool()> canAsk;        // the application object exists
    };
    ChosenHotKeyRegistrar(HotKeyRegistrar &daemon, HotKeyRegistrar &portal,
                          HotKeyRegistrar &command, Probes probes);

    qint32 installHandler(Handler handler) override;
    Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id) override;
    void unregisterHotKey(quint64 handle) override;
    // Until the portal has been tried, the answers are the command shortcut's: the one used
    // when the portal binds nothing.
    bool grabsKeys() override;
    std::optional<DesktopShortcut> desktopShortcut(quint32 keyCode, quint32 modifiers) override;
    bool bindDesktopShortcut(quint32 keyCode, quint32 modifiers) override;

    // The service in use; none while undecided (before the first registration when the portal
    // is to be tried).
    HotKeyRegistrar *chosen() const { return m_chosen; }

private:
    // Makes the choice that needs no registration; the service to use for now.
    HotKeyRegistrar &current();
    void fallBack();

    HotKeyRegistrar &m_daemon;
    HotKeyRegistrar &m_portal;
    HotKeyRegistrar &m_command;
    Probes m_probes;
    HotKeyRegistrar *m_chosen = nullptr;
    bool m_tryPortal = false;
    Handler m_handler; // kept while the portal is tried, for the command shortcut after it
};

} // namespace platform::wayland
