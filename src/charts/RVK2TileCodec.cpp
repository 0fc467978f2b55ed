// The chart tile palette codec. The encoder's size estimates decide the bytes written, so they
// follow the file format's definition exactly; the decoder checks every field against the data.
#include "charts/RVK2TileCodec.h"

#include "charts/RVK2BitCount.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/MemMgr.h"

#include <cstring>

namespace {

// Converts a 256 x 256 tile to and from a colour part followed by an alpha part. Encoding pads a
// smaller tile, counts and ranks its colours, then measures each of the 256 blocks of 16 x 16
// pixels for two colour forms: blocks that stand alone, or blocks that index one palette for the
// tile. The lower estimate wins. A leading 16-bit 0 marks the per-block form; another value is the
// size of the tile's palette. Decoding reverses this and turns damage into one error code. Both
// directions must agree on block order, bit widths and mode numbers.
constexpr int32_t kErrDamagedTile = 0x1001f; // "The format of the file is incorrect"
// A block's mode byte from 1 to 253 is the size of its local palette, so these four values are the
// only ones left for other meanings and no local palette may exceed 253 colours.
constexpr uint8_t kModeSingle = 0, kModeLocalPalette = 253, kModeRuns = 254, kModeRaw = 255;

uint32_t BitCount(uint32_t n) { return RVK2BitCountTable[n]; }

// Pixel i (0 .. 255) of block `block`, in block order.
inline uint32_t BlockPixelOffset(int32_t block, int32_t i) {
    // Blocks run row by row, 16 across. Pixel 18 of block 17 lies in row 16 + 1 = 17 and column 16
    // + 2 = 18, at offset 17 * 256 + 18 = 4370.
    return uint32_t(((block >> 4) * 16 + (i >> 4)) * kRVK2TileSize + (block & 15) * 16 + (i & 15));
}

void Put24(uint8_t*& out, uint32_t colour) {
    out[0] = uint8_t(colour), out[1] = uint8_t(colour >> 8), out[2] = uint8_t(colour >> 16);
    out += 3;
}

void Put32(uint8_t*& out, uint32_t v) {
    out[0] = uint8_t(v), out[1] = uint8_t(v >> 8), out[2] = uint8_t(v >> 16), out[3] = uint8_t(v >> 24);
    out += 4;
}

// Fields least significant bit first into little-endian 32-bit words.
struct BitWriter {
    // A reference to the caller's cursor, so bytes put out directly before the first field and the
    // words written here follow each other without a gap.
    uint8_t*& out;
    uint32_t accumulator = 0;
    uint32_t count = 0;

    explicit BitWriter(uint8_t*& cursor) : out(cursor) {}

    // The value must fit in n bits, as it is not masked; extra bits would spill into the next
    // field.
    void Put(uint32_t v, uint32_t n) {
        accumulator |= v << count;
        count += n;
        if (count >= 32) {
            Put32(out, accumulator);
            count -= 32;
            // The part of v that went into the full word; the rest starts the next one. With 30
            // bits held and 8 added, 2 fit and v >> 2 carries the other 6. The test for 32 avoids
            // a shift by the full width, which C++ leaves undefined.
            const uint32_t fitted = n - count;
            accumulator = fitted < 32 ? v >> fitted : 0;
        }
    }
    // Pads to a whole 32-bit word, as BitReader takes its input in whole words.
    void Flush() {
        if (count > 0)
            Put32(out, accumulator);
        accumulator = 0;
        count = 0;
    }
};

// The run state machine over the 256 values of a block. emit(kind, count, values, valueCount):
// kind 1 repeats values[0] count + 1 times, kind 0 lists count + 1 values.
template <typename ValueAt, typename Emit>
void Runs(ValueAt valueAt, Emit emit) {
    // For 5 5 5 7 8 8 the output is a repeat with count 2, a literal with count 0 holding 7, then
    // a repeat of 8. The latest value stays in pending because the next one decides whether it
    // ends a literal or starts a repeat.
    enum { Start, One, Repeat, Literal } state = Start;
    uint32_t pending = 0, k = 0;
    uint32_t list[256];
    uint32_t listCount = 0;
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t v = valueAt(i);
        switch (state) {
        case Start:
            pending = v;
            state = One;
            break;
        case One:
            if (v == pending) {
                k = 1;
                state = Repeat;
            } else {
                list[0] = pending;
                listCount = 1;
                k = 0;
                pending = v;
                state = Literal;
            }
            break;
        case Repeat:
            if (v == pending) {
                ++k;
            } else {
                emit(1u, k, &pending, 1u);
                pending = v;
                state = One;
            }
            break;
        case Literal:
            if (v != pending) {
                list[listCount++] = pending;
                ++k;
                pending = v;
            } else {
                // The pending value is left out of the literal, since it is the first of the
                // repeat that starts here; k = 1 already counts the second.
                emit(0u, k, list, listCount);
                k = 1;
                state = Repeat;
            }
            break;
        }
    }
    // The last run is still open after the loop. The count never passes 255, so it fits the 8 bits
    // that WriteRuns gives it.
    if (state == One) {
        emit(0u, 0u, &pending, 1u);
    } else if (state == Repeat) {
        emit(1u, k, &pending, 1u);
    } else if (state == Literal) {
        list[listCount++] = pending;
        ++k;
        emit(0u, k, list, listCount);
    }
}

struct SRVK2ColorNode {
    uint32_t colour;
    uint32_t count;
    int32_t paletteIndex;
};

// Counts are at most 65,536, so the difference cannot overflow.
int32_t CompareCountDescending(const SRVK2ColorNode* a, const SRVK2ColorNode* b) {
    return int32_t(b->count) - int32_t(a->count);
}

// The tile's colours with their pixel counts, in order of first appearance, then sorted by count.
// The lookup is an open-addressing hash instead of a search tree: the bytes written depend only on
// the node order and the sort, and the hash keeps a tile of 65,536 ascending colours linear.
class CRVK2ColorTree {
public:
    // Room for one node per pixel, the most colours a tile can have, so nodes never move and the
    // list may point into them. Filling with 0xff makes each slot -1, the mark of an empty one.
    void Init() {
        nodes = static_cast<SRVK2ColorNode*>(MemMgrHeapAllocOrThrow(sizeof(SRVK2ColorNode) * kRVK2TilePixels));
        slots = static_cast<int32_t*>(MemMgrHeapAllocOrThrow(sizeof(int32_t) * kSlots));
        std::memset(slots, 0xff, sizeof(int32_t) * kSlots);
        count = 0;
    }
    void Free() {
        list.Clear();
        MemMgrHeapFree(nodes);
        MemMgrHeapFree(slots);
        nodes = nullptr;
        slots = nullptr;
    }
    // The caller strips alpha first; otherwise one colour with two alpha values would become two
    // palette entries.
    void AddColor(uint32_t colour) {
        uint32_t slot = Hash(colour);
        while (slots[slot] >= 0) {
            SRVK2ColorNode& node = nodes[slots[slot]];
            if (node.colour == colour) {
                ++node.count;
                return;
            }
            slot = (slot + 1) & (kSlots - 1);
        }
        slots[slot] = count;
        nodes[count] = {colour, 1, count};
        ++count;
    }
    // Palette index 0 becomes the most frequent colour; ties keep the list sort's order.
    void SortByCount() {
        // Must run after the last AddColor and before FindIndex or PaletteColour, which rely on
        // the ranking made here. Changing how the list sorts ties would change the bytes written.
        list.SetCapacity(count);
        for (int32_t i = 0; i < count; ++i)
            list.Append(&nodes[i]);
        if (count > 1) {
            list.compare = CompareCountDescending;
            list.Sort(0, count - 1);
            list.compare = nullptr;
        }
        for (int32_t i = 0; i < count; ++i)
            list[i]->paletteIndex = i;
    }
    // 0 when absent.
    uint32_t FindIndex(uint32_t colour) const {
        for (uint32_t slot = Hash(colour); slots[slot] >= 0; slot = (slot + 1) & (kSlots - 1))
            if (nodes[slots[slot]].colour == colour)
                return uint32_t(nodes[slots[slot]].paletteIndex);
        return 0;
    }
    int32_t Count() const { return count; }
    uint32_t PaletteColour(int32_t index) const { return list[index]->colour; }

private:
    // Twice the pixels of a tile, so at least half of the slots stay empty and probing always
    // meets an end.
    static constexpr uint32_t kSlots = 1u << 17;
    // The shift leaves the upper 17 bits of the product, exactly the range of kSlots.
    static uint32_t Hash(uint32_t colour) { return (colour * 2654435761u) >> 15 & (kSlots - 1); }

    SRVK2ColorNode* nodes = nullptr;
    int32_t* slots = nullptr;
    int32_t count = 0;
    CPtrList<SRVK2ColorNode> list;
};

struct SRVK2BlockInfo {
    uint8_t modePerBlock;
    uint8_t modeGlobal;
    uint32_t n; // distinct colours
    uint32_t b; // BitCount(n)
    uint32_t colours[256];      // distinct colours in order of first appearance
    uint32_t globalIndex[256];  // their palette indices
    uint8_t localIndex[256];    // per pixel in block order: its colour's position in colours
};

struct SRVK2TileEncoder {
    const uint32_t* pixels = nullptr; // the 256 x 256 tile encoded
    uint32_t* padded = nullptr;
    SRVK2BlockInfo* blocks = nullptr;
    CRVK2ColorTree tree;
    uint32_t G = 0;
    // This total is in bytes and the next in bits, so they must be brought to one unit before they
    // are compared. Both only steer the choice of form; the sizes reported come from the write
    // cursor.
    uint32_t perBlockTotal = 0; // bytes
    uint64_t globalTotal = 0;   // bits

    // Frees the work memory on every way out of the encoder. The pixels are not freed through
    // their own pointer, which may be the caller's source.
    ~SRVK2TileEncoder() {
        tree.Free();
        MemMgrHeapFree(padded);
        MemMgrHeapFree(blocks);
    }
};

// Source rows copied, each row finished with its last pixel's colour and every later row with the
// colour of pixel (0, 0), all padding transparent: padding adds no colour.
const uint32_t* PadTile(SRVK2TileEncoder& e, const uint32_t* source, int32_t width, int32_t height) {
    // A full tile is used in place, without a copy. Smaller ones need a width and height of at
    // least 1, because the fill colours come from existing pixels.
    if (width == kRVK2TileSize && height == kRVK2TileSize)
        return source;
    e.padded = static_cast<uint32_t*>(MemMgrHeapAllocOrThrow(sizeof(uint32_t) * kRVK2TilePixels));
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = e.padded + y * kRVK2TileSize;
        // Source rows are taken as packed. For a tile of 200 x 100, columns 200 to 255 of the
        // first 100 rows are filled per row, and rows 100 to 255 as a whole.
        std::memcpy(row, source + y * width, sizeof(uint32_t) * size_t(width));
        const uint32_t fill = row[width - 1] & 0xFFFFFF;
        for (int32_t x = width; x < kRVK2TileSize; ++x)
            row[x] = fill;
    }
    const uint32_t fill = source[0] & 0xFFFFFF;
    for (int32_t i = height * kRVK2TileSize; i < kRVK2TilePixels; ++i)
        e.padded[i] = fill;
    return e.padded;
}

// Finds the block's distinct colours, measures its runs and picks a mode for each of the two
// forms. Needs the sorted tree and e.G, and adds the chosen sizes to the tile's totals.
void AnalyseBlock(SRVK2TileEncoder& e, int32_t block) {
    SRVK2BlockInfo& info = e.blocks[block];
    // Local lookup of the block's colours: 512 slots of (colour + 1, position).
    uint32_t keys[512] = {};
    uint8_t positions[512];
    info.n = 0;
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t colour = e.pixels[BlockPixelOffset(block, i)] & 0xFFFFFF;
        // Nine bits of the product select one of 512 slots. A block has at most 256 colours, so a
        // free slot always ends the probing. Keys are colour + 1, which lets 0 mean empty although
        // black is colour 0.
        uint32_t slot = (colour * 2654435761u) >> 23;
        while (keys[slot] != 0 && keys[slot] != colour + 1)
            slot = (slot + 1) & 511;
        if (keys[slot] == 0) {
            keys[slot] = colour + 1;
            positions[slot] = uint8_t(info.n);
            info.colours[info.n] = colour;
            info.globalIndex[info.n] = e.tree.FindIndex(colour);
            ++info.n;
        }
        info.localIndex[i] = positions[slot];
    }
    // L counts literal runs, P the values in them and R the repeats. Within a block, local index,
    // palette index and colour correspond one to one, so the runs are the same whichever is
    // written and one count serves every mode.
    uint32_t L = 0, P = 0, R = 0;
    Runs([&](int32_t i) { return uint32_t(info.localIndex[i]); },
         [&](uint32_t kind, uint32_t, const uint32_t*, uint32_t values) {
             if (kind == 1)
                 ++R;
             else
                 ++L, P += values;
         });
    const uint32_t n = info.n, b = BitCount(n), G = e.G;
    info.b = b;
    // PB and RB are bytes for the per-block form with a local palette and with plain colours; GP,
    // GR and GW are bits for the global form with a local palette, with runs and raw. Two repeats
    // covering a block give RB = (8 + 64 + 7) / 8 = 9.
    const uint32_t PB = (8 + 24 * n + 8 * L + (b + 8) * R + b * P) / 8 + 1;
    const uint32_t RB = (8 + 8 * L + 24 * P + 32 * R + 7) / 8;
    const uint32_t GP = 8 + 8 * L + (G + 8) * R + G * (P + n);
    const uint32_t GR = 8 + 8 * L + (G + 8) * R + G * P;
    const uint32_t GW = 8 + 256 * G;
    // A block of one colour needs no comparison: it is stored as that colour, or as its palette
    // index, without runs.
    if (n == 1) {
        info.modePerBlock = kModeSingle;
        e.perBlockTotal += 4;
        info.modeGlobal = kModeSingle;
        e.globalTotal += 4;
        return;
    }
    // With 256 different colours L = 1, P = 256 and R = 0, so RB = 6167 / 8 = 770, while PB is at
    // least 771. PB is not smaller and RB does not pass 776, so the runs mode is taken, not raw.
    if (PB < RB) {
        if (PB <= 776 && n <= 253)
            info.modePerBlock = kModeLocalPalette, e.perBlockTotal += PB;
        else
            info.modePerBlock = kModeRaw, e.perBlockTotal += 776;
    } else if (RB > 776) {
        info.modePerBlock = kModeRaw, e.perBlockTotal += 776;
    } else {
        info.modePerBlock = kModeRuns, e.perBlockTotal += RB;
    }
    // On equal sizes runs win over the local palette and over raw. Above 253 colours the local
    // palette is ruled out whatever its size, as its count would collide with a mode number.
    if (GP < GR) {
        if (GW < GP || n > 253)
            info.modeGlobal = kModeRaw, e.globalTotal += GW;
        else
            info.modeGlobal = kModeLocalPalette, e.globalTotal += GP;
    } else if (GW < GR) {
        info.modeGlobal = kModeRaw, e.globalTotal += GW;
    } else {
        info.modeGlobal = kModeRuns, e.globalTotal += GR;
    }
}

// Runs of one block whose per-pixel value is valueAt(i), each value `bits` wide.
template <typename ValueAt>
void WriteRuns(BitWriter& w, ValueAt valueAt, uint32_t bits) {
    Runs(valueAt, [&](uint32_t kind, uint32_t count, const uint32_t* values, uint32_t valueCount) {
        // A run is one kind bit, eight count bits and then the values; ReadRuns takes them in this
        // order.
        w.Put(kind, 1);
        w.Put(count, 8);
        for (uint32_t i = 0; i < valueCount; ++i)
            w.Put(values[i], bits);
    });
}

void WritePerBlockForm(SRVK2TileEncoder& e, uint8_t*& out) {
    *out++ = 0;
    *out++ = 0;
    for (int32_t block = 0; block < 256; ++block) {
        const SRVK2BlockInfo& info = e.blocks[block];
        // A new writer for each block, because here every block starts on a byte of its own.
        // Single and raw blocks put out bytes directly and skip the flush.
        BitWriter w(out);
        switch (info.modePerBlock) {
        case kModeSingle:
            *out++ = 0;
            Put24(out, info.colours[0]);
            continue;
        case kModeLocalPalette:
            *out++ = uint8_t(info.n);
            for (uint32_t i = 0; i < info.n; ++i)
                Put24(out, info.colours[i]);
            WriteRuns(w, [&](int32_t i) { return uint32_t(info.localIndex[i]); }, info.b);
            break;
        case kModeRuns:
            *out++ = kModeRuns;
            WriteRuns(w, [&](int32_t i) { return info.colours[info.localIndex[i]]; }, 24);
            break;
        default:
            *out++ = kModeRaw;
            for (int32_t i = 0; i < 256; ++i)
                Put24(out, info.colours[info.localIndex[i]]);
            continue;
        }
        w.Flush();
    }
}

// Usable only up to 65,535 colours, since the count is written in 16 bits and 0 there means the
// per-block form.
void WriteGlobalForm(SRVK2TileEncoder& e, uint8_t*& out) {
    const int32_t N = e.tree.Count();
    *out++ = uint8_t(N);
    *out++ = uint8_t(N >> 8);
    for (int32_t i = 0; i < N; ++i)
        Put24(out, e.tree.PaletteColour(i));
    // One writer serves all blocks, so they follow each other without padding and only the end of
    // the tile is flushed to a whole word.
    BitWriter w(out);
    const uint32_t G = e.G;
    for (int32_t block = 0; block < 256; ++block) {
        const SRVK2BlockInfo& info = e.blocks[block];
        auto global = [&](int32_t i) { return info.globalIndex[info.localIndex[i]]; };
        w.Put(info.modeGlobal == kModeLocalPalette ? info.n : info.modeGlobal, 8);
        switch (info.modeGlobal) {
        case kModeSingle:
            w.Put(info.globalIndex[0], G);
            break;
        case kModeLocalPalette:
            // The local palette lists positions in the tile's palette, not colours, so a colour is
            // found in two steps: local index, then global index.
            for (uint32_t i = 0; i < info.n; ++i)
                w.Put(info.globalIndex[i], G);
            WriteRuns(w, [&](int32_t i) { return uint32_t(info.localIndex[i]); }, info.b);
            break;
        case kModeRuns:
            WriteRuns(w, global, G);
            break;
        default:
            for (int32_t i = 0; i < 256; ++i)
                w.Put(global(i), G);
            break;
        }
    }
    w.Flush();
}

// Writes 16-bit words: the top bit says opaque, the lower 15 give the run length. Rows are crossed
// without a break, and 65,536 pixels are always read.
void WriteAlpha(const uint32_t* pixels, uint8_t*& out) {
    auto word = [&](bool opaque, uint32_t run) {
        const uint32_t w = run | (opaque ? 0x8000u : 0u);
        *out++ = uint8_t(w);
        *out++ = uint8_t(w >> 8);
    };
    // Alpha is reduced to two states; any value above 0 counts as opaque and comes back as 255.
    bool opaque = (pixels[0] >> 24) != 0;
    uint32_t run = 1;
    for (int32_t i = 1; i < kRVK2TilePixels; ++i) {
        const bool o = (pixels[i] >> 24) != 0;
        // A run longer than 15 bits can hold is split. A fully opaque tile becomes 32767 + 32767 +
        // 2 pixels, the words 0xFFFF, 0xFFFF and 0x8002.
        if (o == opaque && run < 32767) {
            ++run;
            continue;
        }
        word(opaque, run);
        opaque = o;
        run = 1;
    }
    word(opaque, run);
}

// ---- decoding ----

struct ByteReader {
    const uint8_t* p;
    const uint8_t* end;
    // Once set it stays set. A failed read yields 0, which may look like valid data, so callers
    // must test this flag before using a result.
    bool failed = false;

    bool Has(size_t n) const { return size_t(end - p) >= n; }
    uint32_t U8() {
        if (!Has(1))
            return failed = true, 0;
        return *p++;
    }
    uint32_t U16() {
        if (!Has(2))
            return failed = true, 0;
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        p += 2;
        return v;
    }
    uint32_t U24() {
        if (!Has(3))
            return failed = true, 0;
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        p += 3;
        return v;
    }
};

// Reads fields from whole little-endian words of the byte reader, loading a word only when bits are
// needed; the reader then stands after the last word used.
struct BitReader {
    ByteReader& bytes;
    uint64_t buffer = 0;
    uint32_t count = 0;

    explicit BitReader(ByteReader& r) : bytes(r) {}

    // Takes fields of up to 32 bits. At most 31 bits are left when a word is loaded, so the 64-bit
    // buffer holds both.
    uint32_t Get(uint32_t n) {
        if (n == 0)
            return 0;
        if (count < n) {
            if (!bytes.Has(4)) {
                bytes.failed = true;
                return 0;
            }
            const uint8_t* q = bytes.p;
            const uint64_t word = uint64_t(q[0]) | uint64_t(q[1]) << 8 | uint64_t(q[2]) << 16 | uint64_t(q[3]) << 24;
            bytes.p += 4;
            buffer |= word << count;
            count += 32;
        }
        const uint32_t v = uint32_t(buffer & ((uint64_t(1) << n) - 1));
        buffer >>= n;
        count -= n;
        return v;
    }
};

// Runs of one block into its 256 pixels: value -> colour through `lookup`, which reports an index
// outside its palette as damage.
template <typename Lookup>
bool ReadRuns(BitReader& r, uint32_t* tile, int32_t block, uint32_t bits, Lookup lookup) {
    int32_t filled = 0;
    while (filled < 256) {
        const uint32_t kind = r.Get(1);
        // The stored count is one less than the length, so each run fills at least one pixel and
        // the loop must end.
        const int32_t pixels = int32_t(r.Get(8)) + 1;
        // Checked before any pixel is written: a run may not reach past the block, where it would
        // land in other pixels or outside the tile.
        if (r.bytes.failed || filled + pixels > 256)
            return false;
        if (kind == 1) {
            uint32_t colour = 0;
            // A read past the data yields 0, which the lookup may accept, so the failure flag is
            // tested as well.
            if (!lookup(r.Get(bits), colour) || r.bytes.failed)
                return false;
            for (int32_t i = 0; i < pixels; ++i)
                tile[BlockPixelOffset(block, filled++)] = colour;
        } else {
            for (int32_t i = 0; i < pixels; ++i) {
                uint32_t colour = 0;
                if (!lookup(r.Get(bits), colour) || r.bytes.failed)
                    return false;
                tile[BlockPixelOffset(block, filled++)] = colour;
            }
        }
    }
    return true;
}

void FillBlock(uint32_t* tile, int32_t block, uint32_t colour) {
    for (int32_t i = 0; i < 256; ++i)
        tile[BlockPixelOffset(block, i)] = colour;
}

bool DecodePerBlock(ByteReader& in, uint32_t* tile) {
    // Large enough for each mode that reaches it, as 0, 254 and 255 are handled before.
    uint32_t palette[253];
    for (int32_t block = 0; block < 256; ++block) {
        const uint32_t mode = in.U8();
        if (in.failed)
            return false;
        if (mode == kModeSingle) {
            const uint32_t colour = in.U24();
            if (in.failed)
                return false;
            FillBlock(tile, block, colour);
            continue;
        }
        if (mode == kModeRaw) {
            // Checking all 768 bytes at once means that none of the 256 reads below can fail.
            if (!in.Has(768))
                return false;
            for (int32_t i = 0; i < 256; ++i)
                tile[BlockPixelOffset(block, i)] = in.U24();
            continue;
        }
        // A fresh reader per block drops the unused bits of the last word, matching the writer's
        // flush after each block.
        BitReader bits(in);
        bool ok;
        if (mode == kModeRuns) {
            ok = ReadRuns(bits, tile, block, 24, [](uint32_t v, uint32_t& colour) { return colour = v, true; });
        } else {
            if (!in.Has(size_t(mode) * 3))
                return false;
            for (uint32_t i = 0; i < mode; ++i)
                palette[i] = in.U24();
            ok = ReadRuns(bits, tile, block, BitCount(mode), [&](uint32_t v, uint32_t& colour) {
                // The index width can express values beyond the palette, so each index is compared
                // with the palette's size.
                if (v >= mode)
                    return false;
                colour = palette[v];
                return true;
            });
        }
        if (!ok)
            return false;
    }
    return true;
}

bool DecodeGlobal(ByteReader& in, uint32_t* tile, uint32_t N) {
    // The data must hold the whole palette before memory is allocated, so a false count in a short
    // tile costs nothing.
    if (!in.Has(size_t(N) * 3))
        return false;
    auto* palette = static_cast<uint32_t*>(MemMgrHeapAllocOrThrow(sizeof(uint32_t) * N));
    for (uint32_t i = 0; i < N; ++i)
        palette[i] = in.U24();
    // Must equal the width the encoder derives from the same count; otherwise every field after
    // the palette would be misread.
    const uint32_t G = BitCount(N + 1);
    auto global = [&](uint32_t v, uint32_t& colour) {
        if (v >= N)
            return false;
        colour = palette[v];
        return true;
    };
    // Shared by all blocks, since a word can hold the end of one block and the start of the next.
    BitReader bits(in);
    bool ok = true;
    uint32_t local[253];
    // Errors end the loop through ok instead of a return, so the palette is freed in one place.
    for (int32_t block = 0; ok && block < 256; ++block) {
        const uint32_t mode = bits.Get(8);
        if (in.failed) {
            ok = false;
        } else if (mode == kModeSingle) {
            uint32_t colour = 0;
            ok = global(bits.Get(G), colour) && !in.failed;
            if (ok)
                FillBlock(tile, block, colour);
        } else if (mode == kModeRuns) {
            ok = ReadRuns(bits, tile, block, G, global);
        } else if (mode == kModeRaw) {
            for (int32_t i = 0; ok && i < 256; ++i) {
                uint32_t colour = 0;
                ok = global(bits.Get(G), colour) && !in.failed;
                tile[BlockPixelOffset(block, i)] = colour;
            }
        } else {
            // Indices are turned into colours while the local palette is read, so the runs need
            // just one lookup per value.
            for (uint32_t i = 0; ok && i < mode; ++i)
                ok = global(bits.Get(G), local[i]) && !in.failed;
            ok = ok && ReadRuns(bits, tile, block, BitCount(mode), [&](uint32_t v, uint32_t& colour) {
                     if (v >= mode)
                         return false;
                     colour = local[v];
                     return true;
                 });
        }
    }
    MemMgrHeapFree(palette);
    return ok;
}

bool DecodeAlpha(ByteReader& in, uint32_t* tile, bool& fullyTransparent, bool& fullyOpaque) {
    // Both start true and each run clears one of them, so after a full tile at most one is left; a
    // tile with both kinds of pixel has neither.
    fullyTransparent = fullyOpaque = true;
    int32_t covered = 0;
    while (covered < kRVK2TilePixels) {
        const uint32_t w = in.U16();
        const int32_t run = int32_t(w & 0x7FFF);
        // A run of 0 would make no progress and is refused, as is one that passes the end of the
        // tile.
        if (in.failed || run == 0 || covered + run > kRVK2TilePixels)
            return false;
        if (w < 0x8000) {
            fullyOpaque = false;
            // The colour under a transparent pixel is kept, only its alpha is cleared.
            for (int32_t i = 0; i < run; ++i)
                tile[covered + i] &= 0x00FFFFFF;
        } else {
            fullyTransparent = false;
            for (int32_t i = 0; i < run; ++i)
                tile[covered + i] |= 0xFF000000;
        }
        covered += run;
    }
    return true;
}

} // namespace

// The output must have room for the codec's largest result, as nothing here checks its end. Alpha
// starts directly after the colour part.
void RVK2TileEncodeForm(const uint32_t* source, int32_t width, int32_t height, uint8_t* output,
                        uint32_t* colourBytes, uint32_t* alphaBytes, RVK2TileForm form) {
    SRVK2TileEncoder e;
    e.pixels = PadTile(e, source, width, height);
    e.tree.Init();
    // Padding is counted too, but it only repeats colours already in the tile; it can change their
    // ranking, not their number.
    for (int32_t i = 0; i < kRVK2TilePixels; ++i)
        e.tree.AddColor(e.pixels[i] & 0xFFFFFF);
    const uint32_t N = uint32_t(e.tree.Count());
    // 65,536 colours have no global index width (N + 1 is past the table) nor a 16-bit count.
    const bool globalPossible = N <= 65535;
    e.G = globalPossible ? BitCount(N + 1) : 16;
    e.tree.SortByCount();
    // The palette's own cost, 24 bits per colour, comes first; AnalyseBlock then adds each block
    // to it.
    e.globalTotal = 24 * uint64_t(N);
    e.blocks = static_cast<SRVK2BlockInfo*>(MemMgrHeapAllocOrThrow(sizeof(SRVK2BlockInfo) * 256));
    for (int32_t block = 0; block < 256; ++block)
        AnalyseBlock(e, block);
    // Bits are rounded up to bytes for the comparison, and equal sizes keep the per-block form.
    bool global = globalPossible && e.perBlockTotal > (e.globalTotal + 7) / 8;
    if (form == RVK2TileForm::PerBlock)
        global = false;
    else if (form == RVK2TileForm::GlobalPalette)
        global = globalPossible;
    uint8_t* out = output;
    if (global)
        WriteGlobalForm(e, out);
    else
        WritePerBlockForm(e, out);
    *colourBytes = uint32_t(out - output);
    WriteAlpha(e.pixels, out);
    *alphaBytes = uint32_t(out - output) - *colourBytes;
}

void RVK2TileEncodeTile(const uint32_t* source, int32_t width, int32_t height, uint8_t* output,
                        uint32_t* colourBytes, uint32_t* alphaBytes) {
    RVK2TileEncodeForm(source, width, height, output, colourBytes, alphaBytes, RVK2TileForm::Chosen);
}

void RVK2TileEncodeAlphaPart(const uint32_t* source, uint8_t* output, uint32_t* alphaBytes) {
    // No padding happens here, so the source must be a full 256 x 256 tile.
    uint8_t* out = output;
    WriteAlpha(source, out);
    *alphaBytes = uint32_t(out - output);
}

// Returns 0 or kErrDamagedTile. A smaller destination gets the top left part of the tile and stays
// untouched on damage; a full-size one with packed rows is decoded in place and may then be partly
// overwritten.
int32_t RVK2TileDecodeTile(uint32_t* destination, int32_t width, int32_t height, int32_t pitch,
                           bool* fullyTransparent, bool* fullyOpaque, uint32_t* colourBytes, const uint8_t* source,
                           uint32_t sourceBytes, bool hasAlpha) {
    *fullyTransparent = false;
    *fullyOpaque = false;
    *colourBytes = 0;
    if (width < 1 || width > kRVK2TileSize || height < 1 || height > kRVK2TileSize ||
        int64_t(pitch) < int64_t(width) * 4 || !source)
        return kErrDamagedTile;
    const bool direct = width == kRVK2TileSize && height == kRVK2TileSize && pitch == kRVK2TileSize * 4;
    uint32_t* tile = direct ? destination
                            : static_cast<uint32_t*>(MemMgrHeapAllocOrThrow(sizeof(uint32_t) * kRVK2TilePixels));
    ByteReader in{source, source + sourceBytes};
    const uint32_t N = in.U16();
    bool ok = !in.failed && (N == 0 ? DecodePerBlock(in, tile) : DecodeGlobal(in, tile, N));
    // Tells the caller where alpha begins; RVK2TileCopy relies on it to split tiles stored with a
    // single size.
    if (ok)
        *colourBytes = uint32_t(in.p - source);
    bool transparent = false, opaque = true;
    if (ok && hasAlpha) {
        ok = DecodeAlpha(in, tile, transparent, opaque);
    } else if (ok) {
        // The colour decoders leave alpha at 0, so without an alpha part the pixels must be made
        // opaque here.
        for (int32_t i = 0; i < kRVK2TilePixels; ++i)
            tile[i] |= 0xFF000000;
    }
    if (ok) {
        *fullyTransparent = transparent;
        *fullyOpaque = opaque;
        if (!direct)
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(reinterpret_cast<uint8_t*>(destination) + size_t(y) * size_t(pitch),
                            tile + y * kRVK2TileSize, size_t(width) * 4);
    }
    if (!direct)
        MemMgrHeapFree(tile);
    return ok ? 0 : kErrDamagedTile;
}
