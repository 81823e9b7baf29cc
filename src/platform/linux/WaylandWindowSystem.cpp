#include "platform/linux/WaylandWindowSystem.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace platform::wayland {

void WaylandWindowSystem::configurePanel(QWindow &window)
{
    // No client can keep itself above others or off the task bar; the panel's fixed size is what
    // tiling compositors take as "float me".
    if (window.minimumSize() != window.size() || window.maximumSize() != window.size()) {
        window.setMinimumSize(window.size());
        window.setMaximumSize(window.size());
    }
}

void WaylandWindowSystem::configureNotification(QWindow &window)
{
    window.setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

void WaylandWindowSystem::activate(QWindow &window)
{
    window.requestActivate();
}

void WaylandWindowSystem::observeKeyFocusLoss(QWindow &window, std::function<void()> lost)
{
    QPointer<QWindow> watched(&window);
    auto hadFocus = std::make_shared<bool>(window.isActive());
    QObject::connect(&window, &QWindow::activeChanged, &window, [watched, hadFocus, lost] {
        if (!watched) return;
        if (watched->isActive()) {
            *hadFocus = true;
            return;
        }
        // The keyboard went to another of our windows (a menu, an alert): not a loss.
        if (!*hadFocus || QGuiApplication::focusWindow()) return;
        *hadFocus = false;
        lost();
    });
}

bool isPlausibleActivationToken(const QString &token)
{
    if (token.isEmpty() || token.size() > 256) return false;
    return std::all_of(token.cbegin(), token.cend(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

void WaylandWindowSystem::useActivationToken(const QString &token)
{
    // Qt's wayland platform takes the token from XDG_ACTIVATION_TOKEN at the window's next
    // activation request, and clears it.
    if (isPlausibleActivationToken(token)) qputenv("XDG_ACTIVATION_TOKEN", token.toLatin1());
}

} // namespace platform::wayland
