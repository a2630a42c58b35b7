// Writes small valid (and a few hostile) files as the fuzzers' starting corpora:
// make_seeds <corpus-root>, one folder per target beneath it.
#include "../core/HeifBytes.h"
#include "../core/HeifGridUtil.h"
#include "codecs/Colour.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "files/ProjectFile.h"
#include "files/Settings.h"
#include "recipes/Recipe.h"

#include <libheif/heif.h>
#include <webp/encode.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tessaria;

// The HEVC encoder that makes a seed keeps a few blocks of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }

namespace {

// main sets this from its one argument before the first Seed call, because both overloads build
// their paths from it.
std::string g_root;

// Stores the bytes under the target's own folder and, except for the four targets that are not
// pictures, again under "picture". That folder is shared, so a picture name must differ across
// targets: a second "a.png" from another target would replace the first one's copy.
void Seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(g_root + "/" + target);
    WriteFileAtomically(g_root + "/" + target + "/" + name, bytes);
    std::filesystem::create_directories(g_root + "/picture");
    if (target != "project" && target != "editing" && target != "settings" && target != "metafile")
        WriteFileAtomically(g_root + "/picture/" + name, bytes);
}

// Copies the characters without a terminating zero, then follows the same path as the byte
// overload.
void Seed(const std::string& target, const std::string& name, const std::string& text)
{
    Seed(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Appends the low byte first, as ICO and EMF expect, whatever the host's byte order; bits above 16
// are dropped.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// Low byte first again: 22 becomes 16 00 00 00 in hex.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    g_root = argv[1];
    TBitmap32 pic(6, 4);
    // The colour step stays within 24 bits, so every pixel keeps alpha 0x80: the last, i = 23,
    // gives 0x80E6FE14. The pixels are therefore distinct and half transparent.
    for (int i = 0; i < 24; ++i)
        pic.Bits()[i] = 0x80000000u | (uint32_t(i) * 0x0A0B0C);
    // Projects.
    TDocument doc;
    doc.Canvas = pic;
    // Must be encoded before the layers below are added, since the same document goes on to become
    // layers.tsa.
    Seed("project", "empty.tsa", EncodeProject(doc));
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap = pic;
    l->Location = TFloatRect{1, 2, 7, 6};
    doc.CreateToolRectangle(3, 3)->Tag = kTagCutRect;
    TBitmapLayer* l2 = doc.AddBitmapLayer();
    l2->Bitmap = pic;
    l2->Bitmap.MasterAlpha = 100;
    // Unlike the first layer, whose 6 x 4 rectangle matches its bitmap, this one starts at
    // negative, fractional coordinates and stretches the bitmap to 5.5 x 8.75.
    l2->Location = TFloatRect{-2.5f, 0.25f, 3, 9};
    Seed("project", "layers.tsa", EncodeProject(doc));
    // An editing block for the editing target's document: two 6 x 4 layers, the second a caption.
    {
        TDocument live;
        live.ResetCanvas(6, 4, Color32(1, 2, 3));
        for (int i = 0; i < 2; ++i)
            live.AddBitmapLayer()->Bitmap.SetSize(6, 4, Color32(uint32_t(10 * i), 20, 30));
        TCaptionSettings caption;
        caption.Font.Name = "Sans";
        caption.Lines = SplitCaptionLines("two\nlines", TCaptionAlign::Center);
        TBitmapLayer* top = AsBitmapLayer(live.Layer(live.LayerCount() - 1));
        // The recipe is built from the layer's bitmap, so the bitmap must already have its size.
        top->Recipe = CaptionRecipe(caption, top->Bitmap);
        Seed("editing", "caption.bin", EncodeEditingBlock(live));
    }
    // Pictures of every format.
    const auto bmp = EncodeBmp32(pic);
    Seed("bmp", "a.bmp", bmp);
    // Five 24-bit pixels take 15 bytes, so each BMP row needs one byte of padding.
    TWorkBitmap work(5, 3);
    Seed("bmp", "a24.bmp", EncodeBmp24(work));
    Seed("png", "a.png", EncodePng24(pic));
    Seed("jpeg", "a.jpg", EncodeJpeg(pic, 50));
    // Spans several 8 x 8 JPEG blocks, while the 6 x 4 picture does not fill one.
    Seed("jpeg", "b.jpg", EncodeJpeg(TBitmap32(40, 24, 0xFF336699u), 90));
    Seed("gif", "a.gif", EncodeGif(pic, TGifDepth::Bits4));
    Seed("gif", "b.gif", EncodeGif(pic, TGifDepth::Bits8));
    Seed("tiff", "a.tif", EncodeTiff24(pic));
    // Pictures that carry a colour profile (a wide one, so the conversion runs) and a resolution.
    {
        const double white[2] = {0.3127, 0.3290}, red[2] = {0.68, 0.32}, green[2] = {0.265, 0.69}, blue[2] = {0.15, 0.06};
        TPictureMeta meta;
        meta.Icc = MakeRgbProfile(white, red, green, blue, TTransfer::Srgb);
        // 254 dpi is exactly 10000 pixels per metre, so it survives PNG's metric resolution field
        // without rounding.
        meta.Dpi = 254;
        Seed("jpeg", "icc.jpg", EncodeJpeg(pic, 80, meta));
        Seed("png", "icc.png", EncodePng24(pic, meta));
        Seed("tiff", "icc.tif", EncodeTiff24(pic, meta));
    }
    // WebP and HEIF/AVIF go through the picture loader only.
    {
        uint8_t* out = nullptr;
        // The stride is 24 bytes, 6 pixels of 4. libwebp allocates the output, so it is copied
        // into a vector before WebPFree, and the pointer is then reused for the lossy encode.
        const size_t n = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(pic.Bits()), 6, 4, 24, &out);
        Seed("picture", "a.webp", std::vector<uint8_t>(out, out + n));
        WebPFree(out);
        const size_t m = WebPEncodeBGRA(reinterpret_cast<const uint8_t*>(pic.Bits()), 6, 4, 24, 60, &out);
        Seed("picture", "b.webp", std::vector<uint8_t>(out, out + m));
        WebPFree(out);
    }
    // HEIF and AVIF: plain, with alpha, with EXIF, and a grid of two tiles made of the plain one.
    for (auto [format, ext] : {std::pair{heif_compression_AV1, "avif"}, std::pair{heif_compression_HEVC, "heic"}}) {
        for (const char* variant : {"plain", "alpha", "exif"}) {
            const bool alpha = std::string(variant) == "alpha";
            heif_context* ctx = heif_context_alloc();
            heif_encoder* enc = nullptr;
            heif_image* img = nullptr;
            // A libheif without an encoder for this format fails here, and the variant is skipped
            // without an error. The image is created only once the encoder exists, so the cleanup
            // below tests each pointer.
            if (heif_context_get_encoder_for_format(ctx, format, &enc).code == heif_error_Ok &&
                heif_image_create(8, 8, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                  &img)
                        .code == heif_error_Ok) {
                heif_image_add_plane(img, heif_channel_interleaved, 8, 8, 8);
                int stride = 0;
                uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
                const int channels = alpha ? 4 : 3;
                // Rows are reached through the stride, which may exceed 8 * channels. Values wrap
                // at 256: x = 31, y = 7 gives 450, stored as 194. In the alpha variant the fourth
                // byte varies too.
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8 * channels; ++x)
                        p[y * stride + x] = uint8_t(x * 10 + y * 20);
                heif_encoder_set_lossy_quality(enc, 50);
                heif_image_handle* handle = nullptr;
                if (heif_context_encode_image(ctx, img, enc, nullptr, &handle).code == heif_error_Ok) {
                    if (std::string(variant) == "exif") {
                        // "Exif\0\0", then a little-endian TIFF header with orientation 6.
                        const uint8_t exif[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
                        // Has to come before the context is turned into bytes below, or the file
                        // would lack the metadata.
                        heif_context_add_exif_metadata(ctx, handle, exif, int(sizeof exif));
                    }
                    const std::vector<uint8_t> bytes = tessaria::test::HeifContextBytes(ctx);
                    const std::string name = std::string(variant) + "." + ext;
                    Seed("heif", name, bytes); // and "picture", as every reader's seeds
                    if (!alpha && std::string(variant) == "plain") {
                        // Only the plain file supplies a tile; two 8 x 8 copies in one row make
                        // the 16 x 8 grid.
                        const auto tile = tessaria::test::TileSourceFrom(bytes, format == heif_compression_AV1, 8, 8);
                        if (tile.Ok())
                            Seed("heif", std::string("grid.") + ext, tessaria::test::MakeHeifGrid(tile, 1, 2, 16, 8, 2));
                    }
                    heif_image_handle_release(handle);
                }
            }
            if (img)
                heif_image_release(img);
            if (enc)
                heif_encoder_release(enc);
            heif_context_free(ctx);
        }
    }
    {
        // An icon with one image: a 6-byte header, a 16-byte directory entry, then the DIB.
        std::vector<uint8_t> ico;
        Put16(ico, 0);
        Put16(ico, 1);
        Put16(ico, 1);
        ico.insert(ico.end(), {6, 4, 0, 0});
        Put16(ico, 1);
        Put16(ico, 32);
        // Drops the 14-byte BMP file header, which an icon's image does not have.
        std::vector<uint8_t> dib(bmp.begin() + 14, bmp.end());
        dib[8] = 8; // the DIB's height counts the AND mask too
        // The AND mask has one bit per pixel: 6 bits pad to 4 bytes a row, times 4 rows is 16.
        // Zero bits leave the pixels unmasked. It is added before the size is written, so the size
        // includes it.
        dib.insert(dib.end(), 16, 0);
        Put32(ico, static_cast<uint32_t>(dib.size()));
        // The image's offset: 6 + 16 = 22.
        Put32(ico, 22);
        ico.insert(ico.end(), dib.begin(), dib.end());
        Seed("ico", "a.ico", ico);
    }
    // Settings files and a template.
    Seed("settings", "View.atp", std::string("clRed"));
    TFormPlacement p;
    p.Valid = true;
    p.Left = 40;
    p.Top = 30;
    p.Width = 900;
    p.Height = 700;
    p.PanelSide = 1;
    Seed("settings", "CForm.atp", FormatFormRecord(p));
    Seed("settings", "Dirs.lst", std::string("/home/u/a b.tsa\r\n/tmp/c.tsa\r\n"));
    Seed("settings", "1.ini",
         std::string("[Main]\r\nx=800\r\ny=600\r\nback=gradient\r\ncolor1=$00E35400\r\n[0]\r\nx0=10\r\ny0=10\r\nx1=300\r\n"
                     "y1=200\r\nmask=M01.png\r\nshadow=yes\r\nrotate=30\r\n"));
    // Metafiles: the smallest sound WMF and EMF.
    Seed("metafile", "a.wmf", std::vector<uint8_t>{1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0});
    {
        // Two records: an 88-byte header and a 20-byte end record, which is why the header states
        // 108 bytes and 2 records. Adding a record means updating both.
        std::vector<uint8_t> emf;
        Put32(emf, 1);
        Put32(emf, 88);
        // Bounds in pixels, then the frame in hundredths of a millimetre. At the 320 mm for 1024
        // pixels given below, 3 mm is about 9.6 pixels, which agrees with bounds 0 to 9.
        for (uint32_t x : {0u, 0u, 9u, 9u, 0u, 0u, 300u, 300u})
            Put32(emf, x);
        // Reads " EMF" in the file, low byte first.
        Put32(emf, 0x464D4520u);
        Put32(emf, 0x10000u);
        Put32(emf, 108);
        Put32(emf, 2);
        Put16(emf, 1);
        Put16(emf, 0);
        for (uint32_t x : {0u, 0u, 0u, 1024u, 768u, 320u, 240u})
            Put32(emf, x);
        Put32(emf, 14);
        Put32(emf, 20);
        // No palette entries, their offset, and the record's size repeated as its last field, so
        // it must equal the 20 above.
        for (uint32_t x : {0u, 16u, 20u})
            Put32(emf, x);
        Seed("metafile", "a.emf", emf);
    }
    return 0;
}
