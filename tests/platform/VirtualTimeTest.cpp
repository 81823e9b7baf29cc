/*
 * Pins down the fake clock and queues: timers and queued work wait until the test moves time or
 * drains. A callback sees the time it was due, not the time the advance ends at, and may add
 * further timers or work that the same call still runs.
 */
#include "fakes/VirtualTime.h"

#include <gtest/gtest.h>

namespace {

TEST(VirtualTime, TimersFireInTimeOrderAndCancelledOnesNever)
{
    fakes::VirtualTime vt;
    std::vector<QString> order;
    vt.after(0.3, vt.main(), [&] { order.push_back("0.3@" + QString::number(vt.uptime())); });
    vt.after(0.1, vt.main(), [&] {
        order.push_back("0.1@" + QString::number(vt.uptime()));
        vt.after(0.1, vt.main(), [&] { order.push_back("nested@" + QString::number(vt.uptime())); });
    });
    auto cancelled = vt.after(0.2, vt.main(), [&] { order.push_back("cancelled"); });
    cancelled.cancel();
    // Reaches the first timer alone; its nested one is then due at 0.1 + 0.1 = 0.2, ahead of the
    // 0.3 set earlier.
    vt.advance(0.15);
    EXPECT_EQ(order, (std::vector<QString>{"0.1@0.1"}));
    vt.advance(1.0);
    EXPECT_EQ(order, (std::vector<QString>{"0.1@0.1", "nested@0.2", "0.3@0.3"}));
    EXPECT_DOUBLE_EQ(vt.uptime(), 1.15);
    EXPECT_EQ(vt.pendingTimers(), 0u);
}

TEST(VirtualTime, QueuesRunInSubmissionOrderOnlyWhenDrained)
{
    fakes::VirtualTime vt;
    auto serial = vt.makeSerial("kestrin.test", platform::QoS::userInitiated);
    std::vector<int> ran;
    // The job for the main queue is submitted while the drain runs, after job 2, so it comes last.
    serial->async([&] { ran.push_back(1); vt.main().async([&] { ran.push_back(3); }); });
    vt.global(platform::QoS::utility).async([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    vt.drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(vt.submissions(), (std::vector<QString>{"kestrin.test", "global.utility", "main"}));
    const QDateTime before = vt.now();
    vt.sleep(2.5);
    EXPECT_EQ(before.msecsTo(vt.now()), 2500);
}

} // namespace
