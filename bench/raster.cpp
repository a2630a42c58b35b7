// Raster hot paths, side by side with pixman on the same inputs.
#include "BenchUtil.h"
#include "common/Parallel.h"
#include "raster/Draw.h"
#include "raster/Transform.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

using namespace tessaria;

namespace {

// Zero selects the mixed-alpha picture, any other value the photo. The first call builds both,
// whichever is asked for, and together they hold about 192 MB.
const TBitmap32& Big(int which)
{
    static TBitmap32 a = bench::MixedAlpha(6000, 4000, 1);
    static TBitmap32 b = bench::PhotoLike(6000, 4000, 2);
    return which ? b : a;
}

// Half of Big's size on both axes, so drawing it over 6000 x 4000 is an enlargement by exactly 2.
const TBitmap32& Half()
{
    static TBitmap32 h = bench::MixedAlpha(3000, 2000, 3);
    return h;
}

using bench::Threads;

// The caller decides which pixels count, target or source, and a benchmark and its pixman peer
// must pass the same number for their rates to compare.
void Megapixels(benchmark::State& state, int64_t pixels)
{
    state.counters["Mpix/s"] = benchmark::Counter(double(pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// pixman uses the bitmap's memory directly and copies nothing, so b must outlive the image, and
// the caller must unref it. The cast only satisfies the signature; a source image is just read.
// The last argument is the row stride in bytes, 24000 for a width of 6000, which assumes rows
// without padding.
pixman_image_t* Wrap(const TBitmap32& b)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, b.Width(), b.Height(),
                                    const_cast<uint32_t*>(b.Bits()), b.Width() * 4);
}

// A pixman peer: src (through `transform` with `filter` when given, optionally under a solid
// opacity) composited by `op` onto dst's top-left w x h; `pixels` counted per run.
void RacePixman(benchmark::State& state, const TBitmap32& src, TBitmap32& dst, pixman_op_t op,
                const pixman_transform_t* transform, pixman_filter_t filter, int opacity, int w, int h, int64_t pixels)
{
    pixman_image_t* s = Wrap(src);
    pixman_image_t* d = Wrap(dst);
    // Without a transform the filter argument is ignored as well.
    if (transform) {
        pixman_image_set_transform(s, transform);
        pixman_image_set_filter(s, filter, nullptr, 0);
    }
    pixman_image_t* m = nullptr;
    if (opacity < 255) {
        // Spreads 8 bits over pixman's 16-bit channel: 255 would become 65535, and 200 becomes
        // 51400. Only alpha matters in this mask, so the colour stays zero. At 255 no mask is
        // made, which spares pixman a multiplication that changes nothing.
        pixman_color_t alpha{0, 0, 0, static_cast<uint16_t>(opacity * 257)};
        m = pixman_image_create_solid_fill(&alpha);
    }
    // dst is not restored between iterations, so with OVER each run blends onto the result of the
    // one before, as the Draw and StretchDraw loops here do too.
    for (auto _ : state)
        pixman_image_composite32(op, s, m, d, 0, 0, 0, 0, 0, 0, w, h);
    // Frees only the wrappers; the pixels still belong to the two bitmaps.
    pixman_image_unref(s);
    pixman_image_unref(d);
    if (m)
        pixman_image_unref(m);
    Megapixels(state, pixels);
}

// pixman's transform leads from destination to source, so enlarging by 2 takes a scale of 0.5:
// destination x = 4000 reads source x = 2000.
pixman_transform_t HalfScale()
{
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    return t;
}

void BM_BlendDrawMasterAlpha(benchmark::State& state)
{
    const Threads threads(state);
    // A copy, so the draw settings below do not reach the shared picture.
    TBitmap32 src = Big(0);
    src.DrawMode = TDrawMode::Blend;
    // Equals the opacity of 200 given to the pixman peer; change both together.
    src.MasterAlpha = 200;
    TBitmap32 dst = Big(1);
    for (auto _ : state)
        Draw(dst, 0, 0, src);
    Megapixels(state, 6000LL * 4000);
}
BENCHMARK(BM_BlendDrawMasterAlpha)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixmanOverWithOpacity(benchmark::State& state)
{
    TBitmap32 dst = Big(1);
    RacePixman(state, Big(0), dst, PIXMAN_OP_OVER, nullptr, PIXMAN_FILTER_NEAREST, 200, 6000, 4000, 6000LL * 4000);
}
BENCHMARK(BM_PixmanOverWithOpacity)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NearestStretch2x(benchmark::State& state)
{
    const Threads threads(state);
    TBitmap32 src = Half();
    src.StretchFilter = TStretchFilter::Nearest;
    src.DrawMode = TDrawMode::Opaque;
    TBitmap32 dst(6000, 4000);
    for (auto _ : state)
        StretchDraw(dst, TDoubleRect{0, 0, 6000, 4000}, src);
    Megapixels(state, 6000LL * 4000);
}
BENCHMARK(BM_NearestStretch2x)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixmanNearest2x(benchmark::State& state)
{
    TBitmap32 dst(6000, 4000);
    const pixman_transform_t t = HalfScale();
    // SRC replaces the target, the match for the Opaque mode of BM_NearestStretch2x, and 255
    // leaves out the mask.
    RacePixman(state, Half(), dst, PIXMAN_OP_SRC, &t, PIXMAN_FILTER_NEAREST, 255, 6000, 4000, 6000LL * 4000);
}
BENCHMARK(BM_PixmanNearest2x)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinearStretchBlend2x(benchmark::State& state)
{
    const Threads threads(state);
    TBitmap32 src = Half();
    src.StretchFilter = TStretchFilter::Linear;
    src.DrawMode = TDrawMode::Blend;
    src.MasterAlpha = 200;
    TBitmap32 dst = Big(1);
    for (auto _ : state)
        StretchDraw(dst, TDoubleRect{0, 0, 6000, 4000}, src);
    Megapixels(state, 6000LL * 4000);
}
BENCHMARK(BM_LinearStretchBlend2x)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The arithmetic of a see-through paint's reduction with little of its memory traffic: a picture
// that stays in the last-level cache, shown at 0.27 (the fit-to-window scale of the collage in bench_render),
// blended with master alpha 200 into a small target, many times over.
void BM_LinearReduceBlendInCache(benchmark::State& state)
{
    const Threads threads(state);
    // About 2.4 MB of pixels.
    TBitmap32 src = bench::MixedAlpha(1001, 601, 4);
    src.StretchFilter = TStretchFilter::Linear;
    src.DrawMode = TDrawMode::Blend;
    src.MasterAlpha = 200;
    TBitmap32 dst(280, 170, Color32(30, 60, 90));
    // The picture comes out 270.27 x 162.27, ending at about 273.6 and 164.4, so it fits the 280 x
    // 170 target. Its edges fall between pixels on all four sides.
    const TDoubleRect to{3.3, 2.1, 3.3 + 1001 * 0.27, 2.1 + 601 * 0.27};
    for (auto _ : state)
        for (int k = 0; k < 20; ++k)
            StretchDraw(dst, to, src);
    // Whole target pixels of the 20 draws, 874,800 per iteration.
    Megapixels(state, int64_t(270) * 162 * 20);
}
BENCHMARK(BM_LinearReduceBlendInCache)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixmanBilinear2xWithOpacity(benchmark::State& state)
{
    TBitmap32 dst = Big(1);
    const pixman_transform_t t = HalfScale();
    RacePixman(state, Half(), dst, PIXMAN_OP_OVER, &t, PIXMAN_FILTER_BILINEAR, 200, 6000, 4000, 6000LL * 4000);
}
BENCHMARK(BM_PixmanBilinear2xWithOpacity)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 3000 x 2000 picture turned by 10 degrees about its centre into a 3600 x 2600 box.
TAffineTransformation TenDegreeTurn()
{
    TAffineTransformation t;
    t.SetSrcRect(0, 0, 3000, 2000);
    // The order matters: the centre goes to the origin, the turn happens there, and the last step
    // moves it to the middle of the box. Turning first would swing the picture about its corner.
    // The turned picture spans about 3302 x 2491, so it fits with a margin.
    t.Translate(-1500, -1000);
    t.Rotate(10);
    t.Translate(1800, 1300);
    return t;
}

void BM_AffineBilinear10Degrees(benchmark::State& state)
{
    const Threads threads(state);
    TBitmap32 src = Half();
    src.StretchFilter = TStretchFilter::Linear;
    src.DrawMode = TDrawMode::Opaque;
    TBitmap32 dst(3600, 2600);
    const TAffineTransformation t = TenDegreeTurn();
    for (auto _ : state)
        Transform(dst, src, t);
    // Turning keeps the area, so the 6,000,000 source pixels are counted and not the 9,360,000 of
    // the box, much of which stays uncovered.
    Megapixels(state, 3000LL * 2000);
}
BENCHMARK(BM_AffineBilinear10Degrees)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same turn with pixman: the inverse matrix in 16.16 fixed point, OVER onto the same box.
void BM_PixmanAffineBilinear10Degrees(benchmark::State& state)
{
    TBitmap32 dst(3600, 2600);
    TBitmap32 src = Half();
    for (TColor32& p : src.Pixels())
        p |= 0xFF000000u; // opaque, so OVER only writes where the picture lands
    // Inverse for the same reason as in HalfScale: pixman asks where each destination pixel comes
    // from.
    const TMatrix3 m = TenDegreeTurn().InverseMatrix();
    pixman_transform_t t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.matrix[r][c] = pixman_double_to_fixed(m[r][c]);
    RacePixman(state, src, dst, PIXMAN_OP_OVER, &t, PIXMAN_FILTER_BILINEAR, 255, 3600, 2600, 3000LL * 2000);
}
BENCHMARK(BM_PixmanAffineBilinear10Degrees)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProjectiveBilinear(benchmark::State& state)
{
    const Threads threads(state);
    TBitmap32 src = Half();
    src.StretchFilter = TStretchFilter::Linear;
    src.DrawMode = TDrawMode::Blend;
    TBitmap32 dst(3000, 2000);
    TProjectiveTransformation t;
    t.SetSrcRect(0, 0, 3000, 2000);
    // Clockwise from the top left: a trapezoid 2100 wide at the top and 3000 at the bottom, 2000
    // high.
    t.Corners = {TFloatPoint{450, 0}, TFloatPoint{2550, 0}, TFloatPoint{3000, 2000}, TFloatPoint{0, 2000}};
    for (auto _ : state)
        Transform(dst, src, t);
    // The trapezoid covers (2100 + 3000) / 2 x 2000 = 5,100,000 pixels, which is 85% of the
    // target. New corners need a new percentage here.
    Megapixels(state, 3000LL * 2000 * 85 / 100);
}
BENCHMARK(BM_ProjectiveBilinear)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
