/*
 * Supplies icons, thumbnails and symbolic pictures from the icon theme, the thumbnail cache and
 * the image files themselves, with drawn placeholders behind the icons and symbols. Icon requests
 * become a list of names, most specific first, which themed() resolves to a file, renders and
 * caches. Thumbnails go from the cache to the thumbnailer service to decoding here, and may end up
 * empty. The warm-up thread shares the render cache with callers, so renderedMutex guards each
 * access to it, and the destructor waits for that thread.
 */
#include "platform/linux/FreedesktopFileImages.h"

#include "platform/PlaceholderImages.h"
#include "platform/linux/IconTheme.h"
#include "platform/linux/ThumbnailCache.h"
#include "platform/linux/Thumbnailer1Client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

#include <QCache>

#include <mutex>
#include <thread>

namespace platform {

namespace {

// Gives a folder one spelling, absolute and without a trailing slash or "..", so that paths work
// as hash keys. Symbolic links are not resolved.
QString standardised(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Black through the picture's alpha: the caller tints it.
QImage alphaMask(const QImage &picture)
{
    QImage mask = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < mask.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(mask.scanLine(y));
        // Black with any alpha is valid premultiplied data, so no colour channel needs scaling.
        for (int x = 0; x < mask.width(); ++x)
            line[x] = qRgba(0, 0, 0, qAlpha(line[x]));
    }
    return mask;
}

QImage placeholderPicture(const QString &name, int px)
{
    namespace P = PlaceholderImages;
    if (name == QLatin1String("magnifyingglass")) return P::magnifier(px);
    if (name == QLatin1String("folder")) return alphaMask(P::folder(px));
    if (name == QLatin1String("exclamationmark.circle.fill")) return P::exclamationDisc(px);
    if (name == QLatin1String("checkmark.circle.fill")) return P::checkDisc(px);
    return P::ring(px);
}

} // namespace

struct FreedesktopFileImages::Impl
{
    // Must stay declared before theme: members are initialised in declaration order, and theme's
    // initialiser reads options.
    Options options;
    IconTheme theme;
    QMimeDatabase mimes; // thread-safe
    std::once_flag thumbnailerOnce;
    std::unique_ptr<Thumbnailer1Client> thumbnailer;
    // Rendered theme files by "file|pixels": every folder row draws the same few files, some
    // of which are large pictures drawn down (Adwaita's 512-pixel ones).
    std::mutex renderedMutex;
    // Entries are inserted at the default cost of 1, so the limit is 128 pictures whatever their
    // size.
    QCache<QString, QImage> rendered{128};
    std::thread warming;

    explicit Impl(Options o)
        : options(std::move(o)),
          theme(options.iconDirs.isEmpty() ? IconTheme::defaultBaseDirs() : options.iconDirs,
                options.pixmapDirs.isEmpty() ? IconTheme::defaultPixmapDirs() : options.pixmapDirs,
                options.lastTheme)
    {
        // Empty options are filled in once here, so the methods can use them without checking
        // again.
        if (options.thumbnailDirectory.isEmpty())
            options.thumbnailDirectory = ThumbnailCache::defaultDirectory();
        if (options.specialFolders.isEmpty()) options.specialFolders = defaultSpecialFolders();
        theme.setTheme(options.themeName);
    }

    ~Impl()
    {
        // Joined in the destructor body, while the theme, cache and mutex the thread uses still
        // exist. Destroying a std::thread that is still joinable would end the program.
        if (warming.joinable()) warming.join();
    }

    // Returns a null image when no name resolves or the file cannot be rendered; callers then
    // choose their own fallback.
    QImage themed(const QStringList &names, int px)
    {
        const QString file = theme.find(names, px);
        if (file.isEmpty()) return {};
        const QString key = file + QLatin1Char('|') + QString::number(px);
        {
            // Even a lookup needs the lock, since QCache reorders its entries on access. The image
            // is copied out before unlocking because another thread's insert may delete the cached
            // one.
            std::lock_guard lock(renderedMutex);
            if (const QImage *hit = rendered.object(key)) return *hit;
        }
        // Rendered without the lock so that a slow picture does not hold up other threads. Two
        // threads may render the same file at once; the later insert then replaces the earlier
        // one.
        const QImage image = IconTheme::render(file, px);
        if (!image.isNull()) {
            std::lock_guard lock(renderedMutex);
            // The cache takes ownership of the new QImage, which shares its pixels with the one
            // returned. Failures are not stored, so they are tried again next time.
            rendered.insert(key, new QImage(image));
        }
        return image;
    }

    // The client is created at the first thumbnail that needs it; call_once makes simultaneous
    // first callers wait for the same one. Null means that the options turn the service off.
    Thumbnailer1Client *client()
    {
        if (!options.askThumbnailer) return nullptr;
        std::call_once(thumbnailerOnce, [this] {
            thumbnailer = std::make_unique<Thumbnailer1Client>(options.busAddress);
        });
        return thumbnailer.get();
    }

    // Last resort for thumbnails: decodes the file in this process. Type, file size and the pixel
    // count from the header are checked before any pixels are read, so an oversized picture is
    // refused cheaply.
    QImage decoded(const QFileInfo &file, const QMimeType &mime, int px) const
    {
        static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
        if (!readable.contains(mime.name().toLatin1()) || file.size() > options.decodeLimitBytes)
            return {};
        QImageReader reader(file.absoluteFilePath());
        reader.setAutoTransform(true);
        const QSize natural = reader.size();
        // A format that cannot tell its size in advance is refused as well. The product is taken
        // in 64 bits: 50000 x 50000 is 2.5 billion, more than an int holds.
        if (!natural.isValid() || natural.isEmpty() ||
            qint64(natural.width()) * natural.height() > options.decodeLimitPixels)
            return {};
        // Only shrinks; smaller pictures keep their size. With px 256, 4000 x 3000 becomes 256 x
        // 192. The size applies before the automatic rotation, which is harmless because the
        // bounding box is square.
        if (natural.width() > px || natural.height() > px)
            reader.setScaledSize(natural.scaled(px, px, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        return image.isNull() ? QImage()
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

FreedesktopFileImages::FreedesktopFileImages(Options options)
    : d(std::make_unique<Impl>(std::move(options)))
{
}

FreedesktopFileImages::FreedesktopFileImages() : FreedesktopFileImages(Options{}) {}

FreedesktopFileImages::~FreedesktopFileImages() = default;

void FreedesktopFileImages::setThemeName(const QString &name)
{
    // The theme changes before the cache is emptied, so lookups after this call start from the new
    // theme's files.
    d->theme.setTheme(name);
    std::lock_guard lock(d->renderedMutex);
    d->rendered.clear();
}

void FreedesktopFileImages::warmUp(int pixelSize)
{
    // The thread stays joinable after it finishes, as only the destructor joins it, so a second
    // call does nothing, even with another size.
    if (d->warming.joinable()) return;
    d->warming = std::thread([this, pixelSize] {
        // The images returned are discarded; the point is to leave them in the render cache for
        // the first real request.
        genericIcon(true, pixelSize);
        genericIcon(false, pixelSize);
    });
}

// Maps the symbol names the program uses to theme icon names, tried from left to right. A name
// missing here goes straight to the drawn placeholder.
const QHash<QString, QStringList> &FreedesktopFileImages::systemPictures()
{
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("magnifyingglass"), {"edit-find-symbolic", "system-search-symbolic"}},
        {QStringLiteral("folder"), {"folder-symbolic", "inode-directory-symbolic"}},
        {QStringLiteral("exclamationmark.circle.fill"),
         {"emblem-important-symbolic", "dialog-warning-symbolic"}},
        {QStringLiteral("checkmark.circle.fill"),
         {"emblem-default-symbolic", "emblem-ok-symbolic", "object-select-symbolic"}},
        {QStringLiteral("tray.and.arrow.down"),
         {"folder-download-symbolic", "document-save-symbolic"}},
        {QStringLiteral("plus"), {"list-add-symbolic"}},
        {QStringLiteral("minus"), {"list-remove-symbolic"}},
        {QStringLiteral("gearshape"), {"emblem-system-symbolic", "preferences-system-symbolic"}},
        {QStringLiteral("slider.horizontal.3"),
         {"configure-symbolic", "preferences-other-symbolic", "applications-system-symbolic"}},
        {QStringLiteral("info.circle"), {"help-about-symbolic", "dialog-information-symbolic"}},
        {QStringLiteral("hand.raised"),
         {"preferences-desktop-accessibility-symbolic",
          "org.gnome.Settings-accessibility-symbolic"}},
        {QStringLiteral("internaldrive"), {"drive-harddisk-symbolic"}},
        {QStringLiteral("power"), {"system-shutdown-symbolic"}},
        {QStringLiteral("keyboard"), {"input-keyboard-symbolic", "preferences-desktop-keyboard-symbolic"}},
        // The generic application, for a dialog whose application shows no icon of its own.
        {QStringLiteral("app"), {"application-x-executable-symbolic", "system-run-symbolic"}},
    };
    return table;
}

// Builds a map from folder path to icon name in three steps: assume the usual folders under home,
// let user-dirs.dirs replace them, then turn the table round. With home /home/me,
// XDG_DOWNLOAD_DIR="$HOME/Stuff" makes /home/me/Stuff show "folder-download".
QHash<QString, QString> FreedesktopFileImages::defaultSpecialFolders()
{
    const QString home = standardised(QDir::homePath());
    QHash<QString, QString> dirs = {
        {QStringLiteral("DESKTOP"), home + "/Desktop"},
        {QStringLiteral("DOCUMENTS"), home + "/Documents"},
        {QStringLiteral("DOWNLOAD"), home + "/Downloads"},
        {QStringLiteral("MUSIC"), home + "/Music"},
        {QStringLiteral("PICTURES"), home + "/Pictures"},
        {QStringLiteral("VIDEOS"), home + "/Videos"},
        {QStringLiteral("PUBLICSHARE"), home + "/Public"},
        {QStringLiteral("TEMPLATES"), home + "/Templates"},
    };
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = QDir::homePath() + "/.config";
    QFile file(config + "/user-dirs.dirs");
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        static const QRegularExpression line(
            QStringLiteral("^\\s*XDG_([A-Z]+)_DIR\\s*=\\s*\"(.*)\"\\s*$"));
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QRegularExpressionMatch m = line.match(in.readLine());
            // Accepts just the eight keys already in the table, so each path below has an icon
            // name.
            if (!m.hasMatch() || !dirs.contains(m.captured(1))) continue;
            QString value = m.captured(2);
            if (value.startsWith(QLatin1String("$HOME")))
                value = QDir::homePath() + value.mid(5);
            else if (!value.startsWith(QLatin1Char('/')))
                continue;
            dirs[m.captured(1)] = standardised(value);
        }
    }
    static const QHash<QString, QString> icons = {
        {QStringLiteral("DESKTOP"), QStringLiteral("user-desktop")},
        {QStringLiteral("DOCUMENTS"), QStringLiteral("folder-documents")},
        {QStringLiteral("DOWNLOAD"), QStringLiteral("folder-download")},
        {QStringLiteral("MUSIC"), QStringLiteral("folder-music")},
        {QStringLiteral("PICTURES"), QStringLiteral("folder-pictures")},
        {QStringLiteral("VIDEOS"), QStringLiteral("folder-videos")},
        {QStringLiteral("PUBLICSHARE"), QStringLiteral("folder-publicshare")},
        {QStringLiteral("TEMPLATES"), QStringLiteral("folder-templates")},
    };
    QHash<QString, QString> special;
    special.insert(home, QStringLiteral("user-home"));
    for (auto it = dirs.cbegin(); it != dirs.cend(); ++it)
        if (it.value() != home) // a user folder set to home is turned off
            special.insert(it.value(), icons.value(it.key()));
    return special;
}

// Lists candidate icon names from most to least specific; the theme lookup depends on that order.
// A path that does not exist gets just the generic names at the end.
QStringList FreedesktopFileImages::iconNames(const QString &path) const
{
    const QFileInfo info(path);
    if (info.isDir()) {
        QStringList names;
        const QString special = d->options.specialFolders.value(standardised(path));
        if (!special.isEmpty()) names << special;
        names << QStringLiteral("folder") << QStringLiteral("inode-directory");
        return names;
    }
    QStringList names;
    if (info.exists()) {
        const QMimeType mime = d->mimes.mimeTypeForFile(info);
        names << mime.iconName() << mime.genericIconName();
        // Ancestor types cover themes without an icon for the exact type: C source, text/x-csrc,
        // can fall back to the icons of text/plain.
        for (const QString &parent : mime.allAncestors()) {
            const QMimeType ancestor = d->mimes.mimeTypeForName(parent);
            names << ancestor.iconName() << ancestor.genericIconName();
        }
    }
    names << QStringLiteral("application-x-generic") << QStringLiteral("text-x-generic")
          << QStringLiteral("unknown");
    // Keeps the first of each repeated name, so the order of preference survives; types without an
    // icon name leave empty strings, which go too.
    names.removeDuplicates();
    names.removeAll(QString());
    return names;
}

QImage FreedesktopFileImages::icon(const QString &path, int pixelSize)
{
    const QImage image = d->themed(iconNames(path), pixelSize);
    if (!image.isNull()) return image;
    return QFileInfo(path).isDir() ? PlaceholderImages::folder(pixelSize)
                                   : PlaceholderImages::page(pixelSize);
}

// Needs no path and so does not touch the file it stands for, unlike icon(). Its names are the
// tail of what iconNames() gives, so both draw from the same cached pictures.
QImage FreedesktopFileImages::genericIcon(bool folder, int pixelSize)
{
    const QStringList names =
        folder ? QStringList{"folder", "inode-directory"}
               : QStringList{"application-x-generic", "text-x-generic", "unknown"};
    const QImage image = d->themed(names, pixelSize);
    if (!image.isNull()) return image;
    return folder ? PlaceholderImages::folder(pixelSize) : PlaceholderImages::page(pixelSize);
}

// Tries the cheapest source first. A null result means that no thumbnail could be had, and the
// caller has to show an icon instead.
QImage FreedesktopFileImages::thumbnail(const QString &path, int pixelSize)
{
    const QFileInfo file(path);
    if (!file.isFile() || pixelSize <= 0) return {};
    const QString directory = d->options.thumbnailDirectory;
    QImage image = ThumbnailCache::read(directory, path, pixelSize);
    if (!image.isNull()) return image;
    // Found only after a cache miss, because determining the type may mean reading the file.
    const QMimeType mime = d->mimes.mimeTypeForFile(file);
    if (Thumbnailer1Client *client = d->client()) {
        const QString flavour = ThumbnailCache::flavourFor(pixelSize).name;
        if (client->generate(ThumbnailCache::uri(path), mime.name(), flavour,
                             d->options.thumbnailerTimeout)) {
            // The service delivers through the shared cache, not in its reply, so success means
            // reading there again. If that still finds nothing, decoding here follows.
            image = ThumbnailCache::read(directory, path, pixelSize);
            if (!image.isNull()) return image;
        }
    }
    // This result is not written to the cache, so the next call for the file starts over.
    return d->decoded(file, mime, pixelSize);
}

QImage FreedesktopFileImages::systemImage(const QString &name, int pixelSize)
{
    // Sizes of zero or less are raised to 1, so there is a picture to draw; thumbnail() refuses
    // them instead.
    pixelSize = std::max(1, pixelSize);
    const QStringList names = systemPictures().value(name);
    if (!names.isEmpty()) {
        const QImage image = d->themed(names, pixelSize);
        // Masking also covers a theme that answers with a coloured picture: only its shape reaches
        // the caller.
        if (!image.isNull()) return alphaMask(image);
    }
    return placeholderPicture(name, pixelSize);
}

} // namespace platform
