#pragma once
// The panel's rounded background: its size, corner radius and border, the shape that clips the
// window where no compositing manager draws translucency, and the opaque tint used then.

#include <QColor>
#include <QRegion>
#include <QSize>

namespace PanelChrome {

inline constexpr int width = 620;
inline constexpr int height = 420;
inline constexpr double cornerRadius = 18;
inline constexpr double borderWidth = 1;

// The window's shape: a rounded rectangle of the given size, in device-independent pixels.
QRegion roundedShape(QSize size, double radius = cornerRadius);
// The tint laid over `base` and made opaque, for a screen that cannot show translucency.
QColor opaqueTint(const QColor &tint, const QColor &base);
// What lies under the tint on such a screen, in dark or light appearance.
QColor opaqueBase(bool dark);

} // namespace PanelChrome
