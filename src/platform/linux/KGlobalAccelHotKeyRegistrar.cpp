/*
 * Turns a hotkey into an action filed with KDE's shortcut daemon over D-Bus, and turns the
 * daemon's signal for that action back into a handler call. A registration first becomes a Qt key
 * code, then goes out as doRegister followed by setShortcut, and the keys in the last reply decide
 * between granted and taken. The blocking and the deferred registration share the key check and
 * the reading of that reply, and granted actions sit in one map under their handles. The first
 * successful handler set-up subscribes to the signal and starts removing actions left by an
 * earlier run; deferred registrations queue until that is finished.
 */
#include "platform/linux/KGlobalAccelHotKeyRegistrar.h"

#include "platform/linux/DBusCallLater.h"

#include <QChar>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <map>
#include <vector>

#include <xkbcommon/xkbcommon.h>

namespace platform::wayland {

namespace {

const QString daemonPath = QStringLiteral("/kglobalaccel");
const QString daemonInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
// Qt finds a private bus connection by this name, so opening it and closing it in the destructor
// must use the same one.
const QString connectionName = QStringLiteral("kestrin-kglobalaccel");

// setShortcut's flags: the action's owner is running (SetPresent), and the keys given are the
// ones to use rather than what the daemon's settings file remembers for the action
// (NoAutoloading): Kestrin's own settings say which combination it is.
constexpr uint setPresent = 2, noAutoloading = 4;

// Named keysyms and their Qt keys (Qt's own xkb table, for the keys a hotkey can use).
const std::map<quint32, int> &namedKeys()
{
    static const std::map<quint32, int> table = [] {
        // The table comes before the character look-up in qtKey because several of these keysyms,
        // such as Escape, Tab and Return, stand for control characters, which qtKey turns away.
        // Keypad navigation keys share the Qt key of their main-block twins: KP_Home and Home both
        // give Key_Home, and combination tells them apart by the keypad bit.
        std::map<quint32, int> t = {
            {XKB_KEY_Escape, Qt::Key_Escape},
            {XKB_KEY_Tab, Qt::Key_Tab},
            {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab},
            {XKB_KEY_BackSpace, Qt::Key_Backspace},
            {XKB_KEY_Return, Qt::Key_Return},
            {XKB_KEY_KP_Enter, Qt::Key_Enter},
            {XKB_KEY_Insert, Qt::Key_Insert},
            {XKB_KEY_Delete, Qt::Key_Delete},
            {XKB_KEY_Pause, Qt::Key_Pause},
            {XKB_KEY_Print, Qt::Key_Print},
            {XKB_KEY_Clear, Qt::Key_Clear},
            {XKB_KEY_Home, Qt::Key_Home},
            {XKB_KEY_End, Qt::Key_End},
            {XKB_KEY_Left, Qt::Key_Left},
            {XKB_KEY_Up, Qt::Key_Up},
            {XKB_KEY_Right, Qt::Key_Right},
            {XKB_KEY_Down, Qt::Key_Down},
            {XKB_KEY_Prior, Qt::Key_PageUp},
            {XKB_KEY_Next, Qt::Key_PageDown},
            {XKB_KEY_Help, Qt::Key_Help},
            {XKB_KEY_Menu, Qt::Key_Menu},
            {XKB_KEY_KP_Space, Qt::Key_Space},
            {XKB_KEY_KP_Tab, Qt::Key_Tab},
            {XKB_KEY_KP_Home, Qt::Key_Home},
            {XKB_KEY_KP_Left, Qt::Key_Left},
            {XKB_KEY_KP_Up, Qt::Key_Up},
            {XKB_KEY_KP_Right, Qt::Key_Right},
            {XKB_KEY_KP_Down, Qt::Key_Down},
            {XKB_KEY_KP_Prior, Qt::Key_PageUp},
            {XKB_KEY_KP_Next, Qt::Key_PageDown},
            {XKB_KEY_KP_End, Qt::Key_End},
            {XKB_KEY_KP_Begin, Qt::Key_Clear},
            {XKB_KEY_KP_Insert, Qt::Key_Insert},
            {XKB_KEY_KP_Delete, Qt::Key_Delete},
            {XKB_KEY_KP_Equal, Qt::Key_Equal},
            {XKB_KEY_KP_Multiply, Qt::Key_Asterisk},
            {XKB_KEY_KP_Add, Qt::Key_Plus},
            {XKB_KEY_KP_Separator, Qt::Key_Comma},
            {XKB_KEY_KP_Subtract, Qt::Key_Minus},
            {XKB_KEY_KP_Decimal, Qt::Key_Period},
            {XKB_KEY_KP_Divide, Qt::Key_Slash},
        };
        // Both sides number the function keys consecutively, so one offset serves both: n = 4 maps
        // F5 to Key_F5, and n = 34 ends at F35.
        for (int n = 0; n < 35; ++n)
            t[XKB_KEY_F1 + quint32(n)] = Qt::Key_F1 + n;
        for (int n = 0; n < 10; ++n)
            t[XKB_KEY_KP_0 + quint32(n)] = Qt::Key_0 + n;
        return t;
    }();
    return table;
}

bool isKeypad(quint32 keysym)
{
    // The keypad keysyms form one block with KP_Space lowest and KP_Equal highest; F1 follows
    // directly after it and is not counted.
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal;
}

QStringList actionId(const QString &action)
{
    // The order is the daemon's: unique component, unique action, then the two names for display.
    // removeLeftovers reads the unique action back at index 1, so the order must not change.
    return {QString::fromLatin1(KGlobalAccelHotKeyRegistrar::component), action,
            QString::fromLatin1(KGlobalAccelHotKeyRegistrar::componentName),
            QStringLiteral("Move File\u2026")};
}

QDBusConnection connectionFor(const QString &busAddress)
{
    if (busAddress.isEmpty()) return QDBusConnection::sessionBus();
    // A private connection under our own name, unlike the session bus, which is Qt's shared
    // connection and is not ours to close.
    return QDBusConnection::connectToBus(busAddress, connectionName);
}

// The keys setShortcut's reply grants, or none when it is no reply.
QList<int> grantedKeys(const QDBusMessage &reply)
{
    QList<int> granted;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return granted;
    const QVariant keys = reply.arguments().constFirst();
    // QtDBus can hand an array over still packed, as a QDBusArgument to be streamed out; the other
    // branch takes a list that is already converted.
    if (keys.canConvert<QDBusArgument>())
        keys.value<QDBusArgument>() >> granted;
    else
        granted = keys.value<QList<int>>();
    return granted;
}

void registerTypes()
{
    // The static's initializer runs once, however often this is called. Without the registration
    // QtDBus cannot marshal the key list that setShortcut sends, so each path must come through
    // here before its first such call.
    static const bool once = [] {
        qDBusRegisterMetaType<QList<int>>();
        qDBusRegisterMetaType<QList<QStringList>>();
        return true;
    }();
    (void)once;
}

} // namespace

namespace KGlobalAccelKeys {

// Looks in the table first, then falls back on the keysym's character in upper case. For example
// keysym 0x61 ('a') is not in the table, has the character 0x61, and comes out as 0x41, which is
// Key_A.
int qtKey(quint32 keysym)
{
    const auto named = namedKeys().find(keysym);
    if (named != namedKeys().end()) return named->second;
    const char32_t cp = xkb_keysym_to_utf32(keysym);
    // Space is the one character at or below 0x20 that is a usable key, and its code 0x20 is
    // already Key_Space. A keysym without a character gives 0 and ends here too.
    if (cp <= 0x20 && keysym != XKB_KEY_space) return 0; // no character, or a control one
    if (cp == 0x7f || (cp >= 0x80 && cp < 0xa0)) return 0;
    // Qt names a character key by its upper-case form (Key_A is 'A', Key_Adiaeresis is 'Ä').
    const char32_t upper = QChar::toUpper(cp);
    return int(upper);
}

// Joins the key and its modifier bits in one integer, the form in which the daemon takes and
// returns keys. Control and Shift with 'a' give 0x04000000 | 0x02000000 | 0x41 = 0x06000041.
int combination(quint32 keysym, quint32 modifiers)
{
    const int key = qtKey(keysym);
    if (!key) return 0;
    int combined = key;
    if (modifiers & HotKeyRegistrar::controlKey) combined |= int(Qt::ControlModifier);
    if (modifiers & HotKeyRegistrar::optionKey) combined |= int(Qt::AltModifier);
    if (modifiers & HotKeyRegistrar::shiftKey) combined |= int(Qt::ShiftModifier);
    if (modifiers & HotKeyRegistrar::commandKey) combined |= int(Qt::MetaModifier);
    // The keypad bit comes from the keysym, not from the caller's modifiers: KP_5 becomes Key_5
    // (0x35) with 0x20000000, so 0x20000035, which is a different combination from the 5 in the
    // number row.
    if (isKeypad(keysym)) combined |= int(Qt::KeypadModifier);
    return combined;
}

bool isKdeDesktop(const QString &currentDesktop)
{
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Compares whole entries of the colon-separated list, so "ubuntu:KDE" matches at its second
    // entry while a longer name that merely contains KDE does not. An empty variable has no
    // entries and gives false.
    for (const QString &n : names)
        if (n.trimmed().compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace KGlobalAccelKeys

// A granted registration: the name is what the daemon knows it by, and the signature and id are
// what the handler is given back.
struct Action
{
    QString name; // the action's unique name in the component
    quint32 signature, id;
};

// Receives the component's signal on the main thread.
class KGlobalAccelReceiver final : public QObject
{
    Q_OBJECT
public:
    std::function<void(const QString &, const QString &)> pressed;

public Q_SLOTS:
    // The connection in installHandler names this slot by its text signature, so a change to the
    // parameters here must be made there too, or the connection fails at run time.
    void globalShortcutPressed(const QString &componentUnique, const QString &actionUnique,
                               qlonglong timestamp)
    {
        Q_UNUSED(timestamp);
        if (pressed) pressed(componentUnique, actionUnique);
    }
};

struct KGlobalAccelHotKeyRegistrar::Impl
{
    Options options;
    std::optional<QDBusConnection> bus;
    KGlobalAccelReceiver receiver; // also the parent of the calls on their way
    // Empty until installHandler succeeds; presses that arrive before that are dropped.
    Handler handler;
    bool listening = false;
    bool removingLeftovers = false;
    std::vector<std::function<void()>> afterLeftovers; // registrations waiting for the removal
    // Holds granted registrations only: settle adds them and unregisterHotKey takes them out. The
    // signal look-up, the leftover check and the destructor all rely on it.
    std::map<quint64, Action> actions;
    quint64 nextHandle = 1;

    QDBusConnection &connection()
    {
        // Opened at first use rather than in the constructor, since the registrar can be made
        // before the application object. An empty value also tells the destructor that no bus was
        // ever used.
        if (!bus) bus = connectionFor(options.busAddress);
        return *bus;
    }

    static QDBusMessage daemonMessage(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(service), daemonPath,
                                                        daemonInterface, method);
        m.setArguments(arguments);
        return m;
    }

    void callLater(const QDBusMessage &m, int timeout,
                   std::function<void(const QDBusMessage &)> then)
    {
        dbus::callLater(connection(), m, timeout, &receiver, std::move(then));
    }

    void forget(const QString &action)
    {
        // No answer needed: calls on one connection reach the daemon in order, so a later
        // registration of the same combination comes after this removal.
        QDBusMessage m =
            daemonMessage(QStringLiteral("unregister"), {QString::fromLatin1(component), action});
        // Removing an action is no reason to start a daemon that is not running.
        m.setAutoStartService(false);
        connection().send(m);
    }

    // Protects live actions from the clean-up. registerHotKey does not queue behind it, so it may
    // have filed "hotkey-7" again while a list that still names the old "hotkey-7" is on its way.
    bool inUse(const QString &action) const
    {
        return std::any_of(actions.begin(), actions.end(),
                           [&](const auto &a) { return a.second.name == action; });
    }

    // Actions an earlier run filed and never removed; registrations asked for meanwhile wait,
    // so that no removal overtakes them.
    void removeLeftovers()
    {
        removingLeftovers = true;
        QDBusMessage m =
            daemonMessage(QStringLiteral("allActionsForComponent"),
                          {QVariant::fromValue(QStringList{QString::fromLatin1(component)})});
        callLater(m, options.callTimeout, [this](const QDBusMessage &reply) {
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
                QList<QStringList> ids;
                argument >> ids;
                for (const QStringList &id : ids)
                    if (id.size() > 1 && !inUse(id.at(1))) forget(id.at(1));
            }
            // Cleared whether or not the list could be read, so a failed request does not leave
            // the queue waiting. It is cleared before the queue runs, so a registration made from
            // one of the callbacks starts directly.
            removingLeftovers = false;
            // The queue is moved into a local first, so the loop does not walk a member that the
            // started calls could change.
            const auto waiting = std::move(afterLeftovers);
            afterLeftovers.clear();
            for (const auto &start : waiting)
                start();
        });
    }

    // The combined key for a registration, or the status that ends it first.
    std::pair<int, qint32> keyFor(quint32 keyCode, quint32 modifiers)
    {
        // A code that does not fit 16 bits is refused rather than cut down: 0x10001 would
        // otherwise pass as key 1. Keysym 0 has no Qt key and ends as noSuchKey just below.
        const quint32 keysym =
            keyCode <= 0xffff && options.keysym ? options.keysym(quint16(keyCode)) : 0;
        const int key = KGlobalAccelKeys::combination(keysym, modifiers);
        // Checked before the connection, so an unusable key does not open the bus.
        if (!key) return {0, noSuchKey};
        if (!connection().isConnected()) return {0, unavailable};
        registerTypes();
        return {key, 0};
    }

    // What the daemon's answer to setShortcut makes of the registration.
    Result settle(const QDBusMessage &set, const QString &name, int key, quint32 signature,
                  quint32 id)
    {
        if (set.type() != QDBusMessage::ReplyMessage || set.arguments().isEmpty()) {
            // doRegister may already have filed the action, so it is withdrawn rather than left
            // without an owner.
            forget(name);
            return {unavailable, std::nullopt};
        }
        // A reply alone is not success; the very key asked for must be in it. Asked for 0x04000041
        // and answered with an empty list, the registration counts as taken.
        if (!grantedKeys(set).contains(key)) {
            // Another component holds the combination: the daemon kept no key for the action.
            forget(name);
            return {taken, std::nullopt};
        }
        // Handles start at 1 and count upwards without reuse, so an old handle does not come to
        // mean a newer registration.
        const quint64 handle = nextHandle++;
        actions[handle] = Action{name, signature, id};
        return {0, handle};
    }
};

KGlobalAccelHotKeyRegistrar::KGlobalAccelHotKeyRegistrar(Options options)
    : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->receiver.pressed = [this](const QString &componentUnique, const QString &actionUnique) {
        // The subscription covers every object path of the service, so presses of other
        // components' shortcuts arrive here as well and are filtered out by name.
        if (componentUnique != QLatin1String(component) || !d->handler) return;
        for (const auto &[handle, action] : d->actions)
            if (action.name == actionUnique) {
                d->handler(action.signature, action.id);
                // Leaves at once, so the loop does not go on over the map after the handler, which
                // may have unregistered something.
                return;
            }
    };
}

KGlobalAccelHotKeyRegistrar::~KGlobalAccelHotKeyRegistrar()
{
    // Registrations still live when the process ends leave the daemon; without the
    // application object the bus is gone already, and the next run removes them.
    if (QCoreApplication::instance() && d->bus && d->bus->isConnected())
        for (const auto &[handle, action] : d->actions)
            d->forget(action.name);
    // Comes after the removals above, which still need the connection.
    if (d->bus && !d->options.busAddress.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName);
}

// Asks whether the service name has an owner, and only if it has none whether the bus could start
// it. Each question has its own callTimeout, so with the default of 3000 ms the answer can take
// about 6000 ms.
void KGlobalAccelHotKeyRegistrar::askReachable(std::function<void(bool)> done)
{
    // The application object is tested first, so that no connection is opened without one.
    if (!QCoreApplication::instance() || !d->connection().isConnected()) {
        done(false);
        return;
    }
    // The bus itself answers both questions; the daemon is not asked.
    auto busMessage = [](const QString &method, const QVariantList &arguments) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), method);
        m.setArguments(arguments);
        return m;
    };
    const QString name = QString::fromLatin1(service);
    const int timeout = d->options.callTimeout;
    d->callLater(
        busMessage(QStringLiteral("NameHasOwner"), {name}), timeout,
        [this, done = std::move(done), busMessage, name, timeout](const QDBusMessage &owned) {
            if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
                owned.arguments().constFirst().toBool()) {
                done(true);
                return;
            }
            d->callLater(
                busMessage(QStringLiteral("ListActivatableNames"), {}), timeout,
                [done, name](const QDBusMessage &activatable) {
                    done(activatable.type() == QDBusMessage::ReplyMessage &&
                         !activatable.arguments().isEmpty() &&
                         activatable.arguments().constFirst().toStringList().contains(name));
                });
        });
}

// May be called again: the subscription and the clean-up happen once, and later calls just replace
// the handler. A failed subscription leaves listening false, so the next call tries again.
qint32 KGlobalAccelHotKeyRegistrar::installHandler(Handler handler)
{
    if (!QCoreApplication::instance() || !d->connection().isConnected()) return unavailable;
    registerTypes();
    if (!d->listening) {
        // Any path: each component has its own object, named after it by the daemon.
        d->listening =
            d->connection().connect(QString::fromLatin1(service), QString(), componentInterface,
                                    QStringLiteral("globalShortcutPressed"), &d->receiver,
                                    SLOT(globalShortcutPressed(QString, QString, qlonglong)));
        if (!d->listening) return unavailable;
        d->removeLeftovers();
    }
    // Stored last, so a call that fails leaves the earlier handler in place.
    d->handler = std::move(handler);
    return 0;
}

HotKeyRegistrar::Result KGlobalAccelHotKeyRegistrar::registerHotKey(quint32 keyCode,
                                                                    quint32 modifiers,
                                                                    quint32 signature, quint32 id)
{
    const auto [key, status] = d->keyFor(keyCode, modifiers);
    if (!key) return {status, std::nullopt};

    // One deadline for both calls. With 1000 ms, a doRegister that takes 300 ms leaves 700 ms for
    // setShortcut; once the time is used up, the lower bound of 1 keeps the timeout positive.
    const QDeadlineTimer deadline(d->options.waitTimeout);
    auto wait = [&](const QDBusMessage &m) {
        return d->connection().call(m, QDBus::Block,
                                    int(std::max<qint64>(1, deadline.remainingTime())));
    };
    // The name depends on the id alone: id 7 is "hotkey-7" in each run, and registerHotKeyLater
    // must build it in the same way.
    const QString name = QStringLiteral("hotkey-") + QString::number(id);
    const QStringList action = actionId(name);
    const QDBusMessage registered =
        wait(Impl::daemonMessage(QStringLiteral("doRegister"), {QVariant::fromValue(action)}));
    if (registered.type() != QDBusMessage::ReplyMessage) return {unavailable, std::nullopt};
    const QDBusMessage set =
        wait(Impl::daemonMessage(QStringLiteral("setShortcut"),
                                 {QVariant::fromValue(action), QVariant::fromValue(QList<int>{key}),
                                  QVariant::fromValue(uint(setPresent | noAutoloading))}));
    return d->settle(set, name, key, signature, id);
}

void KGlobalAccelHotKeyRegistrar::registerHotKeyLater(quint32 keyCode, quint32 modifiers,
                                                      quint32 signature, quint32 id,
                                                      std::function<void(Result)> done)
{
    const auto [key, status] = d->keyFor(keyCode, modifiers);
    // An unusable key or a missing bus is reported before this method returns, so callers must be
    // ready for done to run inside the call.
    if (!key) {
        done({status, std::nullopt});
        return;
    }
    // Kept as a closure so that it can run now or wait in the queue. The key is captured as key =
    // key because C++17 lambdas cannot capture a structured binding by name.
    auto start = [this, key = key, signature, id, done = std::move(done)] {
        const QString name = QStringLiteral("hotkey-") + QString::number(id);
        const QStringList action = actionId(name);
        d->callLater(
            Impl::daemonMessage(QStringLiteral("doRegister"), {QVariant::fromValue(action)}),
            d->options.startTimeout,
            [this, key, signature, id, done, name, action](const QDBusMessage &registered) {
                if (registered.type() != QDBusMessage::ReplyMessage) {
                    d->forget(name); // in case the daemon files it after the limit
                    done({unavailable, std::nullopt});
                    return;
                }
                // Sent only once doRegister has been answered, with a limit of its own: by default
                // up to 8000 ms and then 3000 ms, besides any wait for the clean-up.
                d->callLater(Impl::daemonMessage(
                                 QStringLiteral("setShortcut"),
                                 {QVariant::fromValue(action), QVariant::fromValue(QList<int>{key}),
                                  QVariant::fromValue(uint(setPresent | noAutoloading))}),
                             d->options.callTimeout,
                             [this, key, signature, id, done, name](const QDBusMessage &set) {
                                 // settle files the action before done hears of it, so the handle
                                 // can be used inside the callback.
                                 done(d->settle(set, name, key, signature, id));
                             });
            });
    };
    if (d->removingLeftovers)
        d->afterLeftovers.push_back(std::move(start));
    else
        start();
}

void KGlobalAccelHotKeyRegistrar::unregisterHotKey(quint64 handle)
{
    const auto it = d->actions.find(handle);
    // An unknown or already removed handle is ignored.
    if (it == d->actions.end()) return;
    // Must come before the erase, because the name passed is a reference into the map entry.
    d->forget(it->second.name);
    d->actions.erase(it);
}

} // namespace platform::wayland

#include "KGlobalAccelHotKeyRegistrar.moc"
