#pragma once
// Builds the move panel and its model on demand, wires the model's callbacks to the window,
// places the window, animates it in and out, and gives the focus back to the window the user
// came from when it closes. One shared instance; main thread only.

#include "dialogjump/DialogTarget.h"
#include "panel/MoveModelServices.h"
#include "sources/SysSelectionCopier.h"
#include "sources/TargetResolver.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class MoveModel;
class MoveNSPanel;
class MoveViewBridge;
class QQmlComponent;
class QQmlEngine;

class MovePanelController
{
public:
    static MovePanelController &shared();
    MovePanelController();
    ~MovePanelController();

    // The panel while it exists, and its model; cleared when it closes.
    QPointer<MoveNSPanel> panel;
    QPointer<MoveModel> model;
    // True only while the panel closes for the settings window: the application stays active.
    bool keepActiveOnClose = false;
    // A fade-out runs; a new presentation sets it back to false, which cancels the closing.
    bool closing = false;

    // Opens the settings window (without choosing a tab); the application delegate sets it.
    std::function<void()> showSettings = [] {};
    // What each new model calls out to.
    std::function<MoveModelServices()> services = &MoveModelServices::standard;

    void show(const QList<QUrl> &files, std::optional<TargetResolver::Notice> notice,
              const std::optional<QString> &appName);
    void showDialogJump(const DialogTarget &target);
    // Shows the panel, waiting, while the selection is copied through a clipboard that only a
    // window of ours with the keyboard can read; show() ends the wait.
    void showCopying(const QString &appName);
    // The copier's side of that wait, called on its background thread: the panel takes the
    // keyboard (shown again), or hides so that the window the user came from gets it back.
    SysSelectionCopier::KeyboardHandover keyboardHandover();
    void present(const std::function<void(MoveModel &)> &configure);

    // Loads the view's compiled QML ahead of the first presentation.
    void prepare();

    // The animated close: the model's onClose and the window's closeAnimated.
    void closeAnimated();

    // Where the panel goes, top-left, in the desktop's coordinates. `saved` is the stored
    // origin, used when the point on the panel's centre line 20 points below its top edge lies
    // on a screen; otherwise the panel is centred on the screen under the pointer (or the
    // first screen) with its top edge a fifth of the usable height down. No screen: none.
    struct Screen
    {
        QRect frame;
        QRect visibleFrame; // without panels and docks
    };
    static std::optional<QPoint> placement(const std::optional<QPoint> &saved,
                                           const QList<Screen> &screens, QPoint pointer);
    // The stored form of an origin, "{120, 540}", and back.
    static QString pointString(QPoint point);
    static std::optional<QPoint> parsePoint(const QString &text);

private:
    void wire(MoveNSPanel &p, MoveModel &m);
    void place(MoveNSPanel &p);
    void panelWillClose();
    void refocus();

    QPointer<QQmlEngine> engine; // a child of the application object
    QPointer<QQmlComponent> component;
    quint64 previousActive = 0; // the window that had the keyboard before the panel
    quint64 fadeGeneration = 0;
    bool copying = false; // showCopying() until show()
};
