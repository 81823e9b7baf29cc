#pragma once
// Short feedback after an action: a named system sound at a volume, and a haptic pattern where
// the hardware has a haptic trackpad. Both are best effort: a missing sound, no sound server or
// no haptic hardware does nothing, silently.

#include <QString>

namespace platform {

enum class HapticPattern { generic, alignment, levelChange };

class Sound
{
public:
    virtual ~Sound() = default;
    // Plays the system sound of this name ("Pop") at a volume from 0 to 1; returns at once.
    virtual void play(const QString &name, double volume) = 0;
    // Performs the pattern now.
    virtual void haptic(HapticPattern pattern) = 0;
};

} // namespace platform
