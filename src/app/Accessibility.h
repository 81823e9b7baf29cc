#pragma once
// Asks for the accessibility permission: on this desktop that is the accessibility bus, which
// Kestrin can turn on itself; the settings page opens only where that did not work.

#include <QString>
#include <functional>

namespace Accessibility {

inline const QString settingsURL =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

// The bound on the system-wide read made while asking for trust, in seconds.
constexpr double trustProbeTimeout = 0.25;

// Does nothing when already trusted or when no accessibility service is installed.
void requestTrust();

// Turns the desktop's own "accessibility at login" setting on where it has one (GNOME and its
// kin); false where it has none or that failed.
bool keepOnAtLogin();

// The buttons' form: requestTrust(), then `keepOn` to keep the bus on at every login (false
// where the desktop has no such setting); the sentence says what happened.
QString grant(const std::function<bool()> &keepOn);

} // namespace Accessibility
