#pragma once
// Global hotkeys on X11: a passive key grab on the root window of Qt's own X connection, for
// every combination of the lock modifiers (Caps, Num, Scroll Lock), so the hotkey fires whatever
// locks are on. A combination another client holds fails with the server's BadAccess (10).
// Presses reach the handler through Qt's native event filter, on the main thread.

#include "platform/HotKeyRegistrar.h"

#include <memory>

namespace platform::x11 {

class X11HotKeyRegistrar final : public HotKeyRegistrar
{
public:
    X11HotKeyRegistrar();
    ~X11HotKeyRegistrar() override;
    // Fails with `unavailable` when the application does not run on an X display.
    qint32 installHandler(Handler handler) override;
    Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id) override;
    void unregisterHotKey(quint64 handle) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::x11
