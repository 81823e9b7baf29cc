/*
 * Joins the updater to the application: it owns the controller together with the feed loader and
 * windows that the controller uses, and answers its questions as the delegate. Construction starts
 * the scheduled checks. An update found in the background but not shown is kept as the pending
 * version, announced through the notification center, and cleared once the user has seen it or the
 * cycle ends.
 */
#include "updates/Updates.h"

#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "updates/FeedLoader.h"
#include "updates/UpdateWindowController.h"

#include <QGuiApplication>
#include <QSysInfo>

namespace {
// A plain pointer rather than a static inside shared(), so that sharedIfCreated() can look without
// creating anything.
Updates *sharedInstance = nullptr;
} // namespace

Updates &Updates::shared()
{
    if (!sharedInstance)
        sharedInstance = new Updates(std::make_unique<NetworkFeedLoader>(),
                                     std::make_unique<UpdateWindowController>(),
                                     standardEnvironment());
    return *sharedInstance;
}

Updates *Updates::sharedIfCreated()
{
    return sharedInstance;
}

Updates::Updates(std::unique_ptr<FeedLoader> loader, std::unique_ptr<UpdateUserDriver> driver,
                 UpdaterController::Environment environment, QObject *parent)
    : QObject(parent), m_loader(std::move(loader)), m_driver(std::move(driver)),
      m_controller(std::make_unique<UpdaterController>(*this, *m_driver, *m_loader,
                                                       std::move(environment)))
{
    // Comes last because the controller refers to this object, the driver and the loader, which
    // must all be in place first.
    m_controller->startUpdater();
}

Updates::~Updates()
{
    m_controller.reset(); // before the loader and the windows it uses
}

UpdaterController::Environment Updates::standardEnvironment()
{
    UpdaterController::Environment env;
    env.currentVersion = QStringLiteral(KESTRIN_VERSION);
    env.systemVersion = QSysInfo::kernelVersion();
    env.hasImmediateFocus = [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    env.openURL = [](const QUrl &url) {
        platform::Workspace *workspace = platform::services().workspace;
        return workspace && workspace->openURL(url);
    };
    return env;
}

void Updates::setPendingVersion(const std::optional<QString> &version)
{
    // Setting the same value again posts nothing: once the user's attention has cleared "2.0", the
    // end of the cycle clears it again silently.
    if (version == m_pendingVersion) return;
    m_pendingVersion = version;
    if (platform::NotificationCenter *center = platform::services().notifications)
        center->post(didChange);
}

std::optional<QString> Updates::feedURLString()
{
    platform::DefaultsStore *store = platform::services().defaults;
    if (!store) return std::nullopt;
    return store->standard()->string(feedOverrideKey);
}

void Updates::willHandleShowingUpdate(bool handleShowingUpdate, const AppcastItem &item,
                                      bool userInitiated)
{
    // An update shown at once, or one the user asked for, needs no quiet reminder.
    if (!handleShowingUpdate && !userInitiated) setPendingVersion(item.displayVersion);
}

void Updates::didReceiveUserAttention(const AppcastItem &)
{
    setPendingVersion(std::nullopt);
}

void Updates::willFinishUpdateCycle()
{
    setPendingVersion(std::nullopt);
}
