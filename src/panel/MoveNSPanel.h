#pragma once
// The move panel's window: a frameless floating window that takes the keyboard. It turns
// Ctrl+comma, Ctrl+O, Escape and the loss of key focus into calls its controller supplies.

#include <QQuickWindow>

#include <functional>

class MoveNSPanel : public QQuickWindow
{
    Q_OBJECT

public:
    explicit MoveNSPanel(QWindow *parent = nullptr);
    // The views go first, so that no binding outlives the model it reads.
    ~MoveNSPanel() override;

    // Each a callback; the defaults are the window's own behaviour.
    std::function<bool()> closeOnResign = [] { return true; };
    std::function<void()> onSettingsShortcut = [] {};
    std::function<void()> onCancel; // absent: close at once
    std::function<bool()> onOpenShortcut = [] { return false; };
    std::function<void()> closeAnimated; // absent: close at once

    enum class KeyEquivalent { none, settings, open };
    // A key press with exactly Ctrl among Shift, Ctrl, Alt and Super: "," is the settings
    // shortcut and "o" the open shortcut. Other flags (Caps Lock, the keypad) do not matter.
    static KeyEquivalent keyEquivalent(int key, Qt::KeyboardModifiers modifiers);

    // The window's cancel operation (Escape that no item took).
    void cancelOperation();
    // Another window took the keyboard.
    void resignKey();
    // Tells the observers, then hides the window.
    void closePanel();

Q_SIGNALS:
    void willClose();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
