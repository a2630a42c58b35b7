// The libraries of the less common formats are opened on the first call of one of their functions,
// not with the program, and then work as if they had been linked.
#include "TestUtil.h"
#include "codecs/Colour.h"
#include "codecs/Picture.h"
#include "common/LazyLibrary.h"
#include "files/Pdf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace tessaria;
using namespace tessaria::test;

namespace {

const char* const kLazy[] = {"libjpeg.so",    "libtiff.so", "libgif.so",        "libwebp.so",  "libwebpdemux.so",
                             "libwebpmux.so", "libexif.so", "libimagequant.so", "liblcms2.so", "libcairo.so"};

// Each test runs in a process of its own (the tests are listed one by one to the test runner).
TEST(LazyLibraries, NoneIsLoadedBeforeItIsUsed)
{
#if TESSARIA_LAZY_LIBRARIES_USED
    for (const char* soname : kLazy)
        EXPECT_FALSE(LibraryIsLoaded(soname)) << soname;
#else
    GTEST_SKIP() << "the libraries are linked with the program in this build";
#endif
}

TEST(LazyLibraries, EachWorksFromItsFirstCall)
{
    const TBitmap32 picture = RandomBitmap(37, 23, 4, false);
    // JPEG, TIFF (with variadic field calls), GIF (through the palette library) and WebP.
    EXPECT_EQ(DecodeJpeg(EncodeJpeg(picture, 90), "a.jpg").Width(), 37);
    EXPECT_EQ(DecodeTiff(EncodeTiff24(picture), "a.tif"), picture);
    const TBitmap32 gif = DecodeGif(EncodeGif(picture, TGifDepth::Bits8), "a.gif");
    EXPECT_EQ(gif.Width(), 37);
    EXPECT_EQ(gif.Height(), 23);
    const TBitmap32 webp = DecodeWebp(EncodeWebp(picture, 100), "a.webp");
    EXPECT_EQ(webp.Width(), 37);
    // Colour profiles and PDF.
    EXPECT_TRUE(IsSrgbProfile(SrgbProfile()));
    TempDir dir;
    const std::string pdf = dir.File("a.pdf");
    WritePdf(pdf, picture, TPdfSettings{});
    std::ifstream in(pdf, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
#if TESSARIA_LAZY_LIBRARIES_USED
    for (const char* soname :
         {"libjpeg.so", "libtiff.so", "libgif.so", "libwebp.so", "libimagequant.so", "liblcms2.so", "libcairo.so"})
        EXPECT_TRUE(LibraryIsLoaded(soname)) << soname;
#endif
}

} // namespace
