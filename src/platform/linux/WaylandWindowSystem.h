#pragma once
// The window system in a Wayland session, as far as a client may act on it: our windows ask for
// the keyboard (with the activation token a launch handed over, through xdg-activation), and a
// window's loss of the keyboard is Qt's own focus tracking. Other clients' windows cannot be
// named or raised; the compositor gives the focus back when our panel goes. Every Wayland
// compositor composites.

#include "platform/WindowSystem.h"

#include <QString>

namespace platform::wayland {

class WaylandWindowSystem final : public WindowSystem
{
public:
    void configurePanel(QWindow &window) override;
    void configureNotification(QWindow &window) override;
    void activate(QWindow &window) override;
    quint64 activeWindow() override { return 0; }
    bool activateWindow(quint64 window) override
    {
        Q_UNUSED(window);
        return false;
    }
    bool compositing() override { return true; }
    void observeKeyFocusLoss(QWindow &window, std::function<void()> lost) override;
    void useActivationToken(const QString &token) override;
};

// Whether a string handed over as an xdg-activation token may be passed on: compositors make
// them short printable strings, and anything else is not one.
bool isPlausibleActivationToken(const QString &token);

} // namespace platform::wayland
