#pragma once
// Moves files and folders into one folder, item by item, through platform::FileOps: refuses
// impossible moves with fixed messages, asks the caller about name clashes, sends a replaced item
// to the Trash (and back if its replacement fails) and recognises permission failures.

#include "mover/MoveOutcome.h"
#include "platform/FileOps.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace Mover {

// Called with the existing item in the destination (destination + name); runs on the mover's
// thread.
using ResolveClash = std::function<ClashAnswer(const QUrl &target)>;

// Runs on the calling thread and returns when every item is done.
MoveOutcome move(const QList<QUrl> &files, const QUrl &folder, const ResolveClash &resolveClash);

// Where `url` goes in `folder` when the user keeps both: "Report.pdf" → "Report 2.pdf", ...
QUrl uniqueURL(const QUrl &url, const QUrl &folder);

// Whether the error, or one of the seven errors under it, is a permission failure.
bool isPermissionError(const platform::FileError &error);

// The folder the system refused for a permission error of moving `file` into `destination`.
QUrl blockedFolder(const platform::FileError &error, const QUrl &file, const QUrl &destination);

// The one-line summary after a move in which some items failed.
QString partialMessage(int moved, int total, const QStringList &errors);

// The location with links resolved and standardised, as a path without a trailing slash.
QString canonicalPath(const QUrl &url);

} // namespace Mover
