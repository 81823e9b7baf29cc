#pragma once
// "--move <file> <folder>": moves one file on a global queue, answering clashes with keep-both,
// while the main thread waits a bounded time for it.

#include <QString>

#include <chrono>

namespace DebugCommands {

// Prints the command's lines and returns its exit code: 0 when the move ended within `wait`,
// 2 when it did not.
int runMove(const QString &file, const QString &folder, std::chrono::milliseconds wait);

} // namespace DebugCommands
