/*
 * Builds the menu bar and makes three of its shortcuts work without the bar being shown. The
 * returned bar owns its menus, their actions and an event filter on the application, so dropping
 * the bar also ends the shortcuts. A key press in a normal window is compared with Settings, Quit
 * and Close; Edit entries instead call a method by name on whatever object has the focus when they
 * are triggered.
 */
#include "app/MainMenu.h"

#include "app/RegularMode.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QWindow>

namespace MainMenu {

namespace {

// While the menu exists, its window shortcuts act in every normal window of the application
// (the panel and popups are left alone). Key presses reach the window before its focused item,
// so the shortcut is taken there, ahead of the field.
class WindowShortcuts final : public QObject
{
public:
    WindowShortcuts(QList<QAction *> actions, QObject *parent)
        : QObject(parent), m_actions(std::move(actions))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowShortcuts() override
    {
        // The application object may already be gone when the menu is destroyed at exit.
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto *window = qobject_cast<QWindow *>(watched);
        // The application's filter sees events for other objects too; only presses delivered to a
        // normal window go on.
        if (!window || !RegularMode::canBecomeMain(*window)) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction *action : m_actions) {
            // The whole combination must match: Ctrl+Shift+W does not trigger an action set to
            // Ctrl+W.
            if (action->shortcut() != pressed) continue;
            action->trigger();
            // True ends the delivery here, so the focused item never gets the key as input.
            return true;
        }
        return false;
    }

private:
    QList<QAction *> m_actions;
};

QAction *add(QMenu *menu, const QString &title, const QKeySequence &key,
             std::function<void()> perform)
{
    QAction *action = menu->addAction(title);
    action->setShortcut(key);
    // The action is also the connection's context, so the callback goes when the action does. An
    // empty callback makes the entry do nothing.
    QObject::connect(action, &QAction::triggered, action, [perform = std::move(perform)] {
        if (perform) perform();
    });
    return action;
}

QAction *addEdit(QMenu *menu, const QString &title, const QKeySequence &key, const char *action)
{
    // Only the pointer is captured, so the name must outlive the menu; the string literals passed
    // by make() do.
    return add(menu, title, key, [action] { sendToFocused(action); });
}

} // namespace

bool sendToFocused(const char *action)
{
    QObject *focus = QGuiApplication::focusObject();
    if (!focus) return false;
    // Finds the method by name at run time, so the focused object needs a slot or invokable method
    // so named that takes no arguments.
    return QMetaObject::invokeMethod(focus, action);
}

std::unique_ptr<QMenuBar> make(std::function<void()> showSettings)
{
    auto bar = std::make_unique<QMenuBar>();

    QMenu *app = bar->addMenu(QStringLiteral("Kestrin"));
    QAction *settings = add(app, QStringLiteral("Settings…"),
                            QKeySequence(Qt::CTRL | Qt::Key_Comma), std::move(showSettings));
    app->addSeparator();
    QAction *quit = add(app, QStringLiteral("Quit Kestrin"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                        [] { QCoreApplication::quit(); });

    QMenu *edit = bar->addMenu(QStringLiteral("Edit"));
    addEdit(edit, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    addEdit(edit, QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    edit->addSeparator();
    addEdit(edit, QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    addEdit(edit, QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    addEdit(edit, QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    addEdit(edit, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");

    QMenu *window = bar->addMenu(QStringLiteral("Window"));
    QAction *close = add(window, QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        // Looked up when triggered, since the focus may have moved since the menu was built. A
        // panel or popup in front is not closed.
        QWindow *front = QGuiApplication::focusWindow();
        if (front && RegularMode::canBecomeMain(*front)) front->close();
    });

    // The Edit keys stay with the focused field, which knows them already.
    new WindowShortcuts({settings, quit, close}, bar.get());
    return bar;
}

} // namespace MainMenu
