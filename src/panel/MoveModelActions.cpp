// The panel's actions: its input (files or a dialog), Return, Cmd-O, double clicks, pending
// actions, the move with its waits, the outcome turned into a closed panel or a message, and
// every notice the panel shows.

#include "panel/MoveModel.h"

#include "app/Log.h"
#include "platform/Dispatch.h"
#include "platform/FileOps.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "search/FolderUsage.h"
#include "search/Paths.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// Both delays count from the start of a move, not from each other: at 0.7 s the status line
// changes, and at 20 s a message with a button joins it if the move is still running.
constexpr double promptSeconds = 0.7;
constexpr double blockedSeconds = 20;

// Shared by startMove and endWaiting, so the status returns to the same text after a clash
// question.
const QString moving = QStringLiteral("Moving…");

QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// Whether the item is still at its old place, as the mover sees items (links not followed).
bool stillThere(const QUrl &file)
{
    const QString path = file.toLocalFile();
    if (platform::FileOps *ops = platform::services().fileOps)
        return ops->attributesOfItem(path).has_value();
    // QFileInfo::exists() follows links, so a link whose target is gone reports false; the
    // isSymLink() test still counts it as present.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// --- Input -----------------------------------------------------------------------------------

void MoveModel::setFiles(const QList<QUrl> &files, std::optional<TargetResolver::Notice> notice,
                         const std::optional<QString> &appName)
{
    Log::write(QStringLiteral("panel: files=") + Log::list(files) + QStringLiteral(" notice=") +
               (notice ? TargetResolver::name(*notice) : QStringLiteral("nil")));
    // The panel serves either files or a dialog. Without this reset, move() would take its dialog
    // branch and ignore the new files.
    setDialogTarget(std::nullopt);
    // A Return or Cmd-O still waiting for search results was meant for the previous input and must
    // not act on this one.
    m_pending.reset();
    setFilesValue(files);
    // Has to come before the notices below, because it also wipes the subtitle, detail, action and
    // icon that they set.
    clearMessage();
    // Only browse mode is reset. Outside it the typed query and its results stay as they are when
    // new files arrive.
    if (!m_browse.path.isEmpty()) {
        leaveBrowseWithoutRestoring();
        setQuery(QString());
        loadRecents();
    }
    // An empty list without a notice still gets the nothing-selected text, while a non-empty one
    // leaves the panel without a message.
    if (!notice) {
        if (files.isEmpty()) showNothingSelected(appName);
        return;
    }
    switch (*notice) {
    case TargetResolver::Notice::finderNotAuthorized:
        setMessage(QStringLiteral("Kestrin isn't allowed to read your Finder selection."));
        setMessageAction(MessageAction{QStringLiteral("Open Settings…"), automationSettingsURL()});
        break;
    case TargetResolver::Notice::finderNothingSelected:
        showNothingSelected(QStringLiteral("Finder"));
        break;
    case TargetResolver::Notice::nothingSelected:
        showNothingSelected(appName);
        break;
    }
}

void MoveModel::setDialog(const DialogTarget &target)
{
    setDialogTarget(target);
    m_pending.reset();
    setFilesValue({});
    clearMessage();
    leaveBrowseWithoutRestoring();
    setQuery(QString());
    loadRecents();
    // Comes last because its answer may set a message, which clearMessage() above must not wipe.
    checkJumpRoute(target);
}

QString MoveModel::jumpByPasteMessage()
{
    return PlatformNames::onScreen(QStringLiteral(
        "This dialog needs ⌃L typed in it: choose a folder, then paste its path there with "
        "⌃V."));
}

void MoveModel::checkJumpRoute(const DialogTarget &target)
{
    platform::Dispatch *dispatch = platform::services().dispatch;
    if (!m_services.jumpNeedsKeys || !dispatch) return;
    // Said before the user picks a folder: the jump itself cannot tell anyone (it runs after
    // the panel has closed).
    const quint64 check = m_dialogCheck;
    // The question can block, so it runs on a background queue with copies of the target and the
    // callback. The model itself is touched only back on the main thread, after the weak pointer
    // has been tested.
    dispatch->global(platform::QoS::userInitiated)
        .async([weak = QPointer<MoveModel>(this), check, target, needs = m_services.jumpNeedsKeys] {
            const bool needsKeys = needs(target);
            platform::services().dispatch->main().async([weak, check, needsKeys] {
                if (!weak || weak->m_dialogCheck != check || !needsKeys) return;
                // move() reads this flag to decide whether the folder's path goes on the clipboard
                // before the panel closes.
                weak->m_jumpByPaste = true;
                weak->setMessage(jumpByPasteMessage());
            });
        });
}

QString MoveModel::nothingSelectedMessage(const std::optional<QString> &appName)
{
    // Each variant ends in exactly one full stop, which showNothingSelected cuts off. An app
    // called Editor gives "Nothing selected in the Editor app."
    if (!appName || appName->isEmpty()) return QStringLiteral("Nothing selected.");
    if (*appName == u"Finder") return QStringLiteral("Nothing selected in Finder.");
    return QStringLiteral("Nothing selected in the ") + *appName + QStringLiteral(" app.");
}

void MoveModel::showNothingSelected(const std::optional<QString> &appName)
{
    const QString text = nothingSelectedMessage(appName);
    setMessage(text);
    // Dropping the last character turns "Nothing selected in Finder." into "Nothing selected in
    // Finder — select a file first to move it."
    setOpenSubtitle(text.chopped(1) + QStringLiteral(" — select a file first to move it."));
    const QString hotKey =
        m_services.hotKeyDisplayString ? m_services.hotKeyDisplayString() : QString();
    setMessageDetail(QStringLiteral("Select a file in Finder, or open a document, then press ") +
                     hotKey + u'.');
    const bool named = appName && !appName->isEmpty();
    // Set in every case, so that a missing name or service replaces an earlier icon with an empty
    // one.
    setNoticeAppIcon(named && m_services.appIcon ? m_services.appIcon(*appName) : QIcon());
}

void MoveModel::setCopyingSelection(bool on, const QString &appName)
{
    // This is the same flag a running move uses, so until it is turned off openSelected() refuses
    // and move() starts no file move.
    setBusy(on);
    if (!on)
        setOpenSubtitle(QString());
    else if (appName.isEmpty())
        setOpenSubtitle(QStringLiteral("Reading the selection…"));
    else
        setOpenSubtitle(QStringLiteral("Reading the selection in ") + appName + u'…');
}

void MoveModel::clearMessage()
{
    setOpenSubtitle(QString());
    setMessage(QString());
    setMessageDetail(QString());
    setMessageAction(std::nullopt);
    setNoticeAppIcon(QIcon());
}

// --- Return, Cmd-O, double click, pending actions --------------------------------------------

void MoveModel::moveToSelected()
{
    // Stale rows matter only for search results; the row for the browsed folder itself does not
    // depend on them, so it can be acted on at once.
    if (!resultsAreStale() || hereRowSelected()) {
        if (const std::optional<QUrl> url = selectedURL()) move(*url);
        return;
    }
    // The rows on screen belong to an older query: act once the typed query's results arrive.
    m_pending = Pending{PendingAction::move, trimmed(m_query)};
}

bool MoveModel::openSelected()
{
    // The result tells the caller whether the request was taken. It is true for an open that is
    // merely queued, and false for a dialog, a busy panel or no selection.
    if (m_dialogTarget || m_isBusy) return false;
    if (resultsAreStale() && !hereRowSelected()) {
        m_pending = Pending{PendingAction::open, trimmed(m_query)};
        return true;
    }
    const std::optional<QUrl> url = selectedURL();
    if (!url) return false;
    open(*url);
    return true;
}

void MoveModel::activate(int row)
{
    // In browse mode row 0 stands for the browsed folder, whose path is already known, so the move
    // needs no results and skips the stale check in moveToSelected().
    if (row == 0 && !m_browse.path.isEmpty()) {
        setSelected(0);
        move(QUrl::fromLocalFile(m_browse.path.last()));
        return;
    }
    setSelectedIndex(row);
    moveToSelected();
}

void MoveModel::performPending()
{
    if (!m_pending) return;
    // Cleared before the checks, so a request gets one chance: if a check below fails it is
    // dropped, not retried with later results.
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    // The results must be those of the query at the time of the key press, and the user must not
    // have typed on. Return on "doc" followed by typing "docs" therefore moves nothing.
    if (pending.query != m_resultsQuery || m_isLoading || pending.query != trimmed(m_query)) return;
    const std::optional<FolderResult> folder = selectedFolder();
    if (!folder) return;
    const QUrl url = QUrl::fromLocalFile(folder->url);
    switch (pending.action) {
    case PendingAction::open:
        // Checked again because the panel may have become busy or been given a dialog since the
        // request was queued; move() does its own checks.
        if (!m_dialogTarget && !m_isBusy) open(url);
        break;
    case PendingAction::move:
        move(url);
        break;
    }
}

void MoveModel::cancel()
{
    // A running move is not interrupted: the panel stays open and only the status changes.
    if (m_isBusy) {
        setStatus(QStringLiteral("Moving… please wait"));
        return;
    }
    onClose();
}

// --- Move, jump, open ------------------------------------------------------------------------

void MoveModel::move(const QUrl &folder)
{
    Log::write(QStringLiteral("move: to=") + folder.toLocalFile() + QStringLiteral(" files=") +
               Log::list(m_files) + QStringLiteral(" dialog=") +
               boolText(m_dialogTarget.has_value()) + QStringLiteral(" busy=") +
               boolText(m_isBusy));
    if (m_dialogTarget) {
        // A copy, so the jump below has its target whatever closing the panel does to the member.
        const DialogTarget target = *m_dialogTarget;
        recordUse(folder);
        if (m_jumpByPaste && m_services.putOnClipboard) {
            // Before the panel closes: only a window with the keyboard may set the clipboard
            // in a Wayland session.
            QString path = folder.toLocalFile();
            // "/home/me/Docs" becomes "/home/me/Docs/", while the root "/" is left alone.
            if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
            m_services.putOnClipboard(path);
        }
        onClose();
        if (m_services.jump) m_services.jump(target, folder.toLocalFile());
        return;
    }
    // With no files to move, choosing a folder means opening it.
    if (m_files.isEmpty()) {
        open(folder);
        return;
    }
    // One move at a time: a second Return while the first is running does nothing.
    if (m_isBusy) return;
    startMove(folder);
}

void MoveModel::startMove(const QUrl &folder)
{
    clearMessage();
    // Stays set until finish() runs on the main thread. The timers below test it, and move() uses
    // it to refuse a second start.
    setBusy(true);
    setStatus(moving);

    platform::Dispatch &dispatch = *platform::services().dispatch;
    const QPointer<MoveModel> weak(this);
    // A move that ends within 0.7 s has its timer cancelled by endWaiting(), so quick moves never
    // show this text. The onLower() call is paired with onRestore() in endWaiting().
    m_promptTimer = dispatch.after(promptSeconds, dispatch.main(), [weak] {
        if (!weak || !weak->m_isBusy) return;
        weak->setStatus(
            QStringLiteral("Waiting for macOS — if a permission prompt appeared, click Allow."));
        weak->onLower();
    });
    // Only informs: the worker is not cancelled, and if access is granted later the move carries
    // on and finish() clears this message.
    m_blockedTimer = dispatch.after(blockedSeconds, dispatch.main(), [weak] {
        if (!weak || !weak->m_isBusy) return;
        weak->setMessage(QStringLiteral("macOS is blocking access to this folder."));
        weak->setMessageDetail(QStringLiteral(
            "Kestrin keeps waiting. Click Allow in the prompt, or grant Full Disk Access."));
        weak->setMessageAction(MessageAction{QStringLiteral("Grant Access…"), fullDiskAccessURL()});
    });

    // The move works on the files as they are now; a later setFiles does not change it.
    const QList<QUrl> moveFiles = m_files;
    const bool multiple = moveFiles.size() > 1;
    dispatch.global(platform::QoS::userInitiated)
        .async([weak, moveFiles, folder, multiple, mover = m_services.move,
                ask = m_services.askClash] {
            // The worker waits on the main thread while the user answers; the main thread
            // never waits for the worker.
            const Mover::ResolveClash resolve = [weak, multiple, ask](const QUrl &target) {
                ClashAnswer answer;
                platform::services().dispatch->main().sync([&] {
                    // Stops both timers before the question, so the time the user spends answering
                    // is not reported as macOS blocking access.
                    if (weak) weak->endWaiting();
                    if (ask) answer = ask(target, multiple);
                });
                return answer;
            };
            const MoveOutcome outcome =
                mover ? mover(moveFiles, folder, resolve) : Mover::move(moveFiles, folder, resolve);
            // If the model is gone by now, the files have still been moved but nobody is told.
            platform::services().dispatch->main().async([weak, outcome, folder, moveFiles] {
                if (weak) weak->finish(outcome, folder, moveFiles);
            });
        });
}

void MoveModel::endWaiting()
{
    // Runs at each clash and again in finish(). Exchanging with nullopt makes the repeated call
    // harmless, and the timers are not restarted after a clash.
    if (m_promptTimer) std::exchange(m_promptTimer, std::nullopt)->cancel();
    if (m_blockedTimer) std::exchange(m_blockedTimer, std::nullopt)->cancel();
    setStatus(m_isBusy ? moving : QString());
    onRestore();
}

void MoveModel::finish(const MoveOutcome &outcome, const QUrl &folder, const QList<QUrl> &moveFiles)
{
    Log::write(QStringLiteral("move: done moved=") + Log::list(outcome.moved) +
               QStringLiteral(" skipped=") + Log::list(outcome.skipped) +
               QStringLiteral(" errors=") + Log::list(outcome.errors) + QStringLiteral(" denied=") +
               boolText(outcome.permissionDenied));
    // Must precede endWaiting(), which picks the status from this flag: still busy gives
    // "Moving…", otherwise the status is emptied.
    setBusy(false);
    endWaiting();
    clearMessage();

    // Three endings are told apart. No errors closes the panel, errors with some files moved goes
    // to finishPartial(), and errors with none moved falls through to the message below. If every
    // file was skipped there are no errors, so the panel closes without sound or bubble, yet the
    // folder still counts as used.
    if (outcome.errors.isEmpty() || !outcome.moved.isEmpty()) {
        recordUse(folder);
        if (outcome.errors.isEmpty()) {
            onClose();
            if (!outcome.moved.isEmpty()) showFeedback(outcome, folder, int(moveFiles.size()));
            return;
        }
        finishPartial(outcome, folder, moveFiles);
        return;
    }

    // Nothing moved: the panel stays open with the reason.
    if (outcome.permissionDenied) {
        // The mover may name the folder that was refused; otherwise the destination is blamed.
        // Only its last component is shown.
        const QString blamed = Paths::lastComponent(
            Paths::standardized(outcome.blockedFolder.value_or(folder).toLocalFile()));
        setMessage(QStringLiteral("macOS blocked Kestrin from accessing “") + blamed +
                   QStringLiteral("”."));
        setMessageDetail(QStringLiteral("Turn on Kestrin under Full Disk Access, then try again."));
        setMessageAction(MessageAction{QStringLiteral("Grant Access…"), fullDiskAccessURL()});
    } else {
        setMessage(outcome.errors.join(u'\n'));
    }
    onRefocus();
}

void MoveModel::finishPartial(const MoveOutcome &outcome, const QUrl &folder,
                              const QList<QUrl> &moveFiles)
{
    const int total = int(moveFiles.size());
    // What is left is what a second Return moves, unless other files were handed in meanwhile.
    if (m_files == moveFiles) {
        // The disk is asked instead of the outcome lists, so skipped and failed files both stay.
        // Of 5 files with 3 moved, 1 skipped and 1 failed, 2 remain here while the message is
        // still given 3 and 5.
        QList<QUrl> left;
        for (const QUrl &file : moveFiles) {
            if (stillThere(file)) left.append(file);
        }
        setFilesValue(left);
    }
    showFeedback(outcome, folder, total);
    // Set after startMove's texts were cleared in finish(); the permission hint below adds to this
    // message and does not replace it.
    setMessage(Mover::partialMessage(int(outcome.moved.size()), total, outcome.errors));
    if (outcome.permissionDenied) {
        setMessageDetail(QStringLiteral("Turn on Kestrin under Full Disk Access to allow this."));
        setMessageAction(MessageAction{QStringLiteral("Grant Access…"), fullDiskAccessURL()});
    }
    onRefocus();
}

void MoveModel::showFeedback(const MoveOutcome &outcome, const QUrl &folder, int total)
{
    // Serves full and partial moves alike, so the sound and bubble also come when some files
    // failed.
    if (m_services.playSuccess) m_services.playSuccess();
    if (m_services.showBubble)
        m_services.showBubble(outcome.moved, total,
                              Paths::lastComponent(Paths::standardized(folder.toLocalFile())));
}

FileManagers::App MoveModel::openerApp() const
{
    return m_services.openerApp ? m_services.openerApp() : FileManagers::finder();
}

void MoveModel::open(const QUrl &url)
{
    // Resolved once, so the logged identifier is the one the folder is opened with. The use is
    // recorded and the panel closed before the file manager is called.
    const FileManagers::App app = openerApp();
    Log::write(QStringLiteral("open: folder=") + url.toLocalFile() + QStringLiteral(" app=") +
               app.id);
    recordUse(url);
    onClose();
    if (m_services.openFolder) m_services.openFolder(url.toLocalFile(), app.id);
}

// Reached from opened folders and dialog jumps as well as from moves, so all three shape the usage
// table.
void MoveModel::recordUse(const QUrl &folder)
{
    // The newest recent destination, and one more use in the usage table.
    FolderUsage::recordUse(folder.toLocalFile());
}
