#pragma once
// The settings views' QML module (Kestrin.Settings): the C++ types they use, registered once,
// and the address of the compiled settings view.

#include <QUrl>

class QObject;
class QQmlEngine;

namespace SettingsQml {

void registerTypes();
QUrl settingsViewUrl();
// An engine for a window whose view imports the settings module (its theme, its controls),
// owned by parent; the types are registered first.
QQmlEngine *makeEngine(QObject *parent);

} // namespace SettingsQml
