/*
 * Paints small fallback pictures in code. Each public function hands a lambda of painter calls to
 * drawn, which gets a transparent square from blank, scales a 16-unit grid onto it and runs the
 * lambda. Folder and page use fixed colours, while the other four paint black where a tint should
 * show and leave the rest transparent.
 */
#include "platform/PlaceholderImages.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace platform::PlaceholderImages {

namespace {

QImage blank(int pixelSize)
{
    // Zero or a negative size becomes 1, so the painter gets a valid image.
    QImage image(std::max(1, pixelSize), std::max(1, pixelSize),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    return image;
}

// Paints in a 16 × 16 design grid scaled to the image.
template <typename Draw> QImage drawn(int pixelSize, Draw draw)
{
    QImage image = blank(pixelSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At 32 pixels the factor is 2, so a pen 1.8 wide paints 3.6 pixels.
    p.scale(image.width() / 16.0, image.height() / 16.0);
    draw(p);
    return image;
}

} // namespace

QImage folder(int pixelSize)
{
    return drawn(pixelSize, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5b, 0x7f, 0xa8));
        QPainterPath tab;
        tab.addRoundedRect(QRectF(1, 2.5, 6, 3), 1, 1);
        p.drawPath(tab);
        p.drawRoundedRect(QRectF(1, 3.5, 14, 10), 1.2, 1.2);
        // The lighter front starts at y 5, so 1.5 units of the darker back show above it.
        p.setBrush(QColor(0x84, 0xa6, 0xcc));
        p.drawRoundedRect(QRectF(1, 5, 14, 8.5), 1.2, 1.2);
    });
}

QImage page(int pixelSize)
{
    return drawn(pixelSize, [](QPainter &p) {
        QPainterPath sheet;
        sheet.moveTo(3, 1);
        sheet.lineTo(10, 1);
        sheet.lineTo(13, 4);
        sheet.lineTo(13, 15);
        sheet.lineTo(3, 15);
        sheet.closeSubpath();
        p.setPen(QPen(QColor(0x9a, 0x9a, 0x96), 0.6));
        p.setBrush(QColor(0xfa, 0xfa, 0xf8));
        p.drawPath(sheet);
        p.setBrush(QColor(0xd8, 0xd8, 0xd4));
        QPainterPath corner;
        corner.moveTo(10, 1);
        corner.lineTo(10, 4);
        corner.lineTo(13, 4);
        corner.closeSubpath();
        p.drawPath(corner);
    });
}

QImage magnifier(int pixelSize)
{
    return drawn(pixelSize, [](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(6.5, 6.5), 4.3, 4.3);
        p.drawLine(QPointF(9.7, 9.7), QPointF(14, 14));
    });
}

QImage exclamationDisc(int pixelSize)
{
    return drawn(pixelSize, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        // Clear mode erases whatever the shapes cover, cutting the mark out as a transparent hole.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawRoundedRect(QRectF(7, 3.5, 2, 6), 1, 1);
        p.drawEllipse(QPointF(8, 11.7), 1.1, 1.1);
    });
}

QImage checkDisc(int pixelSize)
{
    return drawn(pixelSize, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // The stroke only erases here, so its width counts and its colour does not.
        p.setPen(QPen(Qt::black, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath tick;
        tick.moveTo(4.8, 8.3);
        tick.lineTo(7.1, 10.6);
        tick.lineTo(11.3, 5.8);
        p.drawPath(tick);
    });
}

QImage ring(int pixelSize)
{
    return drawn(pixelSize, [](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::NoBrush);
        // The stroke straddles the radius, from 5.25 to 6.75, inside the grid's 8.
        p.drawEllipse(QPointF(8, 8), 6, 6);
    });
}

} // namespace platform::PlaceholderImages
