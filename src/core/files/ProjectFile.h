// The layered project file (.tsa): every content layer's picture, the canvas picture, one
// 108-byte record per layer, a list of block sizes and a trailer. The file is read from its
// end. The byte layout is described in docs/PROJECT_FORMAT.md and at the top of ProjectFile.cpp.
#pragma once
#include "common/AtomicFile.h"
#include "document/Document.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaria {

inline constexpr size_t kLayerRecordSize = 108;

// Editing data a module above keeps in a project (recipes/): written before the first picture
// stream, where the reader below never reads, and read back from there. Unset, projects are
// written and read as they always were.
struct TProjectExtras {
    std::vector<uint8_t> (*Encode)(const TDocument& doc) = nullptr;
    // Returns a note for the status bar ("" when there is nothing to say).
    std::string (*Read)(std::span<const uint8_t> leading, TDocument& doc) = nullptr;
};
void SetProjectExtras(const TProjectExtras& extras);

// The file's bytes for a document. The document is not changed.
std::vector<uint8_t> EncodeProject(const TDocument& doc);
// Writes the project through a temporary file, so a failure leaves an older file intact.
void WriteProject(const std::string& path, const TDocument& doc);

// Reads a project into `doc`, which must have no layers: the canvas is replaced and the content
// layers are appended in their stored order; the top content layer ends up selected. The editing
// data before the first picture stream, if any, is handed to the extras' reader, whose note goes
// into doc.OpenNote. Any
// inconsistency throws Error naming `name`; `doc` is then left in an unspecified state, so
// callers read into a fresh document and keep it only on success.
void ReadProject(std::span<const uint8_t> data, const std::string& name, TDocument& doc);
// The same from a mapped file, whose pages are given back as each picture is read: opening takes
// little more memory than the document it makes.
void ReadProject(const TMappedFile& file, const std::string& name, TDocument& doc);

} // namespace tessaria
