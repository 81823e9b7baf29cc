#pragma once
// The transparent layer over the feedback bubble that catches its clicks and follows the
// pointer: a press calls `clicked` (the window need not be active first), and `isHovered` is
// true while the pointer is over the layer.

#include <QQuickItem>

class ClickView : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool isHovered READ isHovered NOTIFY isHoveredChanged)

public:
    explicit ClickView(QQuickItem *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);

Q_SIGNALS:
    void clicked();
    void isHoveredChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    bool m_hovered = false;
};
