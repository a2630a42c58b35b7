// A collage as a PDF of one page at its physical size (or fitted to fill a paper size within its
// margins), the flattened picture embedded as JPEG or without loss. Written through cairo.
#pragma once
#include "raster/Bitmap32.h"

#include <functional>
#include <string>

namespace tessaria {

enum class TPdfPaper { Collage, A4, Letter, A3 };

struct TPdfSettings {
    int Dpi = 300;                         // the picture's resolution: its size on paper
    TPdfPaper Paper = TPdfPaper::Collage;  // the page: the picture's own size, or a paper size
    double MarginMm = 10;                  // on paper sizes: the margin the picture fills up to
    bool Lossless = false;                 // false: JPEG at quality 95
};

// The page size in points (1/72 inch): the picture at its resolution, or the paper turned to the
// picture's orientation.
void PdfPageSize(int width, int height, const TPdfSettings& s, double& pageWidth, double& pageHeight);

// Where the picture lies on its page, in points from the top left: its physical size on a page of
// its own; on paper, scaled (down or up) to fill the room within the margins, centred.
struct TPdfPlacement {
    double X = 0, Y = 0, Width = 0, Height = 0;
};
TPdfPlacement PdfPicturePlacement(int width, int height, const TPdfSettings& s);

// Writes `picture` (opaque; alpha ignored) as a one-page PDF. The file is written beside and
// renamed over `path`, so a failure leaves an earlier file intact. Throws Error on failure.
void WritePdf(const std::string& path, const TBitmap32& picture, const TPdfSettings& settings);
// A PDF of `count` pages, page i the picture `page(i)` gives (made one at a time, so that only one
// page's picture is in memory), each page sized for its picture as above.
void WritePdfPages(const std::string& path, int count, const std::function<TBitmap32(int)>& page,
                   const TPdfSettings& settings);

} // namespace tessaria
