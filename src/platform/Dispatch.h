#pragma once
// Queues and delayed work. Every asynchronous hop in the product goes through here, so tests
// can run the whole program on one thread and on virtual time (see tests/fakes/FakeDispatch.h).

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

using Task = std::function<void()>;

// Quality of service of a queue, highest first.
enum class QoS { userInteractive, userInitiated, defaultQoS, utility, background };

class Queue
{
public:
    virtual ~Queue() = default;
    virtual void async(Task task) = 0;
    // Runs the task on the queue and returns when it has run. On the main queue from the main
    // thread, and on a serial queue from its own thread, the task runs inline.
    virtual void sync(Task task) = 0;
    virtual QString label() const = 0;
};

// A cancellable piece of work: once cancelled, a task that has not started yet never runs.
class WorkItem
{
public:
    void cancel() { m_cancelled->store(true); }
    bool isCancelled() const { return m_cancelled->load(); }
    // Wraps a task so that it does nothing once this item is cancelled.
    Task guard(Task task) const
    {
        return [flag = m_cancelled, task = std::move(task)] {
            if (!flag->load())
                task();
        };
    }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

class Dispatch
{
public:
    virtual ~Dispatch() = default;
    virtual Queue &main() = 0;
    virtual Queue &global(QoS qos) = 0;
    // A new serial queue; its tasks run one after another, in submission order.
    virtual std::shared_ptr<Queue> makeSerial(const QString &label, QoS qos) = 0;
    // Runs the task on the queue once `seconds` have passed on the platform clock.
    virtual WorkItem after(double seconds, Queue &queue, Task task) = 0;
    virtual bool isMainThread() const = 0;
};

} // namespace platform
