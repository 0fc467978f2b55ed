// Arbitrary update packages (tile records, patch bytes, the name item) applied to a small chart of
// version 4 or 3 through RVK2FileUpdate. A failed update must leave the chart byte for byte as it
// was; a successful one must leave a chart that loads.
#include "charts/RVK2Rewrite.h"
#include "charts/RVK2Sections.h"
#include "charts/RVK2TileCodec.h"

#include "foundation/core/LibInit.h"
#include "foundation/io/MemoryStream.h"
#include "geodesy/Geodetics.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Set once at start-up. Every run rewrites the chart under this one name, and ReadFile reads it
// back from there.
std::string path;
// The finished charts as bytes, built once at start-up. Runs only read them, since they serve both
// as the input to restore and as the reference a failed update is compared with.
std::vector<uint8_t> chartV4, chartV3;

// Growing file image. Numbers go in with the byte order of the machine. Put64 overwrites bytes
// that are already there and does not grow the buffer, so the eight bytes at that offset must have
// been reserved before.
struct Out {
    std::vector<uint8_t> b;
    void Raw(const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I64(int64_t v) { Raw(&v, 8); }
    void Put64(size_t at, int64_t v) { std::memcpy(b.data() + at, &v, 8); }
};

std::vector<uint8_t> Encoded(int32_t w, int32_t h, int32_t level, uint32_t* colour, uint32_t* alpha) {
    std::vector<uint32_t> pixels(size_t(w) * h);
    // Each pixel whose x + y is a multiple of 29 gets alpha 0 and the others 255, so a tile mixes
    // transparent and opaque pixels. The sum is shifted above the lowest byte and may spill over
    // the second: x = 255, y = 19 at level 0 gives 1332, or 0x534, which leaves 0x34 there and 5
    // in the byte above.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = ((x + y) % 29 ? 0xFF000000u : 0) | uint32_t(x * 5 + y * 3 + level * 40) << 8;
    // The encoder gets room for the largest result, then the buffer is cut to the two sizes it
    // reports, colour and alpha together.
    std::vector<uint8_t> bytes(kRVK2MaxColourBytes + kRVK2MaxAlphaBytes);
    RVK2TileEncodeTile(pixels.data(), w, h, bytes.data(), colour, alpha);
    bytes.resize(*colour + *alpha);
    return bytes;
}

void RDTag(CRVK2Tag& tag, int32_t width, int32_t height) {
    GeodeticRef ref;
    GeodeticRefInitRD(&ref);
    tag.SetGeodeticRef(ref);
    // Two opposite corners fix the scale at 10 units a pixel, with the second coordinate falling
    // as rows go down. For 260 x 20 the far corner is 102600, 499800.
    tag.SetCalibration(2, {0, 0}, {double(width), double(height)}, {}, {100000, 500000},
                       {100000 + width * 10.0, 500000 - height * 10.0}, {});
}

// 260 x 20: two level-0 tiles, small enough for many runs a second.
std::vector<uint8_t> BuildV4() {
    const int32_t W = 260, H = 20;
    CRVK2MipmapTable mipmaps;
    int32_t total = 0;
    mipmaps.Create(-1, W, H, &total);
    Out f;
    // Room for the magic, the version word at 8 and the info block at 12. The block is filled in
    // last, because it holds positions known only once everything else is written; tile data
    // starts at 176.
    f.b.resize(176);
    std::memcpy(f.b.data(), kRVK2Magic, 8);
    const uint32_t word = kRVK2VersionWords[4];
    std::memcpy(f.b.data() + 8, &word, 4);
    SRVK2InfoBlock info;
    info.width = W, info.height = H, info.levelCount = mipmaps.GetCount();
    CRVK2TileTable tiles;
    tiles.Create(total, mipmaps);
    for (int32_t L = 0; L < mipmaps.GetCount(); ++L) {
        const SRVK2MipmapLevel& lv = mipmaps.GetLevel(L);
        for (int32_t i = 0; i < lv.tilesX * lv.tilesY; ++i) {
            const SRVK2TileEntry& e = tiles.GetEntry(int32_t(lv.firstTile) + i);
            uint32_t colour, alpha;
            const std::vector<uint8_t> t = Encoded(e.width, e.height, L, &colour, &alpha);
            // Source and current entry name the same bytes, so each tile is stored once.
            tiles.SetSource(int32_t(lv.firstTile) + i, f.b.size(), colour, alpha);
            tiles.SetCurrent(int32_t(lv.firstTile) + i, f.b.size(), colour, alpha);
            f.Raw(t.data(), t.size());
        }
    }
    CMemoryStream tail;
    int32_t error = 0;
    // Starting the stream where the tile data ends makes GetPosition return positions in the
    // finished file. The gap in front is filled from f at the end.
    tail.Seek(int64_t(f.b.size()), 0, &error);
    info.level0TablePosition = tail.GetPosition();
    RVK2WriteLevel0TileTable(tiles, &tail, info, mipmaps, &error);
    // Nothing is written between this position and the next, so the changed list is empty.
    info.changedListPosition = tail.GetPosition();
    info.mipmapTablePosition = tail.GetPosition();
    RVK2WriteMipmapTileTable(&tail, info, mipmaps, tiles, &error);
    info.mipmapCount = total - info.level0Count;
    CRVK2UpdateTag update;
    CRVK2BoundsTag bounds;
    CRVK2Tag tag;
    RDTag(tag, W, H);
    info.updateTagPosition = tail.GetPosition();
    RVK2WriteUpdateTagSection(tail, update, &error);
    // Section sizes are measured as the distance the stream moved, so each start must be taken
    // right before its write.
    info.updateTagSize = tail.GetPosition() - info.updateTagPosition;
    info.boundsTagPosition = tail.GetPosition();
    RVK2WriteBoundsTagSection(tail, bounds, &error);
    info.boundsTagSize = tail.GetPosition() - info.boundsTagPosition;
    info.tagPosition = tail.GetPosition();
    RVK2WriteTagSection(tail, tag, &error);
    info.tagSize = tail.GetPosition() - info.tagPosition;
    std::vector<uint8_t> bytes(tail.GetData(), tail.GetData() + tail.GetSize());
    // This copy also lays the still empty info block over the front, so the real block has to be
    // written after it.
    std::memcpy(bytes.data(), f.b.data(), f.b.size());
    RVK2InfoBlockToBytes(info, bytes.data() + 12);
    return bytes;
}

// 260 x 20 in the version-3 layout: five levels, one size per tile, the tag section last.
std::vector<uint8_t> BuildV3() {
    const int32_t W = 260, H = 20;
    CRVK2MipmapTable mipmaps;
    int32_t total = 0;
    mipmaps.Create(5, W, H, &total);
    CRVK2TileTable tiles;
    tiles.Create(total, mipmaps);
    Out f;
    f.Raw(kRVK2Magic, 8);
    f.U32(kRVK2VersionWords[3]);
    f.I64(0), f.U32(W), f.U32(H), f.U32(uint32_t(total));
    // The table starts at 32, after 8 + 4 + 8 + 3 x 4 bytes. It takes 16 bytes a tile, position
    // then size, and is reserved now because the positions follow only as tiles are appended.
    const size_t entries = f.b.size();
    f.b.resize(entries + 16 * size_t(total));
    f.U32(0);
    for (int32_t i = 0; i < total; ++i) {
        const SRVK2TileEntry& e = tiles.GetEntry(i);
        // Finds the last level that starts at or before tile i, which relies on first tiles rising
        // with the level. If level 1 starts at tile 2, tile 1 stays in level 0 and tile 2 moves to
        // level 1.
        int32_t level = 0;
        while (level + 1 < mipmaps.GetCount() && uint32_t(i) >= mipmaps.GetLevel(level + 1).firstTile)
            ++level;
        uint32_t colour, alpha;
        const std::vector<uint8_t> t = Encoded(e.width, e.height, level, &colour, &alpha);
        f.Put64(entries + 16 * size_t(i), int64_t(f.b.size()));
        f.Put64(entries + 16 * size_t(i) + 8, int64_t(t.size()));
        f.Raw(t.data(), t.size());
    }
    CMemoryStream out;
    int32_t error = 0;
    out.Write(f.b.data(), int32_t(f.b.size()), &error);
    CRVK2Tag tag;
    RDTag(tag, W, H);
    CRVK2UpdateTag update;
    CRVK2BoundsTag bounds;
    RVK2WriteTagSectionV3(out, tag, update, bounds, &error);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

// Hands out items by position exactly as the fuzzer supplied them. An unknown position and a sink
// that refuses the bytes return different nonzero codes, so both count as failures.
class Source : public IRVK2UpdateSource {
public:
    int32_t Transform(int64_t position, IRVK2ItemSink& out) override {
        const auto item = items.find(position);
        if (item == items.end())
            return 0x10006;
        return out.Append(item->second.data(), int32_t(item->second.size())) ? 0 : 6;
    }
    std::map<int64_t, std::vector<uint8_t>> items;
};

class Package : public IRVK2UpdatePackage {
public:
    double GetDate() override { return date; }
    int32_t GetTileDataForm() override { return form; }
    // Zero, so that record positions equal the keys under which Source holds the items.
    int64_t GetBasePosition() override { return 0; }
    int32_t GetTileRecordCount() override { return int32_t(records.size()); }
    SRVK2UpdateTileRecord GetTileRecord(int32_t i) override { return records[size_t(i)]; }
    int64_t GetNamePosition() override { return namePosition; }
    int32_t GetFormatVersion() override { return formatVersion; }
    double date = 45000;
    int32_t form = 0, formatVersion = 2;
    int64_t namePosition = 0;
    std::vector<SRVK2UpdateTileRecord> records;
};

// A file that cannot be opened gives an empty result, which differs from either chart and so
// counts as a change.
std::vector<uint8_t> ReadFile() {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibStart();
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. The process id keeps parallel jobs apart.
    const std::string folder =
        std::string(base && *base ? base : "/tmp") + "/chartupdate-fuzz-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    path = folder + "/chart.rvk";
    chartV4 = BuildV4();
    chartV3 = BuildV3();
    return 0;
}

// Byte 0: bit 0 version 3, bits 1-2 the data form, bit 3 a name item, bit 4 update file version 1.
// Byte 1: the record count (0 to 7). Each record: int16 tile index, uint16 item length, the item.
// The rest: the name item.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // For example, 0x0B picks the version 3 chart, data form 1, a name item and update file
    // version 2.
    const std::vector<uint8_t>& chart = (data[0] & 1) ? chartV3 : chartV4;
    Package package;
    Source source;
    package.form = (data[0] >> 1) & 3;
    package.formatVersion = (data[0] & 16) ? 1 : 2;
    size_t at = 2;
    // The subtraction cannot wrap, because at never passes size. Fewer than four bytes left end
    // the records early, whatever count byte 1 gave.
    for (int32_t r = 0; r < (data[1] & 7) && size - at >= 4; ++r) {
        // Signed, so negative tile indices reach the update too.
        int16_t tile;
        uint16_t length;
        std::memcpy(&tile, data + at, 2);
        std::memcpy(&length, data + at + 2, 2);
        at += 4;
        // A length beyond the input is cut to what remains: with 10 bytes and a first record
        // claiming 500, the item gets the last 4.
        const size_t n = std::min<size_t>(length, size - at);
        package.records.push_back({tile, 0, int64_t(100 + r)});
        // Keys run from 100 to 106 at most, clear of the name item's 10.
        source.items[100 + r] = std::vector<uint8_t>(data + at, data + at + n);
        at += n;
    }
    if (data[0] & 8) {
        package.namePosition = 10;
        // May be empty when the records used up the input.
        source.items[10] = std::vector<uint8_t>(data + at, data + size);
    }
    // Written afresh each run, so that no earlier update carries over and an input gives the same
    // result when replayed alone.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(chart.data(), 1, chart.size(), f);
    std::fclose(f);
    const StrW name(path.c_str(), int32_t(path.size()), 65001);
    int32_t error = 0;
    RVK2FileUpdate(name, package, source, nullptr, &error);
    if (error) {
        // Compares length as well as content, so a chart cut short or extended is caught too.
        if (ReadFile() != chart)
            __builtin_trap(); // a failed update changed the chart
        return 0;
    }
    SRVK2FileContents updated;
    RVK2FileRead(name, updated, &error);
    if (error)
        __builtin_trap(); // an update left a chart that does not load
    return 0;
}
