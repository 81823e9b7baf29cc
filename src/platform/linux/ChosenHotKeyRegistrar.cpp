#include "platform/linux/ChosenHotKeyRegistrar.h"

#include "app/Log.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"

namespace platform::wayland {

ChosenHotKeyRegistrar::ChosenHotKeyRegistrar(HotKeyRegistrar &daemon, HotKeyRegistrar &portal,
                                             HotKeyRegistrar &command, Probes probes)
    : m_daemon(daemon), m_portal(portal), m_command(command), m_probes(std::move(probes))
{
}

ChosenHotKeyRegistrar::~ChosenHotKeyRegistrar()
{
    *m_alive = false; // answers of the portal still on their way reach nothing
}

void ChosenHotKeyRegistrar::decide()
{
    if (m_decided || m_chosen) return;
    if (m_probes.canAsk && !m_probes.canAsk()) return; // not yet: no bus to ask
    m_decided = true;
    if (m_probes.daemonAnswers && m_probes.daemonAnswers()) {
        m_chosen = &m_daemon;
        return;
    }
    if (!m_probes.askPortal) {
        m_chosen = &m_command;
        return;
    }
    m_portalState = PortalState::asking;
    m_probes.askPortal([this, alive = m_alive](bool offers) {
        if (*alive) portalAnswered(offers);
    });
}

bool ChosenHotKeyRegistrar::tryingPortal() const
{
    return (m_portalState == PortalState::asking || m_portalState == PortalState::offered) &&
           (!m_chosen || m_chosen == &m_portal);
}

void ChosenHotKeyRegistrar::portalAnswered(bool offers)
{
    if (offers && m_handler && !m_portalHandler) {
        m_portalHandler = m_portal.installHandler(m_handler) == 0;
        offers = m_portalHandler;
    }
    if (!offers) {
        m_portalState = PortalState::absent;
        if (!m_chosen) m_chosen = &m_command;
        return;
    }
    m_portalState = PortalState::offered;
    std::vector<quint64> waiting;
    for (const auto &[handle, e] : m_entries)
        if (e.service == &m_command && !e.asking) waiting.push_back(handle);
    for (quint64 handle : waiting)
        askPortalFor(handle);
}

qint32 ChosenHotKeyRegistrar::installHandler(Handler handler)
{
    decide();
    if (m_chosen == &m_daemon) return m_daemon.installHandler(std::move(handler));
    const qint32 status = m_command.installHandler(handler);
    if (status != 0) return status;
    m_handler = handler;
    if (m_portalState == PortalState::offered && !m_portalHandler && tryingPortal()) {
        m_portalHandler = m_portal.installHandler(std::move(handler)) == 0;
        if (!m_portalHandler && !m_portalBound) {
            m_portalState = PortalState::absent;
            m_chosen = &m_command;
        }
    }
    return 0;
}

HotKeyRegistrar::Result ChosenHotKeyRegistrar::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                              quint32 signature, quint32 id)
{
    decide();
    HotKeyRegistrar &now = m_chosen == &m_daemon ? m_daemon : m_command;
    const Result made = now.registerHotKey(keyCode, modifiers, signature, id);
    if (made.status != 0 || !made.handle) return made;
    const quint64 handle = m_nextHandle++;
    m_entries[handle] = Entry{&now, *made.handle, keyCode, modifiers, signature, id, false};
    if (&now == &m_command && m_portalState == PortalState::offered && tryingPortal()) {
        // On the main queue's next turn: a registration undone at once is never offered.
        Dispatch *dispatch = services().dispatch;
        if (dispatch)
            dispatch->main().async([this, alive = m_alive, handle] {
                if (*alive) askPortalFor(handle);
            });
        else
            askPortalFor(handle);
    }
    return {0, handle};
}

void ChosenHotKeyRegistrar::askPortalFor(quint64 handle)
{
    const auto it = m_entries.find(handle);
    if (it == m_entries.end() || it->second.service != &m_command || it->second.asking ||
        !tryingPortal() || !m_portalHandler)
        return;
    Entry &e = it->second;
    e.asking = true;
    m_portal.registerHotKeyLater(e.keyCode, e.modifiers, e.signature, e.id,
                                 [this, alive = m_alive, handle](Result result) {
                                     if (*alive) portalBound(handle, result);
                                 });
}

void ChosenHotKeyRegistrar::portalBound(quint64 handle, Result result)
{
    const auto it = m_entries.find(handle);
    if (it != m_entries.end()) it->second.asking = false;
    if (result.status != 0 || !result.handle) {
        // The first answer decides: a portal that binds nothing is not asked again.
        if (!m_portalBound && !m_chosen) {
            m_chosen = &m_command;
            Log::write(QStringLiteral("hotkey: the desktop portal bound nothing (status %1); the "
                                      "desktop shortcut runs the hotkey")
                           .arg(result.status));
        }
        return;
    }
    m_portalBound = true;
    m_chosen = &m_portal;
    if (it == m_entries.end()) {
        m_portal.unregisterHotKey(*result.handle); // undone while the portal was asked
        return;
    }
    m_command.unregisterHotKey(it->second.handle);
    it->second.service = &m_portal;
    it->second.handle = *result.handle;
    Log::write(QStringLiteral("hotkey: the desktop portal holds the hotkey"));
    changed();
}

void ChosenHotKeyRegistrar::unregisterHotKey(quint64 handle)
{
    const auto it = m_entries.find(handle);
    if (it == m_entries.end()) return;
    it->second.service->unregisterHotKey(it->second.handle);
    m_entries.erase(it);
}

bool ChosenHotKeyRegistrar::grabsKeys()
{
    decide();
    if (m_chosen == &m_daemon) return m_daemon.grabsKeys();
    for (const auto &[handle, e] : m_entries)
        if (e.service == &m_portal) return m_portal.grabsKeys();
    return m_command.grabsKeys();
}

std::optional<HotKeyRegistrar::DesktopShortcut>
ChosenHotKeyRegistrar::desktopShortcut(quint32 keyCode, quint32 modifiers)
{
    decide();
    for (const auto &[handle, e] : m_entries)
        if (e.keyCode == keyCode && e.modifiers == modifiers)
            return e.service->desktopShortcut(keyCode, modifiers);
    return (m_chosen == &m_daemon ? m_daemon : m_command).desktopShortcut(keyCode, modifiers);
}

bool ChosenHotKeyRegistrar::bindDesktopShortcut(quint32 keyCode, quint32 modifiers)
{
    decide();
    for (const auto &[handle, e] : m_entries)
        if (e.keyCode == keyCode && e.modifiers == modifiers)
            return e.service->bindDesktopShortcut(keyCode, modifiers);
    return (m_chosen == &m_daemon ? m_daemon : m_command).bindDesktopShortcut(keyCode, modifiers);
}

void ChosenHotKeyRegistrar::observeChanges(std::function<void()> onChange)
{
    if (onChange) m_observers.push_back(std::move(onChange));
}

void ChosenHotKeyRegistrar::changed()
{
    const auto copy = m_observers; // an observer may add another
    for (const auto &observer : copy)
        observer();
}

} // namespace platform::wayland
