// The rules of opening, saving and exporting: which reader or writer a file name selects,
// the dialogs' filters, and the colour count the GIF options show.
#pragma once
#include "codecs/Picture.h"
#include "document/Document.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaria {

// What "Save" writes for the current file name's extension (compared case-sensitively).
enum class TSaveKind { None, Project, Bmp, Gif, Jpeg };
TSaveKind SaveKindForPath(const std::string& path);
// "Save" is enabled after opening a file with one of these extensions.
bool SaveEnabledForPath(const std::string& path);

// The save dialog's types, in filter-index order 1..6.
// The Save As types in the order of the dialog's filters; WebP and AVIF come after the others.
enum class TSaveAsType { Project = 1, Bmp = 2, Jpeg = 3, Gif = 4, Png = 5, Tiff = 6, Webp = 7, Avif = 8 };
const char* SaveAsExtension(TSaveAsType type);
// The file name "Save As..." writes: the name as typed plus the type's extension, unless the
// name already ends with that extension.
std::string SaveAsTarget(const std::string& typed, TSaveAsType type);

// Makes the document ready to be written as `type`: a picture type needs the flattened picture,
// which is built (deselecting); a project is written from its layers and builds nothing. The
// returned scope gives the flattened picture back when it ends.
[[nodiscard]] TFlatImageScope PrepareToWrite(TDocument& doc, TSaveAsType type);

// Writes the document as `type` to `path`: the project itself, or its flattened picture
// (doc.FlatImage, made by PrepareToWrite) with the JPEG quality or GIF depth given.
void WriteDocumentAs(const std::string& path, const TDocument& doc, TSaveAsType type, int jpegQuality,
                     TGifDepth gifDepth);

inline constexpr const char* kOpenFilter =
    "All supported formats|*.tsa;*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*png|GIF Image (*.gif)|*.gif|"
    "JPEG Image File (*.jpg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|"
    "Metafiles (*.wmf)|*.wmf|Tessaria (*.tsa)|*.tsa|PNG Image|*.png";
inline constexpr const char* kSaveFilter =
    "Tessaria (*.tsa)|*.tsa|Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg)|*.jpg|CompuServe GIF Image (*.gif)|*.gif|"
    "PNG Image (*.png)|*.png|TIFF Image (*.tif)|*.tif";
inline constexpr const char* kPictureFilter =
    "All supported formats|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png|GIF Image (*.gif)|*.gif|"
    "JPEG Image File (*.jpg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|"
    "Metafiles (*.wmf)|*.wmf|PNG Image|*.png";

// One entry of a "description|patterns|description|patterns" filter.
struct TFilterEntry {
    std::string Description;
    std::vector<std::string> Patterns;
};
std::vector<TFilterEntry> ParseFilter(const std::string& filter);

// Reads a project or picture into `doc` (which must be empty): by the extension, GIF files
// through the GIF reader and projects through the project reader; everything else through the
// general loader. Pictures that carry no alpha come out opaque. Throws Error naming the file.
void LoadDocumentFile(const std::string& path, TDocument& doc);
// A picture file's bytes as a document (what LoadDocumentFile makes of a picture): the picture as
// the canvas, no layers, the resolution PictureResolution gives. `path` names it in messages and
// tells a GIF by its extension.
void LoadPictureDocument(std::span<const uint8_t> data, const std::string& path, TDocument& doc);
// The resolution a picture's document takes: its own when it states one from 1 to 1600 dpi, else
// the default.
int PictureResolution(std::span<const uint8_t> data);

// Number of distinct colours (red, green, blue) of a picture.
int CountColors(const TBitmap32& bmp);
// GIF's "auto" depth: the fewest colours that keep every colour of the picture (2, 16, 256), else
// the quantiser's 256 from 24 bits.
TGifDepth GifAutoDepth(const TBitmap32& bmp);

// The picture types the loader reads beyond the first file dialogs' own list, each a description
// and its extensions; and every extension a photo is read by, lower case with the dot (".jpg").
// File dialogs, folder listings and the command line all take these.
struct TPictureType {
    const char* Description;
    std::vector<std::string> Extensions; // "tif", "tiff"
};
const std::vector<TPictureType>& FurtherPictureTypes();
const std::vector<std::string>& PhotoExtensions();
// The type a file is written as by its extension (any case): ".jpeg" is JPEG; none for another.
std::optional<TSaveAsType> SaveAsTypeOf(const std::string& path);

// The JPEG options' quality, one value shared by the box, the arrows and the gauge.
class TJpegQuality {
public:
    int Value() const { return m_value; }
    // Clamps to 1..100; returns the value taken.
    int Set(int v);
    // The number box's text: digits give a value (clamped); anything else keeps the value.
    int SetText(const std::string& text);

private:
    int m_value = 70;
};

} // namespace tessaria
