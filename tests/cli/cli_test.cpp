// tessaria-cli run as a user runs it: each command's output read back, the exit statuses, the
// JSON, reproducible seeds, the same pixels as the program's own calls, and an output that
// cannot be written leaving the old file intact.
#include "../core/FaceUtil.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "create/ApplyTemplate.h"
#include "create/AutoCollage.h"
#include "files/DocumentFiles.h"
#include "files/ProjectFile.h"
#include "recipes/Recipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessaria {
namespace {

namespace fs = std::filesystem;

// Runs the command-line tool through the shell and judges it by its exit status, its two text
// streams and the files it leaves. Each test gets its own folder with five small photos; Run()
// adds the data folder, sends both streams to files there and reads them back. Several tests build
// the same collage in this process with the same seed and settings and compare the results. The
// statuses tested are 0 for success, 2 for bad usage, 3 for input that cannot be used and 4 for
// output that cannot be written.
struct TRun {
    int status = -1;
    std::string out, err;
};

// Wraps text in single quotes for the shell, where no other character is special. A quote inside
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Reads the bytes as they are, without line-end changes. A file that cannot be opened gives an
// empty string, so two missing files would compare equal; tests check the exit status first.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct CliTool : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("tessaria_cli_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path photos = dir / "photos";
    void SetUp() override
    {
        fs::create_directories(photos);
        for (int i = 0; i < 5; ++i) {
            TBitmap32 p(120 + 10 * i, 90, Color32(40 * i, 200 - 30 * i, 90));
            p.FillRect(0, 0, 30, 30, Color32(250, 250, 250));
            SaveBmp32((photos / ("p" + std::to_string(i) + ".bmp")).string(), p);
        }
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir, fs::perms::all, ec);
        fs::remove_all(dir, ec);
    }
    TRun Run(const std::string& args, const std::string& environment = {}) const
    {
        const fs::path o = dir / "stdout.txt", e = dir / "stderr.txt";
        const std::string cmd = environment + " ASAN_OPTIONS=detect_leaks=0 " + TESSARIA_CLI + " " + args + " --data " +
                                Quote(TESSARIA_DATA) + " > " + Quote(o.string()) + " 2> " + Quote(e.string());
        const int raw = std::system(cmd.c_str());
        TRun r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadText(o);
        r.err = ReadText(e);
        return r;
    }
    std::string P(const char* name) const { return Quote((dir / name).string()); }
};

TEST_F(CliTool, AutoWritesAProjectWithTheGridAndTheSamePixelsAsTheProgram)
{
    const TRun r = Run("auto " + Quote(photos.string()) + " -o " + P("grid.tsa") + " --canvas 800x600 --seed 3 --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    TDocument doc;
    LoadDocumentFile((dir / "grid.tsa").string(), doc);
    EXPECT_EQ(doc.Canvas.Width(), 800);
    ASSERT_EQ(doc.UserLayerCount(), 5) << "a folder gives its pictures";
    // "Simple Collage" on 800 x 600, 5 photos: a 3 x 3 grid, m = 16, cells 256 x 189, gap 5.
    EXPECT_EQ(doc.Layer(0)->Location, (TFloatRect{21, 21, 267, 200}));
    // The program's own calls with the same seed give the same picture, byte for byte.
    ASSERT_EQ(Run("auto " + Quote(photos.string()) + " -o " + P("grid.bmp") + " --canvas 800x600 --seed 3 --quiet").status, 0);
    TDocument mine;
    mine.ResetCanvas(800, 600, Color32(255, 255, 255));
    std::vector<std::string> files;
    // The list is in name order, which must match the order the tool takes the folder's pictures
    // in; another order would put the photos into other cells.
    for (int i = 0; i < 5; ++i)
        files.push_back((photos / ("p" + std::to_string(i) + ".bmp")).string());
    BuildAutoCollage(mine, files, TAutoCollageSettings{}, 3, LoadPicture);
    // FlatImage is filled by this call, so it has to come after the collage is built and before
    // the comparison. BMP loses nothing, so exact equality can be asked for.
    mine.BuildFlatImage();
    const TBitmap32 written = LoadPicture((dir / "grid.bmp").string());
    EXPECT_TRUE(written == mine.FlatImage);
}

TEST_F(CliTool, ASeedReproducesARandomCollageByteForByte)
{
    const std::string args = "auto " + Quote(photos.string()) + " --canvas 640x480 --preset \"Chaotic Collage\" --quiet";
    ASSERT_EQ(Run(args + " --seed 11 -o " + P("a.png")).status, 0);
    ASSERT_EQ(Run(args + " --seed 11 -o " + P("b.png")).status, 0);
    ASSERT_EQ(Run(args + " --seed 12 -o " + P("c.png")).status, 0);
    // Whole files are compared here, so the encoder has to be repeatable as well as the layout.
    // The third seed shows that the preset really uses chance; otherwise equal files would prove
    // little.
    EXPECT_EQ(ReadText(dir / "a.png"), ReadText(dir / "b.png"));
    EXPECT_NE(ReadText(dir / "a.png"), ReadText(dir / "c.png"));
    // --dpi changes what the file says, not its pixels.
    ASSERT_EQ(Run(args + " --seed 11 --dpi 96 -o " + P("e.png")).status, 0);
    EXPECT_EQ(PictureDpi(ReadWholeFile((dir / "e.png").string())), 96);
    EXPECT_EQ(PictureDpi(ReadWholeFile((dir / "a.png").string())), 300);
    // The two files differ in the resolution they record, so the decoded pixels are compared and
    // not the bytes.
    EXPECT_EQ(LoadPicture((dir / "e.png").string()), LoadPicture((dir / "a.png").string()));
}

TEST_F(CliTool, TemplateExportAndInfo)
{
    TRun r = Run("template " + Quote(photos.string()) + " --type collage --template 1 --size 3 -o " + P("t.tsa") + " --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run("info " + P("t.tsa") + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"canvas\": {\"width\": 640, \"height\": 480}"), std::string::npos) << r.out;
    std::ofstream(dir / "info.json") << r.out;
    // Python reads the JSON as an independent parser. A syntax error or a failed assert makes it
    // exit with a non-zero status, so one check covers both; python3 has to be on the path.
    EXPECT_EQ(std::system(("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d[\"layers\"]) == 4' " +
                           P("info.json")).c_str()),
              0)
        << "the JSON parses and lists the four slots of template 1";
    r = Run("export " + P("t.tsa") + " " + P("t.jpg") + " --quality 90");
    ASSERT_EQ(r.status, 0) << r.err;
    const TBitmap32 jpg = LoadPicture((dir / "t.jpg").string());
    EXPECT_EQ(jpg.Width(), 640);
    EXPECT_EQ(jpg.Height(), 480);
    EXPECT_EQ(PictureDpi(ReadWholeFile((dir / "t.jpg").string())), 300) << "a project's pictures are 300 dpi by default";
    // --dpi: the resolution written, at its limits and between; the pixels do not change.
    for (const int dpi : {1, 72, 1600}) {
        r = Run("export " + P("t.tsa") + " " + P("d.png") + " --dpi " + std::to_string(dpi));
        ASSERT_EQ(r.status, 0) << r.err;
        // PNG stores the resolution as whole pixels per metre, so reading it back needs rounding:
        // 1 dpi is written as 39, and 39 x 0.0254 is about 0.99.
        EXPECT_EQ(PictureDpi(ReadWholeFile((dir / "d.png").string())), dpi);
    }
    // PDF: one page of the collage's size at its resolution (640 x 480 at 300 dpi: 153.6 x 115.2
    // points), or a paper with the picture inside; JPEG or lossless.
    r = Run("export " + P("t.tsa") + " " + P("t.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run("export " + P("t.tsa") + " " + P("a4.pdf") + " --paper A4 --lossless --dpi 72");
    ASSERT_EQ(r.status, 0) << r.err;
    // This is the PDF name of the JPEG filter. It stands as plain text in the picture's
    // dictionary, so a search of the raw bytes tells a JPEG page from a lossless one.
    const std::string dct = "/DCTDecode";
    const std::string page = ReadText(dir / "t.pdf"), paper = ReadText(dir / "a4.pdf");
    EXPECT_NE(page.find(dct), std::string::npos);
    EXPECT_EQ(paper.find(dct), std::string::npos) << "--lossless";
    r = Run("export " + P("t.tsa") + " " + P("own.pdf") + " --paper collage");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir / "own.pdf").size(), page.size()) << "collage is the default page";
    // The page sizes are checked only where pdfinfo is installed; elsewhere this part is passed
    // over and the test can still succeed. The A4 page is expected on its side, 841.89 points
    // wide, because the collage is wider than it is high.
    if (std::system("command -v pdfinfo >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("pdfinfo " + P("t.pdf") + " | grep -q '153.6 x 115.2 pts'").c_str()), 0);
        EXPECT_EQ(std::system(("pdfinfo " + P("a4.pdf") + " | grep -q '841.89 x 595.276 pts (A4)'").c_str()), 0);
    }
    // WebP and AVIF at a quality; they read back at the collage's size.
    for (const char* ext : {"webp", "avif"}) {
        r = Run("export " + P("t.tsa") + " " + P((std::string("t.") + ext).c_str()) + " --quality 60");
        ASSERT_EQ(r.status, 0) << ext << "\n" << r.err;
        // Both formats can lose detail at this quality, so only the size is compared and not the
        // pixels.
        const TBitmap32 back = LoadPicture((dir / (std::string("t.") + ext)).string());
        EXPECT_EQ(back.Width(), 640) << ext;
        EXPECT_EQ(back.Height(), 480) << ext;
    }
    r = Run("template " + Quote(photos.string()) + " --type collage --template 1 --size 3 --dpi 150 -o " + P("t.tif") + " --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PictureDpi(ReadWholeFile((dir / "t.tif").string())), 150);
    r = Run("template --list --type layout --orientation portrait");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("11: "), std::string::npos) << r.out;
    // A picture converted to another type: its own pixels (the canvas is written without a copy).
    r = Run("export " + Quote((photos / "p0.bmp").string()) + " " + P("p0.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    // BMP and PNG both keep every pixel, so the round trip must be exact.
    EXPECT_EQ(LoadPicture((dir / "p0.png").string()), LoadPicture((photos / "p0.bmp").string()));
    r = Run("info " + Quote((photos / "p0.bmp").string()));
    EXPECT_NE(r.out.find("canvas 120 x 90, 0 layers"), std::string::npos) << r.out;
}

TEST_F(CliTool, ExitStatusesAndMessages)
{
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // Each row holds the arguments, the expected status and a piece of text that stderr must
    // contain. The first row is empty, yet the tool still gets --quiet and --data, so it also
    // shows that options alone do not count as a command.
    const Case cases[] = {
        {"", 2, "usage:"},
        {"frobnicate", 2, "unknown command 'frobnicate'"},
        {"auto " + Quote(photos.string()), 2, "-o OUT"},
        {"auto " + Quote(photos.string()) + " -o x.jpg --canvas 0x10", 2, "--canvas width"},
        {"auto " + Quote(photos.string()) + " -o x.xyz", 2, "cannot tell the output type"},
        {"export " + P("missing.tsa") + " " + P("x.png"), 3, "missing.tsa"},
        {"auto " + P("nowhere") + " -o " + P("x.png"), 3, "nowhere"},
        {"auto " + Quote((photos / "p0.bmp").string()) + " -o " + P("x.png"), 3, "at least 3 photos"},
        {"template " + Quote(photos.string()) + " --template 999 -o " + P("x.png"), 3, "no template 999"},
        {"auto " + Quote(photos.string()) + " -o " + Quote((dir / "no" / "such" / "x.png").string()), 4, "x.png"},
    };
    for (const Case& c : cases) {
        const TRun r = Run(c.args + " --quiet");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    // Asked-for help is a success and goes to stdout, unlike the usage text that comes with an
    // error.
    EXPECT_EQ(Run("--help").status, 0);
    EXPECT_NE(Run("auto --help").out.find("--preset"), std::string::npos);
}

// Misspelt, unknown or misplaced options, values that are options, seeds and canvases the grid
// cannot use are bad usage (2), told before any work; a missing output folder (4) is found
// before the photos are read.
TEST_F(CliTool, BadUsageIsRefusedBeforeAnyWork)
{
    const std::string ph = Quote(photos.string());
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"export " + P("a.tsa") + " " + P("x.jpg") + " --qualty 5", 2, "unknown option '--qualty'"},
        {"auto " + ph + " -o " + P("x.png") + " --frobnicate 1", 2, "unknown option '--frobnicate'"},
        {"info " + P("a.tsa") + " --quality 5", 2, "--quality does not go with info"},
        {"auto " + ph + " -o " + P("x.png") + " --list", 2, "--list does not go with auto"},
        {"auto " + ph + " -o --canvas 800x600", 2, "needs a value, not the option '--canvas'"},
        {"export " + P("a.tsa") + " " + P("x.jpg") + " --quality -q", 2, "needs a value"},
        {"auto " + ph + " -o " + P("x.png") + " --seed abc", 2, "--seed takes a whole number"},
        {"auto " + ph + " -o " + P("x.png") + " --seed 18446744073709551616", 2, "--seed takes a whole number"},
        {"auto " + ph + " -o " + P("x.png") + " --seed -1", 2, "--seed takes a whole number"},
        {"auto " + ph + " -o " + P("x.png") + " --canvas 1x1", 2, "too small for 5 photos"},
        {"auto " + ph + " -o " + P("x.png") + " --canvas 32000x1", 2, "too small for 5 photos"},
        {"auto " + Quote((photos / "p0.bmp").string()) + " " + Quote((photos / "p1.bmp").string()) + " " +
             Quote((photos / "p2.bmp").string()) + " -o " + P("x.png") + " --canvas 2x1",
         2, "too small for 3 photos"}, // 2 x 2 cells: round(1 / 2) = 0 rows high
        {"book " + ph + " --templates 3, -o " + P("x.pdf"), 2, "--templates takes a whole number from 0 to 9999, not ''"},
        {"auto " + ph + " -o " + P("x.png") + " --canvas 32001x10", 2, "--canvas width"},
        {"auto " + ph + " -o " + P("x.png") + " --random-angle 101", 2, "from 1 to 100"},
        {"auto " + ph + " -o " + P("x.png") + " --canvas-spacing 0", 2, "from 1 to 150"},
        {"export " + P("a.tsa") + " " + P("x.jpg") + " --quality 101", 2, "from 1 to 100"},
        {"export " + P("a.tsa") + " " + P("x.gif") + " --gif-colors 3", 2, "2, 16, 256 or auto"},
        {"export " + P("a.tsa") + " " + P("x.png") + " --dpi 0", 2, "--dpi"},
        {"auto " + ph + " -o " + P("x.png") + " --dpi 1601", 2, "from 1 to 1600"},
        {"template " + ph + " -o " + P("x.png") + " --dpi abc", 2, "--dpi"},
        {"info " + P("a.tsa") + " --dpi 300", 2, "--dpi does not go with info"},
        {"export " + P("a.tsa") + " " + P("x.pdf") + " --paper a5", 2, "collage, a4, letter or a3"},
        {"auto " + ph + " -o " + P("x.png") + " --layout columns", 2, "--layout takes grid or rows"},
        {"auto " + ph + " -o " + P("x.png") + " --crop none", 2, "--crop takes auto or faces"},
        {"template " + ph + " -o " + P("x.png") + " --crop face", 2, "--crop takes auto, faces or none"},
        {"book " + ph + " -o " + P("x.pdf") + " --crop centre", 2, "--crop takes auto, faces or none"},
        {"export " + P("a.tsa") + " " + P("x.xyz"), 2, "(tsa, bmp, jpg, gif, png, tif, webp, avif, pdf)"},
        {"template " + ph + " --size 10 -o " + P("x.png"), 2, "from 0 to 9"},
        {"book " + ph + " --size 10 -o " + P("x.pdf"), 2, "from 0 to 9"},
        {"auto " + P("nowhere") + " -o " + Quote((dir / "no" / "x.png").string()), 4, "folder"},
        {"template " + ph + " -o " + Quote((dir / "no" / "x.png").string()), 4, "does not exist"},
        {"export " + P("missing.tsa") + " " + Quote((dir / "no" / "x.png").string()), 4, "does not exist"},
    };
    for (const Case& c : cases) {
        const TRun r = Run(c.args + " --quiet");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage:"), std::string::npos) << c.args;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// A target that is a folder, a FIFO or a link to a device is refused before the work, and so is a
// numbered book whose later pages' folder is missing (no page is written).
TEST_F(CliTool, ATargetThatIsNoFileIsRefusedBeforeAnyWork)
{
    const std::string ph = Quote(photos.string());
    fs::create_directories(dir / "folder.png");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "null.pdf");
    const struct {
        std::string args, message;
    } cases[] = {
        {"auto " + ph + " -o " + P("folder.png") + " --canvas 800x600", "is a folder"},
        {"template " + ph + " -o " + P("pipe.png"), "is a FIFO"},
        {"book " + ph + " -o " + P("null.pdf"), "is a device"},
        {"export " + P("any.tsa") + " " + P("folder.png"), "is a folder"},
    };
    for (const auto& c : cases) {
        const TRun r = Run(c.args + " --quiet");
        EXPECT_EQ(r.status, 4) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is untouched";
    // Five one-photo pages into d1/ .. d5/, of which only d1 and d2 exist: nothing is written.
    fs::create_directories(dir / "d1");
    fs::create_directories(dir / "d2");
    const TRun r = Run("book " + ph + " --templates 0 --size 3 --quiet -o " + Quote((dir / "d%d" / "page.jpg").string()));
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("d3"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "d1" / "page.jpg")) << "no page before the check of every page";
}

// --version, and output that does not reach standard output is a failure.
TEST_F(CliTool, VersionAndLostStandardOutput)
{
    TRun r = Run("--version");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("tessaria-cli ") + TESSARIA_VERSION + "\n");
    const fs::path picture = photos / "p0.bmp";
    const std::string cli = std::string("ASAN_OPTIONS=detect_leaks=0 ") + TESSARIA_CLI + " info " + Quote(picture.string());
    const struct {
        const char* redirect;
        int status;
        const char* message;
    } cases[] = {
        {" > /dev/null", 0, ""},
        {" > /dev/full", 4, "No space left on device"},
        {" >&-", 4, "it is closed"},
    };
    for (const auto& c : cases) {
        const int raw = std::system((cli + c.redirect + " 2> " + Quote((dir / "err.txt").string())).c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.redirect;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.redirect;
        const std::string err = ReadText(dir / "err.txt");
        EXPECT_NE(err.find(c.message), std::string::npos) << c.redirect << ": " << err;
        if (c.status) {
            EXPECT_NE(err.find("cannot write the standard output"), std::string::npos) << err;
        }
    }
}

// A book's pages are made for print: A4 at 300 dpi unless --size says otherwise, and on --paper
// the picture fills the sheet within its margins.
TEST_F(CliTool, ABookIsMadeForPrintAndFillsItsPaper)
{
    const std::string ph = Quote(photos.string());
    TRun r = Run("book " + ph + " --templates 0 --quiet -o " + P("page-%d.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    TDocument doc;
    LoadDocumentFile((dir / "page-5.tsa").string(), doc);
    EXPECT_EQ(doc.Canvas.Width(), 3508);
    EXPECT_EQ(doc.Canvas.Height(), 2480);
    EXPECT_FALSE(fs::exists(dir / "page-6.tsa"));
    r = Run("book " + Quote((photos / "p1.bmp").string()) + " --templates 0 --orientation portrait --quiet -o " +
            P("tall-%d.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    LoadDocumentFile((dir / "tall-1.tsa").string(), doc);
    EXPECT_EQ(doc.Canvas.Width(), 2480);
    EXPECT_EQ(doc.Canvas.Height(), 3508);
    r = Run("book " + Quote((photos / "p1.bmp").string()) + " --templates 0 --size 3 --quiet -o " + P("small-%d.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    LoadDocumentFile((dir / "small-1.tsa").string(), doc);
    EXPECT_EQ(doc.Canvas.Width(), 640) << "--size is kept";
    if (std::system("command -v pdfimages >/dev/null 2>&1") != 0)
        return;
    // An 1800 x 1200 picture on A4 (landscape, 841.89 x 595.28 pt, 28.35 pt margins): the room is
    // 785.20 x 538.58 pt, wider than 3:2 allows, so the picture is 785.20 pt = 10.91 in wide: 165.0
    // pixels an inch, not the 300 at which it would be 15 x 10 cm.
    TDocument flat;
    flat.ResetCanvas(1800, 1200, Color32(20, 90, 200));
    WriteProject((dir / "p.tsa").string(), flat);
    r = Run("export " + P("p.tsa") + " " + P("p.pdf") + " --paper a4");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string list;
    {
        std::FILE* f = ::popen(("pdfimages -list " + P("p.pdf") + " | tail -1 | tr -s ' '").c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buf[512] = {};
        while (std::fgets(buf, sizeof buf, f))
            list += buf;
        ::pclose(f);
    }
    EXPECT_NE(list.find(" 1800 1200 rgb 3 8 jpeg no "), std::string::npos) << list;
    EXPECT_NE(list.find(" 165 165 "), std::string::npos) << list;
}

// A PDF at the collage's own size is as many points as its pixels at --dpi: for `export` a
// 1800 x 1200 collage at 150 dpi is 12 x 8 in = 864 x 576 pt; for `book` the 640 x 480 page of
// size 3 at 160 dpi is 4 x 3 in = 288 x 216 pt. The picture fills the page, so poppler reads the
// same pixels an inch back.
TEST_F(CliTool, APdfAtItsOwnSizeTakesTheResolutionAsked)
{
    if (std::system("command -v pdfimages >/dev/null 2>&1") != 0 || std::system("command -v pdfinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "poppler-utils are not installed";
    const auto output = [](const std::string& command) {
        std::string text;
        std::FILE* f = ::popen((command + " | tr -s ' '").c_str(), "r");
        if (!f)
            return text;
        char buf[512] = {};
        while (std::fgets(buf, sizeof buf, f))
            text += buf;
        ::pclose(f);
        return text;
    };
    TDocument flat;
    flat.ResetCanvas(1800, 1200, Color32(20, 90, 200));
    WriteProject((dir / "p.tsa").string(), flat);
    TRun r = Run("export " + P("p.tsa") + " " + P("p.pdf") + " --dpi 150");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string info = output("pdfinfo " + P("p.pdf"));
    EXPECT_NE(info.find("Page size: 864 x 576 pts"), std::string::npos) << info;
    std::string list = output("pdfimages -list " + P("p.pdf") + " | tail -1");
    EXPECT_NE(list.find(" 1800 1200 rgb 3 8 jpeg no "), std::string::npos) << list;
    EXPECT_NE(list.find(" 150 150 "), std::string::npos) << list;

    r = Run("book " + Quote((photos / "p1.bmp").string()) + " --templates 0 --size 3 --dpi 160 --quiet -o " + P("book.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    info = output("pdfinfo " + P("book.pdf"));
    EXPECT_NE(info.find("Pages: 1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size: 288 x 216 pts"), std::string::npos) << info;
    list = output("pdfimages -list " + P("book.pdf") + " | tail -1");
    EXPECT_NE(list.find(" 640 480 rgb 3 8 jpeg no "), std::string::npos) << list;
    EXPECT_NE(list.find(" 160 160 "), std::string::npos) << list;
}

// A library opened on first use that is missing or damaged (an empty file in its place, found
// first through LD_LIBRARY_PATH) is named in a message and ends the command with its input or
// output status, not with an abort.
TEST_F(CliTool, ADamagedLibraryIsNamedAndEndsTheCommandCleanly)
{
    const fs::path broken = dir / "broken-libs";
    fs::create_directories(broken);
    TBitmap32 small(12, 9, Color32(200, 60, 30));
    SaveTiff24((dir / "in.tif").string(), small, TPictureMeta{});
    SaveGif((dir / "in.gif").string(), small, TGifDepth::Bits8);
    SaveWebp((dir / "in.webp").string(), small, 90, TPictureMeta{});
    SaveJpeg((dir / "in.jpg").string(), small, 90, TPictureMeta{});
    TDocument doc;
    doc.ResetCanvas(20, 10, Color32(1, 2, 3));
    WriteProject((dir / "p.tsa").string(), doc);
    const struct {
        const char* soname;
        std::string args;
        int status;
    } cases[] = {
        {"libtiff.so.6", "info " + P("in.tif"), 3},
        {"libgif.so.7", "info " + P("in.gif"), 3},
        {"libwebp.so.7", "info " + P("in.webp"), 3},
        {"libjpeg.so.62", "info " + P("in.jpg"), 3},
        {"libtiff.so.6", "export " + P("p.tsa") + " " + P("out.tif"), 4},
        {"libcairo.so.2", "export " + P("p.tsa") + " " + P("out.pdf"), 4},
        {"libimagequant.so.0", "export " + P("p.tsa") + " " + P("out.gif") + " --gif-colors 2", 4},
        {"liblcms2.so.2", "export " + P("p.tsa") + " " + P("out.png"), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soname);
        fs::remove_all(broken);
        fs::create_directories(broken);
        std::ofstream(broken / c.soname).flush(); // an empty file where the library should be
        const TRun r = Run(c.args + " --quiet", "LD_LIBRARY_PATH=" + Quote(broken.string()));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(std::string(c.soname) + " cannot be loaded"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Aborted"), std::string::npos);
    }
}

// A project's live caption is listed with its text, in words and in JSON; a block that does not
// match the pictures is named on the error stream and the project opens all the same.
TEST_F(CliTool, InfoListsALiveCaptionAndNamesAnIgnoredBlock)
{
    TDocument doc;
    doc.ResetCanvas(64, 48, Color32(255, 255, 255));
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap.SetSize(20, 10, Color32(10, 20, 30));
    l->Location = TFloatRect{2, 3, 22, 13};
    l->Kind = TLayerKind::Caption;
    TCaptionSettings c;
    c.Font.Name = "Serif";
    c.Font.Size = 31;
    c.Lines = SplitCaptionLines("Two \"quoted\"\nlines", TCaptionAlign::Left);
    l->Recipe = CaptionRecipe(c, l->Bitmap);
    UseEditingBlocks();
    WriteProject((dir / "live.tsa").string(), doc);
    TRun r = Run("info " + P("live.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("layer 0: bitmap, tag 0, location (2, 3)-(22, 13), visible, bitmap 20 x 10, master alpha 255, blend, "
                         "live caption \"Two \\\"quoted\\\"\" / \"lines\" (Serif, 31 pt)\n"),
              std::string::npos)
        << r.out;
    r = Run("info --json " + P("live.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"recipe\": {\"kind\": \"caption\", \"text\": \"Two \\\"quoted\\\"\\u000alines\", \"font\": \"Serif\", \"size\": 31}"),
              std::string::npos)
        << r.out;
    // Clip art and a selector are listed with what they are made of.
    {
        TDocument more;
        more.ResetCanvas(64, 48, Color32(255, 255, 255));
        AddLiveSelector(more, TSelectorFill::GradientHorizontal, 0xFFFFFF, 0xFF, 0xFF00);
        AddLiveClipArt(more, MakeSource("Decor/a.bmp", EncodeBmp32(TBitmap32(4, 3, Color32(1, 2, 3)))));
        TBitmapLayer* photo = AddLivePhoto(more, MakeSource("trip/a.bmp", EncodeBmp32(TBitmap32(9, 7, Color32(4, 5, 6)))), 20, 20);
        for (int k = 0; k < 2; ++k) {
            TRecipeStep step;
            step.Kind = k == 0 ? TStepKind::Shadow : TStepKind::Button;
            photo = ApplyLiveStep(more, *photo, step);
        }
        WriteProject((dir / "kinds.tsa").string(), more);
        r = Run("info " + P("kinds.tsa"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("blend, live selector, horizontal gradient\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("blend, live clip art from \"Decor/a.bmp\"\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("blend, live photo from \"trip/a.bmp\": Shadow: 8, blur 15; Button Effect: 2, depth 2\n"),
                  std::string::npos)
            << r.out;
        r = Run("info --json " + P("kinds.tsa"));
        EXPECT_NE(r.out.find("\"recipe\": {\"kind\": \"photo\", \"source\": \"trip/a.bmp\", \"steps\": [\"Shadow: 8, blur 15\", "
                             "\"Button Effect: 2, depth 2\"]}"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\"recipe\": {\"kind\": \"selector\", \"fill\": \"horizontal gradient\"}"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"recipe\": {\"kind\": \"clip art\", \"source\": \"Decor/a.bmp\", \"bytes\": 102}"),
                  std::string::npos)
            << r.out;
    }
    // The picture changed after the block was made: the block is ignored, the project opens.
    l->Bitmap.SetPixel(19, 9, Color32(10, 20, 31));
    TDocument before;
    before.ResetCanvas(64, 48, Color32(255, 255, 255));
    TBitmapLayer* b = before.AddBitmapLayer();
    b->Bitmap.SetSize(20, 10, Color32(10, 20, 30));
    b->Recipe = CaptionRecipe(c, b->Bitmap);
    const std::vector<uint8_t> block = EncodeEditingBlock(before);
    SetProjectExtras({});
    std::vector<uint8_t> file = block;
    const std::vector<uint8_t> plain = EncodeProject(doc);
    file.insert(file.end(), plain.begin(), plain.end());
    WriteFileAtomically((dir / "changed.tsa").string(), file);
    r = Run("info " + P("changed.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("editing data was ignored (layer 1 is not the picture it was made for)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("live caption"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bitmap 20 x 10"), std::string::npos) << r.out;
}

// AVIF pictures are read through libavif where it can be loaded, through libheif where it
// cannot (an empty file in its place): the same picture either way.
TEST_F(CliTool, AnAvifOpensWithOrWithoutLibavif)
{
    const fs::path broken = dir / "no-avif";
    fs::create_directories(broken);
    std::ofstream(broken / "libavif.so.15").flush();
    try {
        SaveAvif((dir / "in.avif").string(), TBitmap32(37, 21, Color32(200, 60, 30)), 90, TPictureMeta{});
    } catch (const tessaria::Error&) {
        GTEST_SKIP() << "libheif here has no AV1 encoder";
    }
    for (const bool without : {false, true}) {
        SCOPED_TRACE(without ? "without libavif" : "with libavif");
        const std::string out = without ? "b.png" : "a.png";
        const TRun r = Run("export " + P("in.avif") + " " + P(out.c_str()) + " --quiet",
                           without ? "LD_LIBRARY_PATH=" + Quote(broken.string()) : std::string());
        ASSERT_EQ(r.status, 0) << r.err;
        const TBitmap32 back = LoadPicture((dir / out).string());
        ASSERT_EQ(back.Width(), 37);
        ASSERT_EQ(back.Height(), 21);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{18, 10}, std::pair{36, 20}}) {
            const TColor32 p = back.Pixel(x, y);
            EXPECT_NEAR(int(RedOf(p)), 200, 3) << x << "," << y;
            EXPECT_NEAR(int(GreenOf(p)), 60, 3) << x << "," << y;
            EXPECT_NEAR(int(BlueOf(p)), 30, 3) << x << "," << y;
        }
    }
    // The two readers round differently, by one level at most.
    const TBitmap32 a = LoadPicture((dir / "a.png").string()), b = LoadPicture((dir / "b.png").string());
    int apart = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            for (int shift : {0, 8, 16})
                apart = std::max(apart, std::abs(int((a.Pixel(x, y) >> shift) & 255) - int((b.Pixel(x, y) >> shift) & 255)));
    EXPECT_LE(apart, 1);
}

// The same document exports to the same bytes, however far apart the exports are: the embedded
// sRGB profile is one fixed profile (no creation moment), with the date 2026-01-01.
TEST_F(CliTool, TheSameDocumentExportsByteIdenticalFiles)
{
    TRun r = Run("auto " + Quote(photos.string()) + " --canvas 300x200 --seed 4 --quiet -o " + P("d.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* ext : {"jpg", "tif", "webp", "png"}) {
        SCOPED_TRACE(ext);
        ASSERT_EQ(Run("export " + P("d.tsa") + " " + P((std::string("a.") + ext).c_str())).status, 0);
        ::sleep(1); // a second apart: a time stamp would change
        ASSERT_EQ(Run("export " + P("d.tsa") + " " + P((std::string("b.") + ext).c_str())).status, 0);
        const std::string a = ReadText(dir / (std::string("a.") + ext)), b = ReadText(dir / (std::string("b.") + ext));
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "the two exports differ";
    }
    // The profile in the JPEG: its header's date is the fixed one (bytes 24..35 of the profile,
    // which starts 18 bytes into the APP2 segment's payload after "ICC_PROFILE\0", 1, 1).
    const std::string jpg = ReadText(dir / "a.jpg");
    const size_t at = jpg.find(std::string("ICC_PROFILE\0", 12));
    ASSERT_NE(at, std::string::npos);
    const std::string date = jpg.substr(at + 14 + 24, 12);
    EXPECT_EQ(date, std::string("\x07\xEA\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00", 12)) << "2026-01-01 00:00:00";
}

// A picture exported keeps its own resolution unless --dpi says otherwise: a 150 dpi JPEG gives a
// 150 dpi PNG, TIFF and JPEG; --dpi 72 gives 72.
TEST_F(CliTool, AnInputPicturesResolutionIsKeptOnExport)
{
    TPictureMeta meta;
    meta.Dpi = 150;
    SaveJpeg((dir / "in.jpg").string(), TBitmap32(30, 20, Color32(9, 90, 200)), 90, meta);
    const std::vector<uint8_t> in = ReadWholeFile((dir / "in.jpg").string());
    ASSERT_EQ(PictureDpi(in), 150);
    for (const char* out : {"o.png", "o.tif", "o.jpg"}) {
        ASSERT_EQ(Run("export " + P("in.jpg") + " " + P(out)).status, 0) << out;
        EXPECT_EQ(PictureDpi(ReadWholeFile((dir / out).string())), 150) << out;
    }
    ASSERT_EQ(Run("export " + P("in.jpg") + " " + P("s.png") + " --dpi 72").status, 0);
    EXPECT_EQ(PictureDpi(ReadWholeFile((dir / "s.png").string())), 72);
}

// A truncated face finder module is passed over (dlopen would map it and touch its missing end)
// and the whole one beside the program is used.
TEST_F(CliTool, ATruncatedFaceModuleIsPassedOver)
{
    if (!TESSARIA_HAVE_FACES)
        GTEST_SKIP() << "built without dlib";
    const fs::path module = fs::path(TESSARIA_CLI).parent_path() / "tessaria-faces.so";
    ASSERT_TRUE(fs::exists(module));
    for (const int percent : {95, 50, 5}) {
        std::ifstream in(module, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        bytes.resize(bytes.size() * size_t(percent) / 100);
        std::ofstream(dir / "cut.so", std::ios::binary) << bytes;
        const TRun r = Run("auto " + Quote(photos.string()) + " --crop faces --quiet -o " + P("f.png"),
                           "TESSARIA_FACES_MODULE=" + P("cut.so"));
        EXPECT_EQ(r.status, 0) << percent << "%: " << r.err;
    }
}

// Each option's top value is taken, and a colour background shows.
TEST_F(CliTool, TopValuesAndAColourBackgroundAreTaken)
{
    const std::string ph = Quote(photos.string());
    // Several options stand at their upper limit in one call, among them the largest 64-bit seed,
    // 2 to the 64th less one. Together with the refusals one step higher, this fixes the limits
    // from both sides.
    TRun r = Run("auto " + ph + " -o " + P("red.bmp") +
                 " --canvas 1000x900 --background '#ff0000' --canvas-spacing 150 --photo-spacing 150 --random-location 150"
                 " --random-angle 100 --seed 18446744073709551615 --preset 'max spacing' --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    const TBitmap32 red = LoadPicture((dir / "red.bmp").string());
    // The mask drops the top byte, so the check looks at the colour and not at the alpha the
    // loader gives.
    EXPECT_EQ(red.Pixel(0, 0) & 0xFFFFFFu, 0xFF0000u) << "the canvas corner is red";
    // Zero is the lowest seed and has to be taken as a real value, not as a missing one.
    r = Run("auto " + ph + " -o " + P("q.tsa") + " --canvas 600x400 --seed 0 --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run("export " + P("q.tsa") + " " + P("q.jpg") + " --quality 100");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run("export " + P("q.tsa") + " " + P("q.gif") + " --gif-colors 16");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run("template " + ph + " --size 7 --orientation portrait --crop none --processing halo -o " + P("s7.tsa") + " --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    TDocument doc;
    LoadDocumentFile((dir / "s7.tsa").string(), doc);
    EXPECT_EQ(doc.Canvas.Width(), 1024) << "size 7, portrait";
    EXPECT_EQ(doc.Canvas.Height(), 1280);
}

// "--" ends the options, so a file whose name starts with '-' can be named.
TEST_F(CliTool, DoubleDashEndsTheOptions)
{
    // The copy gets a name that would read as an option. The command changes into the folder
    // first, because with a full path the argument would start with a slash and test nothing.
    fs::copy_file(photos / "p0.bmp", dir / "-x.bmp");
    // Run() cannot be used here: it puts --data after the arguments, and behind "--" that would be
    // taken as a file name. So --data stands in front and the streams are redirected by hand.
    const std::string cmd = std::string("cd ") + Quote(dir.string()) + " && ASAN_OPTIONS=detect_leaks=0 " + TESSARIA_CLI +
                            " --data " + Quote(TESSARIA_DATA) + " info -- -x.bmp > out.txt 2> err.txt";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << ReadText(dir / "err.txt");
    EXPECT_NE(ReadText(dir / "out.txt").find("canvas 120 x 90"), std::string::npos);
}

// A name that is not UTF-8 still gives JSON that parses: U+FFFD in "file", the bytes in hex.
TEST_F(CliTool, InfoJsonEscapesANameThatIsNotUtf8)
{
    // The byte E9 followed by a space is not valid UTF-8. The quote and the control byte 01 need
    // escapes of their own in JSON. In the C++ literal, each \x escape ends at the next character
    // that is not a hex digit, here the space and the dot.
    const std::string name = std::string("caf\xe9 \"q\"\x01.bmp");
    fs::copy_file(photos / "p1.bmp", dir / name);
    const TRun r = Run("info " + Quote((dir / name).string()) + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ofstream(dir / "info.json") << r.out;
    EXPECT_EQ(std::system(("python3 -m json.tool " + P("info.json") + " > /dev/null").c_str()), 0) << r.out;
    EXPECT_NE(r.out.find("caf\\ufffd \\\"q\\\"\\u0001.bmp"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"path_bytes\": \""), std::string::npos) << r.out;
    // The hex runs byte by byte: 63 61 66 spell "caf" and e9 is the byte that "file" could not
    // show.
    EXPECT_NE(r.out.find("636166e9"), std::string::npos) << "the name's own bytes";
    // A well-formed name has no byte field.
    EXPECT_EQ(Run("info " + Quote((photos / "p1.bmp").string()) + " --json").out.find("path_bytes"), std::string::npos);
}

// Fewer photos than photo slots: said on stderr; the list names the page sizes and counts in
// the singular where it is one.
TEST_F(CliTool, TemplateSaysWhenPhotosRepeatAndListsPageSizes)
{
    // Layout template 3: four photo slots; collage template 1: four slots, two of them photos.
    TRun r = Run("template " + Quote((photos / "p0.bmp").string()) + " --template 3 -o " + P("one.tsa") + " --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("4 slots, 1 photo: photos repeat"), std::string::npos) << r.err;
    r = Run("template " + Quote((photos / "p0.bmp").string()) + " " + Quote((photos / "p1.bmp").string()) +
            " --type collage --template 1 -o " + P("two.tsa") + " --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("repeat"), std::string::npos)
        << "the photo slots 1 and 2 take the two photos in turn, past the cover slot 0: " << r.err;
    {
        TDocument two;
        LoadDocumentFile((dir / "two.tsa").string(), two);
        ASSERT_GE(two.LayerCount(), 3);
        const struct {
            int layer;
            TColor32 photo;
        } slots[] = {{1, Color32(0, 200, 90)}, {2, Color32(40, 170, 90)}}; // p0 and p1
        for (const auto& c : slots) {
            const TBitmapLayer* l = AsBitmapLayer(two.Layer(c.layer));
            ASSERT_NE(l, nullptr) << c.layer;
            const TBitmap32& b = l->Bitmap;
            EXPECT_EQ(b.Pixel(b.Width() / 2, b.Height() / 2) & 0xFFFFFFu, c.photo & 0xFFFFFFu) << "slot " << c.layer;
        }
    }
    r = Run("template " + Quote(photos.string()) + " --template 3 -o " + P("five.tsa") + " --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("repeat"), std::string::npos) << r.err;
    r = Run("template --list");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("pages (--size): 0: 1500 x 900, 1: 1800 x 1200"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n0: 1 slot, 1 photo, page "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n3: 4 slots, 4 photos, page "), std::string::npos) << r.out;
    r = Run("template --list --type collage");
    EXPECT_NE(r.out.find("\n1: 4 slots, 2 photos, page "), std::string::npos) << r.out;
    r = Run("template --list --orientation portrait");
    EXPECT_NE(r.out.find(", 7: 1024 x 1280, 8: 2480 x 3508, 9: 2550 x 3300\n"), std::string::npos) << r.out;
}

TEST_F(CliTool, AnOutputThatCannotBeWrittenLeavesTheOldFileIntact)
{
    const fs::path old = dir / "old.png";
    std::ofstream(old) << "the old picture";
    chmod(old.c_str(), 0444);
    const TRun r = Run("auto " + Quote(photos.string()) + " -o " + Quote(old.string()) + " --canvas 300x200 --quiet");
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("old.png"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(old), "the old picture");
    // A PDF that does not fit the room left (a file size limit stands in for a full disk): the
    // message names the file and the cause, as the other writers' do, and the old file stays.
    TRun big = Run("auto " + Quote(photos.string()) + " -o " + P("big.tsa") + " --canvas 1500x1000 --quiet");
    ASSERT_EQ(big.status, 0) << big.err;
    // The same for the writers that stream into the file as they encode (BMP, TIFF, GIF).
    for (const auto& [name, options] : {std::pair<std::string, std::string>("old.pdf", " --lossless"),
                                        std::pair<std::string, std::string>("old.tif", ""),
                                        std::pair<std::string, std::string>("old.bmp", ""),
                                        std::pair<std::string, std::string>("old.gif", " --gif-colors 256")}) {
        SCOPED_TRACE(name);
        std::ofstream(dir / name) << "the old page";
        const fs::path err = dir / "write-err.txt";
        const std::string cmd = "sh -c \"trap '' XFSZ; ulimit -f 10; ASAN_OPTIONS=detect_leaks=0 " + std::string(TESSARIA_CLI) +
                                " export " + P("big.tsa") + " " + P(name.c_str()) + options + " --data " + Quote(TESSARIA_DATA) +
                                "\" 2> " + Quote(err.string());
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 4);
        const std::string said = ReadText(err);
        EXPECT_NE(said.find("Cannot write the file " + (dir / name).string() + ": File too large"), std::string::npos) << said;
        EXPECT_EQ(said.find("output stream"), std::string::npos) << said;
        EXPECT_TRUE(ReadText(dir / name) == "the old page") << "the old file is kept";
    }
}

// --layout rows keeps every photo whole: each layer at its photo's proportion (the photos are
// 120 + 10 i by 90 pixels), the same as the window's builder gives.
TEST_F(CliTool, RowsLayoutKeepsEveryPhotoWhole)
{
    TRun r = Run("auto " + Quote(photos.string()) + " --canvas 3001x2000 --layout rows --seed 3 --quiet -o " + P("rows.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    TDocument doc;
    LoadDocumentFile((dir / "rows.tsa").string(), doc);
    // Collects the places of the bitmap layers in layer order and skips other kinds, so index i
    // can be matched with photo i.
    auto photoLayers = [](const TDocument& d) {
        std::vector<TFloatRect> out;
        for (int i = 0; i < d.LayerCount(); ++i)
            if (AsBitmapLayer(d.Layer(i)))
                out.push_back(d.Layer(i)->Location);
        return out;
    };
    const std::vector<TFloatRect> places = photoLayers(doc);
    ASSERT_EQ(places.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const TFloatRect l = places[size_t(i)];
        // The expected proportion runs from 120 / 90 = 1.33 for the first photo to 160 / 90 = 1.78
        // for the last. The half per cent allowed leaves room for rounding to pixels but not for a
        // visible crop.
        const double placed = double(l.Right - l.Left) / (l.Bottom - l.Top), photo = (120.0 + 10 * i) / 90;
        EXPECT_NEAR(placed / photo, 1.0, 0.005) << "photo " << i;
    }
    TDocument program;
    program.ResetCanvas(3001, 2000, Color32(255, 255, 255));
    TAutoCollageSettings s;
    s.Rows = true;
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back((photos / ("p" + std::to_string(i) + ".bmp")).string());
    BuildAutoCollage(program, files, s, 3, LoadPicture);
    // The places are compared exactly, so they also have to come through saving and loading the
    // project unchanged.
    EXPECT_EQ(photoLayers(program), places) << "the window's builder: the same places";
    // --layout grid is the square grid, as without the option.
    ASSERT_EQ(Run("auto " + Quote(photos.string()) + " --canvas 3001x2000 --layout grid --seed 3 --quiet -o " + P("g.png")).status, 0);
    ASSERT_EQ(Run("auto " + Quote(photos.string()) + " --canvas 3001x2000 --seed 3 --quiet -o " + P("d.png")).status, 0);
    EXPECT_EQ(ReadText(dir / "g.png"), ReadText(dir / "d.png"));
}

// --crop faces: the cells show the faces at the photos' edges, the same pixels as the window's
// builder with "Keep faces in view"; the template command moves its crops the same way.
TEST_F(CliTool, CropFacesKeepsTheFacesInTheCells)
{
    // The rest needs the face finder. A build without it reports the test as skipped, not as
    // passed.
    if (!TESSARIA_HAVE_FACES)
        GTEST_SKIP() << "built without dlib";
    const fs::path faces = dir / "faces";
    fs::create_directories(faces);
    std::vector<std::string> files;
    // The first two numbers are the face's x and y in a photo of 901 x 300: one near the left
    // edge, one near the right and one in the middle. A roughly square cell shows about a third of
    // such a photo's width, so a centre crop would span about x = 300 to 600 and miss the first
    // two.
    const std::array<std::array<double, 3>, 3> where{{{130, 150, 0.9}, {770, 150, 0.9}, {450, 160, 0.9}}};
    for (int i = 0; i < 3; ++i) {
        files.push_back((faces / ("f" + std::to_string(i) + ".bmp")).string());
        SaveBmp32(files.back(), test::PhotoWithFaces(901, 300, {where[size_t(i)]}));
    }
    TRun r = Run("auto " + Quote(faces.string()) + " --canvas 1000x1001 --crop faces --seed 4 --quiet -o " + P("f.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    TDocument doc;
    LoadDocumentFile((dir / "f.tsa").string(), doc);
    TDocument program;
    program.ResetCanvas(1000, 1001, Color32(255, 255, 255));
    TAutoCollageSettings s;
    s.KeepFaces = true;
    BuildAutoCollage(program, files, s, 4, LoadPicture);
    // The pointers returned belong to the document's layers, so they are good only while that
    // document lives and its layers stay.
    auto photoLayers = [](const TDocument& d) {
        std::vector<const TBitmap32*> out;
        for (int i = 0; i < d.LayerCount(); ++i)
            if (const TBitmapLayer* l = AsBitmapLayer(d.Layer(i)))
                out.push_back(&l->Bitmap);
        return out;
    };
    const auto got = photoLayers(doc), want = photoLayers(program);
    // Both counts are asserted before the loop, because it uses the index on both lists.
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(want.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(*got[i] == *want[i]) << "photo " << i;
    ASSERT_EQ(Run("auto " + Quote(faces.string()) + " --canvas 1000x1001 --crop auto --seed 4 --quiet -o " + P("c.tsa")).status, 0);
    // The same seed with --crop auto gives the picture to compare against. Only photo 0 is looked
    // at, the one with its face at the left edge; without this check the matches above would also
    // pass if faces were ignored in both places.
    TDocument centre;
    LoadDocumentFile((dir / "c.tsa").string(), centre);
    EXPECT_FALSE(*photoLayers(centre)[0] == *got[0]) << "the face at the left edge moves the crop";
    // The template command: a face at the edge changes the picture only with --crop faces.
    for (const char* crop : {"auto", "faces"})
        ASSERT_EQ(Run("template " + Quote(faces.string()) + " --type layout --template 1 --crop " + crop +
                      " --quiet -o " + P((std::string("t-") + crop + ".png").c_str()))
                      .status,
                  0);
    // Only a difference is asked for: the two runs share everything but the crop, so it has to
    // come from the faces.
    EXPECT_NE(ReadText(dir / "t-auto.png"), ReadText(dir / "t-faces.png"));
}

// --shape: the photos repeat over square cells on the mask's white; --density asks more cells.
TEST_F(CliTool, AShapeCollageFillsTheMasksWhite)
{
    TBitmap32 mask(200, 100, Color32(0, 0, 0));
    mask.FillRect(50, 0, 150, 100, Color32(255, 255, 255)); // a white band in the middle half
    SaveBmp32((dir / "band.bmp").string(), mask);
    for (const int density : {1, 4}) {
        TRun r = Run("auto " + Quote(photos.string()) + " --canvas 2000x1000 --shape " + P("band.bmp") + " --density " +
                     std::to_string(density) + " --seed 2 --quiet -o " + P("shape.tsa"));
        ASSERT_EQ(r.status, 0) << r.err;
        TDocument doc;
        LoadDocumentFile((dir / "shape.tsa").string(), doc);
        int cells = 0;
        for (int i = 0; i < doc.LayerCount(); ++i) {
            const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i));
            if (!l)
                continue;
            ++cells;
            const double cx = (l->Location.Left + l->Location.Right) / 2;
            EXPECT_GT(cx, 500) << "a cell left of the band";
            EXPECT_LT(cx, 1500) << "a cell right of the band";
            EXPECT_NEAR(l->Location.Right - l->Location.Left, l->Location.Bottom - l->Location.Top, 1.0) << "square";
        }
        if (density == 1) {
            // The band is 920 x 920 on the canvas: cells of 460 give 2 x 2, of 307 3 x 3, and no
            // side between gives 5 or more, so the nearest layout that seats all five photos is 9.
            EXPECT_EQ(cells, 9) << "every photo gets a cell";
        } else {
            EXPECT_NEAR(cells, 5 * density, 5 * density * 0.25) << "density " << density;
        }
    }
    TRun r = Run("auto " + Quote(photos.string()) + " --shape " + P("nothing.png") + " --quiet -o " + P("x.tsa"));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("neither a picture file nor a mask of the data pack"), std::string::npos) << r.err;
    // The data pack's masks by name or by the shape they show; every photo gets a cell.
    for (const char* name : {"heart", "M02", "m02.png", "Heart"}) {
        r = Run("auto " + Quote(photos.string()) + " --canvas 1200x800 --shape " + name + " --quiet -o " + P("heart.tsa"));
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        TDocument doc;
        LoadDocumentFile((dir / "heart.tsa").string(), doc);
        EXPECT_GE(doc.UserLayerCount(), 5) << name;
    }
    // Rows with a random preset say that the random settings are not used.
    r = Run("auto " + Quote(photos.string()) + " --layout rows --preset 'Random Collage' -o " + P("rows.tsa"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("not used with --layout rows"), std::string::npos) << r.err;
    r = Run("auto " + Quote(photos.string()) + " --shape " + P("band.bmp") + " --density 5 --quiet -o " + P("x.tsa"));
    EXPECT_EQ(r.status, 2);
}

// A 12-page book from 40 photos in one command: as one PDF and as numbered pages, each page the
// picture the template command (the wizard's rules) makes from the same template and photos.
TEST_F(CliTool, ABookOfTwelvePagesFromFortyPhotos)
{
    const fs::path many = dir / "many";
    fs::create_directories(many);
    for (int i = 0; i < 40; ++i) {
        char name[16];
        // The number is padded to two digits so that name order is number order; without it p10
        // would sort before p2 and the pages would get other photos.
        std::snprintf(name, sizeof name, "p%02d.bmp", i);
        // Every photo gets its own colour, so a page filled with the wrong ones cannot match. At i
        // = 39 the parts are 234, 55 and 129, so none leaves the range 0 to 255.
        TBitmap32 p(41 + i % 3, 31, Color32(uint32_t(6 * i), uint32_t(250 - 5 * i), uint32_t(90 + i)));
        p.FillRect(0, 0, 10, 10, Color32(250, 250, 250));
        SaveBmp32((many / name).string(), p);
    }
    // Templates 3 (4 photo slots) and 2 (3 slots) in turn: 4 + 3 + ... = 39 photos on 11 pages; the
    // twelfth takes the last photo.
    const std::string args = "book " + Quote(many.string()) + " --templates 3,2 --size 3 --quiet";
    // Counted out, the six odd pages up to page 11 take 24 photos and the five even ones 15. That
    // leaves one photo of the forty, and page 12, which has three slots, must be made from it.
    TRun r = Run(args + " -o " + P("book.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    if (std::system("command -v pdfinfo >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("pdfinfo " + P("book.pdf") + " | grep -Eq '^Pages: +12$'").c_str()), 0);
    }
    r = Run(args + " -o " + P("page-%02d.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Together the two checks fix the number of pages: the twelfth exists and a thirteenth does
    // not. They also show that the pattern counts from 1 with two digits.
    EXPECT_TRUE(fs::exists(dir / "page-12.png"));
    EXPECT_FALSE(fs::exists(dir / "page-13.png"));
    // Page 5: template 3 with photos 14 to 17 (after 4 + 3 + 4 + 3).
    std::string four;
    for (int i = 14; i < 18; ++i)
        four += " " + Quote((many / ("p" + std::to_string(i) + ".bmp")).string());
    r = Run("template" + four + " --template 3 --size 3 --quiet -o " + P("five.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The pixels are compared, so this page must be the same as the one the single command makes,
    // whatever else the files record.
    EXPECT_EQ(LoadPicture((dir / "page-05.png").string()), LoadPicture((dir / "five.png").string()));
    // --seed picks the templates at random, the same way each time; every option once more.
    r = Run("book " + Quote(many.string()) + " --type collage --orientation book --size 3 --seed 5 --crop none"
            " --processing no --dpi 150 --paper letter --lossless --quiet -o " + P("a.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run("book " + Quote(many.string()) + " --type collage --orientation book --size 3 --seed 5 --crop none"
            " --processing no --dpi 150 --paper letter --lossless --quiet -o " + P("b.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string a = ReadText(dir / "a.pdf"), b = ReadText(dir / "b.pdf");
    // Only the lengths are compared. That is enough to notice most changes of template, but it
    // does not show that the two books are equal byte for byte.
    EXPECT_EQ(a.size(), b.size()) << "the same seed, the same book";
    // Refusals.
    r = Run(args + " -o " + P("book.png"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("numbered files"), std::string::npos) << r.err;
    r = Run("book " + Quote(many.string()) + " --templates 99 --quiet -o " + P("x.pdf"));
    // 99 is a well-formed number with no template behind it, so it fails as input with 3. The list
    // "1,x" below cannot be read as numbers at all and is bad usage, 2.
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("template"), std::string::npos) << r.err;
    r = Run("book " + Quote(many.string()) + " --templates 1,x --quiet -o " + P("x.pdf"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--templates"), std::string::npos) << r.err;
}

} // namespace
} // namespace tessaria
