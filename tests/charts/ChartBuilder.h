// Chart files for the reader's tests: the current version through the production codec and section
// writers, the older versions assembled byte by byte from their layouts.
#pragma once

#include "charts/RVK2File.h"
#include "charts/RVK2Sections.h"
#include "charts/RVK2TileCodec.h"
#include "geodesy/Geodetics.h"

#include "foundation/io/MemoryStream.h"
#include "foundation/text/DateTime.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace chartbuilder {

// A few colours in 16-pixel squares that differ by level, fully opaque except one corner pixel.
inline uint32_t Pixel(int32_t x, int32_t y, int32_t level) {
    if (x == 0 && y == 0)
        return 0x00000000;
    // The shift binds tighter than the ORs, so the computed value lands in green, with blue fixed
    // at 0x20 and red 0. It wraps at 256. Pixel (32, 16) of level 1 has green 80 + 3 + 50 = 133,
    // giving 0xFF008520.
    return 0xFF000000u | uint32_t(((x / 16) * 40 + (y / 16) * 3 + level * 50) & 0xFF) << 8 | 0x20;
}

// A growing file image. The append methods write numbers low byte first at the end; PutI64 and
// PutU32 overwrite bytes that already exist, for positions known only after later data has been
// appended. They never grow the buffer, so the space must be reserved first.
struct Bytes {
    std::vector<uint8_t> b;
    size_t Size() const { return b.size(); }
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    // The comma operator runs left to right, which is what puts the low byte first; U8 drops the
    // higher bits.
    void U16(uint32_t v) { U8(v), U8(v >> 8); }
    void U32(uint32_t v) { U16(v), U16(v >> 16); }
    // The shift is done on the unsigned value, so a negative number is split by its bit pattern.
    void I64(int64_t v) { U32(uint32_t(uint64_t(v))), U32(uint32_t(uint64_t(v) >> 32)); }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        I64(int64_t(bits));
    }
    void Raw(const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); }
    void Append(const std::vector<uint8_t>& other) { b.insert(b.end(), other.begin(), other.end()); }
    // The length is a 32-bit byte count, and no terminator follows the text.
    void Text(const std::string& s) { U32(uint32_t(s.size())), Raw(s.data(), s.size()); }
    // Byte i XOR (seed + 1 + i).
    void Masked(const std::string& s, uint8_t seed) {
        // The length stays unmasked. With seed 0x10 the text "AB" becomes 0x41 ^ 0x11 = 0x50 and
        // 0x42 ^ 0x12 = 0x50.
        U32(uint32_t(s.size()));
        for (size_t i = 0; i < s.size(); ++i)
            U8(uint8_t(s[i]) ^ uint8_t(seed + 1 + i));
    }
    // Exactly eight digits are written, with neither a length nor the terminating zero of the
    // array; the mask runs as in Masked.
    void MaskedDate(const char digits[9], uint8_t seed) {
        for (int i = 0; i < 8; ++i)
            U8(uint8_t(digits[i]) ^ uint8_t(seed + 1 + i));
    }
    // The prologue takes 12 bytes. The builders patch the field behind it at the fixed offset 12,
    // so its length must not change.
    void Prologue(uint32_t version) { Raw("Zqv RVK2", 8), U32(version); }
    void PutI64(size_t at, int64_t v) {
        for (int i = 0; i < 8; ++i)
            b[at + i] = uint8_t(uint64_t(v) >> (8 * i));
    }
    void PutU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    }
};

// The encoded bytes of one tile; colour and alpha are the byte sizes of its two parts, and
// together they make up the length of bytes.
struct Tile {
    std::vector<uint8_t> bytes;
    uint32_t colour = 0, alpha = 0;
};

// The pixel at (x, y) of a level.
using PixelFn = std::function<uint32_t(int32_t x, int32_t y, int32_t level)>;

// x0 and y0 are the tile's corner in the pixels of its own level, so the pattern runs on across
// tile borders. Pixels are passed row by row, w to a row, without padding.
inline Tile EncodeTile(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t level, const PixelFn& pixel = Pixel) {
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = pixel(x0 + x, y0 + y, level);
    Tile t;
    // The encoded sizes are known only after encoding, so the buffer starts at the largest
    // possible size and is then cut to what was produced.
    t.bytes.resize(kRVK2MaxColourBytes + kRVK2MaxAlphaBytes);
    RVK2TileEncodeTile(pixels.data(), w, h, t.bytes.data(), &t.colour, &t.alpha);
    t.bytes.resize(t.colour + t.alpha);
    return t;
}

// Where the regions of a built file lie.
struct Built {
    std::vector<uint8_t> bytes;
    SRVK2InfoBlock info;
    size_t tileEntriesAt = 0; // older versions: the tile positions or entries
    size_t updatesAt = 0;     // versions 2 and 3: the update count
    std::string Str() const { return std::string(bytes.begin(), bytes.end()); }
};

// The writer takes an untyped record so that one function serves all three sections. The record
// passed must be of the type that the given lambda casts it back to.
inline std::vector<uint8_t> Section(void (*write)(CStream&, const void*, int32_t*), const void* record) {
    CMemoryStream out;
    int32_t error = 0;
    write(out, record, &error);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

// A current-version file through the production codec and section writers. changed: level-0 tiles
// stored a second time (the changed-tile list names them).
inline Built BuildV4(int32_t width, int32_t height, const CRVK2Tag& tag, const CRVK2BoundsTag& bounds,
                     const CRVK2UpdateTag& update, const std::vector<int32_t>& changed = {},
                     const PixelFn& pixel = Pixel) {
    CRVK2MipmapTable mipmaps;
    int32_t total = 0;
    mipmaps.Create(-1, width, height, &total);
    Bytes f;
    f.Prologue(0x02000000);
    // This resizes the whole image, prologue included, so tile data begins at byte 176. The zeroed
    // gap receives the info block at the end.
    f.b.resize(176);
    SRVK2InfoBlock info;
    info.width = width, info.height = height, info.levelCount = mipmaps.GetCount();
    struct Entry {
        int64_t position;
        uint32_t colour, alpha;
    };
    // Tiles are collected level by level, then row by row. Level 0 must be stored first: the first
    // n0 entries form its table and the rest form the mipmap table.
    std::vector<Entry> entries;
    auto storeLevel = [&](int32_t L) {
        const SRVK2MipmapLevel& level = mipmaps.GetLevel(L);
        for (int32_t ty = 0; ty < level.tilesY; ++ty)
            for (int32_t tx = 0; tx < level.tilesX; ++tx) {
                // Tiles at the right and bottom edges are cut to the level: a width of 300 gives
                // tiles of 256 and 44 pixels.
                const int32_t w = std::min<int32_t>(256, int32_t(level.width) - tx * 256);
                const int32_t h = std::min<int32_t>(256, int32_t(level.height) - ty * 256);
                const Tile t = EncodeTile(tx * 256, ty * 256, w, h, L, pixel);
                // The position is the file size before the tile is appended, so these two
                // statements must keep their order.
                entries.push_back({int64_t(f.Size()), t.colour, t.alpha});
                f.Append(t.bytes);
            }
    };
    info.level0DataPosition = 176;
    storeLevel(0);
    info.level0DataSize = int64_t(f.Size()) - 176;
    // The count has to be taken before the higher levels add their entries to the same list.
    const int32_t n0 = int32_t(entries.size());
    info.level0TablePosition = int64_t(f.Size());
    for (int32_t i = 0; i < n0; ++i)
        f.I64(entries[i].position), f.U32(entries[i].colour), f.U32(entries[i].alpha);
    // One entry takes 16 bytes: an 8-byte position and two 4-byte sizes.
    info.level0TableSize = 16 * n0, info.level0Count = n0;
    // This region holds the tiles of levels 1 and up, followed by the second copies of changed
    // tiles; its size is therefore taken after both.
    info.regeneratedDataPosition = int64_t(f.Size());
    for (int32_t L = 1; L < mipmaps.GetCount(); ++L)
        storeLevel(L);
    std::vector<Entry> again;
    // Each index must be below n0 to name a level-0 tile, since the list by now also holds the
    // higher levels.
    for (int32_t i : changed) {
        const Entry& e = entries[size_t(i)];
        again.push_back({int64_t(f.Size()), e.colour, e.alpha});
        // The tile is copied into a vector of its own first, because appending may move the buffer
        // that the source iterators point into.
        f.Append(std::vector<uint8_t>(f.b.begin() + e.position, f.b.begin() + e.position + e.colour + e.alpha));
    }
    info.regeneratedDataSize = int64_t(f.Size()) - info.regeneratedDataPosition;
    info.changedListPosition = int64_t(f.Size());
    for (size_t k = 0; k < changed.size(); ++k)
        f.U32(uint32_t(changed[k])), f.I64(again[k].position), f.U32(again[k].colour), f.U32(again[k].alpha);
    // A changed-tile record takes 20 bytes: the 4-byte tile index, the 8-byte position and two
    // 4-byte sizes.
    info.changedListSize = 20 * int64_t(changed.size()), info.changedCount = int64_t(changed.size());
    info.mipmapTablePosition = int64_t(f.Size());
    for (size_t i = size_t(n0); i < entries.size(); ++i)
        f.I64(entries[i].position), f.U32(entries[i].colour), f.U32(entries[i].alpha);
    info.mipmapCount = int64_t(entries.size()) - n0, info.mipmapTableSize = 16 * info.mipmapCount;
    // Both results are references into the info block, and the position is read before the bytes
    // are appended.
    auto section = [&](int64_t& position, int64_t& size, const std::vector<uint8_t>& stored) {
        position = int64_t(f.Size()), size = int64_t(stored.size());
        f.Append(stored);
    };
    section(info.updateTagPosition, info.updateTagSize,
            Section([](CStream& o, const void* r, int32_t* e) { RVK2WriteUpdateTagSection(o, *(const CRVK2UpdateTag*)r, e); },
                    &update));
    section(info.boundsTagPosition, info.boundsTagSize,
            Section([](CStream& o, const void* r, int32_t* e) { RVK2WriteBoundsTagSection(o, *(const CRVK2BoundsTag*)r, e); },
                    &bounds));
    section(info.tagPosition, info.tagSize,
            Section([](CStream& o, const void* r, int32_t* e) { RVK2WriteTagSection(o, *(const CRVK2Tag*)r, e); }, &tag));
    // The info block can only be written now that every position and size is known. It goes into
    // the gap reserved behind the 12-byte prologue.
    uint8_t block[kRVK2InfoBlockBytes];
    RVK2InfoBlockToBytes(info, block);
    std::memcpy(f.b.data() + 12, block, sizeof block);
    return {f.b, info};
}

// Five levels of width x height as the older versions lay them out.
struct OldLevels {
    int32_t w[5], h[5], tx[5], ty[5];
    int32_t total = 0;
    OldLevels(int32_t width, int32_t height) {
        for (int L = 0; L < 5; ++L) {
            w[L] = (width + (1 << L) - 1) >> L, h[L] = (height + (1 << L) - 1) >> L;
            tx[L] = (w[L] + 255) / 256, ty[L] = (h[L] + 255) / 256;
            total += tx[L] * ty[L];
        }
    }
};

// Appends every tile of the five levels; their positions in tile order.
inline std::vector<Tile> OldTiles(const OldLevels& lv) {
    std::vector<Tile> tiles;
    for (int L = 0; L < 5; ++L)
        for (int32_t ty = 0; ty < lv.ty[L]; ++ty)
            for (int32_t tx = 0; tx < lv.tx[L]; ++tx)
                tiles.push_back(EncodeTile(tx * 256, ty * 256, std::min(256, lv.w[L] - tx * 256),
                                           std::min(256, lv.h[L] - ty * 256), L));
    return tiles;
}

// Version 1: Mercator on an old datum name ("WGS 84" style names of the old list) or RD (code 3).
inline Built BuildV1(int32_t width, int32_t height, bool rd = true) {
    const OldLevels lv(width, height);
    const std::vector<Tile> tiles = OldTiles(lv);
    Bytes f;
    f.Prologue(0x01000000);
    // Offset 12 later receives the position of the tag section.
    f.I64(0); // T, set below
    // Version 1 stores the size and tile counts of all five levels, 16 bytes each, so the tile
    // table starts at byte 104.
    for (int L = 0; L < 5; ++L)
        f.U32(uint32_t(lv.w[L])), f.U32(uint32_t(lv.h[L])), f.U32(uint32_t(lv.tx[L])), f.U32(uint32_t(lv.ty[L]));
    f.U32(uint32_t(lv.total));
    Built built;
    built.tileEntriesAt = f.Size();
    const size_t table = f.Size();
    // Space for the table is reserved before the tiles, since their positions are known only as
    // they are appended. Version 1 keeps 8 bytes per tile, the position alone without a size.
    f.b.resize(table + 8 * tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        f.PutI64(table + 8 * i, int64_t(f.Size()));
        f.Append(tiles[i].bytes);
    }
    f.PutI64(12, int64_t(f.Size()));
    built.info.tagPosition = int64_t(f.Size());
    // Tag section: bounds (3 points, the second repeated), six texts, calibration, reference.
    f.U32(3), f.U32(0), f.U32(0), f.U32(0), f.U32(0), f.U32(uint32_t(width)), f.U32(uint32_t(height));
    for (const char* t : {"Haven", "", "a", "b", "c", "d"})
        f.Text(t);
    // Two calibration points at opposite corners: first their pixel positions, then the matching
    // coordinates in the chosen reference.
    f.U32(2);
    f.F32(0), f.F32(0), f.F32(float(width)), f.F32(float(height));
    if (rd) {
        f.U32(3);
        // The scale is 10 units per pixel, and the second coordinate falls as the pixel row grows.
        f.F64(100000), f.F64(500000), f.F64(100000 + width * 10.0), f.F64(500000 - height * 10.0);
    } else {
        f.U32(1);
        f.F32(0.9f), f.F32(0.08f), f.F32(0.89f), f.F32(0.09f);
        f.Text("ed50, eur-a");
    }
    built.bytes = f.b;
    return built;
}

// Knobs of a version 2/3 tag section body.
struct OldTag {
    bool zeroGuid = false;
    uint32_t number2 = 7;
    std::string text1 = "Haven";
    uint8_t linkType = 0;
    float dated1 = 1.5f;
    uint8_t refCode = 1;     // version 3: 0 Mercator, 1 RD, 2 transverse Mercator
    uint8_t datumType = 0;   // version 3
    std::string datumCode = "EUR-A";
    // Places the second calibration pixel on the first, at (0, 0), while its coordinates stay
    // apart.
    bool badCalibration = false;
};

// The plain body of a version 2 or 3 tag section.
inline std::vector<uint8_t> OldTagBody(int32_t version, int32_t width, int32_t height, const OldTag& o) {
    // The seed belongs to the field, not to the text: a reader has to use the same seed for the
    // same field, so the indices below are part of the layout.
    const uint8_t* K = kRVK2FieldSeeds;
    Bytes f;
    const uint8_t guid[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const uint8_t zero[16] = {};
    f.Raw(o.zeroGuid ? zero : guid, 16);
    f.U32(0x12345), f.U32(o.number2);
    f.Masked("ten", K[1]);
    // Version 3 has one text more than version 2 at this place.
    if (version == 3)
        f.Masked("nine", K[1]);
    f.Masked("eight", K[2]), f.Masked(o.text1, K[3]), f.Masked("seven", K[4]), f.Masked("sixteen", K[2]);
    f.Masked("seventeen", K[1]), f.Masked("twelve", K[3]), f.Masked("eleven", K[4]);
    f.U32(0xABCD1234);
    f.Masked("four", K[2]);
    f.MaskedDate("20090302", K[4]);
    // The same two values are 32-bit floats in version 2 and doubles in version 3.
    if (version == 2)
        f.F32(o.dated1), f.F32(-2.0f);
    else
        f.F64(o.dated1), f.F64(-2.0);
    f.MaskedDate("20100115", K[1]);
    f.U8(o.refCode);
    const double pw = o.badCalibration ? 0 : width, ph = o.badCalibration ? 0 : height;
    // Version 2 stores pixel positions as 32-bit floats. Its Mercator branch also uses floats and
    // ends with a datum name, while RD coordinates are doubles and name no datum.
    if (version == 2) {
        f.U8(0); // two points
        f.F32(0), f.F32(0), f.F32(float(pw)), f.F32(float(ph));
        if (o.refCode == 0) {
            f.F32(0.9f), f.F32(0.08f), f.F32(0.89f), f.F32(0.09f);
            f.Masked(o.datumCode, K[2]);
        } else {
            f.F64(100000), f.F64(500000), f.F64(100000 + width * 10.0), f.F64(500000 - height * 10.0);
        }
    } else {
        f.U8(0);
        f.F64(0), f.F64(0), f.F64(pw), f.F64(ph);
        if (o.refCode == 1)
            f.F64(100000), f.F64(500000), f.F64(100000 + width * 10.0), f.F64(500000 - height * 10.0);
        else
            f.F64(0), f.F64(6000000), f.F64(width * 20.0), f.F64(6000000 - height * 20.0);
        // Transverse Mercator adds two doubles between the coordinates and the datum.
        if (o.refCode == 2)
            f.F64(0.9996), f.F64(0.05);
        // RD carries no datum. Otherwise a type byte decides what follows: 0 a masked name, 1 two
        // doubles, anything else nine doubles.
        if (o.refCode != 1) {
            f.U8(o.datumType);
            if (o.datumType == 0)
                f.Masked(o.datumCode, K[2]);
            else if (o.datumType == 1)
                f.F64(1e-5), f.F64(-2e-5);
            else
                for (double v : {1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0, 6378100.0, 299.0})
                    f.F64(v);
        }
    }
    // A count of four, then the corners (0, 0), (10, 0), (10, 10) and (0, 10).
    f.U32(4), f.U32(0), f.U32(0), f.U32(10), f.U32(0), f.U32(10), f.U32(10), f.U32(0), f.U32(10);
    f.U8(0), f.U8(3);
    f.MaskedDate("20080701", K[4]);
    f.Masked("NtM 7", K[4]);
    // One link: the count, its type byte and two texts. Version 3 leaves these texts without a
    // field mask, so only the mask over the whole body covers them.
    f.U32(1);
    f.U8(o.linkType);
    if (version == 2)
        f.Masked("site", K[1]), f.Masked("x.chart", K[3]);
    else
        f.Text("site"), f.Text("x.chart");
    return f.b;
}

// Version 2 or 3 with its update list (tile index, copy of that tile) and tag body.
inline Built BuildV23(int32_t version, int32_t width, int32_t height, const OldTag& o = {},
                      const std::vector<int32_t>& updated = {}) {
    const OldLevels lv(width, height);
    const std::vector<Tile> tiles = OldTiles(lv);
    Bytes f;
    f.Prologue(version == 2 ? 0x01000001 : 0x01000002);
    // The zero at offset 12 is the tag position, set near the end. The sizes of single levels are
    // not stored, only width, height and the total tile count, so the entries start at byte 32.
    f.I64(0), f.U32(uint32_t(width)), f.U32(uint32_t(height)), f.U32(uint32_t(lv.total));
    Built built;
    built.tileEntriesAt = f.Size();
    const size_t entries = f.Size();
    // Each entry has 16 bytes, the position and the full encoded size, both 64-bit.
    f.b.resize(entries + 16 * tiles.size());
    built.updatesAt = f.Size();
    f.U32(uint32_t(updated.size()));
    const size_t updates = f.Size();
    // An update record takes 20 bytes: a 4-byte tile index, an 8-byte position and an 8-byte size.
    // Without updates the count is 0 and no record follows.
    f.b.resize(updates + 20 * updated.size());
    std::vector<int64_t> positions;
    for (size_t i = 0; i < tiles.size(); ++i) {
        f.PutI64(entries + 16 * i, int64_t(f.Size()));
        f.PutI64(entries + 16 * i + 8, int64_t(tiles[i].bytes.size()));
        positions.push_back(int64_t(f.Size()));
        f.Append(tiles[i].bytes);
    }
    // The copies follow all regular tiles, and the regular entries still point at the first copy.
    // An index must lie below the total tile count; a repeated one gets a record and a copy of its
    // own.
    for (size_t j = 0; j < updated.size(); ++j) {
        const Tile& t = tiles[size_t(updated[j])];
        f.PutU32(updates + 20 * j, uint32_t(updated[j]));
        f.PutI64(updates + 20 * j + 4, int64_t(f.Size()));
        f.PutI64(updates + 20 * j + 12, int64_t(t.bytes.size()));
        f.Append(t.bytes);
    }
    f.PutI64(12, int64_t(f.Size()));
    built.info.tagPosition = int64_t(f.Size());
    std::vector<uint8_t> body = OldTagBody(version, width, height, o);
    // The key word is computed over the plain body, so this must come before the masking loop.
    const uint16_t keyWord = RVK2BodyKeyWord(body.data(), body.size());
    // The two bytes fold into one start value: 0x1234 gives 0x12 ^ 0x34 = 0x26, so the first body
    // byte is masked with 0x26, the next with 0x27, wrapping at 256. Applying the same mask again
    // restores the body.
    const uint8_t k = uint8_t((keyWord >> 8) ^ (keyWord & 0xFF));
    for (size_t i = 0; i < body.size(); ++i)
        body[i] ^= uint8_t(k + i);
    f.Append(body);
    // The key word follows the body unmasked, as a reader needs it to work out the mask.
    f.U16(keyWord);
    built.bytes = f.b;
    return built;
}

} // namespace chartbuilder
