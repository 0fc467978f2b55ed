// The tiled chart file format's shared pieces: versions, info block, section envelope, primitive
// forms, tile geometry and tile tables.
#include "charts/RVK2Format.h"

#include "foundation/core/MemMgr.h"
#include "foundation/io/Checksum.h"
#include "foundation/io/Files.h"

#include <cstring>

namespace {

// Turns the chart format's structures into file bytes and back, and holds the tile tables built
// from the chart's geometry. Region writers gather bytes in an RVK2Writer and hand them to the
// stream in one write, while RVK2Reader walks bytes already in memory and keeps its first error. A
// mipmap table must be created before its tile table, since tile sizes and numbering come from its
// levels. Tiles are numbered level by level, so level 0 fills the front of the table and the table
// writers split their regions there.
constexpr int32_t kErrChecksum = 0x10025;

uint32_t CeilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// Old contents are not carried over: when the count changes, callers must fill the new block
// themselves. With an equal count the block and its values stay as they are.
template <typename T>
void Reallocate(T*& block, int32_t& count, int32_t n) {
    if (n == count)
        return;
    // Allocating before freeing leaves the old block and count intact if the allocation throws. A
    // count of zero or less allocates nothing.
    T* fresh = n > 0 ? static_cast<T*>(MemMgrHeapAllocOrThrow(sizeof(T) * size_t(n))) : nullptr;
    MemMgrHeapFree(block);
    block = fresh;
    count = n;
}

// One write of a whole region; a short write sets 0x10008.
void WriteAll(CStream* stream, const std::vector<uint8_t>& bytes, int32_t* error) {
    if (*error || bytes.empty())
        return;
    const int32_t written = stream->Write(bytes.data(), int32_t(bytes.size()), error);
    if (!*error && written != int32_t(bytes.size()))
        *error = files::kErrWriteShort;
}

} // namespace

int32_t RVK2VersionIndex(uint32_t versionWord) {
    // Index 0 is left out of the search, so a version word of 0 also ends up as "not known".
    for (int32_t index = kRVK2CurrentVersionIndex; index >= 1; --index)
        if (kRVK2VersionWords[index] == versionWord)
            return index;
    return 0;
}

void RVK2InfoBlockToBytes(const SRVK2InfoBlock& b, uint8_t out[kRVK2InfoBlockBytes]) {
    RVK2Writer w;
    // The order of this list is the file layout and must match RVK2InfoBlockFromBytes. Its 19
    // eight-byte values and the three four-byte ones below make 19 * 8 + 12 = 164 bytes, exactly
    // what the memcpy takes.
    for (int64_t v : {b.level0DataPosition, b.level0DataSize, b.level0TablePosition, b.level0TableSize,
                      b.level0Count, b.regeneratedDataPosition, b.regeneratedDataSize, b.changedListPosition,
                      b.changedListSize, b.changedCount, b.mipmapTablePosition, b.mipmapTableSize, b.mipmapCount,
                      b.updateTagPosition, b.updateTagSize, b.boundsTagPosition, b.boundsTagSize, b.tagPosition,
                      b.tagSize})
        w.I64(v);
    w.U32(uint32_t(b.width)), w.U32(uint32_t(b.height)), w.U32(uint32_t(b.levelCount));
    std::memcpy(out, w.bytes.data(), kRVK2InfoBlockBytes);
}

void RVK2InfoBlockFromBytes(const uint8_t in[kRVK2InfoBlockBytes], SRVK2InfoBlock& b) {
    RVK2Reader r{in, in + kRVK2InfoBlockBytes};
    // Pointers to the fields in the order RVK2InfoBlockToBytes writes them; a change on one side
    // must be made on the other.
    for (int64_t* v : {&b.level0DataPosition, &b.level0DataSize, &b.level0TablePosition, &b.level0TableSize,
                       &b.level0Count, &b.regeneratedDataPosition, &b.regeneratedDataSize, &b.changedListPosition,
                       &b.changedListSize, &b.changedCount, &b.mipmapTablePosition, &b.mipmapTableSize,
                       &b.mipmapCount, &b.updateTagPosition, &b.updateTagSize, &b.boundsTagPosition,
                       &b.boundsTagSize, &b.tagPosition, &b.tagSize})
        *v = r.I64();
    b.width = int32_t(r.U32()), b.height = int32_t(r.U32()), b.levelCount = int32_t(r.U32());
}

void RVK2Scramble(uint8_t* bytes, size_t count) {
    // The key restarts at the seed on each call and wraps at 256: byte 0 is XORed with 0x6B, byte
    // 1 with 0x6C, and byte 149 with 0, so that one is stored unchanged.
    for (size_t i = 0; i < count; ++i)
        bytes[i] ^= uint8_t(kRVK2EnvelopeSeed + i);
}

std::vector<uint8_t> RVK2SectionSeal(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> stored(payload);
    RVK2Scramble(stored.data(), stored.size());
    // The check word covers the scrambled bytes, which lets RVK2SectionOpen test a section before
    // unscrambling it. It is appended low byte first and is not scrambled itself.
    const uint32_t check = MemGetChecksum32(stored.size(), stored.data());
    for (int shift = 0; shift < 32; shift += 8)
        stored.push_back(uint8_t(check >> shift));
    return stored;
}

int32_t RVK2SectionOpen(const uint8_t* stored, size_t size, std::vector<uint8_t>& payload) {
    // Cleared first, so a failed open leaves the payload empty.
    payload.clear();
    if (size < 4)
        return files::kErrFormat;
    // Exactly four bytes is a valid size: an empty payload followed by its check word.
    const size_t n = size - 4;
    const uint32_t check = uint32_t(stored[n]) | uint32_t(stored[n + 1]) << 8 | uint32_t(stored[n + 2]) << 16 |
                           uint32_t(stored[n + 3]) << 24;
    if (MemGetChecksum32(n, stored) != check)
        return kErrChecksum;
    payload.assign(stored, stored + n);
    RVK2Scramble(payload.data(), n);
    return 0;
}

void RVK2Writer::F64(double v) {
    // Copies the bit pattern, so the double comes back exactly, whatever its value.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    I64(int64_t(bits));
}

void RVK2Writer::Bytes(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
}

// The error is sticky: once set, later reads return zero and leave p where it is. A caller can
// therefore read several fields in a row and test the error once afterwards.
bool RVK2Reader::Need(size_t n) {
    if (error)
        return false;
    // Compares the remaining length instead of forming p + n, which could point beyond the range
    // for a large n.
    if (size_t(end - p) < n) {
        error = shortError;
        return false;
    }
    return true;
}

uint32_t RVK2Reader::U8() { return Need(1) ? *p++ : 0; }

uint32_t RVK2Reader::U16() {
    if (!Need(2))
        return 0;
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    p += 2;
    return v;
}

uint32_t RVK2Reader::U32() {
    if (!Need(4))
        return 0;
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    return v;
}

int64_t RVK2Reader::I64() {
    // Separate statements fix the order, low half first; inside one expression the two calls could
    // run in either order. If the data ends after four bytes, the result holds the low half alone
    // and error is set.
    const uint64_t low = U32();
    const uint64_t high = U32();
    return int64_t(low | high << 32);
}

double RVK2Reader::F64() {
    const uint64_t bits = uint64_t(I64());
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool RVK2Reader::Bytes(void* out, size_t count) {
    // On failure nothing is copied, so the caller's buffer keeps its former contents.
    if (!Need(count))
        return false;
    std::memcpy(out, p, count);
    p += count;
    return true;
}

// ---- mipmap table ----

CRVK2MipmapTable::~CRVK2MipmapTable() { MemMgrHeapFree(levels); }

size_t CRVK2MipmapTable::GetMemSize(bool includeSelf) const {
    return size_t(count) * sizeof(SRVK2MipmapLevel) + (includeSelf ? sizeof(CRVK2MipmapTable) : 0);
}

uint32_t CRVK2MipmapTable::GetTileCount(int32_t level) const {
    return uint32_t(levels[level].tilesX) * uint32_t(levels[level].tilesY);
}

// Each level halves the sides, rounded up, and continues the tile numbering. For 1000 x 600, level
// 0 has 4 x 3 = 12 tiles, and level 1 is 500 x 300 with 2 x 2 tiles starting at number 12.
void CRVK2MipmapTable::Create(int32_t levelCount, int32_t width, int32_t height, int32_t* tileCount) {
    if (levelCount == -1) {
        const int32_t m = width > height ? width : height;
        levelCount = 1;
        if (m > 1) {
            // Levels until a side of one pixel: 1 + ceil(log2 m).
            uint32_t d = 2;
            // For a larger side of 1000, d doubles from 2 to 1024, where the quotient first
            // becomes 1, and levelCount has then reached 11.
            levelCount = 2;
            while (CeilDiv(uint32_t(m), d) > 1 && levelCount < kRVK2MaxLevels)
                ++levelCount, d *= 2;
        }
    }
    Reallocate(levels, count, levelCount);
    uint32_t tiles = 0;
    for (int32_t L = 0; L < count; ++L) {
        SRVK2MipmapLevel& level = levels[L];
        // Needs 64 bits: with 33 levels L reaches 32, too far for a 32-bit shift. Adding f - 1
        // below rounds up, so a side of at least one pixel does not shrink to 0.
        const uint64_t f = uint64_t(1) << L;
        level.width = uint32_t((uint64_t(uint32_t(width)) + f - 1) / f);
        level.height = uint32_t((uint64_t(uint32_t(height)) + f - 1) / f);
        // The 16-bit tile counts limit a side to 65535 * 256 pixels.
        level.tilesX = uint16_t(CeilDiv(level.width, 256));
        level.tilesY = uint16_t(CeilDiv(level.height, 256));
        level.firstTile = tiles;
        tiles += uint32_t(level.tilesX) * uint32_t(level.tilesY);
    }
    *tileCount = int32_t(tiles);
}

// ---- tile tables ----

CRVK2TileTable::~CRVK2TileTable() { MemMgrHeapFree(entries); }

void CRVK2TileTable::Resize(int32_t n) { Reallocate(entries, count, n); }

size_t CRVK2TileTable::GetMemSize(bool includeSelf) const {
    return size_t(count) * sizeof(SRVK2TileEntry) + (includeSelf ? sizeof(CRVK2TileTable) : 0);
}

// Chooses between the two placements of a tile: current for where it is now, source for where it
// came from. The index is not checked.
SRVK2TileInfo* CRVK2TileTable::GetTileInfo(int32_t index, bool current, SRVK2TileInfo* out) const {
    const SRVK2TileEntry& e = entries[index];
    out->position = current ? e.position : e.sourcePosition;
    out->size = current ? e.colourSize + e.alphaSize : e.sourceColourSize + e.sourceAlphaSize;
    out->width = e.width, out->height = e.height;
    out->index = index;
    out->reserved = 0;
    return out;
}

void CRVK2TileTable::Create(int32_t tileCount, const CRVK2MipmapTable& mipmaps) {
    Resize(tileCount);
    // Start with full tiles; the loop below then corrects the last row and column of each level.
    // Placements start at 0, not at kRVK2NoPosition.
    for (int32_t i = 0; i < count; ++i)
        entries[i] = SRVK2TileEntry{0, 0, 0, 0, 0, 0, 256, 256};
    for (int32_t L = 0; L < mipmaps.GetCount(); ++L) {
        const SRVK2MipmapLevel& level = mipmaps.GetLevel(L);
        // A width of 600 has 3 tiles, the last 600 - 512 = 88 wide. An exact multiple such as 512
        // gives 256, not 0.
        const uint16_t lastWidth = uint16_t(level.width - 256 * (level.tilesX - 1u));
        const uint16_t lastHeight = uint16_t(level.height - 256 * (level.tilesY - 1u));
        for (uint32_t ty = 0; ty < level.tilesY; ++ty)
            for (uint32_t tx = 0; tx < level.tilesX; ++tx) {
                const uint64_t index = uint64_t(level.firstTile) + ty * level.tilesX + tx;
                if (index >= uint64_t(count))
                    continue; // a count smaller than the geometry's: the rest have no entry
                if (ty == level.tilesY - 1u)
                    entries[index].height = lastHeight;
                if (tx == level.tilesX - 1u)
                    entries[index].width = lastWidth;
            }
    }
}

// Takes over the tile count and pixel sizes; both placements start again at 0.
void CRVK2TileTable::CopySizes(const CRVK2TileTable& other) {
    Resize(other.count);
    for (int32_t i = 0; i < count; ++i)
        entries[i] = SRVK2TileEntry{0, 0, 0, 0, 0, 0, other.entries[i].width, other.entries[i].height};
}

// The returned reference points into the table's block and is lost when Create or CopySizes
// changes the tile count.
SRVK2TileEntry& CRVK2TileTable::SetSource(int32_t index, uint64_t position, uint32_t colourSize, uint32_t alphaSize) {
    SRVK2TileEntry& e = entries[index];
    e.sourcePosition = position, e.sourceColourSize = colourSize, e.sourceAlphaSize = alphaSize;
    return e;
}

SRVK2TileEntry& CRVK2TileTable::SetCurrent(int32_t index, uint64_t position, uint32_t colourSize,
                                           uint32_t alphaSize) {
    SRVK2TileEntry& e = entries[index];
    e.position = position, e.colourSize = colourSize, e.alphaSize = alphaSize;
    return e;
}

CRVK2TileTableC::~CRVK2TileTableC() { MemMgrHeapFree(entries); }

size_t CRVK2TileTableC::GetMemSize(bool includeSelf) const {
    return size_t(count) * sizeof(SRVK2TileEntryC) + (includeSelf ? sizeof(CRVK2TileTableC) : 0);
}

// Takes a snapshot of the current placements; source placements are dropped, and later changes to
// the table do not show until this is called again.
void CRVK2TileTableC::BuildFrom(const CRVK2TileTable& table) {
    Reallocate(entries, count, table.GetCount());
    for (int32_t i = 0; i < count; ++i) {
        const SRVK2TileEntry& e = table.GetEntry(i);
        // The position keeps its low 40 bits. Sides of 1 to 256 are stored less one so that 256
        // fits a byte as 255; GetTileInfo adds the one back.
        entries[i] = SRVK2TileEntryC{e.colourSize + e.alphaSize, uint32_t(e.position), uint8_t(e.position >> 32),
                                     uint8_t(e.width - 1), uint8_t(e.height - 1), 0};
    }
}

SRVK2TileInfo* CRVK2TileTableC::GetTileInfo(int32_t index, SRVK2TileInfo* out) const {
    const SRVK2TileEntryC& e = entries[index];
    out->position = uint64_t(e.positionHigh) << 32 | e.positionLow;
    out->size = e.size;
    out->width = uint16_t(e.widthMinus1 + 1), out->height = uint16_t(e.heightMinus1 + 1);
    out->index = index;
    out->reserved = 0;
    return out;
}

// ---- region writers ----

void RVK2WriteHeader(CStream* stream, int32_t versionIndex, int32_t* error) {
    RVK2Writer w;
    w.Bytes(kRVK2Magic, sizeof kRVK2Magic);
    w.U32(kRVK2VersionWords[versionIndex]);
    WriteAll(stream, w.bytes, error);
}

void RVK2WriteInfoBlock(CStream* stream, const SRVK2InfoBlock& block, int64_t position, int32_t* error) {
    if (*error)
        return;
    // If the seek sets *error, WriteAll writes nothing, so the block does not land at the wrong
    // place.
    stream->Seek(position, 0, error);
    std::vector<uint8_t> bytes(kRVK2InfoBlockBytes);
    RVK2InfoBlockToBytes(block, bytes.data());
    WriteAll(stream, bytes, error);
}

namespace {

// Sixteen bytes: 8 for the position and 4 for each part's size. The region sizes computed by the
// writers below depend on this.
void AppendEntry(RVK2Writer& w, uint64_t position, uint32_t colourSize, uint32_t alphaSize) {
    w.I64(int64_t(position));
    w.U32(colourSize);
    w.U32(alphaSize);
}

} // namespace

void RVK2WriteLevel0TileTable(const CRVK2TileTable& tiles, CStream* stream, SRVK2InfoBlock& block,
                              const CRVK2MipmapTable& mipmaps, int32_t* error) {
    if (*error)
        return;
    const int32_t n0 = int32_t(mipmaps.GetTileCount(0));
    block.level0Count = n0;
    RVK2Writer w;
    // Writes source placements; a level 0 tile that has since moved gets its current one from
    // RVK2WriteChangedTileList.
    for (int32_t i = 0; i < n0 && i < tiles.GetCount(); ++i) {
        const SRVK2TileEntry& e = tiles.GetEntry(i);
        AppendEntry(w, e.sourcePosition, e.sourceColourSize, e.sourceAlphaSize);
    }
    WriteAll(stream, w.bytes, error);
}

void RVK2WriteMipmapTileTable(CStream* stream, SRVK2InfoBlock& block, const CRVK2MipmapTable& mipmaps,
                              const CRVK2TileTable& tiles, int32_t* error) {
    if (*error)
        return;
    const int32_t n0 = int32_t(mipmaps.GetTileCount(0));
    RVK2Writer w;
    // Tiles from n0 on belong to the smaller levels. They too are written with their source
    // placement.
    for (int32_t i = n0; i < tiles.GetCount(); ++i) {
        const SRVK2TileEntry& e = tiles.GetEntry(i);
        AppendEntry(w, e.sourcePosition, e.sourceColourSize, e.sourceAlphaSize);
    }
    WriteAll(stream, w.bytes, error);
    // The size is recorded after a successful write, so a failed one leaves the block's old value.
    if (!*error)
        block.mipmapTableSize = 16 * int64_t(tiles.GetCount() - n0);
}

void RVK2WriteChangedTileList(const CRVK2MipmapTable& mipmaps, CStream* stream, SRVK2InfoBlock& block,
                              const CRVK2TileTable& tiles, int32_t* error) {
    if (*error)
        return;
    const int32_t n0 = int32_t(mipmaps.GetTileCount(0));
    RVK2Writer w;
    int64_t entries = 0;
    // Goes from the highest index down, starting at the smaller of the two counts so that a short
    // table is not overrun.
    for (int32_t i = (n0 < tiles.GetCount() ? n0 : tiles.GetCount()) - 1; i >= 0; --i) {
        const SRVK2TileEntry& e = tiles.GetEntry(i);
        // The position alone decides: a tile whose sizes differ but whose position is the same is
        // not listed.
        if (e.position == e.sourcePosition)
            continue;
        w.U32(uint32_t(i));
        AppendEntry(w, e.position, e.colourSize, e.alphaSize);
        ++entries;
    }
    WriteAll(stream, w.bytes, error);
    // Twenty bytes an entry: the 4-byte tile index and a 16-byte placement. The block's
    // changedCount is not touched here.
    if (!*error)
        block.changedListSize = 20 * entries;
}
