#pragma once
// The main menu shown while the application is regular (a normal window of its own is open):
// "Kestrin" (Settings…, Quit Kestrin), "Edit" (Undo, Redo, Cut, Copy, Paste, Select All) and
// "Window" (Close). Linux desktops show no application-wide menu bar, so the menu's
// shortcuts act on their own in Kestrin's normal windows while the menu exists: Ctrl+, opens
// the Settings window, Ctrl+Q quits, Ctrl+W closes the window in front; the Edit shortcuts are
// the focused field's own, and the Edit entries send the same actions to it.

#include <QMenuBar>

#include <functional>
#include <memory>

namespace MainMenu {

// `showSettings` opens the Settings window (its "from the menu" presentation).
std::unique_ptr<QMenuBar> make(std::function<void()> showSettings);

// Sends an Edit action ("undo", "redo", "cut", "copy", "paste", "selectAll") to the object that
// has the keyboard focus; false when there is none or it has no such action.
bool sendToFocused(const char *action);

} // namespace MainMenu
