#pragma once
// The tap and the sound after a successful move.

namespace MoveFeedback {

inline constexpr double soundVolume = 0.3;

// The level-change haptic now, and the "Pop" sound when the playMoveSound setting is on. A
// missing sound or no sound service is ignored.
void success();

} // namespace MoveFeedback
