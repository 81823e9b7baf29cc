/*
 * Checks how file icons, previews and system images are looked up, cached, shown and painted. A
 * view given a path shows a placeholder or a cached picture at once, queues its look-up, and takes
 * the answer when time.drain() runs the queues; with thumbnails on, the icon comes first and the
 * preview replaces it. The fake source records every call, so the tests can count look-ups as well
 * as read pixels. Its during hook runs in the middle of a call, which lets a test inspect, move or
 * destroy a view while an answer is pending.
 */
#include "panel/FileImages.h"
#include "panel/FileImageView.h"

#include "fakes/FakeFileImageSource.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QColor red(200, 20, 20), blue(20, 20, 200), green(20, 200, 20), amber(220, 160, 20);

// Each fake picture is a flat colour, so its middle pixel tells which one is shown. The image must
// not be null, since the pixel has to lie inside it.
QRgb centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

class FileImagesTest : public ::testing::Test
{
protected:
    // The three caches are static and outlive a test, so they are emptied before and after each
    // one. Both bodies run while the fake services are installed: the members are built before
    // this one starts and destroyed after the destructor's has finished.
    FileImagesTest()
        : installed([this](platform::Services &set) {
              set.dispatch = &time;
              set.clock = &time;
              set.fileImages = &source;
          })
    {
        FileIcons::clear();
        FileThumbnails::clear();
        SystemImages::clear();
    }
    ~FileImagesTest() override
    {
        FileIcons::clear();
        FileThumbnails::clear();
        SystemImages::clear();
    }

    // The path is set last, so the folder flag, size and thumbnail choice are already in place
    // when the view gets something to show.
    std::unique_ptr<FileImageView> view(const QString &path, qreal size, bool thumbnail,
                                        bool isFolder = false)
    {
        auto v = std::make_unique<FileImageView>();
        v->setIsFolder(isFolder);
        v->setImageSize(size);
        v->setThumbnail(thumbnail);
        v->setPath(path);
        return v;
    }

    // Paints the view into a transparent image of its size.
    static QImage render(FileImageView &v)
    {
        // The image takes the item's own width and height, which are separate from the image size,
        // so callers use setSize before rendering.
        QImage out(int(v.width()), int(v.height()), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        v.paint(&painter);
        return out;
    }

    fakes::VirtualTime time;
    fakes::FakeFileImageSource source;
    fakes::ScopedServices installed;
};

TEST_F(FileImagesTest, AReusedRowShowsTheNewPathsPictureAtOnceNeverTheOldOne)
{
    source.icons = {{"/f/a", red}, {"/f/b", blue}};
    auto row = view("/f/a", 20, false, true);
    EXPECT_EQ(centre(row->picture().image), centre(FileIcons::folderPlaceholder()))
        << "nothing loaded yet: the folder placeholder";
    time.drain();
    EXPECT_EQ(centre(row->picture().image), red.rgb());

    // These two checks come before the drain on purpose: they look at the moment when a reused row
    // has its new path but no answer yet.
    row->setPath("/f/b");
    EXPECT_NE(centre(row->picture().image), red.rgb()) << "the old folder's icon stays behind";
    EXPECT_EQ(centre(row->picture().image), centre(FileIcons::folderPlaceholder()));
    time.drain();
    EXPECT_EQ(centre(row->picture().image), blue.rgb());

    row->setPath("/f/a");
    EXPECT_EQ(centre(row->picture().image), red.rgb()) << "a cached icon shows without waiting";
    time.drain();
    EXPECT_EQ(source.count("icon /f/a"), 1) << "the cached icon is not looked up again";
}

TEST_F(FileImagesTest, AFileShowsItsIconThenItsPreviewWithAShadow)
{
    source.icons = {{"/f/doc.pdf", red}};
    source.thumbnails = {{"/f/doc.pdf", blue}};
    auto header = view("/f/doc.pdf", 36, true);
    bool iconShownFirst = false;
    source.during = [&](const QString &call) {
        // The hook samples the view as the preview is being requested. The icon must have been
        // delivered by then, so the flag stays false if the preview is asked for first or the icon
        // is held back.
        if (call.startsWith("thumbnail"))
            iconShownFirst =
                centre(header->picture().image) == red.rgb() && !header->picture().isThumbnail;
    };
    time.drain();
    EXPECT_TRUE(iconShownFirst);
    EXPECT_EQ(centre(header->picture().image), blue.rgb());
    EXPECT_TRUE(header->picture().isThumbnail);
    ASSERT_EQ(source.calls.size(), 2);
    EXPECT_TRUE(source.calls[0].startsWith("icon") && source.calls[1].startsWith("thumbnail"));

    // A second view of the same file takes the cached preview and asks for nothing.
    const int calls = int(source.calls.size());
    auto again = view("/f/doc.pdf", 36, true);
    // Checked before the drain, so the preview can only have come from the cache. The call count
    // after the drain then shows that nothing was queued either.
    EXPECT_TRUE(again->picture().isThumbnail);
    time.drain();
    EXPECT_EQ(int(source.calls.size()), calls);
}

TEST_F(FileImagesTest, WithoutAPreviewTheIconStaysWithoutShadowAndNothingIsCached)
{
    source.icons = {{"/f/a.bin", red}};
    source.thumbnailShape = QSize(2, 1);
    auto header = view("/f/a.bin", 36, true);
    header->setSize(QSizeF(36, 36));
    time.drain();
    EXPECT_EQ(centre(header->picture().image), red.rgb());
    EXPECT_FALSE(header->picture().isThumbnail);
    EXPECT_FALSE(FileThumbnails::cached("/f/a.bin", 36));

    // The outer optional tells whether the callback ran, the inner one whether there was a
    // preview. A plain optional could not tell "no preview" from "never answered".
    std::optional<std::optional<QImage>> answer;
    FileThumbnails::image("/f/a.bin", 36, [&](const std::optional<QImage> &i) { answer = i; });
    time.drain();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    // One request came from the view and one from the direct call above. A failure is not
    // remembered, so a preview that becomes available later can still be found.
    EXPECT_EQ(source.count("thumbnail /f/a.bin"), 2) << "a missing preview is asked again";

    // Drawn: the square icon fills the frame; nothing falls outside it.
    const QImage drawn = render(*header);
    EXPECT_EQ(qAlpha(drawn.pixel(18, 35)), 255);
}

TEST_F(FileImagesTest, APreviewCastsAShadowAnIconDoesNot)
{
    // Wide pictures leave room under the frame, where only a preview's shadow falls.
    source.thumbnailShape = QSize(2, 1);
    source.thumbnails = {{"/f/wide.png", blue}};
    source.icons = {{"/f/wide.png", red}};
    auto header = view("/f/wide.png", 36, true);
    header->setSize(QSizeF(36, 36));
    time.drain();
    ASSERT_TRUE(header->picture().isThumbnail);
    const QImage withShadow = render(*header);
    EXPECT_EQ(qBlue(withShadow.pixel(18, 18)), 200) << "the preview itself";
    // A 2:1 picture fitted into a 36-pixel square is 36 by 18 and, when centred, covers rows 9 to
    // 26. Row 27 is therefore the first one below it, and row 4 is well clear above.
    EXPECT_GT(qAlpha(withShadow.pixel(18, 27)), 0) << "shadow under the preview";
    // The limit is 77.5 of 255, so the pixel is a faint shadow and not the opaque edge of the
    // picture.
    EXPECT_LT(qAlpha(withShadow.pixel(18, 27)), 0.3 * 255 + 1);
    EXPECT_EQ(qAlpha(withShadow.pixel(18, 4)), 0) << "the shadow falls down, not up";

    source.iconShape = QSize(2, 1);
    // A different path is needed here: the icon of the first file is already cached in its old
    // shape.
    source.icons = {{"/f/wide.txt", red}};
    auto row = view("/f/wide.txt", 36, false);
    row->setSize(QSizeF(36, 36));
    time.drain();
    const QImage flat = render(*row);
    EXPECT_EQ(qRed(flat.pixel(18, 18)), 200) << "the icon itself";
    EXPECT_EQ(qAlpha(flat.pixel(18, 27)), 0) << "no shadow under an icon";
}

TEST_F(FileImagesTest, OneFileAtTwoSizesIsPreviewedAndCachedTwice)
{
    source.thumbnails = {{"/f/b.pdf", blue}};
    // The key is the path and the size in whole points, so 36 and 36.9 share one cached preview
    // while 32 and 36 do not.
    EXPECT_EQ(FileThumbnails::key("/f/b.pdf", 36), "/f/b.pdf|36");
    EXPECT_EQ(FileThumbnails::key("/f/b.pdf", 36.9), "/f/b.pdf|36") << "the fraction is dropped";
    auto small = view("/f/b.pdf", 32, true);
    auto large = view("/f/b.pdf", 36, true);
    time.drain();
    EXPECT_TRUE(FileThumbnails::cached("/f/b.pdf", 32));
    EXPECT_TRUE(FileThumbnails::cached("/f/b.pdf", 36));
    // Each size makes its own preview request, at its own pixel size, but both views share a
    // single icon look-up because the icon's cache does not depend on the size.
    EXPECT_EQ(source.count("thumbnail /f/b.pdf"), 2);
    EXPECT_TRUE(source.calls.contains(
        QStringLiteral("thumbnail /f/b.pdf %1").arg(FileThumbnails::pixelSize(32))));
    EXPECT_TRUE(source.calls.contains(
        QStringLiteral("thumbnail /f/b.pdf %1").arg(FileThumbnails::pixelSize(36))));
    EXPECT_EQ(source.count("icon /f/b.pdf"), 1) << "icons are per path";
}

TEST_F(FileImagesTest, AViewRemovedOrMovedOnDuringItsLookUpNeverTakesTheLateAnswer)
{
    source.icons = {{"/f/old", red}, {"/f/new", blue}, {"/f/gone", green}};
    auto moved = view("/f/old", 20, false);
    auto removed = std::make_unique<FileImageView>();
    removed->setImageSize(20);
    removed->setPath("/f/gone");
    auto sibling = view("/f/gone", 20, false); // shares the look-up with the removed one
    // The hook acts while the source is still being asked, after the look-up has begun and before
    // its answer is delivered. One view changes its path at that point and the other is destroyed.
    source.during = [&](const QString &call) {
        if (call.startsWith("icon /f/old")) moved->setPath("/f/new");
        if (call.startsWith("icon /f/gone")) removed.reset();
    };
    time.drain();
    // The answer for the old path is red and arrives after the move, so blue here means the view
    // compared it with its current path or otherwise dropped it.
    EXPECT_EQ(centre(moved->picture().image), blue.rgb());
    EXPECT_EQ(FileIcons::cached("/f/old").has_value(), true) << "the answer still fills the cache";
    EXPECT_FALSE(removed);
    // The shared look-up must survive the loss of one of its askers: the sibling still gets green,
    // and the source is asked just once.
    EXPECT_EQ(centre(sibling->picture().image), green.rgb());
    EXPECT_EQ(source.count("icon /f/gone"), 1);

    // A view destroyed with its start still queued never starts.
    auto never = view("/f/never", 20, false);
    never.reset();
    time.drain();
    EXPECT_EQ(source.count("icon /f/never"), 0);
}

TEST_F(FileImagesTest, PlaceholdersAreTheDesktopsGenericIconsLoadedOnce)
{
    const QImage drawnFolder = FileIcons::folderPlaceholder();
    EXPECT_FALSE(drawnFolder.isNull()) << "a drawn folder until the desktop's loads";
    time.drain();
    EXPECT_EQ(centre(FileIcons::folderPlaceholder()), source.genericFolder.rgb());
    EXPECT_EQ(centre(FileIcons::filePlaceholder()), source.genericFile.rgb());
    // These repeated requests, followed by another drain, would raise the counts below if a loaded
    // placeholder were fetched again.
    FileIcons::folderPlaceholder();
    FileIcons::filePlaceholder();
    time.drain();
    EXPECT_EQ(source.count("generic folder"), 1);
    EXPECT_EQ(source.count("generic file"), 1);
    EXPECT_TRUE(
        source.calls.contains(QStringLiteral("generic folder %1").arg(FileIcons::pixelSize())));
    // 36 points at two pixels each make 72; a larger scale may give more, hence the lower bound.
    EXPECT_GE(FileIcons::pixelSize(), 72) << "36 points at scale 2";
}

TEST_F(FileImagesTest, LookUpsRunOffTheMainQueue)
{
    auto row = view("/f/x", 20, false);
    time.drain();
    const std::vector<QString> &queues = time.submissions();
    // With thumbnails off, the icon is the only look-up. The exact size guards the indexing below
    // and also catches any extra trip through a queue.
    ASSERT_EQ(queues.size(), 3u); // start (main), look-up, completion (main)
    EXPECT_EQ(queues[0], "main");
    EXPECT_EQ(queues[1], "global.userInitiated");
    EXPECT_EQ(queues[2], "main");
}

TEST_F(FileImagesTest, SystemImagesAreTintedAndCached)
{
    SystemImageView icon;
    icon.setName("magnifyingglass");
    icon.setPointSize(18);
    icon.setColor(amber);
    EXPECT_TRUE(icon.tinted().isNull()) << "nothing until the look-up answers";
    time.drain();
    ASSERT_FALSE(icon.tinted().isNull());
    // Building a QColor from a QRgb ignores its alpha, so this compares the tint's red, green and
    // blue alone.
    EXPECT_EQ(QColor(centre(icon.tinted())), amber);
    // A new colour takes effect without a drain, so tinting works on the picture already loaded
    // and needs no second look-up.
    icon.setColor(blue);
    EXPECT_EQ(QColor(centre(icon.tinted())), blue);

    SystemImageView again;
    again.setName("magnifyingglass");
    again.setPointSize(18);
    // This view has no colour set and no drain has run, so the picture must come from the cache
    // that the first view filled.
    EXPECT_FALSE(again.tinted().isNull()) << "cached: drawn at once";
    EXPECT_EQ(source.count("system magnifyingglass"), 1);
    EXPECT_TRUE(source.calls.contains(
        QStringLiteral("system magnifyingglass %1").arg(SystemImages::pixelSize(18))));
}

} // namespace
