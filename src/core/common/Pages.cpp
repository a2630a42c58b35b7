#include "common/Pages.h"

#include "common/Parallel.h"

#include <algorithm>
#include <system_error>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

namespace tessaria {

TPagesAhead::TPagesAhead(void* begin, size_t bytes, size_t minBytes)
{
    if (!begin || bytes < minBytes || !SpareCoreHere())
        return;
    uintptr_t from = 0, to = 0;
    if (!WholePages(begin, static_cast<const char*>(begin) + bytes, from, to))
        return;
    try {
        m_thread = std::thread([this, from, to] {
            // A few megabytes at a time, so that a stop is seen soon.
            constexpr uintptr_t kStep = uintptr_t(4) << 20;
            for (uintptr_t p = from; p < to && !m_stop.load(std::memory_order_relaxed); p += kStep)
                if (madvise(reinterpret_cast<void*>(p), std::min(kStep, to - p), MADV_POPULATE_WRITE) != 0)
                    return; // not supported here, or no memory now: the writer makes its pages itself
        });
    } catch (const std::system_error&) {
        // No thread: the writer makes its pages itself.
    }
}

TPagesAhead::~TPagesAhead()
{
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace tessaria
