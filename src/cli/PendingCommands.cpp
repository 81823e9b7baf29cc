// Commands whose subsystems are not built yet. Each moves to its own file (MoveCommand.cpp,
// SearchCommand.cpp, ...) when its subsystem lands; until then it says so and fails.
#include "cli/DebugCommands.h"

#include <cstdio>

namespace DebugCommands {

namespace {
int notBuilt(const char *option)
{
    std::fprintf(stderr, "kestrin: %s is not available in this build yet\n", option);
    return 1;
}
} // namespace

int crashPrompt(int, char **, const QString &) { return notBuilt("--crash-prompt"); }

} // namespace DebugCommands
