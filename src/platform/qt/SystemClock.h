/*
 * Implements the Clock interface with the system's clocks and a blocking sleep.
 */
#pragma once
#include "platform/Clock.h"

namespace platform {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    double uptime() const override;
    void sleep(double seconds) override;
};

} // namespace platform
