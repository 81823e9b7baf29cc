#pragma once
// What stands in for the Services menu: the paths a file manager's "Move with Kestrin…" action
// hands over (through the running instance) open the move panel with those files, as a hotkey
// press in the file manager would. One per application delegate; main thread only.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class SysServicesProvider
{
public:
    // Shows the move panel with the files, no notice and no application name.
    using ShowPanel = std::function<void(const QList<QUrl> &files)>;

    // "No files were provided."
    static const QString noFilesMessage;

    // Without `showPanel`, the shared move panel controller shows them.
    explicit SysServicesProvider(ShowPanel showPanel = {});

    // The service handler. Logs the paths; with none, answers the failure's message; otherwise
    // schedules the panel on the main queue and answers none at once. The paths are used as
    // they are: the mover reports those that do not exist.
    std::optional<QString> moveToService(const QStringList &paths);

private:
    ShowPanel m_showPanel;
};
