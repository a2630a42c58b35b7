// libFuzzer targets, one per reader; the CMake file builds this source once per target with
// FUZZ_TARGET naming it.
#include "codecs/MetafileProcess.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "create/TemplateFile.h"
#include "document/Render.h"
#include "files/ProjectFile.h"
#include "files/Settings.h"
#include "recipes/Recipe.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// libheif's AV1 and HEVC decoders keep blocks of a damaged picture's failed decode (their bug,
// not ours: nothing of this program holds them); the decode still ends with an error.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d\nleak:libde265\n"; }

using namespace tessaria;

namespace {

#define TARGET_IS(name) (std::string_view(FUZZ_TARGET) == name)

void Run(std::span<const uint8_t> d)
{
    if constexpr (TARGET_IS("bmp"))
        DecodeBmp(d, "fuzz.bmp");
    else if constexpr (TARGET_IS("png")) {
        // Mutations nearly always break a chunk's CRC, which libpng checks first: the chunks'
        // CRCs are made right again so the fuzzer reaches the decoder behind them.
        std::vector<uint8_t> fixed(d.begin(), d.end());
        for (size_t at = 8; at + 12 <= fixed.size();) {
            const uint64_t len = (uint64_t(fixed[at]) << 24) | (fixed[at + 1] << 16) | (fixed[at + 2] << 8) | fixed[at + 3];
            if (len > fixed.size() - at - 12)
                break;
            const uint32_t crc = static_cast<uint32_t>(crc32(0, fixed.data() + at + 4, static_cast<uInt>(len + 4)));
            for (int i = 0; i < 4; ++i)
                fixed[at + 8 + len + size_t(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
            at += 12 + len;
        }
        DecodePng(fixed, "fuzz.png");
    }
    else if constexpr (TARGET_IS("jpeg")) {
        DecodeJpeg(d, "fuzz.jpg");
        DecodeJpeg(d, "fuzz.jpg", 4); // the thumbnails' reduced decode
    } else if constexpr (TARGET_IS("gif"))
        DecodeGif(d, "fuzz.gif");
    else if constexpr (TARGET_IS("tiff"))
        DecodeTiff(d, "fuzz.tif");
    else if constexpr (TARGET_IS("ico"))
        DecodeIco(d, "fuzz.ico");
    else if constexpr (TARGET_IS("heif"))
        DecodeHeif(d, "fuzz.heic");
    else if constexpr (TARGET_IS("picture"))
        DecodePicture(d, "fuzz");
    else if constexpr (TARGET_IS("project")) {
        // Read, then draw it as the window and the export would.
        TDocument doc;
        ReadProject(d, "fuzz.tsa", doc);
        TBitmap32 view(97, 61);
        RenderView(doc, view, 0.37, -3.5, 2.25);
        RenderView(doc, view, 2.0, 0, 0);
        if (int64_t(doc.Canvas.Width()) * doc.Canvas.Height() <= (int64_t(1) << 22))
            doc.BuildFlatImage();
    } else if constexpr (TARGET_IS("editing")) {
        // A project's editing block, read against a document of two layers (the seeds' own).
        TDocument doc;
        doc.ResetCanvas(6, 4, Color32(1, 2, 3));
        for (int i = 0; i < 2; ++i)
            doc.AddBitmapLayer()->Bitmap.SetSize(6, 4, Color32(uint32_t(10 * i), 20, 30));
        ReadEditingBlock(d, doc);
        for (int i = 0; i < doc.LayerCount(); ++i)
            if (const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)))
                (void)LiveCaption(*l);
    } else if constexpr (TARGET_IS("settings")) {
        const std::string text(d.begin(), d.end());
        ParseViewAtp(text);
        ParseFormRecord(std::vector<uint8_t>(d.begin(), d.end()));
        TRecentList recent;
        recent.Load(ListFileLines(text));
        recent.LinkCaptions();
        const TTemplate t = ParseTemplate(text);
        for (const auto& slot : t.Slots)
            (void)slot;
        SpecialPath(text);
        StringToColor(text);
    } else if constexpr (TARGET_IS("metafile")) {
        // Our structure check in this process; what passes it goes to the converter program,
        // whose faults must stay in its own process.
        for (const TPictureFormat f : {TPictureFormat::Wmf, TPictureFormat::Emf}) {
            if (!CheckMetafileStructure(d, f).empty())
                continue;
            static const char* helper = std::getenv("TESSARIA_METAFILE_HELPER");
            if (helper)
                ConvertMetafileInHelper(helper, d, f, 5000);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        Run({data, size});
    } catch (const Error&) {
    }
    return 0;
}
