#include "codecs/Colour.h"

#include "common/Parallel.h"
#include "raster/Rounding.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>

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

// Profiles are read from at most this many bytes; larger ones are taken as damaged.
constexpr size_t kMaxProfileBytes = size_t(16) << 20;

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

} // namespace

bool IsSrgbProfile(std::span<const uint8_t> icc)
{
    const TProfile p = Open(icc);
    return p && DescribesSrgb(p.get());
}

bool ConvertToSrgb(TBitmap32& bmp, std::span<const uint8_t> icc)
{
    if (icc.empty() || bmp.Empty())
        return false;
    const TProfile p = Open(icc);
    if (!p || DescribesSrgb(p.get()))
        return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(p.get());
    const int w = bmp.Width(), h = bmp.Height();
    if (space == cmsSigGrayData) {
        // A grey picture comes decoded with R = G = B: the 256 grey levels are converted once.
        TTransform t(cmsCreateTransform(p.get(), TYPE_GRAY_8, SrgbHandle().get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, kFlags));
        if (!t)
            return false;
        std::array<uint8_t, 256> grey{};
        std::array<TColor32, 256> lut{};
        for (int i = 0; i < 256; ++i)
            grey[size_t(i)] = uint8_t(i);
        cmsDoTransform(t.get(), grey.data(), lut.data(), 256);
        ParallelFor(h, RowsPerTask(w), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                TColor32* row = bmp.Row(y);
                for (int x = 0; x < w; ++x)
                    row[x] = (lut[row[x] & 0xFF] & 0x00FFFFFFu) | (row[x] & 0xFF000000u);
            }
        });
        return true;
    }
    if (space != cmsSigRgbData)
        return false;
    TTransform t(cmsCreateTransform(p.get(), TYPE_BGRA_8, SrgbHandle().get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                    kFlags | cmsFLAGS_COPY_ALPHA));
    if (!t)
        return false;
    ParallelFor(h, RowsPerTask(w), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            cmsDoTransform(t.get(), bmp.Row(y), bmp.Row(y), static_cast<cmsUInt32Number>(w));
    });
    return true;
}

TCmykToSrgb::TCmykToSrgb(std::span<const uint8_t> icc, bool inverted) : m_inverted(inverted)
{
    const TProfile p = Open(icc);
    if (!p || cmsGetColorSpace(p.get()) != cmsSigCmykData)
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
    static const std::vector<uint8_t> bytes = [] {
        SilenceOnce();
        return Save(SrgbHandle().get());
    }();
    return bytes;
}

} // namespace tessaria
