#include "platform/linux/X11UserTime.h"

#include <atomic>

namespace platform::x11 {

namespace {
std::atomic<quint32> latest{0};
}

void noteUserTime(quint32 time)
{
    quint32 kept = latest.load();
    // Newer in wrapping arithmetic: less than half the range ahead.
    while ((kept == 0 || qint32(time - kept) > 0) && !latest.compare_exchange_weak(kept, time)) {
    }
}

quint32 lastUserTime()
{
    return latest.load();
}

} // namespace platform::x11
