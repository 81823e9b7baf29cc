/*
 * Sends the haptic before the setting is read, so switching playMoveSound off silences the sound
 * but keeps the tap.
 */
#include "mover/MoveFeedback.h"

#include "platform/Services.h"
#include "platform/Sound.h"
#include "settings/AppSettings.h"

namespace MoveFeedback {

void success()
{
    platform::Sound *sound = platform::services().sound;
    if (!sound) return;
    sound->haptic(platform::HapticPattern::levelChange);
    if (AppSettings::shared().playMoveSound()) sound->play(QStringLiteral("Pop"), soundVolume);
}

} // namespace MoveFeedback
