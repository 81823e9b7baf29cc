#pragma once
// The hotkey service of a Wayland session, chosen at its first use, once the application object
// (and with it the session bus) exists, and kept for the run: KDE's shortcut daemon where the
// desktop is KDE's and the daemon answers; else the desktop portal's global shortcuts where the
// portal offers them and binds the first combination asked for; else the desktop shortcut that
// runs a command. A portal that offers the interface but binds nothing (one that cannot tell
// which application a host program is) hands that first registration, and every later one, to
// the command shortcut.
//
// The daemon and the portal answer late, or never (the portal may first ask the user), and
// nothing waits for them: a registration is answered at once by the command shortcut, which
// holds it until the daemon or the portal has taken the combination and then hands it over. The
// service is asked on the main queue's next turn, so a registration undone at once never reaches
// the desktop. A test whether a combination is free (the recorder's) waits for the daemon's
// answer, within its short limit, so a combination another program holds there is refused.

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
        // Whether this is a KDE session whose shortcut daemon can be reached, heard later on
        // the main thread; asked once. None: never the daemon.
        std::function<void(std::function<void(bool)>)> askDaemon;
        // Whether the portal offers GlobalShortcuts (version 1 or later), heard later on the
        // main thread; asked once, after the daemon has said no.
        std::function<void(std::function<void(bool)>)> askPortal;
        std::function<bool()> canAsk; // the application object exists
    };
    ChosenHotKeyRegistrar(HotKeyRegistrar &daemon, HotKeyRegistrar &portal,
                          HotKeyRegistrar &command, Probes probes);
    ~ChosenHotKeyRegistrar() override;

    qint32 installHandler(Handler handler) override;
    Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id) override;
    void unregisterHotKey(quint64 handle) override;
    qint32 testHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id) override;
    // The answers of the service that holds the registrations: the command shortcut's until the
    // daemon or the portal has taken one over.
    bool grabsKeys() override;
    std::optional<DesktopShortcut> desktopShortcut(quint32 keyCode, quint32 modifiers) override;
    bool bindDesktopShortcut(quint32 keyCode, quint32 modifiers) override;
    void observeChanges(std::function<void()> onChange) override;
    // The daemon's `taken` for a registration the command shortcut holds in its place.
    qint32 refusal(quint64 handle) override;

    // The service in use; none while undecided (until the daemon has answered, and where the
    // portal is to be tried, until it has answered its first bind).
    HotKeyRegistrar *chosen() const { return m_chosen; }

private:
    struct Entry
    {
        HotKeyRegistrar *service = nullptr; // holds it now
        quint64 handle = 0;                 // the service's own
        quint32 keyCode = 0, modifiers = 0, signature = 0, id = 0;
        bool asking = false; // the daemon or the portal is asked to take it over
        qint32 refused = 0;  // the daemon's refusal
    };
    enum class PortalState { unknown, asking, offered, absent };

    // Asks what needs asking once the bus is there.
    void decide();
    void daemonAnswered(bool answers);
    void askPortal();
    void portalAnswered(bool offers);
    // The daemon or the portal can be asked to take registrations over now.
    bool tryingLate() const;
    void offerWaiting();
    void askLateFor(quint64 handle);
    void lateBound(HotKeyRegistrar *service, quint64 handle, Result result);
    void changed();

    HotKeyRegistrar &m_daemon;
    HotKeyRegistrar &m_portal;
    HotKeyRegistrar &m_command;
    Probes m_probes;
    HotKeyRegistrar *m_chosen = nullptr;
    bool m_decided = false; // the daemon, or the portal, was asked
    PortalState m_portalState = PortalState::unknown;
    HotKeyRegistrar *m_late = nullptr; // the daemon or the portal, once it says it is there
    bool m_lateHandler = false;        // its handler is installed
    bool m_portalBound = false;        // the portal holds, or held, a registration
    Handler m_handler;
    std::map<quint64, Entry> m_entries; // by our own handle
    quint64 m_nextHandle = 1;
    std::vector<std::function<void()>> m_observers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform::wayland
