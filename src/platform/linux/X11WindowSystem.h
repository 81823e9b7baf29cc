#pragma once
// The window system on X11 with an EWMH window manager: panel hints and activation through
// client messages to the root window, the active window and compositing read from the root
// window's properties and selections, and key focus followed through _NET_ACTIVE_WINDOW.

#include "platform/WindowSystem.h"

#include <memory>

namespace platform::x11 {

class X11Connection;

// A FocusOut event of one of our windows (its mode and detail fields) that means the keyboard
// went to another window: not one caused by a keyboard grab or its release, nor a move between
// our window's own parts, nor one sent only because the pointer is over the window.
bool isKeyFocusLoss(quint8 mode, quint8 detail);

class X11WindowSystem final : public WindowSystem
{
public:
    explicit X11WindowSystem(X11Connection &x);
    ~X11WindowSystem() override;

    void configurePanel(QWindow &window) override;
    // An unmanaged window of the EWMH notification type: the window manager neither places nor
    // focuses it, and compositors draw it as a notification.
    void configureNotification(QWindow &window) override;
    void activate(QWindow &window) override;
    quint64 activeWindow() override;
    bool activateWindow(quint64 window) override;
    bool compositing() override;
    void observeKeyFocusLoss(QWindow &window, std::function<void()> lost) override;

private:
    struct Impl;
    std::shared_ptr<Impl> d; // shared so that late deliveries can tell it is gone
};

} // namespace platform::x11
