// The data pack beside the executable: every expected file exists, every template parses, names
// only plain files that exist, and pairs with its preview.
#include "TestUtil.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "create/TemplateFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace tessaria;
namespace fs = std::filesystem;

namespace {
// Ends with a slash, so relative paths such as "Masks/M01.png" are appended directly.
// TemplateFilePath receives it in the same form, like the "/app/" of the parsing test.
const std::string kRoot = std::string(TESSARIA_DATA_DIR) + "/";

// True only for a regular file: a folder of that name, or the pack's root when rel is empty, gives
// false.
bool Exists(const std::string& rel) { return fs::is_regular_file(kRoot + rel); }

// Returns bare file names, not paths, from one folder level. Subfolders are left out, so "Covers"
// does not count its "Masks" folder or what lies in it.
std::vector<std::string> Files(const std::string& rel)
{
    std::vector<std::string> out;
    // The directory iterator would throw on a missing folder. An empty list lets the callers'
    // count checks fail with the folder's name instead.
    if (!fs::is_directory(kRoot + rel))
        return out;
    for (const auto& e : fs::directory_iterator(kRoot + rel))
        if (e.is_regular_file())
            out.push_back(e.path().filename().string());
    // The iterator's order is unspecified, and the album check depends on positions. The sort is
    // by character, so "10.jpg" comes before "2.jpg".
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

class DataPack : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests on this fixture
    // need no check of their own for a missing pack.
    void SetUp() override
    {
        if (!fs::is_directory(kRoot + "Masks"))
            GTEST_SKIP() << "no data pack in this build (the application is not built)";
    }
};

TEST_F(DataPack, FixedFilesExist)
{
    for (const char* f : {"Masks/M01.png", "Masks/M12.png", "Masks/M18.png", "Masks/_mask016.jpg", "Textures/01.jpg",
                          "Plasma/03.jpg", "Plasma/01.jpg", "Plasma/05.jpg", "Plasma/002.jpg", "Plasma/007.jpg",
                          "Plasma/06.jpg", "Plasma/s001.jpg", "Plasma/s002.jpg", "Plasma/s003.jpg", "Help/index.html"})
        EXPECT_TRUE(Exists(f)) << f;
    // The numbers carry no leading zero: pat1.bmp to pat38.bmp.
    for (int i = 1; i <= 38; ++i)
        EXPECT_TRUE(Exists("Patterns/pat" + std::to_string(i) + ".bmp")) << i;
    // Lower bounds, not exact counts, so pictures can be added to a folder without touching this
    // table.
    const struct {
        const char* folder;
        size_t atLeast;
    } counts[] = {{"Masks", 24}, {"SFrames", 12}, {"Textures", 12}, {"Cards/Nature", 10}, {"Cards/Fantasy", 10},
                  {"Cards/Holiday", 10}, {"Cards/Abstro", 10}, {"Cards/Simple", 10}, {"Albums", 12}, {"Decor", 20},
                  {"Covers", 4}, {"Covers/Masks", 4}, {"Prewe", 9}, {"Captions", 8}, {"Samples", 12}};
    for (const auto& c : counts)
        EXPECT_GE(Files(c.folder).size(), c.atLeast) << c.folder;
}

TEST_F(DataPack, PicturesAreLargeEnoughForPrint)
{
    // Cards and album pages are JPEG: their sizes come from the headers.
    auto jpegSize = [](const std::string& rel) {
        const std::vector<uint8_t> bytes = ReadWholeFile(kRoot + rel);
        int w = 0, h = 0;
        // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot be used in
        // a lambda that returns a value.
        EXPECT_TRUE(JpegDimensions(bytes, w, h)) << rel;
        return std::pair(w, h);
    };
    // Every file found here must be a 3600 x 2400 JPEG. An empty folder would pass this loop; the
    // minimum counts in FixedFilesExist cover that case.
    for (const char* folder : {"Cards/Nature", "Cards/Fantasy", "Cards/Holiday", "Cards/Abstro", "Cards/Simple"})
        for (const std::string& f : Files(folder))
            EXPECT_EQ(jpegSize(std::string(folder) + "/" + f), std::pair(3600, 2400)) << folder << "/" << f;
    const auto albums = Files("Albums");
    // The kind of page is told from the sorted position alone: indices 0 to 2 must be 3000 x 2250,
    // index 3 onwards 1500 x 2250. A new file whose name sorts among the first three shifts this
    // split.
    for (size_t i = 0; i < albums.size(); ++i)
        EXPECT_EQ(jpegSize("Albums/" + albums[i]), std::pair(i < 3 ? 3000 : 1500, 2250))
            << albums[i] << (i < 3 ? ": a single page" : ": a half spread");
    // Masks: 2048 pixels on the long side (two decoded in full, the rest by their PNG headers).
    for (const std::string& f : Files("Masks")) {
        const std::vector<uint8_t> bytes = ReadWholeFile(kRoot + "Masks/" + f);
        int w = 0, h = 0;
        // The match is case-sensitive, and any file not ending in ".png" is taken for a JPEG.
        if (f.ends_with(".png")) {
            // Width and height occupy bytes 16 to 23 of a PNG, after the 8-byte signature and the
            // first chunk's length and type. The fatal check stops the test before a shorter file
            // is read past its end.
            ASSERT_GE(bytes.size(), 24u);
            // PNG stores numbers with the high byte first: 00 00 08 00 gives 8 << 8 = 2048.
            w = (bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19];
            h = (bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23];
        } else {
            EXPECT_TRUE(JpegDimensions(bytes, w, h)) << f;
        }
        EXPECT_EQ(std::max(w, h), 2048) << f;
    }
    // The header checks above say nothing of the pixel data; this one goes through the real
    // decoder.
    EXPECT_EQ(LoadPicture(kRoot + "Masks/M01.png").Width(), 2048);
}

// The clip art: the colour emoji font's pictures at 512 pixels when the font was there to draw
// them (the drawn shapes otherwise), each on the white key with hard edges: a pixel is the key
// only outside the picture, and no pixel is left half-way to white by an antialiased rim.
TEST_F(DataPack, ClipArtIsLargeOnTheWhiteKeyWithHardEdges)
{
    // Looked up on the machine that runs the test, so the expectations fit only a pack drawn with
    // the same font present or absent.
    const bool emoji = fs::exists("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
    const auto files = Files("Decor");
    EXPECT_GE(files.size(), emoji ? 41u : 20u);
    for (const std::string& f : {std::string("04 butterfly.png"), std::string("14 cloud.png"), std::string("36 dove.png")}) {
        // The dove is expected only in the larger emoji set.
        if (!emoji && f.starts_with("36"))
            continue;
        const TBitmap32 b = LoadPicture(kRoot + "Decor/" + f);
        EXPECT_EQ(b.Width(), emoji ? 512 : 256) << f;
        EXPECT_EQ(b.Pixel(1, b.Height() - 1) & 0xFFFFFFu, 0xFFFFFFu) << f << ": the key colour at the corner";
        int key = 0, art = 0, rim = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                // The top byte is masked off, so alpha plays no part in the comparison with the
                // key.
                const uint32_t c = b.Pixel(x, y) & 0xFFFFFFu;
                if (c == 0xFFFFFFu) {
                    ++key;
                    continue;
                }
                ++art;
                // A pale grey rim pixel next to the key: the antialiasing fringe the key leaves.
                const int r = c & 0xFF, g = (c >> 8) & 0xFF, bl = (c >> 16) & 0xFF;
                // Pale means all channels above 235 and less than 6 apart: (240, 242, 241) counts,
                // (240, 240, 250) does not. 0xFEFEFE, one step off the key, is exempt, so
                // near-white areas of the art itself are not taken for a rim.
                const bool pale = std::min({r, g, bl}) > 235 && std::max({r, g, bl}) - std::min({r, g, bl}) < 6 && c != 0xFEFEFEu;
                // Only the left neighbour is compared, so the count samples the picture's
                // left-facing edges. The x > 0 test keeps the read inside the row.
                if (pale && x > 0 && (b.Pixel(x - 1, y) & 0xFFFFFFu) == 0xFFFFFFu)
                    ++rim;
            }
        // An eighth of the area is 32768 pixels at 512 x 512 and 8192 at 256 x 256.
        EXPECT_GT(art, b.Width() * b.Height() / 8) << f << ": the picture fills its square";
        EXPECT_GT(key, b.Width() * b.Height() / 8) << f << ": and leaves the key around it";
        EXPECT_LT(rim, 20) << f << ": no pale fringe at the edge";
    }
}

TEST_F(DataPack, EveryTemplateParsesAndNamesFilesThatExist)
{
    for (bool collage : {false, true})
        for (bool portrait : {false, true}) {
            const std::string kind = std::string(collage ? "Decos" : "Compos") + "/" + (portrait ? "Book" : "Album");
            // Only the number of previews matters for the pairing: with 12 of them, templates 0 to
            // 11 must exist. The preview's name appears just in the failure message.
            const auto previews = Files(kind);
            ASSERT_GE(previews.size(), 12u) << kind;
            for (size_t n = 0; n < previews.size(); ++n) {
                const std::string path = TemplateFilePath(kRoot, collage, portrait, static_cast<int>(n));
                ASSERT_TRUE(fs::is_regular_file(path)) << "preview " << previews[n] << " has no template " << path;
                const TTemplate t = ReadTemplateFile(path);
                EXPECT_GT(t.X, 1) << path;
                EXPECT_GE(t.Slots.size(), 1u) << path;
                // Slots are numbered 0 to 30, so 31 is the most that can be read.
                EXPECT_LE(t.Slots.size(), 31u) << path;
                // Special is checked as a picture path only for collages with one of these two
                // backgrounds. SpecialPath returns an empty string for a path it refuses.
                if (collage && (t.Back == "ready" || t.Back == "album")) {
                    const std::string rel = SpecialPath(t.Special);
                    EXPECT_FALSE(rel.empty()) << path << ": " << t.Special;
                    EXPECT_TRUE(Exists(rel)) << path << ": " << rel;
                }
                for (const TTemplateSlot& s : t.Slots) {
                    EXPECT_LT(s.X0, s.X1) << path;
                    EXPECT_LT(s.Y0, s.Y1) << path;
                    // Checks one slot value against one folder. "no" stands for nothing chosen,
                    // and the return leaves only this lambda, so the slot's other values are still
                    // checked.
                    auto check = [&](const std::string& value, const std::string& folder) {
                        if (value == "no")
                            return;
                        EXPECT_TRUE(IsPlainFileName(value)) << path << ": " << value;
                        EXPECT_TRUE(Exists(folder + value)) << path << ": " << folder + value;
                    };
                    // Decor is checked as a file name only for a slot that is neither a photo nor
                    // covered.
                    if (!s.IsPhoto() && s.Cover == "no")
                        check(s.Decor, "Decor/");
                    // A cover needs two files of the same name, the picture in Covers and its mask
                    // in Covers/Masks.
                    check(s.Cover, "Covers/");
                    check(s.Cover, "Covers/Masks/");
                    check(s.Mask, "Masks/");
                    check(s.Frame, "SFrames/");
                }
            }
        }
}

TEST(TemplateFile, ParsingRules)
{
    // Section [2] has a valid x0 but follows the 7777 in [1], which shows that parsing stops there
    // instead of skipping one slot.
    const TTemplate t = ParseTemplate("[MAIN]\r\nX = 800\r\ny=\"600\"\r\nback=Gradient\r\nspegrad=abc\r\n"
                                      "[0]\r\nx0=10\r\ny0=20\r\nx1=110\r\ny1=220\r\ndecor=no\r\ncover=c.jpg\r\n"
                                      "[1]\r\nx0=7777\r\n[2]\r\nx0=1\r\n");
    EXPECT_EQ(t.X, 800) << "names compare without case, blanks are dropped";
    EXPECT_EQ(t.Y, 600) << "enclosing quotes are dropped";
    EXPECT_EQ(t.Back, "Gradient");
    EXPECT_EQ(t.Spegrad, 1) << "a non-integer gives the default";
    ASSERT_EQ(t.Slots.size(), 1u) << "x0 = 7777 ends the slots";
    EXPECT_TRUE(t.Slots[0].IsPhoto()) << "a cover without decor is a photo slot";
    // The text sets neither geometry nor rotate, so this and the next line pin the values a slot
    // gets without those keys.
    EXPECT_EQ(t.Slots[0].Geometry, 100);
    EXPECT_EQ(t.Slots[0].Rotate, 950);
    EXPECT_TRUE(ParseTemplate("").Slots.empty());
    EXPECT_EQ(ReadTemplateFile("/nonexistent/1.ini").Slots.size(), 0u) << "a missing file reads as empty";
    EXPECT_FALSE(IsPlainFileName("../x.png"));
    EXPECT_FALSE(IsPlainFileName("a\\b.png"));
    EXPECT_TRUE(IsPlainFileName("01 rose.png"));
    // The leading backslash is dropped and the others become slashes. The two cases below give an
    // empty string: one climbs out with "..", the other starts in a folder that is not accepted.
    EXPECT_EQ(SpecialPath("\\Cards\\Nature\\1.jpg"), "Cards/Nature/1.jpg");
    EXPECT_EQ(SpecialPath("\\Cards\\Nature\\..\\..\\etc\\passwd"), "");
    EXPECT_EQ(SpecialPath("\\Other\\1.jpg"), "");
    EXPECT_EQ(TemplateFilePath("/app/", true, false, 3), "/app/Templates/Decos/Album/3.ini");
}

// A template file is at most 64 KB (a 256 MB one took 42 s and 4.7 GB); slots past "30" are
// not read.
TEST(TemplateFile, SizeCapAndTheLastSlot)
{
    const test::TempDir dir;
    // The closing ";" opens a comment that the padding extends, so the text holds exactly one slot
    // at any size.
    const std::string head = "[main]\nx=800\ny=600\n[0]\nx0=1\ny0=2\nx1=30\ny1=40\n;";
    // The sizes straddle the cap: the cap itself is still read, one byte more is refused.
    const struct {
        uint64_t bytes;
        bool read;
    } cases[] = {{kMaxTemplateFileBytes - 1, true}, {kMaxTemplateFileBytes, true}, {kMaxTemplateFileBytes + 1, false},
                 {3 * kMaxTemplateFileBytes + 17, false}};
    for (const auto& c : cases) {
        const std::string path = dir.File(std::to_string(c.bytes) + ".ini");
        std::string text = head;
        // Sets the total size, head included, so the file has exactly c.bytes bytes.
        text.resize(size_t(c.bytes), 'z'); // a long comment
        WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()));
        if (c.read) {
            EXPECT_EQ(ReadTemplateFile(path).Slots.size(), 1u) << c.bytes;
            continue;
        }
        try {
            // Unlike a missing file, which reads as empty, an oversized one must throw. The
            // failure on the next line is reached only if it does not.
            ReadTemplateFile(path);
            ADD_FAILURE() << c.bytes << " bytes were read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("at most 64 KB"), std::string::npos) << e.what();
        }
    }
    std::string many = "[main]\nx=100\n";
    // Writes 41 sections, 0 to 40, with x0 = n + 1, so a slot's X0 tells which section it came
    // from: slot 30 must hold 31.
    for (int n = 0; n <= 40; ++n)
        many += "[" + std::to_string(n) + "]\nx0=" + std::to_string(n + 1) + "\n";
    // Were section names compared as numbers, this 7777 could be taken for slot 30 and end the
    // list early.
    many += "[030]\nx0=7777\n"; // not the section "30"
    const TTemplate t = ParseTemplate(many);
    ASSERT_EQ(t.Slots.size(), 31u) << "the slots 0 ... 30";
    EXPECT_EQ(t.Slots[30].X0, 31);
}

#include "create/ApplyTemplate.h"

namespace {

// Every shipped template makes its collage on both page shapes: small photos stand in for the
// user's, the decorations, masks, frames and backgrounds are the pack's own.
TEST(DataPackTemplates, EveryTemplateAppliesWithoutAnError)
{
    // Supplies a picture for each photo name. The width follows the name's length, "photo3" giving
    // 166 and "photo10" 167, and the corner patch makes the picture uneven.
    auto photo = [](const std::string& name) {
        TBitmap32 p(160 + int(name.size()), 120, Color32(40, 120, 200));
        p.FillRect(0, 0, 80, 60, Color32(230, 180, 40));
        return p;
    };
    int applied = 0;
    for (bool collage : {false, true})
        for (bool portrait : {false, true})
            for (int n = 0; n < 12; ++n) {
                const TTemplate t = ReadTemplateFile(TemplateFilePath(kRoot, collage, portrait, n));
                // A missing template file reads as one without slots, so this also catches a gap
                // in the numbering.
                ASSERT_FALSE(t.Slots.empty()) << collage << portrait << n;
                std::vector<std::string> photos;
                // The list runs parallel to the slots: entry i belongs to slot i, and a slot that
                // takes no photo still needs its placeholder.
                for (size_t i = 0; i < t.Slots.size(); ++i)
                    photos.push_back(t.Slots[i].IsPhoto() ? "photo" + std::to_string(i) : kDecorationEntry);
                TDocument doc;
                doc.ResetCanvas(portrait ? 300 : 400, portrait ? 400 : 300, Color32(255, 255, 255));
                TTemplateApplySettings s;
                s.AppFolder = kRoot;
                s.Collage = collage;
                // The twelve templates of a page shape go through the values 0 to 5 twice, for
                // example n = 7 gives 1. Collages always use No.
                s.Processing = collage ? TLayoutProcessing::No : static_cast<TLayoutProcessing>(n % 6);
                try {
                    ApplyCollageTemplate(doc, t, photos, s, TTemplateHost{}, photo);
                } catch (const std::exception& e) {
                    // The failure is recorded and the loop goes on, so one run reports every
                    // template that throws.
                    ADD_FAILURE() << (collage ? "Decos" : "Compos") << (portrait ? " Book " : " Album ") << n << ": "
                                  << e.what();
                    continue;
                }
                // Each slot must yield one user layer, decorations included.
                EXPECT_EQ(doc.UserLayerCount(), int(t.Slots.size()));
                ++applied;
            }
    // 2 kinds x 2 page shapes x 12 templates. A template that threw was not counted, so the total
    // falls short as well.
    EXPECT_EQ(applied, 48);
}

} // namespace
