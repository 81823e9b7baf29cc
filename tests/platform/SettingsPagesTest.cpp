// The product's settings-page addresses open this desktop's own page, or say why there is none.

#include "platform/SettingsPages.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The first three addresses share scheme and path and differ in the query alone, so matching on
// the path would mix them up. The fourth has another path and no query.
const QString accessibility =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
const QString automation =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Automation");
const QString allFiles =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
const QString general = QStringLiteral("x-apple.systempreferences:com.apple.preference.general");

TEST(SettingsPages, EachPageOpensTheDesktopsMatchingPageOrExplains)
{
    struct Case
    {
        QString url;
        QString desktop; // XDG_CURRENT_DESKTOP
        // One set stands for both kinds of lookup, so a row doesn't say whether a name was found
        // as a program or as a desktop entry.
        std::set<QString> installed; // programs and desktop entries
        QStringList command;         // empty: explained instead
    };
    // The two sets differ in the name of the accessibility panel's entry, and the expected
    // argument follows it: "universal-access" with the first, "accessibility" with the second.
    const std::set<QString> gnome43{"gnome-control-center", "gnome-universal-access-panel"};
    const std::set<QString> gnome46{"gnome-control-center", "gnome-accessibility-panel"};
    // The desktop value may be a list, as in "ubuntu:GNOME", and its case doesn't matter, as "kde"
    // shows. A row whose last field is empty expects an explanation, even where a program of some
    // other desktop is installed.
    const Case cases[] = {
        {accessibility, "GNOME", gnome43, {"gnome-control-center", "universal-access"}},
        {accessibility, "GNOME", gnome46, {"gnome-control-center", "accessibility"}},
        {accessibility, "ubuntu:GNOME", gnome46, {"gnome-control-center", "accessibility"}},
        {accessibility, "GNOME", {"gnome-control-center"}, {}}, // no such panel: explained
        {accessibility, "GNOME", {}, {}},                       // nothing installed
        {accessibility, "KDE", {"systemsettings"}, {"systemsettings", "kcm_access"}},
        {accessibility, "KDE", {"systemsettings5"}, {"systemsettings5", "kcm_access"}},
        {accessibility, "kde", {"systemsettings"}, {"systemsettings", "kcm_access"}},
        {accessibility, "XFCE", {"xfce4-accessibility-settings"}, {"xfce4-accessibility-settings"}},
        {accessibility, "X-Cinnamon", {"cinnamon-settings"}, {"cinnamon-settings", "accessibility"}},
        {accessibility, "MATE", {"mate-at-properties"}, {"mate-at-properties"}},
        // Another desktop's program installed does not make it this desktop's page.
        {accessibility, "LXDE", {"gnome-control-center", "gnome-accessibility-panel"}, {}},
        {accessibility, "", {"systemsettings"}, {}},
        // No desktop has these two.
        {automation, "GNOME", gnome46, {}},
        {automation, "KDE", {"systemsettings"}, {}},
        {allFiles, "GNOME", gnome46, {}},
        {allFiles, "XFCE", {"xfce4-settings-manager"}, {}},
        // Any other page: the desktop's settings, at least.
        {general, "GNOME", gnome46, {"gnome-control-center"}},
        {general, "XFCE", {"xfce4-settings-manager"}, {"xfce4-settings-manager"}},
        {general, "LXQt", {"lxqt-config"}, {"lxqt-config"}},
        {general, "Openbox", {"lxqt-config"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.url + " on " + c.desktop).toStdString());
        // Captures the row by reference, which is fine because the page is worked out within the
        // same turn of the loop.
        const auto has = [&](const QString &name) { return c.installed.count(name) > 0; };
        const SettingsPages::Page page =
            SettingsPages::page(QUrl(c.url), c.desktop, SettingsPages::Installed{has, has});
        EXPECT_EQ(page.command, c.command);
        // Compares two truth values: with {"systemsettings", "kcm_access"} expected, the right
        // side is true and the explanation must be empty; with no command expected, it is false
        // and there must be a text.
        EXPECT_EQ(page.explanation.isEmpty(), !c.command.isEmpty()) << "exactly one is set";
    }
}

TEST(SettingsPages, TheExplanationsNameWhatIsMissingHere)
{
    // Both lookups refuse every name, so even the accessibility page, which GNOME can open when
    // its panel is there, ends in an explanation.
    const SettingsPages::Installed none{[](const QString &) { return false; },
                                        [](const QString &) { return false; }};
    EXPECT_TRUE(SettingsPages::page(QUrl(allFiles), "GNOME", none)
                    .explanation.contains("no Full Disk Access"));
    EXPECT_TRUE(SettingsPages::page(QUrl(automation), "GNOME", none)
                    .explanation.contains("accessibility bus"));
    EXPECT_TRUE(SettingsPages::page(QUrl(accessibility), "GNOME", none)
                    .explanation.contains("at-spi2-core"));
    // Recognising an address needs neither a desktop nor the lookups: a page that no desktop can
    // open still counts as a settings page.
    EXPECT_TRUE(SettingsPages::isSettingsPage(QUrl(allFiles)));
    EXPECT_FALSE(SettingsPages::isSettingsPage(QUrl("https://example.org/")));
}

} // namespace
