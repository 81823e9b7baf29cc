#pragma once
// Regular activation while a normal window is open, accessory (status item only) otherwise.
//
// Linux desktops have no activation policy or application-wide main menu: the policy is kept
// here as the application's own state (main thread only), and the main menu is a menu bar
// built by the factory the status menu installs.

#include <functional>
#include <memory>

class QMenuBar;
class QWindow;

namespace RegularMode {

enum class ActivationPolicy { regular = 0, accessory = 1 };

ActivationPolicy policy();
void setPolicy(ActivationPolicy policy);

// Builds the main menu; without one, regular mode has no main menu.
void setMainMenuFactory(std::function<std::unique_ptr<QMenuBar>()> factory);
QMenuBar *mainMenu();

// Regular policy; builds the main menu when there is none.
void enter();
// Back to accessory, without the main menu, unless a window other than `closing` is visible
// and can become a main window.
void leave(QWindow *closing);

// Normal windows and dialogs can; tool windows (the panel), popups and the like cannot.
bool canBecomeMain(const QWindow &window);

} // namespace RegularMode
