// Giving memory pages back to the system while a large buffer is still being read.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace tessaria {

// The whole pages inside [from, to) as [a, b); false when there is none.
inline bool WholePages(const void* from, const void* to, uintptr_t& a, uintptr_t& b)
{
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    a = (uintptr_t(from) + page - 1) & ~(page - 1);
    b = uintptr_t(to) & ~(page - 1);
    return b > a;
}

// Makes the pages of a new buffer, about to be written from front to back, on another core, so
// that the writer does not stop at each new page while the system clears it. The buffer's
// contents are not touched: pages already there stay as they are. Does nothing for buffers under
// `minBytes`, where no core is spare, or where the system cannot make pages ahead.
class TPagesAhead {
public:
    TPagesAhead(void* begin, size_t bytes, size_t minBytes = size_t(32) << 20);
    ~TPagesAhead(); // stops, and waits for the other thread
    TPagesAhead(const TPagesAhead&) = delete;
    TPagesAhead& operator=(const TPagesAhead&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Gives the whole pages inside [from, to) back to the system: anonymous memory reads as zeros
// afterwards, a mapped file's pages are read again from the file. Returns where the released
// pages end (the next range can start there), or `from` when no page was whole.
inline const uint8_t* ReleasePages(const uint8_t* from, const uint8_t* to)
{
    uintptr_t a = 0, b = 0;
    if (!WholePages(from, to, a, b))
        return from;
    madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
    return reinterpret_cast<const uint8_t*>(b);
}

} // namespace tessaria
