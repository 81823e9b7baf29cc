// The tap and sound after a move: the haptic always, "Pop" at 0.3 only with the setting on.

#include "mover/MoveFeedback.h"

#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "platform/Sound.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

// Keeps each call in order instead of making a sound, with sounds and haptics in separate lists,
// so that one can be checked without the other.
class RecordingSound final : public platform::Sound
{
public:
    std::vector<std::pair<QString, double>> played;
    std::vector<platform::HapticPattern> haptics;
    void play(const QString &name, double volume) override { played.emplace_back(name, volume); }
    void haptic(platform::HapticPattern pattern) override { haptics.push_back(pattern); }
};

TEST(MoveFeedback, TheSoundOnlyWithTheSettingOnTheTapAlways)
{
    struct Case
    {
        const char *what;
        // Without a value the setting is never written, which tests its default.
        std::optional<bool> setting;
        bool sound;
    };
    const Case cases[] = {
        {"on by default", std::nullopt, true},
        {"switched on", true, true},
        {"switched off", false, false},
    };
    for (const Case &c : cases) {
        // Fresh defaults for each case, so that a setting written in one round cannot decide the
        // next.
        fakes::FakeDefaults defaults;
        RecordingSound sound;
        fakes::ScopedServices installed([&](platform::Services &s) {
            s.defaults = &defaults;
            s.sound = &sound;
        });
        // Written after the fakes are installed, so that it lands in this round's defaults.
        if (c.setting) AppSettings::shared().setPlayMoveSound(*c.setting);
        MoveFeedback::success();
        // The whole list is compared, so a second tap would fail as well.
        EXPECT_EQ(sound.haptics, std::vector{platform::HapticPattern::levelChange}) << c.what;
        const std::vector<std::pair<QString, double>> expected =
            c.sound ? std::vector{std::pair{QStringLiteral("Pop"), 0.3}}
                    : std::vector<std::pair<QString, double>>{};
        EXPECT_EQ(sound.played, expected) << c.what;
    }
}

TEST(MoveFeedback, NoSoundServiceIsNoFault)
{
    fakes::FakeDefaults defaults;
    fakes::ScopedServices installed([&](platform::Services &s) {
        s.defaults = &defaults;
        // A null service stands for a platform without sound. The setting is at its default, on,
        // so the code does get as far as wanting to play.
        s.sound = nullptr;
    });
    MoveFeedback::success(); // nothing to hear, nothing to crash
    SUCCEED();
}

} // namespace
