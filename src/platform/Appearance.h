#pragma once
// The desktop's appearance settings that the palette and the animations follow: dark or light,
// the increase-contrast and reduce-motion accessibility settings, and the accent colour.

#include <QColor>
#include <functional>
#include <optional>

namespace platform {

struct AppearanceState
{
    bool dark = false;
    bool increaseContrast = false;
    bool reduceMotion = false;
    std::optional<QColor> accent; // absent when the desktop offers none
    bool operator==(const AppearanceState &) const = default;
};

class Appearance
{
public:
    virtual ~Appearance() = default;
    // Main thread, cheap: the last value read from the desktop.
    virtual AppearanceState current() = 0;
    // `onChange` is called on the main queue after the state changed. Observers live for the
    // life of the process.
    virtual void observe(std::function<void()> onChange) = 0;
};

} // namespace platform
