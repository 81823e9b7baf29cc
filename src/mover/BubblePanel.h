#pragma once
// The feedback bubble's window: frameless, translucent, above the others, and never the key
// or main window: it takes no keyboard focus, and clicking it does not activate us.

#include <QQuickWindow>

class BubblePanel : public QQuickWindow
{
    Q_OBJECT

public:
    explicit BubblePanel(QWindow *parent = nullptr);
};
