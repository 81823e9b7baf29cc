#pragma once
// A recording workspace for tests: a settable front application, activations the test sends,
// a set of installed application identifiers, and a record of every address opened.

#include "platform/Workspace.h"

#include <QSet>

#include <map>

namespace fakes {

class FakeWorkspace final : public platform::Workspace
{
public:
    qint32 pid = 1000; // this process
    std::optional<platform::RunningApp> front;
    QSet<QString> installed;
    std::vector<QUrl> openedURLs;
    std::vector<std::pair<QString, QString>> openedFolders; // path, bundle id
    std::vector<QStringList> revealed;                      // each reveal's paths
    std::vector<platform::RunningApp> running;              // beside the front application
    std::map<QString, QIcon> icons;                         // by bundle id

    // Delivers an activation to every observer, as the desktop would on the main queue.
    void sendActivation(const platform::RunningApp &app);
    int observerCount() const { return int(m_observers.size()); }

    qint32 selfPid() const override { return pid; }
    std::optional<platform::RunningApp> frontmost() override { return front; }
    // Where the keyboard is; unset, it follows the front application. Read right before each
    // synthetic key, so a test can move it between keys.
    std::optional<std::optional<platform::RunningApp>> focus;
    int focusReads = 0;
    std::optional<platform::RunningApp> keyboardFocus() override
    {
        ++focusReads;
        return focus ? *focus : front;
    }
    void observeActivations(std::function<void(const platform::RunningApp &)> observer) override;
    std::vector<platform::RunningApp> runningApps(const QString &bundleId) override;
    bool activate(const platform::RunningApp &app) override;
    bool openURL(const QUrl &url) override;
    bool openFolder(const QString &path, const QString &bundleId) override;
    bool reveal(const QStringList &paths) override;
    std::optional<QString> applicationPath(const QString &bundleId) override;
    QString applicationName(const QString &bundleId) override { return bundleId; }
    QIcon applicationIcon(const QString &bundleId) override
    {
        const auto it = icons.find(bundleId);
        return it == icons.end() ? QIcon() : it->second;
    }
    std::vector<platform::RunningApp> allRunningApps() override
    {
        return running.empty() && front ? std::vector<platform::RunningApp>{*front} : running;
    }
    QStringList folderHandlers() override
    {
        return QStringList(installed.cbegin(), installed.cend());
    }
    // The file manager's answer to a selection request, and the time-outs it was asked with.
    platform::FileManagerSelection selection;
    std::vector<double> selectionTimeouts;
    platform::FileManagerSelection fileManagerSelection(double timeout) override
    {
        selectionTimeouts.push_back(timeout);
        return selection;
    }

private:
    std::vector<std::function<void(const platform::RunningApp &)>> m_observers;
};

} // namespace fakes
