/*
 * Binds global hot keys through the desktop portal over D-Bus, without blocking the caller.
 * registerHotKeyLater() learns the portal's version, creates a session, binds one shortcut in it
 * and then reports a handle; each portal step is a request whose real answer arrives as a Response
 * signal, matched by object path. Later key presses arrive as Activated signals, which are looked
 * up among the registrations and passed to the installed handler. The state in Impl has no lock,
 * so calls and signals must share one thread.
 */
#include "platform/linux/PortalHotKeyRegistrar.h"

#include "platform/linux/DBusCallLater.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace platform::wayland {

// One shortcut as the portal passes it: an id and a dictionary (description, preferred_trigger
// going in; description, trigger_description coming back).
struct PortalShortcut
{
    QString id;
    QVariantMap info;
};

} // namespace platform::wayland

// The macro has to stand at global scope, hence the break in the namespace, and before the first
// use of the type in a QVariant.
Q_DECLARE_METATYPE(platform::wayland::PortalShortcut)

namespace platform::wayland {

// Writes the D-Bus structure (sa{sv}). The order of the fields is the wire format and must stay
// the same as in the reading operator below.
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

// Must run before a shortcut list is sent or decoded, because QtDBus finds the two operators above
// through this registration. The static local makes repeated calls cheap.
void registerTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)once;
}

// QtDBus hands over nested values of custom types still encoded, as a QDBusArgument, and these are
// decoded here. A variant that already holds the list is taken as it is, and anything else gives
// an empty list.
QList<PortalShortcut> shortcutsFrom(const QVariant &value)
{
    QList<PortalShortcut> out;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> out;
    else
        out = value.value<QList<PortalShortcut>>();
    return out;
}

// The same two cases for a dictionary: still encoded, or already a map.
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
    // Starts as "any other end", so a signal that carries no code counts as a failure and not as
    // success, which is 0.
    uint code = 2;
    QVariantMap results;
};

} // namespace

namespace PortalShortcuts {

// Builds the portal's trigger text with the modifiers in a fixed order: controlKey and shiftKey
// with the key "k" give "CTRL+SHIFT+k". Without a key name the result is empty, even if modifiers
// are set, and callers take that as "no such key".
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

// Turns a unique bus name into the form used inside request and session paths: ":1.42" becomes
// "1_42", since an object path element may hold neither a colon nor a dot.
QString senderElement(const QString &uniqueName)
{
    QString out = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
    out.replace(QLatin1Char('.'), QLatin1Char('_'));
    return out;
}

} // namespace PortalShortcuts

// Hears the answers to requests (their Response signals) on the main thread.
class PortalResponseReceiver final : public QObject
{
    Q_OBJECT
public:
    std::function<void(const QString &path, const Response &)> arrived;

public Q_SLOTS:
    // Takes the whole message and not just its arguments, because the object path is what tells
    // which request was answered.
    void response(const QDBusMessage &message)
    {
        Response r;
        const QVariantList arguments = message.arguments();
        if (arguments.size() >= 1) r.code = arguments.at(0).toUInt();
        if (arguments.size() >= 2) r.results = mapFrom(arguments.at(1));
        if (arrived) arrived(message.path(), r);
    }
};

// Receives the portal's shortcut signals on the main thread.
class PortalShortcutReceiver final : public QObject
{
    Q_OBJECT
public:
    std::function<void(const QString &session, const QString &shortcut)> activated;
    std::function<void(const QString &session, const QList<PortalShortcut> &)> changed;

public Q_SLOTS:
    // The signal's further arguments are not used; one with fewer than two is ignored.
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

// One request on its way: the paths its answer may come on, and who hears it.
struct PendingRequest
{
    // Normally one path. There are two when the portal's reply names another path than the one
    // predicted, and the answer may then come on either.
    QStringList paths;
    // Also marks the state: once finish() has taken it, it is null and the request counts as
    // answered.
    std::function<void(std::optional<Response>)> done;
    std::unique_ptr<QTimer> timer; // the longest wait for the answer, from the call's reply
};

struct Registration
{
    QString session;  // the session's object path
    QString shortcut; // the shortcut's id in it
    // The caller's own numbers, handed back to the handler at each activation.
    quint32 signature, id;
    QString trigger; // as the desktop describes what it bound
};

// The order of the members matters: calls is declared last and so destroyed first, which cuts off
// the call watchers and timer connections before the maps they work on disappear.
struct PortalHotKeyRegistrar::Impl
{
    Options options;
    QString connectionName;
    std::optional<QDBusConnection> bus;
    // Empty means not yet known; 0 means that there is no bus or that the portal gave no usable
    // answer.
    std::optional<quint32> offeredVersion;
    std::vector<std::function<void(quint32)>> versionWaiters; // non-empty while asking
    bool told = false; // the host registry heard our application id
    PortalResponseReceiver responses;
    // A request with two paths stands here twice, sharing one object.
    std::map<QString, std::shared_ptr<PendingRequest>> waiting; // by request path
    PortalShortcutReceiver receiver;
    Handler handler;
    bool listening = false;
    std::map<quint64, Registration> registrations;
    // These have no entry in registrations yet, so the destructor needs this list to close them as
    // well.
    std::set<QString> settingUp; // sessions made for a registration not yet answered
    quint64 nextHandle = 1;
    quint64 nextToken = 1;
    // Parent of the call watchers: what is still on its way when the registrar goes is dropped.
    QObject calls;

    // Opens the bus on first use. The result may be a connection that failed, so callers check
    // isConnected() before they begin.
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

    QDBusMessage message(const QString &objectPath, const QString &iface, const QString &method,
                         const QVariantList &arguments)
    {
        QDBusMessage m =
            QDBusMessage::createMethodCall(QString::fromLatin1(service), objectPath, iface, method);
        m.setArguments(arguments);
        return m;
    }

    void callLater(const QDBusMessage &m, int timeout,
                   std::function<void(const QDBusMessage &)> replied)
    {
        dbus::callLater(connection(), m, timeout, &calls, std::move(replied));
    }

    // Runs once per registrar, from fetchVersion(), which comes before each bind. The reply is
    // ignored because a portal without the registry simply answers with an error.
    void tellAppId()
    {
        if (told) return;
        told = true;
        if (options.appId.isEmpty()) return;
        // Portals before 1.19 have no registry; they know a host program by its scope, if at
        // all. Sent first on the connection, it reaches the portal before any other call.
        callLater(message(QString::fromLatin1(path), registryInterface, QStringLiteral("Register"),
                          {options.appId, QVariantMap()}),
                  startTimeout, [](const QDBusMessage &) {});
    }

    // Calls done at once when the answer is known, otherwise when the reply arrives. Without an
    // application object it answers 0 but does not store it, so a later call can still ask; a
    // failed connection is stored as 0 for good.
    void fetchVersion(std::function<void(quint32)> done)
    {
        if (offeredVersion) return done(*offeredVersion);
        if (!QCoreApplication::instance()) return done(0); // not yet: no bus to ask
        if (!connection().isConnected()) {
            offeredVersion = 0;
            return done(0);
        }
        versionWaiters.push_back(std::move(done));
        // The first waiter sends the call and later ones only join the list: three callers before
        // the reply make one Get call and are all answered from it.
        if (versionWaiters.size() > 1) return; // already asked
        tellAppId();
        callLater(
            message(QString::fromLatin1(path), QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("Get"),
                    {QString::fromLatin1(interface), QStringLiteral("version")}),
            startTimeout, [this](const QDBusMessage &reply) {
                quint32 v = 0;
                // Get wraps the property in a variant, which has to be opened first. An error or a
                // timeout leaves v at 0, below the lowest version accepted.
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    v = reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
                // The version is stored and the list emptied before a waiter runs. A waiter that
                // asks again is then answered directly and does not change the list being walked.
                offeredVersion = v;
                const auto waiters = std::move(versionWaiters);
                versionWaiters.clear();
                for (const auto &w : waiters)
                    w(v);
            });
    }

    // One counter serves both kinds of token, so the first registration uses kestrin_session_1,
    // kestrin_request_2 and then kestrin_request_3. The text becomes part of an object path, so it
    // may hold only letters, digits and underscores.
    QString token(const char *what)
    {
        return QStringLiteral("kestrin_%1_%2").arg(QLatin1String(what)).arg(nextToken++);
    }

    QString sender() { return PortalShortcuts::senderElement(connection().baseService()); }

    bool listen(const QString &requestPath)
    {
        return connection().connect(QString::fromLatin1(service), requestPath, requestInterface,
                                    QStringLiteral("Response"), &responses,
                                    SLOT(response(QDBusMessage)));
    }
    void stopListening(const QString &requestPath)
    {
        connection().disconnect(QString::fromLatin1(service), requestPath, requestInterface,
                                QStringLiteral("Response"), &responses,
                                SLOT(response(QDBusMessage)));
    }

    // The single end of a request, whether answered, failed or timed out. The paths are released
    // first, so a late or second Response finds nothing in waiting and is dropped.
    void finish(const std::shared_ptr<PendingRequest> &r, std::optional<Response> response)
    {
        for (const QString &p : r->paths) {
            stopListening(p);
            waiting.erase(p);
        }
        // Not deleted at once: this may run from the timer's own signal.
        if (r->timer) r->timer.release()->deleteLater();
        if (r->done) {
            // The callback is moved out and cleared before it runs. It may start the next request,
            // as creating a session leads to binding, and no route back here can then call it
            // twice.
            auto done = std::move(r->done);
            r->done = nullptr;
            done(std::move(response));
        }
    }

    void responded(const QString &requestPath, const Response &response)
    {
        const auto it = waiting.find(requestPath);
        if (it == waiting.end()) return;
        // Holds its own reference, because finish() erases the map entry that it points to.
        const std::shared_ptr<PendingRequest> r = it->second;
        finish(r, response);
    }

    // Makes a call that the portal answers through a Request; `done` hears the response, or
    // none when the call failed or no response came in time.
    void request(const QString &method, QVariantList arguments, QVariantMap details, int timeout,
                 std::function<void(std::optional<Response>)> done)
    {
        // The portal builds the request's path from the caller's bus name and this token, so it
        // can be predicted: ":1.42" and kestrin_request_2 give a path that ends in
        // /request/1_42/kestrin_request_2.
        const QString handleToken = token("request");
        const QString expected = QStringLiteral("/org/freedesktop/portal/desktop/request/") +
                                 sender() + QLatin1Char('/') + handleToken;
        // Listen first: the response may come before the call's own reply is read.
        if (!listen(expected)) return done(std::nullopt);
        auto r = std::make_shared<PendingRequest>();
        r->paths << expected;
        r->done = std::move(done);
        // Entered before the call goes out, for the same reason as the listening: an early answer
        // must find its request.
        waiting[expected] = r;
        details.insert(QStringLiteral("handle_token"), handleToken);
        // The options dictionary is the last argument of both methods called this way, so callers
        // pass the other arguments without it.
        arguments << details;
        callLater(
            message(QString::fromLatin1(path), QString::fromLatin1(interface), method, arguments),
            callTimeout, [this, r, expected, timeout](const QDBusMessage &reply) {
                if (!r->done) return; // answered already
                // The call itself failed, so no Response will follow and waiting for one would
                // only delay the caller.
                if (reply.type() != QDBusMessage::ReplyMessage) return finish(r, std::nullopt);
                const QString handle =
                    reply.arguments().isEmpty()
                        ? QString()
                        : reply.arguments().constFirst().value<QDBusObjectPath>().path();
                // A portal that names its requests otherwise (before version 0.9).
                if (!handle.isEmpty() && handle != expected && listen(handle)) {
                    // The predicted path is kept as well; finish() releases both.
                    r->paths << handle;
                    waiting[handle] = r;
                }
                // The wait has two stages: up to callTimeout (3000 ms) for the call's reply, then
                // the caller's timeout for the Response, which may depend on the user.
                r->timer = std::make_unique<QTimer>();
                r->timer->setSingleShot(true);
                // The request owns the timer, so a strong pointer in the timer's own connection
                // would keep both alive in a circle. With calls as the context, the connection
                // ends with the registrar.
                QObject::connect(r->timer.get(), &QTimer::timeout, &calls,
                                 [this, weak = std::weak_ptr<PendingRequest>(r)] {
                                     const std::shared_ptr<PendingRequest> r = weak.lock();
                                     if (!r) return;
                                     const QStringList paths = r->paths;
                                     finish(r, std::nullopt);
                                     // Nobody waits any more: the desktop may take down its dialog.
                                     for (const QString &p : paths)
                                         connection().send(QDBusMessage::createMethodCall(
                                             QString::fromLatin1(service), p, requestInterface,
                                             QStringLiteral("Close")));
                                 });
                r->timer->start(timeout);
            });
    }

    // Passes on the new session's path, or nothing if the request failed, timed out or was
    // cancelled. Two tokens are in play: one names the session, the other, made in request(),
    // names the request that creates it.
    void createSession(std::function<void(std::optional<QString>)> done)
    {
        const QString sessionToken = token("session");
        request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), sessionToken}}, options.sessionTimeout,
                [this, sessionToken, done = std::move(done)](std::optional<Response> r) {
                    if (!r || r->code != responseSuccess) return done(std::nullopt);
                    const QVariant handle = r->results.value(QStringLiteral("session_handle"));
                    // A text by the portal's documentation, an object path by some backends.
                    QString session = handle.canConvert<QDBusObjectPath>()
                                          ? handle.value<QDBusObjectPath>().path()
                                          : handle.toString();
                    // When the results hold no handle, the path is derived by the same rule as a
                    // request's, from the sender and the session token.
                    if (session.isEmpty())
                        session = QStringLiteral("/org/freedesktop/portal/desktop/session/") +
                                  sender() + QLatin1Char('/') + sessionToken;
                    done(session);
                });
    }

    // Closing the session is also how a shortcut is released, as each session holds just one. No
    // reply is awaited.
    void closeSession(const QString &session)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(service), session,
                                                        sessionInterface, QStringLiteral("Close"));
        // A portal that is not running has no session left to close, so it must not be started for
        // this.
        m.setAutoStartService(false);
        connection().send(m);
    }

    void listenForShortcuts()
    {
        if (listening) return;
        const QString service_ = QString::fromLatin1(service), path_ = QString::fromLatin1(path),
                      interface_ = QString::fromLatin1(interface);
        // Only this connection decides whether the registrar is listening, and a failed attempt is
        // tried again at the next call. ShortcutsChanged merely keeps the trigger texts current,
        // so its result is not checked.
        listening = connection().connect(service_, path_, interface_, QStringLiteral("Activated"),
                                         &receiver, SLOT(onActivated(QDBusMessage)));
        connection().connect(service_, path_, interface_, QStringLiteral("ShortcutsChanged"),
                             &receiver, SLOT(onShortcutsChanged(QDBusMessage)));
    }

    // Binds the combination in a session of its own (a session binds once).
    void bind(const QString &preferred, quint32 signature, quint32 id,
              std::function<void(Result)> done)
    {
        // Reports 0 with a handle on success, taken when the shortcut ended up without a trigger,
        // and unavailable when a request failed or was not answered in time.
        createSession([this, preferred, signature, id,
                       done = std::move(done)](std::optional<QString> session) mutable {
            if (!session) return done({unavailable, std::nullopt});
            settingUp.insert(*session);
            // For id 7 this is "hotkey-7". It needs to be unique only within its session, so two
            // registrations with the same id do not collide.
            const QString shortcutId = QStringLiteral("hotkey-") + QString::number(id);
            const QList<PortalShortcut> shortcuts{
                {shortcutId,
                 {{QStringLiteral("description"), QString::fromUtf8(description)},
                  {QStringLiteral("preferred_trigger"), preferred}}}};
            request(
                QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(*session)), QVariant::fromValue(shortcuts),
                 QString()},
                {}, options.bindTimeout,
                [this, session = *session, shortcutId, signature, id,
                 done = std::move(done)](std::optional<Response> r) {
                    // Done first on each outcome: from here the session is either closed below or
                    // owned by a registration, and the destructor must not find it in both places.
                    settingUp.erase(session);
                    // Cancelling is let through here: it leaves bound empty and so ends as taken,
                    // while other failures end as unavailable.
                    if (!r || (r->code != responseSuccess && r->code != responseCancelled)) {
                        closeSession(session);
                        return done({unavailable, std::nullopt});
                    }
                    QString bound;
                    if (r->code == responseSuccess)
                        for (const PortalShortcut &s :
                             shortcutsFrom(r->results.value(QStringLiteral("shortcuts"))))
                            if (s.id == shortcutId)
                                bound =
                                    s.info.value(QStringLiteral("trigger_description")).toString();
                    if (bound.isEmpty()) {
                        // Nothing to press: the desktop kept no trigger for it, or the
                        // user declined.
                        closeSession(session);
                        return done({taken, std::nullopt});
                    }
                    const quint64 handle = nextHandle++;
                    // Stored before done runs, so that the caller can already pass the handle to
                    // boundTrigger() or unregisterHotKey() from inside its callback.
                    registrations[handle] = Registration{session, shortcutId, signature, id, bound};
                    done({0, handle});
                });
        });
    }
};

// Only sets up callbacks; the bus is not touched until it is needed. Connection names are shared
// across the process, so the object's address in the name keeps two registrars from getting the
// same connection.
PortalHotKeyRegistrar::PortalHotKeyRegistrar(Options options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->connectionName = QStringLiteral("kestrin-portal-shortcuts-%1").arg(quintptr(this), 0, 16);
    d->responses.arrived = [this](const QString &requestPath, const Response &r) {
        d->responded(requestPath, r);
    };
    d->receiver.activated = [this](const QString &session, const QString &shortcut) {
        if (!d->handler) return;
        // The session path has to match as well as the shortcut id, since ids can repeat between
        // sessions.
        for (const auto &[handle, r] : d->registrations)
            if (r.session == session && r.shortcut == shortcut) {
                // Returning straight after the handler matters: it may unregister this very hot
                // key, which erases the entry the loop stands on.
                d->handler(r.signature, r.id);
                return;
            }
    };
    d->receiver.changed = [this](const QString &session, const QList<PortalShortcut> &list) {
        // The user changed the trigger in the desktop's settings.
        for (auto &[handle, r] : d->registrations) {
            // Entries that the signal does not list keep the trigger text they had.
            if (r.session != session) continue;
            for (const PortalShortcut &s : list)
                if (s.id == r.shortcut)
                    r.trigger = s.info.value(QStringLiteral("trigger_description")).toString();
        }
    };
}

// Closes bound and half-made sessions, so that the desktop releases their shortcuts. This needs an
// application object and a live bus; without them only the local state goes.
PortalHotKeyRegistrar::~PortalHotKeyRegistrar()
{
    if (QCoreApplication::instance() && d->bus && d->bus->isConnected()) {
        for (const auto &[handle, r] : d->registrations)
            d->closeSession(r.session);
        for (const QString &session : d->settingUp)
            d->closeSession(session);
    }
    // Requests still open are dropped, and their callbacks are not called.
    d->waiting.clear();
    // QtDBus keeps a named connection in its own table until it is removed by name, so dropping
    // our copy would not be enough.
    if (d->bus) QDBusConnection::disconnectFromBus(d->connectionName);
}

// Never asks the portal: it stays empty until a fetchVersion() call has ended with an answer worth
// storing.
std::optional<quint32> PortalHotKeyRegistrar::version() const
{
    return d->offeredVersion;
}

void PortalHotKeyRegistrar::fetchVersion(std::function<void(quint32)> done)
{
    d->fetchVersion(std::move(done));
}

// Returns 0 on success. A version already known to be below 1 is refused, but an unknown one is
// accepted, so this may run before the version is fetched. The handler is stored only once the
// Activated signal is connected, and a second call replaces it.
qint32 PortalHotKeyRegistrar::installHandler(Handler handler)
{
    if (d->offeredVersion && *d->offeredVersion < 1) return unavailable;
    if (!QCoreApplication::instance() || !d->connection().isConnected()) return unavailable;
    registerTypes();
    d->listenForShortcuts();
    if (!d->listening) return unavailable;
    d->handler = std::move(handler);
    return 0;
}

namespace {

QString preferredTrigger(const PortalHotKeyRegistrar::Options &options, quint32 keyCode,
                         quint32 modifiers)
{
    // The lookup takes 16 bits. A larger code is given no name, because cutting it down would pick
    // another key: 0x10005 would turn into 5.
    const QString key =
        keyCode <= 0xffff && options.keyName ? options.keyName(quint16(keyCode)) : QString();
    return PortalShortcuts::trigger(key, modifiers);
}

} // namespace

// A binding takes several answers from the portal and perhaps one from the user, so it cannot be
// finished within this call. The result only tells an unknown key from a known one;
// registerHotKeyLater() does the binding.
HotKeyRegistrar::Result PortalHotKeyRegistrar::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                              quint32, quint32)
{
    if (preferredTrigger(d->options, keyCode, modifiers).isEmpty())
        return {noSuchKey, std::nullopt};
    return {unavailable, std::nullopt};
}

void PortalHotKeyRegistrar::registerHotKeyLater(quint32 keyCode, quint32 modifiers,
                                                quint32 signature, quint32 id,
                                                std::function<void(Result)> done)
{
    const QString preferred = preferredTrigger(d->options, keyCode, modifiers);
    // Checked before the bus is used. In this case, and when the version is already known to be
    // too low, done runs before this method returns, so the caller must be ready for that.
    if (preferred.isEmpty()) return done({noSuchKey, std::nullopt});
    d->fetchVersion([this, preferred, signature, id, done = std::move(done)](quint32 v) mutable {
        if (v < 1) return done({unavailable, std::nullopt});
        // Needed here too, because a hot key can be registered before a handler is installed.
        registerTypes();
        d->bind(preferred, signature, id, std::move(done));
    });
}

// A handle that is unknown or already released is ignored. Handles are counted upwards and not
// reused, so an old one cannot hit a newer registration.
void PortalHotKeyRegistrar::unregisterHotKey(quint64 handle)
{
    const auto it = d->registrations.find(handle);
    if (it == d->registrations.end()) return;
    // The session's path lives in the entry, so the close message goes out before the erase.
    d->closeSession(it->second.session);
    d->registrations.erase(it);
}

// Gives the desktop's own description, which can differ from the combination asked for and follows
// later changes by the user. It is empty for an unknown handle.
QString PortalHotKeyRegistrar::boundTrigger(quint64 handle) const
{
    const auto it = d->registrations.find(handle);
    return it == d->registrations.end() ? QString() : it->second.trigger;
}

} // namespace platform::wayland

#include "PortalHotKeyRegistrar.moc"
