#pragma once
// The desktop around us in a Wayland session, where the compositor names no other client's
// windows: the front application is the owner of the window the accessibility bus reports
// active (AtspiActiveWindow), its desktop-entry id found from its accessible name or its
// program; the running applications are those on the accessibility bus. Opening addresses,
// folders and application look-ups are the desktop's, shared with the X11 session.

#include "platform/Workspace.h"
#include "platform/linux/AtspiActiveWindow.h"

namespace platform::wayland {

class WaylandWorkspace final : public Workspace
{
public:
    // `desktop` answers what does not depend on windows (opening, look-ups, icons).
    WaylandWorkspace(atspi::AtspiActiveWindow &active, Workspace &desktop);

    qint32 selfPid() const override;
    std::optional<RunningApp> frontmost() override;
    void observeActivations(std::function<void(const RunningApp &)> observer) override;
    std::vector<RunningApp> runningApps(const QString &bundleId) override;
    std::vector<RunningApp> allRunningApps() override;
    // A Wayland client cannot raise another's window: the compositor gives the focus back to
    // the window that had it when our panel goes.
    bool activate(const RunningApp &app) override;
    bool openURL(const QUrl &url) override { return m_desktop.openURL(url); }
    bool openFolder(const QString &path, const QString &bundleId) override
    {
        return m_desktop.openFolder(path, bundleId);
    }
    bool reveal(const QStringList &paths) override { return m_desktop.reveal(paths); }
    std::optional<QString> applicationPath(const QString &bundleId) override
    {
        return m_desktop.applicationPath(bundleId);
    }
    QString applicationName(const QString &bundleId) override
    {
        return m_desktop.applicationName(bundleId);
    }
    QIcon applicationIcon(const QString &bundleId) override
    {
        return m_desktop.applicationIcon(bundleId);
    }
    QStringList folderHandlers() override { return m_desktop.folderHandlers(); }

    // The application behind an accessibility bus name and process.
    RunningApp appFor(const QString &bus, qint32 pid);

private:
    void startOnMainThread();

    atspi::AtspiActiveWindow &m_active;
    Workspace &m_desktop;
};

} // namespace platform::wayland
