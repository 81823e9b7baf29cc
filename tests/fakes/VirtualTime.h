#pragma once
// A virtual clock and dispatcher in one: every queue runs on the test's thread, in submission
// order, when the test drains them; delayed work fires as virtual time is advanced; sleeping
// advances time without waiting. Tests of timers therefore run in microseconds and never race.

#include "platform/Clock.h"
#include "platform/Dispatch.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace fakes {

class VirtualTime final : public platform::Clock, public platform::Dispatch
{
public:
    explicit VirtualTime(QDateTime start = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    ~VirtualTime() override;

    // Clock
    QDateTime now() const override;
    double uptime() const override { return m_t; }
    void sleep(double seconds) override;

    // Dispatch
    platform::Queue &main() override;
    platform::Queue &global(platform::QoS qos) override;
    std::shared_ptr<platform::Queue> makeSerial(const QString &label, platform::QoS qos) override;
    platform::WorkItem after(double seconds, platform::Queue &queue, platform::Task task) override;
    bool isMainThread() const override { return true; }

    // Runs every queued task, including those queued meanwhile; no time passes.
    void drain();
    // Moves time forward, firing each delayed task at its own moment.
    void advance(double seconds);
    // Labels of the queues tasks were submitted to, in order (for checking where work ran).
    const std::vector<QString> &submissions() const { return m_submissions; }
    std::size_t pendingTimers() const { return m_timers.size(); }

    void enqueue(const QString &label, platform::Task task);

private:
    class FakeQueue;
    double m_t = 0;
    QDateTime m_start;
    std::unique_ptr<FakeQueue> m_main;
    std::vector<std::unique_ptr<FakeQueue>> m_globals;
    std::deque<platform::Task> m_ready;
    std::multimap<std::pair<double, quint64>, std::pair<platform::Queue *, platform::Task>> m_timers;
    quint64 m_seq = 0;
    std::vector<QString> m_submissions;
};

} // namespace fakes
