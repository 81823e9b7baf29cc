#include "platform/linux/QtPasteboard.h"

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "platform/linux/WlrClipboardData.h"
#include "platform/linux/X11ClipboardKeeper.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <optional>

namespace platform {

namespace {

const QString uriList = QStringLiteral("text/uri-list");
const QString gnomeFiles = QStringLiteral("x-special/gnome-copied-files");
const QString mateFiles = QStringLiteral("x-special/mate-copied-files");
const QString kdeCut = QStringLiteral("application/x-kde-cutselection");
const QString secretHint = QStringLiteral("x-kde-passwordManagerHint");

// Targets of the selection protocol itself, and Qt's own image alias: no data of their own.
bool isProtocolFormat(const QString &f)
{
    return f == QLatin1String("TARGETS") || f == QLatin1String("TIMESTAMP") ||
           f == QLatin1String("MULTIPLE") || f == QLatin1String("SAVE_TARGETS") ||
           f == QLatin1String("DELETE") || f == QLatin1String("application/x-qt-image");
}

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

// Clipboard content that gives back every format's bytes exactly as they were saved.
// QMimeData::setData would turn "text/uri-list" into parsed addresses and write them out again
// (comment lines percent-encoded, bytes that are no address dropped).
// On Wayland Qt serves "text/plain" from QMimeData::text(), which prefers the UTF-8 type's
// text: where both were saved with different bytes, text() is sent to "text/plain" itself.
class RawMimeData final : public QMimeData
{
public:
    explicit RawMimeData(bool plainTextAsSaved) : m_plainTextAsSaved(plainTextAsSaved) {}
    void add(const QString &type, const QByteArray &bytes)
    {
        if (!m_types.contains(type)) {
            m_types.append(type);
            m_bytes.append(bytes);
        }
    }
    QStringList formats() const override { return m_types; }
    bool hasFormat(const QString &type) const override { return m_types.contains(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType metaType) const override
    {
        if (m_plainTextAsSaved && metaType.id() == QMetaType::QString &&
            type == QLatin1String("text/plain;charset=utf-8") &&
            m_types.contains(QLatin1String("text/plain")))
            return {};
        const qsizetype i = m_types.indexOf(type);
        return i >= 0 ? QVariant(m_bytes.at(i)) : QVariant();
    }

private:
    bool m_plainTextAsSaved = false;
    QStringList m_types;
    QList<QByteArray> m_bytes;
};

// Counts the key releases any of our windows receives.
class KeyCounter final : public QObject
{
public:
    explicit KeyCounter(std::atomic<quint64> &count) : m_count(count) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && watched && watched->isWindowType()) ++m_count;
        return false;
    }

private:
    std::atomic<quint64> &m_count;
};

} // namespace

struct QtPasteboard::Impl
{
    std::atomic<qint64> count{0};
    std::function<quint32()> owner;
    std::mutex ownerLock; // guards the two below; callers poll from background queues
    std::optional<quint32> lastOwner;
    qint64 ownerChanges = 0;
    // Qt's own count when the owner last changed: until Qt has seen that change its cached
    // contents and its server time are stale (taking the clipboard back would fail).
    std::optional<qint64> qtCountAtOwnerChange;
    qint64 qtCountBefore = 0;

    // Called off the main thread before using Qt's clipboard: waits (at most half a second)
    // for the main thread to catch up with an owner change seen here first.
    void awaitQt()
    {
        Dispatch *dispatch = services().dispatch;
        Clock *clock = services().clock;
        if (!dispatch || dispatch->isMainThread() || !clock) return;
        std::optional<qint64> mark;
        {
            std::lock_guard guard(ownerLock);
            mark = qtCountAtOwnerChange;
        }
        const double deadline = clock->uptime() + 0.5;
        while (mark && count.load() <= *mark && clock->uptime() < deadline) {
            // Qt's event loop can sleep through the clipboard events its reader thread has
            // already queued; any posted task wakes it.
            dispatch->main().async([] {});
            clock->sleep(0.01);
        }
        std::lock_guard guard(ownerLock);
        qtCountAtOwnerChange.reset();
    }
    QPointer<QClipboard> connected;
    QMetaObject::Connection connection;
    std::function<bool()> tap;

    // Off the main thread: a key into our focused window, and the wait until it has come (at
    // most 0.3 seconds), so that the write after it carries that key's serial. The key is
    // looked for only during the wait.
    void tapFirst()
    {
        Dispatch *dispatch = services().dispatch;
        Clock *clock = services().clock;
        if (!tap || !dispatch || dispatch->isMainThread() || !clock) return;
        std::atomic<quint64> keysSeen{0};
        std::unique_ptr<KeyCounter> keyWatch;
        runOnMain([&] {
            if (!QCoreApplication::instance()) return;
            keyWatch = std::make_unique<KeyCounter>(keysSeen);
            QCoreApplication::instance()->installEventFilter(keyWatch.get());
        });
        if (!keyWatch) return;
        if (tap()) {
            const double deadline = clock->uptime() + 0.3;
            while (keysSeen.load() == 0 && clock->uptime() < deadline)
                clock->sleep(0.01);
        }
        runOnMain([&] { keyWatch.reset(); });
    }

    // Main thread only: follows the clipboard's changes from the first use on.
    QClipboard *watch()
    {
        QClipboard *cb = clipboard();
        if (cb && connected != cb) {
            connected = cb;
            connection = QObject::connect(cb, &QClipboard::dataChanged, [this] { ++count; });
        }
        return cb;
    }

    // Main thread only: what the clipboard holds now, watched; null when it holds nothing.
    const QMimeData *watchedData()
    {
        QClipboard *cb = watch();
        return cb ? cb->mimeData(QClipboard::Clipboard) : nullptr;
    }
};

QtPasteboard::QtPasteboard(std::function<quint32()> owner) : d(std::make_unique<Impl>())
{
    d->owner = std::move(owner);
}

QtPasteboard::~QtPasteboard()
{
    QObject::disconnect(d->connection);
}

void QtPasteboard::setTapBeforeWrite(std::function<bool()> tap)
{
    d->tap = std::move(tap);
}

qint64 QtPasteboard::changeCount()
{
    if (!d->connected) runOnMain([&] { d->watch(); });
    qint64 changes = 0;
    if (d->owner) {
        const qint64 qtCount = d->count.load();
        const quint32 now = d->owner();
        std::lock_guard guard(d->ownerLock);
        if (d->lastOwner && *d->lastOwner != now) {
            ++d->ownerChanges;
            // Qt has seen the change once its count passes the one it had before it.
            d->qtCountAtOwnerChange = d->qtCountBefore;
        }
        d->lastOwner = now;
        d->qtCountBefore = qtCount;
        changes = d->ownerChanges;
    }
    return d->count.load() + changes;
}

PasteboardSnapshot QtPasteboard::snapshot()
{
    PasteboardSnapshot result;
    runOnMain([&] {
        const QMimeData *data = d->watchedData();
        if (!data) return;
        const QStringList formats = data->formats();
        if (formats.isEmpty()) return;
        // libfm drops a pending cut once its GNOME list is read; its KDE mark is safe to read.
        const bool cut = formats.contains(kdeCut) && data->data(kdeCut).startsWith('1');
        PasteboardItem item;
        for (const QString &format : formats) {
            if (isProtocolFormat(format)) continue;
            QByteArray bytes;
            if (cut && (format == gnomeFiles || format == mateFiles)) {
                bytes = "cut";
                for (const QUrl &url : data->urls())
                    bytes += '\n' + url.toEncoded();
            } else {
                bytes = data->data(format);
            }
            if (!bytes.isEmpty()) item.types.emplace_back(format, bytes);
        }
        if (!item.types.empty()) result.push_back(std::move(item));
    });
    return result;
}

void QtPasteboard::restore(const PasteboardSnapshot &snapshot)
{
    d->awaitQt();
    d->tapFirst();
    runOnMain([&] {
        QClipboard *cb = d->watch();
        if (!cb) return;
        cb->clear(QClipboard::Clipboard);
        if (snapshot.empty()) return;
        // The system clipboard holds one item; a snapshot from it has at most one.
        auto *data =
            new RawMimeData(QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
        for (const PasteboardItem &item : snapshot)
            for (const auto &[type, bytes] : item.types)
                data->add(type, bytes);
        cb->setMimeData(data, QClipboard::Clipboard);
    });
}

QList<QUrl> QtPasteboard::fileURLs()
{
    QList<QUrl> urls;
    d->awaitQt();
    runOnMain([&] {
        const QMimeData *data = d->watchedData();
        if (!data) return;
        // The same rule as the Wayland clipboard's: the file lists' types, a secret's hint.
        PasteboardItem item;
        for (const QString &type : {secretHint, uriList, gnomeFiles, mateFiles})
            if (data->hasFormat(type)) item.types.emplace_back(type, data->data(type));
        urls = wayland::fileURLsOf(item);
    });
    return urls;
}

void QtPasteboard::persistBeforeExit()
{
    QClipboard *cb = clipboard();
    if (!cb || !cb->ownsClipboard() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    std::vector<std::pair<std::string, std::string>> types;
    for (const PasteboardItem &item : snapshot()) {
        for (const auto &[type, bytes] : item.types) {
            // A password manager clears its secret after a while as long as it owns it; a
            // keeper of ours would hold it for ever, so a secret goes with this process.
            if (type == secretHint && bytes.trimmed() == "secret") return;
            types.emplace_back(type.toStdString(), bytes.toStdString());
        }
    }
    if (!types.empty()) x11::keepClipboard(types);
}

} // namespace platform
