// The collage as a one-page PDF: its page size in points, the picture inside at its pixel size,
// JPEG or lossless, and the limits. poppler's pdfinfo and pdfimages read the file back where
// they are installed.
#include "TestUtil.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "files/Pdf.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace tessaria {
namespace {

std::string Output(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    if (!p)
        return out;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), int(buf.size()), p.get()))
        out += buf.data();
    return out;
}

// Runs of spaces made one, so that a tool's column widths do not matter.
std::string Squeeze(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' '))
            out += c;
    return out;
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

TEST(Pdf, PageSizesInPoints)
{
    const struct {
        int w, h, dpi;
        TPdfPaper paper;
        double pageW, pageH;
    } cases[] = {
        {3000, 2000, 300, TPdfPaper::Collage, 720, 480},
        {1001, 999, 254, TPdfPaper::Collage, 283.748, 283.181}, // sizes that do not divide
        {10, 10, 1, TPdfPaper::Collage, 720, 720},              // the lowest resolution
        {1600, 16, 1600, TPdfPaper::Collage, 72, 0.72},         // the highest
        {3000, 2000, 300, TPdfPaper::A4, 841.890, 595.276},     // landscape picture: landscape paper
        {2000, 3000, 300, TPdfPaper::Letter, 612, 792},
        {2000, 2000, 300, TPdfPaper::A3, 841.890, 1190.551},    // a square stays portrait
    };
    for (const auto& c : cases) {
        TPdfSettings s;
        s.Dpi = c.dpi;
        s.Paper = c.paper;
        double w = 0, h = 0;
        PdfPageSize(c.w, c.h, s, w, h);
        EXPECT_NEAR(w, c.pageW, 0.001) << c.w << "x" << c.h << " at " << c.dpi;
        EXPECT_NEAR(h, c.pageH, 0.001) << c.w << "x" << c.h << " at " << c.dpi;
    }
}

TEST(Pdf, OnePageWithThePictureAtItsPixelSize)
{
    test::TempDir dir;
    TBitmap32 picture(301, 201);
    for (int y = 0; y < 201; ++y)
        for (int x = 0; x < 301; ++x)
            picture.SetPixel(x, y, Color32(uint32_t(x % 256), uint32_t(y), 90));
    for (const bool lossless : {false, true}) {
        TPdfSettings s;
        s.Dpi = 100;
        s.Lossless = lossless;
        const std::string path = dir.File(lossless ? "lossless.pdf" : "jpeg.pdf");
        WritePdf(path, picture, s);
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        ASSERT_GT(bytes.size(), 100u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "%PDF-");
        const std::string dct = "/DCTDecode";
        const bool hasJpeg = std::search(bytes.begin(), bytes.end(), dct.begin(), dct.end()) != bytes.end();
        EXPECT_EQ(hasJpeg, !lossless) << "JPEG at 95 unless lossless";
        if (Have("pdfinfo")) {
            const std::string info = Squeeze(Output("pdfinfo " + path));
            EXPECT_NE(info.find("Pages: 1\n"), std::string::npos) << info;
            EXPECT_NE(info.find("Page size: 216.72 x 144.72 pts"), std::string::npos) << info;
        }
        if (Have("pdfimages")) {
            const std::string list = Squeeze(Output("pdfimages -list " + path));
            EXPECT_NE(list.find(" 301 201 rgb"), std::string::npos) << list;
            // 301 pixels over 216.72 pt (3.01 in): 100 an inch, the resolution asked.
            EXPECT_NE(list.find(" 100 100 "), std::string::npos) << list;
            EXPECT_NE(list.find(lossless ? "image" : "jpeg"), std::string::npos) << list;
        }
    }
}

// Pages made one at a time and freed as soon as each is drawn still show their own pictures:
// three pages of three sizes and colours, lossless, each read back by poppler at its centre and
// corners (at 72 dpi a page is its picture's pixels).
TEST(Pdf, EachPageShowsItsOwnPictureAfterItIsFreed)
{
    if (!Have("pdftoppm"))
        GTEST_SKIP() << "poppler-utils are not installed";
    test::TempDir dir;
    const TColor32 colours[3] = {Color32(200, 30, 40), Color32(10, 180, 90), Color32(20, 40, 210)};
    const int widths[3] = {61, 40, 33}, heights[3] = {41, 41, 17};
    TPdfSettings s;
    s.Dpi = 72;
    s.Lossless = true;
    const std::string path = dir.File("pages.pdf");
    WritePdfPages(path, 3, [&](int i) { return TBitmap32(widths[i], heights[i], colours[i]); }, s);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const std::string out = dir.File("page" + std::to_string(i + 1));
        ASSERT_EQ(std::system(("pdftoppm -r 72 -png -singlefile -f " + std::to_string(i + 1) + " -l " + std::to_string(i + 1) +
                               " " + path + " " + out).c_str()),
                  0);
        const TBitmap32 page = LoadPicture(out + ".png");
        ASSERT_EQ(page.Width(), widths[i]);
        ASSERT_EQ(page.Height(), heights[i]);
        for (const auto& [x, y] : {std::pair(widths[i] / 2, heights[i] / 2), std::pair(0, 0), std::pair(widths[i] - 1, heights[i] - 1)})
            EXPECT_EQ(page.Pixel(x, y) | 0xFF000000u, colours[i] | 0xFF000000u) << x << "," << y;
    }
}

TEST(Pdf, APaperPageAndTheLimits)
{
    test::TempDir dir;
    TBitmap32 picture(400, 300, Color32(10, 200, 30));
    TPdfSettings s;
    s.Dpi = 72;
    s.Paper = TPdfPaper::A4;
    WritePdf(dir.File("a4.pdf"), picture, s);
    if (Have("pdfinfo")) {
        const std::string info = Squeeze(Output("pdfinfo " + dir.File("a4.pdf")));
        EXPECT_NE(info.find("841.89 x 595.276 pts (A4)"), std::string::npos) << info;
    }
    // The picture fills the room within 10 mm (28.35 pt) margins, grown from its 400 x 300 pt:
    // the room is 785.20 x 538.58, so k = 538.58 / 300 and the picture is 718.11 x 538.58 pt at
    // (61.89, 28.35) to (780.00, 566.93). Drawn at 72 dpi, pixel columns 62..779 and rows 29..566
    // are wholly inside it.
    if (Have("pdftoppm")) {
        ASSERT_EQ(std::system(("pdftoppm -r 72 -png -singlefile " + dir.File("a4.pdf") + " " + dir.File("a4")).c_str()), 0);
        const TBitmap32 page = LoadPicture(dir.File("a4.png"));
        ASSERT_EQ(page.Width(), 842);
        ASSERT_EQ(page.Height(), 596); // 595.28 rounded up
        const auto green = [&](int x, int y) { return (page.Pixel(x, y) & 0xFFFFFFu) == (Color32(10, 200, 30) & 0xFFFFFFu); };
        const auto white = [&](int x, int y) { return RedOf(page.Pixel(x, y)) > 200 && BlueOf(page.Pixel(x, y)) > 200; };
        const struct {
            int x, y;
            bool inside;
        } probes[] = {{60, 300, false}, {62, 300, true}, {779, 300, true}, {781, 300, false},
                      {420, 27, false}, {420, 29, true}, {420, 566, true}, {420, 568, false}};
        for (const auto& p : probes)
            EXPECT_TRUE(p.inside ? green(p.x, p.y) : white(p.x, p.y)) << p.x << "," << p.y << " " << std::hex << page.Pixel(p.x, p.y);
    }
    if (Have("pdfimages")) {
        // 300 pixels over 538.58 pt (7.48 in): 40.1 pixels an inch.
        const std::string list = Squeeze(Output("pdfimages -list " + dir.File("a4.pdf")));
        EXPECT_NE(list.find(" 400 300 rgb 3 8 jpeg no "), std::string::npos) << list;
        EXPECT_NE(list.find(" 40 40 "), std::string::npos) << list;
    }
    // 201 pixels at 1 dpi: a page over 200 inches is refused, and an earlier file is kept.
    WriteFileAtomically(dir.File("big.pdf"), std::vector<uint8_t>{'o', 'l', 'd'});
    s.Paper = TPdfPaper::Collage;
    s.Dpi = 1;
    try {
        WritePdf(dir.File("big.pdf"), TBitmap32(201, 2, Color32(1, 2, 3)), s);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("200 inches"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadWholeFile(dir.File("big.pdf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_THROW(WritePdf(dir.File("empty.pdf"), TBitmap32(), s), Error);
    // 200 pixels at 1 dpi are exactly 200 inches: taken.
    WritePdf(dir.File("edge.pdf"), TBitmap32(200, 2, Color32(1, 2, 3)), s);
    EXPECT_GT(ReadWholeFile(dir.File("edge.pdf")).size(), 100u);
}

} // namespace
} // namespace tessaria
