// The panel controller on the offscreen platform and virtual time: where the panel goes, how it
// closes and who gets the focus back, the window's shortcuts, and presentations that keep the
// panel.

#include "panel/MovePanelController.h"

#include "fakes/FakeDefaults.h"
#include "fakes/FakeWindowSystem.h"
#include "fakes/LogLines.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "panel/MoveModel.h"
#include "panel/MoveNSPanel.h"
#include "panel/MoveViewBridge.h"
#include "platform/DefaultsStore.h"
#include "platform/linux/PosixFileOps.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Screen = MovePanelController::Screen;

TEST(PanelPlacement, SavedOriginOnAScreenElseTheScreenUnderThePointer)
{
    // The second rectangle of each pair is the area used for placing. On this screen it starts 32
    // below the top.
    const Screen left{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)};
    const Screen right{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)};
    // The first point lies on the right screen, the second on neither.
    const QPoint overRight(2500, 500), overNothing(-50, -50);
    struct Case
    {
        const char *what;
        std::optional<QPoint> saved;
        QList<Screen> screens;
        QPoint pointer;
        // Without a saved origin on a screen, the panel is centred: its middle is 310 from its
        // left edge. Its top lies a fifth of the area's height down: 1048 / 5 = 209.6 gives 210,
        // and 1024 / 5 = 204.8 gives 205. With no screen there is no origin at all.
        std::optional<QPoint> expected;
    };
    const Case cases[] = {
        {"saved origin on a screen", QPoint(100, 200), {left, right}, overRight, QPoint(100, 200)},
        // The test point is the centre line 20 below the top: (100 + 310, -30 + 20) is off.
        {"saved origin just above every screen",
         QPoint(100, -30),
         {left, right},
         overRight,
         QPoint(1920 + 640 - 310, 0 + 205)},
        {"saved origin on a screen no longer there",
         QPoint(4000, 300),
         {left, right},
         overRight,
         QPoint(1920 + 640 - 310, 205)},
        {"nothing saved: the screen under the pointer",
         std::nullopt,
         {left, right},
         overRight,
         QPoint(1920 + 640 - 310, 205)},
        {"pointer on no screen: the first",
         std::nullopt,
         {left, right},
         overNothing,
         QPoint(960 - 310, 32 + 210)},
        {"no screen at all", QPoint(100, 200), {}, overRight, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MovePanelController::placement(c.saved, c.screens, c.pointer), c.expected)
            << c.what;
}

TEST(PanelPlacement, OriginsAreStoredInPointNotation)
{
    EXPECT_EQ(MovePanelController::pointString(QPoint(120, -540)), QStringLiteral("{120, -540}"));
    // Reading accepts fractions and rounds them, 120.5 to 121, and does not need the blank after
    // the comma.
    EXPECT_EQ(MovePanelController::parsePoint(QStringLiteral("{120, 540}")), QPoint(120, 540));
    EXPECT_EQ(MovePanelController::parsePoint(QStringLiteral("{120.5,540.0}")), QPoint(121, 540));
    // The whole string has to fit the notation. Anything else gives no point, instead of a point
    // made from the part that could be read.
    for (const char *bad : {"", "{120}", "120, 540", "{a, b}", "{1e9, 0}", "{1, 2} x"})
        EXPECT_EQ(MovePanelController::parsePoint(QString::fromLatin1(bad)), std::nullopt) << bad;
}

class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installed.emplace([this](platform::Services &s) {
            s.dispatch = &vt;
            s.clock = &vt;
            s.defaults = &defaults;
            s.windowSystem = &ws;
            s.fileOps = &ops;
        });
        ws.active = 4242; // the file manager's window
    }
    void TearDown() override
    {
        // The panel pointer is empty once a close has finished. A panel still open is deleted
        // here, while the services it uses are installed.
        if (controller.panel) delete controller.panel.data();
        installed.reset();
    }
    void show() { controller.show({}, std::nullopt, std::nullopt); }
    void pressKey(int key, Qt::KeyboardModifiers mods)
    {
        // The event is delivered before sendEvent returns, so a test can check the effect on its
        // next line.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(controller.panel.data(), &press);
    }
    // Deletions queued by closing happen.
    void settle()
    {
        // The order matters: the drained work may be what queues the deletions. No event loop runs
        // in these tests, so deferred deletions happen only when they are sent explicitly.
        vt.drain();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    fakes::VirtualTime vt;
    fakes::FakeDefaults defaults;
    fakes::FakeWindowSystem ws;
    platform::PosixFileOps ops;
    std::optional<fakes::ScopedServices> installed;
    MovePanelController controller;
};

TEST_F(ControllerTest, ShowsAConfiguredFloatingPanelThatTakesTheKeyboard)
{
    show();
    ASSERT_TRUE(controller.panel);
    ASSERT_TRUE(controller.model);
    EXPECT_TRUE(controller.panel->isVisible());
    // Half of the width is the 310 that the placement cases subtract to centre the panel.
    EXPECT_EQ(controller.panel->size(), QSize(620, 420));
    EXPECT_TRUE(controller.panel->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(controller.panel->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(ws.panelsConfigured, 1);
    ASSERT_FALSE(ws.activated.empty());
    // The panel is the last window activated, so it has the keyboard after opening.
    EXPECT_EQ(ws.activated.back(), controller.panel.data());
    EXPECT_EQ(controller.model->mode(), PanelMode::open);
}

TEST_F(ControllerTest, TheAnimatedCloseGivesTheFocusBackToTheWindowBefore)
{
    show();
    controller.closeAnimated();
    EXPECT_TRUE(controller.closing);
    EXPECT_TRUE(controller.panel); // still fading
    // The fade lasts 0.12 s. Until then the panel exists and the closing flag is set.
    vt.advance(0.12);
    settle();
    EXPECT_FALSE(controller.panel);
    EXPECT_FALSE(controller.model);
    EXPECT_FALSE(controller.closing);
    // The window that was active before the panel opened gets the focus back, exactly once.
    EXPECT_EQ(ws.activatedOthers, std::vector<quint64>{4242});
}

TEST_F(ControllerTest, AnotherVisibleWindowOfOursKeepsTheFocus)
{
    QWindow settingsWindow;
    // With this window visible the application still has somewhere to keep the focus, so closing
    // the panel must not hand it to the file manager.
    settingsWindow.show();
    show();
    controller.closeAnimated();
    vt.advance(0.2);
    settle();
    EXPECT_FALSE(controller.panel);
    EXPECT_TRUE(ws.activatedOthers.empty());
}

TEST_F(ControllerTest, CtrlCommaClosesAtOnceForTheSettingsWithoutGivingTheFocusAway)
{
    int settingsShown = 0;
    controller.showSettings = [&] {
        ++settingsShown;
        // Checked inside the callback, because after the key press the order of closing and
        // opening could no longer be told.
        EXPECT_FALSE(controller.panel); // closed before the settings open
    };
    show();
    pressKey(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settingsShown, 1);
    settle();
    EXPECT_FALSE(controller.panel);
    // The flag holds for one close only. Left set, it would stop the next ordinary close from
    // giving the focus back.
    EXPECT_FALSE(controller.keepActiveOnClose);
    EXPECT_TRUE(ws.activatedOthers.empty());
}

TEST_F(ControllerTest, APresentationDuringTheFadeKeepsThePanelAndItsModel)
{
    show();
    controller.model->setQuery(QStringLiteral("inv"));
    // Becomes null if the model is deleted, so the comparison below shows that the same model
    // survived.
    QPointer<MoveModel> first = controller.model;
    controller.closeAnimated();
    // Less than half of the 0.12 s fade has passed, so the panel is still there to be kept.
    vt.advance(0.05);
    show();
    EXPECT_FALSE(controller.closing);
    // Goes well past the moment the first fade would have ended: its last step must not close the
    // panel that was shown again.
    vt.advance(0.5);
    settle();
    ASSERT_TRUE(controller.panel);
    EXPECT_TRUE(controller.panel->isVisible());
    EXPECT_EQ(controller.model, first);
    EXPECT_EQ(controller.model->query(), QStringLiteral("inv"));
    EXPECT_TRUE(ws.activatedOthers.empty());
}

TEST_F(ControllerTest, LosingTheKeyboardClosesWithAFadeButNotDuringAMove)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("a.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    QDir(tmp.path()).mkdir(QStringLiteral("Target"));
    controller.show({QUrl::fromLocalFile(file)}, std::nullopt, std::nullopt);
    // The move waits in the virtual queue, so the model stays busy until the drain below.
    controller.model->move(QUrl::fromLocalFile(tmp.filePath(QStringLiteral("Target"))));
    ASSERT_TRUE(controller.model->isBusy());
    ws.loseKeyFocus();
    EXPECT_FALSE(controller.closing); // the move keeps the panel
    vt.drain();                       // the move ends, and the panel closes after it
    settle();
    ASSERT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("Target/a.txt"))));

    // The same loss of the keyboard with no move running, for contrast: now the fade starts at
    // once.
    show();
    ws.loseKeyFocus();
    EXPECT_TRUE(controller.closing);
    vt.advance(0.12);
    settle();
    EXPECT_FALSE(controller.panel);
}

TEST_F(ControllerTest, WhileTheSelectionIsCopiedThePanelWaitsSaysWhatForAndShowEndsIt)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Report.pdf"));
    QFile(file).open(QIODevice::WriteOnly);
    controller.showCopying(QStringLiteral("Files"));
    ASSERT_TRUE(controller.model);
    // The header's texts are read through the bridge, as the view reads them.
    MoveViewBridge header(controller.model);
    EXPECT_TRUE(controller.model->isBusy());
    EXPECT_EQ(header.headerSubtitle(), QStringLiteral("Reading the selection in Files…"));
    ws.loseKeyFocus(); // the keyboard goes to the application for its copy
    EXPECT_FALSE(controller.closing);

    struct Case
    {
        QList<QUrl> files;
        std::optional<TargetResolver::Notice> notice;
        QString kind, subtitle;
    };
    // Files without a notice give the move header. A notice without files gives the open header,
    // with the notice's sentence, naming the application, as its subtitle.
    const Case cases[] = {
        {{QUrl::fromLocalFile(file)}, std::nullopt, "files", "Move to…"},
        {{},
         TargetResolver::Notice::nothingSelected,
         "open",
         "Nothing selected in the Files app — select a file first to move it."},
    };
    // The first case comes while the first wait is on (the hotkey pressed again): one show()
    // still ends it.
    for (const Case &c : cases) {
        controller.showCopying(QStringLiteral("Files"));
        controller.show(c.files, c.notice, QStringLiteral("Files"));
        ASSERT_TRUE(controller.model);
        // A new bridge is made in each round, on the model the controller has after show().
        MoveViewBridge after(controller.model);
        EXPECT_FALSE(controller.model->isBusy());
        EXPECT_EQ(after.headerKind(), c.kind);
        EXPECT_EQ(after.headerSubtitle(), c.subtitle);
    }
}

TEST_F(ControllerTest, EscapeThatNoItemTookIsTheWindowsCancel)
{
    show();
    // Called directly, with no key event. It closes with the same fade as the other ways.
    controller.panel->cancelOperation();
    vt.advance(0.12);
    settle();
    EXPECT_FALSE(controller.panel);
}

TEST_F(ControllerTest, ADraggedPanelStoresItsOriginAndTheNextOneOpensThere)
{
    show();
    // Placing the panel when it opens must not count as a move by the user, so nothing is stored
    // yet.
    EXPECT_FALSE(AppSettings::shared().d().string(QStringLiteral("movePanelOrigin")));
    // Marks the panel as dragged by hand. Here the position is set by code, which alone would not
    // show that the user chose it.
    controller.panel->setProperty("kestrin.userMoved", true);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Well inside the screen, so that the next opening accepts it: the point tested is (40 + 310,
    // 60 + 20) from the screen's corner.
    const QPoint to = screen.topLeft() + QPoint(40, 60);
    controller.panel->setPosition(to);
    QCoreApplication::processEvents(); // the platform reports the move
    EXPECT_EQ(AppSettings::shared().d().string(QStringLiteral("movePanelOrigin")),
              MovePanelController::pointString(to));
    controller.panel->closePanel();
    settle();
    // The first panel is gone after settling, so this one can only have its position from the
    // stored origin.
    show();
    EXPECT_EQ(controller.panel->position(), to);
}

} // namespace
