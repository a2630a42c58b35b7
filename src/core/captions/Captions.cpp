/*
 * Turns caption text into a layer. SplitCaptionLines cuts the text into lines, RenderIt lays them
 * out with the engine's measurements, and CaptionPicture runs it once, or twice when the
 * background is transparent, taking colour from one pass and alpha from the other.
 * CreateCaptionLayer places the result and replaces an earlier preview, which it finds only by the
 * layer count and the current selection.
 */
#include "captions/Captions.h"

#include "common/Error.h"
#include "edit/LayerCommands.h"
#include "raster/Blend.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tessaria {

namespace {

// `text` without its first `count` characters (UTF-8 code points).
std::string DropLeadingCharacters(const std::string& text, size_t count)
{
    size_t i = 0;
    while (count > 0 && i < text.size()) {
        ++i;
        // Skipping the continuation bytes keeps a multi-byte character whole. A count beyond the
        // end of the text leaves an empty string.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i; // continuation bytes
        --count;
    }
    return text.substr(i);
}

// Lays the text colour over `dst` at (x, y) with the coverage as its alpha.
void BlendCoverage(TBitmap32& dst, const TCoverage& cov, int x, int y, TColor32 color)
{
    const TColor32 rgb = color & 0x00FFFFFFu;
    // Clipped to the picture, so text that starts left of or above it, or runs past its edges, is
    // cut and not written outside.
    const int x0 = std::max(0, x), x1 = std::min(dst.Width(), x + cov.Width);
    const int y0 = std::max(0, y), y1 = std::min(dst.Height(), y + cov.Height);
    for (int py = y0; py < y1; ++py) {
        // Shifted back by x so that the picture's column px indexes the coverage directly.
        const uint8_t* c = cov.Values.data() + static_cast<size_t>(py - y) * cov.Width - x;
        TColor32* d = dst.Row(py);
        for (int px = x0; px < x1; ++px)
            d[px] = BlendPixel(rgb | (uint32_t(c[px]) << 24), d[px], 255);
    }
}

} // namespace

std::vector<TCaptionLine> SplitCaptionLines(const std::string& text, TCaptionAlign align)
{
    std::vector<TCaptionLine> lines;
    std::string current;
    bool open = false; // a line has begun (possibly empty) and was not closed
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        size_t breakLength = 0;
        if (c == '\n')
            breakLength = 1;
        else if (c == '\r')
            breakLength = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        else if (text.compare(i, 3, "\xE2\x80\xA8") == 0)
            breakLength = 3;
        if (breakLength > 0) {
            lines.push_back({current, align});
            current.clear();
            open = false;
            // The loop's own ++i steps over the last byte of the break.
            i += breakLength - 1;
            continue;
        }
        current += c;
        open = true;
    }
    // "a\n" gives one line, "a\n\n" gives "a" and an empty line, and "a\nb" gives two.
    if (open)
        lines.push_back({current, align});
    return lines;
}

TBitmap32 RenderIt(ITextEngine& engine, const TCaptionSettings& s, TCaptionMode mode)
{
    const size_t n = s.Lines.size();
    const int h = n > 0 ? engine.Measure(s.Font, s.Lines[0].Text).Height : 0;
    int w = 0;
    for (const TCaptionLine& line : s.Lines)
        w = std::max(w, engine.Measure(s.Font, line.Text).Width);
    const int spaces = engine.Measure(s.Font, "  ").Width;
    // Summed in 64 bits so that a huge caption reaches the limit check below without overflowing
    // int.
    const int64_t width = int64_t(w) + spaces;
    const int64_t height = int64_t(h) * int64_t(n) + 10;
    if (width > kMaxCaptionSide || height > kMaxCaptionSide)
        throw Error("The caption would be " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels; a caption may be at most " + std::to_string(kMaxCaptionSide) +
                    " pixels a side. Choose a smaller font size or a shorter text.");

    // Without any lines the picture is still valid: 10 pixels high and at least 1 wide.
    TBitmap32 b(std::max<int>(1, int(width)), int(height));
    TColor32 textColor = 0;
    if (mode == TCaptionMode::Mask) {
        b.Clear(0);
        textColor = Color32(255, 255, 255);
    } else if (s.TransparentBackground) {
        // No glyphs are drawn here; CaptionPicture cuts the letters out of this block with the
        // mask pass.
        b.Clear(s.TextColor | 0xFF000000u);
        return b;
    } else {
        b.Clear(s.BackColor | 0xFF000000u);
        textColor = s.TextColor | 0xFF000000u;
    }

    // Half of the 10 spare pixels goes above the first line and half below the last.
    int y = 5;
    for (const TCaptionLine& line : s.Lines) {
        const size_t t = static_cast<size_t>(std::count(line.Text.begin(), line.Text.end(), '\t'));
        const std::string rest = t > 0 ? DropLeadingCharacters(line.Text, t) : line.Text;
        // Two tabs indent a line by 20 pixels.
        const int indent = int(10 * t);
        const int tw = engine.Measure(s.Font, rest).Width;
        int x = 0;
        switch (line.Align) {
        case TCaptionAlign::Right:
            x = w + indent - tw;
            break;
        case TCaptionAlign::Center:
            // With w = 200, tw = 101 and no tabs, 49.5 rounds to the even 50.
            x = indent + RoundEven((w - tw) / 2.0);
            break;
        default:
            x = indent + 1;
            break;
        }
        BlendCoverage(b, engine.Rasterise(s.Font, " " + rest), x, y, textColor);
        y += h;
    }
    return b;
}

// " 12 " gives 12. "12pt" and a blank text get the first message, "0" and "1001" the second.
TCaptionSize ParseCaptionFontSize(const std::string& text)
{
    // Blanks round the number are allowed; anything else makes it no number.
    const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    const std::string t = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it, so a stale ERANGE would refuse a good
    // number.
    errno = 0;
    // For an empty text end stays null; the test below checks t.empty() first and so never
    // dereferences it.
    const long v = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
    if (t.empty() || *end != 0 || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return {0, "'" + text + "' is not a valid integer value"};
    if (v < 1 || v > kMaxCaptionFontSize)
        return {0, "'" + text + "' is not a valid font size: a size is from 1 to " + std::to_string(kMaxCaptionFontSize) +
                       " points"};
    return {int(v), {}};
}

uint8_t CaptionMasterAlpha(int opacity)
{
    // Values outside 0 to 100 are clamped, so the result cannot wrap: 120 gives 0 and -5 gives
    // 255.
    const int p = std::clamp(opacity, 0, 100);
    return static_cast<uint8_t>(255 - RoundEven(p / 100.0 * 255));
}

void CancelCaption(TDocument& doc, int baseCount)
{
    if (doc.UserLayerCount() > baseCount)
        DeleteSelectedLayer(doc);
}

TBitmap32 CaptionPicture(ITextEngine& engine, const TCaptionSettings& s)
{
    TBitmap32 picture = RenderIt(engine, s, TCaptionMode::Normal);
    if (s.TransparentBackground) {
        // Both passes use the same settings and so have the same size, which lets one index
        // address both. The antialiased edges end up in the alpha, while the RGB stays the plain
        // text colour.
        const TBitmap32 mask = RenderIt(engine, s, TCaptionMode::Mask);
        std::span<TColor32> px = picture.Pixels();
        std::span<const TColor32> m = mask.Pixels();
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = (px[i] & 0x00FFFFFFu) | (MaskIntensity(m[i]) << 24);
    }
    return picture;
}

TBitmapLayer* CreateCaptionLayer(TDocument& doc, ITextEngine& engine, const TCaptionSettings& s, int baseCount,
                                 double cx, double cy)
{
    // Drawn first, so that a caption that cannot be made leaves the document as it was.
    TBitmap32 picture = CaptionPicture(engine, s);
    // Runs before the new layer is added, while the earlier preview is still the selected layer.
    if (doc.UserLayerCount() > baseCount)
        DeleteSelectedLayer(doc);

    TBitmapLayer* layer = doc.AddBitmapLayer();
    layer->Kind = TLayerKind::Caption;
    layer->Bitmap.TakePixels(picture);
    layer->Bitmap.DrawMode = TDrawMode::Blend;
    layer->Bitmap.MasterAlpha = CaptionMasterAlpha(s.Opacity);
    layer->Bitmap.StretchFilter = TStretchFilter::Linear;
    layer->Scaled = true;
    const double w = layer->Bitmap.Width(), h = layer->Bitmap.Height();
    // A 60 x 20 picture centred on (100, 50) is located at (70, 40, 130, 60).
    const double left = cx - w / 2, top = cy - h / 2;
    layer->Location = TFloatRect{float(left), float(top), float(left + w), float(top + h)};
    doc.Changed();
    doc.SelectLayer(layer);
    return layer;
}

} // namespace tessaria
