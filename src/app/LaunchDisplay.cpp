/*
 * Turns the environment and the two connection results into a choice of Qt platform, then keeps
 * the outcome for the rest of the process. The choice itself depends on nothing but the
 * Environment passed in; prepare applies it by setting QT_QPA_PLATFORM and two process-wide flags,
 * which are false until then.
 */
#include "app/LaunchDisplay.h"

#include <cstdio>
#include <cstring>

namespace LaunchDisplay {

namespace {

bool &waylandFlag()
{
    static bool flag = false;
    return flag;
}

bool &nativeFlag()
{
    static bool flag = false;
    return flag;
}

} // namespace

Decision decide(const Environment &e)
{
    Decision d;
    // Provisional: cleared below for runs that do not use X11, since the flag means X11 inside a
    // Wayland session.
    d.waylandSession = !e.waylandDisplay.isEmpty() ||
                       e.sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
    const bool chosen = e.platformArgument || !e.qpaPlatform.isEmpty();
    // A Wayland session whose compositor can be reached runs natively, with the Wayland
    // services; the user's QT_QPA_PLATFORM=xcb keeps the X11 services through XWayland.
    if (!chosen && !e.waylandDisplay.isEmpty() && e.waylandAnswers) {
        d.platform = QStringLiteral("wayland");
        d.wayland = true;
        d.waylandSession = false;
        return d;
    }
    // The prefix also accepts variants such as wayland-egl; platform stays unset, so the user's
    // value is left as it is.
    if (e.qpaPlatform.startsWith(QLatin1String("wayland"))) {
        d.wayland = true;
        d.waylandSession = false;
        return d;
    }
    if (!chosen) d.platform = QStringLiteral("xcb");
    // The user's own choice stands; only the X11 platform needs the display checked.
    const bool onX11 = !chosen || e.qpaPlatform.startsWith(QLatin1String("xcb"));
    // With QT_QPA_PLATFORM=offscreen, onX11 is false and no display is needed. With nothing chosen
    // and DISPLAY=:0 not answering, the error names :0, and platform is still xcb.
    if (onX11 && !(e.displayAnswers && !e.display.isEmpty())) {
        const QString why = e.display.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                                : QStringLiteral("the display ") + e.display +
                                                      QStringLiteral(" does not answer");
        d.error =
            QStringLiteral("kestrin: no X display (") + why +
            QStringLiteral("); Kestrin needs an X11 session, or XWayland in a Wayland session");
    }
    if (!onX11) d.waylandSession = false;
    return d;
}

// Leaves displayAnswers and waylandAnswers false; the caller must fill them in before prepare, or
// an X11 run ends in the error.
Environment current(int argc, char **argv)
{
    Environment e;
    e.qpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Comparing 10 characters takes in the equals sign, so -platform=xcb counts and -platformtheme
    // does not.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            e.platformArgument = true;
    e.display = qEnvironmentVariable("DISPLAY");
    e.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    e.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    return e;
}

Decision prepare(const Environment &environment)
{
    const Decision d = decide(environment);
    // Has to happen before the QGuiApplication is constructed, which is when Qt reads the
    // variable.
    if (d.platform) qputenv("QT_QPA_PLATFORM", d.platform->toUtf8());
    waylandFlag() = d.waylandSession;
    nativeFlag() = d.wayland;
    return d;
}

int fail(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
    return 1;
}

bool waylandSession()
{
    return waylandFlag();
}

bool nativeWayland()
{
    return nativeFlag();
}

QString waylandLogLine()
{
    return QStringLiteral(
        "hotkey: Wayland session; the global hotkey works only while an X11 window has the focus");
}

QString nativeWaylandLogLine(bool keysGrabbed)
{
    return QStringLiteral("session: Wayland; the front window comes from accessibility events, "
                          "the hotkey is ") +
           (keysGrabbed ? QStringLiteral("grabbed by the desktop's shortcut service")
                        : QStringLiteral("a desktop shortcut that runs kestrin --show-panel"));
}

QString waylandProblemTitle()
{
    return QStringLiteral("Shortcut works only while an X11 window has the focus");
}

} // namespace LaunchDisplay
