/*
 * Turns small pieces of saved state into values and back: colours, the view background, a binary
 * window record, and the list of recent files. Bad input does not throw here: a parser falls back
 * to a default value, an empty list or no colour. The view background text goes through the colour
 * conversions, which share one name table in both directions. List text is split into lines and
 * stripped of overlong ones, the form in which TRecentList::Load takes it.
 */
#include "files/Settings.h"

#include "common/AtomicFile.h"
#include "common/Error.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace tessaria {

namespace {

// Plain values hold red in the low byte and blue in the third, so clRed is 0x0000FF. A top byte of
// 0xFF marks a system colour whose low byte is an index, not a shade.
struct NamedColor {
    const char* name;
    uint32_t value;
};

// The named colours of the classic colour-to-text conversion, and the common system colours.
constexpr NamedColor kNamedColors[] = {
    {"clBlack", 0x000000},     {"clMaroon", 0x000080},   {"clGreen", 0x008000},   {"clOlive", 0x008080},
    {"clNavy", 0x800000},      {"clPurple", 0x800080},   {"clTeal", 0x808000},    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},    {"clRed", 0x0000FF},      {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},      {"clFuchsia", 0xFF00FF},  {"clAqua", 0xFFFF00},    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF},   {"clMedGray", 0xA4A0A0},
    {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001}, {"clActiveCaption", 0xFF000002},
    {"clWindow", 0xFF000005},  {"clWindowText", 0xFF000008}, {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010}, {"clGrayText", 0xFF000011}, {"clBtnText", 0xFF000012},
    {"clBtnHighlight", 0xFF000014}, {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E},
};

// Default RGB values of the system colours above, by index.
uint32_t SystemColorRgb(uint32_t index)
{
    switch (index) {
    case 0x00: return 0xC8C8C8; // scroll bar
    case 0x01: return 0x000000; // desktop
    case 0x02: return 0xD1B499; // active caption
    case 0x05: return 0xFFFFFF; // window
    case 0x08: return 0x000000; // window text
    case 0x0D: return 0xD77800; // highlight
    case 0x0E: return 0xFFFFFF; // highlight text
    case 0x0F: return 0xF0F0F0; // button face
    case 0x10: return 0xA0A0A0; // button shadow
    case 0x11: return 0x6D6D6D; // grey text
    case 0x12: return 0x000000; // button text
    case 0x14: return 0xFFFFFF; // button highlight
    // An index without a case of its own, such as 0x03, comes out mid grey.
    default: return 0x808080;
    }
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    // Equal lengths are settled first, which keeps b[i] inside the string in the loop below.
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int32_t ReadI32(const uint8_t* p)
{
    // Assembled byte by byte, so the result does not depend on the machine's byte order or on the
    // alignment of p.
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

} // namespace

// Names win over numbers: 0x0000FF gives "clRed", while 0x123456 has no name and gives
// "$00123456". StringToColor reads both forms back to the same value.
std::string ColorToString(uint32_t winColor)
{
    for (const auto& c : kNamedColors)
        if (c.value == winColor)
            return c.name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%08X", winColor);
    return buf;
}

// Accepts a name in any letter case, hex after "$" or "0x", or decimal, the numbers with an
// optional leading minus. The whole text must match; a stray space or a prefix without digits
// gives nullopt.
std::optional<uint32_t> StringToColor(const std::string& text)
{
    for (const auto& c : kNamedColors)
        if (EqualsNoCase(text, c.name))
            return c.value;
    if (text.empty())
        return std::nullopt;
    uint64_t v = 0;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i < text.size() && (text[i] == '$' || (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')))) {
        i += text[i] == '$' ? 1 : 2;
        if (i >= text.size())
            return std::nullopt;
        for (; i < text.size(); ++i) {
            const int d = std::isxdigit(static_cast<unsigned char>(text[i]))
                              ? (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : (std::tolower(text[i]) - 'a' + 10))
                              : -1;
            // Tested before each multiplication, so v stays far below the 64-bit limit however
            // many digits follow. A value that passes 32 bits on the last digit is caught after
            // the loop.
            if (d < 0 || v > 0xFFFFFFFFull)
                return std::nullopt;
            v = v * 16 + static_cast<uint64_t>(d);
        }
    } else {
        if (i >= text.size())
            return std::nullopt;
        for (; i < text.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])) || v > 0xFFFFFFFFull)
                return std::nullopt;
            v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        }
    }
    if (v > 0xFFFFFFFFull)
        return std::nullopt;
    const auto u = static_cast<uint32_t>(v);
    // Negation wraps to 32 bits, so system colours can be written as signed decimals: "-16777201"
    // becomes 0xFF00000F, clBtnFace.
    return negative ? static_cast<uint32_t>(-static_cast<int64_t>(u)) : u;
}

uint32_t ResolveSystemColor(uint32_t winColor)
{
    // 0xFF00000F is looked up as index 0x0F and gives 0xF0F0F0; any other top byte is simply
    // dropped.
    if ((winColor & 0xFF000000u) == 0xFF000000u)
        return SystemColorRgb(winColor & 0xFF);
    return winColor & 0xFFFFFF;
}

TViewBackground ParseViewAtp(const std::string& content)
{
    TViewBackground bg;
    std::string line = content.substr(0, content.find_first_of("\r\n"));
    if (line.size() > 30)
        line.resize(30);
    // The default background serves both for "CHESS" and for text that is no colour; only a parsed
    // colour clears Chess.
    if (line == "CHESS")
        return bg;
    if (auto c = StringToColor(line)) {
        bg.Chess = false;
        bg.Color = *c;
    }
    return bg;
}

std::string FormatViewAtp(const TViewBackground& bg)
{
    std::string s = bg.Chess ? "CHESS" : ColorToString(bg.Color);
    if (s.size() > 30)
        s.resize(30);
    return s;
}

// Byte 0 is the state, bytes 1 to 3 are kept as they are, then five little-endian integers start
// at byte 4. A record of the wrong size returns before Valid is set, so callers can tell it from a
// real one.
TFormPlacement ParseFormRecord(const std::vector<uint8_t>& b)
{
    TFormPlacement p;
    if (b.size() != kFormRecordSize)
        return p;
    p.State = b[0] <= 2 ? static_cast<TWindowState>(b[0]) : TWindowState::Normal;
    p.Reserved = {b[1], b[2], b[3]};
    p.Left = ReadI32(&b[4]);
    p.Top = ReadI32(&b[8]);
    p.Width = ReadI32(&b[12]);
    p.Height = ReadI32(&b[16]);
    // Anything but 1 is read as 2, so later code meets just these two values.
    p.PanelSide = ReadI32(&b[20]) == 1 ? 1 : 2;
    p.Valid = true;
    return p;
}

std::vector<uint8_t> FormatFormRecord(const TFormPlacement& p)
{
    std::vector<uint8_t> v(kFormRecordSize, 0);
    v[0] = static_cast<uint8_t>(p.State);
    v[1] = p.Reserved[0];
    v[2] = p.Reserved[1];
    v[3] = p.Reserved[2];
    const int32_t fields[5] = {p.Left, p.Top, p.Width, p.Height, p.PanelSide};
    // Field f starts at byte 4 + 4 * f, which puts PanelSide at 20, matching ParseFormRecord. The
    // unsigned cast lets negative coordinates shift out in two's complement.
    for (int f = 0; f < 5; ++f)
        for (int i = 0; i < 4; ++i)
            v[4 + 4 * f + i] = static_cast<uint8_t>(static_cast<uint32_t>(fields[f]) >> (8 * i));
    return v;
}

void TRecentList::Load(const std::vector<std::string>& lines)
{
    m_entries.clear();
    m_current = -1;
    // A first line of "Clear" discards the whole list. Blank lines are skipped without counting
    // towards kMaxRecent.
    if (!lines.empty() && lines[0] != "Clear") {
        for (const auto& l : lines) {
            if (static_cast<int>(m_entries.size()) == kMaxRecent)
                break;
            if (!l.empty())
                m_entries.push_back(l);
        }
    }
    // After loading, the list holds at least one entry; AddRecent relies on a lone placeholder to
    // know that nothing real is listed.
    if (m_entries.empty())
        m_entries.push_back(kRecentPlaceholder);
}

bool TRecentList::Contains(const std::string& path) const
{
    for (const auto& e : m_entries)
        if (e == path)
            return true;
    return false;
}

bool TRecentList::IsPlaceholder(int index) const
{
    return index >= 0 && index < Count() && m_entries[static_cast<size_t>(index)] == kRecentPlaceholder;
}

void TRecentList::AddRecent(const std::string& path)
{
    // A listed path keeps its position and m_current stays unchanged. The comparison is exact,
    // including letter case.
    if (Contains(path))
        return;
    if (m_entries.size() == 1 && m_entries[0] == kRecentPlaceholder) {
        m_entries[0] = path;
    } else {
        // The oldest entry sits at the back, so it makes room before the new path goes in front.
        if (static_cast<int>(m_entries.size()) == kMaxRecent)
            m_entries.pop_back();
        m_entries.insert(m_entries.begin(), path);
    }
    m_current = 0;
}

std::array<std::string, 4> TRecentList::LinkCaptions() const
{
    std::array<std::string, 4> out;
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = i < Count() && !IsPlaceholder(i) ? FileNameOf(m_entries[static_cast<size_t>(i)])
                                                                        : std::string(kRecentPlaceholder);
    return out;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "" and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
        }
    }
    // A final line needs no line break, and a break at the end adds no empty line.
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

std::vector<std::string> ListFileLines(const std::string& text)
{
    std::vector<std::string> lines = SplitLines(text);
    // Overlong lines are dropped whole, since a shortened path would name a different file.
    std::erase_if(lines, [](const std::string& l) { return l.size() > kMaxListLine; });
    return lines;
}

std::vector<std::string> ReadListFile(const std::string& path)
{
    try {
        const std::vector<uint8_t> bytes = ReadWholeFile(path, kMaxListFileBytes);
        return ListFileLines(std::string(bytes.begin(), bytes.end()));
    } catch (const Error&) {
        return {};
    }
}

TScreenRect FitWindowToScreen(TScreenRect w, const TScreenRect& a)
{
    if (a.Width <= 0 || a.Height <= 0)
        return w;
    w.Width = std::clamp(w.Width, 1, a.Width);
    w.Height = std::clamp(w.Height, 1, a.Height);
    // The size is clamped first, so the upper bound here cannot fall below a.Left, as std::clamp
    // requires. On an area from 0 to 1920, a window 800 wide at 1800 moves to 1120.
    w.Left = std::clamp(w.Left, a.Left, a.Left + a.Width - w.Width);
    w.Top = std::clamp(w.Top, a.Top, a.Top + a.Height - w.Height);
    return w;
}

// The last line gets its CR LF too, which SplitLines reads back without an extra entry.
std::string JoinLinesCrLf(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

} // namespace tessaria
