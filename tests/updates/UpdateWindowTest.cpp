// The update window on the offscreen platform: it follows the check from "checking" to its
// answer, closing it while it offers an update puts the update off (once), closing it while
// checking stops the check, and the release notes open in the browser.

#include "updates/UpdateWindowController.h"

#include "app/RegularMode.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsNSWindow.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

// The order of the members matters. `installed` hands out pointers to the fakes, so they are
// declared before it, and `windows` comes last so that it is destroyed first, while the services
// it uses are still there.
class UpdateWindowTest : public ::testing::Test
{
protected:
    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeWorkspace workspace;
    fakes::VirtualTime time;
    fakes::ScopedServices installed{[this](platform::Services &s) {
        s.defaults = &store;
        s.notifications = &centre;
        s.workspace = &workspace;
        s.dispatch = &time;
        s.clock = &time;
    }};
    UpdateWindowController windows;

    // Finds an item by object name anywhere below the window. A missing item and a hidden one both
    // give an empty string. The window must exist, as its pointer is not checked.
    QString shownText(const char *name)
    {
        QObject *item = windows.window()->findChild<QObject *>(QString::fromLatin1(name));
        return item && item->property("visible").toBool() ? item->property("text").toString()
                                                          : QString();
    }
};

TEST_F(UpdateWindowTest, FollowsTheCheckAndClosingPutsTheUpdateOff)
{
    int cancels = 0;
    windows.showChecking([&] { ++cancels; });
    ASSERT_TRUE(windows.window());
    EXPECT_TRUE(windows.window()->isVisible());
    EXPECT_EQ(windows.window()->title(), "Software Update");
    EXPECT_EQ(shownText("updateTitle"), "Checking for updates…");

    // The version and the display version differ, so the message below proves that the user is
    // shown 9.1 and not 910.
    const AppcastItem item{"910", "9.1", QUrl("https://kestrin.app/notes/9.1"),
                           QUrl("https://kestrin.app/download/9.1"), {}};
    QList<UpdateChoice> replies;
    // Replaces the "checking" content in the same controller. From here on closing the window
    // answers this callback and no longer calls the cancel callback given above.
    windows.showUpdate(item, QStringLiteral("0.1.0"), [&](UpdateChoice c) { replies.append(c); });
    EXPECT_EQ(shownText("updateTitle"), "A new version of Kestrin is available!");
    EXPECT_EQ(shownText("updateMessage"),
              "Kestrin 9.1 is available — you have 0.1.0. Download it from the Kestrin website?");
    EXPECT_EQ(shownText("releaseNotes"), "Release Notes");
    windows.openReleaseNotes();
    EXPECT_EQ(workspace.openedURLs, std::vector<QUrl>{item.releaseNotes});

    // Closing without a choice counts as `later`, given exactly once. Afterwards the controller
    // holds no window and the application is back to the accessory policy.
    windows.window()->close(); // the window's close button
    EXPECT_EQ(replies, QList<UpdateChoice>({UpdateChoice::later}));
    EXPECT_EQ(cancels, 0); // the check had ended
    EXPECT_FALSE(windows.window());
    EXPECT_EQ(RegularMode::policy(), RegularMode::ActivationPolicy::accessory);

    // Download: one answer, then the window goes.
    replies.clear();
    // The earlier window is gone, so this call has to bring up a new one with its own reply
    // callback.
    windows.showUpdate(item, QStringLiteral("0.1.0"), [&](UpdateChoice c) { replies.append(c); });
    // While an update is offered, accepting means download. The window closes as a result, and
    // that close must not add a `later` to the list.
    windows.accept();
    EXPECT_EQ(replies, QList<UpdateChoice>({UpdateChoice::download}));
    EXPECT_FALSE(windows.window());
}

TEST_F(UpdateWindowTest, ClosingWhileCheckingStopsTheCheck)
{
    int cancels = 0;
    windows.showChecking([&] { ++cancels; });
    windows.window()->close();
    EXPECT_EQ(cancels, 1);

    // An error can be shown with no window open, as after the cancelled check here.
    windows.showError(QStringLiteral("feed refused: plain http is refused"));
    EXPECT_EQ(shownText("updateTitle"), "Kestrin couldn't check for updates.");
    EXPECT_EQ(shownText("updateDetail"), "feed refused: plain http is refused");
    EXPECT_TRUE(shownText("releaseNotes").isEmpty());
    // With an error showing, accepting merely closes the window. The count stays at 1, so the
    // cancel callback of the ended check is not called again.
    windows.accept(); // OK
    EXPECT_FALSE(windows.window());
    EXPECT_EQ(cancels, 1);
}

} // namespace
