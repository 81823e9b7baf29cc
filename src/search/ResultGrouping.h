#pragma once
// Turns a ranked list of folders into a two-level list: every result inside another result is
// shown under its topmost such ancestor, and each group takes the place of its best member.

#include "search/FolderResult.h"

#include <QList>
#include <QStringList>

namespace ResultGrouping {

// `ranked` best first; at most `maxChildren` rows under each top row, in rank order (the rest
// are dropped). A path given twice is shown once, at its first place.
QList<FolderResult> group(const QStringList &ranked, int maxChildren);

} // namespace ResultGrouping
