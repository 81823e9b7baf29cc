#pragma once
// The rules of the sheet that adds a mirrored folder pair: which message it shows under the two
// chooser rows, and when "Add Pair" may be pressed.

#include "search/MirrorMap.h"

#include <QString>
#include <optional>
#include <vector>

namespace AddMirrorSheet {

// Absent until both folders are chosen; then the pair's validation message, if any.
std::optional<QString> message(const QString &target, const QString &source,
                               const std::vector<MirrorPair> &existing);
bool canAdd(const QString &target, const QString &source, const std::vector<MirrorPair> &existing);

} // namespace AddMirrorSheet
