#pragma once
// "--search <text>": one unrestricted folder search, printed as the panel would list it.

#include "search/FolderResult.h"

#include <QList>
#include <QStringList>

namespace DebugCommands {

// At most 30 paths, grouped rows indented by four spaces, then "(N results)".
QStringList searchOutput(const QList<FolderResult> &results);

} // namespace DebugCommands
