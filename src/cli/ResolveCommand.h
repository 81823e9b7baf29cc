#pragma once
// "--resolve <bundleID>": shows which files Kestrin would move for that application, the way
// the hotkey would find them, giving up after 5 seconds.

#include "sources/TargetResolver.h"

#include <QString>

namespace DebugCommands {

// "files: ["/a", "/b"] notice: nil" or "... notice: Optional(Kestrin.TargetResolver.Notice.x)".
QString resolveLine(const TargetResolver::Target &target);
// Resolves for the first running application with the id and prints the answer, running the
// main event loop meanwhile: 0 when it came within `seconds`, else "timed out" and 2.
int runResolve(const QString &bundleId, double seconds);

} // namespace DebugCommands
