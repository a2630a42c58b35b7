// A small reader of the HEIF/AVIF box structure, enough to check a tiled ("grid") picture
// against the size it declares before any decoder allocates for it.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace tessaria {

// What the file's primary picture is made of, as far as the boxes tell.
struct THeifGridInfo {
    bool IsGrid = false;
    int Rows = 0, Columns = 0;          // from the grid descriptor
    uint32_t OutputWidth = 0, OutputHeight = 0;
    int TileCount = 0;                  // the tiles the grid refers to
    uint32_t TileWidth = 0, TileHeight = 0; // the smallest tile (0 when a tile has no size)
};

// Reads the primary item and, when it is a grid, its descriptor and tiles. Damaged or
// unfamiliar structures give IsGrid = false (the decoder then judges the file).
THeifGridInfo ReadHeifGridInfo(std::span<const uint8_t> file);

// Empty when the grid is sound (or the picture is no grid); else why it is refused: the tiles do
// not match the rows and columns, or do not cover the size the picture declares.
std::string HeifGridProblem(const THeifGridInfo& g);

} // namespace tessaria
