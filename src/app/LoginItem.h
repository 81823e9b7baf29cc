#pragma once
// Turns launch at login on or off; the one helper that hands a platform error to its caller.

#include <QString>
#include <optional>

namespace LoginItem {

// None on success (also when nothing needed doing), else the platform's error text.
std::optional<QString> set(bool on);

} // namespace LoginItem
