#include "platform/linux/ChosenHotKeyRegistrar.h"

namespace platform::wayland {

ChosenHotKeyRegistrar::ChosenHotKeyRegistrar(HotKeyRegistrar &daemon, HotKeyRegistrar &portal,
                                             HotKeyRegistrar &command, Probes probes)
    : m_daemon(daemon), m_portal(portal), m_command(command), m_probes(std::move(probes))
{
}

HotKeyRegistrar &ChosenHotKeyRegistrar::current()
{
    if (m_chosen) return *m_chosen;
    if (m_tryPortal) return m_command;
    if (m_probes.canAsk && !m_probes.canAsk()) return m_command; // not yet: no bus to ask
    if (m_probes.daemonAnswers && m_probes.daemonAnswers())
        m_chosen = &m_daemon;
    else if (m_probes.portalOffers && m_probes.portalOffers())
        m_tryPortal = true;
    else
        m_chosen = &m_command;
    return m_chosen ? *m_chosen : m_command;
}

void ChosenHotKeyRegistrar::fallBack()
{
    m_tryPortal = false;
    m_chosen = &m_command;
    if (m_handler) m_command.installHandler(std::move(m_handler));
    m_handler = {};
}

qint32 ChosenHotKeyRegistrar::installHandler(Handler handler)
{
    HotKeyRegistrar &service = current();
    if (!m_tryPortal) return service.installHandler(std::move(handler));
    if (m_portal.installHandler(handler) != 0) {
        m_tryPortal = false;
        m_chosen = &m_command;
        return m_command.installHandler(std::move(handler));
    }
    m_handler = std::move(handler);
    return 0;
}

HotKeyRegistrar::Result ChosenHotKeyRegistrar::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                              quint32 signature, quint32 id)
{
    HotKeyRegistrar &service = current();
    if (!m_tryPortal) return service.registerHotKey(keyCode, modifiers, signature, id);
    const Result bound = m_portal.registerHotKey(keyCode, modifiers, signature, id);
    if (bound.status == 0 && bound.handle) {
        m_tryPortal = false;
        m_chosen = &m_portal;
        m_handler = {};
        return bound;
    }
    fallBack();
    return m_command.registerHotKey(keyCode, modifiers, signature, id);
}

void ChosenHotKeyRegistrar::unregisterHotKey(quint64 handle)
{
    current().unregisterHotKey(handle);
}

bool ChosenHotKeyRegistrar::grabsKeys()
{
    return current().grabsKeys();
}

std::optional<HotKeyRegistrar::DesktopShortcut>
ChosenHotKeyRegistrar::desktopShortcut(quint32 keyCode, quint32 modifiers)
{
    return current().desktopShortcut(keyCode, modifiers);
}

bool ChosenHotKeyRegistrar::bindDesktopShortcut(quint32 keyCode, quint32 modifiers)
{
    return current().bindDesktopShortcut(keyCode, modifiers);
}

} // namespace platform::wayland
