// The main menu of regular mode: its entries and shortcuts, and the window shortcuts that act in
// Kestrin's normal windows only.

#include "app/MainMenu.h"
#include "app/RegularMode.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Flattens the menus into one list, a title with a colon and then its indented entries, so that a
// single comparison covers texts, shortcuts, separators and order.
QStringList describe(const QMenuBar &bar)
{
    QStringList out;
    for (QAction *top : bar.actions()) {
        out << top->menu()->title() + ":";
        for (QAction *a : top->menu()->actions())
            out << (a->isSeparator() ? QStringLiteral("  —")
                                     : "  " + a->text() + " " + a->shortcut().toString());
    }
    return out;
}

// Delivers the key straight to the window, without the event queue, so the window needs no focus
// and the effect is there on return.
bool press(QWindow &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

TEST(MainMenuTest, ThreeMenusWithTheirEntriesAndShortcuts)
{
    const auto bar = MainMenu::make({});
    EXPECT_EQ(describe(*bar),
              (QStringList{"Kestrin:", "  Settings… Ctrl+,", "  —", "  Quit Kestrin Ctrl+Q",
                           "Edit:", "  Undo Ctrl+Z", "  Redo Ctrl+Shift+Z", "  —", "  Cut Ctrl+X",
                           "  Copy Ctrl+C", "  Paste Ctrl+V", "  Select All Ctrl+A",
                           "Window:", "  Close Ctrl+W"}));
}

TEST(MainMenuTest, WindowShortcutsActInNormalWindowsOnlyAndOnlyWhileTheMenuExists)
{
    // Counts how often the settings action runs, so a key that must do nothing leaves the number
    // unchanged.
    int settings = 0;
    auto bar = MainMenu::make([&] { ++settings; });

    QWindow normal;
    normal.resize(200, 100);
    normal.show();
    QWindow panel;
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    panel.show();

    press(normal, Qt::Key_Comma);
    EXPECT_EQ(settings, 1);
    press(panel, Qt::Key_Comma);
    EXPECT_EQ(settings, 1) << "the panel keeps its own keys";
    // Neither the comma without Ctrl nor Ctrl with another key may open the settings.
    press(normal, Qt::Key_Comma, Qt::NoModifier);
    press(normal, Qt::Key_Z);
    EXPECT_EQ(settings, 1);

    // Activation arrives through the event queue and may never come on some platforms, so the wait
    // is limited to ten rounds and the Ctrl+W check runs only if the window got the focus.
    normal.requestActivate();
    for (int i = 0; i < 10 && QGuiApplication::focusWindow() != &normal; ++i)
        QCoreApplication::processEvents();
    if (QGuiApplication::focusWindow() == &normal) {
        press(normal, Qt::Key_W);
        EXPECT_FALSE(normal.isVisible()) << "Ctrl+W closes the window in front";
        // Shown again so that the last step tests a visible normal window, as the first one did.
        normal.show();
    }

    // The shortcuts belong to the menu's lifetime: the same key that counted before must do
    // nothing once the bar is destroyed.
    bar.reset();
    press(normal, Qt::Key_Comma);
    EXPECT_EQ(settings, 1) << "back in accessory mode the shortcut is gone";
}

TEST(MainMenuTest, TheEditEntriesActOnTheFocusedField)
{
    const auto bar = MainMenu::make({});
    QLineEdit field;
    field.setText("moved");
    field.show();
    field.activateWindow();
    field.setFocus();
    // The offscreen platform activates the window through its event queue.
    for (int i = 0; i < 10 && QGuiApplication::focusObject() != &field; ++i)
        QCoreApplication::processEvents();
    if (QGuiApplication::focusObject() != &field) GTEST_SKIP() << "no focus on this platform";
    // The entries are found by their text, so renaming one leaves its pointer null and stops the
    // test at the assertion.
    QAction *selectAll = nullptr;
    QAction *cut = nullptr;
    for (QAction *top : bar->actions())
        for (QAction *a : top->menu()->actions()) {
            if (a->text() == "Select All") selectAll = a;
            if (a->text() == "Cut") cut = a;
        }
    ASSERT_TRUE(selectAll && cut);
    // Cut needs a selection, so this has to come first. It also shows that the entry reaches the
    // field.
    selectAll->trigger();
    EXPECT_EQ(field.selectedText(), "moved");
    cut->trigger();
    EXPECT_EQ(field.text(), "");
    // The name picks the action on the focused object. Undoing the cut brings the text back, and a
    // name the field does not know returns false.
    EXPECT_TRUE(MainMenu::sendToFocused("undo"));
    EXPECT_EQ(field.text(), "moved");
    EXPECT_FALSE(MainMenu::sendToFocused("noSuchAction"));
}

} // namespace
