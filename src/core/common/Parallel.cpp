#include "common/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tessaria {

namespace {

thread_local bool t_inside = false;

class TPool {
public:
    explicit TPool(int threads)
    {
        for (int i = 0; i < threads; ++i) {
            try {
                m_threads.emplace_back([this] { Work(); });
            } catch (const std::system_error&) { // fewer helpers; the callers still work
                break;
            }
        }
    }
    ~TPool()
    {
        {
            // Set under the mutex, so that a worker between its check and its sleep cannot miss
            // the wake-up.
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    int Size() const { return static_cast<int>(m_threads.size()); }

    // Runs body over `chunks` chunk indices with `helpers` pool threads plus the caller. The
    // caller holds m_runMutex: one run at a time.
    void Run(int chunks, int helpers, const std::function<void(int)>& chunk)
    {
        {
            std::lock_guard lock(m_mutex);
            m_chunk = &chunk;
            m_chunks = chunks;
            m_next.store(0);
            m_done = 0;
            m_wanted = helpers;
            // A new number tells each worker that this is not the run it last joined, so one that
            // finishes early does not join the same run twice.
            ++m_generation;
        }
        m_wake.notify_all();
        Drain();
        std::unique_lock lock(m_mutex);
        // Both conditions are needed: when the last chunk is done a helper may still be in Drain,
        // about to read m_next and m_chunks, which the next run will overwrite.
        m_finished.wait(lock, [&] { return m_done == m_chunks && m_active == 0; });
        // No thread may join this run any more: a late one would find its work gone.
        m_wanted = 0;
        m_chunk = nullptr;
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

private:
    void Drain()
    {
        const bool was = t_inside;
        t_inside = true;
        int finished = 0;
        std::exception_ptr failure;
        // A chunk that throws still counts as finished, or Run would wait for ever; the remaining
        // chunks run all the same.
        for (int i; (i = m_next.fetch_add(1)) < m_chunks; ++finished) {
            try {
                (*m_chunk)(i);
            } catch (...) { // handed to the caller once every chunk is accounted for
                if (!failure)
                    failure = std::current_exception();
            }
        }
        t_inside = was;
        if (finished || failure) {
            std::lock_guard lock(m_mutex);
            m_done += finished;
            if (failure && !m_failure)
                m_failure = failure;
        }
        m_finished.notify_all();
    }

    void Work()
    {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_quit || (m_generation != seen && m_wanted > 0); });
                if (m_quit)
                    return;
                seen = m_generation;
                --m_wanted;
                ++m_active;
            }
            Drain();
            {
                std::lock_guard lock(m_mutex);
                --m_active;
            }
            // Drain has notified already, but before m_active dropped, and Run waits for that too.
            m_finished.notify_all();
        }
    }

    std::vector<std::thread> m_threads;
public:
    std::mutex m_runMutex; // one ParallelFor at a time; others run inline

private:
    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    const std::function<void(int)>* m_chunk = nullptr;
    int m_chunks = 0, m_done = 0, m_wanted = 0, m_active = 0;
    std::atomic<int> m_next{0};
    uint64_t m_generation = 0;
    std::exception_ptr m_failure;
    bool m_quit = false;

};

std::atomic<int> g_limit{0};

// Asked once: the C++ library reads the system's files for it each time, which cost a fifth of
// opening a project of ten thousand layers when every ParallelFor asked.
int Cores()
{
    static const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    return cores;
}

TPool& Pool()
{
    static TPool pool(Cores() - 1);
    return pool;
}

} // namespace

TSerialScope::TSerialScope() : m_was(t_inside) { t_inside = true; }
TSerialScope::~TSerialScope() { t_inside = m_was; }

int WorkerCount()
{
    const int limit = g_limit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(limit, Cores()) : Cores();
}

bool SpareCoreHere() { return WorkerCount() > 1 && !t_inside; }

void SetWorkerLimit(int threads) { g_limit.store(std::max(0, threads), std::memory_order_relaxed); }

void ParallelFor(int count, int grain, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    grain = std::max(1, grain);
    const int threads = WorkerCount();
    // A few chunks per thread evens out uneven rows.
    const int chunks = std::min((count + grain - 1) / grain, threads * 4);
    if (threads <= 1 || chunks <= 1 || t_inside) {
        body(0, count);
        return;
    }
    TPool& pool = Pool();
    std::unique_lock busy(pool.m_runMutex, std::try_to_lock);
    if (!busy.owns_lock()) { // another thread's run has the pool
        body(0, count);
        return;
    }
    const std::function<void(int)> chunk = [&](int i) {
        // The product is taken in 64 bits so that it cannot overflow. Neighbouring chunks share a
        // bound: count 10 in 4 chunks gives 0-2, 2-5, 5-7 and 7-10.
        const int begin = static_cast<int>(int64_t(count) * i / chunks);
        const int end = static_cast<int>(int64_t(count) * (i + 1) / chunks);
        if (begin < end)
            body(begin, end);
    };
    // The pool is sized for the cores, so a worker limit takes effect here, through the number of
    // helpers; the caller is the remaining thread.
    pool.Run(chunks, std::min(threads - 1, pool.Size()), chunk);
}

} // namespace tessaria
