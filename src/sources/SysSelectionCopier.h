#pragma once
// Finds the files selected in an application that offers no other way to ask: makes it copy its
// selection (a synthetic Cmd-C, else its own Copy menu item), reads the file addresses from the
// clipboard, and puts the user's earlier clipboard contents back.

#include "platform/Workspace.h"

#include <QList>
#include <QUrl>

#include <functional>

namespace SysSelectionCopier {

// The keyboard passed between a window of Kestrin's and the application that copies, where only
// a window of ours with the keyboard can read or set the clipboard. Both calls block their
// (background) thread until the keyboard is where they asked, within their own time limits.
struct KeyboardHandover
{
    // A window of Kestrin's has the keyboard; false when it did not come in time.
    std::function<bool()> take;
    // The keyboard is back in the window the user came from; false when it did not go.
    std::function<bool()> giveBack;
};

// Whether a copy in this session needs the handover: the clipboard is readable only while a
// window of ours has the keyboard, and synthetic keys can be sent.
bool needsKeyboard();

// The distinct existing files the copy put on the clipboard, in clipboard order; none when
// nothing could be copied. Blocks for up to about 1.2 seconds: never on the main thread.
// A terminal emulator, or an application whose window does not have the keyboard, gets no
// key: only its Copy menu item, through accessibility.
// With `handover` (where needsKeyboard() says so), a window of ours takes the keyboard to
// save the clipboard, gives it back for the copy, and takes it again to read the files and put
// the clipboard back; without one, such a clipboard is never touched.
QList<QUrl> copySelection(const platform::RunningApp &app, const KeyboardHandover &handover = {});
// Keeps, in order, the file URLs that name something existing (links followed), dropping
// later ones with a path already kept.
QList<QUrl> existingFileURLs(const QList<QUrl> &urls);

} // namespace SysSelectionCopier
