#pragma once
// A QML item that draws an application icon (a QIcon from the model) scaled to fit, sharp at
// the screen's scale.

#include <QIcon>
#include <QQuickPaintedItem>

class IconView : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon NOTIFY iconChanged)

public:
    explicit IconView(QQuickItem *parent = nullptr);
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void iconChanged();

private:
    QIcon m_icon;
};
