#include "platform/linux/CommandHotKeyRegistrar.h"

namespace platform::wayland {

qint32 CommandHotKeyRegistrar::installHandler(Handler handler)
{
    Q_UNUSED(handler); // the command calls the instance, not the handler
    return 0;
}

HotKeyRegistrar::Result CommandHotKeyRegistrar::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                               quint32 signature, quint32 id)
{
    Q_UNUSED(keyCode);
    Q_UNUSED(modifiers);
    Q_UNUSED(signature);
    Q_UNUSED(id);
    return {0, m_next++};
}

void CommandHotKeyRegistrar::unregisterHotKey(quint64 handle)
{
    Q_UNUSED(handle);
}

} // namespace platform::wayland
