/*
 * Builds the window's rounded region and blends a translucent tint into a solid colour, both by
 * plain calculation with no stored state.
 */
#include "panel/PanelChrome.h"

#include <QPainterPath>
#include <QPolygon>

namespace PanelChrome {

QRegion roundedShape(QSize size, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    // A region holds whole pixels, so the curve is flattened and its points rounded.
    return QRegion(path.toFillPolygon().toPolygon());
}

QColor opaqueTint(const QColor &tint, const QColor &base)
{
    const double a = tint.alphaF();
    // Weighted by alpha: red 200 at alpha 0.25 over red 100 gives about 125.
    auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(tint.redF(), base.redF())),
                            float(mix(tint.greenF(), base.greenF())),
                            float(mix(tint.blueF(), base.blueF())), 1.0f);
}

QColor opaqueBase(bool dark)
{
    return dark ? QColor(28, 30, 33) : QColor(236, 234, 230);
}

} // namespace PanelChrome
