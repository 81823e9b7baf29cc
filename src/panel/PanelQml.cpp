/*
 * Sets up Qt Quick for the panel: the renderer choice, the QML type registrations and one lazily
 * created engine. Asking for the engine registers the types first, so a view loaded through it can
 * import them. The engine pointer and the registration flag are plain statics without a lock, so
 * calls belong on one thread.
 */
#include "panel/PanelQml.h"

#include "mover/ClickView.h"
#include "panel/BrandPalette.h"
#include "panel/FileImageView.h"
#include "panel/IconView.h"
#include "panel/MoveModel.h"
#include "panel/MoveViewBridge.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace PanelQml {

void chooseRenderer()
{
    // Unset and empty both count as no choice. The graphics API has to be set before the first
    // Quick window initialises its scene graph.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void registerTypes()
{
    static bool done = false;
    if (done) return;
    done = true;
    const char *uri = "Kestrin";
    // Uncreatable types can be named in QML, for properties and enum values, but instantiating one
    // there fails with the given message.
    qmlRegisterUncreatableType<MoveModel>(uri, 1, 0, "MoveModel",
                                          QStringLiteral("made by the panel controller"));
    qmlRegisterUncreatableMetaObject(PanelModes::staticMetaObject, uri, 1, 0, "PanelMode",
                                     QStringLiteral("an enumeration"));
    qmlRegisterUncreatableType<MoveViewBridge>(uri, 1, 0, "MoveViewBridge",
                                               QStringLiteral("made by the panel controller"));
    qmlRegisterType<IconView>(uri, 1, 0, "IconView");
    qmlRegisterType<FileImageView>(uri, 1, 0, "FileImageView");
    qmlRegisterType<SystemImageView>(uri, 1, 0, "SystemImageView");
    qmlRegisterType<ClickView>(uri, 1, 0, "ClickView");
    qmlRegisterSingletonInstance(uri, 1, 0, "Brand", &BrandPalette::shared());
}

namespace {
// Null until engine() first runs; existingEngine() reports it as it is.
QQmlEngine *shared = nullptr;
} // namespace

QQmlEngine &engine()
{
    registerTypes();
    if (!shared) shared = new QQmlEngine;
    return *shared;
}

QQmlEngine *existingEngine()
{
    return shared;
}

QUrl moveViewUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrin/Panel/MoveView.qml"));
}

QUrl moveBubbleUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrin/Panel/MoveBubble.qml"));
}

} // namespace PanelQml
