#pragma once
// The desktop's appearance settings that the panel follows live: dark or light, increased
// contrast, reduced motion and the accent colour, where the desktop offers one.

#include <QColor>

#include <functional>
#include <optional>

namespace platform {

struct AppearanceState
{
    bool dark = false;
    bool increaseContrast = false;
    bool reduceMotion = false;
    std::optional<QColor> accent;
    bool operator==(const AppearanceState &) const = default;
};

class Appearance
{
public:
    virtual ~Appearance() = default;
    // Main thread, cheap: cached.
    virtual AppearanceState current() = 0;
    // Called on the main queue after a change.
    virtual void observe(std::function<void()> onChange) = 0;
};

} // namespace platform
