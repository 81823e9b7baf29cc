#pragma once
// The application delegate: wires everything that lives for the whole run at launch (front
// application tracking, status item, hotkey, settings observer, updates, Services, bubble
// anchor) and then runs the first-launch set-up or offers a pending crash report.

#include "platform/Workspace.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class HotKey;
class HotKeyFlow;
class SysServicesProvider;
class QAction;
class QMenu;
class QSystemTrayIcon;

namespace platform {
class MetadataQuery;
class Queue;
} // namespace platform

class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch handler; main queues it to run once the event loop runs.
    void applicationDidFinishLaunching();
    // One hotkey press: decides between dialog jump and move.
    void runFlow();
    // `kestrin --show-panel` reached the instance: the hotkey's press, with the launcher's
    // activation token (may be empty) for the panel's window.
    void showPanelOnRequest(const QString &activationToken);

    // The status menu's actions.
    void showMovePanel();
    void openSettings();
    void openHotKeySettings();
    void sendDiagnostics();
    void showPendingUpdate();
    // Run from the status menu's about-to-show: the update entries follow the pending version.
    void menuNeedsUpdate();

    // Files handed over for moving (a file manager's action through the running instance, or
    // this launch's own command line): the Services provider's answer, and the failure's
    // message shown as a desktop notification.
    std::optional<QString> serviceRequest(const QStringList &paths);

    // The delegate's state. The launch sequence, the hotkey flow and the status menu all work on
    // it from the main thread.
    QSystemTrayIcon *statusItem = nullptr;
    QAction *moveMenuItem = nullptr;
    QAction *hotKeyProblemItem = nullptr;
    qint64 flowToken = 0;
    const std::shared_ptr<platform::Queue> detectQueue; // "kestrin.dialog-detect", serial
    QList<QAction *> updateItems;
    QAction *updateAvailableItem = nullptr;
    std::shared_ptr<HotKey> hotKey;
    std::optional<quint32> registeredCode;
    std::optional<quint32> registeredMods;
    std::optional<platform::RunningApp> lastNonSelfApp;
    std::shared_ptr<SysServicesProvider> servicesProvider; // made with the Services provider
    std::shared_ptr<HotKeyFlow> hotKeyFlow;                // made on the first press
    // The status menu (the tray icon shows it; it exists even where no tray does), and its
    // "Check for Updates…" entry.
    std::unique_ptr<QMenu> statusMenu;
    QAction *checkForUpdatesItem = nullptr;
    // The update checker's side, until it exists: the pending version it knows of (the update
    // entries show it when the menu opens), and its check on demand ("Check for Updates…" is
    // hidden while there is none).
    std::function<std::optional<QString>()> pendingUpdateVersion = [] {
        return std::optional<QString>();
    };
    std::function<void()> checkForUpdates;
    // Shows a message when no window of Kestrin's is there to: the desktop's notifications.
    std::function<void(const QString &)> notify;
    // The launch's query that loads the folder index, and the queue it answers on.
    std::shared_ptr<platform::MetadataQuery> indexWarmUp;
    std::shared_ptr<platform::Queue> indexWarmUpQueue;

protected:
    // Launch steps that the status menu, the hotkey, updates, the Services provider, the
    // feedback bubble, the Welcome window and the crash-report offer fill in.
    virtual void setupStatusItem();
    virtual void registerHotKey();
    virtual void createUpdateChecker();
    virtual void installServicesProvider();
    virtual void anchorBubble();
    virtual void showWelcome();
    virtual void offerCrashReport();
    // Loads the move panel's view, once the launch is done, so the first press finds it ready.
    virtual void preparePanel();

private:
    void trackFrontmost();
    void warmFolderIndex();
    void settingsDidChange();
    bool firstLaunchSetup();
    void updateStatusIcon();
    QString moveMenuTitle() const;
    // The tray's hotkey entries for the registration as it stands.
    void showHotKeyState();
    // A service that answers later may refuse the registration after it was made.
    void hotKeyServiceChanged();
    bool observingHotKeyService = false;
};
