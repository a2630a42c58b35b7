// The window system's text engine for captions: Qt measures and rasterises the text.
#pragma once
#include "captions/Captions.h"

#include <QtGui/QFont>

namespace tessaria {

// Font sizes are points at 96 dots per inch, whatever the screen: a caption has the same pixel
// size on every machine (30 points are 40 pixels).
class TQtTextEngine : public ITextEngine {
public:
    TTextExtent Measure(const TCaptionFont& font, const std::string& text) override;
    // White text on black, antialiased in grey (no sub-pixel colours); the blue channel is the coverage.
    TCoverage Rasterise(const TCaptionFont& font, const std::string& text) override;

    static QFont ToQFont(const TCaptionFont& font);
};

} // namespace tessaria
