#include "app/Accessibility.h"

#include "platform/Accessibility.h"
#include "platform/Services.h"
#include "platform/SettingsPages.h"
#include "platform/Workspace.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace Accessibility {

namespace {

bool trusted()
{
    platform::Accessibility *ax = platform::services().accessibility;
    return ax && ax->isTrusted();
}

} // namespace

void requestTrust()
{
    platform::Accessibility *ax = platform::services().accessibility;
    if (!ax || ax->isTrusted()) return;
    // A read through the system-wide element makes the system note that we ask; the value is
    // not needed. Without accessibility that read can only fail, so it may not hold the main
    // thread: one short time-out bounds the whole look-up.
    if (const platform::AXElementRef systemWide = ax->systemWide()) {
        systemWide->setMessagingTimeout(trustProbeTimeout);
        (void)systemWide->attribute(QStringLiteral("AXFocusedApplication"));
    }
    ax->requestTrust();
    // Where the request itself turned accessibility on, a settings page would only be in the way.
    if (ax->isTrusted()) return;
    if (platform::Workspace *workspace = platform::services().workspace)
        workspace->openURL(QUrl(settingsURL));
}

bool keepOnAtLogin()
{
    // GNOME and its kin start the accessibility bus at login when this setting is on.
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) return false;
    QProcess process;
    process.start(gsettings, {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                              QStringLiteral("toolkit-accessibility"), QStringLiteral("true")});
    return process.waitForFinished(2000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString grant(const std::function<bool()> &keepOn)
{
    requestTrust();
    if (!trusted()) {
        const SettingsPages::Page page = SettingsPages::page(QUrl(settingsURL));
        return QStringLiteral("The accessibility bus could not be turned on.") +
               (page.explanation.isEmpty() ? QString() : u' ' + page.explanation);
    }
    if (keepOn && keepOn()) return QStringLiteral("Accessibility is on now and at every login.");
    return QStringLiteral("Accessibility is on until you log out; this desktop keeps no setting "
                          "to turn it on at login.");
}

} // namespace Accessibility
