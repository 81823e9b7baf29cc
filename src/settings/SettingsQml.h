#pragma once
// The settings views' QML module (Kestrin.Settings): the C++ types they use, registered once,
// and the address of the compiled settings view.

#include <QUrl>

namespace SettingsQml {

void registerTypes();
QUrl settingsViewUrl();

} // namespace SettingsQml
