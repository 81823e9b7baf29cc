#pragma once
// What the window manager does for our own windows: a floating panel that stays above the others
// on every desktop, activation that counts as the answer to the user's own key press, the
// active window, notifications that never take the focus, giving the focus back to another
// application's window, compositing, and the moment another window takes the keyboard from ours.

#include <QString>
#include <QtGlobal>
#include <functional>

class QWindow;

namespace platform {

class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    // Makes a shown top-level window a floating panel: above normal windows, on every desktop,
    // out of the taskbar and the pager.
    virtual void configurePanel(QWindow &window) = 0;
    // Makes a created top-level window that is not shown yet a notification: shown where it is
    // placed, above the others, never given the keyboard and never making us the active
    // application, not even when it is clicked.
    virtual void configureNotification(QWindow &window) { (void)window; }
    // Gives the window the keyboard as the answer to the user's latest input (the hotkey press),
    // so that a window manager that prevents focus stealing lets it through.
    virtual void activate(QWindow &window) = 0;
    // The window that is active now (0 when none or unknown).
    virtual quint64 activeWindow() = 0;
    // Activates another application's window, only while it still exists; false otherwise.
    virtual bool activateWindow(quint64 window) = 0;
    // Whether a compositing manager draws translucent windows as such now.
    virtual bool compositing() = 0;
    // Called on the main queue each time another window takes the keyboard from `window` after
    // it had it: the window manager made a window active that is not one of ours, or, where the
    // window manager does not say, the focus left for another window. A focus change caused by a
    // keyboard grab (a layout switcher, a screenshot key, synthetic keys) is not such a loss.
    virtual void observeKeyFocusLoss(QWindow &window, std::function<void()> lost) = 0;
    // A token a launch handed over with its request (XDG_ACTIVATION_TOKEN), for the next
    // activation of one of our windows; where the window manager needs none it is not used.
    virtual void useActivationToken(const QString &token) { (void)token; }
};

} // namespace platform
