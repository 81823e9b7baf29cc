// The panel's appear animation: a fade with a settling spring, or only a shorter fade when the
// desktop asks for reduced motion.

#include "panel/PanelMotion.h"

#include <QPropertyAnimation>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

struct Animations
{
    int opacityMs = -1;
    int scaleMs = -1;
};

Animations appear(bool reduceMotion)
{
    QQuickWindow window;
    QQuickItem content(window.contentItem());
    PanelMotion::appear(window, &content, reduceMotion);
    Animations a;
    for (QPropertyAnimation *p : window.findChildren<QPropertyAnimation *>())
        if (p->propertyName() == "opacity") a.opacityMs = p->duration();
    for (QPropertyAnimation *p : content.findChildren<QPropertyAnimation *>())
        if (p->propertyName() == "scale") a.scaleMs = p->duration();
    return a;
}

TEST(PanelMotion, ReducedMotionOnlyFadesInAndFaster)
{
    const Animations normal = appear(false);
    EXPECT_EQ(normal.opacityMs, 180);
    EXPECT_EQ(normal.scaleMs, 300); // the spring settles later than 0.3 s: cut at 0.3 s
    const Animations reduced = appear(true);
    EXPECT_EQ(reduced.opacityMs, 120);
    EXPECT_EQ(reduced.scaleMs, -1);
}

TEST(PanelMotion, TheSpringStartsAtRestPointAndSettlesWithoutAWideSwing)
{
    EXPECT_DOUBLE_EQ(PanelMotion::spring(0), 0);
    double peak = 0;
    for (double t = 0; t <= PanelMotion::springDuration(); t += 0.001)
        peak = std::max(peak, PanelMotion::spring(t));
    EXPECT_GT(peak, 1.0); // damping 30 against stiffness 420 overshoots a little
    EXPECT_LT(peak, 1.05);
    EXPECT_NEAR(PanelMotion::spring(PanelMotion::springDuration()), 1.0, 0.02);
}

} // namespace
