#pragma once
// The one way Kestrin posts synthetic keys into another application. A key goes only to the
// window that was verified as its target, checked again right before each key, and never to a
// terminal emulator, where Ctrl+C interrupts the user's running job. (The keyboard layer itself
// releases the user's held modifiers around each key.)

#include "platform/Workspace.h"

#include <QString>
#include <QtGlobal>

namespace SyntheticKeys {

// Whether the application is a terminal emulator: its desktop entry says so (Categories
// holds TerminalEmulator), or its desktop-entry id or window class is a known one.
bool isTerminalEmulator(const platform::RunningApp &app);

enum class Verdict {
    allowed,
    noKeys,      // this session cannot post keys
    noFocus,     // no window has the keyboard
    otherWindow, // the keyboard is in another window than the target's (Kestrin's own, say)
    terminal,    // the target is a terminal emulator
};

// Where a key posted now would land, judged against the target (pid and, when known, window).
Verdict check(const platform::RunningApp &target);
// Why a key was not sent, for the log ("Terminal is a terminal emulator").
QString reason(Verdict verdict, const platform::RunningApp &target);

// Post the key or text only when check() allows it at this moment; otherwise post nothing
// and answer the verdict. `posted` tells whether the platform took the key.
struct Result
{
    Verdict verdict = Verdict::allowed;
    bool posted = false;
};
Result postKey(const platform::RunningApp &target, quint16 virtualKey, quint64 flags);
Result postText(const platform::RunningApp &target, const QString &text);

} // namespace SyntheticKeys
