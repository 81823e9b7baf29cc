/*
 * Takes the welcome window through one life on fake services: shown, polling the accessibility
 * state, closed by Ctrl+W, then shown again and torn down. Virtual time moves only when the test
 * advances or drains it, so no real waiting is involved.
 */
#include "welcome/WelcomeWindowController.h"

#include "app/RegularMode.h"
#include "fakes/FakeAXTree.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(WelcomeWindowTest, ShowsPollsAndStopsWhenClosedByCtrlW)
{
    // The fakes are declared before the services and controller that point to them, so reverse
    // destruction order keeps them alive longest.
    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeWorkspace workspace;
    fakes::FakeLoginItems login;
    fakes::FakeAccessibility ax;
    fakes::VirtualTime time;
    fakes::ScopedServices installed([&](platform::Services &s) {
        s.defaults = &store;
        s.notifications = &centre;
        s.workspace = &workspace;
        s.loginItems = &login;
        s.accessibility = &ax;
        s.dispatch = &time;
        s.clock = &time;
    });
    ax.trusted = false;
    // The optional lets the controller be destroyed by hand before the final drain.
    std::optional<WelcomeWindowController> controller{std::in_place};
    controller->show();
    ASSERT_TRUE(controller->window());
    EXPECT_EQ(controller->window()->title(), "Welcome to Kestrin");
    EXPECT_TRUE(controller->window()->findChild<QObject *>(QStringLiteral("accessibilityRow")));
    EXPECT_EQ(RegularMode::policy(), RegularMode::ActivationPolicy::regular);
    // QPointer turns null if the model is deleted, which the later assertion relies on.
    QPointer<WelcomeModel> first = controller->model();
    ax.trusted = true;
    time.advance(1.0);
    EXPECT_TRUE(first->accessibility());

    QKeyEvent ctrlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    // sendEvent delivers synchronously, so the checks below need no event loop.
    QCoreApplication::sendEvent(controller->window(), &ctrlW);
    EXPECT_FALSE(controller->window());
    EXPECT_EQ(RegularMode::policy(), RegularMode::ActivationPolicy::accessory);
    // The polling ended with the window: a change after it is not read any more.
    ax.trusted = false;
    // Had a poll run here, the model would have flipped to false; staying true shows none did.
    time.advance(3.0);
    ASSERT_TRUE(first); // deleted later, on the event loop
    EXPECT_TRUE(first->accessibility());

    controller->show(); // a fresh window and model
    ASSERT_TRUE(controller->window());
    controller->window()->close();
    controller.reset();
    time.drain();
}

} // namespace
