/*
 * Turns the paths handed over by another program into file URLs and passes them to a callback that
 * shows the move panel.
 */
#include "sources/SysServicesProvider.h"

#include "app/Log.h"
#include "panel/MovePanelController.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"

const QString SysServicesProvider::noFilesMessage = QStringLiteral("No files were provided.");

SysServicesProvider::SysServicesProvider(ShowPanel showPanel) : m_showPanel(std::move(showPanel))
{
    if (!m_showPanel)
        m_showPanel = [](const QList<QUrl> &files) {
            MovePanelController::shared().show(files, std::nullopt, std::nullopt);
        };
}

// The queued call holds its own copies of the callback and the files, so it needs neither this
// object nor the caller's list. Without a dispatch service the panel is shown before the answer.
std::optional<QString> SysServicesProvider::moveToService(const QStringList &paths)
{
    QList<QUrl> files;
    for (const QString &path : paths)
        if (!path.isEmpty()) files.append(QUrl::fromLocalFile(path));
    Log::write(QStringLiteral("service: ") + Log::list(files));
    if (files.isEmpty()) return noFilesMessage;
    // The requesting program is answered at once; the panel opens on the next turn of the loop.
    if (platform::Dispatch *dispatch = platform::services().dispatch)
        dispatch->main().async([show = m_showPanel, files] { show(files); });
    else
        m_showPanel(files);
    return std::nullopt;
}
