/*
 * Draws two kinds of picture, file images and tinted system images, without waiting for them to
 * load. A change to what must be loaded raises the view's generation counter and queues a load;
 * each answer carries the generation it was started for and is dropped when that is no longer
 * current. Painting uses whatever is at hand and keeps the scaled, shadowed or tinted result until
 * its source picture, size or colour changes.
 */
#include "panel/FileImageView.h"

#include "panel/FileImages.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"

#include <QPainter>
#include <QPointer>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace {

// Runs `run` on the main queue once the property writes in progress are done, so that a view
// created with several bindings starts one task with all of them; without a dispatcher, now.
template <typename View> void startSoon(View *view, quint64 generation, void (View::*run)(quint64))
{
    platform::Dispatch *dispatch = platform::services().dispatch;
    if (!dispatch) {
        (view->*run)(generation);
        return;
    }
    QPointer<View> guard(view);
    // Each property write queues its own call: three writes in a row queue generations 1, 2 and 3,
    // and by the time they run only 3 passes the check in `run`.
    dispatch->main().async([guard, generation, run] {
        if (guard) (guard.data()->*run)(generation);
    });
}

// Black at `opacity` through the picture's alpha, blurred by about `radius` pixels, with a
// margin of `margin` pixels on every side.
QImage shadowOf(const QImage &picture, qreal radius, int margin, qreal opacity)
{
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The margin leaves room for the blur to spread: a 64×48 picture with a margin of 6 gives a
    // 76×60 shadow.
    const int w = source.width() + 2 * margin, h = source.height() + 2 * margin;
    std::vector<float> alpha(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            alpha[size_t(y + margin) * size_t(w) + size_t(x + margin)] =
                float(qAlpha(line[x]) * opacity);
    }
    // Two passes of a box blur in each direction come close to a Gaussian.
    const int reach = std::max(1, int(std::lround(radius / 2)));
    std::vector<float> scratch(alpha.size());
    // One pass averages 2 * reach + 1 samples along rows or columns. A radius of 3 gives a reach
    // of 2, so five samples. It reads `alpha`, writes `scratch` and then swaps them, so a pass
    // never reads its own output and the result is always back in `alpha`.
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line)
            for (int i = 0; i < length; ++i) {
                float sum = 0;
                for (int k = -reach; k <= reach; ++k) {
                    // Past either end the edge sample is repeated, which keeps the divisor the
                    // same for every pixel.
                    const int j = std::clamp(i + k, 0, length - 1);
                    sum += horizontal ? alpha[size_t(line) * size_t(w) + size_t(j)]
                                      : alpha[size_t(j) * size_t(w) + size_t(line)];
                }
                (horizontal ? scratch[size_t(line) * size_t(w) + size_t(i)]
                            : scratch[size_t(i) * size_t(w) + size_t(line)]) =
                    sum / float(2 * reach + 1);
            }
        alpha.swap(scratch);
    };
    for (int round = 0; round < 2; ++round) {
        pass(true);
        pass(false);
    }
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        // Black has zero colour channels at any alpha, so the values are already valid
        // premultiplied pixels.
        QRgb *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(
                0, 0, 0, std::clamp(int(alpha[size_t(y) * size_t(w) + size_t(x)] + 0.5f), 0, 255));
    }
    return shadow;
}

qreal devicePixelRatio(const QQuickItem *item)
{
    // An item that is not in a window yet has no screen to ask, so one pixel per point is assumed.
    return item->window() ? item->window()->effectiveDevicePixelRatio() : 1.0;
}

} // namespace

// FileImageView

FileImageView::FileImageView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

FileImageView::~FileImageView()
{
    // From here on no pending answer matches the current generation.
    ++m_generation;
}

void FileImageView::setPath(const QString &path)
{
    if (path == m_path) return;
    m_path = path;
    restart();
    Q_EMIT pathChanged();
}

void FileImageView::setImageSize(qreal size)
{
    if (size == m_size) return;
    m_size = size;
    setImplicitSize(size, size);
    restart();
    Q_EMIT sizeChanged();
}

void FileImageView::setThumbnail(bool thumbnail)
{
    if (thumbnail == m_thumbnail) return;
    m_thumbnail = thumbnail;
    restart();
    Q_EMIT thumbnailChanged();
}

void FileImageView::setIsFolder(bool isFolder)
{
    if (isFolder == m_isFolder) return;
    m_isFolder = isFolder;
    // Only the placeholder depends on this flag, so a repaint is enough and nothing is loaded
    // again.
    update();
    Q_EMIT isFolderChanged();
}

void FileImageView::restart()
{
    // Raised even when the path is empty and no task follows, so clearing the path also discards a
    // load in progress.
    const quint64 generation = ++m_generation; // any answer of the previous task is dropped
    update();
    if (!m_path.isEmpty()) startSoon(this, generation, &FileImageView::run);
}

void FileImageView::run(quint64 generation)
{
    if (generation != m_generation) return;
    // Copied because the callbacks may run later, and the result has to be labelled with the path
    // it was loaded for.
    const QString path = m_path;
    const qreal size = m_size;
    const bool thumbnail = m_thumbnail;
    if (thumbnail && FileThumbnails::cached(path, size))
        return; // the picture shown is already final
    QPointer<FileImageView> self(this);
    // The preview is requested only after the icon has been stored, so it cannot be overwritten by
    // its own task's icon. When there is no preview, the icon simply stays.
    FileIcons::image(path, [self, generation, path, size, thumbnail](const QImage &icon) {
        if (!self || self->m_generation != generation) return;
        self->setLoaded(generation, {path, icon, false});
        if (!thumbnail) return;
        FileThumbnails::image(path, size,
                              [self, generation, path](const std::optional<QImage> &preview) {
                                  if (preview && self)
                                      self->setLoaded(generation, {path, *preview, true});
                              });
    });
}

void FileImageView::setLoaded(quint64 generation, Loaded loaded)
{
    // The preview callback checks only that the view still exists, so this is where an outdated
    // preview is dropped.
    if (generation != m_generation) return;
    m_loaded = std::move(loaded);
    update();
}

FileImageView::Picture FileImageView::picture() const
{
    // `m_loaded` survives a restart. Comparing paths keeps A's picture from appearing under B,
    // while a reload of the same path leaves the old picture up until the new one arrives.
    if (m_loaded && m_loaded->path == m_path) return {m_loaded->image, m_loaded->isThumbnail};
    if (m_thumbnail)
        if (std::optional<QImage> preview = FileThumbnails::cached(m_path, m_size))
            return {*preview, true};
    if (std::optional<QImage> icon = FileIcons::cached(m_path)) return {*icon, false};
    return {m_isFolder ? FileIcons::folderPlaceholder() : FileIcons::filePlaceholder(), false};
}

void FileImageView::paint(QPainter *painter)
{
    const Picture shown = picture();
    if (shown.image.isNull() || shown.image.width() <= 0 || shown.image.height() <= 0) return;
    const qreal side = m_size > 0 ? m_size : std::min(width(), height());
    // Fits the picture into a square and centres it: 400×300 with a side of 32 becomes 32×24,
    // which in a 32×32 item starts 4 points from the top.
    const QSizeF fitted = QSizeF(shown.image.size()).scaled(side, side, Qt::KeepAspectRatio);
    const QRectF frame(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    const qreal dpr = devicePixelRatio(this);
    // Size in device pixels: 32×24 points at a ratio of 2 give 64×48. The minimum of 1 matters for
    // very long pictures, where 1000×10 fitted into 32 has a height of 0.32 and would round to 0.
    const QSize pixels(std::max(1, int(std::lround(fitted.width() * dpr))),
                       std::max(1, int(std::lround(fitted.height() * dpr))));
    // The cache key stands for the picture's content and the pixel size for the item size and
    // screen, so repaints with neither changed skip the scaling.
    if (shown.image.cacheKey() != m_drawnKey || pixels != m_drawnPixels) {
        // The aspect ratio can be ignored because `pixels` already has the right proportions.
        m_drawn = shown.image.size() == pixels
                      ? shown.image
                      : shown.image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_drawn.setDevicePixelRatio(dpr);
        m_drawnKey = shown.image.cacheKey();
        m_drawnPixels = pixels;
        // The shadow is made from `m_drawn`, so it goes with it and is built again only when a
        // thumbnail is painted.
        m_shadow = QImage();
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (shown.isThumbnail) {
        // At a ratio of 2 the radius is 3 pixels and the margin 6. The blur then has a reach of 2
        // and runs twice, spreading 4 pixels, which fits inside the margin.
        const int margin = int(std::ceil(shadowRadius * dpr * 2));
        if (m_shadow.isNull()) {
            m_shadow = shadowOf(m_drawn, shadowRadius * dpr, margin, shadowOpacity);
            m_shadow.setDevicePixelRatio(dpr);
        }
        // Back from pixels to points, as the frame is in item coordinates. The shadow is drawn
        // first so that the picture covers its middle.
        const qreal m = margin / dpr;
        painter->drawImage(frame.adjusted(-m, -m, m, m).translated(0, shadowOffsetY), m_shadow);
    }
    painter->drawImage(frame, m_drawn);
}

// SystemImageView

SystemImageView::SystemImageView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

SystemImageView::~SystemImageView()
{
    ++m_generation;
}

void SystemImageView::setName(const QString &name)
{
    if (name == m_name) return;
    m_name = name;
    restart();
    Q_EMIT nameChanged();
}

void SystemImageView::setPointSize(qreal pointSize)
{
    if (pointSize == m_pointSize) return;
    m_pointSize = pointSize;
    setImplicitSize(pointSize, pointSize);
    restart();
    Q_EMIT pointSizeChanged();
}

void SystemImageView::setColor(const QColor &color)
{
    if (color == m_color) return;
    m_color = color;
    // The colour is applied when the mask is tinted, so a new colour needs no new load.
    update();
    Q_EMIT colorChanged();
}

void SystemImageView::restart()
{
    const quint64 generation = ++m_generation;
    // Clearing the mask means nothing is drawn until the new one arrives, rather than the picture
    // of the old name or size.
    m_mask = QImage();
    update();
    // Written as a negation so that a NaN size is refused as well as zero and negative ones.
    if (m_name.isEmpty() || !(m_pointSize > 0)) return;
    const int px = SystemImages::pixelSize(m_pointSize);
    if (std::optional<QImage> hit = SystemImages::cached(m_name, px)) {
        // The repaint requested above happens later and already finds this mask, so no task or
        // second update is needed.
        m_mask = *hit;
        return;
    }
    // Lets the immediate and the queued path share one loader; being local to a member function,
    // it may use the view's private members.
    struct Run
    {
        static void load(SystemImageView *view, quint64 generation)
        {
            // The name and size are read from the view only now, which is right because a matching
            // generation means neither has changed since the call was queued.
            if (generation != view->m_generation) return;
            QPointer<SystemImageView> self(view);
            SystemImages::image(view->m_name, SystemImages::pixelSize(view->m_pointSize),
                                [self, generation](const QImage &mask) {
                                    if (!self || self->m_generation != generation) return;
                                    self->m_mask = mask;
                                    self->update();
                                });
        }
    };
    platform::Dispatch *dispatch = platform::services().dispatch;
    if (!dispatch) {
        Run::load(this, generation);
        return;
    }
    QPointer<SystemImageView> guard(this);
    dispatch->main().async([guard, generation] {
        if (guard) Run::load(guard, generation);
    });
}

QImage SystemImageView::tinted()
{
    if (m_mask.isNull()) return {};
    // Tints again only for a new mask or colour; otherwise repaints reuse the stored image.
    if (m_mask.cacheKey() != m_tintedKey || m_color.rgba() != m_tintedColour || m_tinted.isNull()) {
        m_tinted = m_mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&m_tinted);
        // SourceIn keeps the mask's alpha and replaces its colour: with an opaque colour, a pixel
        // of alpha 128 stays at 128 and takes on that colour, so soft edges survive.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(m_tinted.rect(), m_color);
        p.end();
        m_tintedKey = m_mask.cacheKey();
        m_tintedColour = m_color.rgba();
    }
    return m_tinted;
}

void SystemImageView::paint(QPainter *painter)
{
    const QImage image = tinted();
    if (image.isNull()) return;
    // Without a positive point size the picture fills the shorter side of the item.
    const qreal side = m_pointSize > 0 ? m_pointSize : std::min(width(), height());
    const QSizeF fitted = QSizeF(image.size()).scaled(side, side, Qt::KeepAspectRatio);
    const QRectF frame(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    // The mask is not scaled beforehand as file pictures are, so the painter smooths any remaining
    // difference in size while drawing.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(frame, image);
}
