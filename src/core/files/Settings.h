// The settings files beside the program: the view background (View.atp), the window
// placement record (CForm.atp) and the recent collages (Dirs.lst), plus the recent list's rules.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaria {

// --- colours as text ---------------------------------------------------------------------
// A Windows colour value as the classic colour-to-text conversion writes it: a name such as
// "clGray" for the named colours, otherwise "$" and eight hex digits (00, blue, green, red).
std::string ColorToString(uint32_t winColor);
// The reverse: a colour name, "$hex" or a decimal number; nothing when the text is neither.
std::optional<uint32_t> StringToColor(const std::string& text);
// System colours (high byte 0xFF) resolved to their RGB value; other colours unchanged.
uint32_t ResolveSystemColor(uint32_t winColor);

inline constexpr uint32_t kClGray = 0x808080;

// --- View.atp ----------------------------------------------------------------------------
struct TViewBackground {
    bool Chess = true;
    uint32_t Color = kClGray; // Windows colour value
};
// Missing, empty or unreadable text gives the chess board with grey stored for later.
TViewBackground ParseViewAtp(const std::string& content);
std::string FormatViewAtp(const TViewBackground& bg);

// --- CForm.atp ---------------------------------------------------------------------------
enum class TWindowState : uint8_t { Normal = 0, Minimized = 1, Maximized = 2 };
struct TFormPlacement {
    TWindowState State = TWindowState::Normal;
    std::array<uint8_t, 3> Reserved{0, 0, 0};
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    int32_t PanelSide = 2; // 1 = left, 2 = right
    bool Valid = false;    // false: no usable record, the window is centred at its designed size
};
inline constexpr size_t kFormRecordSize = 24;
TFormPlacement ParseFormRecord(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FormatFormRecord(const TFormPlacement& p);

// --- Dirs.lst and the recent list ----------------------------------------------------------
inline constexpr const char* kRecentPlaceholder = "Empty";
inline constexpr int kMaxRecent = 5;

class TRecentList {
public:
    TRecentList() : m_entries{kRecentPlaceholder} {}
    // Reads Dirs.lst's lines: "Clear" first (or nothing) keeps the placeholder; else the
    // first five lines. Empty lines are skipped.
    void Load(const std::vector<std::string>& lines);
    // The lines to write back to Dirs.lst, head first (the placeholder unchanged).
    const std::vector<std::string>& Entries() const { return m_entries; }
    int Count() const { return static_cast<int>(m_entries.size()); }
    bool Contains(const std::string& path) const;
    // A path not yet listed becomes entry 0 and the current one; the oldest falls off past 5;
    // a sole placeholder is replaced.
    void AddRecent(const std::string& path);
    // The entry carrying the "current" mark, or -1.
    int Current() const { return m_current; }
    void SetCurrent(int index) { m_current = index; }
    bool IsPlaceholder(int index) const;
    // File names (no folder) of entries 0..3 for the start panel links; "Empty" where absent.
    std::array<std::string, 4> LinkCaptions() const;

private:
    std::vector<std::string> m_entries;
    int m_current = -1;
};

// Splits text into lines at CR LF, LF or CR.
std::vector<std::string> SplitLines(const std::string& text);

// The longest line a list file (recent collages, favourite folders) may hold; longer lines are
// left out, so a damaged or hostile file cannot fill the menus with megabytes of text.
inline constexpr size_t kMaxListLine = 4096;
// A list file larger than this is not read at all.
inline constexpr uint64_t kMaxListFileBytes = uint64_t(1) << 20;
// The lines of a list file: SplitLines without the lines longer than kMaxListLine.
std::vector<std::string> ListFileLines(const std::string& text);
// Reads a list file's lines; a missing, unreadable or oversized file gives no lines.
std::vector<std::string> ReadListFile(const std::string& path);

// A saved window rectangle made to fit the available screen area: shrunk to it when larger,
// then moved inside it.
struct TScreenRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};
TScreenRect FitWindowToScreen(TScreenRect window, const TScreenRect& available);
// Joins lines with CR LF after each.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

} // namespace tessaria
