/*
 * Gives the settings window a title bar without a maximize button and routes its closing through
 * one path. A key press goes first to performKeyEquivalent, which closes the window on Ctrl+W;
 * other keys go on to QQuickWindow. Either way of closing arrives as a Close event, and event()
 * announces it before passing it on.
 */
#include "settings/SettingsNSWindow.h"

#include "platform/Dispatch.h"
#include "platform/Services.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

SettingsNSWindow::SettingsNSWindow()
{
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
             Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
}

bool SettingsNSWindow::performKeyEquivalent(QKeyEvent &event)
{
    // The in-app Command key is Ctrl here; with Shift, Alt or Super added it is another shortcut.
    const Qt::KeyboardModifiers mods =
        event.modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::ControlModifier || event.key() != Qt::Key_W) return false;
    close();
    return true;
}

void SettingsNSWindow::keyPressEvent(QKeyEvent *event)
{
    if (performKeyEquivalent(*event)) {
        event->accept();
        return;
    }
    QQuickWindow::keyPressEvent(event);
}

bool SettingsNSWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Close) Q_EMIT willClose();
    return QQuickWindow::event(event);
}

void SettingsNSWindow::bringForward()
{
    show();
    raise();
    requestActivate();
    QPointer<SettingsNSWindow> window(this);
    auto again = [window] {
        if (!window || !window->isVisible()) return;
        window->raise();
        window->requestActivate();
    };
    // The queue does not know the window, so the call checks its weak pointer; the timer is also
    // dropped with the window.
    if (platform::Dispatch *dispatch = platform::services().dispatch)
        dispatch->main().async(again);
    else
        QTimer::singleShot(0, this, again);
}
