// Chart files of versions 1 to 3: their headers, tile tables and one-pass tag sections.
#include "charts/RVK2File.h"

#include "charts/RVK2Errors.h"
#include "charts/RVK2Sections.h"
#include "geodesy/Calibration.h"
#include "geodesy/Geodetics.h"

#include "foundation/io/Files.h"
#include "foundation/io/StreamFunctions.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/MultiByteBuf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Reads the headers and tag sections of the older chart files into the same tables and tags the
// current version uses. A header reader runs right after the 12-byte prologue, checks counts
// against the geometry and file size, and fills the info block and both tile tables. The tag
// readers load their section whole and walk it with an RVK2Reader, in strict field order because
// nothing in the bytes names a field. The first failure ends up in *error and stops the walk,
// leaving outputs partly filled. The scrambled field functions serve the later of these versions.
constexpr int64_t kRVK2OldVersionsMaxSide = 65535 * 256;
constexpr int32_t kOldLevels = 5;

// A count of 0 succeeds without touching the stream, so empty tables need no special case in the
// callers.
bool RVK2OldVersionsRead(CStream& stream, void* buffer, int64_t count, int32_t* error) {
    if (*error)
        return false;
    return count == 0 || StreamReadBuf(&stream, buffer, int32_t(count), error);
}

int32_t LE32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// Both halves pass through uint32_t; otherwise a low half with its top bit set would be
// sign-extended and fill the high half with ones.
int64_t LE64(const uint8_t* p) { return int64_t(uint64_t(uint32_t(LE32(p))) | uint64_t(uint32_t(LE32(p + 4))) << 32); }
float F32(const uint8_t* p) {
    const uint32_t bits = uint32_t(LE32(p));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The table positions the older versions do not have.
void ClearRegions(SRVK2InfoBlock& info) {
    // Marks these regions as absent with -1, since 0 could be taken for a real offset or an empty
    // region. The counts and the tag position are left to the header readers.
    for (int64_t* v : {&info.level0DataPosition, &info.level0DataSize, &info.level0TablePosition,
                       &info.level0TableSize, &info.regeneratedDataPosition, &info.regeneratedDataSize,
                       &info.changedListPosition, &info.changedListSize, &info.mipmapTablePosition,
                       &info.mipmapTableSize, &info.updateTagPosition, &info.updateTagSize, &info.boundsTagPosition,
                       &info.boundsTagSize})
        *v = -1;
}

// Bounds of the older versions: no count check; equal neighbours warn once.
bool ReadBoundsPoints(RVK2Reader& r, CRVK2BoundsTag& bounds, uint32_t* warnings) {
    bounds.Clear();
    const int32_t count = int32_t(r.U32());
    if (r.error)
        return false;
    // A point takes 8 bytes, so a count larger than the remaining bytes allow is refused before
    // the loop starts. A negative count passes and reads no points.
    if (count > 0 && size_t(count) > size_t(r.end - r.p) / 8) {
        r.error = r.shortError;
        return false;
    }
    // Lies outside what a 32-bit coordinate can give, so the first point does not match it.
    SDouble2 previous{-1e12, -1e12};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = int32_t(r.U32()), y = int32_t(r.U32());
        // Stored whole numbers move by half a pixel: (10, 20) becomes (9.5, 19.5).
        const SDouble2 p{x - 0.5, y - 0.5};
        // A repeated point is still added. The warning is one bit, so further repeats change
        // nothing.
        if (p.x == previous.x && p.y == previous.y)
            *warnings |= kRVK2WarnRepeatedPoint;
        bounds.AddPoint(p);
        previous = p;
    }
    return r.error == 0;
}

// Has to pass before GeodeticRefInitRD is used; without the datum the chart is refused.
bool RDAvailable(int32_t* error) {
    if (GeodeticsRDOldDatum())
        return true;
    *error = kErrUnknownDatum;
    return false;
}

} // namespace

// ---- scrambled fields ----

void RVK2ScrambledTextWrite(RVK2Writer& w, const StrW& text, uint8_t seed) {
    const MultiByteBuf bytes = StrWToMultiByteBuf(text, 1252);
    // The length counts bytes after conversion to code page 1252, and is itself not scrambled.
    w.U32(uint32_t(bytes.byteLength));
    // The key starts one above the seed and wraps at 256: with seed 0x2D the first byte is XORed
    // with 0x2E and the second with 0x2F.
    for (int32_t i = 0; i < bytes.byteLength; ++i)
        w.U8(uint8_t(bytes.bytes[i]) ^ uint8_t(seed + 1 + i));
}

bool RVK2ScrambledTextRead(RVK2Reader& r, uint8_t seed, StrW& out) {
    const int32_t count = int32_t(r.U32());
    if (r.error)
        return false;
    // Checked before the copy, so a damaged length can neither read past the end nor cause a huge
    // allocation. The error is the format error, whatever shortError says.
    if (count < 0 || size_t(count) > size_t(r.end - r.p)) {
        r.error = files::kErrFormat;
        return false;
    }
    std::vector<char> plain(r.p, r.p + count);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = char(uint8_t(plain[i]) ^ uint8_t(seed + 1 + i));
    out = count ? StrW(plain.data(), count, 1252) : StrW();
    // The bytes were taken directly from r.p, so the reader is moved past them here.
    r.p += count;
    return true;
}

void RVK2ScrambledDateWrite(RVK2Writer& w, DateTime value, uint8_t seed) {
    uint16_t y = 0, m = 0, d = 0, weekday;
    DecodeDateAndWeekday(value, y, m, d, weekday);
    char digits[9];
    // The remainders keep the fields at 4, 2 and 2 digits, so the text is exactly 8 characters
    // plus the terminator and fits the buffer. A year of 5 becomes 0005.
    std::snprintf(digits, sizeof digits, "%04u%02u%02u", unsigned(y % 10000), unsigned(m % 100), unsigned(d % 100));
    for (int i = 0; i < 8; ++i)
        w.U8(uint8_t(digits[i]) ^ uint8_t(seed + 1 + i));
}

bool RVK2ScrambledDateRead(RVK2Reader& r, uint8_t seed, DateTime& out) {
    uint8_t digits[8];
    if (!r.Bytes(digits, 8))
        return false;
    uint32_t value[3] = {0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        const uint8_t c = digits[i] ^ uint8_t(seed + 1 + i);
        // Unscrambling with the wrong seed, or from the wrong offset, usually shows up here as a
        // character that is no digit.
        if (c < '0' || c > '9') {
            r.error = files::kErrFormat;
            return false;
        }
        // Characters 0 to 3 form the year, 4 and 5 the month, 6 and 7 the day.
        const int group = i < 4 ? 0 : i < 6 ? 1 : 2;
        value[group] = value[group] * 10 + (c - '0');
    }
    // Eight digits can still name an impossible day, such as month 13.
    if (!EncodeDateTry(uint16_t(value[0]), uint16_t(value[1]), uint16_t(value[2]), out)) {
        r.error = files::kErrFormat;
        return false;
    }
    return true;
}

// The sum of the bytes modulo 65536: 300 bytes of 255 add up to 76500, which gives 10964.
uint16_t RVK2BodyKeyWord(const uint8_t* plain, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += plain[i];
    return uint16_t(sum);
}

// ---- version 1 ----

void RVK2ReadHeaderV1(CStream& stream, int64_t fileSize, SRVK2InfoBlock& info, CRVK2MipmapTable& mipmaps,
                      CRVK2TileTable& tiles, int32_t* error) {
    ClearRegions(info);
    // 8 bytes of tag position, five level records of 16 bytes and a 4-byte tile count: 92 bytes in
    // one read.
    uint8_t head[8 + 16 * kOldLevels + 4];
    if (!RVK2OldVersionsRead(stream, head, sizeof head, error))
        return;
    const int64_t T = LE64(head);
    info.tagPosition = T;
    // The tag section has no stored length; it is taken to run to the end of the file.
    info.tagSize = fileSize - T;
    int32_t ignored = 0;
    // The 1024 x 1024 size is a placeholder: the call is there to allocate five levels, and
    // SetLevel then overwrites each with the file's values.
    mipmaps.Create(kOldLevels, 1024, 1024, &ignored);
    int64_t sum = 0;
    for (int32_t L = 0; L < kOldLevels; ++L) {
        const uint8_t* p = head + 8 + 16 * L;
        const int32_t w = LE32(p), h = LE32(p + 4);
        if (w <= 0 || w > kRVK2OldVersionsMaxSide) {
            *error = kErrWidth;
            return;
        }
        if (h <= 0 || h > kRVK2OldVersionsMaxSide) {
            *error = kErrHeight;
            return;
        }
        // Tile counts are taken from the file, not computed from the sides. The running sum gives
        // each level its first tile number.
        const SRVK2MipmapLevel level{uint32_t(w), uint32_t(h), uint16_t(LE32(p + 8)), uint16_t(LE32(p + 12)),
                                     uint32_t(sum)};
        mipmaps.SetLevel(L, level);
        sum += int64_t(level.tilesX) * level.tilesY;
    }
    const SRVK2MipmapLevel& level0 = mipmaps.GetLevel(0);
    info.level0Count = int64_t(level0.tilesX) * level0.tilesY;
    info.changedCount = 0;
    info.mipmapCount = sum - info.level0Count;
    info.width = int32_t(level0.width), info.height = int32_t(level0.height);
    info.levelCount = kOldLevels;
    const int32_t C = LE32(head + 8 + 16 * kOldLevels);
    // The stored count must agree with the level records, because the tile table is sized by one
    // and numbered by the other.
    if (C != sum || C < 0) {
        *error = files::kErrFormat;
        return;
    }
    // 92 + 12 = 104, the offset where the position table begins.
    const int64_t tableStart = sizeof head + kRVK2PrologueBytes;
    // Also keeps a damaged count from driving the allocations below.
    if (int64_t(C) * 8 > fileSize - tableStart) { // the positions cannot all be in the file
        *error = files::kErrReadShort;
        return;
    }
    std::vector<uint8_t> bytes(size_t(C) * 8);
    if (!RVK2OldVersionsRead(stream, bytes.data(), int64_t(bytes.size()), error))
        return;
    tiles.Create(C, mipmaps);
    std::vector<int64_t> sorted(static_cast<size_t>(C));
    for (int32_t i = 0; i < C; ++i) {
        const int64_t at = LE64(bytes.data() + 8 * i);
        // A tile cannot start before the end of its own table entry; for entry 0 that is 104 + 8 =
        // 112.
        if (at < tableStart + 8 * int64_t(i + 1) || at > fileSize) {
            *error = files::kErrFormat;
            return;
        }
        // Positions are parked here with size 0, because the sizes can be worked out only when the
        // whole list is known and sorted.
        tiles.SetSource(i, uint64_t(at), 0, 0);
        sorted[size_t(i)] = at;
    }
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < C; ++i) {
        const int64_t at = int64_t(tiles.GetEntry(i).sourcePosition);
        const size_t j = size_t(std::lower_bound(sorted.begin(), sorted.end(), at) - sorted.begin());
        // This version stores no sizes: a tile reaches to the next position in sorted order, and
        // the last one to the tag section. With positions 500, 200, 350 and T = 600, the sizes are
        // 100, 150 and 150. Tiles sharing a position get size 0.
        const int64_t size = (j + 1 < sorted.size() ? sorted[j + 1] : T) - at;
        // A tile lying beyond the tag position gives a negative size here and is refused.
        if (size < 0 || size > int64_t(UINT32_MAX)) {
            *error = files::kErrFormat;
            return;
        }
        tiles.SetSource(i, uint64_t(at), uint32_t(size), 0);
        // Source and current placement are equal, so no tile counts as changed when a list of
        // changed tiles is written.
        tiles.SetCurrent(i, uint64_t(at), uint32_t(size), 0);
    }
}

void RVK2ReadTagSectionV1(CStream& stream, CRVK2Tag& tag, CRVK2BoundsTag& bounds, uint32_t* warnings,
                          int32_t* error) {
    if (*error)
        return;
    // Done before parsing, so a failure further on leaves the tag with the fields read up to then.
    tag.Clear();
    const int64_t start = stream.GetPosition();
    const int64_t left = stream.GetSize() - start;
    // The section runs to the file's end: read it whole, then walk it.
    std::vector<uint8_t> bytes(size_t(left > 0 ? left : 0));
    if (!RVK2OldVersionsRead(stream, bytes.data(), int64_t(bytes.size()), error))
        return;
    RVK2Reader r{bytes.data(), bytes.data() + bytes.size()};
    if (!ReadBoundsPoints(r, bounds, warnings)) {
        *error = r.error;
        return;
    }
    // The numbers are the tag's text slots, listed in the order the texts stand in the file.
    for (int n : {1, 7, 16, 17, 12, 11}) {
        StrW text;
        if (!RVK2ReadText(r, text)) {
            *error = r.error;
            return;
        }
        tag.SetText(n, text);
    }
    const int32_t n = int32_t(r.U32());
    if (r.error) {
        *error = r.error;
        return;
    }
    if (n != 2 && n != 3) {
        *error = kErrPointCount;
        return;
    }
    // With two points the third stays at zero and is still handed to SetCalibration, which gets n
    // as well.
    SDouble2 pixel[3] = {}, proj[3] = {};
    // Room for the largest case, three points of two 4-byte floats. The check on n above must
    // therefore stay ahead of this read.
    uint8_t raw[24];
    if (!r.Bytes(raw, size_t(8 * n))) {
        *error = r.error;
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        pixel[i] = {F32(raw + 8 * i), F32(raw + 8 * i + 4)};
    // Not tested at once: a failed read returns 0, which matches neither branch, and the last else
    // then reports the reader's error first.
    const int32_t code = int32_t(r.U32());
    GeodeticRef ref;
    if (code == 1) {
        SDouble2 geo[3] = {};
        if (!r.Bytes(raw, size_t(8 * n))) {
            *error = r.error;
            return;
        }
        for (int32_t i = 0; i < n; ++i)
            geo[i] = {F32(raw + 8 * i), F32(raw + 8 * i + 4)};
        StrW name;
        if (!RVK2ReadText(r, name)) {
            *error = r.error;
            return;
        }
        CGeodetics* geodetics = GeodeticsGetGlobals();
        if (!geodetics) {
            *error = kErrUnknownDatum;
            return;
        }
        // This version names its datum by an old name, while the later ones look it up by code.
        SGeodeticDatum* datum = geodetics->GetDatumsOld()->FindByOldName(name.chars ? name.chars : u"", error);
        if (*error || !datum) {
            if (!*error)
                *error = kErrUnknownDatum;
            return;
        }
        // The reference must be set up before the conversion. The geographic points become
        // projected ones, so both branches deliver proj in the same form to SetCalibration.
        GeodeticRefInitMercator(&ref, 0, datum);
        for (int32_t i = 0; i < n; ++i)
            GeoToMercator(&proj[i], &geo[i], &ref);
    } else if (code == 3) {
        for (int32_t i = 0; i < n; ++i)
            proj[i] = RVK2ReadPoint(r);
        if (r.error) {
            *error = r.error;
            return;
        }
        if (!RDAvailable(error))
            return;
        GeodeticRefInitRD(&ref);
    } else {
        *error = r.error ? r.error : kErrProjection;
        return;
    }
    tag.SetGeodeticRef(ref);
    tag.SetCalibration(n, pixel[0], pixel[1], pixel[2], proj[0], proj[1], proj[2]);
    tag.SetByte1(1);
    // The file carries no identity: one is derived from the section's bytes.
    GUID guid;
    // Covers the bytes from the section's start to where the reader stopped; anything after the
    // last field has no influence on the identity.
    files::GUIDFromDataXor(bytes.data(), &guid, int32_t(r.p - bytes.data()));
    *warnings |= kRVK2WarnNoGUID;
    tag.SetGUID(guid);
}

// ---- versions 2 and 3 ----

void RVK2ReadHeaderV2(CStream& stream, int64_t fileSize, SRVK2InfoBlock& info, CRVK2MipmapTable& mipmaps,
                      CRVK2TileTable& tiles, int32_t* error) {
    ClearRegions(info);
    uint8_t head[20];
    if (!RVK2OldVersionsRead(stream, head, sizeof head, error))
        return;
    const int64_t T = LE64(head);
    const int32_t width = LE32(head + 8), height = LE32(head + 12), C = LE32(head + 16);
    // The prologue's 12 bytes and this 20-byte head end at 32, so the tag section cannot begin
    // earlier.
    if (T < 32 || T > fileSize) {
        *error = files::kErrFormat;
        return;
    }
    if (width <= 0 || width > kRVK2OldVersionsMaxSide) {
        *error = kErrWidth;
        return;
    }
    if (height <= 0 || height > kRVK2OldVersionsMaxSide) {
        *error = kErrHeight;
        return;
    }
    // The tag size is again whatever follows T up to the end of the file.
    info.tagPosition = T, info.tagSize = fileSize - T;
    info.width = width, info.height = height;
    int64_t total = 0;
    for (int32_t L = 0; L < kOldLevels; ++L) {
        const int64_t f = int64_t(1) << L;
        // Counts tiles with the rounding CRVK2MipmapTable::Create uses. For 1000 x 600 the levels
        // give 12 + 4 + 1 + 1 + 1 = 19, and the file must state the same number.
        total += (((width + f - 1) / f + 255) / 256) * (((height + f - 1) / f + 255) / 256);
    }
    if (total != C) {
        *error = files::kErrFormat;
        return;
    }
    // Tested before anything is allocated for the entries; each takes 16 bytes and they begin at
    // offset 32.
    if (int64_t(C) * 16 > fileSize - 32) { // the entries cannot all be in the file
        *error = files::kErrReadShort;
        return;
    }
    int32_t tileCount = 0;
    mipmaps.Create(kOldLevels, width, height, &tileCount);
    tiles.Create(tileCount, mipmaps);
    info.levelCount = kOldLevels;
    info.level0Count = mipmaps.GetTileCount(0);
    info.mipmapCount = tileCount - info.level0Count;
    std::vector<uint8_t> bytes(size_t(C) * 16);
    if (!RVK2OldVersionsRead(stream, bytes.data(), int64_t(bytes.size()), error))
        return;
    // The offset just after the entry table. Tile data cannot begin before it, and the count of
    // changed tiles is stored right there.
    const int64_t p = 32 + 16 * int64_t(C);
    for (int32_t i = 0; i < C; ++i) {
        const int64_t at = LE64(bytes.data() + 16 * i), size = LE64(bytes.data() + 16 * i + 8);
        // Unlike version 1, an empty tile is refused. The upper limit on size keeps the narrowing
        // to 32 bits below from losing anything.
        if (at < p || at > fileSize || size < 1 || size > fileSize - p || size > int64_t(UINT32_MAX)) {
            *error = files::kErrFormat;
            return;
        }
        // Both placements start out the same; the update records further down replace the current
        // one for tiles that changed.
        tiles.SetSource(i, uint64_t(at), uint32_t(size), 0);
        tiles.SetCurrent(i, uint64_t(at), uint32_t(size), 0);
    }
    uint8_t count[4];
    if (!RVK2OldVersionsRead(stream, count, 4, error))
        return;
    const int32_t U = LE32(count);
    // Counts records, so a tile listed twice counts twice. It is stored before the check, and
    // stays so on failure.
    info.changedCount = U;
    // Bounding the count by the tiles of level 0 also bounds the allocation that follows.
    if (U < 0 || U > info.level0Count) {
        *error = files::kErrFormat;
        return;
    }
    std::vector<uint8_t> updates(size_t(U) * 20);
    if (!RVK2OldVersionsRead(stream, updates.data(), int64_t(updates.size()), error))
        return;
    // In file order: for a tile listed twice, the later entry wins.
    for (int32_t j = 0; j < U; ++j) {
        const uint8_t* e = updates.data() + 20 * j;
        // The record's own file offset: the table's end, the 4-byte count and j earlier records of
        // 20 bytes.
        const int64_t base = p + 4 + 20 * int64_t(j);
        const int32_t index = LE32(e);
        const int64_t at = LE64(e + 4), size = LE64(e + 12);
        // Updates may name level 0 tiles only, and each must point behind the start of its own
        // record.
        if (index < 0 || index >= info.level0Count || at < base + 12 || at > fileSize || size < 1 ||
            size > fileSize - (base + 20) || size > int64_t(UINT32_MAX)) {
            *error = files::kErrFormat;
            return;
        }
        // The source placement is kept, so the tile is later recognised as changed by its
        // differing position.
        tiles.SetCurrent(index, uint64_t(at), uint32_t(size), 0);
    }
}

namespace {

// Bundles what the field helpers share while a tag body is read. It holds references to the
// caller's reader and tag, so both must outlive it.
struct SV23Reader {
    RVK2Reader& r;
    int32_t version;
    int32_t width, height;
    CRVK2Tag& tag;

    // Reads one scrambled text into a tag slot. An empty text is accepted and sets the given
    // warning bits; fields that may be empty pass 0. On failure the tag slot is left alone.
    bool Text(uint8_t seedNumber, int32_t field, uint32_t warning, uint32_t* warnings) {
        StrW text;
        if (!RVK2ScrambledTextRead(r, kRVK2FieldSeeds[seedNumber], text))
            return false;
        if (text.length == 0)
            *warnings |= warning;
        tag.SetText(field, text);
        return true;
    }

    // Version 3's datum record; type 1 places its offset at the chart's centre through the
    // calibration already read.
    SGeodeticDatum* Datum(const GeodeticRef& provisional) {
        CGeodetics* geodetics = GeodeticsGetGlobals();
        // Read before the check on geodetics, so truncated data is reported as such and not as an
        // unknown datum.
        const uint32_t type = r.U8();
        if (r.error)
            return nullptr;
        if (!geodetics)
            return r.error = kErrUnknownDatum, nullptr;
        if (type == 0) {
            StrW code;
            if (!RVK2ScrambledTextRead(r, kRVK2FieldSeeds[2], code))
                return nullptr;
            int32_t error = 0;
            SGeodeticDatum* d = geodetics->GetDatums()->FindByCode(code.chars ? code.chars : u"", 1, &error);
            if (!d)
                r.error = error ? error : kErrUnknownDatum;
            return d;
        }
        if (type == 1) {
            const SDouble2 offset = RVK2ReadPoint(r);
            if (r.error)
                return nullptr;
            int32_t count;
            SDouble2 pixel[3], proj[3];
            // Takes the points back from the tag, so the caller must have called SetCalibration
            // before it asks for the datum.
            tag.GetCalibration(&count, &pixel[0], &pixel[1], &pixel[2], &proj[0], &proj[1], &proj[2]);
            CGeodeticCalibration calibration;
            int32_t error = 0;
            // Two and three points use different calibration calls, both based on the provisional
            // reference because the final datum is not known yet.
            if (count == 2)
                calibration.SetCalibration2(&pixel[0], &pixel[1], &proj[0], &proj[1], width, height, &provisional,
                                            &error);
            else
                calibration.SetCalibration3(&pixel[0], &pixel[1], &pixel[2], &proj[0], &proj[1], &proj[2], width,
                                            height, &provisional, &error);
            if (error)
                return r.error = error, nullptr;
            // Pixel centres lie on whole numbers, so the middle of a 1000-pixel width is 499.5.
            const SDouble2 centre{width * 0.5 - 0.5, height * 0.5 - 0.5};
            SDouble2 geo;
            calibration.PixelToGeo(&geo, &centre);
            // May hand back null without an error being set, as may the custom datum below;
            // callers then report an unknown datum.
            return geodetics->GetDatums()->GetShifted(&geo, &offset);
        }
        if (type == 2)
            return RVK2ReadCustomDatum(r);
        r.error = kErrDatumType;
        return nullptr;
    }
};

// Maps the stored code to a number of points, 0 to 2 and 1 to 3. The result is returned as an
// error code; r.error is not set for a bad code, so callers must use the return value.
int32_t CountCode(RVK2Reader& r, int32_t* n) {
    const uint32_t code = r.U8();
    if (r.error)
        return r.error;
    if (code > 1)
        return kErrPointCount;
    *n = code == 0 ? 2 : 3;
    return 0;
}

int32_t ReadTagBodyV23(RVK2Reader& r, int32_t version, int32_t width, int32_t height, const uint8_t* body,
                       size_t bodySize, CRVK2Tag& tag, CRVK2UpdateTag& update, CRVK2BoundsTag& bounds,
                       uint32_t* warnings) {
    // Texts and datum go through this helper, which advances the same reader r, so direct reads
    // and helper calls can be mixed freely.
    SV23Reader v{r, version, width, height, tag};
    GUID guid;
    if (const int32_t error = RVK2ReadTagHead(r, guid, tag))
        return error;
    uint32_t ignored = 0;
    // The chain stops at the first failure and its order is the file order. Each call gives the
    // seed number and then the tag slot, so moving one or changing its seed breaks reading.
    // Version 3 has one text more, for slot 9.
    if (!v.Text(1, 10, 0, &ignored) || (version == 3 && !v.Text(1, 9, 0, &ignored)) || !v.Text(2, 8, 0, &ignored) ||
        !v.Text(3, 1, kRVK2WarnText1, warnings) ||
        !v.Text(4, 7, version == 2 ? kRVK2WarnText7 : 0, warnings) || !v.Text(2, 16, 0, &ignored) ||
        !v.Text(1, 17, 0, &ignored) || !v.Text(3, 12, 0, &ignored) || !v.Text(4, 11, 0, &ignored))
        return r.error;
    // The upper 16 bits are dropped. A failed read needs no test here, since the sticky error
    // makes the next text fail.
    tag.SetNumber16(uint16_t(r.U32()));
    if (!v.Text(2, 4, 0, &ignored))
        return r.error;
    DateTime date;
    if (!RVK2ScrambledDateRead(r, kRVK2FieldSeeds[4], date))
        return r.error;
    tag.SetDate(date);
    double value1, value2;
    bool present;
    if (version == 2) {
        uint8_t raw[8];
        if (!r.Bytes(raw, 8))
            return r.error;
        const float f1 = F32(raw), f2 = F32(raw + 4);
        // No separate flag is stored: the pair counts as present when value1 is below a full
        // circle in radians. The constant is two pi rounded to float, so a file holding exactly
        // that float reads as absent.
        present = f1 < 6.2831855f;
        value1 = f1, value2 = f2;
    } else {
        value1 = r.F64(), value2 = r.F64();
        present = value1 < 6.283185307179586;
    }
    DateTime when;
    if (!RVK2ScrambledDateRead(r, kRVK2FieldSeeds[1], when))
        return r.error;
    // Called even when the values are absent, with present telling the tag so.
    tag.SetDatedValues(present, value1, value2, when);
    const uint32_t code = r.U8();
    if (r.error)
        return r.error;
    GeodeticRef ref;
    int32_t n = 0;
    SDouble2 pixel[3] = {}, proj[3] = {};
    if (version == 2) {
        if (code > 1)
            return kErrProjection;
        if (const int32_t e = CountCode(r, &n))
            return e;
        // Points are pairs of 4-byte floats in this version; 24 bytes hold the three that
        // CountCode allows at most.
        uint8_t raw[24];
        if (!r.Bytes(raw, size_t(8 * n)))
            return r.error;
        for (int32_t i = 0; i < n; ++i)
            pixel[i] = {F32(raw + 8 * i), F32(raw + 8 * i + 4)};
        // Code 0 stores geographic points with a datum code and converts them to Mercator; code 1
        // stores projected points for RD.
        if (code == 0) {
            SDouble2 geo[3] = {};
            if (!r.Bytes(raw, size_t(8 * n)))
                return r.error;
            for (int32_t i = 0; i < n; ++i)
                geo[i] = {F32(raw + 8 * i), F32(raw + 8 * i + 4)};
            StrW datumCode;
            if (!RVK2ScrambledTextRead(r, kRVK2FieldSeeds[2], datumCode))
                return r.error;
            CGeodetics* geodetics = GeodeticsGetGlobals();
            if (!geodetics)
                return kErrUnknownDatum;
            int32_t error = 0;
            SGeodeticDatum* d =
                geodetics->GetDatums()->FindByCode(datumCode.chars ? datumCode.chars : u"", 1, &error);
            if (!d)
                return error ? error : kErrUnknownDatum;
            GeodeticRefInitMercator(&ref, 0, d);
            for (int32_t i = 0; i < n; ++i)
                GeoToMercator(&proj[i], &geo[i], &ref);
        } else {
            for (int32_t i = 0; i < n; ++i)
                proj[i] = RVK2ReadPoint(r);
            if (r.error)
                return r.error;
            int32_t error = 0;
            if (!RDAvailable(&error))
                return error;
            GeodeticRefInitRD(&ref);
        }
        tag.SetCalibration(n, pixel[0], pixel[1], pixel[2], proj[0], proj[1], proj[2]);
    } else {
        // From here on points are read with RVK2ReadPoint, and proj comes ready projected for
        // every code, with no conversion from geographic values.
        if (const int32_t e = CountCode(r, &n))
            return e;
        for (int32_t i = 0; i < n; ++i)
            pixel[i] = RVK2ReadPoint(r);
        for (int32_t i = 0; i < n; ++i)
            proj[i] = RVK2ReadPoint(r);
        // One test covers the points above, since the reader keeps its first error.
        if (r.error)
            return r.error;
        // Must come before v.Datum below, which reads these points back from the tag to locate the
        // chart's centre.
        tag.SetCalibration(n, pixel[0], pixel[1], pixel[2], proj[0], proj[1], proj[2]);
        GeodeticRef provisional;
        if (code == 0) {
            // The datum record may need a position on the chart before its datum is known, so a
            // first reference on WGS84 serves for that. The final one is then built on the datum
            // found.
            GeodeticRefInitMercator(&provisional, 0, GeodeticsWGS84Datum());
            SGeodeticDatum* d = v.Datum(provisional);
            if (!d)
                return r.error ? r.error : kErrUnknownDatum;
            GeodeticRefInitMercator(&ref, 0, d);
        } else if (code == 1) {
            int32_t error = 0;
            if (!RDAvailable(&error))
                return error;
            // This projection is followed by no datum record in the file, so nothing is read for
            // it.
            GeodeticRefInitRD(&ref);
        } else if (code == 2) {
            const double k0 = r.F64(), long0 = r.F64();
            if (r.error)
                return r.error;
            // The final reference below repeats k0 and long0 and differs in the datum alone.
            GeodeticRefInitTransverseMercator(&provisional, k0, 0, long0, GeodeticsWGS84Datum());
            SGeodeticDatum* d = v.Datum(provisional);
            if (!d)
                return r.error ? r.error : kErrUnknownDatum;
            GeodeticRefInitTransverseMercator(&ref, k0, 0, long0, d);
        } else {
            return kErrProjection;
        }
    }
    tag.SetGeodeticRef(ref);
    if (!ReadBoundsPoints(r, bounds, warnings))
        return r.error;
    // A failed read would store 0 here, but the test after the next field catches it and the whole
    // read fails.
    tag.SetByte1(uint8_t(r.U8()));
    const uint32_t format = r.U8();
    if (r.error)
        return r.error;
    if (format != 0 && format != 1 && format != 3)
        return kErrSourceFormat;
    // Stored value 3 becomes 2; 0 and 1 stay as they are.
    tag.SetSourceFormat(format == 3 ? 2 : int32_t(format));
    DateTime date3;
    if (!RVK2ScrambledDateRead(r, kRVK2FieldSeeds[4], date3))
        return r.error;
    // The date and the text that follows belong to the update tag, although the file keeps them in
    // the same body.
    update.SetDate3(date3);
    StrW text;
    if (!RVK2ScrambledTextRead(r, kRVK2FieldSeeds[4], text))
        return r.error;
    update.SetText(text);
    const int32_t links = int32_t(r.U32());
    if (r.error)
        return r.error;
    // A scrambled link needs at least 9 bytes: one for the type and two 4-byte lengths. With 90
    // bytes left, at most 10 links are accepted. A negative count reads none.
    if (links > 0 && size_t(links) > size_t(r.end - r.p) / 9)
        return files::kErrFormat;
    for (int32_t i = 0; i < links; ++i) {
        const uint32_t type = r.U8();
        if (r.error)
            return r.error;
        // Version 2 allows type 0 alone, version 3 also type 1.
        if (type > (version == 2 ? 0u : 1u))
            return kErrLinkType;
        StrW name, target;
        // Version 2 scrambles name and target with different seeds; version 3 stores them as
        // ordinary texts.
        const bool read = version == 2 ? RVK2ScrambledTextRead(r, kRVK2FieldSeeds[1], name) &&
                                             RVK2ScrambledTextRead(r, kRVK2FieldSeeds[3], target)
                                       : RVK2ReadText(r, name) && RVK2ReadText(r, target);
        if (!read)
            return r.error;
        tag.AddLink(int32_t(type), name, target);
    }
    static const GUID zero = kGUIDNull;
    // An all-zero identity means the file has none. It is then derived from the whole body,
    // including bytes after the last field, unlike in version 1.
    if (std::memcmp(&guid, &zero, sizeof guid) == 0) {
        files::GUIDFromDataXor(body, &guid, int32_t(bodySize));
        *warnings |= kRVK2WarnNoGUID;
    }
    tag.SetGUID(guid);
    return 0;
}

} // namespace

void RVK2ReadTagSectionV23(CStream& stream, int32_t versionIndex, int64_t fileSize, int32_t width, int32_t height,
                           CRVK2Tag& tag, CRVK2UpdateTag& update, CRVK2BoundsTag& bounds, uint32_t* warnings,
                           int32_t* error) {
    if (*error)
        return;
    // The body is what lies between the stream's position and the two-byte key word that ends the
    // file.
    const int64_t L = fileSize - stream.GetPosition() - 2;
    if (L < 0) { // no room for the key word
        *error = files::kErrFormat;
        return;
    }
    std::vector<uint8_t> body(static_cast<size_t>(L));
    uint8_t keyWord[2];
    if (!RVK2OldVersionsRead(stream, body.data(), L, error) ||
        !RVK2OldVersionsRead(stream, keyWord, 2, error))
        return;
    // The key word comes last and is stored low byte first, so the body has to be loaded
    // completely before it can be unscrambled.
    const uint8_t k = RVK2BodyKey(uint16_t(keyWord[0] | keyWord[1] << 8));
    // The key byte rises with the position and wraps at 256. Texts and dates inside the body
    // remain scrambled with their own seeds after this.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] ^= uint8_t(k + i);
    tag.Clear();
    RVK2Reader r{body.data(), body.data() + body.size()};
    // A body that ends inside a field is reported as a format error, since the stream itself
    // delivered the bytes asked for.
    r.shortError = files::kErrFormat;
    *error = ReadTagBodyV23(r, versionIndex, width, height, body.data(), body.size(), tag, update, bounds, warnings);
}
