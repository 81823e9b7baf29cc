/*
 * Turns presses and hover events into signals, a press counting at once without waiting for the
 * release.
 */
#include "mover/ClickView.h"

#include <QMouseEvent>

ClickView::ClickView(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
}

void ClickView::setHovered(bool hovered)
{
    // Setting the same state again emits nothing, so isHoveredChanged always means a real change.
    if (hovered == m_hovered) return;
    m_hovered = hovered;
    Q_EMIT isHoveredChanged();
}

void ClickView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT clicked();
}

void ClickView::hoverEnterEvent(QHoverEvent *event)
{
    event->accept();
    setHovered(true);
}

void ClickView::hoverLeaveEvent(QHoverEvent *event)
{
    event->accept();
    setHovered(false);
}
