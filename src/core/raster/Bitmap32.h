// TBitmap32: the 32-bit ARGB picture every layer, canvas and effect works on, and the
// 24-bit work bitmap that most pixel routines use.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tessaria {

// Storage for pixels: large blocks are aligned to 2 MiB and asked for huge pages, which cuts
// the page faults of a fresh 100 MB picture by a factor of 512; elements are left
// uninitialised unless a value is given (every caller writes every pixel).
template <class T>
struct TPixelAllocator {
    using value_type = T;
    TPixelAllocator() = default;
    template <class U>
    TPixelAllocator(const TPixelAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n);
    void deallocate(T* p, size_t n) noexcept;
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    template <class U>
    bool operator==(const TPixelAllocator<U>&) const noexcept
    {
        return true;
    }
};

void* AllocatePixels(size_t bytes);
void FreePixels(void* p, size_t bytes) noexcept;
// Large blocks freed are kept for the next picture of the same size; these tell how much is kept
// and give it all back to the system (when a document closes, or the program has been idle).
size_t CachedPixelBytes();
void ReleaseCachedPixels();
// Gives back all but the newest `blocks` kept blocks.
void KeepCachedPixels(size_t blocks);

template <class T>
T* TPixelAllocator<T>::allocate(size_t n)
{
    return static_cast<T*>(AllocatePixels(n * sizeof(T)));
}

template <class T>
void TPixelAllocator<T>::deallocate(T* p, size_t n) noexcept
{
    FreePixels(p, n * sizeof(T));
}

// A 32-bit pixel: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using TColor32 = uint32_t;

inline constexpr TColor32 Color32(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
inline constexpr uint32_t AlphaOf(TColor32 c) { return c >> 24; }
inline constexpr uint32_t RedOf(TColor32 c) { return (c >> 16) & 0xFF; }
inline constexpr uint32_t GreenOf(TColor32 c) { return (c >> 8) & 0xFF; }
inline constexpr uint32_t BlueOf(TColor32 c) { return c & 0xFF; }

// A Windows colour value (red in bits 0-7, green 8-15, blue 16-23) as an opaque TColor32.
inline constexpr TColor32 Color32FromWinColor(uint32_t win)
{
    return Color32(win & 0xFF, (win >> 8) & 0xFF, (win >> 16) & 0xFF, 255);
}
inline constexpr uint32_t WinColorFromColor32(TColor32 c)
{
    return RedOf(c) | (GreenOf(c) << 8) | (BlueOf(c) << 16);
}

// The grey level that turns a grey picture into alpha.
inline constexpr uint32_t MaskIntensity(TColor32 c)
{
    return (RedOf(c) * 61 + GreenOf(c) * 174 + BlueOf(c) * 21) >> 8;
}

enum class TStretchFilter { Nearest, Linear, Cubic };
enum class TDrawMode { Opaque, Blend };

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Intersect(const TRect& a, const TRect& b)
{
    TRect r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
            a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
    if (r.IsEmpty())
        return TRect{};
    return r;
}

// Layer locations are single-precision, as they are stored in project files.
struct TFloatRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

// Tells whether pixels may have changed since a cache looked at them. Any write access marks it;
// the next look hands out a number never used before (by any bitmap). A copy counts as changed.
class TChangeStamp {
public:
    TChangeStamp() = default;
    TChangeStamp(const TChangeStamp&) {}
    TChangeStamp& operator=(const TChangeStamp&)
    {
        Mark();
        return *this;
    }
    void Mark()
    {
        if (!m_dirty.load(std::memory_order_relaxed))
            m_dirty.store(true, std::memory_order_relaxed);
    }
    uint64_t Value() const;

private:
    mutable std::atomic<bool> m_dirty{true};
    mutable std::atomic<uint64_t> m_value{0};
};

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height, TColor32 fill = 0);

    // Resizes; all pixels become `fill`. Negative sizes count as 0.
    void SetSize(int width, int height, TColor32 fill = 0);
    // Resizes without setting the pixels: for callers that write every pixel next.
    void SetSizeUninitialized(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // A bitmap is empty when its width or height is 0.
    bool Empty() const { return m_width == 0 || m_height == 0; }
    TRect BoundsRect() const { return TRect{0, 0, m_width, m_height}; }

    TColor32* Bits() { return Touched(m_pixels.data()); }
    const TColor32* Bits() const { return m_pixels.data(); }
    TColor32* Row(int y) { return Touched(m_pixels.data()) + static_cast<size_t>(y) * m_width; }
    const TColor32* Row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    std::span<TColor32> Scanline(int y) { return {Row(y), static_cast<size_t>(m_width)}; }
    std::span<const TColor32> Scanline(int y) const { return {Row(y), static_cast<size_t>(m_width)}; }
    std::span<TColor32> Pixels() { return {Touched(m_pixels.data()), m_pixels.size()}; }
    std::span<const TColor32> Pixels() const { return m_pixels; }

    TColor32 Pixel(int x, int y) const { return Row(y)[x]; }
    void SetPixel(int x, int y, TColor32 c) { Row(y)[x] = c; }

    void Clear(TColor32 fill);
    // Fills the part of [left, right) x [top, bottom) that lies inside the bitmap.
    void FillRect(int left, int top, int right, int bottom, TColor32 fill);
    // Sets every pixel's alpha to `alpha`, keeping its colour.
    void ResetAlpha(uint32_t alpha = 255);
    // Copies size, pixels and drawing properties (a plain copy, never a blend).
    void Assign(const TBitmap32& other) { *this = other; }
    // Takes the pixels of `other`, leaving it empty; the drawing properties stay.
    void TakePixels(TBitmap32& other);

    uint8_t MasterAlpha = 255;
    TStretchFilter StretchFilter = TStretchFilter::Nearest;
    TDrawMode DrawMode = TDrawMode::Opaque;

    // Changes whenever the pixels may have changed (see TChangeStamp); unique across bitmaps.
    uint64_t ChangeStamp() const { return m_stamp.Value(); }

    friend bool operator==(const TBitmap32& a, const TBitmap32& b)
    {
        return a.m_width == b.m_width && a.m_height == b.m_height && a.m_pixels == b.m_pixels;
    }

private:
    TColor32* Touched(TColor32* p)
    {
        m_stamp.Mark();
        return p;
    }
    int m_width = 0;
    int m_height = 0;
    std::vector<TColor32, TPixelAllocator<TColor32>> m_pixels;
    TChangeStamp m_stamp;
};

// A 24-bit picture without alpha: rows of blue, green, red bytes, row 0 at the top.
class TWorkBitmap {
public:
    TWorkBitmap() = default;
    TWorkBitmap(int width, int height) { SetSize(width, height); }
    void SetSize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    size_t Stride() const { return static_cast<size_t>(m_width) * 3; }
    uint8_t* Row(int y) { return m_bytes.data() + static_cast<size_t>(y) * Stride(); }
    const uint8_t* Row(int y) const { return m_bytes.data() + static_cast<size_t>(y) * Stride(); }
    std::span<uint8_t> Bytes() { return m_bytes; }
    std::span<const uint8_t> Bytes() const { return m_bytes; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t, TPixelAllocator<uint8_t>> m_bytes;
};

// Drops alpha.
TWorkBitmap ToWorkBitmap(const TBitmap32& src);
// Resizes `dst` to the work bitmap's size; every pixel's alpha becomes 255.
void FromWorkBitmap(const TWorkBitmap& src, TBitmap32& dst);

} // namespace tessaria
