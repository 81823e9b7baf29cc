// The process entry: settings migration, then the debugging commands, then the application.

#include "cli/DebugCommands.h"
#include "platform/linux/LinuxServices.h"
#include "settings/SettingsMigration.h"

#include <QApplication>

int main(int argc, char **argv)
{
    platform::LinuxServices services;
    SettingsMigration::runAtLaunch(); // before anything reads a setting
    DebugCommands::runIfRequested(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
