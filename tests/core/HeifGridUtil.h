// Builds tiled ("grid") HEIF/AVIF files for tests and fuzz seeds: the tiles reuse the coded
// picture and the decoder set-up of a one-picture file that libheif wrote.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaria::test {

// Cuts the decoder configuration, colour box and coded data out of a one-picture file and wraps
// them in a newly written grid file, so nothing is encoded here. TileSourceFrom locates the pieces
// with FindBox and returns them in this struct; test Ok() before handing it to MakeHeifGrid, which
// does not. MakeHeifGrid fills payloads with Put and Put4cc, while Box and FullBox add headers
// from the inside out. Every tile item points at one stored copy of the coded data.
struct THeifTileSource {
    std::string Brand;               // "avif" or "heic"
    std::vector<uint8_t> ConfigBox;  // the whole av1C or hvcC box
    std::vector<uint8_t> ColourBox;  // the whole colr box (empty when there is none)
    std::vector<uint8_t> Coded;      // the picture's coded data
    uint32_t Width = 0, Height = 0;  // its size
    // ColourBox is not tested because a picture without one still makes a usable tile.
    bool Ok() const { return !ConfigBox.empty() && !Coded.empty(); }
};

namespace heifgrid {
inline uint32_t Be32(const std::vector<uint8_t>& d, size_t at)
{
    // The caller must ensure at + 3 is inside d. The casts keep a top byte of 0x80 or more from
    // being shifted into a signed int's sign bit.
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}
inline void Put(std::vector<uint8_t>& v, uint64_t x, int bytes)
{
    // Big-endian, keeping only the low `bytes` bytes: 0x4400 in 2 bytes gives 0x44, 0x00, and
    // higher bits are dropped silently.
    for (int i = bytes - 1; i >= 0; --i)
        v.push_back(uint8_t(x >> (8 * i)));
}
// Copies exactly four characters and no terminator, so t must hold at least four.
inline void Put4cc(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }
inline std::vector<uint8_t> Box(const char* type, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> b;
    // The size field counts its own 4 bytes and the type's 4, so a 4-byte payload gives 12.
    Put(b, payload.size() + 8, 4);
    Put4cc(b, type);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
inline std::vector<uint8_t> FullBox(const char* type, int version, int flags, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> p;
    // Version takes the top byte and flags the low 24 bits, so flags must stay below 0x1000000.
    Put(p, uint32_t(version) << 24 | uint32_t(flags), 4);
    p.insert(p.end(), payload.begin(), payload.end());
    return Box(type, p);
}
// Finds the box `type` anywhere in d[from, to) by walking boxes and the containers named.
inline bool FindBox(const std::vector<uint8_t>& d, size_t from, size_t to, const std::string& type, size_t& at,
                    size_t& size)
{
    while (from + 8 <= to) {
        const size_t n = Be32(d, from);
        // Sizes 0 (to the end) and 1 (64-bit size follows) also end the walk here as not found,
        // and every step forward is at least 8 bytes.
        if (n < 8 || from + n > to)
            return false;
        const std::string t(d.begin() + ptrdiff_t(from) + 4, d.begin() + ptrdiff_t(from) + 8);
        if (t == type) {
            at = from;
            size = n;
            return true;
        }
        // Offset of the first child: meta has 4 bytes of version and flags after its 8-byte
        // header, the other two have none. Other box types are stepped over whole.
        const size_t inner = t == "meta" ? 12 : (t == "iprp" || t == "ipco") ? 8 : 0;
        if (inner && FindBox(d, from + inner, from + n, type, at, size))
            return true;
        from += n;
    }
    return false;
}
} // namespace heifgrid

// The parts of a one-picture file libheif wrote without alpha (the coded data is the whole of
// mdat).
inline THeifTileSource TileSourceFrom(const std::vector<uint8_t>& file, bool avif, uint32_t w, uint32_t h)
{
    using namespace heifgrid;
    THeifTileSource s;
    s.Brand = avif ? "avif" : "heic";
    s.Width = w;
    s.Height = h;
    // Overwritten by each successful search and meaningful only inside its if; a box that isn't
    // found leaves its field empty.
    size_t at = 0, size = 0;
    if (FindBox(file, 0, file.size(), avif ? "av1C" : "hvcC", at, size))
        s.ConfigBox.assign(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + size));
    if (FindBox(file, 0, file.size(), "colr", at, size))
        s.ColourBox.assign(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + size));
    if (FindBox(file, 0, file.size(), "mdat", at, size))
        s.Coded.assign(file.begin() + ptrdiff_t(at + 8), file.begin() + ptrdiff_t(at + size));
    return s;
}

// A grid of rows x columns declaring outW x outH, whose `tiles` references all name a tile
// made of `src` (a sound grid has rows x columns of them, covering the size).
inline std::vector<uint8_t> MakeHeifGrid(const THeifTileSource& src, int rows, int columns, uint32_t outW,
                                         uint32_t outH, int tiles)
{
    using namespace heifgrid;
    const bool wide = outW > 0xFFFF || outH > 0xFFFF;
    // Rows and columns are stored less one in a byte, so each must be 1 to 256. The flag selects
    // 32-bit output sizes, making the descriptor 12 bytes instead of 8.
    std::vector<uint8_t> desc{0, uint8_t(wide ? 1 : 0), uint8_t(rows - 1), uint8_t(columns - 1)};
    Put(desc, outW, wide ? 4 : 2);
    Put(desc, outH, wide ? 4 : 2);
    const auto ftyp = [&] {
        std::vector<uint8_t> p;
        Put4cc(p, src.Brand.c_str());
        Put(p, 0, 4);
        Put4cc(p, src.Brand.c_str());
        Put4cc(p, "mif1");
        return Box("ftyp", p);
    }();
    const auto meta = [&](uint32_t mdatData) {
        std::vector<uint8_t> hdlr(4, 0);
        Put4cc(hdlr, "pict");
        hdlr.insert(hdlr.end(), 13, 0);
        std::vector<uint8_t> pitm;
        Put(pitm, 1, 2);
        std::vector<uint8_t> iinf;
        // Item 1 is the grid and items 2 to tiles + 1 are the tiles; the 2-byte ids limit how many
        // there can be.
        Put(iinf, uint64_t(1 + tiles), 2);
        for (int i = 0; i <= tiles; ++i) {
            std::vector<uint8_t> e;
            Put(e, uint64_t(1 + i), 2);
            Put(e, 0, 2);
            Put4cc(e, i == 0 ? "grid" : src.Brand == "avif" ? "av01" : "hvc1");
            e.push_back(0);
            const auto infe = FullBox("infe", 2, 0, e);
            iinf.insert(iinf.end(), infe.begin(), infe.end());
        }
        std::vector<uint8_t> dimg;
        Put(dimg, 1, 2);
        Put(dimg, uint64_t(tiles), 2);
        for (int i = 0; i < tiles; ++i)
            Put(dimg, uint64_t(2 + i), 2);
        std::vector<uint8_t> ispeOut, ispeTile;
        Put(ispeOut, outW, 4);
        Put(ispeOut, outH, 4);
        Put(ispeTile, src.Width, 4);
        Put(ispeTile, src.Height, 4);
        // Properties are numbered from 1 by their order here: grid size, decoder configuration,
        // tile size, colour. Colour comes last so that its absence renumbers nothing, but an empty
        // ConfigBox would shift the tile size to 2.
        std::vector<uint8_t> ipco = FullBox("ispe", 0, 0, ispeOut);
        ipco.insert(ipco.end(), src.ConfigBox.begin(), src.ConfigBox.end());
        const auto t = FullBox("ispe", 0, 0, ispeTile);
        ipco.insert(ipco.end(), t.begin(), t.end());
        const bool colour = !src.ColourBox.empty();
        ipco.insert(ipco.end(), src.ColourBox.begin(), src.ColourBox.end()); // property 4
        std::vector<uint8_t> ipma;
        Put(ipma, uint64_t(1 + tiles), 4);
        Put(ipma, 1, 2);
        if (colour)
            ipma.insert(ipma.end(), {2, 0x01, 0x04});
        else
            ipma.insert(ipma.end(), {1, 0x01});
        // Each entry is a count, then property numbers; the top bit marks one as essential, so
        // 0x82 is property 2, which a reader must understand to decode the tile.
        for (int i = 0; i < tiles; ++i) {
            Put(ipma, uint64_t(2 + i), 2);
            if (colour)
                ipma.insert(ipma.end(), {3, 0x82, 0x03, 0x04});
            else
                ipma.insert(ipma.end(), {2, 0x82, 0x03});
        }
        std::vector<uint8_t> iprp = Box("ipco", ipco);
        const auto m = FullBox("ipma", 0, 0, ipma);
        iprp.insert(iprp.end(), m.begin(), m.end());
        std::vector<uint8_t> iloc;
        // Each 4 gives the byte width of an extent's offset and length; the zeros mean no base
        // offset.
        Put(iloc, 0x4400, 2);
        Put(iloc, uint64_t(1 + tiles), 2);
        for (int i = 0; i <= tiles; ++i) {
            Put(iloc, uint64_t(1 + i), 2);
            Put(iloc, 0, 2);
            Put(iloc, 1, 2);
            Put(iloc, i == 0 ? mdatData : mdatData + uint32_t(desc.size()), 4);
            Put(iloc, i == 0 ? desc.size() : src.Coded.size(), 4);
        }
        std::vector<uint8_t> body;
        for (const auto& b : {FullBox("hdlr", 0, 0, hdlr), FullBox("pitm", 0, 0, pitm), FullBox("iinf", 0, 0, iinf),
                              FullBox("iref", 0, 0, Box("dimg", dimg)), Box("iprp", iprp), FullBox("iloc", 0, 0, iloc)})
            body.insert(body.end(), b.begin(), b.end());
        return FullBox("meta", 0, 0, body);
    };
    // The offsets in iloc depend on the size of meta itself. They have a fixed width, so a trial
    // build with 0 has the final size. With a 24-byte ftyp and a 400-byte meta, the descriptor
    // starts at 24 + 400 + 8 = 432 and, if 8 bytes long, the coded data at 440.
    const size_t metaSize = meta(0).size();
    std::vector<uint8_t> file = ftyp;
    const auto m = meta(uint32_t(ftyp.size() + metaSize + 8));
    file.insert(file.end(), m.begin(), m.end());
    // The descriptor must come first, as iloc places the coded data desc.size() bytes after it.
    std::vector<uint8_t> data = desc;
    data.insert(data.end(), src.Coded.begin(), src.Coded.end());
    const auto mdat = Box("mdat", data);
    file.insert(file.end(), mdat.begin(), mdat.end());
    return file;
}

} // namespace tessaria::test
