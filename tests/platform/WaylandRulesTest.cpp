// The Wayland session's plain rules: which window the accessibility events leave active, the key-free
// location-field rules per toolkit, and which activation tokens are passed on.
#include "platform/linux/AtspiActiveWindow.h"
#include "platform/linux/AtspiDialogLocation.h"
#include "platform/linux/WaylandWindowSystem.h"

#include <gtest/gtest.h>

namespace {

using platform::LocationField;
using platform::atspi::ActiveWindowState;
using platform::atspi::WindowRef;

TEST(ActiveWindowState, TheLastActivatedWindowUntilItIsDeactivatedOrItsApplicationGoes)
{
    // Editor and dialog share the bus name and the process and differ in object path and title, so
    // telling them apart takes more than the application. The panel is on another connection.
    const WindowRef editor{":1.5", "/org/a11y/atspi/accessible/3", 10, "Notes"};
    const WindowRef dialog{":1.5", "/org/a11y/atspi/accessible/9", 10, "Save File"};
    const WindowRef panel{":1.8", "/org/a11y/atspi/accessible/1", 20, "Kestrin"};
    ActiveWindowState state;
    EXPECT_FALSE(state.current());
    state.activated(editor);
    state.activated(dialog);
    // The editor's deactivation arrives after the dialog's activation: the dialog stays.
    state.deactivated(editor);
    ASSERT_TRUE(state.current());
    EXPECT_EQ(state.current()->title, "Save File");
    state.activated(panel);
    // The current window itself is deactivated this time, so the state empties; it doesn't fall
    // back to the dialog that was active before.
    state.deactivated(panel);
    EXPECT_FALSE(state.current()) << "nothing is active until the next event or the scan";
    state.activated(dialog);
    // The panel's connection ends while the dialog is current. Only the loss of the current
    // window's own connection, ":1.5" below, clears the state.
    state.applicationGone(":1.8");
    EXPECT_EQ(state.current(), dialog);
    state.applicationGone(":1.5");
    EXPECT_FALSE(state.current());
}

TEST(AtspiDialogLocation, WithoutKeysEachToolkitTakesThePathThroughAccessibility)
{
    using C = LocationField::Confirm;
    // Each row gives the toolkit and the kind of dialog, then the expected rules. The same toolkit
    // can differ by kind: GTK 3 opens through its "show_location" action, while its Save dialog
    // takes the path without one. An unknown toolkit, the empty name, gets the keyed rules.
    const struct
    {
        const char *toolkit;
        bool isSave;
        bool postsKey;
        const char *showAction;
        C confirm;
        bool keepsFileName;
    } cases[] = {
        {"GTK 3", false, false, "show_location", C::activateField, false},
        {"GTK 3", true, false, "", C::activateField, true},
        {"GTK 4", true, false, "", C::pressConfirmButton, true},
        // No key-free route: the keyed rules stand, and the jump ends at its first key.
        {"GTK 4", false, true, "", C::returnKey, false},
        {"Qt 6", true, false, "", C::pressConfirmButton, true},
        {"Qt 5", false, false, "", C::pressConfirmButton, false},
        {"", true, true, "", C::returnKey, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.toolkit) + (c.isSave ? " Save" : " Open"));
        const LocationField f = platform::AtspiDialogLocation::withoutKeys(c.toolkit, c.isSave);
        EXPECT_EQ(f.postsKey, c.postsKey);
        EXPECT_EQ(f.showAction, QString::fromLatin1(c.showAction));
        EXPECT_EQ(f.confirm, c.confirm);
        EXPECT_EQ(f.keepsFileName, c.keepsFileName);
        // Without a key to open a location field, a Save dialog has to take the whole path in its
        // name field. This covers the GTK 3, GTK 4 and Qt 6 Save rows; the unknown toolkit posts a
        // key and is left out.
        if (c.isSave && !c.postsKey) {
            EXPECT_TRUE(f.nameFieldTakesPath);
        }
    }
}

TEST(WaylandWindowSystem, OnlyPlausibleActivationTokensArePassedOn)
{
    EXPECT_TRUE(platform::wayland::isPlausibleActivationToken("kwin-42_9f3a"));
    // The longest token accepted: 256 characters pass and 257, in the list below, do not.
    EXPECT_TRUE(platform::wayland::isPlausibleActivationToken(QString(256, 'a')));
    // Besides the length, an empty token, a space, a line break, a tab and a letter outside ASCII
    // each rule a token out.
    for (const QString &bad : {QString(), QString(257, 'a'), QStringLiteral("a b"),
                               QStringLiteral("x\ny"), QStringLiteral("tök"), QStringLiteral("a\tb")})
        EXPECT_FALSE(platform::wayland::isPlausibleActivationToken(bad)) << bad.toStdString();
}

} // namespace
