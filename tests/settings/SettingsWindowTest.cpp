/*
 * Opens the real settings window on fake services and checks its tabs, sizes, keys and closing,
 * then the state behind the opener picker. The tests go through the controller: show() makes the
 * window visible, select() changes the tab, and key events are sent straight to the window.
 * Opening and closing also switch the application between regular and accessory mode and must end
 * a running hotkey recording. The last test builds the tab state by itself, without a window.
 */
#include "settings/SettingsWindowController.h"

#include "app/RegularMode.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeHotKeyRegistrar.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"
#include "settings/SettingsNSWindow.h"
#include "settings/SettingsTabState.h"
#include "settings/SettingsVM.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <optional>

namespace {

class SettingsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_installed.emplace([this](platform::Services &s) {
            s.defaults = &store;
            s.notifications = &centre;
            s.workspace = &workspace;
            s.hotKeyRegistrar = &registrar;
            s.loginItems = &login;
            s.dispatch = &time;
            s.clock = &time;
        });
    }
    void TearDown() override
    {
        // The window and its view model go first, while the services they use are still installed.
        controller.reset();
        m_installed.reset();
    }

    // Delivers the event directly and at once, so the window needs no keyboard focus from the
    // desktop. Call it only after show(), when there is a window.
    void pressKey(int key, Qt::KeyboardModifiers mods)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(controller->window(), &press);
    }

    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeWorkspace workspace;
    fakes::FakeHotKeyRegistrar registrar;
    fakes::FakeLoginItems login;
    fakes::VirtualTime time;
    // Constructed with the fixture, before SetUp() installs the fakes. The window is opened later,
    // by show() inside the tests.
    std::optional<SettingsWindowController> controller{std::in_place};

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST_F(SettingsWindowTest, TabRulesAndSizes)
{
    controller->show();
    time.drain();
    ASSERT_TRUE(controller->window());
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->currentTab(), SettingsTab::general);
    EXPECT_EQ(controller->window()->title(), "General");
    // The part of the window height that is not General's content, measured rather than fixed. If
    // the window were 524 high, the bar would be 40 and the Folders tab would need 740.
    const int bar = controller->window()->height() - 484;

    controller->select(QStringLiteral("folders"));
    EXPECT_EQ(controller->window()->size(), QSize(520, 700 + bar));
    controller->select(QStringLiteral("no such tab")); // nothing changes
    EXPECT_EQ(controller->currentTab(), SettingsTab::folders);

    // Shown again while visible, without a tab: the user's tab stays.
    controller->show();
    EXPECT_EQ(controller->currentTab(), SettingsTab::folders);
    // A tab that is asked for wins over the user's current one, even while the window is visible.
    controller->show(SettingsTab::about);
    EXPECT_EQ(controller->currentTab(), SettingsTab::about);
    EXPECT_EQ(controller->window()->title(), "About");
    EXPECT_EQ(controller->window()->size(), QSize(520, 500 + bar));

    // After closing, showing without a tab starts from General.
    controller->window()->close();
    controller->show();
    EXPECT_EQ(controller->currentTab(), SettingsTab::general);
}

TEST_F(SettingsWindowTest, ViewLoadsEveryTab)
{
    controller->show();
    // Pairs a tab id with the name of an object that exists once the tab's view has loaded.
    const std::pair<const char *, const char *> tabs[] = {{"general", "hotkeyText"},
                                                          {"folders", "locations"},
                                                          {"advanced", "accessibilityState"},
                                                          {"about", "versionLine"}};
    for (const auto &[id, item] : tabs) {
        controller->select(QString::fromLatin1(id));
        // The tab's own view is made (a failed load leaves the window without content).
        EXPECT_TRUE(controller->window()->findChild<QObject *>(QString::fromLatin1(item))) << id;
    }
    // About is the selected tab by now, so the sheet must be there without its own tab being in
    // front.
    EXPECT_TRUE(controller->window()->findChild<QObject *>(QStringLiteral("addMirrorSheet")));
}

TEST_F(SettingsWindowTest, CtrlWClosesAndLeavesRegularMode)
{
    controller->show();
    EXPECT_EQ(RegularMode::policy(), RegularMode::ActivationPolicy::regular);
    // Recording takes the window's keys. Going through a full start and stop first checks that the
    // keys reach the window again afterwards.
    controller->vm().startRecording();
    controller->vm().stopRecording();

    // Close means Ctrl and W with no other modifier: an extra Shift or Alt in place of Ctrl leaves
    // the window open.
    pressKey(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(controller->window()->isVisible());
    pressKey(Qt::Key_W, Qt::AltModifier);
    EXPECT_TRUE(controller->window()->isVisible());

    controller->vm().startRecording();
    controller->vm().stopRecording();
    pressKey(Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_EQ(RegularMode::policy(), RegularMode::ActivationPolicy::accessory);
}

TEST_F(SettingsWindowTest, ClosingStopsRecording)
{
    controller->show();
    controller->vm().startRecording();
    controller->window()->close();
    // A recording left on would keep the application's own hotkey released after the window is
    // gone.
    EXPECT_FALSE(controller->vm().recording());
}

TEST(SettingsTabStateTest, OpenerPickerShowsFinderForAnUnknownChoiceAndKeepsTheStore)
{
    fakes::FakeDefaults store;
    fakes::FakeWorkspace workspace;
    platform::NotificationCenter centre;
    fakes::ScopedServices installed([&](platform::Services &s) {
        s.defaults = &store;
        s.workspace = &workspace;
        s.notifications = &centre;
    });
    AppSettings settings(store.standard());
    // The stored id matches no entry of the picker, so the index falls back to 0, the Finder
    // entry, while the store keeps the id.
    settings.setFolderOpener(QStringLiteral("org.example.Gone"));
    int chooserRuns = 0;
    SettingsTabState state(settings, [&] {
        ++chooserRuns;
        // An empty result is a cancelled chooser.
        return std::optional<QString>();
    });
    EXPECT_EQ(state.openerIndex(), 0);
    const QVariantList entries = state.openers();
    // At least the Finder entry, the divider and the entry for another application, so the
    // accesses from the end below stay in range.
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries.first().toMap()["tag"].toString(), "com.apple.finder");
    EXPECT_TRUE(entries[entries.size() - 2].toMap()["divider"].toBool());
    EXPECT_EQ(entries.last().toMap()["name"].toString(), "Other App…");

    // Cancelling the chooser changes nothing, and the reserved tag is never stored.
    state.chooseOpener(SettingsTabState::otherAppTag);
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_EQ(settings.folderOpener(), "org.example.Gone");
    EXPECT_EQ(state.openerIndex(), 0);

    // Each missing part is shown as a question mark of its own.
    EXPECT_EQ(SettingsTabState::versionLine(QString(), QString()), "Version ? (?)");
    EXPECT_EQ(SettingsTabState::versionLine("1.2", "34"), "Version 1.2 (34)");
}

} // namespace
