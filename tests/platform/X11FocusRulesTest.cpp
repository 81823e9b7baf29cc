// Which focus changes of our window mean that another window took the keyboard: a keyboard
// grab (a layout switcher, a screenshot key) takes the focus for a moment and gives it back,
// and must not close the panel.

#include "platform/linux/X11WindowSystem.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace {

TEST(X11FocusRules, OnlyARealChangeOfTheFocusIsALoss)
{
    struct Case
    {
        quint8 mode, detail;
        bool loss;
    };
    const Case cases[] = {
        {XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_NONLINEAR, true}, // another window
        {XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_ANCESTOR, true},
        {XCB_NOTIFY_MODE_WHILE_GRABBED, XCB_NOTIFY_DETAIL_NONLINEAR, true}, // changed during a grab
        {XCB_NOTIFY_MODE_GRAB, XCB_NOTIFY_DETAIL_NONLINEAR, false},         // a keyboard grab began
        {XCB_NOTIFY_MODE_GRAB, XCB_NOTIFY_DETAIL_ANCESTOR, false},
        {XCB_NOTIFY_MODE_UNGRAB, XCB_NOTIFY_DETAIL_NONLINEAR, false}, // and ended
        {XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_INFERIOR, false},  // inside our window
        {XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_POINTER, false},   // only the pointer
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::x11::isKeyFocusLoss(c.mode, c.detail), c.loss)
            << int(c.mode) << " " << int(c.detail);
}

} // namespace
