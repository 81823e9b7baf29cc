#pragma once
// A stand-in for a desktop service on the test's private bus: its object answers on a thread of
// its own, over a connection of its own, so the client under test meets it as it would meet the
// real service, whether the client waits for the answer or goes on.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace support {

class StandInService
{
public:
    // `object` must outlive this.
    StandInService(QDBusVirtualObject &object, QString connectionName)
        : m_object(object), m_name(std::move(connectionName))
    {
    }
    ~StandInService() { stop(); }

    // Connects to the bus at `address` and moves the object to its thread; false when the bus
    // cannot be reached.
    bool connect(const QString &address)
    {
        m_connection =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_name));
        if (!m_connection->isConnected()) return false;
        m_thread.start();
        m_object.moveToThread(&m_thread);
        return true;
    }

    // Puts the object at `path`, registered from its own thread (where the bus makes its helper
    // objects), and takes the service's name; false when either is refused.
    bool start(const QString &path, const QString &service,
               QDBusConnection::VirtualObjectRegisterOption option = QDBusConnection::SingleNode)
    {
        bool registered = false;
        QMetaObject::invokeMethod(
            &m_object,
            [&] { registered = m_connection->registerVirtualObject(path, &m_object, option); },
            Qt::BlockingQueuedConnection);
        if (!registered) return false;
        m_path = path;
        return m_connection->registerService(service);
    }

    // Takes the object off the bus and ends its thread; the clients must be gone first.
    void stop()
    {
        if (m_connection) {
            if (!m_path.isEmpty())
                QMetaObject::invokeMethod(
                    &m_object,
                    [&] {
                        m_connection->unregisterObject(m_path, QDBusConnection::UnregisterTree);
                    },
                    Qt::BlockingQueuedConnection);
            m_connection.reset();
            QDBusConnection::disconnectFromBus(m_name);
        }
        m_path.clear();
        m_thread.quit();
        m_thread.wait();
    }

    QDBusConnection &connection() { return *m_connection; }

private:
    QDBusVirtualObject &m_object;
    QString m_name;
    QString m_path;
    std::unique_ptr<QDBusConnection> m_connection;
    QThread m_thread;
};

} // namespace support
