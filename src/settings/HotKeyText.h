#pragma once
// The global hotkey as this desktop names it ("Ctrl+Alt+M"): Control is Ctrl, Option is Alt and
// Command is the Super key, in the desktop's order, then the key's own name.

#include <QString>
#include <QtGlobal>

namespace HotKeyText {

// Main thread only (the key's name comes from the current layout).
QString onScreen(quint32 keyCode, quint32 modifiers);
// Whether a recorded combination holds one of the modifiers a global hotkey needs.
bool hasRequiredModifier(quint32 modifiers);

} // namespace HotKeyText
