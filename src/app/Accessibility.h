#pragma once
// Sends the user to the Accessibility privacy settings when the permission is missing.

#include <QString>

namespace Accessibility {

inline const QString settingsURL =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

// The bound on the system-wide read made while asking for trust, in seconds.
constexpr double trustProbeTimeout = 0.25;

// Does nothing when already trusted or when no accessibility service is installed.
void requestTrust();

} // namespace Accessibility
