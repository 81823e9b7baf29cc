/*
 * Checks how appearance settings are read from GTK settings text, KDE globals text and portal
 * values, how the results are merged, and how a live object reports them. The parsing tests need
 * no files: text or a key map goes in, and a DesktopSettings comes out whose fields stay unset
 * where the source says nothing. The last test writes such files into a temporary directory and
 * drives a DesktopAppearance through reload() and applyPortal(), counting observer calls. Its
 * steps build on each other, because earlier files and portal values stay in force.
 */
#include "platform/linux/DesktopAppearance.h"
#include "platform/linux/DesktopSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::DesktopSettings;

// Cases list the fields in order: dark, increaseContrast, reduceMotion, accent, iconTheme.
constexpr std::nullopt_t no = std::nullopt;

// Creates the parent directory first, since gtk-3.0 does not exist in a fresh temporary directory.
// The QFile closes when the helper returns, so the text is on disk before the caller reloads. A
// failed ASSERT here leaves the helper but not the calling test.
void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

TEST(DesktopSettings, GtkSettingsFiles)
{
    struct Case
    {
        const char *ini;
        DesktopSettings expected;
    };
    // Unset and false differ: a plain Adwaita theme gives dark = false, while a file without theme
    // keys leaves it unset. The animation key is inverted, so gtk-enable-animations=0 gives
    // reduceMotion = true.
    const Case cases[] = {
        {"", DesktopSettings()},
        {"[Settings]\ngtk-theme-name=Adwaita\n", {false, no, no, no, no}},
        {"[Settings]\ngtk-theme-name=Adwaita-dark\n", {true, no, no, no, no}},
        {"[Settings]\ngtk-theme-name=Adwaita:dark\n", {true, no, no, no, no}},
        {"[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=1\n",
         {true, no, no, no, no}},
        {"[Settings]\ngtk-application-prefer-dark-theme=false\n", {false, no, no, no, no}},
        {"[Settings]\ngtk-theme-name=HighContrast\n", {false, true, no, no, no}},
        {"[Settings]\ngtk-theme-name=HighContrastInverse\n", {true, true, no, no, no}},
        {"[Settings]\ngtk-enable-animations=0\ngtk-icon-theme-name=Papirus\n",
         {no, no, true, no, QString("Papirus")}},
        {"[Settings]\ngtk-enable-animations=true\n", {no, no, false, no, no}},
        {"[Other]\ngtk-theme-name=Adwaita-dark\n", DesktopSettings()}, // another group says nothing
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopSettings::fromGtk(c.ini), c.expected) << c.ini;
}

TEST(DesktopSettings, KdeGlobals)
{
    struct Case
    {
        const char *ini;
        DesktopSettings expected;
    };
    // A window background can decide dark without a scheme name: 32,35,38 reads as dark and
    // 239,240,241 as light. For motion, a duration factor of 0 means reduced, while 0.5 still
    // counts as animated.
    const Case cases[] = {
        {"[General]\nColorScheme=BreezeDark\n", {true, no, no, no, no}},
        {"[General]\nColorScheme=BreezeLight\nAccentColor=61,174,233\n",
         {false, no, no, QColor(61, 174, 233), no}},
        {"[Colors:Window]\nBackgroundNormal=32,35,38\n", {true, no, no, no, no}},
        {"[General]\nColorScheme=Custom\n[Colors:Window]\nBackgroundNormal=239,240,241\n",
         {false, no, no, no, no}},
        {"[General]\nAccentColor=300,0,0\n", DesktopSettings()}, // not a colour
        {"[KDE]\nAnimationDurationFactor=0\n[Icons]\nTheme=breeze-dark\n",
         {no, no, true, no, QString("breeze-dark")}},
        {"[KDE]\nAnimationDurationFactor=0.5\n", {no, no, false, no, no}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopSettings::fromKde(c.ini), c.expected) << c.ini;
}

TEST(DesktopSettings, PortalValuesAndPrecedence)
{
    const QString scheme = "org.freedesktop.appearance/color-scheme";
    const QString accent = "org.freedesktop.appearance/accent-color";
    const QString contrast = "org.freedesktop.appearance/contrast";
    const QString animations = "org.gnome.desktop.interface/enable-animations";
    const QString highContrast = "org.gnome.desktop.a11y.interface/high-contrast";
    EXPECT_EQ(DesktopSettings::fromPortal({{scheme, 1u}}).dark, true);
    EXPECT_EQ(DesktopSettings::fromPortal({{scheme, 2u}}).dark, false);
    EXPECT_EQ(DesktopSettings::fromPortal({{scheme, 0u}}).dark, std::nullopt) << "no preference";
    EXPECT_EQ(DesktopSettings::fromPortal({{contrast, 1u}}).increaseContrast, true);
    // Either contrast key is enough: a 0 from the first does not cancel a true from the second.
    EXPECT_EQ(DesktopSettings::fromPortal({{contrast, 0u}, {highContrast, true}}).increaseContrast,
              true);
    EXPECT_EQ(DesktopSettings::fromPortal({{animations, false}}).reduceMotion, true);
    EXPECT_EQ(DesktopSettings::fromPortal({{accent, QVariantList{1.0, 0.5, 0.0}}}).accent,
              QColor::fromRgbF(1, 0.5f, 0));
    EXPECT_EQ(DesktopSettings::fromPortal({{accent, QVariantList{-1.0, 0.5, 0.0}}}).accent,
              std::nullopt)
        << "out of range means unset";

    // The portal decides where it speaks; the files fill in the rest, any of them turning
    // dark or reduced motion on.
    const DesktopSettings portal = DesktopSettings::fromPortal({{scheme, 2u}});
    const DesktopSettings gtk = DesktopSettings::fromGtk("[Settings]\ngtk-theme-name=Adwaita-dark\n"
                                                         "gtk-icon-theme-name=Papirus\n");
    const DesktopSettings kde =
        DesktopSettings::fromKde("[General]\nAccentColor=1,2,3\n[KDE]\nAnimationDurationFactor=0\n"
                                 "[Icons]\nTheme=breeze\n");
    // The portal's light beats Adwaita-dark. It has no icon theme, so the first file that names
    // one wins, Papirus over breeze. Accent and reduced motion come from the KDE text, as neither
    // other source sets them.
    const DesktopSettings merged = DesktopSettings::merge(portal, {gtk, kde});
    EXPECT_EQ(merged.dark, false);
    EXPECT_EQ(merged.reduceMotion, true);
    EXPECT_EQ(merged.accent, QColor(1, 2, 3));
    EXPECT_EQ(merged.iconTheme, QString("Papirus"));
    // Theme "A" yields dark = false, yet the later KDE scheme still turns it on: among files, a
    // false does not block a true.
    EXPECT_EQ(
        DesktopSettings::merge({}, {DesktopSettings::fromGtk("[Settings]\ngtk-theme-name=A\n"),
                                    DesktopSettings::fromKde("[General]\nColorScheme=Dark\n")})
            .dark,
        true);
}

TEST(DesktopAppearance, FollowsTheSettingsFilesAndThePortal)
{
    QTemporaryDir config;
    platform::DesktopAppearance::Options options;
    options.configHome = config.path();
    // With the portal off, portal values enter just through applyPortal() below, so the expected
    // counts do not depend on the desktop running the test.
    options.usePortal = false;
    platform::DesktopAppearance appearance(options);
    EXPECT_EQ(appearance.current(), platform::AppearanceState()) << "nothing set: light, plain";
    EXPECT_EQ(appearance.iconTheme(), QString());

    int changes = 0;
    QStringList themes;
    // The counts are checked right after each call with no event loop run, so observers have to be
    // called before reload() or applyPortal() returns.
    appearance.observe([&] { ++changes; });
    appearance.observeIconTheme([&](const QString &name) { themes << name; });

    write(config.path() + "/gtk-3.0/settings.ini",
          "[Settings]\ngtk-application-prefer-dark-theme=1\ngtk-icon-theme-name=Papirus\n");
    appearance.reload();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(appearance.current().dark);
    EXPECT_EQ(themes, QStringList{"Papirus"});

    write(config.path() + "/kdeglobals", "[General]\nAccentColor=10,20,30\n"
                                         "[KDE]\nAnimationDurationFactor=0\n");
    appearance.reload();
    // Accent and reduced motion changed together but count as one notification, from 1 to 2.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(appearance.current().reduceMotion);
    EXPECT_EQ(appearance.current().accent, QColor(10, 20, 30));

    appearance.reload(); // nothing new
    EXPECT_EQ(changes, 2);

    // The portal's answer and its signals outrank the files.
    appearance.applyPortal({{"org.freedesktop.appearance/color-scheme", 2u},
                            {"org.freedesktop.appearance/contrast", 1u}});
    EXPECT_EQ(changes, 3);
    // The GTK file still prefers dark here; the portal's 2 overrides it.
    EXPECT_FALSE(appearance.current().dark);
    EXPECT_TRUE(appearance.current().increaseContrast);
    appearance.applyPortal({{"org.freedesktop.appearance/color-scheme", 1u}});
    EXPECT_TRUE(appearance.current().dark);
    EXPECT_TRUE(appearance.current().increaseContrast) << "other keys keep their values";
}

} // namespace
