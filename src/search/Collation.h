#pragma once
// Locale-aware, case-insensitive name comparison as file managers show names (digits by value
// in numeric mode). The C locale compares by code units, so it falls back to a neutral locale.

#include <QCollator>

namespace Collation {

QCollator caseInsensitive(bool numeric);

} // namespace Collation
