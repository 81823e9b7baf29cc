// The desktop sound theme through libcanberra: the product's sound names as freedesktop.org
// events, the volume in decibels, the theme from GTK's settings, and a sound that is missing
// (or has no device to play on) passing without a word.

#include "platform/linux/CanberraSound.h"

#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CanberraSound, ProductNamesAndVolumes)
{
    EXPECT_EQ(platform::freedesktopSoundName(QStringLiteral("Pop")), QStringLiteral("complete"));
    EXPECT_EQ(platform::freedesktopSoundName(QStringLiteral("Bell")), QStringLiteral("bell"));
    EXPECT_EQ(platform::canberraVolume(0.3), QStringLiteral("-10.46"));
    EXPECT_EQ(platform::canberraVolume(1.0), QStringLiteral("0.00"));
    EXPECT_EQ(platform::canberraVolume(2.0), QStringLiteral("0.00")); // never louder than full
    EXPECT_EQ(platform::canberraVolume(0.0), std::nullopt);
    EXPECT_EQ(platform::canberraVolume(-1.0), std::nullopt);
}

TEST(CanberraSound, TheThemeThatGtkSettingsName)
{
    QTemporaryDir dir;
    int files = 0;
    auto write = [&](const QByteArray &text) {
        const QString path = dir.filePath(QStringLiteral("settings-%1.ini").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    };
    EXPECT_EQ(platform::gtkSoundTheme(write("[Settings]\ngtk-sound-theme-name = Yaru\n")),
              QStringLiteral("Yaru"));
    EXPECT_EQ(platform::gtkSoundTheme(write("[Settings]\ngtk-icon-theme-name=Adwaita\n")),
              std::nullopt);
    EXPECT_EQ(platform::gtkSoundTheme(dir.filePath(QStringLiteral("missing.ini"))), std::nullopt);
}

TEST(CanberraSound, AMissingSoundOrNoSoundDeviceIsIgnored)
{
    fakes::VirtualTime vt;
    fakes::ScopedServices installed([&](platform::Services &s) {
        s.dispatch = &vt;
        s.clock = &vt;
    });
    platform::CanberraSound sound;
    sound.play(QStringLiteral("no such sound anywhere"), 0.3);
    sound.play(QStringLiteral("Pop"), 0.3);
    sound.play(QStringLiteral("Pop"), 0); // silent: never reaches the sound queue
    const auto queued = vt.submissions().size();
    EXPECT_EQ(queued, 2u);
    vt.drain(); // plays on the sound queue, where every failure ends quietly
    sound.haptic(platform::HapticPattern::levelChange);
}

} // namespace
