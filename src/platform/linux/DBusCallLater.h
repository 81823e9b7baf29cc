#pragma once
// One way for the desktop-service clients (KDE's shortcut daemon, the portals) to make a D-Bus
// call without waiting on the calling thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>

#include <functional>

namespace platform::dbus {

// Sends the call and hands its reply, or the error that ends it (no reply within `timeoutMs`
// among them), to `then` on the event loop of `context`'s thread. Nothing is called once
// `context` is gone.
inline void callLater(QDBusConnection connection, const QDBusMessage &message, int timeoutMs,
                      QObject *context, std::function<void(const QDBusMessage &)> then)
{
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(message, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, then = std::move(then)] {
                         watcher->deleteLater();
                         then(watcher->reply());
                     });
}

} // namespace platform::dbus
