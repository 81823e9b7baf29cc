#pragma once
// The application's side of the updater: its answers about the feed address and about how
// updates found by scheduled checks are shown, and the version of an update found in the
// background but not shown yet, which the status menu offers quietly. One shared instance,
// created at launch (which starts the scheduled checks); main thread only.

#include "updates/UpdaterController.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class FeedLoader;

class Updates : public QObject, public UpdaterDelegate
{
    Q_OBJECT

public:
    // Posted whenever `pendingVersion` changes.
    static inline const QString didChange = QStringLiteral("KestrinUpdatesDidChange");
    static inline const QString feedOverrideKey = QStringLiteral("debugFeedURL");

    static Updates &shared();
    // The shared instance when it exists; windows that only show its state create none.
    static Updates *sharedIfCreated();
    // The updater reads the feed through `loader` and shows its windows through `driver`; it
    // is started at once.
    Updates(std::unique_ptr<FeedLoader> loader, std::unique_ptr<UpdateUserDriver> driver,
            UpdaterController::Environment environment, QObject *parent = nullptr);
    ~Updates() override;

    std::optional<QString> pendingVersion() const { return m_pendingVersion; }
    void setPendingVersion(const std::optional<QString> &version);
    UpdaterController &controller() { return *m_controller; }

    // UpdaterDelegate
    std::optional<QString> feedURLString() override;
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool shouldHandleShowingScheduledUpdate(const AppcastItem &, bool immediateFocus) override
    {
        return immediateFocus;
    }
    void willHandleShowingUpdate(bool handleShowingUpdate, const AppcastItem &item,
                                 bool userInitiated) override;
    void didReceiveUserAttention(const AppcastItem &) override;
    void willFinishUpdateCycle() override;

    // What the application runs on: the build's version, the kernel's release (the one system
    // version every Linux desktop shares), its own windows' focus and the browser.
    static UpdaterController::Environment standardEnvironment();

private:
    std::optional<QString> m_pendingVersion;
    std::unique_ptr<FeedLoader> m_loader;
    std::unique_ptr<UpdateUserDriver> m_driver;
    std::unique_ptr<UpdaterController> m_controller;
};
