// The core's layers, read from its sources: no Qt header anywhere in it, and a module includes
// only raster/, common/, itself and the modules before it in the order below. Nothing outside the
// core's history/ (and the document that holds them) writes the undo and redo snapshots, the
// window and the command line included, and the history's internals stay in it. The window tells
// of failures through ShowError alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kOrder = {"raster",      "common",      "codecs",  "document", "history",
                                         "edit",        "files",       "backgrounds", "decorations", "effects",
                                         "captions",    "create",      "recipes"};

std::string Text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<fs::path> SourceFiles(const char* folder = "core")
{
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(TESSARIA_SOURCE_DIR) / "src" / folder))
        if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
            out.push_back(e.path());
    return out;
}

TEST(Layering, EachCoreModuleIncludesOnlyTheModulesBeforeIt)
{
    std::map<std::string, size_t> rank;
    for (size_t i = 0; i < kOrder.size(); ++i)
        rank[kOrder[i]] = i;
    const std::regex include("#include \"([a-z]+)/[^\"]+\"");
    const std::vector<fs::path> files = SourceFiles();
    ASSERT_GT(files.size(), 50u) << "the core's sources are found";
    for (const fs::path& f : files) {
        const std::string module = f.parent_path().filename().string();
        const auto own = rank.find(module);
        ASSERT_NE(own, rank.end()) << "a module missing from the order: " << module;
        const std::string text = Text(f);
        EXPECT_EQ(text.find("#include <Q"), std::string::npos) << f << ": the core includes no Qt header";
        for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
            const std::string other = (*it)[1];
            const auto r = rank.find(other);
            if (r == rank.end() || other == "raster" || other == "common")
                continue;
            EXPECT_LE(r->second, own->second) << f.filename() << " (" << module << ") includes " << other << ", a module above it";
        }
    }
}

TEST(Layering, OnlyTheHistoryWritesTheSnapshots)
{
    // An assignment to doc.Undo or doc.Redo (or one of their fields) outside history/: the
    // document's own reset and the history are the places that own them.
    const std::regex write(R"(\b(doc|m_doc|work|d)\s*\.\s*(Undo|Redo)(\.[A-Za-z]+)?\s*=[^=])");
    std::vector<fs::path> files = SourceFiles();
    for (const char* other : {"app", "cli"}) {
        const std::vector<fs::path> more = SourceFiles(other);
        files.insert(files.end(), more.begin(), more.end());
    }
    for (const fs::path& f : files) {
        const std::string module = f.parent_path().filename().string();
        if (f.string().find("/src/core/") != std::string::npos && (module == "history" || module == "document"))
            continue;
        const std::string text = Text(f);
        std::smatch m;
        std::string::const_iterator from = text.begin();
        while (std::regex_search(from, text.end(), m, write)) {
            ADD_FAILURE() << f.filename() << " writes " << m.str();
            from = m.suffix().first;
        }
    }
}

// The history's internals (how a recording enters the stack) are included by history/ alone.
TEST(Layering, TheHistorysInternalsStayInIt)
{
    std::vector<fs::path> files = SourceFiles();
    for (const char* other : {"app", "cli"}) {
        const std::vector<fs::path> more = SourceFiles(other);
        files.insert(files.end(), more.begin(), more.end());
    }
    int inside = 0;
    for (const fs::path& f : files) {
        const bool mine = f.string().find("/src/core/history/") != std::string::npos;
        const bool includes = Text(f).find("#include \"history/HistoryInternal.h\"") != std::string::npos;
        if (mine)
            inside += includes;
        else
            EXPECT_FALSE(includes) << f.filename() << " includes the history's internals";
    }
    EXPECT_EQ(inside, 2) << "History.cpp and Steps.cpp share them";
}

// The house order of includes (.clang-format; scripts/sort-includes applies it): each run of
// includes is the file's own header, then the project's, Qt's, C and other libraries', and the
// C++ library's headers, each group sorted, one blank line between groups.
int IncludeGroup(const std::string& name, const std::string& ownStem)
{
    if (!ownStem.empty() && name[0] == '"') {
        std::string stem = fs::path(name.substr(1, name.size() - 2)).stem().string();
        std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (stem == ownStem)
            return 0;
    }
    if (name[0] == '"')
        return 1;
    if (name.rfind("<Qt", 0) == 0)
        return 2;
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".h>") == 0 ? 3 : 4;
}

TEST(Layering, IncludesAreInTheHouseOrder)
{
    std::vector<fs::path> files;
    for (const char* folder : {"core", "app", "cli", "faces", "metafile"}) {
        const std::vector<fs::path> more = SourceFiles(folder);
        files.insert(files.end(), more.begin(), more.end());
    }
    for (const char* folder : {"tests", "bench"})
        for (const auto& e : fs::recursive_directory_iterator(fs::path(TESSARIA_SOURCE_DIR) / folder))
            if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
                files.push_back(e.path());
    const std::regex include(R"(^#include\s*([<"][^>"]+[>"]).*$)");
    for (const fs::path& f : files) {
        std::string ownStem = f.extension() == ".cpp" ? f.stem().string() : std::string();
        std::transform(ownStem.begin(), ownStem.end(), ownStem.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        std::istringstream in(Text(f));
        std::string line, last;
        int lastGroup = -1, number = 0;
        bool blank = false;
        while (std::getline(in, line)) {
            ++number;
            std::smatch m;
            if (std::regex_match(line, m, include)) {
                const std::string name = m[1];
                const int g = IncludeGroup(name, ownStem);
                if (lastGroup >= 0) {
                    const bool inOrder = g > lastGroup ? blank : g == lastGroup && !blank && last < name;
                    EXPECT_TRUE(inOrder) << f.filename().string() << ":" << number << " " << name << " after " << last
                                         << " (scripts/sort-includes puts them in order)";
                }
                lastGroup = g;
                last = name;
                blank = false;
            } else if (line.empty() && lastGroup >= 0) {
                blank = true;
            } else {
                lastGroup = -1; // the run of includes ends
                blank = false;
            }
        }
    }
}

// A critical box anywhere in the window but ShowError's own header is a failure told another way.
TEST(Layering, TheWindowShowsErrorsThroughShowError)
{
    for (const fs::path& f : SourceFiles("app")) {
        if (f.filename() == "Messages.h")
            continue;
        const std::string text = Text(f);
        EXPECT_EQ(text.find("QMessageBox::critical"), std::string::npos) << f.filename() << " shows an error itself";
    }
}

} // namespace
