#include "app/AppDelegate.h"

#include "app/LaunchDisplay.h"
#include "app/Log.h"
#include "app/LoginItem.h"
#include "hotkey/HotKey.h"
#include "mover/MoveBubbleController.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/MetadataIndex.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "search/SearchScope.h"
#include "settings/AppSettings.h"

#include <QAction>
#include <QPointer>
#include <QSystemTrayIcon>

namespace {

const QString kDidFirstLaunchSetup = QStringLiteral("didFirstLaunchSetup");

std::shared_ptr<platform::Queue> makeDetectQueue()
{
    platform::Dispatch *dispatch = platform::services().dispatch;
    if (!dispatch) return nullptr;
    return dispatch->makeSerial(QStringLiteral("kestrin.dialog-detect"),
                                platform::QoS::userInitiated);
}

} // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent), detectQueue(makeDetectQueue()) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    trackFrontmost();
    setupStatusItem();
    if (LaunchDisplay::waylandSession()) Log::write(LaunchDisplay::waylandLogLine());
    registerHotKey();

    platform::Services &s = platform::services();
    if (s.notifications && s.dispatch) {
        QPointer<AppDelegate> self(this);
        s.notifications->observe(AppSettings::didChange, &s.dispatch->main(), [self] {
            if (self) self->settingsDidChange();
        });
    }

    createUpdateChecker();
    installServicesProvider();
    anchorBubble();
    warmFolderIndex();

    if (firstLaunchSetup()) return;
    if (s.dispatch) {
        QPointer<AppDelegate> self(this);
        s.dispatch->after(2.0, s.dispatch->main(), [self] {
            if (self) self->offerCrashReport();
        });
    }
}

void AppDelegate::warmFolderIndex()
{
    // The folder index loads its cache (or walks the folders, on the very first run) and starts
    // following changes when it is first asked; asking now, in the background, means the first
    // search after a hotkey press answers at once. The word matches no folder name.
    platform::Services &s = platform::services();
    if (!s.metadataIndex || !s.dispatch) return;
    indexWarmUpQueue =
        s.dispatch->makeSerial(QStringLiteral("kestrin.index-warm-up"), platform::QoS::utility);
    platform::FolderNameQuery query;
    query.word = QStringLiteral("/");
    query.roots = SearchScope::scopes();
    query.limit = 1;
    query.rootsAreScope = true;
    indexWarmUp =
        s.metadataIndex->startFolderQuery(query, indexWarmUpQueue, [](const QStringList &) {});
}

void AppDelegate::trackFrontmost()
{
    platform::Workspace *workspace = platform::services().workspace;
    if (!workspace) return;
    const qint32 self = workspace->selfPid();
    const auto front = workspace->frontmost();
    lastNonSelfApp = front && front->pid != self ? front : std::nullopt;

    QPointer<AppDelegate> delegate(this);
    workspace->observeActivations([delegate, self](const platform::RunningApp &app) {
        if (delegate && app.pid != self) delegate->lastNonSelfApp = app;
    });
}

void AppDelegate::settingsDidChange()
{
    // Only a change of the stored hotkey re-registers it; every other setting leaves it alone.
    const AppSettings &settings = AppSettings::shared();
    if (!registeredCode || settings.hotKeyCode() != *registeredCode || !registeredMods ||
        settings.hotKeyModifiers() != *registeredMods)
        registerHotKey();
}

bool AppDelegate::firstLaunchSetup()
{
    platform::DefaultsDomain &defaults = AppSettings::shared().d();
    if (defaults.boolean(kDidFirstLaunchSetup)) return false;
    (void)LoginItem::set(true); // a failure here is not worth a word on the first launch
    defaults.setBool(kDidFirstLaunchSetup, true);
    showWelcome();
    return true;
}

void AppDelegate::setupStatusItem()
{
    // The status item and its menu go here.
}

void AppDelegate::registerHotKey()
{
    if (hotKey) hotKey->unregister();
    AppSettings &settings = AppSettings::shared();
    const quint32 code = settings.hotKeyCode();
    const quint32 mods = settings.hotKeyModifiers();
    QPointer<AppDelegate> self(this);
    hotKey = std::make_shared<HotKey>(code, mods, [self] {
        if (self) self->runFlow();
    });
    registeredCode = settings.hotKeyCode();
    registeredMods = settings.hotKeyModifiers();
    HotKey::primaryUnavailable = !hotKey->isRegistered();
    if (hotKeyProblemItem) {
        // Through XWayland the grab fires only while an X11 window has the focus: the entry
        // says so even when the registration succeeded.
        const bool wayland = LaunchDisplay::waylandSession() && hotKey->isRegistered();
        hotKeyProblemItem->setText(
            wayland ? LaunchDisplay::waylandProblemTitle()
                    : QStringLiteral("Shortcut unavailable — choose another in Settings…"));
        hotKeyProblemItem->setVisible(!hotKey->isRegistered() || wayland);
    }
    if (moveMenuItem) {
        QString title = QStringLiteral("Move File…");
        if (!HotKey::primaryUnavailable)
            title += QStringLiteral("  ") + HotKey::displayString(code, mods);
        moveMenuItem->setText(title);
    }
}

void AppDelegate::createUpdateChecker()
{
    // The shared update checker, which starts the scheduled checks, is created here.
}

void AppDelegate::installServicesProvider()
{
    // The Services provider is installed here.
}

void AppDelegate::anchorBubble()
{
    // Read at every bubble: the tray may move the icon, and a StatusNotifierItem host does not
    // tell where it draws it (an empty geometry), which leaves the bubble in the corner.
    QPointer<AppDelegate> self(this);
    MoveBubbleController::shared().anchor = [self]() -> std::optional<QRect> {
        if (!self || !self->statusItem || !self->statusItem->isVisible()) return std::nullopt;
        const QRect frame = self->statusItem->geometry();
        if (frame.isEmpty()) return std::nullopt;
        return frame;
    };
}

void AppDelegate::showWelcome()
{
    // The Welcome window is shown here.
}

void AppDelegate::offerCrashReport()
{
    // The pending crash report is offered here (standard defaults, report folder, now).
}
