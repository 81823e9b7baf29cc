/*
 * Hands out file icons, previews and named pictures from one static set of loaders, each pairing a
 * memory cache with the completions waiting per key. A request forms its key and pixel size on the
 * calling thread; `Loader::load` then answers from the cache or starts one look-up, and `finish`
 * stores the image and calls everyone who waited. Without an installed source a request is
 * answered at once with a placeholder or nothing. Clearing raises a loader's epoch, which turns
 * away answers still on their way.
 */
#include "panel/FileImages.h"

#include "platform/Dispatch.h"
#include "platform/FileImageSource.h"
#include "platform/PlaceholderImages.h"
#include "platform/Services.h"

#include <QCache>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The highest scale among the screens, 2 when there is none.
qreal screenScale()
{
    qreal scale = 0;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        for (const QScreen *screen : QGuiApplication::screens())
            scale = std::max(scale, screen->devicePixelRatio());
    return scale > 0 ? scale : 2;
}

// A cache of images by key with the look-ups under way, so that views asking for the same key
// at once share one look-up. Main thread only.
template <typename Answer> class Loader
{
public:
    using Completion = std::function<void(const Answer &)>;
    explicit Loader(int limit) : m_cache(limit) {}

    std::optional<QImage> cached(const QString &key) const
    {
        if (const QImage *image = m_cache.object(key)) return *image;
        return std::nullopt;
    }

    // Runs `lookUp` on the icon queue unless the key is cached or already being looked up;
    // `toAnswer` turns the image it gives (null: none) into the completion's answer.
    void load(const QString &key, Completion completion, std::function<QImage()> lookUp)
    {
        if (std::optional<QImage> hit = cached(key)) {
            completion(Answer(*hit));
            return;
        }
        std::vector<Completion> &waiting = m_pending[key];
        waiting.push_back(std::move(completion));
        if (waiting.size() > 1) return;
        platform::Dispatch *dispatch = platform::services().dispatch;
        if (!dispatch) {
            finish(key, m_epoch, lookUp());
            return;
        }
        platform::Queue &main = dispatch->main();
        // The tasks hold a bare `this`, so a Loader must outlive its look-ups; these live in the
        // static state. The epoch is copied now: if `clear` raises it from 0 to 1 meanwhile, the
        // answer arrives with 0 and is dropped, even when the same key has been asked for again.
        dispatch->global(platform::QoS::userInitiated)
            .async([this, &main, key, epoch = m_epoch, lookUp = std::move(lookUp)] {
                QImage image = lookUp();
                main.async(
                    [this, key, epoch, image = std::move(image)] { finish(key, epoch, image); });
            });
    }

    void clear()
    {
        m_cache.clear();
        // Completions still waiting are discarded without being called.
        m_pending.clear();
        ++m_epoch; // answers of look-ups started before are dropped
    }

private:
    void finish(const QString &key, quint64 epoch, const QImage &image)
    {
        if (epoch != m_epoch) return;
        // A null image is not stored, so the next request for the key looks it up again. The
        // insert comes before the completions, so one that asks for this key again gets a hit.
        if (!image.isNull()) m_cache.insert(key, new QImage(image));
        // The list is moved out and the key removed first, because a completion may call `load` or
        // `clear` and change the hash under the loop.
        std::vector<Completion> waiting = std::move(m_pending[key]);
        m_pending.remove(key);
        for (Completion &completion : waiting)
            completion(image.isNull() ? Answer() : Answer(image));
    }

    QCache<QString, QImage> m_cache;
    QHash<QString, std::vector<Completion>> m_pending;
    quint64 m_epoch = 0;
};

struct State
{
    Loader<QImage> icons{FileIcons::cacheLimit};
    Loader<std::optional<QImage>> thumbnails{FileThumbnails::cacheLimit};
    Loader<QImage> system{SystemImages::cacheLimit};
    Loader<QImage> generic{2};
    // The placeholders: drawn at first use, then the desktop's generic icons once loaded.
    std::optional<QImage> folder, file;
    bool placeholdersAsked = false;
};

State &state()
{
    static State s;
    return s;
}

platform::FileImageSource *source()
{
    return platform::services().fileImages;
}

void askPlaceholders()
{
    State &s = state();
    if (s.placeholdersAsked) return;
    // Stays set even if the desktop gives no icon; the drawn pictures then remain until
    // `FileIcons::clear`. Without a dispatcher the loads finish inside this call, so the drawn
    // pictures must be in place first or they would overwrite the loaded ones.
    s.placeholdersAsked = true;
    const int px = FileIcons::pixelSize();
    s.folder = platform::PlaceholderImages::folder(px);
    s.file = platform::PlaceholderImages::page(px);
    platform::FileImageSource *from = source();
    if (!from) return;
    for (bool folder : {true, false})
        s.generic.load(
            folder ? QStringLiteral("folder") : QStringLiteral("file"),
            [folder](const QImage &image) {
                if (!image.isNull()) (folder ? state().folder : state().file) = image;
            },
            [from, folder, px] { return from->genericIcon(folder, px); });
}

} // namespace

namespace FileIcons {

int pixelSize()
{
    return int(std::ceil(largestPointSize * std::max<qreal>(2, screenScale())));
}

void image(const QString &path, std::function<void(const QImage &)> completion)
{
    platform::FileImageSource *from = source();
    if (!from) {
        completion(filePlaceholder());
        return;
    }
    // The pixel size is computed in the capture, on the main thread, since the look-up may run on
    // another one and must not read the screens.
    state().icons.load(path, std::move(completion),
                       [from, path, px = pixelSize()] { return from->icon(path, px); });
}

std::optional<QImage> cached(const QString &path)
{
    return state().icons.cached(path);
}

QImage folderPlaceholder()
{
    askPlaceholders();
    // Always engaged: `askPlaceholders` fills both pictures, and `clear` resets them together with
    // the flag.
    return *state().folder;
}

QImage filePlaceholder()
{
    askPlaceholders();
    return *state().file;
}

void clear()
{
    State &s = state();
    s.icons.clear();
    // Left in place, the generic cache would hand the old icons straight back at the next
    // `askPlaceholders`.
    s.generic.clear();
    s.folder.reset();
    s.file.reset();
    s.placeholdersAsked = false;
}

} // namespace FileIcons

namespace FileThumbnails {

QString key(const QString &path, qreal size)
{
    // 36.9 becomes 36 and shares its entry; infinity and NaN become 0, as converting them to an
    // integer is undefined.
    const qint64 whole = std::isfinite(size) ? qint64(std::trunc(size)) : 0;
    return path + QLatin1Char('|') + QString::number(whole);
}

int pixelSize(qreal size)
{
    if (!std::isfinite(size) || size <= 0) return 1;
    return int(std::ceil(size * screenScale()));
}

void image(const QString &path, qreal size,
           std::function<void(const std::optional<QImage> &)> completion)
{
    platform::FileImageSource *from = source();
    if (!from) {
        completion(std::nullopt);
        return;
    }
    state().thumbnails.load(
        key(path, size), std::move(completion),
        [from, path, px = pixelSize(size)] { return from->thumbnail(path, px); });
}

std::optional<QImage> cached(const QString &path, qreal size)
{
    return state().thumbnails.cached(key(path, size));
}

void clear()
{
    state().thumbnails.clear();
}

} // namespace FileThumbnails

namespace SystemImages {

int pixelSize(qreal pointSize)
{
    if (!std::isfinite(pointSize) || pointSize <= 0) return 1;
    return int(std::ceil(pointSize * screenScale()));
}

void image(const QString &name, int pixelSize, std::function<void(const QImage &)> completion)
{
    platform::FileImageSource *from = source();
    if (!from) {
        completion(platform::PlaceholderImages::ring(pixelSize));
        return;
    }
    // The key must be built as in `cached` below, or stored images would not be found: "gear|32"
    // is one entry, "gear|64" another.
    state().system.load(name + QLatin1Char('|') + QString::number(pixelSize), std::move(completion),
                        [from, name, pixelSize] { return from->systemImage(name, pixelSize); });
}

std::optional<QImage> cached(const QString &name, int pixelSize)
{
    return state().system.cached(name + QLatin1Char('|') + QString::number(pixelSize));
}

void clear()
{
    state().system.clear();
}

} // namespace SystemImages
