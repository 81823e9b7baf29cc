#include "panel/MoveModelServices.h"

#include "dialogjump/DialogJump.h"
#include "hotkey/HotKey.h"
#include "panel/ClashAlert.h"
#include "search/FolderListing.h"
#include "search/FolderSearch.h"
#include "settings/AppSettings.h"

#include <memory>

MoveModelServices MoveModelServices::standard()
{
    MoveModelServices s;
    // The model's own search; it goes when the model drops these operations.
    auto search = std::make_shared<FolderSearch>();
    s.search = [search](const QString &text, const std::optional<QString> &within,
                        SearchCompletion completion) {
        search->search(text, within, std::move(completion));
    };
    s.cancelSearch = [search] { search->cancel(); };
    s.subfolders = [](const QString &folder) { return FolderListing::subfolders(folder); };
    s.move = [](const QList<QUrl> &files, const QUrl &folder, const Mover::ResolveClash &resolve) {
        return Mover::move(files, folder, resolve);
    };
    s.askClash = [](const QUrl &target, bool multiple) {
        ClashAlert alert;
        return alert.askClash(target, multiple);
    };
    s.jump = [](const DialogTarget &target, const QString &folder) {
        DialogJump::jump(target, folder);
    };
    s.openFolder = [](const QString &folder, const QString &bundleId) {
        FileManagers::open(folder, bundleId);
    };
    s.openerApp = [] { return FileManagers::resolve(AppSettings::shared().folderOpener()); };
    s.hotKeyDisplayString = [] {
        const AppSettings &settings = AppSettings::shared();
        return HotKey::displayString(settings.hotKeyCode(), settings.hotKeyModifiers());
    };
    return s;
}
