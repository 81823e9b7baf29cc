#include "app/RegularMode.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QWindow>

namespace RegularMode {

namespace {

struct State
{
    ActivationPolicy policy = ActivationPolicy::accessory;
    std::function<std::unique_ptr<QMenuBar>()> factory;
    std::unique_ptr<QMenuBar> menu;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

ActivationPolicy policy()
{
    return state().policy;
}

void setPolicy(ActivationPolicy policy)
{
    state().policy = policy;
}

void setMainMenuFactory(std::function<std::unique_ptr<QMenuBar>()> factory)
{
    state().factory = std::move(factory);
}

QMenuBar *mainMenu()
{
    return state().menu.get();
}

void enter()
{
    State &s = state();
    s.policy = ActivationPolicy::regular;
    if (!s.menu && s.factory) s.menu = s.factory();
    // No application-wide activation exists here: the window being shown asks for the focus
    // itself (QWindow::requestActivate).
}

void leave(QWindow *closing)
{
    // The closing window is still listed and visible while it closes: skip it.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window != closing && window->isVisible() && canBecomeMain(*window)) return;
    State &s = state();
    s.menu.reset();
    s.policy = ActivationPolicy::accessory;
}

bool canBecomeMain(const QWindow &window)
{
    if (window.flags().testFlag(Qt::WindowDoesNotAcceptFocus)) return false;
    const Qt::WindowType type = window.type();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace RegularMode
