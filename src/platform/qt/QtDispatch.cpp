/*
 * Runs tasks on the main thread, on Qt's global thread pool, on one dedicated thread per serial
 * queue, or after a delay. Each kind of queue implements async() and sync(); a delayed task waits
 * in the timer thread, which hands it to its target queue by async() when due and does not run it
 * itself. QtDispatch owns the main queue, the five pool queues and the timer thread through Impl,
 * while serial queues belong to whoever holds their shared pointer. It takes the thread that
 * constructs it as the main thread.
 */
#include "platform/qt/QtDispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Runs `task` on `queue` and blocks the caller until it has finished; the queues that run
// their work elsewhere build their `sync` on it.
void postAndWait(Queue &queue, const Task &task)
{
    std::promise<void> done;
    auto finished = done.get_future();
    // `task` and `done` are captured by reference, which works because the caller stays in this
    // frame until the task has run. A queue with a single thread must not get here from that
    // thread, as it would wait for itself.
    queue.async([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

class MainQueue final : public Queue
{
public:
    explicit MainQueue(std::thread::id mainId) : m_mainId(mainId) {}
    void async(Task task) override
    {
        QObject *target = QCoreApplication::instance();
        if (!target)
            return; // no event loop exists (yet): nothing could ever run it
        // Queued even when called on the main thread, so the task runs later from the event loop
        // and not inside this call.
        QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
    }
    void sync(Task task) override
    {
        // A blocking queued call to one's own thread deadlocks, so the task runs at once here,
        // ahead of anything already queued.
        if (std::this_thread::get_id() == m_mainId) {
            task();
            return;
        }
        QObject *target = QCoreApplication::instance();
        if (!target)
            return;
        QMetaObject::invokeMethod(target, std::move(task), Qt::BlockingQueuedConnection);
    }
    QString label() const override { return QStringLiteral("main"); }

private:
    std::thread::id m_mainId;
};

// The five global queues share one pool. Priority only decides which waiting task starts first; it
// does not interrupt running ones, and tasks may overlap or finish in any order.
class PoolQueue final : public Queue
{
public:
    PoolQueue(QString label, int priority) : m_label(std::move(label)), m_priority(priority) {}
    void async(Task task) override
    {
        // Once the application object is gone, so is Qt's global pool: what is posted then
        // (a timer's last, cancelled task) cannot run anyway.
        if (QThreadPool *pool = QThreadPool::globalInstance())
            pool->start(QRunnable::create(std::move(task)), m_priority);
    }
    void sync(Task task) override
    {
        postAndWait(*this, task);
    }
    QString label() const override { return m_label; }

private:
    QString m_label;
    int m_priority;
};

// Runs tasks one at a time in the order they were posted. m_mutex guards m_tasks and m_stop.
class ThreadQueue final : public Queue
{
public:
    explicit ThreadQueue(QString label) : m_label(std::move(label))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~ThreadQueue() override
    {
        {
            // The flag is set under the lock so that the worker cannot miss it between testing its
            // condition and going to sleep.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    void async(Task task) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }
    void sync(Task task) override
    {
        // Waiting here for a task queued behind the one now running would never end, so a nested
        // call runs inline and overtakes the queue.
        if (std::this_thread::get_id() == m_thread.get_id()) {
            task();
            return;
        }
        postAndWait(*this, task);
    }
    QString label() const override { return m_label; }

private:
    void run()
    {
        QThread::currentThread()->setObjectName(m_label);
        for (;;) {
            // Declared inside the loop so that whatever the task captured is released before the
            // next wait.
            Task task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
                // m_stop alone does not end the loop: tasks still queued are run first.
                if (m_tasks.empty())
                    return; // stopping, and everything submitted has run
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Runs with the mutex released, so a task may post to its own queue.
            task();
        }
    }

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_stop = false;
    std::thread m_thread;
};

// One thread that sleeps until the next delayed task is due and then submits it.
class TimerThread
{
public:
    TimerThread()
    {
        m_thread = std::thread([this] { run(); });
    }
    // Tasks still waiting are dropped, unlike those of a ThreadQueue, because run() tests m_stop
    // before it looks at m_due.
    ~TimerThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void schedule(std::chrono::steady_clock::time_point when, Queue *queue, Task task)
    {
        {
            std::lock_guard lock(m_mutex);
            // Ordered by due time; tasks with equal times keep the order in which they were
            // scheduled.
            m_due.emplace(when, std::make_pair(queue, std::move(task)));
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_due.empty()) {
                m_wake.wait(lock);
                continue;
            }
            auto first = m_due.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                // May wake early, so the loop starts over and looks up the first entry again. If
                // it sleeps towards a task 10 s away and one due in 2 s is added, the notification
                // wakes it and it then waits for the nearer one.
                m_wake.wait_until(lock, first->first);
                continue;
            }
            auto [queue, task] = std::move(first->second);
            m_due.erase(first);
            // Released so that async() of the target queue, which may take a lock of its own, does
            // not hold up schedule().
            lock.unlock();
            queue->async(std::move(task));
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<Queue *, Task>> m_due;
    bool m_stop = false;
    std::thread m_thread;
};

int poolPriority(QoS qos)
{
    switch (qos) {
    case QoS::userInteractive:
        return 4;
    case QoS::userInitiated:
        return 3;
    case QoS::defaultQoS:
        return 2;
    case QoS::utility:
        return 1;
    case QoS::background:
        return 0;
    }
    // Reached only for a value outside the enumerators, which is treated like the default class.
    return 2;
}

} // namespace

// Member order matters. mainId must come before mainQueue, which is built from it, and timers must
// stay last: it is destroyed first, so its thread has ended before the queues above go away.
struct QtDispatch::Impl
{
    std::thread::id mainId = std::this_thread::get_id();
    MainQueue mainQueue{mainId};
    // Indexed by the numeric value of QoS in global(), so the entries must keep the enum's order.
    PoolQueue globals[5] = {
        {QStringLiteral("global.userInteractive"), poolPriority(QoS::userInteractive)},
        {QStringLiteral("global.userInitiated"), poolPriority(QoS::userInitiated)},
        {QStringLiteral("global.default"), poolPriority(QoS::defaultQoS)},
        {QStringLiteral("global.utility"), poolPriority(QoS::utility)},
        {QStringLiteral("global.background"), poolPriority(QoS::background)},
    };
    TimerThread timers;
};

// Touching the current thread first makes Qt take this one as the main thread, even when a
// serial queue thread starts before the application object exists.
QtDispatch::QtDispatch() : d((QThread::currentThread(), std::make_unique<Impl>())) {}
QtDispatch::~QtDispatch() = default;

Queue &QtDispatch::main() { return d->mainQueue; }

Queue &QtDispatch::global(QoS qos) { return d->globals[static_cast<int>(qos)]; }

// The QoS argument is ignored; every serial queue gets a thread with default settings.
std::shared_ptr<Queue> QtDispatch::makeSerial(const QString &label, QoS)
{
    return std::make_shared<ThreadQueue>(label);
}

// The queue is kept as a bare pointer and must outlive the delay. Zero or negative seconds make
// the task due at once, but it still goes through the timer thread and the queue.
WorkItem QtDispatch::after(double seconds, Queue &queue, Task task)
{
    WorkItem item;
    const auto when = std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(std::max(0.0, seconds)));
    d->timers.schedule(when, &queue, item.guard(std::move(task)));
    return item;
}

bool QtDispatch::isMainThread() const { return std::this_thread::get_id() == d->mainId; }

std::shared_ptr<Queue> makeThreadQueue(const QString &label)
{
    return std::make_shared<ThreadQueue>(label);
}

} // namespace platform
