/*
 * Turns icon names into picture files and picture files into images. A look-up takes the mutex to
 * put together the chain of themes, loading each theme from disk on its first use and keeping it
 * in a cache, then searches that chain and last the pixmap folders. Within a theme, the declared
 * sizes of its directories decide between files of the same name. Rendering is separate and
 * static: it uses only the file it is given and none of the shared state.
 */
#include "platform/linux/IconTheme.h"

#include "platform/linux/DesktopSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QStandardPaths>
#include <QTextStream>

#include <limits>
#include <mutex>
#include <vector>

namespace platform {

namespace {

enum class DirType { fixed, scalable, threshold };

struct ThemeDir
{
    QString path; // relative to the theme, e.g. "48x48/places"
    int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1;
    DirType type = DirType::threshold;

    bool matches(int px) const
    {
        // Both ends of a range match: a threshold directory of size 48 with threshold 2 serves 46
        // to 50 pixels.
        switch (type) {
        case DirType::fixed:
            return px == size;
        case DirType::scalable:
            return minSize <= px && px <= maxSize;
        case DirType::threshold:
            return size - threshold <= px && px <= size + threshold;
        }
        return false;
    }
    // Negative: the directory's pictures are smaller than asked.
    int signedDistance(int px) const
    {
        // The distance runs from the nearest end of the served range. Size 48 with threshold 2
        // gives 48 - 2 - 32 = 14 when 32 is asked, and 48 + 2 - 64 = -14 when 64 is asked.
        switch (type) {
        case DirType::fixed:
            return size - px;
        case DirType::scalable:
            return px < minSize ? minSize - px : px > maxSize ? maxSize - px : 0;
        case DirType::threshold:
            return px < size - threshold   ? size - threshold - px
                   : px > size + threshold ? size + threshold - px
                                           : 0;
        }
        return 0;
    }
};

// One picture file. The three numbers are its rank among files of the same name: a lower directory
// index wins, then a lower base, then a lower ext.
struct File
{
    int dir;  // index into Theme::dirs
    int base; // index of the base directory
    int ext;  // 0 png, 1 svg, 2 xpm, 3 prerendered symbolic png
    QString path;
};

struct Theme
{
    QString name;
    QStringList inherits;
    std::vector<ThemeDir> dirs;
    QHash<QString, std::vector<File>> files; // icon name → every file of that name
};

// A theme's index.theme, as groups and keys.
Ini readIni(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return parseIni(QString::fromUtf8(f.readAll()));
}

QStringList listValue(const QString &value)
{
    QStringList out;
    for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) out << part.trimmed();
    return out;
}

int extensionRank(const QString &fileName, QString *stem)
{
    // The order matters: "x.symbolic.png" also ends in ".png", so the longer suffix has to be
    // tried first to give the stem "x" and not "x.symbolic".
    static const std::pair<QLatin1String, int> known[] = {
        {QLatin1String(".symbolic.png"), 3},
        {QLatin1String(".png"), 0},
        {QLatin1String(".svg"), 1},
        {QLatin1String(".xpm"), 2},
    };
    for (const auto &[suffix, rank] : known)
        if (fileName.endsWith(suffix)) {
            *stem = fileName.left(fileName.size() - suffix.size());
            return rank;
        }
    // Other files get -1 and leave `stem` untouched; load() skips them.
    return -1;
}

} // namespace

struct IconTheme::Impl
{
    // Set by the constructor and only read afterwards, so find() may use pixmapDirs without the
    // lock.
    QStringList baseDirs, pixmapDirs;
    QString lastTheme;
    mutable std::mutex mutex; // guards everything below
    QString chosen;
    // A null entry is kept like any other, so a theme that was not found is not searched for on
    // disk again.
    mutable QHash<QString, std::shared_ptr<const Theme>> themes; // null: no such theme

    // Reads a theme's index and lists its directories; null when no base dir has it.
    std::shared_ptr<const Theme> load(const QString &name) const
    {
        auto theme = std::make_shared<Theme>();
        theme->name = name;
        QString index;
        for (const QString &base : baseDirs) {
            const QString candidate = base + QLatin1Char('/') + name + "/index.theme";
            if (QFileInfo::exists(candidate)) {
                index = candidate;
                // The first base directory with an index.theme supplies the index, but the
                // pictures are gathered below from every base directory, so a user's folder can
                // add files to a system theme.
                break;
            }
        }
        if (index.isEmpty()) return nullptr;
        const auto ini = readIni(index);
        const auto head = ini.value(QStringLiteral("Icon Theme"));
        theme->inherits = listValue(head.value(QStringLiteral("Inherits")));
        QStringList dirNames = listValue(head.value(QStringLiteral("Directories")));
        dirNames += listValue(head.value(QStringLiteral("ScaledDirectories")));
        for (const QString &dirName : dirNames) {
            const auto group = ini.value(dirName);
            ThemeDir dir;
            dir.path = dirName;
            bool ok = false;
            dir.size = group.value(QStringLiteral("Size")).toInt(&ok);
            // A directory without a positive whole Size cannot be matched against a request, so it
            // is left out.
            if (!ok || dir.size <= 0) continue;
            dir.scale = group.value(QStringLiteral("Scale"), QStringLiteral("1")).toInt();
            const QString type = group.value(QStringLiteral("Type"), QStringLiteral("Threshold"));
            dir.type = type == QLatin1String("Fixed")      ? DirType::fixed
                       : type == QLatin1String("Scalable") ? DirType::scalable
                                                           : DirType::threshold;
            // toInt() also fails on an absent key, so a directory that gives no MinSize or MaxSize
            // falls back to its Size.
            dir.minSize = group.value(QStringLiteral("MinSize")).toInt(&ok);
            if (!ok) dir.minSize = dir.size;
            dir.maxSize = group.value(QStringLiteral("MaxSize")).toInt(&ok);
            if (!ok) dir.maxSize = dir.size;
            dir.threshold = group.value(QStringLiteral("Threshold"), QStringLiteral("2")).toInt();
            if (dir.scale != 1)
                continue; // pictures for other scales; the sizes asked are already in pixels
            theme->dirs.push_back(dir);
        }
        // The list of directories is complete by now, so the index stored in each File stays valid
        // for the theme's life.
        for (int d = 0; d < int(theme->dirs.size()); ++d)
            for (int b = 0; b < int(baseDirs.size()); ++b) {
                const QDir dir(baseDirs[b] + QLatin1Char('/') + name + QLatin1Char('/') +
                               theme->dirs[size_t(d)].path);
                const QStringList entries = dir.entryList(QDir::Files | QDir::Readable);
                for (const QString &entry : entries) {
                    QString stem;
                    const int rank = extensionRank(entry, &stem);
                    if (rank >= 0) theme->files[stem].push_back({d, b, rank, dir.filePath(entry)});
                }
            }
        return theme;
    }

    std::shared_ptr<const Theme> theme(const QString &name) const
    {
        // The caller holds the mutex, since this may insert into the cache. The first request for
        // a theme reads the disk; later ones return the cached pointer.
        auto it = themes.find(name);
        if (it == themes.end()) it = themes.insert(name, load(name));
        return *it;
    }

    // The chosen theme and its ancestors depth first, then hicolor, then the last theme and
    // its own ancestors; each once.
    std::vector<std::shared_ptr<const Theme>> chain() const
    {
        std::vector<std::shared_ptr<const Theme>> out;
        QStringList seen;
        // A name is marked as seen before its parents are visited, so themes that inherit each
        // other do not recurse for ever. Parents named hicolor are passed over to keep it behind
        // all other ancestors: if the chosen theme inherits A, hicolor and B, and A inherits C,
        // the order is chosen, A, C, B, hicolor, last theme.
        std::function<void(const QString &)> visit = [&](const QString &name) {
            if (name.isEmpty() || seen.contains(name)) return;
            seen << name;
            std::shared_ptr<const Theme> t = theme(name);
            if (!t) return;
            out.push_back(t);
            for (const QString &parent : t->inherits)
                if (parent != QLatin1String("hicolor")) visit(parent);
        };
        visit(chosen);
        visit(QStringLiteral("hicolor"));
        visit(lastTheme);
        return out;
    }
};

namespace {

// The freedesktop.org LookupIcon in one theme, preferring not-smaller directories on a miss.
QString lookUp(const Theme &theme, const QString &name, int px)
{
    const auto it = theme.files.constFind(name);
    if (it == theme.files.cend()) return {};
    const File *exact = nullptr;
    const File *best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    // Breaks ties by the order of the directories in the index, then of the base directories, then
    // by file type, png before svg.
    auto before = [](const File &a, const File &b) {
        return std::tie(a.dir, a.base, a.ext) < std::tie(b.dir, b.base, b.ext);
    };
    for (const File &file : *it) {
        const ThemeDir &dir = theme.dirs[size_t(file.dir)];
        if (dir.matches(px)) {
            if (!exact || before(file, *exact)) exact = &file;
            continue;
        }
        // With 48 asked, a fixed 64 directory is at 16 and a fixed 32 one at -16, which becomes
        // 100016; even a fixed 256 directory, at 208, is preferred to the 32.
        const int signedDistance = dir.signedDistance(px);
        // Smaller pictures count as further away than any larger one.
        const int distance = signedDistance >= 0 ? signedDistance : 100000 - signedDistance;
        if (distance < bestDistance || (distance == bestDistance && before(file, *best))) {
            best = &file;
            bestDistance = distance;
        }
    }
    if (exact) return exact->path;
    return best ? best->path : QString();
}

} // namespace

IconTheme::IconTheme(QStringList baseDirs, QStringList pixmapDirs, QString lastTheme)
    : d(std::make_unique<Impl>())
{
    d->baseDirs = std::move(baseDirs);
    d->pixmapDirs = std::move(pixmapDirs);
    d->lastTheme = std::move(lastTheme);
}

IconTheme::~IconTheme() = default;

QStringList IconTheme::defaultBaseDirs()
{
    QStringList dirs;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty()) dirs << dataHome + "/icons";
    dirs << QDir::homePath() + "/.icons";
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // A folder already listed keeps its earlier, stronger place and is not scanned twice.
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!dirs.contains(dir + "/icons")) dirs << dir + "/icons";
    return dirs;
}

QStringList IconTheme::defaultPixmapDirs()
{
    return {QStringLiteral("/usr/share/pixmaps")};
}

void IconTheme::setTheme(const QString &name)
{
    std::lock_guard lock(d->mutex);
    // Loaded themes stay cached, so switching back reads nothing again. A find() that already has
    // its chain finishes with the old theme.
    d->chosen = name;
}

QString IconTheme::theme() const
{
    std::lock_guard lock(d->mutex);
    return d->chosen;
}

// The theme counts for more than the order of the names: with "folder-documents" and "folder"
// asked, a "folder" in the first theme beats a "folder-documents" in the second.
QString IconTheme::find(const QStringList &names, int pixelSize) const
{
    std::vector<std::shared_ptr<const Theme>> chain;
    {
        std::lock_guard lock(d->mutex);
        // Themes not yet cached are read here with the lock held, so other callers wait for that.
        // The shared pointers in the copy keep the themes alive after the lock is released.
        chain = d->chain();
    }
    // Themes are immutable once loaded, so the look-up itself runs without the lock.
    for (const auto &theme : chain)
        for (const QString &name : names) {
            const QString file = lookUp(*theme, name, pixelSize);
            if (!file.isEmpty()) return file;
        }
    // Pixmap folders declare no sizes, so pixelSize plays no part here: the first existing file
    // wins, by name, then folder, then extension.
    for (const QString &name : names)
        for (const QString &dir : d->pixmapDirs)
            for (const char *ext : {".png", ".svg", ".xpm"}) {
                const QString file = dir + QLatin1Char('/') + name + QLatin1String(ext);
                if (QFileInfo::exists(file)) return file;
            }
    return {};
}

QImage IconTheme::render(const QString &file, int pixelSize)
{
    if (pixelSize <= 0) return {};
    QImageReader reader(file);
    const QSize natural = reader.size();
    const bool scalable =
        file.endsWith(QLatin1String(".svg")) || file.endsWith(QLatin1String(".svgz"));
    if (scalable) {
        // A drawing that reports no usable size is taken as square. One of 100 × 50 asked at 48
        // becomes 48 × 24. The size has to be set before read(), so that the drawing is rendered
        // at it and not resampled.
        const QSize shape = natural.isValid() && !natural.isEmpty() ? natural : QSize(1, 1);
        reader.setScaledSize(shape.scaled(pixelSize, pixelSize, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // A picture with one side already at pixelSize, such as that 48 × 24 drawing, is not resampled
    // again.
    if (image.width() != pixelSize && image.height() != pixelSize)
        image = image.scaled(pixelSize, pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace platform
