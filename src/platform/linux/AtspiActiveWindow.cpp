/*
 * Tracks the desktop's active window from AT-SPI events, and searches the accessibility tree when
 * no event has named one yet. start() opens a private bus connection, attaches the signal receiver
 * and asks the registry for events. Each window or state signal then becomes a WindowRef and goes
 * through Impl::changed(), which updates the state under the mutex and tells observers when the
 * process differs. Queries share that state, the pid cache and the connection; until start() has
 * connected, requests return empty messages and lookups find nothing.
 */
#include "platform/linux/AtspiActiveWindow.h"

#include "platform/linux/AtspiReplies.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <mutex>
#include <vector>

namespace platform::atspi {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Used both on the registry, where its children are the applications, and on each application,
// where it carries the application's name.
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kDBus = QStringLiteral("org.freedesktop.DBus");
// Short: the scan runs while the user waits for the panel, and a hung application must not
// hold it up.
constexpr int requestTimeoutMs = 300;

// Receives the bus's signals on the main thread and hands them to the tracker.
class EventReceiver final : public QObject
{
    Q_OBJECT
public:
    // The slots call these three unchecked, so all must be set before any signal is connected.
    std::function<void(const QDBusMessage &, bool)> onWindow; // true: activate
    std::function<void(const QDBusMessage &)> onState;
    std::function<void(const QString &)> onGone;

public Q_SLOTS:
    void activate(const QDBusMessage &m) { onWindow(m, true); }
    void deactivate(const QDBusMessage &m) { onWindow(m, false); }
    void stateChanged(const QDBusMessage &m) { onState(m); }
    void nameOwnerChanged(const QString &name, const QString &, const QString &now)
    {
        // An empty new owner means the name has left the bus; a name gained or handed over is
        // ignored.
        if (now.isEmpty()) onGone(name);
    }
};

} // namespace

struct AtspiActiveWindow::Impl
{
    // Not recursive, and call() takes it through connection(): making a request while holding it
    // would deadlock.
    std::mutex mutex; // guards everything below but the receiver
    std::optional<QDBusConnection> bus;
    bool started = false;
    ActiveWindowState state;
    // Bus name to process id. Entries go when the name leaves the bus.
    QHash<QString, qint32> pids;
    std::vector<std::function<void(const WindowRef &)>> observers;
    std::unique_ptr<EventReceiver> receiver; // main thread

    std::optional<QDBusConnection> connection()
    {
        std::lock_guard lock(mutex);
        return bus;
    }

    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &args)
    {
        // Works on a copy of the connection, so the mutex is free while the request blocks.
        const auto c = connection();
        if (!c) return {};
        // Our own windows' accessible objects answer on the main thread: asked from there, they
        // could answer only once the request had timed out, with the main thread stalled till
        // then (each time one of our windows gains or loses the keyboard).
        if (service != kDBus && isOwn(service)) return {};
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(args);
        return c->call(m, QDBus::Block, requestTimeoutMs);
    }

    // True only on the main thread. call() must exempt kDBus from this test, because pidOf()
    // itself asks the bus daemon through call() and the two would otherwise recurse without end.
    bool isOwn(const QString &busName)
    {
        QCoreApplication *app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread() &&
               pidOf(busName) == qint32(QCoreApplication::applicationPid());
    }

    qint32 pidOf(const QString &busName)
    {
        {
            std::lock_guard lock(mutex);
            if (auto it = pids.constFind(busName); it != pids.constEnd()) return *it;
        }
        const QDBusMessage reply = call(kDBus, QStringLiteral("/org/freedesktop/DBus"), kDBus,
                                        QStringLiteral("GetConnectionUnixProcessID"), {busName});
        // Zero stands for an unknown process and is not cached, so the next lookup asks again.
        if (!ok(reply)) return 0;
        const qint32 pid = qint32(reply.arguments().at(0).toUInt());
        std::lock_guard lock(mutex);
        pids.insert(busName, pid);
        return pid;
    }

    QString name(const QString &busName, const QString &path)
    {
        const QDBusMessage reply = call(busName, path, kProperties, QStringLiteral("Get"),
                                        {kAccessible, QStringLiteral("Name")});
        // Properties.Get wraps its value in a variant, hence the double unwrapping. A failed
        // request and an empty name look the same to the caller.
        return ok(reply) ? reply.arguments().at(0).value<QDBusVariant>().variant().toString()
                         : QString();
    }

    WindowRef windowFrom(const QDBusMessage &m)
    {
        WindowRef w{m.service(), m.path(), 0, {}};
        // For our own windows on the main thread the pid still resolves, since the bus daemon
        // answers that, but the title stays empty because call() declines to ask.
        w.pid = pidOf(w.bus);
        w.title = name(w.bus, w.path);
        return w;
    }

    void changed(const WindowRef &w, bool active)
    {
        std::optional<WindowRef> before, after;
        std::vector<std::function<void(const WindowRef &)>> toTell;
        {
            std::lock_guard lock(mutex);
            before = state.current();
            if (active)
                state.activated(w);
            else
                state.deactivated(w);
            after = state.current();
            // Only a change of process is reported: going from process 10 to 20, or from no window
            // to 10, tells the observers; another window of 10, or no active window at all, does
            // not.
            if (after && (!before || before->pid != after->pid)) toTell = observers;
        }
        // Runs on a copy with the mutex released, so an observer may call back into the tracker.
        for (const auto &o : toTell)
            o(*after);
    }

    // Toolkits send only the events some client has asked the registry for.
    void registerEvents(QDBusConnection &c)
    {
        for (const char *event :
             {"window:activate", "window:deactivate", "object:state-changed:active"}) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                QStringLiteral("RegisterEvent"));
            m.setArguments({QString::fromLatin1(event)});
            const QDBusMessage reply = c.call(m, QDBus::Block, 1000);
            if (reply.type() == QDBusMessage::ErrorMessage) {
                // Newer registries take the properties to cache and the application too.
                m.setArguments({QString::fromLatin1(event), QStringList(), QString()});
                // The second reply is not checked. With a silent registry, three events at two
                // tries of 1000 ms each hold start() for about six seconds.
                c.call(m, QDBus::Block, 1000);
            }
        }
    }

    // The first top-level of any application in state ACTIVE.
    std::optional<WindowRef> scan()
    {
        // Walks registry, applications, then their top-levels, skipping whatever fails to answer;
        // an application that hangs on GetChildren costs one 300 ms timeout.
        const QDBusMessage apps =
            call(kRegistry, kRootPath, kAccessible, QStringLiteral("GetChildren"), {});
        if (!ok(apps)) return std::nullopt;
        for (const auto &[bus, path] : refList(apps.arguments().at(0))) {
            const QDBusMessage windows =
                call(bus, path, kAccessible, QStringLiteral("GetChildren"), {});
            if (!ok(windows)) continue;
            for (const auto &[wbus, wpath] : refList(windows.arguments().at(0))) {
                const QDBusMessage s =
                    call(wbus, wpath, kAccessible, QStringLiteral("GetState"), {});
                if (!ok(s) || !hasState(stateMask(s.arguments().at(0)), stateActive)) continue;
                // The result is not stored in the state, so current() scans again until an event
                // arrives.
                return WindowRef{wbus, wpath, pidOf(wbus), name(wbus, wpath)};
            }
        }
        return std::nullopt;
    }
};

AtspiActiveWindow::AtspiActiveWindow() : d(std::make_shared<Impl>()) {}

AtspiActiveWindow::~AtspiActiveWindow()
{
    std::optional<QDBusConnection> c;
    {
        std::lock_guard lock(d->mutex);
        c = d->bus;
        // Cleared first, so later requests return at once instead of using a closing connection.
        d->bus.reset();
    }
    d->receiver.reset(); // its signal connections go with it
    if (c) QDBusConnection::disconnectFromBus(c->name());
}

void AtspiActiveWindow::start()
{
    {
        std::lock_guard lock(d->mutex);
        // One attempt per object: a later call returns here even if the first found no bus.
        if (d->started) return;
        d->started = true;
    }
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 1500);
        if (ok(reply)) address = reply.arguments().at(0).toString();
    }
    if (address.isEmpty()) return;
    QDBusConnection c =
        QDBusConnection::connectToBus(address, QStringLiteral("kestrin-a11y-events"));
    if (!c.isConnected()) {
        QDBusConnection::disconnectFromBus(c.name());
        return;
    }
    {
        std::lock_guard lock(d->mutex);
        // Set before the handlers are connected, since they make their own requests through it.
        d->bus = c;
    }
    // The receiver's slots run on the thread that creates it, so start() belongs on the main
    // thread.
    d->receiver = std::make_unique<EventReceiver>();
    // Impl owns the receiver and the receiver owns these lambdas; a shared pointer here would form
    // a cycle and keep Impl alive forever.
    const std::weak_ptr<Impl> weak = d;
    d->receiver->onWindow = [weak](const QDBusMessage &m, bool active) {
        if (auto impl = weak.lock()) impl->changed(impl->windowFrom(m), active);
    };
    d->receiver->onState = [weak](const QDBusMessage &m) {
        auto impl = weak.lock();
        if (!impl || m.arguments().size() < 2) return;
        if (m.arguments().at(0).toString() != QLatin1String("active")) return;
        const bool active = m.arguments().at(1).toInt() != 0;
        // Only top-levels: a toolkit also marks inner panes of the active window.
        const QDBusMessage role =
            impl->call(m.service(), m.path(), kAccessible, QStringLiteral("GetRole"), {});
        // When the role cannot be read, the event is let through rather than dropped.
        if (ok(role)) {
            const uint r = role.arguments().at(0).toUInt();
            if (r != roleFrame && r != roleDialog && r != roleWindow && r != roleFileChooser &&
                r != roleAlert)
                return;
        }
        impl->changed(impl->windowFrom(m), active);
    };
    d->receiver->onGone = [weak](const QString &name) {
        auto impl = weak.lock();
        if (!impl) return;
        // Observers are not told when an application goes away.
        std::lock_guard lock(impl->mutex);
        impl->state.applicationGone(name);
        impl->pids.remove(name);
    };
    const QString window = QStringLiteral("org.a11y.atspi.Event.Window");
    // Empty service and path match any sender. Connecting comes before registerEvents(), so no
    // event is missed once toolkits start sending.
    c.connect(QString(), QString(), window, QStringLiteral("Activate"), d->receiver.get(),
              SLOT(activate(QDBusMessage)));
    c.connect(QString(), QString(), window, QStringLiteral("Deactivate"), d->receiver.get(),
              SLOT(deactivate(QDBusMessage)));
    c.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
              QStringLiteral("StateChanged"), d->receiver.get(), SLOT(stateChanged(QDBusMessage)));
    c.connect(kDBus, QStringLiteral("/org/freedesktop/DBus"), kDBus,
              QStringLiteral("NameOwnerChanged"), d->receiver.get(),
              SLOT(nameOwnerChanged(QString, QString, QString)));
    d->registerEvents(c);
}

std::optional<WindowRef> AtspiActiveWindow::current()
{
    {
        std::lock_guard lock(d->mutex);
        // Copied under the lock, which must be released before scan() makes its requests.
        if (d->state.current()) return d->state.current();
    }
    return d->scan();
}

void AtspiActiveWindow::observe(std::function<void(const WindowRef &)> observer)
{
    // The observer is not told of the present window, only of later changes, and there is no way
    // to remove it.
    std::lock_guard lock(d->mutex);
    d->observers.push_back(std::move(observer));
}

QString AtspiActiveWindow::applicationName(const QString &bus)
{
    return d->name(bus, kRootPath);
}

std::vector<std::pair<QString, qint32>> AtspiActiveWindow::applications()
{
    std::vector<std::pair<QString, qint32>> out;
    const QDBusMessage apps =
        d->call(kRegistry, kRootPath, kAccessible, QStringLiteral("GetChildren"), {});
    if (!ok(apps)) return out;
    // Applications whose process cannot be determined are left out.
    for (const auto &[bus, path] : refList(apps.arguments().at(0)))
        if (const qint32 pid = d->pidOf(bus)) out.emplace_back(bus, pid);
    return out;
}

std::optional<ActiveWindow> AtspiActiveWindow::facts()
{
    const auto w = current();
    // A window with an unknown process counts as no answer.
    if (!w || w->pid <= 0) return std::nullopt;
    ActiveWindow out;
    out.pid = w->pid;
    out.title = w->title;
    return out;
}

} // namespace platform::atspi

#include "AtspiActiveWindow.moc"
