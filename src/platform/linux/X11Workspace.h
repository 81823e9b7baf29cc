#pragma once
// The desktop around us on X11: the front application from the window manager's
// _NET_ACTIVE_WINDOW and the window's _NET_WM_PID, its desktop-entry id (from
// _GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE, _BAMF_DESKTOP_FILE or the window class) as the
// bundle identifier and the entry's name; activations as the active window changes; the
// installed applications from their desktop entries. "com.apple.finder" stands for the default
// file manager. No program is ever started through a shell.

#include "platform/Workspace.h"
#include "platform/linux/AtspiToolkit.h"

#include <memory>

namespace platform::x11 {

class X11Connection;

// The window manager's active window as the accessibility layer matches it to a top-level:
// its process, its title and its size. None without a display or an active window.
std::optional<atspi::ActiveWindow> activeWindowFacts(X11Connection &connection);

class X11Workspace final : public Workspace
{
public:
    explicit X11Workspace(X11Connection &connection);
    ~X11Workspace() override;

    qint32 selfPid() const override;
    std::optional<RunningApp> frontmost() override;
    void observeActivations(std::function<void(const RunningApp &)> observer) override;
    std::vector<RunningApp> runningApps(const QString &bundleId) override;
    std::vector<RunningApp> allRunningApps() override;
    bool activate(const RunningApp &app) override;
    // The input focus (GetInputFocus), traced up to the client window that holds it.
    std::optional<RunningApp> keyboardFocus() override;
    bool openURL(const QUrl &url) override;
    bool openFolder(const QString &path, const QString &bundleId) override;
    bool reveal(const QStringList &paths) override;
    std::optional<QString> applicationPath(const QString &bundleId) override;
    QString applicationName(const QString &bundleId) override;
    QIcon applicationIcon(const QString &bundleId) override;
    QStringList folderHandlers() override;
    std::vector<InstalledApp> applications() override;

    // The application that owns a top-level window.
    RunningApp appForWindow(quint32 window);

private:
    struct Impl;
    std::shared_ptr<Impl> d; // shared so that late deliveries can tell it is gone
};

} // namespace platform::x11
