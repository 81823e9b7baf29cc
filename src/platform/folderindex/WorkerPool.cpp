/*
 * Runs a batch of numbered parts on detached helper threads together with the calling thread. The
 * caller publishes the batch under m_mutex and wakes the helpers; then all of them draw part
 * numbers from one atomic counter until it passes the count. The caller returns only when the
 * parts are done and the helpers that joined have left, since the batch state is reused.
 */
#include "platform/folderindex/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace folderindex::WorkerPool {

namespace {

class Pool
{
public:
    explicit Pool(unsigned workers)
    {
        for (unsigned w = 0; w < workers; ++w)
            std::thread([this] { serve(); }).detach();
        m_workers = workers;
    }

    bool tryRun(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &part)
    {
        std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_part = &part;
            m_count = count;
            m_next.store(0);
            m_done = 0;
            // The caller takes parts too, so with seven workers and `threads` 4, three helpers may
            // join. run() passes at least 2, which keeps the subtraction from wrapping.
            m_open = std::min<unsigned>(m_workers, threads - 1);
            m_joined = 0;
            m_left = 0;
            ++m_generation;
        }
        m_wake.notify_all();
        take();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [&] { return m_done == m_count; });
        // Every part has run: no helper joins any more, and those that joined are waited for
        // before the parts are given up.
        m_open = 0;
        m_finished.wait(lock, [&] { return m_left == m_joined; });
        m_part = nullptr;
        return true;
    }

private:
    void take()
    {
        std::size_t ran = 0;
        // fetch_add gives each index to one thread; the counter ends beyond m_count, once for each
        // thread that finds nothing left.
        for (std::size_t i; (i = m_next.fetch_add(1)) < m_count; ++ran)
            (*m_part)(i);
        if (!ran) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done += ran;
        if (m_done == m_count) m_finished.notify_all();
    }

    [[noreturn]] void serve()
    {
        unsigned long long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // `seen` keeps a helper from joining one batch twice, and a helper that slept
                // through several batches goes straight to the newest.
                m_wake.wait(lock, [&] { return m_generation != seen && m_joined < m_open; });
                seen = m_generation;
                ++m_joined;
            }
            take();
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_left;
            m_finished.notify_all();
        }
    }

    std::mutex m_busy; // held by the one caller whose parts run
    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    const std::function<void(std::size_t)> *m_part = nullptr;
    std::size_t m_count = 0, m_done = 0;
    std::atomic<std::size_t> m_next{0};
    unsigned m_workers = 0, m_open = 0, m_joined = 0, m_left = 0;
    unsigned long long m_generation = 0;
};

Pool &pool()
{
    // Never destroyed: its threads wait for work until the process ends.
    static Pool *p = new Pool(queryThreads() - 1);
    return *p;
}

} // namespace

unsigned queryThreads()
{
    // hardware_concurrency may answer 0 when the number is unknown, which becomes 1 here.
    return std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
}

void run(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &part)
{
    if (count == 0) return;
    if (threads > 1 && count > 1 && pool().tryRun(count, threads, part)) return;
    for (std::size_t i = 0; i < count; ++i)
        part(i);
}

} // namespace folderindex::WorkerPool
