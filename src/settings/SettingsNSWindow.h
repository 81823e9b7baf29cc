#pragma once
// The settings window: a normal, fixed-size window of its own (with a taskbar entry) that
// closes on Ctrl+W and tells when it is about to close.

#include <QQuickWindow>

class SettingsNSWindow : public QQuickWindow
{
    Q_OBJECT

public:
    SettingsNSWindow();
    // Closes the window as its close button does; true when the key was Ctrl+W alone.
    bool performKeyEquivalent(QKeyEvent &event);
    // Shows the window in front and asks for the keyboard, once more on the next turn of the
    // main queue: the first request can be lost while the window is being mapped.
    void bringForward();

Q_SIGNALS:
    void willClose();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
};
