/*
 * Wall time is given in UTC and uptime comes from the monotonic clock, so intervals measured with
 * uptime are unaffected by changes to the system time.
 */
#include "platform/qt/SystemClock.h"

#include <chrono>
#include <thread>

namespace platform {

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

double SystemClock::uptime() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace platform
