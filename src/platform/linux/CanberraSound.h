#pragma once
// Sounds from the desktop's freedesktop.org sound theme, played through libcanberra on a queue
// of their own; no haptics on Linux. A missing sound, no sound device and no sound server are
// all ignored without a word.

#include "platform/Sound.h"

#include <QString>
#include <memory>
#include <optional>

namespace platform {

// The sound-theme event that stands for a product sound ("Pop" is "complete"); names without
// a counterpart pass on in lower case.
QString freedesktopSoundName(const QString &name);
// libcanberra's volume, in decibels, for a linear factor (0.3 is "-10.46"); none at or below 0.
std::optional<QString> canberraVolume(double volume);
// The sound theme that a GTK settings.ini names (gtk-sound-theme-name), if any.
std::optional<QString> gtkSoundTheme(const QString &settingsIni);

class CanberraSound final : public Sound
{
public:
    CanberraSound();
    ~CanberraSound() override;

    void play(const QString &name, double volume) override;
    void haptic(HapticPattern) override {}

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace platform
