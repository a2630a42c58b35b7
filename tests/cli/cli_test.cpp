// tessaria-cli run as a user runs it: each command's output read back, the exit statuses, the
// JSON, reproducible seeds, the same pixels as the program's own calls, and an output that
// cannot be written leaving the old file intact.
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "create/AutoCollage.h"
#include "files/DocumentFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace tessaria {
namespace {

namespace fs = std::filesystem;

struct TRun {
    int status = -1;
    std::string out, err;
};

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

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
    TRun Run(const std::string& args) const
    {
        const fs::path o = dir / "stdout.txt", e = dir / "stderr.txt";
        const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 ") + TESSARIA_CLI + " " + args + " --data " +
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
    for (int i = 0; i < 5; ++i)
        files.push_back((photos / ("p" + std::to_string(i) + ".bmp")).string());
    BuildAutoCollage(mine, files, TAutoCollageSettings{}, 3, LoadPicture);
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
    EXPECT_EQ(ReadText(dir / "a.png"), ReadText(dir / "b.png"));
    EXPECT_NE(ReadText(dir / "a.png"), ReadText(dir / "c.png"));
}

TEST_F(CliTool, TemplateExportAndInfo)
{
    TRun r = Run("template " + Quote(photos.string()) + " --type collage --template 1 --size 3 -o " + P("t.tsa") + " --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run("info " + P("t.tsa") + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"canvas\": {\"width\": 640, \"height\": 480}"), std::string::npos) << r.out;
    std::ofstream(dir / "info.json") << r.out;
    EXPECT_EQ(std::system(("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d[\"layers\"]) == 4' " +
                           P("info.json")).c_str()),
              0)
        << "the JSON parses and lists the four slots of template 1";
    r = Run("export " + P("t.tsa") + " " + P("t.jpg") + " --quality 90");
    ASSERT_EQ(r.status, 0) << r.err;
    const TBitmap32 jpg = LoadPicture((dir / "t.jpg").string());
    EXPECT_EQ(jpg.Width(), 640);
    EXPECT_EQ(jpg.Height(), 480);
    r = Run("template --list --type layout --orientation portrait");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("11: "), std::string::npos) << r.out;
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
    EXPECT_EQ(Run("--help").status, 0);
    EXPECT_NE(Run("auto --help").out.find("--preset"), std::string::npos);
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
}

} // namespace
} // namespace tessaria
