#pragma once
// The desktop around us: running applications, the front one and its activations, opening
// addresses and folders, application look-up by identifier, icons.
//
// An application's identifier is its desktop-entry id on Linux ("org.gnome.gedit",
// "pcmanfm"); "com.apple.finder" stands for the desktop's default file manager.

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

struct RunningApp
{
    qint32 pid = 0;
    QString bundleId;      // desktop-entry id; may be empty when unknown
    QString name;          // localised display name
    quint32 window = 0;    // the top-level window that made it front (0 when unknown)
    QString windowClass{}; // that window's class and instance names ("XTerm", "xterm"), when known
    QString windowInstance{};
    QStringList categories{}; // the desktop entry's Categories ("System;TerminalEmulator;")
    bool operator==(const RunningApp &o) const { return pid == o.pid && bundleId == o.bundleId; }
};

// The answer of the file manager to "which items are selected?" (the resolver's Finder query).
struct FileManagerSelection
{
    bool built = true;   // false: the request could not even be made
    int errorNumber = 0; // 0: answered; else the scripting error number (-1743: not permitted)
    QString errorDescription;
    QStringList paths; // the selected items' paths, in the file manager's order
};

// One installed application a person can choose: its identifier, name and icon.
struct InstalledApp
{
    QString id;
    QString name;
    QIcon icon;
};

class Workspace
{
public:
    virtual ~Workspace() = default;
    virtual qint32 selfPid() const = 0;
    virtual std::optional<RunningApp> frontmost() = 0;
    // Called on the main queue each time an application becomes active. Observers live for
    // the life of the process.
    virtual void observeActivations(std::function<void(const RunningApp &)> observer) = 0;
    // Running applications with this identifier, oldest first.
    virtual std::vector<RunningApp> runningApps(const QString &bundleId) = 0;
    // Every running application with a window, one entry each, oldest first.
    virtual std::vector<RunningApp> allRunningApps()
    {
        const auto front = frontmost();
        return front ? std::vector<RunningApp>{*front} : std::vector<RunningApp>{};
    }
    virtual bool activate(const RunningApp &app) = 0;
    // The application whose top-level window has the keyboard focus right now, with that
    // window: where a synthetic key would land. None when no window has the focus.
    virtual std::optional<RunningApp> keyboardFocus() { return frontmost(); }

    // Opens an address with its default handler (https:, mailto:, settings pages).
    virtual bool openURL(const QUrl &url) = 0;
    // Opens a folder with the application of that identifier, or with the default handler
    // when the identifier is empty. Never passes the path through a shell.
    virtual bool openFolder(const QString &path, const QString &bundleId) = 0;
    // Shows the items selected in the file manager.
    virtual bool reveal(const QStringList &paths) = 0;

    // The installed application's desktop-entry file, or none when it is not installed.
    virtual std::optional<QString> applicationPath(const QString &bundleId) = 0;
    virtual QString applicationName(const QString &bundleId) = 0;
    virtual QIcon applicationIcon(const QString &bundleId) = 0;
    // Every installed application that can open folders (their identifiers).
    virtual QStringList folderHandlers() = 0;
    // Every installed application that is offered to people (not hidden), in no order.
    virtual std::vector<InstalledApp> applications()
    {
        std::vector<InstalledApp> apps;
        for (const QString &id : folderHandlers())
            apps.push_back({id, applicationName(id), applicationIcon(id)});
        return apps;
    }

    // Asks the desktop's file manager ("com.apple.finder") for its selection, waiting at most
    // `timeout` seconds. A desktop whose file manager answers no such request says so with
    // errorNumber -1708 (the request is not understood), which reads as "nothing selected".
    virtual FileManagerSelection fileManagerSelection(double timeout)
    {
        Q_UNUSED(timeout);
        return {
            true, -1708, QStringLiteral("the file manager does not answer selection requests"), {}};
    }
};

} // namespace platform
