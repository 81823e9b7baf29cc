#include "settings/SettingsQml.h"

#include "panel/BrandPalette.h"
#include "panel/PanelQml.h"
#include "settings/SettingsTabState.h"
#include "settings/SettingsVM.h"
#include "settings/SettingsWindowController.h"
#include "updates/UpdateChecks.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace SettingsQml {

void registerTypes()
{
    static bool done = false;
    if (done) return;
    done = true;
    PanelQml::registerTypes(); // Brand, IconView, SystemImageView
    const char *uri = "Kestrin";
    qmlRegisterUncreatableType<SettingsVM>(uri, 1, 0, "SettingsVM",
                                           QStringLiteral("made by the settings window"));
    qmlRegisterUncreatableType<SettingsTabState>(uri, 1, 0, "SettingsTabState",
                                                 QStringLiteral("made by the settings window"));
    // The panel's Brand singleton is one instance, usable by one engine only: the settings
    // window's engine gets a palette of its own, which follows the same inputs.
    qmlRegisterSingletonType<BrandPalette>(
        uri, 1, 0, "BrandColours",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new BrandPalette; });
    qmlRegisterUncreatableType<SettingsWindowController>(uri, 1, 0, "SettingsWindowController",
                                                         QStringLiteral("one for the process"));
    // The Updates section's state, made once for each engine that shows the section.
    qmlRegisterSingletonType<UpdateChecks>(
        uri, 1, 0, "UpdateChecks",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new UpdateChecks; });
}

QUrl settingsViewUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrin/Settings/SettingsView.qml"));
}

QQmlEngine *makeEngine(QObject *parent)
{
    registerTypes();
    auto *engine = new QQmlEngine(parent);
    // Qt 6.4 does not look in the resources for modules by default.
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return engine;
}

} // namespace SettingsQml
