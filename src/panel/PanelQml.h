#pragma once
// The panel views' and the feedback bubble's QML module: the C++ types the views use, registered
// once, and the address of the compiled panel view.

#include <QUrl>

class QQmlEngine;

namespace PanelQml {

// Before the application object: the views draw with Qt Quick's software renderer, which
// starts faster and holds far less memory than a GPU context for a panel this small, unless
// the user chose a renderer (QT_QUICK_BACKEND).
void chooseRenderer();
void registerTypes();
// The one engine of the panel and the bubble: the Brand singleton belongs to a single engine.
// Made on first use, on the main thread, and kept for the whole run.
QQmlEngine &engine();
// That engine when something has made it, else null; it makes none.
QQmlEngine *existingEngine();
QUrl moveViewUrl();
// The feedback bubble after a move (MoveBubble.qml, with its click layer).
QUrl moveBubbleUrl();

} // namespace PanelQml
