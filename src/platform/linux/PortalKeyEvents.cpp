/*
 * Sends key events through the desktop portal's RemoteDesktop interface, inside a session the
 * desktop has to grant first. Consent is a chain of three portal requests, CreateSession,
 * SelectDevices and Start, each made from the answer to the one before; the last one stores the
 * session path that postKey and postText send with each event. That chain, its table of awaited
 * answers and the signal listener belong to the main thread, while posting may happen on other
 * threads and reads the session, consent and connection under one mutex. A generation counter
 * makes answers to an abandoned set-up harmless, and observers are told when the consent changes
 * or the portal's offer becomes known.
 */
#include "platform/linux/PortalKeyEvents.h"

#include "platform/linux/DBusCallLater.h"

#include "app/Log.h"
#include "platform/linux/X11KeyTable.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVariantMap>

#include <xkbcommon/xkbcommon.h>

#include <map>
#include <mutex>
#include <vector>

namespace platform::wayland {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// One bit of the portal's device mask. It is tested in what the portal offers, sent as the type to
// select, and tested again in what was granted. It is a uint so that the D-Bus argument goes out
// unsigned.
constexpr uint keyboardDevice = 1;
constexpr uint released = 0, pressed = 1;
// Evdev codes of the left modifier keys, pressed around a shortcut's key.
constexpr int leftCtrl = 29, leftShift = 42, leftAlt = 56;

// Compares whole elements of the colon-separated list, ignoring case: "KDE" and "x:kde" match,
// "KDE-like" does not.
bool isKde(const QString &desktop)
{
    return desktop.split(QLatin1Char(':')).contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
}

bool isGnome(const QString &desktop)
{
    return desktop.split(QLatin1Char(':')).contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

// Reads a session path sent either as an object path or as a plain string. A missing value gives
// an empty string, which start() turns into a refusal.
QString sessionHandle(const QVariant &value)
{
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

// Hears the portal's signals on the main thread: the answers to our requests and the end of
// the session.
class PortalListener final : public QObject
{
    Q_OBJECT
public:
    // Set by requestConsent right after the listener is made. Both get the whole message, because
    // its path tells which request or session the signal belongs to.
    std::function<void(const QDBusMessage &)> onResponse, onClosed;

public Q_SLOTS:
    // The slot takes the raw message, so it can be connected by name to a signal whatever its
    // arguments; the SLOT() strings in Impl must match these two signatures.
    void response(const QDBusMessage &message)
    {
        if (onResponse) onResponse(message);
    }
    void closed(const QDBusMessage &message)
    {
        if (onClosed) onClosed(message);
    }
};

struct PortalKeyEvents::Impl
{
    Options options;
    QString desktop;
    // Holds this object's address in hex, so two live objects get separate bus connections and
    // closing one leaves the other's alone.
    const QString connectionName =
        QStringLiteral("kestrin-remote-desktop-%1").arg(quintptr(this), 0, 16);

    // Not recursive: bus(), grantedSession() and setConsent() lock it themselves, so none of them
    // may be called with it held.
    mutable std::mutex mutex; // the state below, read from the posting threads
    Consent consent;
    QString session; // the granted session's object path; empty while none
    // Empty until the portal has answered or the call has failed; after that the value is kept and
    // the question is not asked again.
    std::optional<bool> offered;
    bool askedOffered = false; // the question is on its way
    std::optional<QDBusConnection> connection;
    std::unique_ptr<QObject> quitGuard; // its end disconnects the quit handler
    bool finished = false;              // shut down: no connection is made again

    // Taken before `mutex` where both are needed. It also guards `context` and `keymap`, which are
    // made on first use while text is being posted.
    std::mutex postMutex; // one key sequence at a time, so two posters' keys never interleave
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;

    // Main thread only.
    std::unique_ptr<PortalListener> listener;
    // The function to run for each request whose Response is still awaited. An entry is added
    // before the call goes out and taken out before its function runs, so an answer is heard once.
    std::map<QString, std::function<void(uint, const QVariantMap &)>> waiting; // request path
    quint64 generation = 0; // a new request or an end makes older answers void
    int tokens = 0;
    // Kept apart from `session` so that posting threads cannot see a session before the desktop
    // has granted it.
    QString pendingSession; // the session being set up, not yet granted
    std::vector<std::function<void()>> observers;
    // Lives on the main thread for the life of this object: the offer's question is asked and
    // answered there, and a question still queued when this object goes is dropped with it.
    std::unique_ptr<QObject> mainContext;

    // Connects on first use and hands out the same connection afterwards. Session, requests and
    // key events must share it, since the portal ties a session to the connection that created it.
    QDBusConnection bus()
    {
        std::lock_guard lock(mutex);
        // No connection was made under this name, so what is returned is disconnected and calls on
        // it fail instead of opening the bus again after shutdown.
        if (finished) return QDBusConnection(QStringLiteral("kestrin-remote-desktop-gone"));
        if (!connection) {
            connection =
                options.busAddress.isEmpty()
                    ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)
                    : QDBusConnection::connectToBus(options.busAddress, connectionName);
            // The session and the connection go before the application object does.
            if (QCoreApplication *app = QCoreApplication::instance()) {
                quitGuard = std::make_unique<QObject>();
                // The first use may come from a posting thread; moving the guard makes the quit
                // handler run on the application's thread, where shutdown() belongs.
                quitGuard->moveToThread(app->thread());
                QObject::connect(app, &QCoreApplication::aboutToQuit, quitGuard.get(),
                                 [this] { shutdown(); });
            }
        }
        return *connection;
    }

    // Main thread: closes the session and the connection; nothing is posted afterwards.
    void shutdown()
    {
        mainContext.reset();
        if (listener) {
            // Sessions are closed while `finished` is still false, because closeSession() gets its
            // connection from bus().
            closeSession(grantedSession());
            closeSession(pendingSession);
            pendingSession.clear();
            listener.reset();
        }
        // Locked only now, since the calls above take the same mutex.
        std::lock_guard lock(mutex);
        finished = true;
        session.clear();
        // Written directly and not through setConsent(), so observers are not called while the
        // object is going away.
        consent.state = Consent::State::off;
        if (!connection) return;
        // Our own reference goes first; disconnectFromBus() then drops the one Qt keeps under the
        // name. A second shutdown, from the destructor after the application has quit, returns
        // before this.
        connection.reset();
        QDBusConnection::disconnectFromBus(connectionName);
    }

    // The caller's element in a request path: ":1.42" loses its colon and becomes "1_42".
    QString senderPart()
    {
        QString sender = bus().baseService();
        if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
        return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    // The counter is not reset between set-ups, so a late Response to an old request cannot match
    // the path of a new one.
    QString nextToken() { return QStringLiteral("kestrin%1").arg(++tokens); }

    void tellObservers()
    {
        const auto copy = observers; // an observer may add another
        for (const auto &observer : copy)
            observer();
    }

    // Main thread: asks the portal whether it offers a keyboard, without waiting for it.
    void askOffered()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << remoteDesktop << QStringLiteral("AvailableDeviceTypes");
        dbus::callLater(
            bus(), get, options.callTimeout, mainContext.get(), [this](const QDBusMessage &reply) {
                // The property arrives wrapped in a variant holding a bit mask: 3 & 1 is 1, a
                // keyboard is offered; 2 & 1 is 0, it is not. An error or an empty reply counts as
                // not offered.
                const bool yes =
                    reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                    (qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant().toUInt() &
                     keyboardDevice);
                if (!yes && reply.type() == QDBusMessage::ErrorMessage)
                    Log::write(QStringLiteral("keys: no remote desktop from the "
                                              "portal (%1)")
                                   .arg(reply.errorMessage()));
                {
                    std::lock_guard lock(mutex);
                    offered = yes;
                }
                // Outside the lock, as an observer may well call offered() or consent(), which
                // take it.
                tellObservers();
            });
    }

    // Any state but granted drops the session path in the same locked step, so a poster cannot
    // pick up a path whose grant has ended. Leaving out `reason` clears the one from an earlier
    // refusal.
    void setConsent(Consent::State state, const QString &reason = {})
    {
        {
            std::lock_guard lock(mutex);
            consent.state = state;
            consent.reason = reason;
            if (state != Consent::State::granted) session.clear();
        }
        tellObservers();
    }

    // Ends a set-up that failed at any step. The half-made session is closed too, so the desktop
    // does not keep one nobody will use.
    void refuse(const QString &reason)
    {
        Log::write(QStringLiteral("keys: remote desktop not granted: ") + reason);
        closeSession(pendingSession);
        pendingSession.clear();
        setConsent(Consent::State::refused, reason);
    }

    // Does nothing for an empty path, so callers need not check whether a session exists. The
    // Closed signal is disconnected before Close is sent, so that our own closing is not taken for
    // the desktop's.
    void closeSession(const QString &path)
    {
        if (path.isEmpty()) return;
        QDBusConnection c = bus();
        c.disconnect(portalService, path, sessionInterface, QStringLiteral("Closed"),
                     listener.get(), SLOT(closed(QDBusMessage)));
        c.send(QDBusMessage::createMethodCall(portalService, path, sessionInterface,
                                              QStringLiteral("Close")));
    }

    // Calls a portal method that answers through a request object, whose Response signal is
    // heard before the call is made (the portal may answer at once).
    void request(const QString &method, QList<QVariant> arguments, QVariantMap details,
                 std::function<void(uint, const QVariantMap &)> answer)
    {
        const QString token = nextToken();
        details.insert(QStringLiteral("handle_token"), token);
        arguments.append(details);
        // The path is worked out from the sender and the token before the call: sender ":1.42" and
        // token "kestrin2" give ".../request/1_42/kestrin2".
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(senderPart(), token);
        QDBusConnection c = bus();
        c.connect(portalService, path, requestInterface, QStringLiteral("Response"), listener.get(),
                  SLOT(response(QDBusMessage)));
        waiting[path] = std::move(answer);
        QDBusMessage call =
            QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktop, method);
        call.setArguments(arguments);
        // Kept to tell, when the reply comes, whether this set-up is still the current one.
        const quint64 asked = generation;
        dbus::callLater(c, call, options.callTimeout, listener.get(),
                        [this, path, asked](const QDBusMessage &message) {
                            // This reply only names the request object; the result itself comes
                            // with the Response signal. A reply of another type than an object
                            // path counts as an error as well.
                            const QDBusPendingReply<QDBusObjectPath> reply = message;
                            if (!reply.isError()) {
                                // A portal older than the token names a request path of its
                                // own: its answer comes there.
                                const QString given = reply.value().path();
                                const auto found = waiting.find(path);
                                // Nothing to move when the portal used the expected path, or when
                                // the Response came before this reply and has already taken the
                                // entry.
                                if (given == path || given.isEmpty() || found == waiting.end())
                                    return;
                                // Taken out before forget() erases the entry that holds it.
                                auto answer = std::move(found->second);
                                forget(path);
                                bus().connect(portalService, given, requestInterface,
                                              QStringLiteral("Response"), listener.get(),
                                              SLOT(response(QDBusMessage)));
                                waiting[given] = std::move(answer);
                                return;
                            }
                            // The entry goes even when the set-up is outdated; only the refusal is
                            // held back, because it would overwrite the state of a newer request.
                            forget(path);
                            if (asked != generation) return;
                            refuse(QStringLiteral("The desktop's portal did not answer (%1).")
                                       .arg(reply.error().message()));
                        });
    }

    void forget(const QString &path)
    {
        waiting.erase(path);
        bus().disconnect(portalService, path, requestInterface, QStringLiteral("Response"),
                         listener.get(), SLOT(response(QDBusMessage)));
    }

    // Finds the waiting function by the signal's path. It is moved out and the entry erased before
    // it runs, because it may make the next request and so change the map.
    void responded(const QDBusMessage &message)
    {
        const auto found = waiting.find(message.path());
        if (found == waiting.end()) return;
        auto answer = std::move(found->second);
        forget(message.path());
        const QList<QVariant> args = message.arguments();
        // The Response carries a code and a map of results. A message without arguments would read
        // as code 0 with no results, and the steps that need a result check for it.
        const uint code = args.value(0).toUInt();
        QVariantMap results;
        if (args.size() > 1) results = qdbus_cast<QVariantMap>(args.at(1));
        answer(code, results);
    }

    // Whether the request's answer still matters, and refuses on a code other than success.
    bool accepted(quint64 asked, uint code)
    {
        if (asked != generation) return false;
        if (code == 0) return true;
        refuse(code == 1 ? QStringLiteral("The remote desktop request was declined.")
                         : QStringLiteral("The desktop could not start a remote desktop session."));
        return false;
    }

    // Starts a new set-up. Raising the generation first makes answers still under way for an
    // earlier one fail accepted().
    void start()
    {
        const quint64 asked = ++generation;
        setConsent(Consent::State::asking);
        Log::write(QStringLiteral("keys: asking the desktop for a remote desktop session"));
        // The session's token is drawn before request() draws its own: in the first set-up the
        // session gets "kestrin1" and the CreateSession request "kestrin2".
        QVariantMap create{{QStringLiteral("session_handle_token"), nextToken()}};
        request(QStringLiteral("CreateSession"), {}, create,
                [this, asked](uint code, const QVariantMap &results) {
                    if (!accepted(asked, code)) return;
                    pendingSession = sessionHandle(results.value(QStringLiteral("session_handle")));
                    if (pendingSession.isEmpty())
                        return refuse(QStringLiteral("The desktop named no session."));
                    // Heard from here on, so a session the desktop closes during the set-up is
                    // noticed as well.
                    bus().connect(portalService, pendingSession, sessionInterface,
                                  QStringLiteral("Closed"), listener.get(),
                                  SLOT(closed(QDBusMessage)));
                    const QVariant handle = QVariant::fromValue(QDBusObjectPath(pendingSession));
                    request(QStringLiteral("SelectDevices"), {handle},
                            {{QStringLiteral("types"), QVariant::fromValue(keyboardDevice)}},
                            [this, asked, handle](uint code, const QVariantMap &) {
                                if (!accepted(asked, code)) return;
                                // Start shows the desktop's consent dialog, where it has one.
                                request(QStringLiteral("Start"), {handle, QString()}, {},
                                        [this, asked](uint code, const QVariantMap &results) {
                                            if (!accepted(asked, code)) return;
                                            granted(results);
                                        });
                            });
                });
    }

    void granted(const QVariantMap &results)
    {
        // A result without "devices" counts as a keyboard grant. With 2, for pointer only, 2 & 1
        // is 0 and the session is refused and closed.
        const uint devices = results.value(QStringLiteral("devices"), keyboardDevice).toUInt();
        if (!(devices & keyboardDevice))
            return refuse(QStringLiteral("The desktop granted no keyboard."));
        {
            std::lock_guard lock(mutex);
            // Stored before the state becomes granted; until then grantedSession() still returns
            // nothing, so no poster sees a grant without a path.
            session = pendingSession;
        }
        pendingSession.clear();
        Log::write(QStringLiteral("keys: remote desktop session started"));
        setConsent(Consent::State::granted);
    }

    // Handles both the session being set up, which ends as refused, and the granted one, which
    // ends as ended. A signal for any other path is ignored.
    void closedByDesktop(const QDBusMessage &message)
    {
        QString current;
        {
            std::lock_guard lock(mutex);
            current = session;
        }
        if (message.path() == pendingSession) {
            ++generation; // the set-up's answers no longer matter
            pendingSession.clear();
            Log::write(QStringLiteral("keys: the desktop closed the remote desktop session"));
            setConsent(Consent::State::refused,
                       QStringLiteral("The desktop closed the remote desktop session."));
            return;
        }
        if (current.isEmpty() || message.path() != current) return;
        bus().disconnect(portalService, current, sessionInterface, QStringLiteral("Closed"),
                         listener.get(), SLOT(closed(QDBusMessage)));
        Log::write(QStringLiteral("keys: the desktop closed the remote desktop session"));
        setConsent(Consent::State::ended,
                   QStringLiteral("The desktop ended the remote desktop session."));
    }

    // One key event; false when the portal did not take it.
    bool notify(const QString &path, const QString &method, int code, uint state)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktop, method);
        // The portal's argument order: session, options, code, state. The code goes out signed and
        // the state unsigned, which is why keysyms are cast to int by the caller.
        call << QVariant::fromValue(QDBusObjectPath(path)) << QVariantMap() << code << state;
        // Blocks the posting thread for up to callTimeout. A key with two modifiers makes six such
        // calls, one after the other.
        return bus().call(call, QDBus::Block, options.callTimeout).type() ==
               QDBusMessage::ReplyMessage;
    }

    // Checks state and path under one lock. The copy lets callers go on without the mutex; if the
    // session ends meanwhile, the portal's error makes notify() return false.
    QString grantedSession() const
    {
        std::lock_guard lock(mutex);
        return consent.state == Consent::State::granted ? session : QString();
    }

    // Whether the session's layout types the keysym (at the first or the shifted level); the
    // desktop drops keysyms it does not have.
    bool onLayout(xkb_keysym_t sym)
    {
        if (!context) {
            context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
            // Null names take the XKB_DEFAULT_* environment variables, then the library's
            // defaults. If compiling fails, the context stays set, so it is not tried again for
            // each character.
            if (context)
                keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
        }
        if (!keymap) return true; // cannot tell: let the desktop decide
        const xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
        const xkb_keycode_t max = xkb_keymap_max_keycode(keymap);
        for (xkb_keycode_t k = min; k <= max; ++k)
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t *syms = nullptr;
                // Looks only at the first layout, levels 0 and 1: "a" and "A" are found on one
                // key, but a character that needs a third level is not.
                const int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, level, &syms);
                for (int i = 0; i < n; ++i)
                    if (syms[i] == sym) return true;
            }
        return false;
    }

    ~Impl()
    {
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }
};

PortalKeyEvents::PortalKeyEvents() : PortalKeyEvents(Options{}) {}

PortalKeyEvents::PortalKeyEvents(Options options) : d(std::make_unique<Impl>())
{
    // Only settings are stored here; the bus is not touched until the offer or consent is asked
    // for.
    d->options = std::move(options);
    d->desktop = d->options.desktop.isEmpty() ? qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                                              : d->options.desktop;
    d->consent.desktop = desktopName(d->desktop);
    d->consent.asksEachSession = asksEachSession(d->desktop);
}

PortalKeyEvents::~PortalKeyEvents()
{
    d->shutdown();
}

// The name to show for the desktop: "ubuntu:GNOME" gives "GNOME", and a list with neither known
// name gives its first element, so "sway:wlroots" gives "sway".
QString PortalKeyEvents::desktopName(const QString &currentDesktop)
{
    if (isGnome(currentDesktop)) return QStringLiteral("GNOME");
    if (isKde(currentDesktop)) return QStringLiteral("KDE");
    return currentDesktop.section(QLatin1Char(':'), 0, 0);
}

bool PortalKeyEvents::asksEachSession(const QString &currentDesktop)
{
    // KDE answers at once; GNOME's portal (version 1) keeps no grant from one session to the
    // next, and an unknown desktop may do the same.
    return !isKde(currentDesktop);
}

// Returns at once. The first call puts the question and gives no value; later calls give the kept
// answer once it is there, and observers are told when that happens.
std::optional<bool> PortalKeyEvents::offered()
{
    QCoreApplication *app = QCoreApplication::instance();
    {
        std::lock_guard lock(d->mutex);
        if (d->offered || d->askedOffered || d->finished) return d->offered;
        if (!app) return std::nullopt; // not yet: no bus to ask
        // Set under the lock, so two threads calling at the same moment put the question once.
        d->askedOffered = true;
        d->mainContext = std::make_unique<QObject>();
        d->mainContext->moveToThread(app->thread());
    }
    if (QThread::currentThread() == app->thread())
        d->askOffered();
    else
        QMetaObject::invokeMethod(
            d->mainContext.get(), [this] { d->askOffered(); }, Qt::QueuedConnection);
    return std::nullopt;
}

bool PortalKeyEvents::postKey(quint16 virtualKey, quint64 flags)
{
    std::lock_guard post(d->postMutex);
    const QString session = d->grantedSession();
    // An X keycode, with 0 for a virtual key the table does not have.
    const quint8 code = x11::keycodeForVirtualKey(virtualKey);
    if (session.isEmpty() || !code) return false;
    std::vector<int> mods;
    // One press even when both flags are set, so Ctrl is not pressed or released twice.
    if (flags & (flagCommand | flagControl)) mods.push_back(leftCtrl); // Command is Ctrl here
    if (flags & flagOption) mods.push_back(leftAlt);
    if (flags & flagShift) mods.push_back(leftShift);
    const QString method = QStringLiteral("NotifyKeyboardKeycode");
    bool ok = true;
    // The call stands before `&& ok`, here and below, so an earlier failure does not skip later
    // events.
    for (int mod : mods)
        ok = d->notify(session, method, mod, pressed) && ok;
    // X keycodes are evdev codes plus 8: 58 becomes 50. With Command and Shift the order is 29,
    // 42, 50 down, then 50, 42, 29 up.
    const int evdev = int(code) - 8;
    ok = d->notify(session, method, evdev, pressed) && ok;
    // Every key pressed is released again, also after a failure: a modifier left down would
    // change every key the user types next.
    ok = d->notify(session, method, evdev, released) && ok;
    for (auto mod = mods.rbegin(); mod != mods.rend(); ++mod)
        ok = d->notify(session, method, *mod, released) && ok;
    return ok;
}

// Types each character by its keysym, without modifiers. False can mean that part of the text was
// typed, so repeating the whole text after it may type characters twice.
bool PortalKeyEvents::postText(const QString &text)
{
    std::lock_guard post(d->postMutex);
    const QString session = d->grantedSession();
    if (session.isEmpty()) return false;
    const QString method = QStringLiteral("NotifyKeyboardKeysym");
    bool all = true;
    // Whole code points, so a character outside the basic plane is one keysym and not two
    // surrogates.
    for (const char32_t c : text.toUcs4()) {
        const xkb_keysym_t sym = xkb_utf32_to_keysym(c);
        // A character that cannot be typed is left out and the rest still goes through; the result
        // tells that something is missing.
        if (sym == XKB_KEY_NoSymbol || !d->onLayout(sym)) {
            all = false;
            continue;
        }
        all = d->notify(session, method, int(sym), pressed) && all;
        all = d->notify(session, method, int(sym), released) && all;
    }
    return all;
}

bool PortalKeyEvents::available() const
{
    return !d->grantedSession().isEmpty();
}

// A copy taken under the lock, so state and reason belong together and may be read from any
// thread.
std::optional<KeyEvents::Consent> PortalKeyEvents::consent() const
{
    std::lock_guard lock(d->mutex);
    return d->consent;
}

// Main thread. Does nothing while a request is under way or granted; after a refusal, an end or
// off it starts a fresh set-up.
void PortalKeyEvents::requestConsent()
{
    const Consent::State state = consent()->state;
    if (state == Consent::State::asking || state == Consent::State::granted) return;
    // Made on the first request and kept for later ones; it must exist before start(), which
    // connects signals to it.
    if (!d->listener) {
        d->listener = std::make_unique<PortalListener>();
        d->listener->onResponse = [this](const QDBusMessage &m) { d->responded(m); };
        d->listener->onClosed = [this](const QDBusMessage &m) { d->closedByDesktop(m); };
    }
    d->start();
}

// Main thread. Without a listener consent was not asked for, so there is nothing to end. It also
// cancels a request still being answered and turns a refused or ended state back to off.
void PortalKeyEvents::endConsent()
{
    if (!d->listener) return;
    // Raised before anything is closed, so answers still on their way neither grant nor refuse
    // afterwards.
    ++d->generation;
    // Read before setConsent(), which clears the stored path.
    const QString session = d->grantedSession();
    d->closeSession(session);
    d->closeSession(d->pendingSession);
    d->pendingSession.clear();
    if (consent()->state == Consent::State::off) return;
    Log::write(QStringLiteral("keys: remote desktop session ended by the user"));
    d->setConsent(Consent::State::off);
}

// Main thread. Observers stay for the life of this object and hear no value; they read consent()
// or offered() themselves. An empty function is ignored, as calling it would throw.
void PortalKeyEvents::observeConsent(std::function<void()> onChange)
{
    if (onChange) d->observers.push_back(std::move(onChange));
}

} // namespace platform::wayland

#include "PortalKeyEvents.moc"
