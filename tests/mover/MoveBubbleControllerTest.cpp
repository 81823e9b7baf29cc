// The feedback bubble on the offscreen platform and virtual time: where it goes with and
// without the tray icon's frame, what it says, when it fades, how hovering keeps it, how a
// second move replaces it, and that a click shows the items and dismisses it without ever
// activating us.

#include "mover/MoveBubbleController.h"

#include "fakes/FakeDefaults.h"
#include "fakes/FakeWindowSystem.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "mover/BubblePanel.h"
#include "mover/ClickView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using Screen = MoveBubbleController::Screen;

// With an icon the bubble is centred on it, 6 away on the side facing the free area, then pushed
// inside so that it stays 8 from the screen's edges. Without one it sits 12 from the right edge
// and 6 below the top of the free area.
TEST(BubblePlacement, UnderTheTrayIconWithinTheScreenElseTheTopRightCorner)
{
    // A 1280 × 800 screen with a 28-point panel at the top; a second screen to its right.
    const Screen top{QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772)};
    // Both rectangles are equal: no panel takes room on this screen.
    const Screen second{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1080)};
    // The first rectangle is the whole screen, the second what panels leave free. Here 30 points
    // are taken at the bottom, and 40 at one side in the next two.
    const Screen bottomPanel{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770)};
    const Screen leftPanel{QRect(0, 0, 1280, 800), QRect(40, 0, 1240, 800)};
    const Screen rightPanel{QRect(0, 0, 1280, 800), QRect(0, 0, 1240, 800)};
    const QSize size(300, 36);
    struct Case
    {
        const char *what;
        std::optional<QRect> anchor;
        QList<Screen> screens;
        QPoint expected;
    };
    // The first case: the icon's centre is 900 + 12 = 912, less half the width gives x = 762, and
    // y = 2 + 24 + 6 = 32. Near the right edge the centre 1262 would give 1112, which is cut to
    // 1280 - 300 - 8 = 972. Beside a side panel it is the vertical centre that counts: 700 + 12 -
    // 18 = 694. With no screen at all a width of 800 is assumed.
    const Case cases[] = {
        {"centred 6 under the icon", QRect(900, 2, 24, 24), {top, second}, QPoint(762, 32)},
        {"near the left edge: 8 from it", QRect(10, 2, 24, 24), {top}, QPoint(8, 32)},
        {"near the right edge: 8 from it", QRect(1250, 2, 24, 24), {top}, QPoint(972, 32)},
        {"above the top edge: 8 below it", QRect(600, -40, 24, 24), {top}, QPoint(462, 8)},
        {"a tray at the bottom: over the icon",
         QRect(1200, 774, 24, 24),
         {bottomPanel},
         QPoint(972, 774 - 6 - 36)},
        {"below the bottom edge: 8 above it", QRect(600, 820, 24, 24), {top}, QPoint(462, 756)},
        {"a panel down the left side: beside the icon",
         QRect(8, 700, 24, 24),
         {leftPanel},
         QPoint(38, 694)},
        {"a panel down the right side: beside the icon",
         QRect(1248, 700, 24, 24),
         {rightPanel},
         QPoint(1248 - 6 - 300, 694)},
        {"the icon on the second screen", QRect(3000, 2, 24, 24), {top, second}, QPoint(2862, 32)},
        {"the icon on no screen: the main one",
         QRect(-500, 2, 24, 24),
         {top, second},
         QPoint(8, 32)},
        {"no anchor: the main screen's top right corner",
         std::nullopt,
         {top, second},
         QPoint(1280 - 300 - 12, 28 + 6)},
        {"an empty frame counts as none", QRect(900, 2, 0, 0), {top}, QPoint(968, 34)},
        {"no anchor and no screen", std::nullopt, {}, QPoint(800 - 300 - 12, 6)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MoveBubbleController::placement(size, c.anchor, c.screens), c.expected) << c.what;
}

// The controller is built along with the fixture, before SetUp installs the fakes, so they serve
// the calls made from then on. It sits in an optional so that a test can destroy it early.
class BubbleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installed.emplace([this](platform::Services &s) {
            s.dispatch = &vt;
            s.clock = &vt;
            s.defaults = &defaults;
            s.windowSystem = &ws;
            s.workspace = &workspace;
        });
        ws.active = 4242; // the file manager's window, which keeps the keyboard
    }
    void TearDown() override
    {
        // The controller goes first, then the windows it left for deferred deletion, which no
        // running event loop would deliver here. The fakes are uninstalled last, so both still
        // find them.
        bubble.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        installed.reset();
    }
    // Names become URLs in one folder. The files need not exist, as these tests only show and pass
    // on their paths.
    static QList<QUrl> files(std::initializer_list<const char *> names)
    {
        QList<QUrl> urls;
        for (const char *n : names)
            urls.append(
                QUrl::fromLocalFile(QStringLiteral("/home/u/Invoices/") + QString::fromUtf8(n)));
        return urls;
    }
    MoveBubbleController &c() { return *bubble; }

    fakes::VirtualTime vt;
    fakes::FakeDefaults defaults;
    fakes::FakeWindowSystem ws;
    fakes::FakeWorkspace workspace;
    std::optional<fakes::ScopedServices> installed;
    std::optional<MoveBubbleController> bubble{std::in_place};
};

// The total is what was asked for and the list what really moved. When they differ, the sentence
// gives both numbers, even for a single moved file, and leaves its name out.
TEST_F(BubbleTest, SaysWhatMovedWhere)
{
    struct Case
    {
        QList<QUrl> moved;
        int total;
        QString folder;
        QString text;
    };
    // Names of up to 28 characters stay whole. The 42 characters of the long one become the first
    // 14, an ellipsis and the last 13, which makes 28 again.
    const Case cases[] = {
        {files({"Report.pdf"}), 1, QStringLiteral("Invoices"),
         QStringLiteral("Moved “Report.pdf” to Invoices")},
        {files({"a.txt", "b.txt", "c.txt"}), 3, QStringLiteral("Invoices"),
         QStringLiteral("Moved 3 files to Invoices")},
        {files({"a.txt", "b.txt"}), 3, QStringLiteral("Invoices"),
         QStringLiteral("Moved 2 of 3 files to Invoices")},
        {files({"a.txt"}), 2, QStringLiteral("Invoices"),
         QStringLiteral("Moved 1 of 2 files to Invoices")},
        {files({"Quarterly figures for the board, final.pdf"}), 1,
         QStringLiteral("Twenty-nine characters long!"), // 28: whole
         QStringLiteral("Moved “Quarterly figu…rd, final.pdf” to Twenty-nine characters long!")},
    };
    for (const Case &k : cases) {
        // No time passes between the cases, so each call replaces a bubble that is still showing.
        c().show(k.moved, k.total, k.folder);
        EXPECT_EQ(c().text(), k.text);
    }
}

TEST_F(BubbleTest, NothingMovedShowsNothing)
{
    // An empty list is turned away before anything changes: no panel is made and the generation
    // does not rise, although two files were asked for.
    c().show({}, 2, QStringLiteral("Invoices"));
    EXPECT_FALSE(c().panel);
    EXPECT_EQ(c().generation, 0u);
}

TEST_F(BubbleTest, ANotificationWindowThatNeverTakesTheKeyboard)
{
    // The anchor is a callback that supplies the icon's frame, so it must be set before the bubble
    // is placed by show().
    c().anchor = [] { return std::optional<QRect>(QRect(400, 0, 24, 24)); };
    c().show(files({"Report.pdf"}), 1, QStringLiteral("Invoices"));
    ASSERT_TRUE(c().panel);
    BubblePanel &p = *c().panel;
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(p.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // Exactly one window is handed to the window system as a notification, and none is activated,
    // so the keyboard stays where it was.
    EXPECT_EQ(ws.notifications, std::vector<QWindow *>{&p});
    EXPECT_TRUE(ws.activated.empty());
    EXPECT_FALSE(p.isActive());
    // The sentence sets the size: 14 + tick + 8 + text + 14 wide, 10 above and below.
    EXPECT_GT(p.width(), 150);
    EXPECT_GE(p.height(), 32);
    EXPECT_LE(p.height(), 44);
    EXPECT_EQ(p.position().y(), 24 + 6);
    // The icon's centre is 400 + 12 = 412. Positions are whole numbers, so an odd width puts the
    // middle half a point off, hence the tolerance.
    EXPECT_NEAR(p.position().x() + p.width() / 2.0, 412, 1);
}

// The delay depends on how many items moved, and the fade then takes 0.25 seconds. The steps stop
// 0.01 before each limit and then land on it, which pins both times from either side.
TEST_F(BubbleTest, FadesAfterFourSecondsForOneItemAndSixForSeveral)
{
    struct Case
    {
        QList<QUrl> moved;
        double delay;
    };
    // The first round runs until the bubble is gone, so the second starts from nothing and not
    // from a replacement.
    for (const Case &k : {Case{files({"Report.pdf"}), 4}, Case{files({"a", "b"}), 6}}) {
        c().show(k.moved, int(k.moved.size()), QStringLiteral("Invoices"));
        vt.advance(k.delay - 0.01);
        EXPECT_EQ(c().state(), MoveBubbleController::State::shown) << k.delay;
        vt.advance(0.01);
        EXPECT_EQ(c().state(), MoveBubbleController::State::fading) << k.delay;
        vt.advance(0.24);
        EXPECT_EQ(c().state(), MoveBubbleController::State::fading) << k.delay;
        vt.advance(0.01);
        EXPECT_EQ(c().state(), MoveBubbleController::State::none) << k.delay;
        // The end of the fade also lets go of the panel, so the state and the pointer agree.
        EXPECT_FALSE(c().panel);
    }
}

// When the delay is over, a hovered bubble is not faded but checked again a second later, and so
// on. Leaving does not start a fade by itself: the next check does, so it comes at most one second
// after.
TEST_F(BubbleTest, StaysWhileThePointerRestsOnItAndFadesWithinASecondOfItLeaving)
{
    c().show(files({"Report.pdf"}), 1, QStringLiteral("Invoices"));
    ASSERT_TRUE(c().clickView());
    // The pointer comes in over the window as the window system reports it.
    const QPointF middle(c().panel->width() / 2.0, c().panel->height() / 2.0);
    // The event is sent straight to the window, as the offscreen platform has no real pointer to
    // move.
    QMouseEvent enter(QEvent::MouseMove, middle, c().panel->mapToGlobal(middle), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c().panel.data(), &enter);
    ASSERT_TRUE(c().clickView()->isHovered());
    vt.advance(4.0);
    vt.advance(3.0); // checked at 4, 5, 6 and 7 seconds
    EXPECT_EQ(c().state(), MoveBubbleController::State::shown);
    vt.advance(0.5);
    QEvent leave(QEvent::Leave); // at 7.5 the pointer leaves the window
    QCoreApplication::sendEvent(c().panel.data(), &leave);
    ASSERT_FALSE(c().clickView()->isHovered());
    // This reaches 7.99 seconds: the pointer has gone, but no check has run since 7.
    vt.advance(0.49);
    EXPECT_EQ(c().state(), MoveBubbleController::State::shown);
    vt.advance(0.01); // the check at 8
    EXPECT_EQ(c().state(), MoveBubbleController::State::fading);
    vt.advance(MoveBubbleController::fadeDuration);
    EXPECT_EQ(c().state(), MoveBubbleController::State::none);
}

TEST_F(BubbleTest, ASecondMoveReplacesTheBubbleAndTheFirstFadeLeavesItAlone)
{
    c().show(files({"Report.pdf"}), 1, QStringLiteral("Invoices"));
    // Guarded pointers, because replacing a bubble may delete its window at once or later. The
    // check below accepts a deleted window as well as a hidden one.
    QPointer<BubblePanel> first = c().panel;
    vt.advance(3.0);
    c().show(files({"a", "b"}), 2, QStringLiteral("Proposals"));
    QPointer<BubblePanel> second = c().panel;
    EXPECT_NE(first, second);
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(c().text(), QStringLiteral("Moved 2 files to Proposals"));
    // The clock is now at 4.5. The first bubble would have begun to fade at 4 and ended at 4.25,
    // and neither may touch the second one, shown at 3.
    vt.advance(1.5); // past the first bubble's fade and its end
    EXPECT_EQ(c().state(), MoveBubbleController::State::shown);
    EXPECT_EQ(c().panel, second);
    // The clock reaches 9, which is 3 + 6.
    vt.advance(4.5); // six seconds after the second move
    EXPECT_EQ(c().state(), MoveBubbleController::State::fading);

    // A move while the bubble fades: the old fade's end does nothing.
    c().show(files({"c"}), 1, QStringLiteral("Invoices"));
    // A full fade after the third move, the old fade's end has come due. Acting on it would take
    // away the new bubble.
    vt.advance(0.25);
    EXPECT_EQ(c().state(), MoveBubbleController::State::shown);
    EXPECT_EQ(c().text(), QStringLiteral("Moved “c” to Invoices"));
}

TEST_F(BubbleTest, AClickShowsTheMovedItemsAndDismissesTheBubble)
{
    const QList<QUrl> moved = files({"a.txt", "b b.txt"});
    c().show(moved, 2, QStringLiteral("Invoices"));
    ASSERT_TRUE(c().panel);
    // Dismissing raises the generation too, not only showing a new bubble.
    const quint64 before = c().generation;
    const QPointF middle(c().panel->width() / 2.0, c().panel->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, middle, c().panel->mapToGlobal(middle),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The press alone counts as the click: no release is sent.
    QCoreApplication::sendEvent(c().panel.data(), &press);
    EXPECT_FALSE(c().panel);
    EXPECT_GT(c().generation, before);
    vt.drain(); // the file manager is asked off the main thread
    ASSERT_EQ(workspace.revealed.size(), 1u);
    // One request carries both items, as plain paths: the space in the second name is not
    // percent-encoded.
    EXPECT_EQ(workspace.revealed.front(),
              (QStringList{QStringLiteral("/home/u/Invoices/a.txt"),
                           QStringLiteral("/home/u/Invoices/b b.txt")}));
    EXPECT_TRUE(ws.activated.empty());
    // The six-second delay for two items passes after the click, and its fade finds nothing left
    // to do.
    vt.advance(10);
    EXPECT_EQ(c().state(), MoveBubbleController::State::none);
}

TEST_F(BubbleTest, AFadeAfterTheControllerWentDoesNothing)
{
    c().show(files({"Report.pdf"}), 1, QStringLiteral("Invoices"));
    // The controller goes while its fade is still due at 4 seconds, so the pending work must not
    // rely on it being there.
    bubble.reset();
    vt.advance(10); // would crash reading a gone controller
    // Nothing may keep rescheduling itself once the controller is gone.
    EXPECT_EQ(vt.pendingTimers(), 0u);
}

} // namespace
