// File pictures on this machine's icon theme: the first look-up of a theme (its index read and
// its directories listed once), later icon look-ups by MIME type, a system picture, a preview
// from the thumbnail cache and one decoded by Qt, and the main thread's cost of drawing a view
// whose picture is loaded. Temporary files only.

#include "panel/FileImageView.h"
#include "panel/FileImages.h"
#include "platform/linux/FreedesktopFileImages.h"
#include "platform/linux/ThumbnailCache.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QTemporaryDir *g_dir = nullptr;
QStringList g_files;

platform::FreedesktopFileImages::Options options()
{
    platform::FreedesktopFileImages::Options o;
    o.themeName = QStringLiteral("Adwaita");
    o.askThumbnailer = false;
    o.thumbnailDirectory = g_dir->path() + "/thumbnails";
    return o;
}

void prepare()
{
    const QString root = g_dir->path();
    for (const char *name : {"notes.txt", "paper.pdf", "song.mp3", "movie.mkv", "sheet.ods",
                             "archive.zip", "script.sh", "page.html", "data.bin", "photo.jpg"}) {
        QFile f(root + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write("content");
        g_files << f.fileName();
    }
    QDir().mkpath(root + "/Folder");
    g_files << root + "/Folder";

    QImage photo(2000, 1500, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    photo.save(root + "/big.jpg", "jpg", 90);

    const QString cached = root + "/report.odt";
    QFile f(cached);
    f.open(QIODevice::WriteOnly);
    f.write("odt");
    f.close();
    const QString uri = platform::ThumbnailCache::uri(cached);
    QImage thumb(128, 96, QImage::Format_ARGB32);
    thumb.fill(Qt::gray);
    thumb.setText("Thumb::URI", uri);
    thumb.setText("Thumb::MTime",
                  QString::number(QFileInfo(cached).lastModified().toSecsSinceEpoch()));
    QDir().mkpath(root + "/thumbnails/normal");
    thumb.save(root + "/thumbnails/normal/" + platform::ThumbnailCache::fileName(uri), "png");
}

void BM_FirstLookUpOfATheme(benchmark::State &state)
{
    for (auto _ : state) {
        platform::FreedesktopFileImages images(options());
        benchmark::DoNotOptimize(images.icon(g_files.last(), 72));
    }
}
BENCHMARK(BM_FirstLookUpOfATheme)->Unit(benchmark::kMillisecond);

void BM_IconLookUp72(benchmark::State &state)
{
    platform::FreedesktopFileImages images(options());
    images.icon(g_files.last(), 72);
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(images.icon(g_files[i++ % g_files.size()], 72));
}
BENCHMARK(BM_IconLookUp72)->Unit(benchmark::kMicrosecond);

void BM_SystemImage36(benchmark::State &state)
{
    platform::FreedesktopFileImages images(options());
    for (auto _ : state)
        benchmark::DoNotOptimize(images.systemImage(QStringLiteral("magnifyingglass"), 36));
}
BENCHMARK(BM_SystemImage36)->Unit(benchmark::kMicrosecond);

void BM_ThumbnailFromCache(benchmark::State &state)
{
    platform::FreedesktopFileImages images(options());
    const QString file = g_dir->path() + "/report.odt";
    for (auto _ : state)
        benchmark::DoNotOptimize(images.thumbnail(file, 72));
}
BENCHMARK(BM_ThumbnailFromCache)->Unit(benchmark::kMicrosecond);

void BM_ThumbnailDecodedByQt(benchmark::State &state)
{
    platform::FreedesktopFileImages images(options());
    const QString file = g_dir->path() + "/big.jpg";
    for (auto _ : state)
        benchmark::DoNotOptimize(images.thumbnail(file, 72));
}
BENCHMARK(BM_ThumbnailDecodedByQt)->Unit(benchmark::kMillisecond);

// One redraw of a row whose icon is loaded: the picture-now rule and the draw of the already
// scaled picture (what every keystroke costs per visible row).
void BM_RowRedraw(benchmark::State &state)
{
    FileImageView view;
    view.setImageSize(20);
    view.setSize(QSizeF(20, 20));
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        view.paint(&painter);
    }
}
BENCHMARK(BM_RowRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    prepare();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
