#pragma once
// The operations the move model calls out to: searching, listing, moving, jumping, opening,
// the clash question, the feedback after a move and the texts it borrows. The application wires
// them to the real pieces (`standard()`); tests hand in recording fakes.

#include "dialogjump/DialogTarget.h"
#include "mover/MoveOutcome.h"
#include "mover/Mover.h"
#include "search/FileManagers.h"
#include "search/FolderResult.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

struct MoveModelServices
{
    using SearchCompletion = std::function<void(const QList<FolderResult> &results)>;

    // Starts a folder search for the text as typed, within a folder or the normal roots. The
    // completion runs once, on the main thread, unless another search starts or cancelSearch is
    // called first. Main thread only.
    std::function<void(const QString &text, const std::optional<QString> &within,
                       SearchCompletion completion)>
        search;
    std::function<void()> cancelSearch;

    // The subfolders of a folder in display order. Blocking; runs on background queues.
    std::function<QStringList(const QString &folder)> subfolders;
    // Moves the files into the folder. Blocking; runs on a background queue.
    std::function<MoveOutcome(const QList<QUrl> &files, const QUrl &folder,
                              const Mover::ResolveClash &resolve)>
        move;

    // Asks the user about a name clash; modal, on the main thread.
    std::function<ClashAnswer(const QUrl &target, bool multiple)> askClash;
    // Points a Save/Open dialog at a folder; returns at once.
    std::function<void(const DialogTarget &target, const QString &folder)> jump;
    // Whether the jump into the dialog would end at a keystroke this session cannot send.
    // Blocking; runs on a background queue.
    std::function<bool(const DialogTarget &target)> jumpNeedsKeys;
    // Puts the text on the clipboard (while the panel has the keyboard). Main thread only.
    std::function<void(const QString &text)> putOnClipboard;

    // Opens a folder with the file manager of that identifier, and the file manager to use.
    std::function<void(const QString &folder, const QString &bundleId)> openFolder;
    std::function<FileManagers::App()> openerApp;

    // The hotkey's user-visible text (from the stored code and modifiers).
    std::function<QString()> hotKeyDisplayString;
    // The icon of the first running application with this localised name (null when none).
    std::function<QIcon(const QString &appName)> appIcon;

    // The sound after a successful move, and the confirmation bubble.
    std::function<void()> playSuccess;
    std::function<void(const QList<QUrl> &moved, int total, const QString &folderName)> showBubble;

    // The pieces available to the application, as they are wired today.
    static MoveModelServices standard();
};
