/*
 * Both answers rest on the same validation call, so a pair can be added exactly when both folders
 * are chosen and no message is shown.
 */
#include "settings/AddMirrorSheet.h"

namespace AddMirrorSheet {

std::optional<QString> message(const QString &target, const QString &source,
                               const std::vector<MirrorPair> &existing)
{
    if (target.isEmpty() || source.isEmpty()) return std::nullopt;
    return MirrorPair::validationError(target, source, existing);
}

bool canAdd(const QString &target, const QString &source, const std::vector<MirrorPair> &existing)
{
    // The emptiness tests are needed here because an absent message also means that a folder is
    // still unchosen.
    return !target.isEmpty() && !source.isEmpty() && !message(target, source, existing);
}

} // namespace AddMirrorSheet
