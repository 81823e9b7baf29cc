/*
 * Draws the status icon from one symbolic image, coloured for a dark or light background and
 * rendered at several sizes, with a theme icon as fallback.
 */
#include "app/StatusIcon.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace StatusIcon {

namespace {

const QString kResource = QStringLiteral(":/icons/kestrin-menubar-symbolic.svg");

QPixmap tinted(int size, const QColor &colour)
{
    QImageReader reader(kResource);
    // Set before reading, so the SVG is rendered at this size rather than scaled afterwards.
    reader.setScaledSize(QSize(size, size));
    QImage image = reader.read();
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the image's alpha and replaces its colour, so the shape and its soft edges
    // remain.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

QColor tint(bool dark)
{
    // The symbolic foregrounds of the desktop's own light and dark themes.
    return dark ? QColor(0xee, 0xee, 0xec) : QColor(0x2e, 0x34, 0x36);
}

QIcon make(bool dark)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        const QPixmap pixmap = tinted(size, tint(dark));
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    // Empty only if no size could be read.
    if (!icon.isNull()) return icon;
    return QIcon::fromTheme(QStringLiteral("folder-download-symbolic"),
                            QIcon::fromTheme(QStringLiteral("folder-download")));
}

} // namespace StatusIcon
