/*
 * Supplies the memory behind the 32-bit bitmaps and the bitmap operations that resize, fill, move
 * and convert pixels. Small buffers come from operator new, while large ones are huge-page blocks
 * that pass through one mutex-guarded cache shared by the whole process. A freed large block
 * enters that cache and a later request of the same rounded size takes it out again. The bitmap
 * methods here that alter size or pixels mark a change stamp, which is given a new number only
 * when somebody reads it.
 */
#include "raster/Bitmap32.h"

#include "common/Parallel.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Kept blocks are poisoned, so a bitmap used after it was freed is still caught.
#define TESSARIA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TESSARIA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TESSARIA_POISON(p, n) ((void)(p), (void)(n))
#define TESSARIA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tessaria {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargeBlock = size_t(4) << 20;

// Large blocks given back are kept for the next picture of the same size (an effect's work
// copy, a flattened collage, a backup), so their pages need not be faulted in again.
struct TBlockCache {
    // A single block above this limit is not kept: FreePixels then frees from the oldest on until
    // the list is empty, the new block last.
    static constexpr size_t kMaxBytes = size_t(512) << 20;
    static constexpr size_t kMaxBlocks = 4;
    std::mutex mutex;
    std::vector<std::pair<void*, size_t>> blocks;
    // Equals the sum of the sizes in `blocks`; the eviction loop in FreePixels relies on this to
    // stop once the list is empty.
    size_t bytes = 0;
};

TBlockCache& Blocks()
{
    static auto* cache = new TBlockCache; // lives to the end: bitmaps may be freed during exit
    return *cache;
}

// Gives the oldest kept block back to the system (the cache's lock held).
void FreeOldestBlock(TBlockCache& cache)
{
    TESSARIA_UNPOISON(cache.blocks.front().first, cache.blocks.front().second);
    std::free(cache.blocks.front().first);
    cache.bytes -= cache.blocks.front().second;
    cache.blocks.erase(cache.blocks.begin());
}

// The mask works because kHugePage is a power of two. A 1920 x 1080 picture of 8,294,400 bytes
// becomes 8,388,608, four huge pages.
size_t RoundToHugePages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
} // namespace

// The contents are not cleared, and a block from the cache still holds the pixels of its former
// user.
void* AllocatePixels(size_t bytes)
{
    if (bytes < kLargeBlock)
        return ::operator new(bytes);
    const size_t rounded = RoundToHugePages(bytes);
    {
        TBlockCache& cache = Blocks();
        std::lock_guard lock(cache.mutex);
        // Only an exact match of the rounded size will do, because FreePixels works out a block's
        // size again from the byte count it is given.
        for (size_t i = 0; i < cache.blocks.size(); ++i)
            if (cache.blocks[i].second == rounded) {
                void* p = cache.blocks[i].first;
                cache.blocks.erase(cache.blocks.begin() + static_cast<std::ptrdiff_t>(i));
                cache.bytes -= rounded;
                TESSARIA_UNPOISON(p, rounded);
                return p;
            }
    }
    // aligned_alloc wants a size that is a multiple of the alignment, which the rounding provides.
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p)
        throw std::bad_alloc();
    // Only a hint, so its result is ignored: if it is refused, the block works with ordinary
    // pages.
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

// `bytes` must be the count passed to AllocatePixels: it decides between operator delete and the
// cache, and gives the block's size there.
void FreePixels(void* p, size_t bytes) noexcept
{
    if (bytes < kLargeBlock) {
        ::operator delete(p);
        return;
    }
    const size_t rounded = RoundToHugePages(bytes);
    TBlockCache& cache = Blocks();
    std::lock_guard lock(cache.mutex);
    // The newest block stays; the oldest go when there are too many.
    TESSARIA_POISON(p, rounded);
    cache.blocks.push_back({p, rounded});
    cache.bytes += rounded;
    while (cache.blocks.size() > TBlockCache::kMaxBlocks || cache.bytes > TBlockCache::kMaxBytes)
        FreeOldestBlock(cache);
}

size_t CachedPixelBytes()
{
    TBlockCache& cache = Blocks();
    std::lock_guard lock(cache.mutex);
    return cache.bytes;
}

// Trims once and sets no lasting limit: blocks freed later fill the cache up to kMaxBlocks again.
void KeepCachedPixels(size_t blocks)
{
    TBlockCache& cache = Blocks();
    std::lock_guard lock(cache.mutex);
    while (cache.blocks.size() > blocks)
        FreeOldestBlock(cache);
}

void ReleaseCachedPixels() { KeepCachedPixels(0); }

uint64_t TChangeStamp::Value() const
{
    // One counter serves all stamps, so two bitmaps do not draw the same number. Several changes
    // between two reads use up just one.
    static std::atomic<uint64_t> next{1};
    if (m_dirty.load(std::memory_order_relaxed)) {
        m_value.store(next.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
        m_dirty.store(false, std::memory_order_relaxed);
    }
    return m_value.load(std::memory_order_relaxed);
}

TBitmap32::TBitmap32(int width, int height, TColor32 fill) { SetSize(width, height, fill); }

void TBitmap32::SetSize(int width, int height, TColor32 fill)
{
    m_stamp.Mark();
    // One side of zero or less makes both zero, so 100 x 0 is stored as 0 x 0 and the size agrees
    // with the empty buffer.
    m_width = width > 0 && height > 0 ? width : 0;
    m_height = width > 0 && height > 0 ? height : 0;
    m_pixels.assign(static_cast<size_t>(m_width) * m_height, fill);
}

void TBitmap32::SetSizeUninitialized(int width, int height)
{
    m_stamp.Mark();
    m_width = width > 0 && height > 0 ? width : 0;
    m_height = width > 0 && height > 0 ? height : 0;
    // Emptied first so that a larger buffer is not filled with a copy of the old pixels.
    m_pixels.clear();
    m_pixels.resize(static_cast<size_t>(m_width) * m_height);
}

void TBitmap32::Clear(TColor32 fill)
{
    m_stamp.Mark();
    std::fill(m_pixels.begin(), m_pixels.end(), fill);
}

void TBitmap32::FillRect(int left, int top, int right, int bottom, TColor32 fill)
{
    m_stamp.Mark();
    TRect r = Intersect(TRect{left, top, right, bottom}, BoundsRect());
    for (int y = r.Top; y < r.Bottom; ++y)
        std::fill(Row(y) + r.Left, Row(y) + r.Right, fill);
}

void TBitmap32::ResetAlpha(uint32_t alpha)
{
    m_stamp.Mark();
    // The shift keeps only the low 8 bits of `alpha`. With 255, the pixel 0x80123456 becomes
    // 0xFF123456.
    const TColor32 a = alpha << 24;
    for (TColor32& p : m_pixels)
        p = (p & 0x00FFFFFFu) | a;
}

// Moves size and pixels without copying them; MasterAlpha, StretchFilter and DrawMode stay as they
// were on both sides. Both stamps are marked, since `other` ends up empty.
void TBitmap32::TakePixels(TBitmap32& other)
{
    m_stamp.Mark();
    m_width = other.m_width;
    m_height = other.m_height;
    m_pixels = std::move(other.m_pixels);
    other.m_pixels.clear();
    other.m_width = other.m_height = 0;
    other.m_stamp.Mark();
}

void TWorkBitmap::SetSize(int width, int height)
{
    m_width = width > 0 && height > 0 ? width : 0;
    m_height = width > 0 && height > 0 ? height : 0;
    m_bytes.assign(Stride() * m_height, 0);
}

// Alpha is dropped: 0x80112233 is stored as the bytes 33 22 11, and FromWorkBitmap makes
// 0xFF112233 of them. Tasks write separate rows, so they need no lock.
TWorkBitmap ToWorkBitmap(const TBitmap32& src)
{
    TWorkBitmap w(src.Width(), src.Height());
    ParallelFor(src.Height(), RowsPerTask(src.Width()), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const TColor32* s = src.Row(y);
            uint8_t* d = w.Row(y);
            for (int x = 0; x < src.Width(); ++x) {
                d[0] = static_cast<uint8_t>(s[x]);
                d[1] = static_cast<uint8_t>(s[x] >> 8);
                d[2] = static_cast<uint8_t>(s[x] >> 16);
                d += 3;
            }
        }
    });
    return w;
}

void FromWorkBitmap(const TWorkBitmap& src, TBitmap32& dst)
{
    // A buffer of the right size is reused; a new one may stay uninitialized because the loop
    // below writes every pixel.
    if (dst.Width() != src.Width() || dst.Height() != src.Height())
        dst.SetSizeUninitialized(src.Width(), src.Height());
    ParallelFor(src.Height(), RowsPerTask(src.Width()), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint8_t* s = src.Row(y);
            TColor32* d = dst.Row(y);
            for (int x = 0; x < src.Width(); ++x) {
                d[x] = 0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
                s += 3;
            }
        }
    });
}

} // namespace tessaria
