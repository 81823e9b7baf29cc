/*
 * Key presses are tried as Ctrl shortcuts first, then handed to the items in the window, and an
 * Escape nobody took becomes a cancel. Cancelling and losing the keyboard run the supplied
 * callback, or closePanel() when there is none.
 */
#include "panel/MoveNSPanel.h"

#include <QKeyEvent>
#include <QQuickItem>

MoveNSPanel::MoveNSPanel(QWindow *parent) : QQuickWindow(parent) {}

MoveNSPanel::~MoveNSPanel()
{
    // childItems() returns a list by value, so deleting the items does not disturb the iteration.
    qDeleteAll(contentItem()->childItems());
}

MoveNSPanel::KeyEquivalent MoveNSPanel::keyEquivalent(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Equality, not a bit test: Ctrl+Shift+O gives none.
    if (relevant != Qt::ControlModifier) return KeyEquivalent::none;
    if (key == Qt::Key_Comma) return KeyEquivalent::settings;
    if (key == Qt::Key_O) return KeyEquivalent::open;
    return KeyEquivalent::none;
}

void MoveNSPanel::keyPressEvent(QKeyEvent *event)
{
    switch (keyEquivalent(event->key(), event->modifiers())) {
    case KeyEquivalent::settings:
        event->accept();
        onSettingsShortcut();
        return;
    case KeyEquivalent::open:
        // A refused shortcut continues to the items as an ordinary key press.
        if (onOpenShortcut()) {
            event->accept();
            return;
        }
        break;
    case KeyEquivalent::none:
        break;
    }
    QQuickWindow::keyPressEvent(event);
    if (!event->isAccepted() && event->key() == Qt::Key_Escape) {
        event->accept();
        cancelOperation();
    }
}

void MoveNSPanel::cancelOperation()
{
    if (onCancel)
        onCancel();
    else
        closePanel();
}

void MoveNSPanel::resignKey()
{
    if (!closeOnResign()) return;
    if (closeAnimated)
        closeAnimated();
    else
        closePanel();
}

void MoveNSPanel::closePanel()
{
    // Keeps willClose from being emitted again for a window already hidden.
    if (!isVisible()) return;
    Q_EMIT willClose();
    hide();
}
