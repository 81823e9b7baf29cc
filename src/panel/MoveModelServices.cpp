#include "panel/MoveModelServices.h"

#include "dialogjump/DialogJump.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "search/FolderListing.h"

MoveModelServices MoveModelServices::standard()
{
    MoveModelServices s;
    s.subfolders = [](const QString &folder) { return FolderListing::subfolders(folder); };
    s.move = [](const QList<QUrl> &files, const QUrl &folder, const Mover::ResolveClash &resolve) {
        return Mover::move(files, folder, resolve);
    };
    s.jump = [](const DialogTarget &target, const QString &folder) { DialogJump::jump(target, folder); };
    s.openFolder = [](const QString &folder, const QString &bundleId) {
        if (platform::Workspace *workspace = platform::services().workspace)
            workspace->openFolder(folder, bundleId);
    };
    return s;
}
