/*
 * Checks how the launch code picks a Qt platform from the environment it is handed. Each row of a
 * table pairs an Environment, filled by a small helper, with the Decision that decide() should
 * return: the platform to set, the error text and two Wayland flags. The values are passed in
 * rather than read from the process, so the outcome does not depend on the desktop running the
 * tests.
 */
#include "app/LaunchDisplay.h"

#include <gtest/gtest.h>

namespace {

using LaunchDisplay::Environment;

TEST(LaunchDisplay, StartsOnX11AndSaysWhatIsMissingWithoutIt)
{
    const auto env = [](QString platform, QString display, bool answers, QString wayland = {},
                        QString session = {}, bool waylandAnswers = true) {
        Environment e;
        // A compositor can answer only if a display name is given, so the default of true still
        // becomes false in the plain terminal row.
        e.waylandAnswers = waylandAnswers && !wayland.isEmpty();
        e.qpaPlatform = platform;
        e.display = display;
        e.displayAnswers = answers;
        e.waylandDisplay = wayland;
        e.sessionType = session;
        return e;
    };
    const QString noDisplay = "kestrin: no X display (DISPLAY is not set); Kestrin needs an X11 "
                              "session, or XWayland in a Wayland session";
    const struct
    {
        const char *what;
        Environment environment;
        // An empty platform means decide() leaves the choice alone, as when the user picked one.
        // An empty error means the launch can go on.
        std::optional<QString> platform, error;
        // Compared with waylandSession, while native is compared with wayland. No row expects
        // both: with wayland-0 answering and nothing chosen, only native is true.
        bool wayland;
        bool native = false;
    } cases[] = {
        {"an X11 session", env("", ":0", true), "xcb", std::nullopt, false},
        {"a Wayland session with XWayland", env("", ":0", true, "wayland-0"), "wayland",
         std::nullopt, false, true},
        {"a Wayland session without XWayland", env("", "", false, "wayland-0"), "wayland",
         std::nullopt, false, true},
        {"a compositor that does not answer, with XWayland",
         env("", ":0", true, "wayland-9", {}, false), "xcb", std::nullopt, true},
        {"a compositor that does not answer, without XWayland",
         env("", "", false, "wayland-9", {}, false), "xcb", noDisplay, true},
        {"a Wayland session told by its type only", env("", ":1", true, {}, "wayland"), "xcb",
         std::nullopt, true},
        {"X11 chosen in a Wayland session", env("xcb", ":0", true, "wayland-0"), std::nullopt,
         std::nullopt, true},
        {"wayland chosen by the user", env("wayland", "", false), std::nullopt, std::nullopt,
         false, true},
        {"a plain terminal", env("", "", false), "xcb", noDisplay, false},
        {"a display that does not answer", env("", ":7", false), "xcb",
         "kestrin: no X display (the display :7 does not answer); Kestrin needs an X11 session, or "
         "XWayland in a Wayland session",
         false},
        {"xcb chosen by the user", env("xcb", "", false), std::nullopt, noDisplay, false},
        {"another platform chosen by the user", env("offscreen", "", false, "wayland-0"),
         std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const LaunchDisplay::Decision d = LaunchDisplay::decide(c.environment);
        EXPECT_EQ(d.platform, c.platform);
        EXPECT_EQ(d.error, c.error);
        EXPECT_EQ(d.waylandSession, c.wayland);
        EXPECT_EQ(d.wayland, c.native);
    }
    // The same values give xcb in the plain terminal row, so the argument flag alone makes the
    // difference here.
    Environment argument = env("", "", false);
    argument.platformArgument = true; // -platform offscreen on the command line
    EXPECT_EQ(LaunchDisplay::decide(argument).platform, std::nullopt);
}

} // namespace
