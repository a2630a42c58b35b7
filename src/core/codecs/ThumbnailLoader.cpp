/*
 * Makes thumbnails for a list of jobs on worker threads and hands them over in list order. Each
 * worker takes the next index from a shared atomic counter, decodes outside the lock, then stores
 * its result in a map under the mutex and delivers the unbroken run that starts at the delivered
 * count. Wait sleeps until that count reaches the list's size or Cancel sets the flag.
 */
#include "codecs/ThumbnailLoader.h"

#include "codecs/Picture.h"
#include "common/Error.h"

#include <algorithm>
#include <system_error>

namespace tessaria {

namespace {
std::vector<TThumbnailJob> SameBox(const std::vector<std::string>& paths, int maxWidth, int maxHeight)
{
    std::vector<TThumbnailJob> jobs;
    for (const auto& p : paths)
        jobs.push_back({p, maxWidth, maxHeight});
    return jobs;
}
} // namespace

TThumbnailLoader::TThumbnailLoader(const std::vector<std::string>& paths, int maxWidth, int maxHeight,
                                   TDelivery deliver, int threads)
    : TThumbnailLoader(SameBox(paths, maxWidth, maxHeight), std::move(deliver), threads)
{
}

TThumbnailLoader::TThumbnailLoader(std::vector<TThumbnailJob> jobs, TDelivery deliver, int threads)
    : m_jobs(std::move(jobs)), m_deliver(std::move(deliver))
{
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // An empty list starts no thread, and Wait returns at once, 0 of 0 being delivered.
    threads = std::min<int>(threads, static_cast<int>(m_jobs.size()));
    for (int i = 0; i < threads; ++i) {
        try {
            m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // The threads already started share the index counter, so they still get through the
            // whole list.
            break;
        }
    }
    if (m_threads.empty() && !m_jobs.empty())
        Work(); // no thread to be had: the pictures are made here and now
}

TThumbnailLoader::~TThumbnailLoader()
{
    Cancel();
    for (auto& t : m_threads)
        t.join();
}

void TThumbnailLoader::Cancel()
{
    m_cancelled = true;
    m_allDone.notify_all();
}

void TThumbnailLoader::Wait()
{
    std::unique_lock lock(m_mutex);
    m_allDone.wait(lock, [&] { return m_cancelled || m_delivered == static_cast<int>(m_jobs.size()); });
}

void TThumbnailLoader::Work()
{
    const int count = static_cast<int>(m_jobs.size());
    for (int i; !m_cancelled && (i = m_next.fetch_add(1)) < count;) {
        TResult r;
        try {
            const TThumbnailJob& job = m_jobs[static_cast<size_t>(i)];
            r.thumbnail = LoadThumbnail(job.path, job.maxWidth, job.maxHeight);
        } catch (const Error& e) {
            r.error = e.what();
        } catch (const std::bad_alloc&) {
            r.error = "not enough memory for the picture";
        }
        // Held during delivery too, which keeps the calls single and ordered; a delivery must not
        // call Wait, which locks this mutex.
        std::lock_guard lock(m_mutex);
        // If 1 and 2 finish while 0 is decoding, they stay here; the worker that brings 0 delivers
        // all three.
        m_ready.emplace(i, std::move(r));
        // Hand over everything that is now in order.
        while (!m_cancelled && !m_ready.empty() && m_ready.begin()->first == m_delivered) {
            auto node = m_ready.extract(m_ready.begin());
            m_deliver(node.key(), std::move(node.mapped().thumbnail), node.mapped().error);
            ++m_delivered;
        }
        if (m_delivered == count)
            m_allDone.notify_all();
    }
}

} // namespace tessaria
