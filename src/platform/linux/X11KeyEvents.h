#pragma once
// Synthetic keys through the XTest extension, which the X server treats like real typing
// (toolkits ignore keys sent with SendEvent). Command in a posted shortcut is Ctrl here.

#include "platform/KeyEvents.h"

namespace platform::x11 {

class X11Connection;

class X11KeyEvents final : public KeyEvents
{
public:
    explicit X11KeyEvents(X11Connection &connection);
    bool postKey(quint16 virtualKey, quint64 flags) override;
    // Characters missing from the layout are typed through a spare key code that is mapped
    // to them for the moment and restored afterwards.
    bool postText(const QString &text) override;
    quint64 heldModifiers() override;

private:
    X11Connection &m_x;
};

} // namespace platform::x11
