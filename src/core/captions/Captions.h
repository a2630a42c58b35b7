// Captions: lines of text laid out and drawn into a picture, and the caption layer made of it.
// Measuring and rasterising glyphs belong to a text engine (the window system's, or a fake one
// in tests); every layout rule lives here.
#pragma once
#include "document/Document.h"

#include <string>
#include <vector>

namespace tessaria {

// The caption's one base font.
struct TCaptionFont {
    std::string Name;
    int Size = 30; // points
    bool Bold = false, Italic = false, Underline = false;
    friend bool operator==(const TCaptionFont&, const TCaptionFont&) = default;
};

// A line's extent in pixels.
struct TTextExtent {
    int Width = 0;
    int Height = 0;
};

// A grey picture of a piece of text: 0 where nothing is drawn, 255 where a glyph fully covers.
struct TCoverage {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Values; // row by row
};

class ITextEngine {
public:
    virtual ~ITextEngine() = default;
    // Width and height of `text` (UTF-8) in the font; the height is the font's line height.
    virtual TTextExtent Measure(const TCaptionFont& font, const std::string& text) = 0;
    // The text drawn white on black over its own extent, antialiased: the coverage.
    virtual TCoverage Rasterise(const TCaptionFont& font, const std::string& text) = 0;
};

enum class TCaptionAlign { Left, Center, Right, Justify };

struct TCaptionLine {
    std::string Text; // UTF-8, tabs included
    TCaptionAlign Align = TCaptionAlign::Left;
    friend bool operator==(const TCaptionLine&, const TCaptionLine&) = default;
};

struct TCaptionSettings {
    TCaptionFont Font;
    std::vector<TCaptionLine> Lines;
    TColor32 TextColor = Color32(0, 0, 0);
    TColor32 BackColor = Color32(255, 255, 255);
    bool TransparentBackground = true;
    int Opacity = 0; // per cent of transparency, 0 ... 80
    friend bool operator==(const TCaptionSettings&, const TCaptionSettings&) = default;
};

// The lines of a text box's text: split at line breaks (LF, CR LF, CR, U+2028), a last empty
// line not counted (an empty text has none). Every line gets `align`.
std::vector<TCaptionLine> SplitCaptionLines(const std::string& text, TCaptionAlign align = TCaptionAlign::Left);

// The font size typed in the editor: the size, or the message that refuses the text (not a whole
// number, or outside 1...kMaxCaptionFontSize).
inline constexpr int kMaxCaptionFontSize = 1000;
struct TCaptionSize {
    int Size = 0;
    std::string Problem; // empty when the size is taken
};
TCaptionSize ParseCaptionFontSize(const std::string& text);

// The largest side a caption picture may have.
inline constexpr int kMaxCaptionSide = 32000;

enum class TCaptionMode { Normal, Mask };

// Draws the caption into a new picture of (w + width of two spaces) x (h * lines + 10), w the
// widest line and h the height of line 0. Normal mode with a transparent background is a solid
// block of the text colour (the mask pass supplies the shape); mask mode is white text on
// transparent black. Throws Error when the picture would be larger than kMaxCaptionSide a side.
TBitmap32 RenderIt(ITextEngine& engine, const TCaptionSettings& settings, TCaptionMode mode);

// The caption layer's picture: the normal rendering, with the mask pass as its alpha when the
// background is transparent. Throws Error as RenderIt does.
TBitmap32 CaptionPicture(ITextEngine& engine, const TCaptionSettings& settings);

// 255 - round(p / 100 * 255): 0 -> 255, 50 -> 127, 80 -> 51.
uint8_t CaptionMasterAlpha(int opacity);

// Makes the caption layer: when the document holds more than `baseCount` layers (as
// TDocument::UserLayerCount counts them), the selected one, the caption of an earlier preview,
// is deleted first; the new layer goes to the top, centred on (cx, cy) in canvas
// coordinates, blended with the caption's master alpha, drawn with linear interpolation, and is
// selected. Nothing changes when the caption cannot be drawn (Error).
TBitmapLayer* CreateCaptionLayer(TDocument& doc, ITextEngine& engine, const TCaptionSettings& settings,
                                 int baseCount, double cx, double cy);
// "Cancel": the caption of the last preview (the selected layer) is deleted when the document
// holds more than `baseCount` layers.
void CancelCaption(TDocument& doc, int baseCount);

} // namespace tessaria
