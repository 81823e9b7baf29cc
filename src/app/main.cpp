// The process entry: settings migration, then the debugging commands, then the application.

#include "cli/DebugCommands.h"
#include "platform/linux/LinuxServices.h"

#include <QApplication>

int main(int argc, char **argv)
{
    platform::LinuxServices services;
    DebugCommands::runIfRequested(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
