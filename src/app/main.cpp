// The process entry: settings migration, then the debugging commands, then the application.

#include "app/AppDelegate.h"
#include "app/RegularMode.h"
#include "cli/DebugCommands.h"
#include "panel/PanelQml.h"
#include "platform/Dispatch.h"
#include "platform/linux/LinuxServices.h"
#include "settings/SettingsMigration.h"

#include <QApplication>

int main(int argc, char **argv)
{
    platform::LinuxServices services;
    SettingsMigration::runAtLaunch(); // before anything reads a setting
    DebugCommands::runIfRequested(argc, argv, [&services] { services.stop(); });

    PanelQml::chooseRenderer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate delegate;
    RegularMode::setPolicy(RegularMode::ActivationPolicy::accessory);
    platform::services().dispatch->main().async(
        [&delegate] { delegate.applicationDidFinishLaunching(); });
    const int code = app.exec();
    services.stopBackgroundWork(); // while the application's objects still exist
    return code;
}
