#pragma once
// Pictures of files for the panel: the desktop's icon of a path, generic file and folder icons,
// content previews (thumbnails), and the named system pictures of the product.
//
// Every call blocks (file reads, decoding, possibly a thumbnailer service) and may be made from
// any thread; the product calls them only on its icon queue, never on the main thread.

#include <QImage>
#include <QString>

namespace platform {

class FileImageSource
{
public:
    virtual ~FileImageSource() = default;
    // Never a null image: a missing icon theme answers a drawn placeholder.
    virtual QImage icon(const QString &path, int pixelSize) = 0;
    virtual QImage genericIcon(bool folder, int pixelSize) = 0;
    // A content preview fitting `pixelSize` × `pixelSize`, or a null image when there is none.
    virtual QImage thumbnail(const QString &path, int pixelSize) = 0;
    // A product picture name ("magnifyingglass", "folder", ...) as an alpha mask that the caller
    // tints; never a null image.
    virtual QImage systemImage(const QString &name, int pixelSize) = 0;
};

} // namespace platform
