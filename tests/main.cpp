// Test entry: every test process gets a fresh temporary home (HOME, the XDG folders and the
// temporary folder point into it), so nothing a test does can reach the user's real files.

#include "panel/PanelQml.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The QML engines hold what the views read (texts, weak pointers to the models) from their
// JavaScript heaps, pages they map themselves and LeakSanitizer does not scan: whatever only
// that heap points to reads as leaked at exit. The windows go first, then each engine that
// built one (and the panels' shared engine) collects its garbage, which lets go of every view's
// values; what the engines still hold then is their own (tests/lsan.supp).
void releaseQml()
{
    // Only the Qt Quick windows: widgets (alerts, choosers, menus) own theirs, and some belong
    // to objects that live until exit. What waits to be deleted goes first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSet<QQmlEngine *> engines;
    if (QQmlEngine *panels = PanelQml::existingEngine()) engines.insert(panels);
    QList<QQuickWindow *> windows;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
            windows << quick;
            for (QQuickItem *item : quick->contentItem()->childItems())
                if (QQmlEngine *engine = qmlEngine(item)) engines.insert(engine);
        }
    }
    qDeleteAll(windows);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QQmlEngine *engine : engines)
        engine->collectGarbage();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kestrin-tests-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString root = home.path();
    for (const char *sub : {"home", "config", "state", "cache", "data", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    auto set = [&](const char *name, const char *sub) {
        ::setenv(name, QFile::encodeName(root + QLatin1Char('/') + QLatin1String(sub)).constData(), 1);
    };
    set("HOME", "home");
    set("XDG_CONFIG_HOME", "config");
    set("XDG_STATE_HOME", "state");
    set("XDG_CACHE_HOME", "cache");
    set("XDG_DATA_HOME", "data");
    set("TMPDIR", "tmp");
    ::setenv("KESTRIN_TEST_RUN", "1", 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // Panels are real windows on the offscreen platform, drawn by the software renderer.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int failed = RUN_ALL_TESTS();
    releaseQml();
    return failed;
}
