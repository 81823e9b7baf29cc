#pragma once
// "--move <file> <folder>": moves one file on a global queue, answering clashes with keep-both,
// while the main thread waits for it. Interrupted (Ctrl+C, a termination request) or past its
// time limit, the command cancels the move, which leaves no partial copy, before it exits.

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace DebugCommands {

// Prints the command's lines and returns its exit code: 0 when the move ended by itself, 2 when
// it was cancelled because `interrupted` answered true or `limit` passed. A cancelled move that
// does not stop within `stopWait` is left running (the caller then ends the process).
int runMove(const QString &file, const QString &folder,
            std::optional<std::chrono::milliseconds> limit,
            const std::function<bool()> &interrupted = {},
            std::chrono::milliseconds stopWait = std::chrono::seconds(10));

} // namespace DebugCommands
