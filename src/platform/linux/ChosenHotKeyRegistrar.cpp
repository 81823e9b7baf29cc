/*
 * Registers each hotkey with the command registrar first and moves it to the daemon, or else the
 * portal, once that service has bound it. decide() starts the probes, whose answers arrive by
 * callback: daemonAnswered and portalAnswered set m_late, the service to offer hotkeys to, while
 * m_chosen is the one settled on. askLateFor offers an entry and lateBound moves it over. Callers
 * hold handles made here, which stay the same when the service behind an entry changes. Neither
 * late service is offered a hotkey before it has accepted the handler.
 */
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

// Callbacks given out here capture m_alive beside this and test it before touching a member. The
// flag is no lock, so answers must come on the thread that destroys the object.
ChosenHotKeyRegistrar::~ChosenHotKeyRegistrar()
{
    *m_alive = false; // answers still on their way reach nothing
}

void ChosenHotKeyRegistrar::decide()
{
    if (m_decided || m_chosen) return;
    // Returning before m_decided is set lets the next call try again; past this point no later
    // call starts the probes anew.
    if (m_probes.canAsk && !m_probes.canAsk()) return; // not yet: no bus to ask
    m_decided = true;
    if (!m_probes.askDaemon) {
        askPortal();
        return;
    }
    m_probes.askDaemon([this, alive = m_alive](bool answers) {
        if (*alive) daemonAnswered(answers);
    });
}

void ChosenHotKeyRegistrar::daemonAnswered(bool answers)
{
    // With no handler yet, the daemon is chosen all the same and installHandler hands it over
    // later. A daemon that refuses the handler counts as one that did not answer.
    if (answers && m_handler) answers = m_daemon.installHandler(m_handler) == 0;
    if (!answers) {
        askPortal();
        return;
    }
    m_chosen = &m_daemon;
    m_late = &m_daemon;
    m_lateHandler = bool(m_handler);
    offerWaiting();
}

void ChosenHotKeyRegistrar::askPortal()
{
    if (!m_probes.askPortal) {
        m_chosen = &m_command;
        return;
    }
    m_portalState = PortalState::asking;
    m_probes.askPortal([this, alive = m_alive](bool offers) {
        if (*alive) portalAnswered(offers);
    });
}

void ChosenHotKeyRegistrar::portalAnswered(bool offers)
{
    if (offers && m_handler) offers = m_portal.installHandler(m_handler) == 0;
    if (!offers) {
        m_portalState = PortalState::absent;
        if (!m_chosen) m_chosen = &m_command;
        return;
    }
    // m_chosen is not set here: the portal is settled on only when a bind succeeds, in lateBound.
    m_portalState = PortalState::offered;
    m_late = &m_portal;
    m_lateHandler = bool(m_handler);
    offerWaiting();
}

bool ChosenHotKeyRegistrar::tryingLate() const
{
    if (!m_late || !m_lateHandler) return false;
    // A portal whose first bind failed is not asked again.
    return m_late == &m_daemon || !m_chosen || m_chosen == &m_portal;
}

void ChosenHotKeyRegistrar::offerWaiting()
{
    // Handles are gathered first: an answer that comes at once can run the observers, and one that
    // registers or unregisters would change m_entries under the loop.
    std::vector<quint64> waiting;
    for (const auto &[handle, e] : m_entries)
        if (e.service == &m_command && !e.asking) waiting.push_back(handle);
    for (quint64 handle : waiting)
        askLateFor(handle);
}

qint32 ChosenHotKeyRegistrar::installHandler(Handler handler)
{
    decide();
    // Each hotkey starts with the command registrar, so its failure is the one the caller hears
    // of. A late service that refuses the handler is dropped below and the call still returns 0.
    const qint32 status = m_command.installHandler(handler);
    if (status != 0) return status;
    m_handler = handler;
    if (m_late && !m_lateHandler) {
        m_lateHandler = m_late->installHandler(std::move(handler)) == 0;
        if (!m_lateHandler) {
            m_late = nullptr;
            if (m_chosen == &m_daemon) {
                m_chosen = nullptr;
                askPortal();
            } else if (!m_portalBound) {
                m_portalState = PortalState::absent;
                m_chosen = &m_command;
            }
        }
        if (m_lateHandler) offerWaiting();
    }
    return 0;
}

HotKeyRegistrar::Result ChosenHotKeyRegistrar::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                              quint32 signature, quint32 id)
{
    decide();
    const Result made = m_command.registerHotKey(keyCode, modifiers, signature, id);
    if (made.status != 0 || !made.handle) return made;
    // The caller's handle is separate from the service's. If the command registrar returned 7 and
    // this is 3, the caller keeps 3 while lateBound replaces the 7.
    const quint64 handle = m_nextHandle++;
    m_entries[handle] = Entry{&m_command, *made.handle, keyCode, modifiers, signature, id, false};
    if (tryingLate()) {
        // On the main queue's next turn: a registration undone at once is never offered.
        Dispatch *dispatch = services().dispatch;
        if (dispatch)
            dispatch->main().async([this, alive = m_alive, handle] {
                if (*alive) askLateFor(handle);
            });
        else
            askLateFor(handle);
    }
    return {0, handle};
}

qint32 ChosenHotKeyRegistrar::testHotKey(quint32 keyCode, quint32 modifiers, quint32 signature,
                                         quint32 id)
{
    decide();
    // Only the daemon can refuse a combination the command shortcut would take; a portal that
    // may ask the user first is not waited for.
    if (m_chosen == &m_daemon && m_lateHandler)
        return m_daemon.testHotKey(keyCode, modifiers, signature, id);
    return HotKeyRegistrar::testHotKey(keyCode, modifiers, signature, id);
}

void ChosenHotKeyRegistrar::askLateFor(quint64 handle)
{
    const auto it = m_entries.find(handle);
    // Checked afresh because this may run a turn later, when the entry may be gone, moved or
    // already on offer.
    if (it == m_entries.end() || it->second.service != &m_command || it->second.asking ||
        !tryingLate())
        return;
    Entry &e = it->second;
    // Set before the call, as an answer that comes inside it clears the flag. The service is
    // captured too, because m_late may have changed by the time of the answer.
    e.asking = true;
    HotKeyRegistrar *late = m_late;
    late->registerHotKeyLater(e.keyCode, e.modifiers, e.signature, e.id,
                              [this, alive = m_alive, late, handle](Result result) {
                                  if (*alive) lateBound(late, handle, result);
                              });
}

void ChosenHotKeyRegistrar::lateBound(HotKeyRegistrar *service, quint64 handle, Result result)
{
    const auto it = m_entries.find(handle);
    if (it != m_entries.end()) it->second.asking = false;
    const bool daemon = service == &m_daemon;
    if (result.status != 0 || !result.handle) {
        if (daemon) {
            // The desktop shortcut keeps it; a later registration asks the daemon again. A
            // combination another program holds is the caller's to hear of, as a taken grab.
            if (it == m_entries.end()) return;
            Log::write(QStringLiteral("hotkey: KDE's shortcut daemon did not take the hotkey "
                                      "(status %1); the desktop shortcut runs it")
                           .arg(result.status));
            if (result.status == taken) {
                it->second.refused = taken;
                changed();
            }
        } else if (!m_portalBound && !m_chosen) {
            // The first answer decides: a portal that binds nothing is not asked again.
            m_chosen = &m_command;
            Log::write(QStringLiteral("hotkey: the desktop portal bound nothing (status %1); the "
                                      "desktop shortcut runs the hotkey")
                           .arg(result.status));
        }
        return;
    }
    // This counts even if the hotkey was undone meanwhile: the portal has shown that it binds, so
    // later hotkeys are offered to it.
    if (!daemon) {
        m_portalBound = true;
        m_chosen = &m_portal;
    }
    if (it == m_entries.end()) {
        service->unregisterHotKey(*result.handle); // undone while the service was asked
        return;
    }
    // Released only now that the other service holds the hotkey, so there is no gap between the
    // two. changed() comes last, when the entry already names its new service.
    m_command.unregisterHotKey(it->second.handle);
    it->second.service = service;
    it->second.handle = *result.handle;
    Log::write(daemon ? QStringLiteral("hotkey: KDE's shortcut daemon holds the hotkey")
                      : QStringLiteral("hotkey: the desktop portal holds the hotkey"));
    changed();
}

void ChosenHotKeyRegistrar::unregisterHotKey(quint64 handle)
{
    const auto it = m_entries.find(handle);
    if (it == m_entries.end()) return;
    // An offer still under way needs no cancelling: lateBound finds no entry and releases what was
    // bound.
    it->second.service->unregisterHotKey(it->second.handle);
    m_entries.erase(it);
}

bool ChosenHotKeyRegistrar::grabsKeys()
{
    decide();
    // The first hotkey that has moved speaks for all. While they all sit with the command
    // registrar its answer holds, even with the daemon chosen.
    for (const auto &[handle, e] : m_entries)
        if (e.service != &m_command) return e.service->grabsKeys();
    if (m_entries.empty() && m_chosen == &m_daemon) return m_daemon.grabsKeys();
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

qint32 ChosenHotKeyRegistrar::refusal(quint64 handle)
{
    const auto it = m_entries.find(handle);
    // 0 means no refusal or an unknown handle. A hotkey the daemon refused as taken stays
    // registered with the command registrar.
    return it == m_entries.end() ? 0 : it->second.refused;
}

void ChosenHotKeyRegistrar::observeChanges(std::function<void()> onChange)
{
    // An empty function is dropped because changed() calls each observer untested, and calling an
    // empty one throws.
    if (onChange) m_observers.push_back(std::move(onChange));
}

void ChosenHotKeyRegistrar::changed()
{
    const auto copy = m_observers; // an observer may add another
    for (const auto &observer : copy)
        observer();
}

} // namespace platform::wayland
