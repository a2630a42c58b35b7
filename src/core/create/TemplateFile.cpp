/*
 * Turns template files in INI form into TTemplate values, and builds or checks the paths around
 * them. ParseTemplate first gathers the accepted lines into a map of sections, then picks the
 * known keys out of it, so the order of lines within a section matters only for a repeated key,
 * where the last one wins. Bad content is not reported: a missing key or a malformed number takes
 * its default, and a file that can't be read gives the same template as an empty one. An oversized
 * file, by contrast, raises an Error.
 */
#include "create/TemplateFile.h"

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "files/Settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace tessaria {

namespace {

std::string Lower(std::string s)
{
    // The unsigned char matters: tolower is undefined for the negative values a plain char can
    // hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    std::string v = s.substr(a, b - a);
    // One matching pair of quotes goes after the outer blanks, so blanks inside the quotes stay.
    // The size test keeps a lone quote from counting as both ends.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    return v;
}

using Sections = std::map<std::string, std::map<std::string, std::string>>;

std::optional<int> ToInt(const std::string& v)
{
    if (v.empty())
        return std::nullopt;
    size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
    if (i == v.size())
        return std::nullopt;
    long long x = 0;
    for (; i < v.size(); ++i) {
        // Tested before each digit is added: x is then at most 100000000, so the result is at most
        // 1000000009 and fits an int, while 1000000010 is refused.
        if (!std::isdigit(static_cast<unsigned char>(v[i])) || x > 100000000)
            return std::nullopt;
        x = x * 10 + (v[i] - '0');
    }
    return static_cast<int>(v[0] == '-' ? -x : x);
}

} // namespace

namespace {
// "main" and the slots "0" ... "30": the only sections a template is read for.
bool IsTemplateSection(const std::string& name)
{
    if (name == "main")
        return true;
    if (name.empty() || name.size() > 2 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // stoi gets one or two digits here, so it can't throw. A leading zero is refused because
    // ParseTemplate looks slots up by to_string, where "05" would never be found.
    return std::stoi(name) <= kMaxTemplateSlot && (name.size() == 1 || name[0] != '0');
}
} // namespace

TTemplate ParseTemplate(const std::string& text)
{
    Sections sections;
    std::string current;
    for (const std::string& raw : SplitLines(text)) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            current = Lower(line.substr(1, line.size() - 2));
            continue;
        }
        const auto eq = line.find('=');
        // Lines before the first section header are dropped as well, current still being empty.
        if (eq == std::string::npos || !IsTemplateSection(current))
            continue;
        sections[current][Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    auto str = [&](const std::string& sec, const char* key, const char* def) {
        auto s = sections.find(sec);
        if (s == sections.end())
            return std::string(def);
        auto k = s->second.find(key);
        // A key present with an empty value gives the empty string, not the default.
        return k == s->second.end() ? std::string(def) : k->second;
    };
    auto num = [&](const std::string& sec, const char* key, int def) {
        auto s = sections.find(sec);
        if (s == sections.end())
            return def;
        auto k = s->second.find(key);
        if (k == s->second.end())
            return def;
        return ToInt(k->second).value_or(def);
    };
    TTemplate t;
    t.X = num("main", "x", 1);
    t.Y = num("main", "y", 1);
    t.Back = str("main", "back", "no");
    t.Special = str("main", "special", "no");
    t.Color1 = str("main", "color1", "no");
    t.Color2 = str("main", "color2", "no");
    t.Spegrad = num("main", "spegrad", 1);
    for (int n = 0; n <= kMaxTemplateSlot; ++n) {
        const std::string sec = std::to_string(n);
        // The slots end at the first section whose x0 is missing, not a number or 7777 itself.
        // Sections 0, 1 and 3 thus give two slots, and a slot's index in Slots equals its section
        // number.
        if (num(sec, "x0", 7777) == 7777)
            break;
        TTemplateSlot s;
        s.X0 = num(sec, "x0", 1);
        s.Y0 = num(sec, "y0", 1);
        s.X1 = num(sec, "x1", 1);
        s.Y1 = num(sec, "y1", 1);
        s.Decor = str(sec, "decor", "no");
        s.Cover = str(sec, "cover", "no");
        s.Mask = str(sec, "mask", "no");
        s.Frame = str(sec, "frame", "no");
        s.Cont = str(sec, "cont", "no");
        s.Geometry = num(sec, "geometry", 100);
        s.Rotate = num(sec, "rotate", 950);
        s.Shadow = str(sec, "shadow", "no");
        s.Oreol = str(sec, "oreol", "no");
        t.Slots.push_back(s);
    }
    return t;
}

TTemplate ReadTemplateFile(const std::string& path)
{
    struct stat st {};
    // Checked outside the try below, which would catch the Error and return an empty template
    // instead.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMaxTemplateFileBytes)
        throw Error("The template file " + path + " is " + std::to_string(uint64_t(st.st_size)) +
                    " bytes long; a template file is at most " + std::to_string(kMaxTemplateFileBytes / 1024) +
                    " KB, so this one is not read.");
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadWholeFile(path, kMaxTemplateFileBytes);
    } catch (const Error&) {
        return ParseTemplate(std::string());
    }
    return ParseTemplate(std::string(bytes.begin(), bytes.end()));
}

std::string TemplateFilePath(const std::string& appFolder, bool collage, bool portrait, int position)
{
    // appFolder has to end with a slash, as none is added. Position 3 of the portrait layouts ends
    // in Templates/Compos/Book/3.ini.
    return appFolder + "Templates/" + (collage ? "Decos" : "Compos") + "/" + (portrait ? "Book" : "Album") + "/" +
           std::to_string(position) + ".ini";
}

bool IsPlainFileName(const std::string& name)
{
    // Two dots in a row are refused anywhere, even within a name such as a..b.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string SpecialPath(const std::string& special)
{
    std::string p = special;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.empty() && p[0] == '/')
        p.erase(0, 1);
    static const char* folders[] = {"Cards/Nature/", "Cards/Fantasy/", "Cards/Holiday/", "Cards/Abstro/", "Cards/Simple/",
                                    "Albums/"};
    for (const char* f : folders) {
        const std::string prefix = f;
        // What follows the folder must be a plain name: \Cards\Nature\a.jpg gives
        // Cards/Nature/a.jpg, while a file in a deeper folder gives the empty string. The
        // comparison is case-sensitive.
        if (p.compare(0, prefix.size(), prefix) == 0 && IsPlainFileName(p.substr(prefix.size())))
            return p;
    }
    return {};
}

} // namespace tessaria
