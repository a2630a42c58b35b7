// Giving memory pages back to the system while a large buffer is still being read.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tessaria {

// Gives the whole pages inside [from, to) back to the system: anonymous memory reads as zeros
// afterwards, a mapped file's pages are read again from the file. Returns where the released
// pages end (the next range can start there), or `from` when no page was whole.
inline const uint8_t* ReleasePages(const uint8_t* from, const uint8_t* to)
{
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t a = (uintptr_t(from) + page - 1) & ~(page - 1), b = uintptr_t(to) & ~(page - 1);
    if (b <= a)
        return from;
    madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
    return reinterpret_cast<const uint8_t*>(b);
}

} // namespace tessaria
