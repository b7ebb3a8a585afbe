// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filters/Parallel.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace corvano::filters {
namespace {

// The band count is clamp(min(threads × 4, count / 8), 1, 64). With 8 threads, 1080 rows give 32
// bands, 100 rows give 12, and 10 rows give 1, which runs in place.
constexpr int kBandsPerThread = 4;
constexpr int kMaxBands = 64;
constexpr int kMinItemsPerBand = 8;

// Set on the helper threads and while a caller runs bands: a nested call runs in place.
thread_local bool t_inside = false;

// Persistent helper threads; the calling thread takes bands too, so one thread per core in all.
// (A pool started through QtConcurrent with one thread left the caller idle, halving the speed.)
class Workers
{
public:
    Workers()
    {
        // There are idealThreadCount − 1 helpers; the calling thread is the last worker.
        m_threadCount = std::max(1, QThread::idealThreadCount());
        for (int i = 1; i < m_threadCount; ++i)
            m_helpers.emplace_back([this] { helperLoop(); });
    }

    ~Workers()
    {
        {
            std::lock_guard lock(m_mutex);
            // quit is set under the lock so that a helper cannot miss it between its check and its
            // wait.
            m_quit = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_helpers)
            t.join();
    }

    int threadCount() const { return m_threadCount; }

    void run(int count, int bands, void (*body)(void *, int, int), void *context)
    {
        // A second caller from another thread waits here until the current loop has finished.
        std::lock_guard serial(m_runMutex);
        {
            std::lock_guard lock(m_mutex);
            m_count = count;
            m_bands = bands;
            m_body = body;
            m_context = context;
            m_next.store(0, std::memory_order_relaxed);
            // Bumping the generation lets each waiting helper see this round exactly once. pending
            // counts the helpers that still have to report.
            m_pending = int(m_helpers.size());
            ++m_generation;
        }
        m_wake.notify_all();
        // While the caller takes bands, a nested parallelFor from the body runs in place instead
        // of locking m_runMutex again, which would deadlock this thread.
        t_inside = true;
        takeBands();
        t_inside = false;
        std::unique_lock lock(m_mutex);
        // Returns only after every helper is done, since body and context may live on the caller's
        // stack.
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    void takeBands()
    {
        for (;;) {
            // fetch_add hands each band number to exactly one thread. The other fields were set
            // under m_mutex, and each helper takes that mutex before reading them.
            const int band = m_next.fetch_add(1, std::memory_order_relaxed);
            if (band >= m_bands)
                return;
            // The products are computed in 64 bits so they cannot overflow. Consecutive bands
            // share their bounds, so rows 0..count are covered with no gap: count 100 in 12 bands
            // gives 0–8, 8–16, and so on.
            const int begin = int(qint64(m_count) * band / m_bands);
            const int end = int(qint64(m_count) * (band + 1) / m_bands);
            m_body(m_context, begin, end);
        }
    }

    void helperLoop()
    {
        t_inside = true;
        quint64 seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            // seen holds the last generation this helper ran, so a wake-up with no new round goes
            // back to waiting.
            m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
            if (m_quit)
                return;
            seen = m_generation;
            // The lock is released while bands run, so other helpers can take theirs.
            lock.unlock();
            takeBands();
            lock.lock();
            // The last helper to finish wakes the caller waiting in run.
            if (--m_pending == 0)
                m_done.notify_one();
        }
    }

    std::mutex m_runMutex; // one parallel loop at a time
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_helpers;
    std::atomic<int> m_next{0};
    quint64 m_generation = 0;
    int m_pending = 0;
    int m_count = 0, m_bands = 0;
    void (*m_body)(void *, int, int) = nullptr;
    void *m_context = nullptr;
    int m_threadCount = 1;
    bool m_quit = false;
};

Workers &workers()
{
    // The helpers start on first use and are joined when static objects are destroyed at exit.
    static Workers instance;
    return instance;
}

} // namespace

void parallelForImpl(int count, void (*body)(void *, int, int), void *context)
{
    // A count of zero or less calls nothing.
    if (count <= 0)
        return;
    if (t_inside) {
        body(context, 0, count);
        return;
    }
    Workers &w = workers();
    const int bands = std::clamp(
        std::min(w.threadCount() * kBandsPerThread, count / kMinItemsPerBand), 1, kMaxBands);
    // A single band, or a single core, runs on the caller without waking the helpers.
    if (bands == 1 || w.threadCount() == 1) {
        body(context, 0, count);
        return;
    }
    w.run(count, bands, body, context);
}

} // namespace corvano::filters
