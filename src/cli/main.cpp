// tessaria-cli: the collage engine without a window. info, export, auto, template and book commands
// on the same core the program uses, so the same inputs give the same pixels.
#include "backgrounds/Backgrounds.h"
#include "backgrounds/Gradients.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "create/ApplyTemplate.h"
#include "create/AutoCollage.h"
#include "create/Book.h"
#include "create/TemplateFile.h"
#include "files/DocumentFiles.h"
#include "files/Pdf.h"
#include "files/ProjectFile.h"
#include "raster/Draw.h"
#include "recipes/Recipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace tessaria;
namespace fs = std::filesystem;

namespace {

// RunCommand picks the status from the type of the exception: TUsage gives 2, an Error gives 3 or
// 4 by its side, and other standard exceptions, lack of memory included, give 3. main also returns
// 4 when the printed text could not be delivered.
constexpr int kDone = 0, kUsage = 2, kBadInput = 3, kBadOutput = 4;

const char* const kUsageLine = "usage: tessaria-cli info|export|auto|template|book [options]  (tessaria-cli --help)";

// This goes out through fputs, so the percent sign in page-%02d.jpg reaches the reader as it is;
// used as a printf format it would be taken for a conversion. It also answers --help for a command
// that has no entry in kCommandHelp.
const char* const kHelp =
    "tessaria-cli: Tessaria's collage engine from the command line\n"
    "\n"
    "  tessaria-cli info FILE [--json]\n"
    "  tessaria-cli export PROJECT OUT [--quality 1..100] [--gif-colors 2|16|256|auto] [--dpi N]\n"
    "  tessaria-cli auto PHOTO|FOLDER... -o OUT [--canvas WxH] [--background KIND] [--preset NAME]\n"
    "               [--canvas-spacing N] [--photo-spacing N] [--random-location N] [--random-angle N] [--seed N]\n"
    "               [--layout grid|rows] [--shape MASK [--density 1..4]] [--crop auto|faces] [--dpi N]\n"
    "  tessaria-cli template PHOTO|FOLDER... -o OUT [--type layout|collage] [--orientation landscape|portrait]\n"
    "               [--size 0..9] [--template N] [--crop auto|faces|none] [--processing NAME] [--dpi N]\n"
    "  tessaria-cli template --list [--type ...] [--orientation ...]\n"
    "  tessaria-cli book PHOTO|FOLDER... -o book.pdf|page-%02d.jpg [--type ...] [--orientation ...] [--size N]\n"
    "               [--templates 1,4,7|all] [--seed N] [--crop ...] [--processing ...] [--dpi N] [--paper ...]\n"
    "\n"
    "OUT is a project (.tsa), a picture (.bmp, .jpg/.jpeg, .gif, .png, .tif/.tiff, .webp, .avif; --quality for\n"
    "JPEG, WebP and AVIF) or a PDF (.pdf: one page the\n"
    "size of the collage at its resolution, or --paper a4|letter|a3: the picture fitted to fill the paper within\n"
    "10 mm margins; JPEG 95, or --lossless).\n"
    "Pictures are written as sRGB with the resolution of --dpi N (1..1600; default: the input's own, else 300).\n"
    "Options for every command: --data DIR (the data pack), --quiet (no progress), --help;\n"
    "tessaria-cli --version prints the version;\n"
    "-- ends the options (for a file named -x.png).\n"
    "Exit status: 0 done, 2 bad usage, 3 an input cannot be read, 4 the output cannot be written.\n";

// "(1..150)": a setting's range as the help gives it.
std::string Range(const TIntSetting& s) { return "(" + std::to_string(s.Minimum) + ".." + std::to_string(s.Maximum) + ")"; }

// Keyed by the command word, for "tessaria-cli COMMAND --help". The ranges for photo spacing,
// random location, random angle and density are put in from the constants Auto hands to ToInt, so
// changing such a constant changes the check and the text together. Numbers typed into the text,
// such as 0..9 for --size, have to be changed by hand.
const std::map<std::string, std::string> kCommandHelp = {
    {"info", "tessaria-cli info FILE [--json]\n"
             "  Prints the canvas size and each layer of a project or picture: index, kind, tag, location,\n"
             "  bitmap size, master alpha, draw mode, visibility and cropped flag. --json: as JSON.\n"},
    {"export", "tessaria-cli export PROJECT OUT [--quality 1..100] [--gif-colors 2|16|256|auto] [--dpi N]\n"
               "  Flattens the project and writes OUT by its extension: bmp, jpg/jpeg, webp and avif (quality,\n"
               "  default 70), gif (colours, default auto: the fewest that keep every colour, else 256), png,\n"
               "  tif/tiff, pdf (--paper collage|a4|letter|a3, --lossless).\n"},
    {"auto", "tessaria-cli auto PHOTO|FOLDER... -o OUT [options]\n"
             "  The auto collage: the photos (a folder gives its pictures in name order) in a square grid.\n"
             "  --canvas WxH          canvas size (default 3000x2000)\n"
             "  --background KIND     white (default), #rrggbb, gradient:K:#c1:#c2 (K 0..23, c1 the start),\n"
             "                        texture:NAME, card:FOLDER/NAME, picture:FILE\n"
             "  --preset NAME         \"Simple Collage\", \"Max Spacing\", \"Minimal Spacing\", \"Scatter Photos\",\n"
             "                        \"Random Collage\", \"Chaotic Collage\"\n"
             "  --canvas-spacing N, --photo-spacing N " + Range(kPhotoSpacing) + ", --random-location N " +
                 Range(kRandomLocation) + ",\n"
             "  --random-angle N " + Range(kRandomAngle) + ": the settings one by one, after the preset\n"
             "  --seed N              the random shifts and angles, reproducibly\n"
             "  --layout grid|rows    the square grid (default), or rows that keep every photo whole\n"
             "  --shape MASK          a collage in a shape: small square cells on the mask picture's white\n"
             "                        (a picture file, a mask of the data pack: M02, or a word: heart, star,\n"
             "                        circle, triangle, oval, ...), the photos repeating over them;\n"
             "                        --density " + std::to_string(kCellsPerPhoto.Minimum) + ".." +
                 std::to_string(kCellsPerPhoto.Maximum) + " cells per photo; every photo gets a cell where it can\n"
             "  --crop auto|faces     photos cropped to their cells from the centre (default), or with the\n"
             "                        crop moved to keep the faces found in the photo in view\n"},
    {"template", "tessaria-cli template PHOTO|FOLDER... -o OUT [options]\n"
                 "  A template collage, as the wizard makes it.\n"
                 "  --type layout|collage --orientation landscape|portrait\n"
                 "  --size 0..9 (the wizard's page sizes, default 4: 800 x 600; 8 and 9 are A4 and Letter at 300 dpi)\n"
                 "  --template N (position in the template list) --crop auto|faces|none (faces: the automatic\n"
                 "  crop moved to keep the faces found in the photo in view)\n"
                 "  --processing no|halo|oval|blur|round|button (layout templates)\n"
                 "  --list   the page sizes, then the templates of the type and orientation with their slot\n"
                 "           and photo counts and their page in template units\n"},
    {"book", "tessaria-cli book PHOTO|FOLDER... -o book.pdf|page-%02d.jpg|page-%02d.tsa [options]\n"
             "  A photo book: page after page of templates, each page's photo slots taking the next photos,\n"
             "  until the photos run out (the last page takes the template that fits the photos left best).\n"
             "  --type layout|collage --orientation landscape|portrait (album|book)\n"
             "  --size 0..9            the page size as for template (default 8: A4 at 300 dpi, made for print)\n"
             "  --templates 1,4,7|all  the templates, in turn (default all)\n"
             "  --seed N               pages take the templates at random, reproducibly\n"
             "  --crop, --processing   as for template; --dpi, --paper, --lossless as for export\n"},
};

// The highest index into kCollageSizes, used by Template and Book as the upper bound of --size.
// std::size gives the count, hence the minus one.
constexpr int kLastSize = int(std::size(kCollageSizes)) - 1;

// A mistake in the command line, as opposed to a file that failed. AsSide catches Error, so a
// TUsage passes through it untouched and reaches its own handler in RunCommand, which adds the
// usage line and returns 2.
struct TUsage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The exit status of a failed command, by the side that failed: a file that could not be
// written, else an input that could not be read or is beyond a limit.
int ExitStatus(const Error& e) { return e.Side() == TErrorSide::Writing ? kBadOutput : kBadInput; }

// The command's reading and writing: an error that does not tell its own side is taken for the
// side of the work it came from. The exit status follows the side (ExitStatus).
template <typename Work>
decltype(auto) AsSide(TErrorSide side, Work&& work)
{
    // decltype(auto) lets the same wrapper serve work that returns nothing and work that returns a
    // picture or a bool. Exceptions that are not an Error, such as std::bad_alloc, go through
    // unchanged.
    try {
        return work();
    } catch (const Error& e) {
        // A side that is already known wins over the wrapper's. Book depends on this: photos are
        // read inside a Writing call, and a broken photo must still end with status 3, not 4. The
        // bare throw passes on the same exception object.
        if (e.Side() != TErrorSide::Unknown)
            throw;
        // The new Error takes over the message and the side, nothing else from the caught one.
        throw Error(e.what(), side);
    }
}
template <typename Work>
decltype(auto) Reading(Work&& work)
{
    return AsSide(TErrorSide::Reading, std::forward<Work>(work));
}
template <typename Work>
decltype(auto) Writing(Work&& work)
{
    return AsSide(TErrorSide::Writing, std::forward<Work>(work));
}

// The command line after Parse. Options are stored under their long names and their values as
// plain text; each command converts and checks the values it uses.
struct TArgs {
    // The first word that is neither an option nor an option's value; empty when there is none.
    std::string command;
    // The remaining plain words in the order given: photos and folders, or a project and its
    // output for export.
    std::vector<std::string> positional;
    std::map<std::string, std::string> options; // "--name" -> value ("" for flags)
    // The way to ask for a flag: its stored value is empty, so Get cannot tell a flag that was
    // given from one that was not.
    bool Has(const std::string& o) const { return options.count(o) != 0; }
    // The default stands in for an option that is absent. An option given with an empty value
    // returns that empty text, which the caller's own check then has to judge.
    std::string Get(const std::string& o, const std::string& def = "") const
    {
        auto it = options.find(o);
        return it == options.end() ? def : it->second;
    }
};

// The options each command takes; "--data", "--quiet" and "--help" go with every command.
struct TOptionSpec {
    // The long spelling, as Parse stores it; -o and -h are listed here as --output and --help.
    const char* name;
    // When true, Parse takes the next word as the value; when false, the next word is read on its
    // own.
    bool takesValue;
};
// The entry with the empty key holds the options that go with every command. An option listed
// under several commands must have the same takesValue in each, because FindOption returns the
// first match whatever the command is. A new option has to be entered here or Parse refuses it as
// unknown.
const std::map<std::string, std::vector<TOptionSpec>> kOptions = {
    {"", {{"--data", true}, {"--quiet", false}, {"--help", false}, {"--version", false}}},
    {"info", {{"--json", false}}},
    {"export", {{"--quality", true}, {"--gif-colors", true}, {"--dpi", true}, {"--paper", true}, {"--lossless", false}}},
    {"auto",
     {{"--output", true}, {"--canvas", true}, {"--background", true}, {"--preset", true}, {"--canvas-spacing", true},
      {"--photo-spacing", true}, {"--random-location", true}, {"--random-angle", true}, {"--seed", true}, {"--dpi", true},
      {"--paper", true}, {"--lossless", false}, {"--layout", true}, {"--shape", true},
      {"--density", true}, {"--crop", true}}},
    {"template",
     {{"--output", true}, {"--type", true}, {"--orientation", true}, {"--size", true}, {"--template", true},
      {"--crop", true}, {"--processing", true}, {"--list", false}, {"--dpi", true},
      {"--paper", true}, {"--lossless", false}}},
    {"book",
     {{"--output", true}, {"--type", true}, {"--orientation", true}, {"--size", true}, {"--templates", true},
      {"--seed", true}, {"--crop", true}, {"--processing", true}, {"--dpi", true}, {"--paper", true}, {"--lossless", false}}},
};

// The option of that name, among every command's (nullptr for none).
const TOptionSpec* FindOption(const std::string& name)
{
    // All commands are searched because options may stand before the command word, so Parse may
    // not know the command yet. Whether the option suits the command is settled afterwards by
    // CheckOptionsOf.
    for (const auto& [command, specs] : kOptions)
        for (const TOptionSpec& o : specs)
            if (name == o.name)
                return &o;
    return nullptr;
}

bool LooksLikeOption(const std::string& s)
{
    // Tells a forgotten value from a real one. "--random-angle -5" passes "-5" on as a value,
    // since a digit follows the dash, and ToInt judges it by range; "-o --quiet" is caught here.
    // The cast is needed because isalpha is undefined for negative char values, which bytes above
    // 127 can be.
    return s.size() > 1 && s[0] == '-' && (s[1] == '-' || std::isalpha(static_cast<unsigned char>(s[1])));
}

// Options anywhere among the words; "--" ends them, so that a file may be called "-x.png".
TArgs Parse(int argc, char** argv)
{
    // For "auto a.jpg -o out.png --quiet" the result is command "auto", positional {"a.jpg"} and
    // options {"--output": "out.png", "--quiet": ""}.
    TArgs a;
    bool optionsEnded = false;
    // Starts at 1 to pass over the program's own name.
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (!optionsEnded && s == "--") {
            optionsEnded = true;
            continue;
        }
        // A single "-" is too short to count as an option and stays a plain word.
        if (!optionsEnded && s.size() > 1 && s[0] == '-') {
            // Short names are turned into long ones here, so the option table and the commands
            // deal with one spelling. Messages still quote the word as it was typed.
            const std::string name = s == "-o" ? "--output" : s == "-h" ? "--help" : s;
            const TOptionSpec* o = FindOption(name);
            if (!o)
                throw TUsage("unknown option '" + s + "'");
            if (!o->takesValue) {
                a.options[name] = "";
                continue;
            }
            if (i + 1 >= argc)
                throw TUsage("the option " + s + " needs a value");
            // Moves i onto the value, so that the loop does not read it again as a word of its
            // own.
            const std::string value = argv[++i];
            if (LooksLikeOption(value))
                throw TUsage("the option " + s + " needs a value, not the option '" + value +
                             "' (a file whose name starts with '-' can be written ./" + value + ")");
            // An option given twice keeps the last value.
            a.options[name] = value;
            continue;
        }
        // The first plain word is the command, also when it follows "--".
        if (a.command.empty())
            a.command = s;
        else
            a.positional.push_back(s);
    }
    return a;
}

// Every option given must be one the command takes.
void CheckOptionsOf(const TArgs& a)
{
    // Runs after Parse, which has already refused names that no command knows. What is left to
    // find is an option of another command, such as --json with export. export names its output as
    // a plain word, so -o is refused there too.
    const auto own = kOptions.find(a.command);
    if (own == kOptions.end())
        return; // an unknown command is told as such
    // Options are kept in a map, so with several misplaced ones the message names the first in
    // alphabetical order.
    for (const auto& option : a.options) {
        const std::string& name = option.first;
        const auto taken = [&](const std::vector<TOptionSpec>& specs) {
            return std::any_of(specs.begin(), specs.end(), [&](const TOptionSpec& o) { return name == o.name; });
        };
        if (!taken(kOptions.at("")) && !taken(own->second))
            throw TUsage("the option " + (name == "--output" ? std::string("-o") : name) + " does not go with " +
                         a.command);
    }
}

// Converts an option's text to a number in lo..hi, both ends included, or throws TUsage naming the
// option. `option` is used for the message alone, so callers may pass a phrase such as "the
// gradient kind".
int ToInt(const std::string& text, const std::string& option, int lo, int hi)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test: strtol would return 0 with `end` on the terminator, which
    // looks like a valid zero. For "12x" `end` stops at the x and the text is refused. A number
    // too long for a long comes back as the type's limit, which lies outside the ranges used here,
    // so the cast to int below loses nothing.
    if (text.empty() || *end != 0 || v < lo || v > hi)
        throw TUsage(option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", not '" + text + "'");
    return int(v);
}

uint64_t ToSeed(const std::string& text)
{
    // strtoull sets errno on overflow but does not clear it on success, so an older value would be
    // mistaken for one of its own.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // The digit test comes on top of strtoull because that function accepts a sign and would turn
    // "-1" into the largest value. The highest seed has 20 digits; a 20-digit number above it is
    // caught by ERANGE, and longer text is refused even when it only has leading zeros.
    if (text.empty() || text.size() > 20 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        *end != 0 || errno == ERANGE)
        throw TUsage("--seed takes a whole number from 0 to 18446744073709551615, not '" + text + "'");
    return uint64_t(v);
}

// Finds the data pack and returns its path ending in a slash, since callers append names such as
// "Textures/" directly. A folder given with --data is taken as it is; whether it holds anything
// shows when a file is read from it.
std::string DataFolder(const TArgs& a)
{
    std::string d;
    if (a.Has("--data")) {
        d = a.Get("--data");
    } else {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec).parent_path();
        // The folder of the program wins if it has Templates, then the installed place: a program
        // in /usr/bin uses /usr/share/tessaria. With neither present the program's own folder is
        // returned, and later errors name paths in it.
        d = fs::exists(exe / "Templates") || !fs::exists(exe / "../share/tessaria/Templates")
                ? exe.string()
                : fs::weakly_canonical(exe / "../share/tessaria").string();
    }
    if (d.empty() || d.back() != '/')
        d += '/';
    return d;
}

// A counter rewritten in place on the standard error, so that it never mixes with what is printed
// on the standard output. It stays silent under --quiet and when the standard error is not a
// terminal, which keeps carriage returns out of log files.
class TProgress {
public:
    explicit TProgress(bool on) : m_on(on && isatty(2)) {}
    void Show(const char* what, int i, int n)
    {
        // The carriage return goes back to the start of the line, and the spaces at the end cover
        // leftovers of a slightly longer text before it.
        if (m_on)
            std::fprintf(stderr, "\r%s %d/%d   ", what, i, n);
    }
    ~TProgress()
    {
        // Blanks the first 30 columns. This also happens while an exception leaves the command,
        // before RunCommand prints the message, so the error starts on a clean line.
        if (m_on)
            std::fprintf(stderr, "\r%*s\r", 30, "");
    }

private:
    bool m_on;
};

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The pictures named: files as they are, folders by their pictures in name order.
std::vector<std::string> PhotoList(const std::vector<std::string>& names)
{
    // Compared with the lower-cased extension, dot included, so "IMG.JPG" is looked up as ".jpg".
    const std::vector<std::string>& exts = PhotoExtensions();
    std::vector<std::string> out;
    for (const std::string& n : names) {
        std::error_code ec;
        // The overloads with an error code report failure as false instead of throwing, so a path
        // that cannot be examined ends in the last branch with a plain message.
        if (fs::is_directory(n, ec)) {
            std::vector<std::string> files;
            // Takes the files directly in the folder; folders inside it are not entered.
            for (const auto& e : fs::directory_iterator(n, ec))
                if (e.is_regular_file() &&
                    std::find(exts.begin(), exts.end(), Lower(e.path().extension().string())) != exts.end())
                    files.push_back(e.path().string());
            // A directory is listed in no particular order, so sorting is what makes the photos'
            // places repeatable. Names are compared byte by byte without regard to case: "b.jpg"
            // comes before "C.jpg", and "10.jpg" before "2.jpg".
            std::sort(files.begin(), files.end(), [](const std::string& x, const std::string& y) {
                return Lower(fs::path(x).filename().string()) < Lower(fs::path(y).filename().string());
            });
            if (files.empty())
                throw Error("the folder " + n + " has no pictures", TErrorSide::Reading);
            // The arguments keep their own order; sorting is within one folder. A photo named
            // twice is in the list twice.
            out.insert(out.end(), files.begin(), files.end());
        } else if (fs::exists(n, ec)) {
            // A file named directly is not tested by its extension; if it is no picture, loading
            // it fails later.
            out.push_back(n);
        } else {
            throw Error("cannot read " + n + ": no such file or folder", TErrorSide::Reading);
        }
    }
    return out;
}

uint32_t HexColor(const std::string& text) // "#rrggbb" -> Windows colour value
{
    // The digits are checked before std::stoul sees them, because it would also accept a sign,
    // spaces or a 0x prefix.
    if (text.size() != 7 || text[0] != '#' ||
        !std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        throw TUsage("a colour is written #rrggbb, not '" + text + "'");
    const uint32_t v = uint32_t(std::stoul(text.substr(1), nullptr, 16));
    // Swaps the red and blue bytes: "#ff8000" is read as 0xFF8000 and returned as 0x0080FF, with
    // red in the lowest byte.
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

TBitmap32 LoadInput(const std::string& path)
{
    return Reading([&] { return LoadPicture(path); });
}

// Paints the canvas of a new document by a KIND or KIND:REST text. The canvas must already have
// its size, and pictures named in the text are loaded through LoadInput, so that a failure counts
// as an unreadable input.
void DrawBackground(TDocument& doc, const std::string& background, const std::string& data)
{
    // Nothing to do, because Auto has just filled the canvas with white.
    if (background.empty() || background == "white")
        return;
    if (background[0] == '#') {
        doc.Canvas.Clear(Color32FromWinColor(HexColor(background)));
        return;
    }
    const size_t colon = background.find(':');
    // Splits at the first colon, so the path in "picture:a:b.png" keeps its second one. Without a
    // colon the rest is empty and the branch for that kind deals with it.
    const std::string kind = background.substr(0, colon), rest = colon == std::string::npos ? "" : background.substr(colon + 1);
    if (kind == "gradient") {
        // When the first colon is missing, the second search starts at npos and finds nothing;
        // adding 1 to npos would wrap to 0 and search from the start. In "3:#ff0000:#0000ff" a is
        // 1 and b is 9, so the first colour is the seven characters from position 2.
        const size_t a = rest.find(':'), b = rest.find(':', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos)
            throw TUsage("a gradient is written gradient:K:#c1:#c2");
        const int k = ToInt(rest.substr(0, a), "the gradient kind", 0, 23);
        RenderBackgroundGradient(doc.Canvas, k, HexColor(rest.substr(a + 1, b - a - 1)), HexColor(rest.substr(b + 1)));
    } else if (kind == "texture") {
        // The name is appended to the Textures path, so it has to be a file name alone and not a
        // path leading elsewhere.
        if (!IsPlainFileName(rest))
            throw TUsage("texture:NAME takes a file name of the Textures folder");
        ApplyTexture(doc.Canvas, LoadInput(data + "Textures/" + rest), 0, doc.Canvas.Width());
    } else if (kind == "card") {
        // An empty result means the folder is not among the known card folders. Otherwise the path
        // is relative to the data folder.
        const std::string rel = SpecialPath("\\Cards\\" + rest);
        if (rel.empty())
            throw TUsage("card:FOLDER/NAME takes a folder of Cards (Nature, Fantasy, Holiday, Abstro, Simple) and a file");
        ApplyPictureBackground(doc.Canvas, LoadInput(data + rel), TPictureOptions{}, TBitmap32());
    } else if (kind == "picture") {
        ApplyPictureBackground(doc.Canvas, LoadInput(rest), TPictureOptions{}, TBitmap32());
    } else {
        throw TUsage("unknown background '" + background + "'");
    }
    // Gives the whole canvas full alpha again after a gradient, texture or picture has been drawn
    // on it.
    doc.Canvas.ResetAlpha(255);
}

// PDF has no save type of its own here, so callers ask this before OutputType, which would
// otherwise be given a name it is not meant for.
bool IsPdf(const std::string& out) { return Lower(fs::path(out).extension().string()) == ".pdf"; }

TSaveAsType OutputType(const std::string& out)
{
    // Passes the file name without its folders, so a dot in a folder's name cannot be taken for
    // the extension.
    const std::optional<TSaveAsType> type = SaveAsTypeOf(fs::path(out).filename().string());
    if (!type)
        throw TUsage("cannot tell the output type of " + out + " (tsa, bmp, jpg, gif, png, tif, webp, avif, pdf)");
    return *type;
}

// Before any work: the output's type is known and its folder exists and can be written to.
void CheckOutput(const std::string& out)
{
    if (!IsPdf(out))
        OutputType(out);
    // Only a regular file is replaced: a folder, a FIFO or a device (a link to one included) is
    // refused before any work is done.
    struct stat st {};
    // stat follows links, which is how a link to a device is recognised. If it fails, as for a
    // file that does not exist yet, the checks of the folder below decide.
    if (::stat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw Error("cannot write " + out + ": it is " +
                           (S_ISDIR(st.st_mode)    ? "a folder"
                            : S_ISFIFO(st.st_mode) ? "a FIFO"
                            : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                         : "not a regular file") +
                           ", not a file that can be replaced", TErrorSide::Writing);
    // A bare name such as "out.png" has no parent path and means the current folder.
    fs::path folder = fs::path(out).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw Error("cannot write " + out + ": the folder " + folder.string() + " does not exist", TErrorSide::Writing);
    // Creating an entry in a folder takes both write and search permission. This is an early
    // answer, not a promise: the write itself can still fail, for instance on a full disk, and
    // then Writing supplies the status.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw Error("cannot write " + out + ": the folder " + folder.string() + " cannot be written to", TErrorSide::Writing);
}

// Writes the document: a project, or its flattened picture by the extension.
// The resolution pictures are written with: --dpi, else the document's own.
int DpiOption(const TArgs& a, int current)
{
    // `current` is not range-checked, which lets Export pass 0 for "not given"; the lower bound of
    // 1 keeps that value free.
    return a.Has("--dpi") ? ToInt(a.Get("--dpi"), "--dpi", 1, 1600) : current;
}

// The PDF page: --paper collage|a4|letter|a3 (the picture's own size by default), --lossless.
TPdfSettings PdfOptions(const TArgs& a)
{
    // Commands call this whatever the output type, so a misspelt --paper is refused even for a
    // JPEG. Dpi is left to the code that writes: WriteOutput takes it from the document, Book sets
    // it itself.
    TPdfSettings s;
    const std::string paper = Lower(a.Get("--paper", "collage"));
    static const std::map<std::string, TPdfPaper> papers = {
        {"collage", TPdfPaper::Collage}, {"a4", TPdfPaper::A4}, {"letter", TPdfPaper::Letter}, {"a3", TPdfPaper::A3}};
    const auto found = papers.find(paper);
    if (found == papers.end())
        throw TUsage("--paper takes collage, a4, letter or a3");
    s.Paper = found->second;
    s.Lossless = a.Has("--lossless");
    return s;
}

// Uses the document up: the canvas may be moved out of it, so callers must be finished with `doc`.
// `quality` and `gifColors` are handed in for all types, and `gifColors` is looked at for GIF
// alone. `pdf` matters only when the name ends in .pdf.
void WriteOutput(TDocument& doc, const std::string& out, int quality, const std::string& gifColors,
                 TPdfSettings pdf = {})
{
    const bool pdfOut = IsPdf(out);
    const TSaveAsType type = pdfOut ? TSaveAsType::Png : OutputType(out); // a PDF holds the flat picture
    // A picture converted to another type has no layers: the canvas itself is what is written,
    // so its copy (one more whole picture in memory, and the time to fill it) is skipped. The
    // document is not used after writing.
    if (type != TSaveAsType::Project && doc.LayerCount() == 0) {
        // The canvas brings its own master alpha and draw mode along, so both are set to the
        // values wanted for a flat picture.
        doc.FlatImage = std::move(doc.Canvas);
        doc.FlatImage.MasterAlpha = 255;
        doc.FlatImage.DrawMode = TDrawMode::Blend;
    }
    // An image moved in above is kept and merely put under the scope; otherwise PrepareToWrite
    // gets the document ready for the type. The scope is a named local so that it lasts until the
    // writing below has returned.
    const TFlatImageScope dropAfter = doc.FlatImage.Empty() ? PrepareToWrite(doc, type) : TFlatImageScope(doc);
    if (pdfOut) {
        // The document's resolution replaces whatever Dpi the caller's settings held.
        pdf.Dpi = doc.Resolution;
        Writing([&] { WritePdf(out, doc.FlatImage, pdf); });
        return;
    }
    TGifDepth depth = TGifDepth::Bits24;
    // This has to follow the preparation above, because "auto" looks at the finished flat image.
    // Export has already refused other words before any work; the remaining callers pass "auto".
    if (type == TSaveAsType::Gif) {
        if (gifColors == "2")
            depth = TGifDepth::Bits1;
        else if (gifColors == "16")
            depth = TGifDepth::Bits4;
        else if (gifColors == "256")
            depth = TGifDepth::Bits8;
        else if (gifColors == "auto")
            depth = GifAutoDepth(doc.FlatImage);
        else
            throw TUsage("--gif-colors takes 2, 16, 256 or auto");
    }
    Writing([&] { WriteDocumentAs(out, doc, type, quality, depth); });
}

std::string Output(const TArgs& a)
{
    // Tested separately from the value, so the message can say what is missing instead of failing
    // on an empty name.
    if (!a.Has("--output"))
        throw TUsage("the output file is missing: -o OUT");
    return a.Get("--output");
}

// "1 slot", "4 slots".
std::string Count(int n, const std::string& word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

const char* DrawModeName(TDrawMode m) { return m == TDrawMode::Blend ? "blend" : "opaque"; }

// The length of the well-formed UTF-8 sequence at s[i] (no overlong forms, surrogates or code
// points past U+10FFFF), or 0.
size_t Utf8SequenceAt(const std::string& s, size_t i)
{
    // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the end
    // of the text fails without separate length checks.
    const auto byte = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned b0 = byte(i);
    const auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return byte(k) >= lo && byte(k) <= hi; };
    if (b0 < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(i + 1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // The second byte has a narrower range after two lead bytes: from 0xA0 after 0xE0, which
        // bars overlong forms, and up to 0x9F after 0xED, which bars the surrogates from U+D800.
        const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // After 0xF0 the second byte starts at 0x90, against overlong forms; after 0xF4 it ends at
        // 0x8F, which is the limit of U+10FFFF.
        const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

bool IsUtf8(const std::string& s)
{
    // Each valid sequence is at least one byte long, so the loop always advances. Empty text
    // counts as well formed.
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8SequenceAt(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// A JSON string: quotes, backslashes and control characters escaped, and each byte that is not
// part of well-formed UTF-8 written as U+FFFD (the name's own bytes go beside it, see Info).
std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8SequenceAt(s, i);
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else {
            // Well-formed characters beyond ASCII are copied as they are, all n bytes together.
            out.append(s, i, n);
        }
        i += n;
    }
    return out + "\"";
}

// Two lower-case hex digits per byte, so the single byte 0xE9 gives "e9". Info uses it to pass on
// a file name that JsonString cannot show exactly.
std::string HexBytes(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : s) {
        // The cast comes before the shift: a negative char would shift to a negative index.
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

const char* SelectorFillName(TSelectorFill fill)
{
    return fill == TSelectorFill::SolidColor ? "solid colour"
           : fill == TSelectorFill::GradientHorizontal ? "horizontal gradient"
                                                        : "vertical gradient";
}

// A caption's lines joined by line breaks.
std::string CaptionText(const TCaptionSettings& c)
{
    std::string text;
    // The break goes in front of each line but the first, so the text does not end in one.
    for (size_t i = 0; i < c.Lines.size(); ++i)
        text += (i ? "\n" : "") + c.Lines[i].Text;
    return text;
}

int Info(const TArgs& a)
{
    if (a.positional.size() != 1)
        throw TUsage("info takes one file");
    // The document is loaded completely before anything is printed, so a file that cannot be read
    // leaves the standard output empty.
    TDocument doc;
    Reading([&] { LoadDocumentFile(a.positional[0], doc); });
    // Goes to the standard error, which keeps the JSON on the standard output parseable.
    if (!doc.OpenNote.empty())
        std::fprintf(stderr, "tessaria-cli: %s\n", doc.OpenNote.c_str());
    const bool json = a.Has("--json");
    // "path_bytes" appears only for a name that is not valid UTF-8. The temporary strings behind
    // the c_str() calls live until the whole printf call is finished, so they must stay inside it.
    if (json)
        std::printf("{\"file\": %s, %s\"canvas\": {\"width\": %d, \"height\": %d}, \"layers\": [",
                    JsonString(a.positional[0]).c_str(),
                    IsUtf8(a.positional[0]) ? "" : ("\"path_bytes\": \"" + HexBytes(a.positional[0]) + "\", ").c_str(),
                    doc.Canvas.Width(), doc.Canvas.Height());
    else
        std::printf("%s\ncanvas %d x %d, %d layers\n", a.positional[0].c_str(), doc.Canvas.Width(), doc.Canvas.Height(),
                    doc.UserLayerCount());
    // Counts the layers printed and decides about the comma before an entry. The index i cannot do
    // that, because the selection frame may be skipped ahead of the first printed layer.
    int shown = 0;
    for (int i = 0; i < doc.LayerCount(); ++i) {
        const TPositionedLayer* l = doc.Layer(i);
        // The selection frame belongs to editing and is not part of the collage. The printed index
        // stays the layer's place in the document, so skipping it can leave a gap in the numbers.
        if (l == doc.SelectionFrame())
            continue;
        // Null for a layer that is not a bitmap. Such a layer is reported as a rectangle, and the
        // bitmap, caption and recipe details below are left out.
        const TBitmapLayer* b = AsBitmapLayer(l);
        const TFloatRect& r = l->Location;
        if (json) {
            std::printf("%s{\"index\": %d, \"kind\": \"%s\", \"tag\": %d, \"location\": [%g, %g, %g, %g], \"visible\": %s",
                        shown ? ", " : "", i, b ? "bitmap" : "rectangle", l->Tag, r.Left, r.Top, r.Right, r.Bottom,
                        l->Visible ? "true" : "false");
            if (b)
                std::printf(", \"bitmap\": [%d, %d], \"masterAlpha\": %d, \"drawMode\": \"%s\", \"cropped\": %s", b->Bitmap.Width(),
                            b->Bitmap.Height(), b->Bitmap.MasterAlpha, DrawModeName(b->Bitmap.DrawMode),
                            b->Cropped ? "true" : "false");
            const TLayerRecipe* recipe = b ? LiveRecipe(*b) : nullptr;
            // The caption is asked for first; clip art, selector and photo are told apart by the
            // recipe's kind. A layer with no live recipe gets no "recipe" member at all.
            if (const TCaptionSettings* c = b ? LiveCaption(*b) : nullptr)
                std::printf(", \"recipe\": {\"kind\": \"caption\", \"text\": %s, \"font\": %s, \"size\": %d}",
                            JsonString(CaptionText(*c)).c_str(), JsonString(c->Font.Name).c_str(), c->Font.Size);
            else if (recipe && recipe->Kind == TRecipeKind::ClipArt)
                std::printf(", \"recipe\": {\"kind\": \"clip art\", \"source\": %s, \"bytes\": %zu}",
                            JsonString(recipe->Source->Name).c_str(), recipe->Source->Bytes.size());
            else if (recipe && recipe->Kind == TRecipeKind::Selector)
                std::printf(", \"recipe\": {\"kind\": \"selector\", \"fill\": \"%s\"}", SelectorFillName(recipe->Selector.Fill));
            else if (recipe && recipe->Kind == TRecipeKind::Photo) {
                std::printf(", \"recipe\": {\"kind\": \"photo\", \"source\": %s, \"steps\": [", JsonString(recipe->Source->Name).c_str());
                for (size_t k = 0; k < recipe->Steps.size(); ++k)
                    std::printf("%s%s", k ? ", " : "", JsonString(StepCaption(recipe->Steps[k])).c_str());
                std::printf("]}");
            }
            std::printf("}");
        } else {
            std::printf("layer %d: %s, tag %d, location (%g, %g)-(%g, %g), %s", i, b ? "bitmap" : "rectangle", l->Tag, r.Left,
                        r.Top, r.Right, r.Bottom, l->Visible ? "visible" : "hidden");
            if (b)
                std::printf(", bitmap %d x %d, master alpha %d, %s%s", b->Bitmap.Width(), b->Bitmap.Height(),
                            b->Bitmap.MasterAlpha, DrawModeName(b->Bitmap.DrawMode), b->Cropped ? ", cropped" : "");
            const TLayerRecipe* recipe = b ? LiveRecipe(*b) : nullptr;
            if (const TCaptionSettings* c = b ? LiveCaption(*b) : nullptr) {
                std::printf(", live caption");
                for (size_t k = 0; k < c->Lines.size(); ++k)
                    std::printf("%s%s", k ? " / " : " ", JsonString(c->Lines[k].Text).c_str());
                std::printf(" (%s, %d pt)", c->Font.Name.c_str(), c->Font.Size);
            } else if (recipe && recipe->Kind == TRecipeKind::ClipArt) {
                std::printf(", live clip art from %s", JsonString(recipe->Source->Name).c_str());
            } else if (recipe && recipe->Kind == TRecipeKind::Selector) {
                std::printf(", live selector, %s", SelectorFillName(recipe->Selector.Fill));
            } else if (recipe && recipe->Kind == TRecipeKind::Photo) {
                std::printf(", live photo from %s", JsonString(recipe->Source->Name).c_str());
                for (size_t k = 0; k < recipe->Steps.size(); ++k)
                    std::printf("%s%s", k ? "; " : ": ", StepCaption(recipe->Steps[k]).c_str());
            }
            std::printf("\n");
        }
        ++shown;
    }
    if (json)
        std::printf("]}\n");
    return kDone;
}

int Export(const TArgs& a)
{
    if (a.positional.size() != 2)
        throw TUsage("export takes a project and an output file");
    // The options and the output are all checked before the input is opened, so a typing mistake
    // is reported at once and not after a long decode.
    const int quality = a.Has("--quality") ? ToInt(a.Get("--quality"), "--quality", 1, 100) : 70;
    const std::string gifColors = a.Get("--gif-colors", "auto");
    if (gifColors != "2" && gifColors != "16" && gifColors != "256" && gifColors != "auto")
        throw TUsage("--gif-colors takes 2, 16, 256 or auto");
    const int dpi = DpiOption(a, 0); // checked before any work
    const TPdfSettings pdf = PdfOptions(a);
    CheckOutput(a.positional[1]);
    TDocument doc;
    // The extension alone decides between a project and a picture; what the file contains is
    // looked at in the picture branch.
    if (Lower(fs::path(a.positional[0]).extension().string()) == ".tsa") {
        Reading([&] { LoadDocumentFile(a.positional[0], doc); });
    } else {
        std::vector<uint8_t> data;
        // Read once and used by both ways below: the direct JPEG route and the ordinary loading.
        Reading([&] { data = ReadWholeFile(a.positional[0], kMaxPictureFileBytes); });
        // A JPEG picture to a JPEG: decoded and encoded side by side, the same file as the usual way.
        if (!IsPdf(a.positional[1]) && OutputType(a.positional[1]) == TSaveAsType::Jpeg &&
            DetectPictureFormat(data) == TPictureFormat::Jpeg) {
            // The resolution written is that of --dpi, or else the one found in the input's own
            // bytes. If TranscodeJpeg returns false, the code goes on to the ordinary route with
            // the same data.
            const TPictureMeta meta = ExportMeta(dpi > 0 ? dpi : PictureResolution(data));
            // Its errors tell their side: the picture read, or the new file written.
            if (Reading([&] { return TranscodeJpeg(data, a.positional[0], a.positional[1], quality, meta); }))
                return kDone;
        }
        Reading([&] { LoadPictureDocument(data, a.positional[0], doc); });
    }
    // Without --dpi the document keeps the resolution it was loaded with.
    if (dpi > 0)
        doc.Resolution = dpi;
    WriteOutput(doc, a.positional[1], quality, gifColors, pdf);
    return kDone;
}

// --crop faces cannot be done without the face finder module.
void RequireFaceFinder()
{
    if (!FaceFinderAvailable())
        throw TUsage("--crop faces needs the face finder, which is not available: " + FaceFinderProblem());
}

int Auto(const TArgs& a)
{
    // All settings are read and checked first, then the output, then the photos are listed, and
    // only then is the canvas made. The order of the checks also decides which of several mistakes
    // is reported.
    const std::string out = Output(a);
    const int dpi = DpiOption(a, TDocument::kDefaultResolution);
    const TPdfSettings pdf = PdfOptions(a);
    if (a.positional.empty())
        throw TUsage("auto takes photos or folders");
    int w = 3000, h = 2000;
    if (a.Has("--canvas")) {
        const std::string c = a.Get("--canvas");
        // "3000x2000" splits at position 4. A second x ends up in the height's text, where ToInt
        // refuses it, and a capital X is not accepted.
        const size_t x = c.find('x');
        if (x == std::string::npos)
            throw TUsage("--canvas takes WxH");
        w = ToInt(c.substr(0, x), "--canvas width", 1, kMaxPictureSide);
        h = ToInt(c.substr(x + 1), "--canvas height", 1, kMaxPictureSide);
        // Both sides can be within their limit while the area is not. The product is formed in 64
        // bits because it could overflow an int.
        if (int64_t(w) * h > kMaxPicturePixels)
            throw TUsage("--canvas is larger than a picture may be");
    }
    TAutoCollageSettings s;
    if (a.Has("--preset")) {
        const std::string p = a.Get("--preset");
        // Preset names are compared without regard to case, and the position in the table is the
        // number ApplyAutoCollagePreset takes.
        const auto it = std::find_if(std::begin(kAutoCollagePresets), std::end(kAutoCollagePresets),
                                     [&](const char* name) { return Lower(name) == Lower(p); });
        if (it == std::end(kAutoCollagePresets))
            throw TUsage("unknown preset '" + p + "'");
        ApplyAutoCollagePreset(int(it - std::begin(kAutoCollagePresets)), s);
    }
    // The single settings come after the preset so that they replace its values; applied earlier,
    // they would be overwritten.
    if (a.Has("--canvas-spacing"))
        s.CanvasPole = ToInt(a.Get("--canvas-spacing"), "--canvas-spacing", kCanvasSpacing.Minimum, kCanvasSpacing.Maximum);
    if (a.Has("--photo-spacing"))
        s.PhotoPole = ToInt(a.Get("--photo-spacing"), "--photo-spacing", kPhotoSpacing.Minimum, kPhotoSpacing.Maximum);
    // Giving an amount also switches the random shift on. The comma keeps both assignments under
    // the one if, and --random-angle below works the same way.
    if (a.Has("--random-location"))
        s.RandPos = true, s.PosAmp = ToInt(a.Get("--random-location"), "--random-location", kRandomLocation.Minimum, kRandomLocation.Maximum);
    if (a.Has("--random-angle"))
        s.RandAngle = true, s.AngleAmp = ToInt(a.Get("--random-angle"), "--random-angle", kRandomAngle.Minimum, kRandomAngle.Maximum);
    const std::string layout = a.Get("--layout", "grid");
    if (layout != "grid" && layout != "rows")
        throw TUsage("--layout takes grid or rows");
    s.Rows = layout == "rows";
    if (a.Has("--shape")) {
        // An empty result means that the name matched neither a file nor a mask, and is reported
        // as an input that cannot be read.
        s.ShapeMask = FindShapeMask(DataFolder(a), a.Get("--shape"));
        if (s.ShapeMask.empty())
            throw Error("the shape " + a.Get("--shape") +
                              " is neither a picture file nor a mask of the data pack (M01..M24, or heart, star, "
                              "circle, triangle, ...)", TErrorSide::Reading);
    }
    // A notice, not an error: the collage is still made.
    if (s.Rows && (s.RandPos || s.RandAngle) && !a.Has("--quiet"))
        std::fprintf(stderr, "tessaria-cli: rows keep their photos straight and in line: the random location and "
                             "angle are not used with --layout rows\n");
    if (a.Has("--density"))
        s.Density = ToInt(a.Get("--density"), "--density", kCellsPerPhoto.Minimum, kCellsPerPhoto.Maximum);
    const std::string crop = a.Get("--crop", "auto");
    if (crop != "auto" && crop != "faces")
        throw TUsage("--crop takes auto or faces");
    s.KeepFaces = crop == "faces";
    if (s.KeepFaces)
        RequireFaceFinder();
    // Without --seed the clock supplies the number, so two runs differ; the number is not printed.
    const uint64_t seed = a.Has("--seed") ? ToSeed(a.Get("--seed"))
                                          : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string data = DataFolder(a);
    CheckOutput(out);
    const std::vector<std::string> photos = PhotoList(a.positional);
    if (photos.size() >= 3) {
        // An empty answer means that the photos fit. Asking here, from the count alone, avoids
        // decoding pictures for a collage that cannot be laid out.
        const std::string tooSmall = AutoCollageFitProblem(w, h, int(photos.size()), s);
        if (!tooSmall.empty())
            throw TUsage(tooSmall);
    }
    TDocument doc;
    doc.ResetCanvas(w, h, Color32(255, 255, 255));
    DrawBackground(doc, a.Get("--background", "white"), data);
    TProgress progress(!a.Has("--quiet"));
    // The builder gets LoadPicture and reads the photos as it places them, so errors of the whole
    // stretch count as reading errors.
    Reading([&] {
        TAutoCollageBuilder b(doc, photos, s, seed, LoadPicture);
        if (b.LeftOut() > 0)
            std::fprintf(stderr, "tessaria-cli: the shape has room for %d cells only: %s of the %s get none\n", b.Count(),
                         Count(b.LeftOut(), "photo").c_str(), Count(int(photos.size()), "photo").c_str());
        // The order matters: Start, then PlaceNext until everything is placed, then Finish, after
        // which the document is complete.
        b.Start();
        while (!b.AllPlaced()) {
            // Placed() counts the finished ones, so adding 1 shows the photo being worked on.
            progress.Show("photo", b.Placed() + 1, b.Count());
            b.PlaceNext();
        }
        b.Finish();
        // Clears the selection, so that the document is written with no layer selected.
        doc.SelectLayer(nullptr);
    });
    doc.Resolution = dpi;
    WriteOutput(doc, out, 70, "auto", pdf);
    return kDone;
}

// The wizard's settings for applying a template: --crop auto|none, --processing NAME.
TTemplateApplySettings TemplateSettings(const TArgs& a, const std::string& data, bool collage)
{
    // Shared by Template and Book, so both accept the same words for --crop and --processing.
    TTemplateApplySettings s;
    s.AppFolder = data;
    s.Collage = collage;
    const std::string crop = a.Get("--crop", "auto");
    if (crop != "auto" && crop != "faces" && crop != "none")
        throw TUsage("--crop takes auto, faces or none");
    // "faces" uses the centre crop as well; KeepFaces below is what sets it apart from "auto".
    s.Crop = crop == "none" ? TTemplateCrop::DontChange : TTemplateCrop::AutoCentre;
    s.KeepFaces = crop == "faces";
    if (s.KeepFaces)
        RequireFaceFinder();
    static const std::map<std::string, TLayoutProcessing> processings = {
        {"no", TLayoutProcessing::No},          {"halo", TLayoutProcessing::HaloEffect}, {"oval", TLayoutProcessing::OvalShape},
        {"blur", TLayoutProcessing::BlurEdges}, {"round", TLayoutProcessing::RoundCorners}, {"button", TLayoutProcessing::ButtonEffect}};
    const auto p = processings.find(a.Get("--processing", "no"));
    if (p == processings.end())
        throw TUsage("--processing takes no, halo, oval, blur, round or button");
    s.Processing = p->second;
    return s;
}

int Template(const TArgs& a)
{
    const std::string type = a.Get("--type", "layout"), orientation = a.Get("--orientation", "landscape");
    if (type != "layout" && type != "collage")
        throw TUsage("--type takes layout or collage");
    if (orientation != "landscape" && orientation != "portrait")
        throw TUsage("--orientation takes landscape or portrait");
    const bool collage = type == "collage", portrait = orientation == "portrait";
    const int dpi = DpiOption(a, TDocument::kDefaultResolution);
    const TPdfSettings pdf = PdfOptions(a);
    const std::string data = DataFolder(a);
    // Handled before the output and photos are asked for, because a listing needs neither.
    if (a.Has("--list")) {
        std::printf("pages (--size):");
        for (int i = 0; i < int(std::size(kCollageSizes)); ++i) {
            int w = 0, h = 0;
            CollagePageSize(i, portrait, w, h);
            std::printf("%s %d: %d x %d", i ? "," : "", i, w, h);
        }
        std::printf("\n");
        // Templates are numbered from 0 without gaps; the first number with no file ends the list.
        for (int n = 0;; ++n) {
            const std::string path = TemplateFilePath(data, collage, portrait, n);
            if (!fs::exists(path))
                break;
            TTemplate t;
            try {
                t = ReadTemplateFile(path);
            } catch (const Error& e) {
                // A damaged template takes its line in the list and does not stop it, so the
                // numbers of those after it stay right for --template.
                std::printf("%d: cannot be read (%s)\n", n, e.what());
                continue;
            }
            std::printf("%d: %s, %s, page %d x %d\n", n, Count(int(t.Slots.size()), "slot").c_str(),
                        Count(t.PhotoSlotCount(), "photo").c_str(), t.X, t.Y);
        }
        return kDone;
    }
    const std::string out = Output(a);
    const int size = a.Has("--size") ? ToInt(a.Get("--size"), "--size", 0, kLastSize) : 4;
    // 9999 merely bounds the number; whether such a template exists is tested by its file below.
    const int position = a.Has("--template") ? ToInt(a.Get("--template"), "--template", 0, 9999) : 0;
    const std::string path = TemplateFilePath(data, collage, portrait, position);
    if (!fs::exists(path))
        throw Error("there is no template " + std::to_string(position) + " (" + path + ")", TErrorSide::Reading);
    CheckOutput(out);
    TTemplate t;
    Reading([&] { t = ReadTemplateFile(path); });
    const TTemplateApplySettings s = TemplateSettings(a, data, collage);
    if (a.positional.empty())
        throw TUsage("template takes photos or folders");
    const std::vector<std::string> files = PhotoList(a.positional);
    // As the wizard's photos chosen one by one: the photo slots take the photos in turn.
    std::vector<std::string> photos;
    // The result runs parallel to the template's slots: photos[i] belongs to t.Slots[i], which the
    // loop below relies on.
    Reading([&] { photos = PhotoSlotList(t, files, "the photos given"); });
    // The last photo fills the photo slots left over: say so when a photo goes into two slots.
    std::map<std::string, int> uses;
    bool repeats = false;
    // With files a and b and three photo slots the list is a, b, b: the second b raises its count
    // to 2 and sets `repeats`. Slots that take no photo are passed over, so what stands in their
    // places does not count.
    for (size_t i = 0; i < photos.size(); ++i)
        if (t.Slots[i].IsPhoto())
            repeats |= ++uses[photos[i]] > 1;
    const int slots = t.PhotoSlotCount();
    if (repeats)
        std::fprintf(stderr, "tessaria-cli: %s, %s: photos repeat (the photo slots take the photos in turn, then the last one)\n",
                     Count(slots, "slot").c_str(), Count(int(files.size()), "photo").c_str());
    TDocument doc;
    CreatePage(doc, size, portrait);
    TProgress progress(!a.Has("--quiet"));
    TTemplateHost host;
    // Both numbers are halved for display: with a total of 8, steps 1 and 2 show 1/4, and steps 3
    // and 4 show 2/4. The lambda refers to `progress`, which therefore has to be declared before
    // the host.
    host.Step = [&](int done, int total) { progress.Show("slot", (done + 1) / 2, total / 2); };
    Reading([&] { ApplyCollageTemplate(doc, t, photos, s, host, LoadPicture); });
    doc.Resolution = dpi;
    WriteOutput(doc, out, 70, "auto", pdf);
    return kDone;
}


// A file name with one printf number in it ("page-%02d.jpg"): the name for page `n`.
std::string NumberedName(const std::string& pattern, int n)
{
    // Copies the pattern and replaces %d, with up to three digits before the d, by n. For
    // "page-%02d.jpg" and 7 the percent sign is at position 5, the format grows to "%02d", "07" is
    // added, and copying goes on at ".jpg".
    std::string out;
    char buf[32];
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        size_t j = i + 1;
        std::string format = "%";
        // Stops at three digits. The format is put together from a percent sign, digits and a d
        // alone, so other conversions in a file name never reach snprintf.
        while (j < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[j])) != 0) && format.size() < 4)
            format += pattern[j++];
        if (j < pattern.size() && pattern[j] == 'd') {
            std::snprintf(buf, sizeof buf, (format + "d").c_str(), n);
            out += buf;
            i = j;
        } else {
            // Not a number, so the percent sign is kept as text and the characters after it are
            // copied by the following rounds.
            out += '%';
        }
    }
    return out;
}

// Two page numbers must give two names: "page.jpg" gives the same one twice, and each page would
// replace the one before it.
bool HasNumber(const std::string& pattern) { return NumberedName(pattern, 1) != NumberedName(pattern, 2); }

int Book(const TArgs& a)
{
    const std::string out = Output(a);
    std::string type = a.Get("--type", "layout"), orientation = Lower(a.Get("--orientation", "landscape"));
    if (type != "layout" && type != "collage")
        throw TUsage("--type takes layout or collage");
    // The templates' own folder names for the orientations are taken too.
    if (orientation == "album")
        orientation = "landscape";
    if (orientation == "book")
        orientation = "portrait";
    if (orientation != "landscape" && orientation != "portrait")
        throw TUsage("--orientation takes landscape or portrait (album or book)");
    TBookSettings book;
    book.Collage = type == "collage";
    book.Portrait = orientation == "portrait";
    const std::string list = a.Get("--templates", "all");
    if (list != "all") {
        size_t at = 0;
        // The <= lets an empty last piece through to ToInt, which refuses it, so "1,4," is an
        // error and not silently "1,4". The order given and any repeats are kept.
        while (at <= list.size()) {
            const size_t comma = list.find(',', at);
            const std::string one = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            book.Templates.push_back(ToInt(one, "--templates", 0, 9999));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
    }
    if (a.Has("--seed")) {
        // Giving a seed is what turns the random choice on; without one the templates are used in
        // turn.
        book.Shuffle = true;
        book.Seed = ToSeed(a.Get("--seed"));
    }
    // Pages made for print: A4 at 300 dpi unless a size is given.
    const int size = a.Has("--size") ? ToInt(a.Get("--size"), "--size", 0, kLastSize) : kPrintPageSize;
    const int dpi = DpiOption(a, TDocument::kDefaultResolution);
    TPdfSettings pdf = PdfOptions(a);
    // Needed for the PDF branch, which hands these settings straight to WritePdfPages and does not
    // pass through WriteOutput.
    pdf.Dpi = dpi;
    const bool toPdf = IsPdf(out);
    if (!toPdf && !HasNumber(out))
        throw TUsage("a book is one PDF (-o book.pdf) or numbered files (-o page-%02d.jpg or .tsa)");
    // A PDF name is used literally, while for numbered files the name of page 1 is tested in place
    // of the pattern.
    if (toPdf)
        CheckOutput(out);
    else
        CheckOutput(NumberedName(out, 1)); // a quick answer before the photos are read
    const std::string data = DataFolder(a);
    const TTemplateApplySettings s = TemplateSettings(a, data, book.Collage);
    if (a.positional.empty())
        throw TUsage("book takes photos or folders");
    const std::vector<std::string> files = PhotoList(a.positional);
    std::vector<TBookPage> pages;
    // The whole book is planned before a page is made, because the number of pages is needed for
    // the output checks, the progress and the PDF.
    Reading([&] { pages = PlanBook(data, files, book); });
    const int count = int(pages.size());
    // Every page's file is checked before the first is written (a pattern may name folders).
    if (!toPdf)
        for (int i = 1; i <= count; ++i)
            CheckOutput(NumberedName(out, i));
    TProgress progress(!a.Has("--quiet"));
    // Page i as the wizard makes it from its template and photos.
    auto makePage = [&](int i, TDocument& doc) {
        // i counts from 0, as the index into `pages`; the progress and the file names count from
        // 1.
        progress.Show("page", i + 1, count);
        CreatePage(doc, size, book.Portrait);
        TTemplateHost host;
        Reading([&] { ApplyCollageTemplate(doc, pages[size_t(i)].Layout, pages[size_t(i)].Photos, s, host, LoadPicture); });
        doc.Resolution = dpi;
    };
    if (toPdf) {
        // A page's photos are read inside the writing: their errors keep their reading side.
        Writing([&] {
            // Each page is built when its turn comes, in a document that ends with the callback,
            // so the layered pages are not all held in memory together.
            WritePdfPages(out, count, [&](int i) {
                TDocument doc;
                makePage(i, doc);
                // Flattens the layers first, then hands the picture over by a move; returning the
                // member without std::move would copy it.
                doc.BuildFlatImage();
                return std::move(doc.FlatImage);
            }, pdf);
        });
    } else {
        for (int i = 0; i < count; ++i) {
            // A new document for each page, since WriteOutput uses up the one it is given. If a
            // page fails, the files of the pages before it remain.
            TDocument doc;
            makePage(i, doc);
            WriteOutput(doc, NumberedName(out, i + 1), 90, "auto", pdf);
        }
    }
    if (!a.Has("--quiet"))
        std::fprintf(stderr, "tessaria-cli: %s from %s\n", Count(count, "page").c_str(), Count(int(files.size()), "photo").c_str());
    return kDone;
}

} // namespace

// Runs one command and turns each standard exception into a message on the standard error and an
// exit status, so that main can still check the standard output afterwards.
int RunCommand(int argc, char** argv)
{
    // Set before any command can open or save a project.
    UseEditingBlocks(); // projects keep their live layers' recipes
    TArgs args;
    try {
        args = Parse(argc, argv);
        // Answered without a command word, but after Parse, so an unknown option on the same line
        // is still reported first.
        if (args.Has("--version")) {
            std::printf("tessaria-cli %s\n", TESSARIA_VERSION);
            return kDone;
        }
        if (args.command.empty() || args.command == "help") {
            // Help that was asked for goes to the standard output with status 0; a missing command
            // is a usage error.
            if (args.Has("--help") || args.command == "help") {
                std::fputs(kHelp, stdout);
                return kDone;
            }
            throw TUsage("no command given");
        }
        // Comes before CheckOptionsOf, so help is given even when the other options do not suit
        // the command. An unknown command word gets the general help.
        if (args.Has("--help")) {
            const auto it = kCommandHelp.find(args.command);
            std::fputs(it != kCommandHelp.end() ? it->second.c_str() : kHelp, stdout);
            return kDone;
        }
        CheckOptionsOf(args);
        if (args.command == "info")
            return Info(args);
        if (args.command == "export")
            return Export(args);
        if (args.command == "auto")
            return Auto(args);
        if (args.command == "template")
            return Template(args);
        if (args.command == "book")
            return Book(args);
        // CheckOptionsOf lets unknown commands pass, so this is where they are reported.
        throw TUsage("unknown command '" + args.command + "'");
    } catch (const TUsage& e) {
        // TUsage derives from std::runtime_error, so its handler must stand before the one for
        // std::exception, which would otherwise take it and return 3.
        std::fprintf(stderr, "tessaria-cli: %s\n%s\n", e.what(), kUsageLine);
        return kUsage;
    } catch (const Error& e) {
        std::fprintf(stderr, "tessaria-cli: %s\n", e.what());
        return ExitStatus(e);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tessaria-cli: there is not enough memory\n");
        return kBadInput;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessaria-cli: %s\n", e.what());
        return kBadInput;
    }
}

int main(int argc, char** argv)
{
    // A closed standard output would let the first file opened take its number (and receive
    // what is printed); /dev/full stands in, so that printing fails as it should.
    const bool stdoutClosed = ::fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF;
    if (stdoutClosed) {
        // open returns the lowest free number. Usually that is the closed standard output itself
        // and nothing more is needed; if the standard input is closed too, it is 0 and has to be
        // duplicated onto 1.
        const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (fd >= 0 && fd != STDOUT_FILENO) {
            ::dup2(fd, STDOUT_FILENO);
            ::close(fd);
        }
    }
    const int status = RunCommand(argc, argv);
    // What was printed must have reached its reader: a full disk or a closed stream is a failure.
    errno = 0;
    // Output is buffered, so a failure may show up only at this flush, while ferror remembers one
    // from an earlier write. errno was cleared just before, so that a leftover value is not given
    // as the reason.
    const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
    // Saved at once, because later library calls may change errno.
    const int why = errno;
    // A command that has already failed keeps its own status. "info" with its output sent to a
    // full disk does its work, fails at the flush and ends with 4.
    if (lost && status == kDone) {
        std::fprintf(stderr, "tessaria-cli: cannot write the standard output: %s\n",
                     stdoutClosed ? "it is closed" : why ? std::strerror(why) : "a write failed");
        return kBadOutput;
    }
    return status;
}
