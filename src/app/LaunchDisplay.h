#pragma once
// Which display the application starts on. In a Wayland session whose compositor answers on
// WAYLAND_DISPLAY, Kestrin runs natively on Qt's wayland platform with the Wayland services.
// Elsewhere its hotkey, synthetic keys and window tracking are X11 services, so its windows go
// to the X server too (Qt's xcb platform) unless the user chose another platform; without any
// X display it says so and exits instead of letting the toolkit abort. An X11 run inside a
// Wayland session (the user chose xcb) only sees its hotkey while an X11 window has the focus,
// which the log and the hotkey problem entry say.

#include <QString>
#include <optional>

namespace LaunchDisplay {

struct Environment
{
    QString qpaPlatform;           // QT_QPA_PLATFORM
    bool platformArgument = false; // -platform on the command line
    QString display;               // DISPLAY
    bool displayAnswers = false;   // an X connection to it could be made
    QString waylandDisplay;        // WAYLAND_DISPLAY
    bool waylandAnswers = false;   // the compositor's socket takes a connection
    QString sessionType;           // XDG_SESSION_TYPE
};

struct Decision
{
    std::optional<QString> platform; // what QT_QPA_PLATFORM becomes, when we set it
    std::optional<QString> error;    // the one line printed before exiting with status 1
    bool waylandSession = false;     // X11 through XWayland in a Wayland session
    bool wayland = false;            // native Wayland: the Wayland services
};

Decision decide(const Environment &environment);

// The process's own environment and command line.
Environment current(int argc, char **argv);

// Decides for this process and applies the decision: sets the platform (for the debugging
// commands too) and remembers the Wayland session. The error is the application's to report.
Decision prepare(const Environment &environment);
// Prints the line to the standard error and answers the exit status, 1.
int fail(const QString &line);
// Whether this run is an X11 one inside a Wayland session.
bool waylandSession();
// Whether this run is a native Wayland one.
bool nativeWayland();

// "hotkey: Wayland session; the global hotkey works only while an X11 window has the focus"
QString waylandLogLine();
// "session: Wayland; the front window comes from accessibility events, the hotkey is a desktop
// shortcut that runs kestrin --show-panel", or, where the desktop's shortcut service grabs the
// keys, "... the hotkey is grabbed by the desktop's shortcut service"
QString nativeWaylandLogLine(bool keysGrabbed);
// The hotkey problem entry's title in a Wayland session.
QString waylandProblemTitle();

} // namespace LaunchDisplay
