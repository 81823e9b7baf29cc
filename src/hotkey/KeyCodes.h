#pragma once
// Which key code types a character on the current keyboard layout, for the shortcuts posted
// into other applications (Ctrl+C, ...), so that they work on layouts other than US.

#include <QString>
#include <QtGlobal>

namespace KeyCodes {

// The key code that types `character` on the current layout (or else on the ASCII-capable
// one), or `fallback`. Callable from any thread: the lookup runs on the main thread, and a
// caller elsewhere waits for it there.
quint16 code(const QString &character, int fallback);

// Empties the cache and forgets the layout observer (each test starts as a fresh process).
void resetForTesting();

} // namespace KeyCodes
