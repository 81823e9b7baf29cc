/*
 * Builds one Notify call for the desktop's notification service and sends it on the given bus, or
 * does nothing when that bus is not connected.
 */
#include "app/DesktopNotification.h"

#include "platform/PlatformNames.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace DesktopNotification {

void show(const QDBusConnection &bus, const QString &body)
{
    if (!bus.isConnected()) return;
    // QtDBus derives the message signature from the C++ types, hence the casts below: Notify takes
    // an unsigned replaces_id, where 0 replaces nothing, and a signed expire_timeout.
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString text = PlatformNames::onScreen(body, QString());
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default).
    notify << QStringLiteral("Kestrin") << quint32(0) << QStringLiteral("app.kestrin.Kestrin")
           << QStringLiteral("Kestrin") << text << QStringList() << QVariantMap() << qint32(-1);
    bus.send(notify);
}

} // namespace DesktopNotification
