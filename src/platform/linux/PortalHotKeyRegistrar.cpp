#include "platform/linux/PortalHotKeyRegistrar.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace platform::wayland {

// One shortcut as the portal passes it: an id and a dictionary (description, preferred_trigger
// going in; description, trigger_description coming back).
struct PortalShortcut
{
    QString id;
    QVariantMap info;
};

} // namespace platform::wayland

Q_DECLARE_METATYPE(platform::wayland::PortalShortcut)

namespace platform::wayland {

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.info;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.info;
    argument.endStructure();
    return argument;
}

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");

// Method calls are answered at once (the answer proper comes as a Response signal); the bus
// may first have to start the portal.
constexpr int callTimeout = 3000, startTimeout = 8000;

// The Request responses: 0 success, 1 the user cancelled, 2 any other end.
constexpr uint responseSuccess = 0, responseCancelled = 1;

void registerTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)once;
}

QList<PortalShortcut> shortcutsFrom(const QVariant &value)
{
    QList<PortalShortcut> out;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> out;
    else
        out = value.value<QList<PortalShortcut>>();
    return out;
}

QVariantMap mapFrom(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>()) {
        QVariantMap out;
        value.value<QDBusArgument>() >> out;
        return out;
    }
    return value.toMap();
}

struct Response
{
    uint code = 2;
    QVariantMap results;
};

} // namespace

namespace PortalShortcuts {

QString trigger(const QString &keyName, quint32 modifiers)
{
    if (keyName.isEmpty()) return {};
    QStringList parts;
    if (modifiers & HotKeyRegistrar::controlKey) parts << QStringLiteral("CTRL");
    if (modifiers & HotKeyRegistrar::optionKey) parts << QStringLiteral("ALT");
    if (modifiers & HotKeyRegistrar::shiftKey) parts << QStringLiteral("SHIFT");
    if (modifiers & HotKeyRegistrar::commandKey) parts << QStringLiteral("LOGO");
    parts << keyName;
    return parts.join(QLatin1Char('+'));
}

QString senderElement(const QString &uniqueName)
{
    QString out = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
    out.replace(QLatin1Char('.'), QLatin1Char('_'));
    return out;
}

} // namespace PortalShortcuts

// Collects Response signals on its own thread, where they arrive while the main thread waits.
class PortalResponseWaiter final : public QObject
{
    Q_OBJECT
public:
    std::optional<Response> waitFor(const QStringList &paths, int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        std::optional<Response> found;
        m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const QString &p : paths) {
                const auto it = m_responses.find(p);
                if (it == m_responses.end()) continue;
                found = it->second;
                return true;
            }
            return false;
        });
        for (const QString &p : paths)
            m_responses.erase(p);
        return found;
    }

public Q_SLOTS:
    void response(const QDBusMessage &message)
    {
        Response r;
        const QVariantList arguments = message.arguments();
        if (arguments.size() >= 1) r.code = arguments.at(0).toUInt();
        if (arguments.size() >= 2) r.results = mapFrom(arguments.at(1));
        {
            std::lock_guard lock(m_mutex);
            m_responses[message.path()] = r;
        }
        m_arrived.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<QString, Response> m_responses;
};

// Receives the portal's shortcut signals on the main thread.
class PortalShortcutReceiver final : public QObject
{
    Q_OBJECT
public:
    std::function<void(const QString &session, const QString &shortcut)> activated;
    std::function<void(const QString &session, const QList<PortalShortcut> &)> changed;

public Q_SLOTS:
    void onActivated(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2 || !activated) return;
        activated(arguments.at(0).value<QDBusObjectPath>().path(), arguments.at(1).toString());
    }
    void onShortcutsChanged(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2 || !changed) return;
        changed(arguments.at(0).value<QDBusObjectPath>().path(), shortcutsFrom(arguments.at(1)));
    }
};

struct Registration
{
    QString session;  // the session's object path
    QString shortcut; // the shortcut's id in it
    quint32 signature, id;
    QString trigger; // as the desktop describes what it bound
};

struct PortalHotKeyRegistrar::Impl
{
    Options options;
    QString connectionName;
    std::optional<QDBusConnection> bus;
    std::optional<quint32> offeredVersion;
    bool told = false; // the host registry heard our application id
    QThread waiterThread;
    std::unique_ptr<PortalResponseWaiter> waiter;
    PortalShortcutReceiver receiver;
    Handler handler;
    bool listening = false;
    std::map<quint64, Registration> registrations;
    quint64 nextHandle = 1;
    quint64 nextToken = 1;

    QDBusConnection &connection()
    {
        if (bus) return *bus;
        // A connection of its own: the host registry must hear the application id before the
        // connection makes any other portal call.
        bus = options.busAddress.isEmpty()
                  ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)
                  : QDBusConnection::connectToBus(options.busAddress, connectionName);
        return *bus;
    }

    QDBusMessage call(const QString &objectPath, const QString &iface, const QString &method,
                      const QVariantList &arguments, int timeout)
    {
        QDBusMessage m =
            QDBusMessage::createMethodCall(QString::fromLatin1(service), objectPath, iface, method);
        m.setArguments(arguments);
        return connection().call(m, QDBus::Block, timeout);
    }

    void tellAppId()
    {
        if (told) return;
        told = true;
        if (options.appId.isEmpty()) return;
        // Portals before 1.19 have no registry; they know a host program by its scope, if at all.
        call(QString::fromLatin1(path), registryInterface, QStringLiteral("Register"),
             {options.appId, QVariantMap()}, startTimeout);
    }

    quint32 version()
    {
        if (offeredVersion) return *offeredVersion;
        if (!QCoreApplication::instance() || !connection().isConnected()) return 0;
        tellAppId();
        const QDBusMessage reply =
            call(QString::fromLatin1(path), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QString::fromLatin1(interface), QStringLiteral("version")},
                 startTimeout);
        quint32 v = 0;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            v = reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
        offeredVersion = v;
        return v;
    }

    PortalResponseWaiter &responses()
    {
        if (!waiter) {
            waiter = std::make_unique<PortalResponseWaiter>();
            waiterThread.setObjectName(QStringLiteral("kestrin.portal-responses"));
            waiter->moveToThread(&waiterThread);
            waiterThread.start();
        }
        return *waiter;
    }

    QString token(const char *what)
    {
        return QStringLiteral("kestrin_%1_%2").arg(QLatin1String(what)).arg(nextToken++);
    }

    QString sender() { return PortalShortcuts::senderElement(connection().baseService()); }

    bool listen(const QString &requestPath)
    {
        return connection().connect(QString::fromLatin1(service), requestPath, requestInterface,
                                    QStringLiteral("Response"), &responses(),
                                    SLOT(response(QDBusMessage)));
    }
    void stopListening(const QString &requestPath)
    {
        connection().disconnect(QString::fromLatin1(service), requestPath, requestInterface,
                                QStringLiteral("Response"), waiter.get(),
                                SLOT(response(QDBusMessage)));
    }

    // Makes a call that the portal answers through a Request; the response, or none when the
    // call failed or no response came in time.
    std::optional<Response> request(const QString &method, QVariantList arguments,
                                    QVariantMap options, int timeout)
    {
        const QString handleToken = token("request");
        const QString expected = QStringLiteral("/org/freedesktop/portal/desktop/request/") +
                                 sender() + QLatin1Char('/') + handleToken;
        // Listen first: the response may come before the call's own reply is read.
        if (!listen(expected)) return std::nullopt;
        options.insert(QStringLiteral("handle_token"), handleToken);
        arguments << options;
        const QDBusMessage reply = call(QString::fromLatin1(path), QString::fromLatin1(interface),
                                        method, arguments, callTimeout);
        QStringList paths{expected};
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
            // A portal that names its requests otherwise (before version 0.9).
            if (!handle.isEmpty() && handle != expected && listen(handle)) paths << handle;
        }
        std::optional<Response> response;
        if (reply.type() == QDBusMessage::ReplyMessage)
            response = responses().waitFor(paths, timeout);
        for (const QString &p : paths)
            stopListening(p);
        if (!response && reply.type() == QDBusMessage::ReplyMessage)
            // Nobody waits any more: the desktop may take down its dialog.
            for (const QString &p : paths) {
                QDBusMessage close = QDBusMessage::createMethodCall(
                    QString::fromLatin1(service), p, requestInterface, QStringLiteral("Close"));
                connection().send(close);
            }
        return response;
    }

    std::optional<QString> createSession()
    {
        const QString sessionToken = token("session");
        const std::optional<Response> r = request(
            QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), sessionToken}}, options.sessionTimeout);
        if (!r || r->code != responseSuccess) return std::nullopt;
        const QVariant handle = r->results.value(QStringLiteral("session_handle"));
        // A text by the portal's documentation, an object path by some of its backends.
        QString session = handle.canConvert<QDBusObjectPath>()
                              ? handle.value<QDBusObjectPath>().path()
                              : handle.toString();
        if (session.isEmpty())
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender() +
                      QLatin1Char('/') + sessionToken;
        return session;
    }

    void closeSession(const QString &session)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(service), session,
                                                        sessionInterface, QStringLiteral("Close"));
        m.setAutoStartService(false);
        connection().send(m);
    }

    void listenForShortcuts()
    {
        if (listening) return;
        const QString service_ = QString::fromLatin1(service), path_ = QString::fromLatin1(path),
                      interface_ = QString::fromLatin1(interface);
        listening = connection().connect(service_, path_, interface_, QStringLiteral("Activated"),
                                         &receiver, SLOT(onActivated(QDBusMessage)));
        connection().connect(service_, path_, interface_, QStringLiteral("ShortcutsChanged"),
                             &receiver, SLOT(onShortcutsChanged(QDBusMessage)));
    }
};

PortalHotKeyRegistrar::PortalHotKeyRegistrar(Options options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->connectionName = QStringLiteral("kestrin-portal-shortcuts-%1").arg(quintptr(this), 0, 16);
    d->receiver.activated = [this](const QString &session, const QString &shortcut) {
        if (!d->handler) return;
        for (const auto &[handle, r] : d->registrations)
            if (r.session == session && r.shortcut == shortcut) {
                d->handler(r.signature, r.id);
                return;
            }
    };
    d->receiver.changed = [this](const QString &session, const QList<PortalShortcut> &list) {
        // The user changed the trigger in the desktop's settings.
        for (auto &[handle, r] : d->registrations) {
            if (r.session != session) continue;
            for (const PortalShortcut &s : list)
                if (s.id == r.shortcut)
                    r.trigger = s.info.value(QStringLiteral("trigger_description")).toString();
        }
    };
}

PortalHotKeyRegistrar::~PortalHotKeyRegistrar()
{
    if (QCoreApplication::instance() && d->bus && d->bus->isConnected())
        for (const auto &[handle, r] : d->registrations)
            d->closeSession(r.session);
    if (d->waiter) {
        d->waiterThread.quit();
        d->waiterThread.wait();
        d->waiter.reset();
    }
    if (d->bus) QDBusConnection::disconnectFromBus(d->connectionName);
}

quint32 PortalHotKeyRegistrar::version()
{
    return d->version();
}

qint32 PortalHotKeyRegistrar::installHandler(Handler handler)
{
    if (d->version() < 1) return unavailable;
    registerTypes();
    d->listenForShortcuts();
    if (!d->listening) return unavailable;
    d->handler = std::move(handler);
    return 0;
}

HotKeyRegistrar::Result PortalHotKeyRegistrar::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                              quint32 signature, quint32 id)
{
    const QString key =
        keyCode <= 0xffff && d->options.keyName ? d->options.keyName(quint16(keyCode)) : QString();
    const QString preferred = PortalShortcuts::trigger(key, modifiers);
    if (preferred.isEmpty()) return {noSuchKey, std::nullopt};
    if (d->version() < 1) return {unavailable, std::nullopt};
    registerTypes();

    const std::optional<QString> session = d->createSession();
    if (!session) return {unavailable, std::nullopt};

    // A session binds once, so each registration has its own.
    const QString shortcutId = QStringLiteral("hotkey-") + QString::number(id);
    const QList<PortalShortcut> shortcuts{
        {shortcutId,
         {{QStringLiteral("description"), QString::fromUtf8(description)},
          {QStringLiteral("preferred_trigger"), preferred}}}};
    const std::optional<Response> r = d->request(
        QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(*session)), QVariant::fromValue(shortcuts), QString()},
        {}, d->options.bindTimeout);
    if (!r || (r->code != responseSuccess && r->code != responseCancelled)) {
        d->closeSession(*session);
        return {unavailable, std::nullopt};
    }
    QString bound;
    if (r->code == responseSuccess)
        for (const PortalShortcut &s : shortcutsFrom(r->results.value(QStringLiteral("shortcuts"))))
            if (s.id == shortcutId)
                bound = s.info.value(QStringLiteral("trigger_description")).toString();
    if (bound.isEmpty()) {
        // Nothing to press: the desktop kept no trigger for it, or the user declined.
        d->closeSession(*session);
        return {taken, std::nullopt};
    }
    const quint64 handle = d->nextHandle++;
    d->registrations[handle] = Registration{*session, shortcutId, signature, id, bound};
    return {0, handle};
}

void PortalHotKeyRegistrar::unregisterHotKey(quint64 handle)
{
    const auto it = d->registrations.find(handle);
    if (it == d->registrations.end()) return;
    d->closeSession(it->second.session);
    d->registrations.erase(it);
}

QString PortalHotKeyRegistrar::boundTrigger(quint64 handle) const
{
    const auto it = d->registrations.find(handle);
    return it == d->registrations.end() ? QString() : it->second.trigger;
}

} // namespace platform::wayland

#include "PortalHotKeyRegistrar.moc"
