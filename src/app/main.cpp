// The process entry: settings migration, then the debugging commands, then the application.

#include "app/AppDelegate.h"
#include "app/LaunchDisplay.h"
#include "app/RegularMode.h"
#include "cli/DebugCommands.h"
#include "panel/PanelQml.h"
#include "platform/Dispatch.h"
#include "platform/linux/LinuxServices.h"
#include "settings/SettingsMigration.h"

#include <QApplication>

#include <xcb/xcb.h>

namespace {

bool displayAnswers(const QString &display)
{
    if (display.isEmpty()) return false;
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    LaunchDisplay::Environment environment = LaunchDisplay::current(argc, argv);
    environment.displayAnswers = displayAnswers(environment.display);
    const LaunchDisplay::Decision display = LaunchDisplay::prepare(environment);
    platform::LinuxServices services;
    SettingsMigration::runAtLaunch(); // before anything reads a setting
    DebugCommands::runIfRequested(argc, argv, [&services] { services.stop(); });
    if (display.error) return LaunchDisplay::fail(*display.error);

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
