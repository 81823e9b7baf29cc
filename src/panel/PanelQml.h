#pragma once
// The panel views' QML module: the C++ types the views use, registered once, and the address
// of the compiled panel view.

#include <QUrl>

namespace PanelQml {

// Before the application object: the views draw with Qt Quick's software renderer, which
// starts faster and holds far less memory than a GPU context for a panel this small, unless
// the user chose a renderer (QT_QUICK_BACKEND).
void chooseRenderer();
void registerTypes();
QUrl moveViewUrl();

} // namespace PanelQml
