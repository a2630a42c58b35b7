// Box layout (ISO/IEC 14496-12 and 23008-12): each box is a 32-bit size and a four-character
// type (size 1: a 64-bit size follows; size 0: to the end of its parent). "meta" holds "pitm"
// (the primary item), "iinf" (item types), "iref" (references: a grid's tiles are its "dimg"
// references), "iprp" ("ipco" properties, "ipma" which item has which) and "iloc" (where each
// item's data lies: in the file, or in "idat" inside meta).
#include "codecs/HeifBoxes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace tessaria {

namespace {

// Bounds-checked big-endian reading of one box's payload.
class TReader {
public:
    // Holds a view and owns nothing, so the bytes must outlive the reader and every span taken
    // from it.
    TReader(std::span<const uint8_t> d) : m_d(d) {}
    bool Ok() const { return m_ok; }
    size_t Pos() const { return m_pos; }
    // Gives 0 once a read has failed, so nothing more can be taken after an error.
    size_t Left() const { return m_ok ? m_d.size() - m_pos : 0; }
    // A failure is sticky: this and every later read give 0, so callers can chain reads and test
    // Ok() once at the end. A width of 0 gives 0 and moves nothing, which serves for fields the
    // box leaves out; a width above 8 fails.
    uint64_t Get(int bytes)
    {
        if (!m_ok || bytes < 0 || bytes > 8 || Left() < size_t(bytes)) {
            m_ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | m_d[m_pos++];
        return v;
    }
    void Skip(size_t n)
    {
        if (Left() < n)
            m_ok = false;
        else
            m_pos += n;
    }
    std::span<const uint8_t> Rest() const { return m_ok ? m_d.subspan(m_pos) : std::span<const uint8_t>{}; }

private:
    std::span<const uint8_t> m_d;
    size_t m_pos = 0;
    bool m_ok = true;
};

struct TBox {
    uint32_t Type = 0;
    std::span<const uint8_t> Payload;
};

constexpr uint32_t FourCC(const char (&s)[5])
{
    // Each char goes through uint8_t first, so a negative char cannot spread its sign over the
    // higher bytes. "meta" becomes 0x6D657461.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// The boxes directly inside `d`; stops at the first damaged header.
std::vector<TBox> Boxes(std::span<const uint8_t> d)
{
    std::vector<TBox> out;
    size_t at = 0;
    // The subtraction cannot wrap, as each accepted size is at most what is left. The cap bounds
    // the list for input made of thousands of tiny boxes.
    while (d.size() - at >= 8 && out.size() < 10000) {
        TReader r(d.subspan(at));
        uint64_t size = r.Get(4);
        const uint32_t type = uint32_t(r.Get(4));
        size_t header = 8;
        if (size == 1) {
            size = r.Get(8);
            header = 16;
        } else if (size == 0) {
            size = d.size() - at;
        }
        // The size counts its own header. Refusing anything smaller keeps the payload length from
        // wrapping and makes the walk advance by at least 8 bytes a turn. Boxes found before a bad
        // one are still returned.
        if (!r.Ok() || size < header || size > d.size() - at)
            break;
        out.push_back({type, d.subspan(at + header, size_t(size - header))});
        at += size_t(size);
    }
    return out;
}

// The first box of a type wins when there are several.
std::optional<TBox> Find(const std::vector<TBox>& boxes, uint32_t type)
{
    for (const TBox& b : boxes)
        if (b.Type == type)
            return b;
    return std::nullopt;
}

struct TExtent {
    uint64_t Offset = 0, Length = 0;
};
struct TLocation {
    int Method = 0;
    uint64_t BaseOffset = 0;
    std::vector<TExtent> Extents;
};

// Maps item id to location. An entry cut short is dropped and ends the reading, while the complete
// ones before it stay; a repeated id replaces the earlier entry.
std::map<uint32_t, TLocation> ReadLocations(std::span<const uint8_t> iloc)
{
    std::map<uint32_t, TLocation> out;
    TReader r(iloc);
    const int version = int(r.Get(1));
    r.Skip(3);
    const int sizes = int(r.Get(2));
    // Four-bit field widths in bytes: 0x4480 gives offsets of 4, lengths of 4 and a base of 8. The
    // lowest four bits are an index width from version 1 on only.
    const int offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
    const int indexSize = version >= 1 ? sizes & 15 : 0;
    const uint64_t count = r.Get(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && r.Ok(); ++i) {
        const uint32_t id = uint32_t(r.Get(version < 2 ? 2 : 4));
        TLocation loc;
        if (version >= 1)
            loc.Method = int(r.Get(2) & 15);
        r.Get(2); // data reference index
        loc.BaseOffset = r.Get(baseSize);
        const uint64_t extents = r.Get(2);
        for (uint64_t e = 0; e < extents && r.Ok(); ++e) {
            r.Get(indexSize);
            TExtent x;
            x.Offset = r.Get(offsetSize);
            x.Length = r.Get(lengthSize);
            loc.Extents.push_back(x);
        }
        if (r.Ok())
            out[id] = loc;
    }
    return out;
}

// The first bytes of an item's data (at most `want`), from the file or from idat.
std::vector<uint8_t> ItemBytes(const TLocation& loc, std::span<const uint8_t> file, std::span<const uint8_t> idat,
                               size_t want)
{
    // Uses the first extent alone, so data split over several extents comes back short and the
    // caller's reader then fails.
    if (loc.Extents.empty())
        return {};
    // Any other construction method gets an empty source, which the range check below turns into
    // an empty result.
    const std::span<const uint8_t> source = loc.Method == 0 ? file : loc.Method == 1 ? idat : std::span<const uint8_t>{};
    const TExtent& e = loc.Extents.front();
    const uint64_t start = loc.BaseOffset + e.Offset;
    // The sum of two 64-bit values from the file can wrap; a result below the base shows that it
    // did.
    if (start < loc.BaseOffset || start >= source.size())
        return {};
    uint64_t n = std::min<uint64_t>(source.size() - start, want);
    // A length of 0 means up to the end of the source.
    if (e.Length != 0)
        n = std::min<uint64_t>(n, e.Length);
    return std::vector<uint8_t>(source.begin() + ptrdiff_t(start), source.begin() + ptrdiff_t(start + n));
}

} // namespace

THeifGridInfo ReadHeifGridInfo(std::span<const uint8_t> file)
{
    THeifGridInfo g;
    const std::optional<TBox> meta = Find(Boxes(file), FourCC("meta"));
    if (!meta || meta->Payload.size() < 4)
        return g;
    // Skips the version and flags that precede the boxes inside meta.
    const std::vector<TBox> inMeta = Boxes(meta->Payload.subspan(4));
    const std::optional<TBox> pitm = Find(inMeta, FourCC("pitm")), iinf = Find(inMeta, FourCC("iinf")),
                              iref = Find(inMeta, FourCC("iref")), iprp = Find(inMeta, FourCC("iprp")),
                              iloc = Find(inMeta, FourCC("iloc")), idat = Find(inMeta, FourCC("idat"));
    // Without these four a grid cannot be recognised or located. iprp and idat may be absent and
    // are dealt with where they are used.
    if (!pitm || !iinf || !iref || !iloc)
        return g;
    TReader p(pitm->Payload);
    const int pv = int(p.Get(1));
    p.Skip(3);
    const uint32_t primary = uint32_t(p.Get(pv == 0 ? 2 : 4));
    if (!p.Ok())
        return g;

    // Is the primary item a grid?
    TReader ii(iinf->Payload);
    const int iv = int(ii.Get(1));
    // Passes the flags and the entry count. The count is not needed, as the walk below runs to the
    // end of the box.
    ii.Skip(3 + (iv == 0 ? 2 : 4));
    if (!ii.Ok())
        return g;
    bool primaryIsGrid = false;
    for (const TBox& infe : Boxes(ii.Rest())) {
        if (infe.Type != FourCC("infe"))
            continue;
        TReader e(infe.Payload);
        const int ev = int(e.Get(1));
        e.Skip(3);
        // Entries before version 2 hold no four-character item type, so they cannot say "grid".
        if (ev < 2)
            continue;
        const uint32_t id = uint32_t(e.Get(ev == 2 ? 2 : 4));
        e.Get(2); // protection index
        const uint32_t type = uint32_t(e.Get(4));
        if (e.Ok() && id == primary && type == FourCC("grid"))
            primaryIsGrid = true;
    }
    if (!primaryIsGrid)
        return g;

    // The tiles: the grid's "dimg" references.
    std::vector<uint32_t> tiles;
    TReader rr(iref->Payload);
    const int rv = int(rr.Get(1));
    rr.Skip(3);
    if (!rr.Ok())
        return g;
    const int idBytes = rv == 0 ? 2 : 4;
    for (const TBox& ref : Boxes(rr.Rest())) {
        TReader e(ref.Payload);
        const uint32_t from = uint32_t(e.Get(idBytes));
        const uint64_t n = e.Get(2);
        // Only references that start at the primary item count; a dimg of another derived item
        // would add foreign tiles.
        if (!e.Ok() || ref.Type != FourCC("dimg") || from != primary)
            continue;
        for (uint64_t i = 0; i < n && e.Ok(); ++i) {
            const uint32_t to = uint32_t(e.Get(idBytes));
            if (e.Ok())
                tiles.push_back(to);
        }
    }

    // The grid descriptor.
    const std::map<uint32_t, TLocation> locations = ReadLocations(iloc->Payload);
    const auto loc = locations.find(primary);
    if (loc == locations.end())
        return g;
    // 12 bytes is the longest descriptor: four single bytes and two 4-byte fields. With 2-byte
    // fields it takes 8.
    const std::vector<uint8_t> desc =
        ItemBytes(loc->second, file, idat ? idat->Payload : std::span<const uint8_t>{}, 12);
    TReader d(desc);
    d.Get(1); // version
    const int flags = int(d.Get(1));
    // Stored less one, so a byte of 0 means 1 row and 255 means 256.
    g.Rows = int(d.Get(1)) + 1;
    g.Columns = int(d.Get(1)) + 1;
    const int fieldBytes = (flags & 1) ? 4 : 2;
    g.OutputWidth = uint32_t(d.Get(fieldBytes));
    g.OutputHeight = uint32_t(d.Get(fieldBytes));
    // Rows, columns and output size may already be filled in here, so callers must look at IsGrid
    // before using them.
    if (!d.Ok())
        return g;
    g.IsGrid = true;
    // The cap keeps the conversion to int in range and cannot hide a mismatch, since a grid has at
    // most 256 x 256 = 65536 cells.
    g.TileCount = int(std::min<size_t>(tiles.size(), 1u << 20));

    // Each tile's size: its "ispe" property.
    if (!iprp)
        return g;
    const std::vector<TBox> inIprp = Boxes(iprp->Payload);
    const std::optional<TBox> ipco = Find(inIprp, FourCC("ipco")), ipma = Find(inIprp, FourCC("ipma"));
    if (!ipco || !ipma)
        return g;
    const std::vector<TBox> properties = Boxes(ipco->Payload);
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> sizes;
    TReader m(ipma->Payload);
    const int mv = int(m.Get(1));
    const int mflags = int(m.Get(3));
    const uint64_t entries = m.Get(4);
    for (uint64_t i = 0; i < entries && m.Ok(); ++i) {
        const uint32_t id = uint32_t(m.Get(mv < 1 ? 2 : 4));
        const uint64_t n = m.Get(1);
        for (uint64_t k = 0; k < n && m.Ok(); ++k) {
            // The top bit is a flag and not part of the index. Indices count from 1, so a byte of
            // 0x83 means index 3, properties[2]; 0 means no property.
            const uint64_t index = (mflags & 1) ? (m.Get(2) & 0x7FFF) : (m.Get(1) & 0x7F);
            if (!m.Ok() || index == 0 || index > properties.size())
                continue;
            const TBox& prop = properties[size_t(index - 1)];
            if (prop.Type != FourCC("ispe"))
                continue;
            TReader s(prop.Payload);
            s.Skip(4);
            const uint32_t w = uint32_t(s.Get(4)), h = uint32_t(s.Get(4));
            if (s.Ok())
                sizes[id] = {w, h};
        }
    }
    // The first tile sets the minimum, as the initial 0 would otherwise win. A tile without an
    // ispe counts as 0 and pulls the result to 0.
    bool first = true;
    for (const uint32_t t : tiles) {
        const auto it = sizes.find(t);
        const uint32_t w = it == sizes.end() ? 0 : it->second.first, h = it == sizes.end() ? 0 : it->second.second;
        g.TileWidth = first ? w : std::min(g.TileWidth, w);
        g.TileHeight = first ? h : std::min(g.TileHeight, h);
        first = false;
    }
    return g;
}

std::string HeifGridProblem(const THeifGridInfo& g)
{
    if (!g.IsGrid)
        return {};
    const std::string declared = std::to_string(g.OutputWidth) + " x " + std::to_string(g.OutputHeight);
    if (g.TileCount != g.Rows * g.Columns)
        return "its grid of " + std::to_string(g.Rows) + " x " + std::to_string(g.Columns) + " tiles names " +
               std::to_string(g.TileCount) + " tiles";
    if (g.TileWidth == 0 || g.TileHeight == 0)
        return "a tile of its grid has no size";
    // Multiplied in 64 bits, as a 32-bit width times 256 columns can overflow. With 512-pixel
    // tiles, 8 columns cover a width of 4032 (4096) but 7 do not (3584).
    if (uint64_t(g.TileWidth) * uint64_t(g.Columns) < g.OutputWidth ||
        uint64_t(g.TileHeight) * uint64_t(g.Rows) < g.OutputHeight)
        return "its " + std::to_string(g.TileCount) + " tiles of " + std::to_string(g.TileWidth) + " x " +
               std::to_string(g.TileHeight) + " do not cover the " + declared + " pixels it declares";
    return {};
}

} // namespace tessaria
