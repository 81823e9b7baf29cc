#pragma once
// The application delegate: wires everything that lives for the whole run at launch (front
// application tracking, status item, hotkey, settings observer, updates, Services, bubble
// anchor) and then runs the first-launch set-up or offers a pending crash report.

#include "platform/Workspace.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class HotKey;
class HotKeyFlow;
class SysServicesProvider;
class QAction;
class QSystemTrayIcon;

namespace platform {
class MetadataQuery;
class Queue;
}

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

private:
    void trackFrontmost();
    void warmFolderIndex();
    void settingsDidChange();
    bool firstLaunchSetup();
};
