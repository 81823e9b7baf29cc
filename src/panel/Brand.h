#pragma once
// The application's palette and the highlight style that selects it.

namespace Brand {

// Stored under "highlightColour" as the case name.
enum class Style { kestrin, system };

} // namespace Brand
