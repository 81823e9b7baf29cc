#include "mover/BubblePanel.h"

BubblePanel::BubblePanel(QWindow *parent) : QQuickWindow(parent)
{
    // A tool tip's window: unmanaged and never activated by a click; with no focus besides.
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
             Qt::WindowDoesNotAcceptFocus);
    setTitle(QStringLiteral("Kestrin notification"));
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
}
