#pragma once
// Which files the user means to move, for the application that was in front when the hotkey
// was pressed: the file manager's selection, else the selection copied from the application,
// else (when the user allows it) the document shown in its front window.

#include "platform/Workspace.h"
#include "sources/SysSelectionCopier.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace TargetResolver {

// Why the file list is empty.
enum class Notice { finderNotAuthorized, finderNothingSelected, nothingSelected };
// The case's name ("nothingSelected").
QString name(Notice notice);

struct Target
{
    QList<QUrl> files;              // every one existed when it was found; may be empty
    std::optional<Notice> notice;   // absent when files is not empty
    std::optional<QString> appName; // the front application's name, when it has one
    bool operator==(const Target &) const = default;
};

using Completion = std::function<void(const Target &)>;

// Called on the main thread. For the file manager ("com.apple.finder") the completion runs
// before this returns; otherwise later, from the main queue. While a resolution is in flight a
// further call is dropped (logged, its completion never called).
// `handover` passes the keyboard between the panel and the application for the selection
// copy, where the clipboard needs it (SysSelectionCopier::needsKeyboard).
void resolve(const std::optional<platform::RunningApp> &frontmost, Completion completion,
             const SysSelectionCopier::KeyboardHandover &handover = {});

// The selection copy a test puts in place of SysSelectionCopier::copySelection (empty: the
// real one); and forgetting a resolution still in flight.
void setCopierForTesting(std::function<QList<QUrl>(const platform::RunningApp &,
                                                   const SysSelectionCopier::KeyboardHandover &)>
                             copier);
void resetForTesting();

} // namespace TargetResolver
