/*
 * Compares the wanted state with the platform's and registers or unregisters only on a difference;
 * any status other than enabled counts as off.
 */
#include "app/LoginItem.h"

#include "platform/LoginItems.h"
#include "platform/Services.h"

namespace LoginItem {

std::optional<QString> set(bool on)
{
    platform::LoginItems *items = platform::services().loginItems;
    if (!items) return QStringLiteral("Launch at login is not available.");
    const bool enabled = items->status() == platform::LoginItems::Status::enabled;
    if (on == enabled) return std::nullopt;
    return on ? items->registerItem() : items->unregisterItem();
}

} // namespace LoginItem
