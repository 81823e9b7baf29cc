#pragma once
// The panel views' QML module: the C++ types the views use, registered once, and the address
// of the compiled panel view.

#include <QUrl>

namespace PanelQml {

void registerTypes();
QUrl moveViewUrl();

} // namespace PanelQml
