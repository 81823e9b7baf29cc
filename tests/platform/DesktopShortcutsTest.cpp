// The desktop shortcut that runs `kestrin --show-panel` where no key can be grabbed: its
// accelerator, sway's line, the quoting that keeps a path one argument, the settings' list.
#include "platform/linux/CommandHotKeyRegistrar.h"
#include "settings/SettingsVM.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace D = platform::wayland::DesktopShortcuts;

// The modifier bits are ORed and carry no order, so each format sets its own: 0x0100 | 0x0200
// gives Shift then Super for GNOME, but Mod4 then Shift for sway, which writes Super as Mod4 and
// Alt as Mod1.
TEST(DesktopShortcuts, AcceleratorAndSwayLineNameEveryModifierOnce)
{
    EXPECT_EQ(D::gnomeAccelerator("m", 0x1000 | 0x0800), "<Control><Alt>m");
    EXPECT_EQ(D::gnomeAccelerator("F5", 0x0100 | 0x0200), "<Shift><Super>F5");
    EXPECT_EQ(D::swayLine("m", 0x1000 | 0x0800, "/usr/bin/kestrin"),
              "bindsym Ctrl+Mod1+m exec '/usr/bin/kestrin' --show-panel");
    EXPECT_EQ(D::swayLine("space", 0x0100 | 0x0200, "/opt/k/kestrin"),
              "bindsym Mod4+Shift+space exec '/opt/k/kestrin' --show-panel");
}

TEST(DesktopShortcuts, QuotingKeepsAnyPathOneWordAndTheListIsRead)
{
    // A shell (sway's exec) or a shell-like parser (GNOME's) sees one word, whatever is in it.
    EXPECT_EQ(D::shellQuoted("/home/o'neil/$(rm -rf ~)/kestrin"),
              "'/home/o'\\''neil/$(rm -rf ~)/kestrin'");
    // GVariant text uses backslashes instead: both the quote and the backslash get one in front.
    EXPECT_EQ(D::variantString("'it' \\ x"), "'\\'it\\' \\\\ x'");
    // An empty array has no element to show its type, so gsettings prints the type before it.
    EXPECT_EQ(D::variantPaths("@as []"), QStringList{});
    EXPECT_EQ(D::variantPaths("['/a/custom0/', '/a/kestrin/']"),
              (QStringList{"/a/custom0/", "/a/kestrin/"}));
    // The desktop variable may hold several names split by colons. With no name at all a true flag
    // gives sway, and a desktop without support gives an empty string.
    EXPECT_EQ(D::desktopFrom("ubuntu:GNOME", false), "GNOME");
    EXPECT_EQ(D::desktopFrom("sway", false), "sway");
    EXPECT_EQ(D::desktopFrom("", true), "sway");
    EXPECT_EQ(D::desktopFrom("KDE", false), "");
}

TEST(SettingsShortcutSetup, SaysWhatToDoOnEachDesktopAndNothingWhereKeysAreGrabbed)
{
    using Shortcut = platform::HotKeyRegistrar::DesktopShortcut;
    EXPECT_EQ(SettingsVM::shortcutSetup(std::nullopt), SettingsVM::ShortcutSetup{});

    // The last two values say whether the shortcut can be bound from here and whether it already
    // is. The line stays empty because GNOME needs no text to paste.
    const auto gnome = SettingsVM::shortcutSetup(Shortcut{"GNOME", "'k' --show-panel", {}, true, false});
    EXPECT_TRUE(gnome.bindable);
    EXPECT_TRUE(gnome.note.endsWith("Add it to GNOME's keyboard settings."));
    EXPECT_TRUE(gnome.line.isEmpty());
    const auto bound = SettingsVM::shortcutSetup(Shortcut{"GNOME", "'k' --show-panel", {}, true, true});
    EXPECT_FALSE(bound.bindable) << "set already: nothing to click";
    EXPECT_TRUE(bound.note.endsWith("It is set in GNOME's keyboard settings."));

    const auto sway = SettingsVM::shortcutSetup(
        Shortcut{"sway", "'k' --show-panel", "bindsym Ctrl+Mod1+m exec 'k' --show-panel", false, false});
    EXPECT_FALSE(sway.bindable);
    EXPECT_EQ(sway.line, "bindsym Ctrl+Mod1+m exec 'k' --show-panel");
    EXPECT_TRUE(sway.note.endsWith("Add this line to sway's configuration file and reload sway:"));

    // With no known desktop and no ready line, the bare command is shown for the user to enter by
    // hand.
    const auto other = SettingsVM::shortcutSetup(Shortcut{"", "'k' --show-panel", {}, false, false});
    EXPECT_EQ(other.line, "'k' --show-panel");
    EXPECT_TRUE(other.note.contains("keyboard settings that runs:"));
}

// Sets a variable for the test's life.
struct EnvironmentFor
{
    EnvironmentFor(const char *name, const QByteArray &value) : name(name), saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentFor()
    {
        // qgetenv gives a null array for an unset variable and a non-null empty one for a variable
        // set to nothing, so isNull tells which state to restore.
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    }
    // Only the pointer is kept, so the string must outlive this object, as a literal does.
    const char *name;
    QByteArray saved;
};

// The real gsettings on a private key-file backend: the binding is written, found bound, and
// the user's own custom shortcuts stay in the list.
TEST(DesktopShortcuts, GnomeBindingIsWrittenBesideTheUsersOwn)
{
    if (QStandardPaths::findExecutable("gsettings").isEmpty())
        GTEST_SKIP() << "no gsettings";
    QTemporaryDir config;
    // Child processes inherit the environment, so these are set before gsettings starts. They keep
    // its writes in the temporary folder, away from the user's own settings.
    const EnvironmentFor backend("GSETTINGS_BACKEND", "keyfile");
    const EnvironmentFor home("XDG_CONFIG_HOME", config.path().toUtf8());
    const EnvironmentFor desktop("XDG_CURRENT_DESKTOP", "GNOME");
    const QString list = "org.gnome.settings-daemon.plugins.media-keys";
    QProcess p;
    p.start("gsettings", {"set", list, "custom-keybindings", "['/mine/custom0/']"});
    p.waitForFinished();
    if (p.exitCode() != 0) GTEST_SKIP() << "no media-keys schema";
    // The lambda names every key "m", so the key code 46 used below has no influence on the
    // binding.
    platform::wayland::CommandHotKeyRegistrar registrar([](quint16) { return QStringLiteral("m"); });
    const quint32 ctrlAlt = 0x1000 | 0x0800;
    ASSERT_TRUE(registrar.desktopShortcut(46, ctrlAlt));
    EXPECT_FALSE(registrar.desktopShortcut(46, ctrlAlt)->bound);
    EXPECT_TRUE(registrar.bindDesktopShortcut(46, ctrlAlt));
    EXPECT_TRUE(registrar.desktopShortcut(46, ctrlAlt)->bound);
    EXPECT_FALSE(registrar.desktopShortcut(46, 0x1000 | 0x0200)->bound) << "another combination";
    // Binding again succeeds but must not add a second path, which the list read below confirms.
    EXPECT_TRUE(registrar.bindDesktopShortcut(46, ctrlAlt)) << "twice is once";
    p.start("gsettings", {"get", list, "custom-keybindings"});
    p.waitForFinished();
    EXPECT_EQ(p.readAllStandardOutput().trimmed(),
              "['/mine/custom0/', "
              "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kestrin/']");
}

} // namespace
