#include "app/AppDelegate.h"

#include "app/DesktopNotification.h"
#include "app/LaunchDisplay.h"
#include "app/Log.h"
#include "app/LoginItem.h"
#include "app/MainMenu.h"
#include "app/RegularMode.h"
#include "app/StatusIcon.h"
#include "diagnostics/CrashReports.h"
#include "diagnostics/Diagnostics.h"
#include "hotkey/HotKey.h"
#include "mover/MoveBubbleController.h"
#include "panel/BrandPalette.h"
#include "panel/MovePanelController.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/MetadataIndex.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "search/SearchScope.h"
#include "settings/AppSettings.h"
#include "settings/HotKeyText.h"
#include "settings/SettingsWindowController.h"
#include "sources/SysServicesProvider.h"
#include "updates/Updates.h"
#include "welcome/WelcomeWindowController.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QMenu>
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

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent), detectQueue(makeDetectQueue()), notify([](const QString &text) {
          DesktopNotification::show(QDBusConnection::sessionBus(), text);
      })
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    trackFrontmost();
    setupStatusItem();
    if (LaunchDisplay::waylandSession()) Log::write(LaunchDisplay::waylandLogLine());
    registerHotKey();
    if (LaunchDisplay::nativeWayland()) {
        // After the registration: which service takes the hotkey may be settled by it. KDE's
        // daemon and a portal answer later; when one takes the hotkey over, the line follows
        // again.
        platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar;
        const bool grabbed = registrar && registrar->grabsKeys();
        Log::write(LaunchDisplay::nativeWaylandLogLine(grabbed));
        if (registrar)
            registrar->observeChanges([registrar, last = grabbed]() mutable {
                const bool now = registrar->grabsKeys();
                if (now != last) Log::write(LaunchDisplay::nativeWaylandLogLine(now));
                last = now;
            });
    }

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

    {
        // The panel's gear opens the Settings window; the panel itself is loaded once this
        // handler has run, whichever way it ends.
        QPointer<AppDelegate> self(this);
        MovePanelController::shared().showSettings = [self] {
            if (self) self->openSettings();
        };
        if (s.dispatch)
            s.dispatch->main().async([self] {
                if (self) self->preparePanel();
            });
    }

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

QString AppDelegate::moveMenuTitle() const
{
    QString title = QStringLiteral("Move File…");
    if (!HotKey::primaryUnavailable) {
        const AppSettings &settings = AppSettings::shared();
        title += QStringLiteral("  ") +
                 HotKeyText::onScreen(settings.hotKeyCode(), settings.hotKeyModifiers());
    }
    return PlatformNames::onScreen(title, QString());
}

void AppDelegate::setupStatusItem()
{
    statusMenu = std::make_unique<QMenu>();
    QMenu &menu = *statusMenu;
    const auto entry = [this, &menu](const QString &title, void (AppDelegate::*action)()) {
        QAction *item = menu.addAction(title);
        QPointer<AppDelegate> self(this);
        connect(item, &QAction::triggered, this, [self, action] {
            if (self) (self.data()->*action)();
        });
        return item;
    };

    updateAvailableItem = entry(QString(), &AppDelegate::showPendingUpdate);
    updateItems = {updateAvailableItem, menu.addSeparator()};
    for (QAction *item : std::as_const(updateItems))
        item->setVisible(false);

    moveMenuItem = entry(moveMenuTitle(), &AppDelegate::showMovePanel);
    hotKeyProblemItem = entry(QStringLiteral("Shortcut unavailable — choose another in Settings…"),
                              &AppDelegate::openHotKeySettings);
    hotKeyProblemItem->setVisible(false);
    connect(&menu, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);

    checkForUpdatesItem = menu.addAction(QStringLiteral("Check for Updates…"));
    connect(checkForUpdatesItem, &QAction::triggered, this, [this] {
        if (checkForUpdates) checkForUpdates();
    });
    checkForUpdatesItem->setVisible(bool(checkForUpdates));
    entry(QStringLiteral("Send Diagnostics…"), &AppDelegate::sendDiagnostics);
    entry(QStringLiteral("Settings…"), &AppDelegate::openSettings)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu.addSeparator();
    QAction *quit = menu.addAction(QStringLiteral("Quit Kestrin"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // The tray icon: a StatusNotifierItem where the desktop has a watcher, the XEmbed tray
    // otherwise. Where neither exists the icon waits for one; the hotkey and a second launch
    // of Kestrin (which shows the Settings window) are the ways in meanwhile.
    statusItem = new QSystemTrayIcon(this);
    statusItem->setToolTip(QStringLiteral("Kestrin")); // what the tray host reads out
    updateStatusIcon();
    connect(&BrandPalette::shared(), &BrandPalette::changed, this, &AppDelegate::updateStatusIcon);
    statusItem->setContextMenu(statusMenu.get());
    connect(statusItem, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A click on the item opens its menu, as the secondary click does.
                if (reason == QSystemTrayIcon::Trigger && statusMenu)
                    statusMenu->popup(QCursor::pos());
            });
    statusItem->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        Log::write(QStringLiteral("status item: no system tray; the hotkey and a second launch "
                                  "reach Kestrin"));

    QPointer<AppDelegate> self(this);
    RegularMode::setMainMenuFactory([self] {
        return MainMenu::make([self] {
            if (self) self->openSettings();
        });
    });
}

void AppDelegate::updateStatusIcon()
{
    if (!statusItem) return;
    const QIcon icon = StatusIcon::make(BrandPalette::shared().dark());
    if (icon.isNull()) Log::write(QStringLiteral("status item: no picture for the tray"));
    statusItem->setIcon(icon);
}

void AppDelegate::menuNeedsUpdate()
{
    const std::optional<QString> version =
        pendingUpdateVersion ? pendingUpdateVersion() : std::nullopt;
    if (version && updateAvailableItem)
        updateAvailableItem->setText(QStringLiteral("Update Available — Kestrin ") + *version +
                                     QStringLiteral("…"));
    for (QAction *item : std::as_const(updateItems))
        item->setVisible(version.has_value());
    if (checkForUpdatesItem) checkForUpdatesItem->setVisible(bool(checkForUpdates));
}

void AppDelegate::showMovePanel()
{
    runFlow();
}

void AppDelegate::openSettings()
{
    Log::write(QStringLiteral("settings: open"));
    SettingsWindowController::shared().show();
}

void AppDelegate::openHotKeySettings()
{
    // The hotkey's own tab, where another combination is chosen.
    Log::write(QStringLiteral("settings: open tab=general"));
    SettingsWindowController::shared().show(SettingsTab::general);
}

void AppDelegate::sendDiagnostics()
{
    Diagnostics::send();
}

void AppDelegate::showPendingUpdate()
{
    // Activating the application is the window's business on this desktop: the update
    // framework's own window asks for the focus when it opens.
    if (checkForUpdates) checkForUpdates();
}

std::optional<QString> AppDelegate::serviceRequest(const QStringList &paths)
{
    if (!servicesProvider) installServicesProvider();
    const std::optional<QString> error = servicesProvider->moveToService(paths);
    if (error) {
        Log::write(QStringLiteral("service: ") + *error);
        if (notify) notify(*error);
    }
    return error;
}

void AppDelegate::preparePanel()
{
    MovePanelController::shared().prepare();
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
    showHotKeyState();
    platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar;
    if (registrar && !observingHotKeyService) {
        observingHotKeyService = true;
        registrar->observeChanges([self] {
            if (self) self->hotKeyServiceChanged();
        });
    }
}

void AppDelegate::hotKeyServiceChanged()
{
    // Before Settings hears of the change (it observes later), so that it shows the refusal.
    if (!hotKey || !hotKey->isRegistered() || HotKey::primaryUnavailable) return;
    if (hotKey->lateRefusal() != platform::HotKeyRegistrar::taken) return;
    HotKey::primaryUnavailable = true;
    showHotKeyState();
}

void AppDelegate::showHotKeyState()
{
    const bool registered = hotKey && hotKey->isRegistered() && !HotKey::primaryUnavailable;
    if (hotKeyProblemItem) {
        // Through XWayland the grab fires only while an X11 window has the focus: the entry
        // says so even when the registration succeeded.
        const bool wayland = LaunchDisplay::waylandSession() && registered;
        hotKeyProblemItem->setText(
            wayland ? LaunchDisplay::waylandProblemTitle()
                    : QStringLiteral("Shortcut unavailable — choose another in Settings…"));
        hotKeyProblemItem->setVisible(!registered || wayland);
    }
    if (moveMenuItem) moveMenuItem->setText(moveMenuTitle());
}

void AppDelegate::createUpdateChecker()
{
    // Creating the shared update checker starts its scheduled checks.
    Updates &updates = Updates::shared();
    pendingUpdateVersion = [&updates] { return updates.pendingVersion(); };
    checkForUpdates = [&updates] { updates.controller().checkForUpdates(); };
    Diagnostics::automaticUpdateChecks = [&updates] {
        return updates.controller().automaticallyChecksForUpdates();
    };
    if (checkForUpdatesItem) checkForUpdatesItem->setVisible(true);
}

void AppDelegate::installServicesProvider()
{
    // The file managers' "Move with Kestrin…" entries come with the package; they reach the
    // provider through the running instance's interface (SingleInstance).
    if (!servicesProvider) servicesProvider = std::make_shared<SysServicesProvider>();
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
    WelcomeWindowController::shared().show();
}

void AppDelegate::offerCrashReport()
{
    // The reports the handler left name their frames by module and offset: the names are filled
    // in first, in the background, so that the report offered and sent reads as code.
    platform::Dispatch *dispatch = platform::services().dispatch;
    if (!dispatch) return;
    QPointer<AppDelegate> self(this);
    dispatch->global(platform::QoS::utility).async([self, dispatch] {
        const QString directory = CrashReports::directory();
        CrashReports::symbolicateAll(directory, QDateTime::currentDateTime());
        dispatch->main().async([self, directory] {
            if (!self) return;
            CrashReports::offerAfterLaunch(AppSettings::shared().d(), directory,
                                           QDateTime::currentDateTime());
        });
    });
}
