#pragma once
// The few workspace answers the dialog jump needs (front application, applications by id,
// activation), read from the X server's EWMH properties. It stands in until the full
// workspace service is installed and offers nothing else.

#include "platform/Workspace.h"

#include <memory>

namespace platform {

class MinimalWorkspace final : public Workspace
{
public:
    MinimalWorkspace();
    ~MinimalWorkspace() override;

    qint32 selfPid() const override;
    std::optional<RunningApp> frontmost() override;
    void observeActivations(std::function<void(const RunningApp &)> observer) override;
    std::vector<RunningApp> runningApps(const QString &bundleId) override;
    bool activate(const RunningApp &app) override;
    bool openURL(const QUrl &) override { return false; }
    bool openFolder(const QString &, const QString &) override { return false; }
    bool reveal(const QStringList &) override { return false; }
    std::optional<QString> applicationPath(const QString &) override { return std::nullopt; }
    QString applicationName(const QString &) override { return {}; }
    QIcon applicationIcon(const QString &) override { return {}; }
    QStringList folderHandlers() override { return {}; }

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace platform
