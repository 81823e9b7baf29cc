/*
 * Checks how files, folders and named system pictures become images of a requested size, taken
 * from icon themes, drawn placeholders, cached thumbnails or decoded image files. One fixture
 * writes a small chain of icon themes and the other a thumbnail cache, both in temporary folders.
 * Their pictures are filled with a single colour, so the centre pixel of a result tells which
 * source was used. Both switch the thumbnailer service off. Tests set the options first and then
 * build the images object from them.
 */
#include "platform/linux/FreedesktopFileImages.h"

#include "platform/PlaceholderImages.h"
#include "platform/linux/IconTheme.h"
#include "platform/linux/ThumbnailCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QColor red(220, 0, 0), green(0, 200, 0), blue(0, 0, 220), yellow(230, 220, 0),
    purple(150, 0, 150), grey(90, 90, 90);

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void writePng(const QString &path, const QColor &colour, QSize size,
              const QList<std::pair<QString, QString>> &texts = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    for (const auto &[key, value] : texts)
        image.setText(key, value); // QImageWriter::setText would cut "Thumb::URI" at its colon
    ASSERT_TRUE(image.save(path, "png"));
}

QByteArray svg(const char *fill)
{
    // The viewBox lets a renderer scale the 16 unit drawing, and the rectangle covers all of it,
    // so the centre has the fill colour at any size.
    return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' "
                      "viewBox='0 0 16 16'><rect x='0' y='0' width='16' height='16' fill='") +
           fill + "'/></svg>";
}

QRgb centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// A small icon theme set: "Kid" inherits "Parent"; "Last" stands for the last theme.
class FreedesktopIconsTest : public ::testing::Test
{
protected:
    FreedesktopIconsTest()
    {
        const QString icons = root.path() + "/icons";
        // Kid has "folder" only at 16 pixels and "user-home" only as an SVG, so other names must
        // be found in Parent or Last.
        write(icons + "/Kid/index.theme", "[Icon Theme]\nName=Kid\nInherits=Parent\n"
                                          "Directories=16x16/places,scalable/places\n\n"
                                          "[16x16/places]\nSize=16\nType=Fixed\n\n"
                                          "[scalable/places]\nSize=16\nMinSize=8\nMaxSize=512\n"
                                          "Type=Scalable\n");
        writePng(icons + "/Kid/16x16/places/folder.png", red, {16, 16});
        // This is the blue declared above, as hexadecimal dc is 220.
        write(icons + "/Kid/scalable/places/user-home.svg", svg("#0000dc"));
        write(icons + "/Parent/index.theme",
              "[Icon Theme]\nName=Parent\n"
              "Directories=32x32/mimetypes,64x64/places,96x96/places,scalable/status,"
              "32x32@2/places\n\n"
              "[32x32/mimetypes]\nSize=32\nType=Threshold\n\n"
              "[64x64/places]\nSize=64\nType=Fixed\n\n"
              "[96x96/places]\nSize=96\nType=Fixed\n\n"
              "[32x32@2/places]\nSize=32\nScale=2\nType=Fixed\n\n"
              "[scalable/status]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        // One name in three directories shows which of them a size selects. The 32x32@2 file also
        // measures 64 pixels but is meant for scale 2, so a plain request for 64 must take the
        // green one.
        writePng(icons + "/Parent/64x64/places/folder-documents.png", green, {64, 64});
        writePng(icons + "/Parent/96x96/places/folder-documents.png", yellow, {96, 96});
        writePng(icons + "/Parent/32x32@2/places/folder-documents.png", red, {64, 64});
        writePng(icons + "/Parent/32x32/mimetypes/application-pdf.png", purple, {32, 32});
        write(icons + "/Parent/scalable/status/emblem-important-symbolic.svg", svg("#777777"));
        write(icons + "/Last/index.theme", "[Icon Theme]\nName=Last\nDirectories=48x48/mimetypes\n"
                                           "\n[48x48/mimetypes]\nSize=48\nType=Fixed\n");
        writePng(icons + "/Last/48x48/mimetypes/application-x-generic.png", grey, {48, 48});

        options.iconDirs = {icons};
        options.pixmapDirs = {root.path() + "/pixmaps"};
        options.lastTheme = "Last";
        options.themeName = "Kid";
        options.askThumbnailer = false;
        home = root.path() + "/home";
        documents = home + "/Documents";
        QDir().mkpath(documents);
        QDir().mkpath(home + "/Plain");
        options.specialFolders = {{home, "user-home"}, {documents, "folder-documents"}};
    }

    QTemporaryDir root;
    platform::FreedesktopFileImages::Options options;
    QString home, documents;
};

TEST_F(FreedesktopIconsTest, ThemeChainSizesAndScalablePictures)
{
    platform::IconTheme theme({root.path() + "/icons"}, {}, "Last");
    theme.setTheme("Kid");
    struct Case
    {
        const char *name;
        int px;
        const char *file; // relative to the icons folder; "" for none
    };
    // At 72 the 96 pixel file is taken, as it can be shrunk while the 64 one would have to be
    // enlarged. At 120 none is big enough, and 96 is nearer than 64.
    const Case cases[] = {
        {"folder", 16, "Kid/16x16/places/folder.png"},
        {"folder", 72, "Kid/16x16/places/folder.png"}, // the chosen theme wins over size
        {"folder-documents", 64, "Parent/64x64/places/folder-documents.png"},  // inherited, exact
        {"folder-documents", 72, "Parent/96x96/places/folder-documents.png"},  // not smaller
        {"folder-documents", 120, "Parent/96x96/places/folder-documents.png"}, // else nearest
        {"application-pdf", 33, "Parent/32x32/mimetypes/application-pdf.png"}, // threshold
        {"application-x-generic", 72, "Last/48x48/mimetypes/application-x-generic.png"},
        {"user-home", 200, "Kid/scalable/places/user-home.svg"},
        {"no-such-icon", 32, ""},
    };
    for (const Case &c : cases) {
        // QString compares null and empty as equal, so find may return either when there is no
        // icon.
        const QString expected = *c.file ? root.path() + "/icons/" + c.file : QString();
        EXPECT_EQ(theme.find({c.name}, c.px), expected) << c.name << " at " << c.px;
    }

    const QImage home = platform::IconTheme::render(theme.find({"user-home"}, 72), 72);
    EXPECT_EQ(home.size(), QSize(72, 72)) << "the SVG is rendered at the size asked";
    EXPECT_EQ(QColor(centre(home)), QColor(0, 0, 220));
}

TEST_F(FreedesktopIconsTest, FoldersFilesAndSpecialFolders)
{
    platform::FreedesktopFileImages images(options);
    write(home + "/paper.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    write(home + "/blob.bin", QByteArray("\x00\x01\x02\x03\xff\xfe", 6));
    struct Case
    {
        QString path;
        QColor colour;
    };
    const Case cases[] = {
        {home, blue},       // user-home, rendered from the SVG
        {home + "/", blue}, // the same folder written otherwise
        // Names are tried in each theme in turn: the chosen theme's own folder comes before a
        // special folder icon only an inherited theme has.
        {documents, red},
        {home + "/Plain", red},        // the theme's folder icon
        {home + "/paper.pdf", purple}, // by MIME type
        {home + "/blob.bin", grey},    // generic, from the last theme
        {home + "/missing.txt", grey}, // a missing path still gets an icon
    };
    for (const Case &c : cases) {
        const QImage icon = images.icon(c.path, 72);
        EXPECT_EQ(icon.size(), QSize(72, 72)) << c.path.toStdString();
        EXPECT_EQ(QColor(centre(icon)), c.colour) << c.path.toStdString();
    }
    // The special name does come first, yet the icon above is red: Kid is searched with the whole
    // list of names before Parent, the only theme that has folder-documents.
    EXPECT_EQ(images.iconNames(documents).first(), "folder-documents");
    EXPECT_EQ(QColor(centre(images.genericIcon(true, 32))), red);

    const QImage warning = images.systemImage("exclamationmark.circle.fill", 36);
    EXPECT_EQ(warning.size(), QSize(36, 36));
    // The fixture's status SVG is grey, #777777, but the centre must be opaque black: only the
    // coverage is kept and the colour is left to the tinting.
    EXPECT_EQ(centre(warning), qRgba(0, 0, 0, 255)) << "an alpha mask for tinting";
}

TEST_F(FreedesktopIconsTest, WithoutAnIconThemeEveryPictureIsAPlaceholder)
{
    // No theme can be found in a folder that does not exist, so the drawn fallbacks must appear.
    // Whole images are compared, as the same size must give the same drawing.
    options.iconDirs = {root.path() + "/nothing-here"};
    platform::FreedesktopFileImages images(options);
    const QImage folder = images.icon(home, 36);
    EXPECT_EQ(folder, platform::PlaceholderImages::folder(36));
    EXPECT_EQ(images.icon(home + "/missing.txt", 36), platform::PlaceholderImages::page(36));
    EXPECT_EQ(images.genericIcon(true, 36), platform::PlaceholderImages::folder(36));
    EXPECT_EQ(images.genericIcon(false, 36), platform::PlaceholderImages::page(36));
    // Every name in the table must give a picture of the exact size without a theme, so a new
    // entry needs a fallback too.
    for (const QString &name : platform::FreedesktopFileImages::systemPictures().keys()) {
        const QImage picture = images.systemImage(name, 18);
        EXPECT_EQ(picture.size(), QSize(18, 18)) << name.toStdString();
    }
    EXPECT_EQ(images.systemImage("magnifyingglass", 18),
              platform::PlaceholderImages::magnifier(18));
    EXPECT_EQ(images.systemImage("exclamationmark.circle.fill", 18),
              platform::PlaceholderImages::exclamationDisc(18));
    // A name outside the table still yields some picture, not a null image.
    EXPECT_FALSE(images.systemImage("unheard.of", 18).isNull());

    // Choosing no theme leaves only hicolor and the last theme.
    options.iconDirs = {root.path() + "/icons"};
    // This takes Kid out of the search, and with it Parent, which is reached only through Kid's
    // Inherits. Last has no folder icon, so the placeholder is used.
    options.themeName.clear();
    platform::FreedesktopFileImages plain(options);
    EXPECT_EQ(plain.icon(home + "/Plain", 36), platform::PlaceholderImages::folder(36));
    // Path and size are the same as just before, so the switch must not be answered with the
    // earlier result.
    plain.setThemeName("Kid");
    EXPECT_EQ(QColor(centre(plain.icon(home + "/Plain", 36))), red);
}

class ThumbnailCacheTest : public ::testing::Test
{
protected:
    ThumbnailCacheTest()
    {
        cache = root.path() + "/thumbnails";
        file = root.path() + "/My Files/report.odt";
        // The content cannot be decoded as an image, so a preview of this file proves that the
        // cache entry was used.
        write(file, "not a picture");
        // The file must exist before its time is read, and the URI must be known before the cache
        // name derived from it. The time is in whole seconds, as Thumb::MTime holds it.
        mtime = QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch());
        uri = platform::ThumbnailCache::uri(file);
        name = platform::ThumbnailCache::fileName(uri);
    }
    // Builds a new object at each call, so a changed decodeLimit takes effect and no object state
    // carries over between cases.
    platform::FreedesktopFileImages images()
    {
        platform::FreedesktopFileImages::Options o;
        o.iconDirs = {root.path() + "/icons"};
        o.thumbnailDirectory = cache;
        o.askThumbnailer = false;
        o.decodeLimitBytes = decodeLimit;
        return platform::FreedesktopFileImages(o);
    }
    // The entry is stored under this file's cache name even when forUri differs, so the lookup
    // finds it and has to reject it by its texts. It is half as high as wide, which lets a test
    // check the aspect.
    void cached(const QString &flavour, const QColor &colour, int side, const QString &forUri,
                const QString &forMTime)
    {
        writePng(cache + "/" + flavour + "/" + name, colour, {side, side / 2},
                 {{"Thumb::URI", forUri}, {"Thumb::MTime", forMTime}});
    }

    QTemporaryDir root;
    QString cache, file, mtime, uri, name;
    qint64 decodeLimit = qint64(64) << 20;
};

TEST_F(ThumbnailCacheTest, AnEntryCountsOnlyWhileItsUriAndMTimeMatch)
{
    EXPECT_TRUE(uri.startsWith("file:///")) << uri.toStdString();
    EXPECT_TRUE(uri.contains("My%20Files")) << "percent-encoded";
    // An MD5 sum in 32 hexadecimal digits, plus the four characters of ".png".
    EXPECT_EQ(name.size(), 36);

    struct Case
    {
        const char *what;
        QString entryUri, entryMTime;
        bool valid;
    };
    // A fraction after the seconds is ignored, so mtime with ".25" still matches. A difference of
    // 60 seconds does not, nor does an empty time.
    const Case cases[] = {
        {"matching", uri, mtime, true},
        {"another file's", uri + "x", mtime, false},
        {"stale", uri, QString::number(mtime.toLongLong() - 60), false},
        {"fractional mtime", uri, mtime + ".25", true},
        {"no mtime", uri, "", false},
    };
    for (const Case &c : cases) {
        QDir(cache).removeRecursively();
        cached("normal", blue, 128, c.entryUri, c.entryMTime);
        const QImage preview = images().thumbnail(file, 64);
        EXPECT_EQ(!preview.isNull(), c.valid) << c.what;
        if (c.valid) {
            EXPECT_EQ(preview.size(), QSize(64, 32)) << "fitted, keeping the aspect";
            EXPECT_EQ(QColor(centre(preview)), blue);
        }
    }

    QDir(cache).removeRecursively();
    // Both texts match here, so the folder alone is the reason for the rejection.
    cached("fail/kestrin-test", blue, 128, uri, mtime);
    EXPECT_TRUE(images().thumbnail(file, 64).isNull()) << "failure records are never previews";
}

TEST_F(ThumbnailCacheTest, TheSmallestFlavourBigEnoughIsTaken)
{
    cached("normal", blue, 128, uri, mtime);
    cached("large", green, 256, uri, mtime);
    // 100 fits within the 128 of "normal", 200 needs the 256 of "large", and 600 exceeds both, so
    // the 256 pixel entry has to serve.
    EXPECT_EQ(QColor(centre(images().thumbnail(file, 100))), blue);
    EXPECT_EQ(QColor(centre(images().thumbnail(file, 200))), green);
    EXPECT_EQ(QColor(centre(images().thumbnail(file, 600))), green) << "else the largest there";
    EXPECT_EQ(platform::ThumbnailCache::flavourFor(72).name, "normal");
    // The size alone decides here: 300 is over 256, so "x-large" is named although this cache has
    // no such entry.
    EXPECT_EQ(platform::ThumbnailCache::flavourFor(300).name, "x-large");
}

TEST_F(ThumbnailCacheTest, ImageFilesWithoutAnEntryAreDecodedWithinBounds)
{
    const QString photo = root.path() + "/photo.png";
    writePng(photo, red, {400, 200});
    // Nothing is cached for the photo, so the file itself is decoded, and 400 by 200 is fitted to
    // 64 by 32.
    const QImage preview = images().thumbnail(photo, 64);
    EXPECT_EQ(preview.size(), QSize(64, 32));
    EXPECT_EQ(QColor(centre(preview)), red);

    EXPECT_TRUE(images().thumbnail(file, 64).isNull()) << "not an image: no preview";
    EXPECT_TRUE(images().thumbnail(root.path(), 64).isNull()) << "folders have none";
    // The photo has 80,000 pixels, or 320,000 bytes at four bytes each: far below the default of
    // 64 MiB and far above 100. The next images() call picks up the new limit.
    decodeLimit = 100; // bytes
    EXPECT_TRUE(images().thumbnail(photo, 64).isNull()) << "too large to decode";
}

} // namespace
