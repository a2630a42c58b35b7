// Per-axis source coordinate tables and the row samplers shared by stretch drawing and
// resampling. The conventions are written down in docs/SAMPLING.md.
#pragma once
#include "raster/Bitmap32.h"

#include <cstdint>
#include <vector>

namespace tessaria {

// For `count` destination pixels starting at `first` on one axis of a stretch from a source
// span [srcStart, srcStart + srcLen) onto [dstStart, dstStart + dstLen):
// nearest: index0; linear: index0, index1, weight (Q8); cubic: four taps with float weights.
struct AxisMap {
    AxisMap(double dstStart, double dstLen, int srcStart, int srcLen, int first, int count,
            TStretchFilter filter);
    std::vector<int> index0, index1;
    std::vector<uint32_t> weight;
    // Linear, as pairs of neighbours: pixel i reads pairStart[i] and pairStart[i] + 1 with the
    // weights (pairWeight[i] & 0xFFFF, pairWeight[i] >> 16); an edge pixel that reads one source
    // pixel twice is expressed as (256, 0) or (0, 256), which gives the same value. Empty when
    // the source span is a single pixel.
    std::vector<int> pairStart;
    std::vector<uint32_t> pairWeight;
    std::vector<int> taps;     // 4 per pixel (cubic)
    std::vector<float> coeffs; // 4 per pixel (cubic)
};

// Catmull-Rom cubic kernel (a = -0.5).
double CubicKernel(double t);

void SampleRowNearest(const TBitmap32& src, const AxisMap& mx, int srcY, TColor32* out);
void SampleRowLinear(const TBitmap32& src, const AxisMap& mx, int y0, int y1, uint32_t wy, TColor32* out);

// The map's pairs as TLinearRowSampler reads them, per group of four output pixels (padded to
// whole runs of sixteen pixels with copies of the last): the first column the group reads, which
// of the sixteen columns from there exist (a bit each), the byte permutation that picks its
// pixels' neighbour pairs from them, and its pixels' weight pairs, each four times.
struct TLinearTables {
    std::vector<int> groupBase;
    std::vector<uint16_t> groupLoad;
    std::vector<uint8_t> groupIndex;
    std::vector<uint32_t> groupWeight;
};

struct TLinearRow {
    int y0, y1;
    uint32_t wy;
    TColor32* out;
    bool blend; // onto `out` by the blend rule with the master alpha, or stored
};

// The same rule on 512-bit lanes (with byte permutations), two rows at once, each stored or
// blended onto its target as it is made. It applies (`Suits`) to maps whose every four pixels
// read at most sixteen neighbouring columns, which covers enlargements and reductions down to
// about a fifth; elsewhere rows are made by SampleRowLinear. Its tables are made once and only
// read after, so one sampler serves every thread of a draw.
class TLinearRowSampler {
public:
    // Rows made at once: two row pairs streaming from memory side by side keep more of it in
    // flight than one; more gained nothing measurable.
    static constexpr int kMaxRows = 2;
    TLinearRowSampler(const AxisMap& mx, int srcWidth);
    bool Suits() const { return suits_; }
    // Makes up to kMaxRows rows (only where Suits). `aheadSrc` (up to 2 kMaxRows) are the source
    // rows the next call will read and `aheadOut` (up to kMaxRows) its output rows: they are
    // fetched into the cache as this call goes, the source rows over the columns the map reads.
    void Rows(const TBitmap32& src, const TLinearRow* rows, int count, uint32_t master,
              const TColor32* const* aheadSrc = nullptr, int aheadSrcCount = 0,
              const TColor32* const* aheadOut = nullptr, int aheadOutCount = 0) const;

private:
    bool suits_ = false;
    int count_ = 0;           // output pixels per row
    int from_ = 0, to_ = 0;   // the source columns read
    TLinearTables t_;
};

// Cubic in two halves, so that each source row is filtered across once: the horizontal sums of
// one source row (4 floats per output pixel), then the vertical combination of four of them.
void CubicHorizontal(const TBitmap32& src, const AxisMap& mx, int srcY, float* out);
void CubicVertical(const float* const rows[4], const float wy[4], int count, TColor32* out);

// Bilinear blend of four pixels with Q8 weights wx, wy (0..255): exact integer rule.
// Per channel: top = c00 (256 - wx) + c10 wx, bottom likewise, result
// (top (256 - wy) + bottom wy + 32768) >> 16. Computed in 16-bit lanes of a 64-bit word
// (horizontal) and 32-bit lanes (vertical); the lanes never carry, so it is exact.
inline uint64_t SpreadChannels(TColor32 c)
{
    // 0x00AA 00GG 00RR 00BB: blue in bits 0-15, red 16-31, green 32-47, alpha 48-63.
    return (c & 0x00FF00FFull) | (uint64_t(c & 0xFF00FF00u) << 24);
}

// The horizontal half: c0 (256 - wx) + c1 wx in 16-bit lanes.
inline uint64_t HorizontalLerp(TColor32 c0, TColor32 c1, uint32_t wx)
{
    return SpreadChannels(c0) * (256 - wx) + SpreadChannels(c1) * wx;
}

// The vertical half: (top (256 - wy) + bot wy + 32768) >> 16 per channel, packed back.
inline TColor32 VerticalLerp(uint64_t top, uint64_t bot, uint32_t wy)
{
    const uint64_t iwy = 256 - wy;
    constexpr uint64_t lanes = 0x0000FFFF0000FFFFull;
    constexpr uint64_t half = 0x0000800000008000ull;
    const uint64_t bg = (((top & lanes) * iwy + (bot & lanes) * wy + half) >> 16) & 0x000000FF000000FFull;
    const uint64_t ra = ((((top >> 16) & lanes) * iwy + ((bot >> 16) & lanes) * wy + half) >> 16) & 0x000000FF000000FFull;
    // bg: blue at bit 0, green at bit 32; ra: red at bit 0, alpha at bit 32.
    return static_cast<TColor32>(bg | ((bg >> 32) << 8) | (ra << 16) | ((ra >> 32) << 24));
}

inline TColor32 Bilinear4(TColor32 c00, TColor32 c10, TColor32 c01, TColor32 c11, uint32_t wx, uint32_t wy)
{
    return VerticalLerp(HorizontalLerp(c00, c10, wx), HorizontalLerp(c01, c11, wx), wy);
}

} // namespace tessaria
