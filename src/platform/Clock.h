#pragma once
// "Now" and sleeping. Tests install a virtual clock whose sleeps advance time without waiting.

#include <QDateTime>

namespace platform {

class Clock
{
public:
    virtual ~Clock() = default;
    // Wall-clock time (UTC based).
    virtual QDateTime now() const = 0;
    // Monotonic seconds since an arbitrary origin; for measuring waits and deadlines.
    virtual double uptime() const = 0;
    // Blocks the calling (background) thread for the given time.
    virtual void sleep(double seconds) = 0;
};

} // namespace platform
