#include "codecs/Colour.h"

#include "common/LazyLibrary.h"
#include "common/Parallel.h"
#include "raster/Rounding.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

TESSARIA_LAZY_LIBRARY(lcms2);

namespace tessaria {

namespace {

// lcms reports problems through a global handler; a damaged profile is told by a null handle, so
// nothing is printed.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

void SilenceOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(Quiet); });
}

struct TProfileClose {
    void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
using TProfile = std::unique_ptr<void, TProfileClose>;

struct TTransformDelete {
    void operator()(void* t) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); }
};
using TTransform = std::unique_ptr<void, TTransformDelete>;

// Profiles are read from at most this many bytes; larger ones are not used (the picture reads as
// sRGB). A table profile's transform takes about a dozen times its size while it is made (a 16 MB
// one took 201 MB), so this bounds that memory to some 50 MB; the profiles of cameras, screens
// and printers are well under it.
constexpr size_t kMaxProfileBytes = size_t(4) << 20;

TProfile Open(std::span<const uint8_t> icc)
{
    SilenceOnce();
    if (icc.size() < 132 || icc.size() > kMaxProfileBytes)
        return TProfile();
    return TProfile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
}

bool DescribesSrgb(cmsHPROFILE p)
{
    char text[256] = {};
    if (cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof text) == 0)
        return false;
    std::string d(text);
    std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return d.find("srgb") != std::string::npos;
}

TProfile& SrgbHandle()
{
    static TProfile srgb(cmsCreate_sRGBProfile());
    return srgb;
}

std::vector<uint8_t> Save(cmsHPROFILE p)
{
    cmsUInt32Number n = 0;
    if (!p || !cmsSaveProfileToMem(p, nullptr, &n) || n == 0)
        return {};
    std::vector<uint8_t> bytes(n);
    if (!cmsSaveProfileToMem(p, bytes.data(), &n))
        return {};
    bytes.resize(n);
    return bytes;
}

constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// The profile's colour space from its header (bytes 16-19), read as a number: a damaged profile
// may hold any value there, which is no value of lcms's enumeration.
uint32_t HeaderColourSpace(std::span<const uint8_t> icc)
{
    return icc.size() < 20 ? 0u : uint32_t(icc[16]) << 24 | uint32_t(icc[17]) << 16 | uint32_t(icc[18]) << 8 | icc[19];
}

// The common profiles (Adobe RGB, Display P3, ProPhoto...) are three tone curves and a matrix.
// Between such a profile and sRGB, with black at zero on both sides, the perceptual transform
// with black-point compensation is the colorimetric one: linearise, one matrix to sRGB's
// primaries (both through the D50 connection space), clip, and sRGB's curve. Done here with
// tables, about three times faster than Little CMS's general 8-bit path and within one level of
// it; other profiles go through Little CMS.
std::function<void(TColor32*, int)> MatrixShaperToSrgb(cmsHPROFILE in)
{
    if (!cmsIsMatrixShaper(in) || cmsIsCLUT(in, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT))
        return {};
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    cmsHPROFILE srgb = SrgbHandle().get();
    double a[3][3], b[3][3]; // columns: the primaries' XYZ (D50)
    for (int c = 0; c < 3; ++c) {
        const auto* pa = static_cast<const cmsCIEXYZ*>(cmsReadTag(in, colorants[c]));
        const auto* pb = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, colorants[c]));
        if (!pa || !pb)
            return {};
        a[0][c] = pa->X, a[1][c] = pa->Y, a[2][c] = pa->Z;
        b[0][c] = pb->X, b[1][c] = pb->Y, b[2][c] = pb->Z;
    }
    // inverse(b) by cofactors
    const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) - b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                       b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
    if (std::abs(det) < 1e-12)
        return {};
    double inv[3][3];
    inv[0][0] = (b[1][1] * b[2][2] - b[1][2] * b[2][1]) / det;
    inv[0][1] = (b[0][2] * b[2][1] - b[0][1] * b[2][2]) / det;
    inv[0][2] = (b[0][1] * b[1][2] - b[0][2] * b[1][1]) / det;
    inv[1][0] = (b[1][2] * b[2][0] - b[1][0] * b[2][2]) / det;
    inv[1][1] = (b[0][0] * b[2][2] - b[0][2] * b[2][0]) / det;
    inv[1][2] = (b[0][2] * b[1][0] - b[0][0] * b[1][2]) / det;
    inv[2][0] = (b[1][0] * b[2][1] - b[1][1] * b[2][0]) / det;
    inv[2][1] = (b[0][1] * b[2][0] - b[0][0] * b[2][1]) / det;
    inv[2][2] = (b[0][0] * b[1][1] - b[0][1] * b[1][0]) / det;
    float m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            m[r][c] = float(inv[r][0] * a[0][c] + inv[r][1] * a[1][c] + inv[r][2] * a[2][c]);
            if (!std::isfinite(m[r][c]) || std::abs(m[r][c]) > 1e3f)
                return {}; // a damaged profile: left to Little CMS
        }
    // The input curves, one table each; black must be zero (else compensation would move it).
    std::array<std::array<float, 256>, 3> lin{};
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(in, curves[c]));
        if (!curve || std::abs(cmsEvalToneCurveFloat(curve, 0)) > 1e-6f)
            return {};
        for (int i = 0; i < 256; ++i) {
            const float v = cmsEvalToneCurveFloat(curve, float(i) / 255);
            if (!std::isfinite(v))
                return {};
            lin[size_t(c)][size_t(i)] = v;
        }
    }
    // sRGB's curve from linear light, in 16384 steps (finer than a level anywhere on it).
    constexpr int kSteps = 16384;
    static const std::vector<uint8_t> encode = [] {
        std::vector<uint8_t> e(kSteps + 1);
        for (int i = 0; i <= kSteps; ++i) {
            const double v = double(i) / kSteps;
            const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            e[size_t(i)] = uint8_t(std::lround(std::clamp(s, 0.0, 1.0) * 255));
        }
        return e;
    }();
    const uint8_t* enc = encode.data();
    return [m0 = std::array<float, 3>{m[0][0], m[0][1], m[0][2]}, m1 = std::array<float, 3>{m[1][0], m[1][1], m[1][2]},
            m2 = std::array<float, 3>{m[2][0], m[2][1], m[2][2]}, lin, enc](TColor32* row, int w) {
        auto code = [enc](float v) {
            v = v > 0 ? (v < 1 ? v : 1) : 0; // NaN goes to 0 too
            return uint32_t(enc[int(v * kSteps + 0.5f)]);
        };
        for (int x = 0; x < w; ++x) {
            const TColor32 px = row[x];
            const float r = lin[0][(px >> 16) & 0xFF], g = lin[1][(px >> 8) & 0xFF], bl = lin[2][px & 0xFF];
            const uint32_t ro = code(m0[0] * r + m0[1] * g + m0[2] * bl);
            const uint32_t go = code(m1[0] * r + m1[1] * g + m1[2] * bl);
            const uint32_t bo = code(m2[0] * r + m2[1] * g + m2[2] * bl);
            row[x] = (px & 0xFF000000u) | (ro << 16) | (go << 8) | bo;
        }
    };
}

} // namespace

bool IsSrgbProfile(std::span<const uint8_t> icc)
{
    TESSARIA_REQUIRE_LIBRARY(lcms2, "colour profile (Little CMS)");
    const TProfile p = Open(icc);
    return p && DescribesSrgb(p.get());
}

bool ProfileFitsPixels(std::span<const uint8_t> icc, TPixelModel model)
{
    const uint32_t space = HeaderColourSpace(icc);
    return model == TPixelModel::Grey ? space == uint32_t(cmsSigGrayData) : space == uint32_t(cmsSigRgbData);
}

TSrgbConverter::TSrgbConverter(std::span<const uint8_t> icc, TPixelModel model)
{
    if (icc.empty())
        return;
    TESSARIA_REQUIRE_LIBRARY(lcms2, "colour profile (Little CMS)");
    const uint32_t space = HeaderColourSpace(icc);
    // A profile of another colour space than the pixels' does not describe them.
    if (!ProfileFitsPixels(icc, model))
        return;
    const TProfile p = Open(icc);
    if (!p || DescribesSrgb(p.get()))
        return;
    if (space == uint32_t(cmsSigGrayData)) {
        // A grey picture comes decoded with R = G = B: the 256 grey levels are converted once.
        TTransform t(cmsCreateTransform(p.get(), TYPE_GRAY_8, SrgbHandle().get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, kFlags));
        if (!t)
            return;
        std::array<uint8_t, 256> grey{};
        std::array<TColor32, 256> lut{};
        for (int i = 0; i < 256; ++i)
            grey[size_t(i)] = uint8_t(i);
        cmsDoTransform(t.get(), grey.data(), lut.data(), 256);
        m_rows = [lut](TColor32* row, int w) {
            for (int x = 0; x < w; ++x)
                row[x] = (lut[row[x] & 0xFF] & 0x00FFFFFFu) | (row[x] & 0xFF000000u);
        };
        return;
    }
    if (space != uint32_t(cmsSigRgbData))
        return;
    m_rows = MatrixShaperToSrgb(p.get());
    if (m_rows)
        return;
    auto t = std::shared_ptr<void>(cmsCreateTransform(p.get(), TYPE_BGRA_8, SrgbHandle().get(), TYPE_BGRA_8,
                                                      INTENT_PERCEPTUAL, kFlags | cmsFLAGS_COPY_ALPHA),
                                   [](void* x) {
                                       if (x)
                                           cmsDeleteTransform(static_cast<cmsHTRANSFORM>(x));
                                   });
    if (!t)
        return;
    m_rows = [t](TColor32* row, int w) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(t.get()), row, row, static_cast<cmsUInt32Number>(w));
    };
}

void TSrgbConverter::ConvertRows(TBitmap32& bmp, int top, int bottom) const
{
    if (!m_rows)
        return;
    for (int y = std::max(0, top); y < std::min(bottom, bmp.Height()); ++y)
        m_rows(bmp.Row(y), bmp.Width());
}

bool ConvertToSrgb(TBitmap32& bmp, std::span<const uint8_t> icc, TPixelModel model)
{
    if (icc.empty() || bmp.Empty())
        return false;
    const TSrgbConverter converter(icc, model);
    if (!converter.Active())
        return false;
    ParallelFor(bmp.Height(), RowsPerTask(bmp.Width()),
                [&](int begin, int end) { converter.ConvertRows(bmp, begin, end); });
    return true;
}

TCmykToSrgb::TCmykToSrgb(std::span<const uint8_t> icc, bool inverted) : m_inverted(inverted)
{
    TESSARIA_REQUIRE_LIBRARY(lcms2, "colour profile (Little CMS)");
    const TProfile p = Open(icc);
    if (!p || HeaderColourSpace(icc) != uint32_t(cmsSigCmykData))
        return;
    m_transform = cmsCreateTransform(p.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, SrgbHandle().get(), TYPE_BGRA_8,
                                     INTENT_PERCEPTUAL, kFlags);
}

TCmykToSrgb::~TCmykToSrgb()
{
    if (m_transform)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_transform));
}

void TCmykToSrgb::Convert(const uint8_t* cmyk, TColor32* out, int count) const
{
    if (m_transform) {
        std::fill_n(out, count, 0xFF000000u); // the transform writes colour only: alpha stays opaque
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_transform), cmyk, out, static_cast<cmsUInt32Number>(count));
        return;
    }
    // Without a profile: each channel is what its ink and the black leave of white.
    auto mul = [](uint32_t a, uint32_t b) { return MulDiv255(a, b); };
    for (int x = 0; x < count; ++x) {
        uint32_t c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        if (!m_inverted)
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        out[x] = Color32(mul(c, k), mul(m, k), mul(y, k), 255);
    }
}

std::vector<uint8_t> MakeRgbProfile(const double white[2], const double red[2], const double green[2], const double blue[2],
                                    TTransfer transfer, double encodingGamma)
{
    TESSARIA_REQUIRE_LIBRARY(lcms2, "colour profile (Little CMS)");
    SilenceOnce();
    const cmsCIExyY wp{white[0], white[1], 1.0};
    const cmsCIExyYTRIPLE primaries{{red[0], red[1], 1.0}, {green[0], green[1], 1.0}, {blue[0], blue[1], 1.0}};
    cmsToneCurve* curve = nullptr;
    switch (transfer) {
    case TTransfer::Srgb: {
        const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(nullptr, 4, p);
        break;
    }
    case TTransfer::Bt709: {
        const cmsFloat64Number p[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        curve = cmsBuildParametricToneCurve(nullptr, 4, p);
        break;
    }
    case TTransfer::Power:
        if (!(encodingGamma > 0.01 && encodingGamma < 100))
            return {};
        curve = cmsBuildGamma(nullptr, 1 / encodingGamma);
        break;
    }
    if (!curve)
        return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const TProfile p(cmsCreateRGBProfile(&wp, &primaries, curves));
    cmsFreeToneCurve(curve);
    return p ? Save(p.get()) : std::vector<uint8_t>();
}

std::vector<uint8_t> ProfileForNclx(int colourPrimaries, int transferCharacteristics)
{
    TESSARIA_REQUIRE_LIBRARY(lcms2, "colour profile (Little CMS)");
    static const double d65[2] = {0.3127, 0.3290};
    const double* white = d65;
    const double* r = nullptr;
    const double* g = nullptr;
    const double* b = nullptr;
    static const double p3[3][2] = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}};
    static const double bt2020[3][2] = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
    static const double bt470m[3][2] = {{0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}};
    static const double illuminantC[2] = {0.310, 0.316};
    static const double dci[2] = {0.314, 0.351};
    switch (colourPrimaries) {
    case 9: r = bt2020[0], g = bt2020[1], b = bt2020[2]; break;
    case 11: r = p3[0], g = p3[1], b = p3[2], white = dci; break;
    case 12: r = p3[0], g = p3[1], b = p3[2]; break;
    case 4: r = bt470m[0], g = bt470m[1], b = bt470m[2], white = illuminantC; break;
    default: return {}; // BT.709 / sRGB, unspecified, and the primaries close to them
    }
    TTransfer transfer = TTransfer::Srgb;
    double gamma = 0;
    switch (transferCharacteristics) {
    case 2:
    case 13: transfer = TTransfer::Srgb; break;
    case 1:
    case 6:
    case 14:
    case 15: transfer = TTransfer::Bt709; break;
    case 4: transfer = TTransfer::Power, gamma = 1 / 2.2; break;
    case 5: transfer = TTransfer::Power, gamma = 1 / 2.8; break;
    case 8: transfer = TTransfer::Power, gamma = 1; break;
    default: return {}; // PQ, HLG and the rest are not 8-bit display pictures
    }
    return MakeRgbProfile(white, r, g, b, transfer, gamma);
}

const std::vector<uint8_t>& SrgbProfile()
{
    TESSARIA_REQUIRE_LIBRARY(lcms2, "colour profile (Little CMS)");
    static const std::vector<uint8_t> bytes = [] {
        SilenceOnce();
        std::vector<uint8_t> b = Save(SrgbHandle().get());
        // One fixed profile: Little CMS stamps the moment it saves, which would make two exports
        // of one document differ. The date becomes 2026-01-01 00:00:00 and the optional profile
        // ID, which covers it, is left uncomputed (zero).
        if (b.size() >= 128) {
            const uint16_t date[6] = {2026, 1, 1, 0, 0, 0};
            for (int i = 0; i < 6; ++i) {
                b[size_t(24 + 2 * i)] = uint8_t(date[i] >> 8);
                b[size_t(25 + 2 * i)] = uint8_t(date[i] & 0xFF);
            }
            std::fill(b.begin() + 84, b.begin() + 100, uint8_t(0));
        }
        return b;
    }();
    return bytes;
}

} // namespace tessaria
