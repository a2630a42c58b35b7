// Colour management at the edges: pictures are brought to sRGB as they are read (through Little
// CMS, perceptual intent with black-point compensation, 8 bits), and what is written says it is
// sRGB. The canvas itself is always 8-bit sRGB.
#pragma once
#include "raster/Bitmap32.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tessaria {

// True when an ICC profile describes sRGB, told by its description (no conversion is tried).
bool IsSrgbProfile(std::span<const uint8_t> icc);

// What the file's pixels were before decoding: colour or grey. A profile is used only for
// pixels of its own colour space (a grey profile on a colour picture, or a colour profile on a
// grey one, is ignored, as libpng and Little CMS's own tools ignore it).
enum class TPixelModel { Rgb, Grey };

// Whether a profile's colour space is the pixels' (RGB for colour, grey for grey).
bool ProfileFitsPixels(std::span<const uint8_t> icc, TPixelModel model);

// Converts a decoded RGB(A) picture from its embedded profile to sRGB in place, alpha kept, rows
// split over the worker threads. Nothing happens (false) for an empty or sRGB profile, or one
// that is damaged, not an RGB or grey profile, or not of the pixels' model: the picture is then
// taken as sRGB.
bool ConvertToSrgb(TBitmap32& bmp, std::span<const uint8_t> icc, TPixelModel model = TPixelModel::Rgb);

// The conversion from one embedded profile to sRGB, prepared once and applied to bands of rows
// (as a decoder makes them, or on several threads at once). Inactive for no, sRGB, damaged or
// unsupported profiles.
class TSrgbConverter {
public:
    explicit TSrgbConverter(std::span<const uint8_t> icc, TPixelModel model = TPixelModel::Rgb);
    bool Active() const { return static_cast<bool>(m_rows); }
    // Rows top .. bottom - 1 of `bmp`, in place.
    void ConvertRows(TBitmap32& bmp, int top, int bottom) const;

private:
    std::function<void(TColor32*, int)> m_rows;
};

// CMYK samples to sRGB pixels, through the file's profile or, without a usable one, by the plain
// subtraction of the inks. `inverted`: the samples are stored as 255 - ink (Adobe's JPEGs).
class TCmykToSrgb {
public:
    TCmykToSrgb(std::span<const uint8_t> icc, bool inverted);
    ~TCmykToSrgb();
    TCmykToSrgb(const TCmykToSrgb&) = delete;
    TCmykToSrgb& operator=(const TCmykToSrgb&) = delete;
    // Whether the profile is used (false: the plain conversion).
    bool Managed() const { return m_transform != nullptr; }
    // `count` pixels of 4 samples each to opaque pixels.
    void Convert(const uint8_t* cmyk, TColor32* out, int count) const;

private:
    void* m_transform = nullptr;
    bool m_inverted;
};

// An RGB profile made from a white point and primaries (CIE xy) and a transfer curve: a power
// `gamma` (1 / 2.2 ... as the file states it: the exponent that encodes), or one of the curves
// named below. Empty when lcms cannot make it.
enum class TTransfer { Power, Srgb, Bt709 };
std::vector<uint8_t> MakeRgbProfile(const double white[2], const double red[2], const double green[2],
                                    const double blue[2], TTransfer transfer, double encodingGamma = 0);

// The profile for an H.273 colour description (HEIF/AVIF "nclx"): empty when it is sRGB as far
// as 8-bit pictures go (BT.709/sRGB primaries) or not one that can be described.
std::vector<uint8_t> ProfileForNclx(int colourPrimaries, int transferCharacteristics);

// A compact sRGB profile for the files written.
const std::vector<uint8_t>& SrgbProfile();

} // namespace tessaria
