/*
 * Builds the table of callbacks through which the move model reaches search, the mover, dialogs,
 * settings and the desktop. Most entries simply forward to one component, and settings and
 * platform services are looked up when an entry is called, so later changes take effect without
 * rebuilding the table. The two search entries are the exception, as they share one object that
 * lives as long as either of them.
 */
#include "panel/MoveModelServices.h"

#include "dialogjump/DialogJump.h"
#include "hotkey/HotKey.h"
#include "mover/MoveBubbleController.h"
#include "mover/MoveFeedback.h"
#include "panel/ClashAlert.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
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
        // A new alert for each question, so no state carries over from one clash to the next.
        ClashAlert alert;
        return alert.askClash(target, multiple);
    };
    s.jump = [](const DialogTarget &target, const QString &folder) {
        DialogJump::jump(target, folder);
    };
    s.jumpNeedsKeys = [](const DialogTarget &target) {
        return DialogJump::needsUnsendableKey(target);
    };
    s.putOnClipboard = [](const QString &text) {
        platform::Pasteboard *pasteboard = platform::services().pasteboard;
        if (!pasteboard) return;
        const QByteArray bytes = text.toUtf8();
        // The same UTF-8 bytes are offered under both type names, so a reader asking for either
        // one finds the text.
        pasteboard->restore({platform::PasteboardItem{
            {{QStringLiteral("text/plain;charset=utf-8"), bytes}, {QStringLiteral("text/plain"), bytes}}}});
    };
    s.openFolder = [](const QString &folder, const QString &bundleId) {
        FileManagers::open(folder, bundleId);
    };
    // Reads the setting on each call, so a changed file manager applies to the next folder opened.
    s.openerApp = [] { return FileManagers::resolve(AppSettings::shared().folderOpener()); };
    s.hotKeyDisplayString = [] {
        const AppSettings &settings = AppSettings::shared();
        return HotKey::displayString(settings.hotKeyCode(), settings.hotKeyModifiers());
    };
    s.appIcon = [](const QString &appName) {
        platform::Workspace *workspace = platform::services().workspace;
        if (!workspace || appName.isEmpty()) return QIcon();
        // The match on the name is exact and the first hit wins; no match gives an empty icon.
        for (const platform::RunningApp &app : workspace->allRunningApps())
            if (app.name == appName) return workspace->applicationIcon(app.bundleId);
        return QIcon();
    };
    s.playSuccess = [] { MoveFeedback::success(); };
    s.showBubble = [](const QList<QUrl> &moved, int total, const QString &folderName) {
        MoveBubbleController::shared().show(moved, total, folderName);
    };
    return s;
}
