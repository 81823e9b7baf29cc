// The bubble's anchor as the application delegate gives it: the tray icon's frame when the
// tray says where it is, none without an icon, with a hidden one or with an empty frame (a
// StatusNotifierItem host tells no geometry).

#include "app/AppDelegate.h"

#include "mover/MoveBubbleController.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

class AnchoringDelegate : public AppDelegate
{
public:
    using AppDelegate::anchorBubble;
};

TEST(BubbleAnchor, NoneWithoutATrayIconThatSaysWhereItIs)
{
    MoveBubbleController &bubble = MoveBubbleController::shared();
    const auto saved = bubble.anchor;
    {
        bubble.anchor = [] { return std::optional<QRect>(QRect(1, 2, 3, 4)); };
        AnchoringDelegate delegate;
        delegate.anchorBubble(); // replaces whatever answered before
        EXPECT_EQ(bubble.anchor(), std::nullopt) << "no status item";

        QSystemTrayIcon tray;
        delegate.statusItem = &tray;
        EXPECT_EQ(bubble.anchor(), std::nullopt) << "a hidden icon";
        tray.show(); // the offscreen platform has no tray: an empty geometry
        EXPECT_TRUE(tray.geometry().isEmpty());
        EXPECT_EQ(bubble.anchor(), std::nullopt) << "an empty frame";
        delegate.statusItem = nullptr;
    }
    EXPECT_EQ(bubble.anchor(), std::nullopt) << "the delegate gone";
    bubble.anchor = saved;
}

} // namespace
