#pragma once
// The panel's appear and fade-out animations: a quick fade in with a settling spring from 97 %
// scale (a fade only when the desktop asks for reduced motion), and a short fade out whose end
// is timed on the platform clock.

#include <functional>

class QQuickItem;
class QWindow;

namespace PanelMotion {

inline constexpr double appearDuration = 0.18;
inline constexpr double reducedAppearDuration = 0.12;
inline constexpr double fadeOutDuration = 0.12;
inline constexpr double startScale = 0.97;
inline constexpr double springMass = 1, springStiffness = 420, springDamping = 30;

// The spring's position at `t` seconds, from 0 (start) towards 1 (rest).
double spring(double t);
// The spring's settling time, at most 0.3 seconds.
double springDuration();

void appear(QWindow &panel, QQuickItem *content, bool reduceMotion);
// Ends the running animations where they stand (a new presentation during a fade).
void stop(QWindow &panel);
// `completion` runs on the main queue when the fade has ended.
void fadeOut(QWindow &panel, std::function<void()> completion);

} // namespace PanelMotion
