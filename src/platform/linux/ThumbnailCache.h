#pragma once
// The freedesktop.org thumbnail cache: $XDG_CACHE_HOME/thumbnails/<flavour>/<md5 of the
// file's URI>.png, valid only while the PNG's Thumb::URI and Thumb::MTime match the file.
// Failure records under fail/ are never read.

#include <QImage>
#include <QString>
#include <QStringList>

namespace platform::ThumbnailCache {

struct Flavour
{
    QString name; // "normal", "large", "x-large", "xx-large"
    int pixels;   // 128, 256, 512, 1024
};
const std::vector<Flavour> &flavours();
// The smallest flavour at least `pixelSize` big, else the largest.
Flavour flavourFor(int pixelSize);

QString defaultDirectory();           // $XDG_CACHE_HOME/thumbnails
QString uri(const QString &path);     // file:// URI, percent-encoded
QString fileName(const QString &uri); // md5 hex + ".png"

// A valid cached preview of the file, fitted into `pixelSize` × `pixelSize` (drawn down only):
// the flavours at least that big first, smallest first, then the smaller ones. Null: none.
QImage read(const QString &directory, const QString &path, int pixelSize);

} // namespace platform::ThumbnailCache
