#pragma once
// The hotkey service of a Wayland session, chosen at its first use, once the application object
// (and with it the session bus) exists, and kept for the run: KDE's shortcut daemon where the
// desktop is KDE's and the daemon answers; else the desktop portal's global shortcuts where the
// portal offers them and binds the first combination asked for; else the desktop shortcut that
// runs a command. A portal that offers the interface but binds nothing (one that cannot tell
// which application a host program is) hands that first registration, and every later one, to
// the command shortcut.
//
// The portal answers late, or never (the desktop may first ask the user), and nothing waits for
// it: a registration is answered at once by the command shortcut, which holds it until the
// portal has bound the combination and then hands it over. The portal is asked on the main
// queue's next turn, so a registration undone at once (a test whether a combination is free)
// never reaches the desktop.

#include "platform/HotKeyRegistrar.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::wayland {

class ChosenHotKeyRegistrar final : public HotKeyRegistrar
{
public:
    struct Probes
    {
        std::function<bool()> daemonAnswers; // a KDE session whose shortcut daemon answers
        // Whether the portal offers GlobalShortcuts (version 1 or later), heard later on the
        // main thread; asked once.
        std::function<void(std::function<void(bool)>)> askPortal;
        std::function<bool()> canAsk; // the application object exists
    };
    ChosenHotKeyRegistrar(HotKeyRegistrar &daemon, HotKeyRegistrar &portal,
                          HotKeyRegistrar &command, Probes probes);
    ~ChosenHotKeyRegistrar() override;

    qint32 installHandler(Handler handler) override;
    Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id) override;
    void unregisterHotKey(quint64 handle) override;
    // The answers of the service that holds the registrations: the command shortcut's until the
    // portal has taken one over.
    bool grabsKeys() override;
    std::optional<DesktopShortcut> desktopShortcut(quint32 keyCode, quint32 modifiers) override;
    bool bindDesktopShortcut(quint32 keyCode, quint32 modifiers) override;
    void observeChanges(std::function<void()> onChange) override;

    // The service in use; none while undecided (until the portal has answered its first bind,
    // where the portal is to be tried).
    HotKeyRegistrar *chosen() const { return m_chosen; }

private:
    struct Entry
    {
        HotKeyRegistrar *service = nullptr; // holds it now
        quint64 handle = 0;                 // the service's own
        quint32 keyCode = 0, modifiers = 0, signature = 0, id = 0;
        bool asking = false; // the portal is asked to take it over
    };
    enum class PortalState { unknown, asking, offered, absent };

    // Makes the choice that needs no answer from the portal.
    void decide();
    bool tryingPortal() const;
    void portalAnswered(bool offers);
    void askPortalFor(quint64 handle);
    void portalBound(quint64 handle, Result result);
    void changed();

    HotKeyRegistrar &m_daemon;
    HotKeyRegistrar &m_portal;
    HotKeyRegistrar &m_command;
    Probes m_probes;
    HotKeyRegistrar *m_chosen = nullptr;
    bool m_decided = false; // the daemon was probed
    PortalState m_portalState = PortalState::unknown;
    bool m_portalBound = false; // the portal holds, or held, a registration
    bool m_portalHandler = false;
    Handler m_handler;
    std::map<quint64, Entry> m_entries; // by our own handle
    quint64 m_nextHandle = 1;
    std::vector<std::function<void()>> m_observers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform::wayland
