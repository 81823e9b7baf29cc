#pragma once
// Finds the files selected in an application that offers no other way to ask: makes it copy its
// selection (a synthetic Cmd-C, else its own Copy menu item), reads the file addresses from the
// clipboard, and puts the user's earlier clipboard contents back.

#include "platform/Workspace.h"

#include <QList>
#include <QUrl>

namespace SysSelectionCopier {

// The distinct existing files the copy put on the clipboard, in clipboard order; none when
// nothing could be copied. Blocks for up to about 1.2 seconds: never on the main thread.
// A terminal emulator, or an application whose window does not have the keyboard, gets no
// key: only its Copy menu item, through accessibility.
QList<QUrl> copySelection(const platform::RunningApp &app);
// Keeps, in order, the file URLs that name something existing (links followed), dropping
// later ones with a path already kept.
QList<QUrl> existingFileURLs(const QList<QUrl> &urls);

} // namespace SysSelectionCopier
