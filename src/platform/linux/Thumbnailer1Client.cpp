/*
 * Turns the service's asynchronous D-Bus traffic into one blocking call with a time limit.
 * generate() posts a request to the worker object's thread and waits on a future. The worker sends
 * Queue, files the promise under the handle that comes back, and the Ready, Error or Finished
 * signal with that handle settles it. Once the thread runs, the bus connection, the MIME types and
 * the pending map are used only there, so they need no lock. The connection is made by the first
 * request, and a failure then holds for the client's life.
 */
#include "platform/linux/Thumbnailer1Client.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <chrono>
#include <future>
#include <map>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.thumbnails.Thumbnailer1");
const QString kPath = QStringLiteral("/org/freedesktop/thumbnails/Thumbnailer1");
const QString kInterface = QStringLiteral("org.freedesktop.thumbnails.Thumbnailer1");
constexpr int kCallTimeoutMs = 1000;

using Answer = std::shared_ptr<std::promise<bool>>;

void answer(const Answer &promise, bool value)
{
    try {
        promise->set_value(value);
    } catch (const std::future_error &) {
        // already answered (Ready, then Finished)
    }
}

} // namespace

// Lives on the client's thread: every D-Bus call and signal of the service goes through it.
class ThumbnailerWorker : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailerWorker(QString address) : m_address(std::move(address)) {}
    ~ThumbnailerWorker() override
    {
        // A promise destroyed unanswered would make get() throw in its waiting caller, so those
        // left in the map are answered first.
        for (auto &[handle, promise] : m_pending)
            answer(promise, false);
        if (m_connected) QDBusConnection::disconnectFromBus(m_name);
    }

    void request(const QString &uri, const QString &mime, const QString &flavour, Answer promise)
    {
        // The first request may block here while the service starts; the caller's time limit is
        // running meanwhile.
        if (!ready() || !m_mimeTypes.contains(mime)) {
            answer(promise, false);
            return;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Queue"));
        call << QStringList{uri} << QStringList{mime} << flavour << QStringLiteral("foreground")
             << uint(0);
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, promise](QDBusPendingCallWatcher *w) {
                    w->deleteLater();
                    QDBusPendingReply<uint> reply = *w;
                    if (reply.isError()) {
                        answer(promise, false);
                        return;
                    }
                    // The handle is known only now; until the reply came, this lambda kept the
                    // promise alive.
                    m_pending[reply.value()] = promise;
                });
    }

public Q_SLOTS:
    void onReady(uint handle, const QStringList &)
    {
        // Taking the entry out makes the Finished that follows find nothing; a Finished that still
        // finds one means no preview was reported, hence false in finish().
        if (auto it = m_pending.find(handle); it != m_pending.end()) {
            answer(it->second, true);
            m_pending.erase(it);
        }
    }
    void onError(uint handle, const QStringList &, int, const QString &) { finish(handle); }
    void onFinished(uint handle) { finish(handle); }

private:
    void finish(uint handle)
    {
        if (auto it = m_pending.find(handle); it != m_pending.end()) {
            answer(it->second, false);
            m_pending.erase(it);
        }
    }

    // Connects and asks the service what it handles, once.
    bool ready()
    {
        if (m_checked) return m_available;
        // Set before the attempt, so a failure below is not tried again by later requests.
        m_checked = true;
        // A name of its own gives each client a separate connection, so closing it in the
        // destructor leaves others alone.
        m_name = QStringLiteral("kestrin-thumbnailer-") + QUuid::createUuid().toString();
        m_bus = m_address.isEmpty()
                    ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)
                    : QDBusConnection::connectToBus(m_address, m_name);
        m_connected = true;
        if (!m_bus.isConnected()) return false;
        // GetSupported starts an activatable service and fails fast when there is none.
        QDBusMessage supported = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                QStringLiteral("GetSupported"));
        const QDBusMessage reply = m_bus.call(supported, QDBus::Block, kCallTimeoutMs * 2);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return false;
        const QStringList schemes = reply.arguments().at(0).toStringList();
        const QStringList mimes = reply.arguments().at(1).toStringList();
        // The two lists run in parallel, schemes[i] belonging to mimes[i]; the shorter one sets
        // the end should their lengths differ.
        for (qsizetype i = 0; i < std::min(schemes.size(), mimes.size()); ++i)
            if (schemes[i] == QLatin1String("file")) m_mimeTypes.insert(mimes[i]);
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("Ready"), this,
                      SLOT(onReady(uint, QStringList)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("Error"), this,
                      SLOT(onError(uint, QStringList, int, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("Finished"), this,
                      SLOT(onFinished(uint)));
        m_available = true;
        return true;
    }

    QString m_address, m_name;
    // A placeholder until ready() connects, as the type has no default constructor.
    QDBusConnection m_bus{QString()};
    bool m_checked = false, m_available = false, m_connected = false;
    QSet<QString> m_mimeTypes;
    std::map<uint, Answer> m_pending;
};

struct Thumbnailer1Client::Impl
{
    QThread thread;
    ThumbnailerWorker *worker = nullptr;
};

Thumbnailer1Client::Thumbnailer1Client(const QString &busAddress) : d(std::make_unique<Impl>())
{
    d->thread.setObjectName(QStringLiteral("kestrin.thumbnailer"));
    d->worker = new ThumbnailerWorker(busAddress);
    d->worker->moveToThread(&d->thread);
    // The worker has no parent, which moveToThread() requires, and is deleted on its own thread as
    // that ends.
    QObject::connect(&d->thread, &QThread::finished, d->worker, &QObject::deleteLater);
    d->thread.start();
}

Thumbnailer1Client::~Thumbnailer1Client()
{
    // A QThread must not be destroyed while it runs, so this waits, also for a D-Bus call in
    // progress.
    d->thread.quit();
    d->thread.wait();
}

bool Thumbnailer1Client::generate(const QString &uri, const QString &mimeType,
                                  const QString &flavour, double timeout)
{
    // Shared, because after a timeout this call returns while the worker may still answer.
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> done = promise->get_future();
    ThumbnailerWorker *worker = d->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, uri, mimeType, flavour, promise] {
            worker->request(uri, mimeType, flavour, promise);
        },
        Qt::QueuedConnection);
    const auto limit = std::chrono::duration<double>(std::max(0.0, timeout));
    // Giving up cancels nothing: the service may still write the preview later.
    if (done.wait_for(limit) != std::future_status::ready) return false;
    return done.get();
}

} // namespace platform

#include "Thumbnailer1Client.moc"
