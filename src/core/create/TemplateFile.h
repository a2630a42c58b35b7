// Collage template files: an INI file with a "Main" section (page size and background) and one
// section per slot ("0", "1", ... up to "30") giving the slot's rectangle and decorations.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tessaria {

struct TTemplateSlot {
    int X0 = 1, Y0 = 1, X1 = 1, Y1 = 1;
    std::string Decor = "no", Cover = "no", Mask = "no", Frame = "no", Cont = "no";
    int Geometry = 100; // perspective preset, 100: none
    int Rotate = 950;   // rotation angle, 950: none
    std::string Shadow = "no", Oreol = "no";
    bool IsPhoto() const { return Decor == "no"; }
};

struct TTemplate {
    int X = 1, Y = 1;
    std::string Back = "no", Special = "no", Color1 = "no", Color2 = "no";
    int Spegrad = 1;
    std::vector<TTemplateSlot> Slots;
    // The slots that take a photo (the others hold a decoration).
    int PhotoSlotCount() const
    {
        int n = 0;
        for (const TTemplateSlot& s : Slots)
            n += s.IsPhoto() ? 1 : 0;
        return n;
    }
};

// A template is a short text: larger files are refused unread.
inline constexpr uint64_t kMaxTemplateFileBytes = 64 * 1024;
// Slots are the sections "0" ... "30".
inline constexpr int kMaxTemplateSlot = 30;

// Parses template text by the INI rules: sections and keys compared without case, values
// trimmed of blanks and enclosing quotes, missing or non-integer values give the defaults.
// Slots are the sections "0", "1", ... in order while their "x0" is an integer other than 7777.
TTemplate ParseTemplate(const std::string& text);
// Reads a template file; a missing file reads as an empty one; a file over
// kMaxTemplateFileBytes throws Error.
TTemplate ReadTemplateFile(const std::string& path);
// <appFolder>Templates/{Compos|Decos}/{Album|Book}/<n>.ini
std::string TemplateFilePath(const std::string& appFolder, bool collage, bool portrait, int position);
// A name read from a data file must be a plain file name: no separators, no "..".
bool IsPlainFileName(const std::string& name);
// The template's "special" path ("\Cards\Nature\x.jpg") as a relative path with '/'; empty
// when it is not one of the background folders followed by a plain file name.
std::string SpecialPath(const std::string& special);

} // namespace tessaria
