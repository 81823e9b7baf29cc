/*
 * Animates the panel's opacity and its content's scale with self-deleting property animations
 * parented to their targets. The spring curve is computed in seconds, while Qt's easing works in
 * progress from 0 to 1, so an adapter converts between the two. A fade's completion is timed by
 * the dispatch service, not by the animation.
 */
#include "panel/PanelMotion.h"

#include "platform/Dispatch.h"
#include "platform/Services.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace PanelMotion {

namespace {

double omega()
{
    return std::sqrt(springStiffness / springMass);
}
double zeta()
{
    return springDamping / (2 * std::sqrt(springStiffness * springMass));
}

// Qt passes progress, which is scaled back to seconds. The cap on the duration cuts the spring off
// slightly past its target, at about 1.016, so the end is pinned to exactly 1.
qreal springEasing(qreal progress)
{
    if (progress >= 1) return 1;
    return spring(progress * springDuration());
}

void animate(QObject *target, const char *property, const QVariant &from, const QVariant &to,
             double seconds, const QEasingCurve &curve)
{
    // The target as parent is what lets stop() find the panel's animations through findChildren.
    auto *animation = new QPropertyAnimation(target, property, target);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(int(std::lround(seconds * 1000)));
    animation->setEasingCurve(curve);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

double spring(double t)
{
    const double w = omega();
    const double z = zeta();
    if (z >= 1) return 1 - std::exp(-w * t) * (1 + w * t); // critically damped or more
    // Reached only with z below 1, so wd is above zero and can divide below.
    const double wd = w * std::sqrt(1 - z * z);
    return 1 - std::exp(-z * w * t) * (std::cos(wd * t) + z * w / wd * std::sin(wd * t));
}

double springDuration()
{
    // Until the swing stays within a thousandth of the distance.
    const double z = std::min(zeta(), 0.999);
    // With stiffness 420, mass 1 and damping 30, zeta is about 0.73 and this gives about 0.49 s,
    // so the 0.3 cap decides.
    const double settle = std::log(1000 / std::sqrt(1 - z * z)) / (z * omega());
    return std::min(settle, 0.3);
}

void appear(QWindow &panel, QQuickItem *content, bool reduceMotion)
{
    panel.setOpacity(0);
    animate(&panel, "opacity", 0.0, 1.0, reduceMotion ? reducedAppearDuration : appearDuration,
            QEasingCurve::OutQuad);
    if (reduceMotion || !content) return;
    // Scaled about the item's centre, its transform origin.
    content->setTransformOrigin(QQuickItem::Center);
    QEasingCurve curve;
    curve.setCustomType(&springEasing);
    animate(content, "scale", startScale, 1.0, springDuration(), curve);
}

void stop(QWindow &panel)
{
    // Stopping only schedules the deletion for the event loop, so the pointers in this list stay
    // valid during the loop.
    for (QPropertyAnimation *a : panel.findChildren<QPropertyAnimation *>())
        a->stop();
}

void fadeOut(QWindow &panel, std::function<void()> completion)
{
    // Starts from the current opacity, so a fade that interrupts the appearance does not jump.
    animate(&panel, "opacity", panel.opacity(), 0.0, fadeOutDuration, QEasingCurve::OutQuad);
    platform::Dispatch *dispatch = platform::services().dispatch;
    // Without a dispatch service there is no timer, so the completion runs at once, while the fade
    // has only begun.
    if (!dispatch) {
        if (completion) completion();
        return;
    }
    dispatch->after(fadeOutDuration, dispatch->main(), std::move(completion));
}

} // namespace PanelMotion
