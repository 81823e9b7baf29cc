#pragma once
// A short message shown by the desktop's notification server (org.freedesktop.Notifications),
// for what Kestrin has to say when none of its windows is open. Sent without waiting for an
// answer; where no server runs, nothing is shown.

#include <QDBusConnection>
#include <QString>

namespace DesktopNotification {

// Sends the notification (summary "Kestrin", the application's icon) on `bus`.
void show(const QDBusConnection &bus, const QString &body);

} // namespace DesktopNotification
