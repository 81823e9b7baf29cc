/*
 * Simulates queues and timers on the calling thread. All queues share one ready list: async()
 * appends to it and drain() runs it from the front. Delayed tasks wait in a map sorted by due time
 * until advance() moves the clock to them and submits them to their queue.
 */
#include "fakes/VirtualTime.h"

namespace fakes {

class VirtualTime::FakeQueue final : public platform::Queue
{
public:
    FakeQueue(VirtualTime &owner, QString label) : m_owner(owner), m_label(std::move(label)) {}
    void async(platform::Task task) override { m_owner.enqueue(m_label, std::move(task)); }
    // Runs at once, ahead of tasks already waiting, and leaves no entry in submissions().
    void sync(platform::Task task) override { task(); }
    QString label() const override { return m_label; }

private:
    VirtualTime &m_owner;
    QString m_label;
};

VirtualTime::VirtualTime(QDateTime start)
    : m_start(std::move(start)), m_main(std::make_unique<FakeQueue>(*this, QStringLiteral("main")))
{
    // global() uses the QoS value as an index into this list, so the order must match.
    for (const char *name : {"global.userInteractive", "global.userInitiated", "global.default",
                             "global.utility", "global.background"})
        m_globals.push_back(std::make_unique<FakeQueue>(*this, QString::fromLatin1(name)));
}

VirtualTime::~VirtualTime() = default;

// Adding 0.5 rounds to the nearest millisecond: 0.0016 s gives 2, not 1.
QDateTime VirtualTime::now() const { return m_start.addMSecs(qint64(m_t * 1000.0 + 0.5)); }

void VirtualTime::sleep(double seconds)
{
    if (seconds > 0)
        m_t += seconds;
}

platform::Queue &VirtualTime::main() { return *m_main; }

platform::Queue &VirtualTime::global(platform::QoS qos) { return *m_globals[int(qos)]; }

std::shared_ptr<platform::Queue> VirtualTime::makeSerial(const QString &label, platform::QoS)
{
    return std::make_shared<FakeQueue>(*this, label);
}

platform::WorkItem VirtualTime::after(double seconds, platform::Queue &queue, platform::Task task)
{
    platform::WorkItem item;
    // The sequence number keeps tasks due at the same moment in the order they were made. Only the
    // queue's address is stored, so the queue must outlive the timer.
    m_timers.emplace(std::make_pair(m_t + std::max(0.0, seconds), m_seq++),
                     std::make_pair(&queue, item.guard(std::move(task))));
    return item;
}

void VirtualTime::enqueue(const QString &label, platform::Task task)
{
    m_submissions.push_back(label);
    m_ready.push_back(std::move(task));
}

void VirtualTime::drain()
{
    while (!m_ready.empty()) {
        // Taken off the list before it runs, because the task may append more.
        platform::Task task = std::move(m_ready.front());
        m_ready.pop_front();
        task();
    }
}

void VirtualTime::advance(double seconds)
{
    const double target = m_t + std::max(0.0, seconds);
    drain();
    // The tolerance absorbs rounding: a timer due at 0.1 + 0.2 still fires when the target is 0.3.
    // Draining after each timer lets tasks add timers that fall due within this same advance.
    while (!m_timers.empty() && m_timers.begin()->first.first <= target + 1e-12) {
        auto node = m_timers.extract(m_timers.begin());
        // A task may have slept past this due time; the clock must not go back.
        m_t = std::max(m_t, node.key().first);
        node.mapped().first->async(std::move(node.mapped().second));
        drain();
    }
    m_t = std::max(m_t, target);
}

} // namespace fakes
