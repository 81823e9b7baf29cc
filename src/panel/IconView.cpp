/*
 * Stores a QIcon and repaints it centred in the item: setting an icon schedules an update, and the
 * paint asks for a pixmap matching the window's pixel ratio.
 */
#include "panel/IconView.h"

#include <QPainter>
#include <QQuickWindow>

IconView::IconView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void IconView::setIcon(const QIcon &icon)
{
    m_icon = icon;
    Q_EMIT iconChanged();
    update();
}

void IconView::paint(QPainter *painter)
{
    if (m_icon.isNull()) return;
    const qreal side = std::min(width(), height());
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QPixmap pixmap = m_icon.pixmap(QSize(int(side), int(side)), dpr);
    if (pixmap.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF drawn = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    // The pixmap may be smaller than asked for: one of 32 by 16 in a 64 by 64 item grows to 64 by
    // 32 and starts 16 down.
    const QSizeF fit = drawn.scaled(QSizeF(side, side), Qt::KeepAspectRatio);
    painter->drawPixmap(
        QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit), pixmap,
        QRectF(QPointF(0, 0), pixmap.size()));
}
