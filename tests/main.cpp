// Test entry: every test process gets a fresh temporary home (HOME, the XDG folders and the
// temporary folder point into it), so nothing a test does can reach the user's real files.

#include <QApplication>
#include <QDir>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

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
    return RUN_ALL_TESTS();
}
