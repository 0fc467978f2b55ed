// A 20000 x 20000 chart: the file opened, then every level-0 tile read and decoded, in megapixels
// per second; beside it in the same run the same tiles stored as zlib-compressed pixels in one file,
// read and uncompressed the same way.
#include "charts/RVK2File.h"
#include "charts/RVK2TileCodec.h"

#include "foundation/core/LibInit.h"
#include "foundation/io/FileStream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kSide = 20000;
// Rounded up so that a partial tile counts: (20000 + 255) / 256 = 79.
constexpr int32_t kTiles = (kSide + 255) / 256; // per row and column
constexpr int kVariants = 8;

// Ties the library's start and end to the lifetime of one object.
struct Library {
    Library() { LibStart(); }
    ~Library() { LibEnd(); }
};

// Chart-like tiles (a few colours in areas, thin lines) or photograph-like ones, shifted per variant.
std::vector<uint32_t> MakeTile(bool photographic, int variant, int32_t w, int32_t h) {
    // Seeded by variant, so a tile comes out the same in every run while the noise differs between
    // variants.
    std::mt19937 random(17 + variant);
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t colour;
            const int xs = x + variant * 37, ys = y + variant * 11;
            if (photographic) {
                const double v = 128 + 60 * std::sin(xs * 0.05) * std::cos(ys * 0.07);
                // Noise from -4 to 4, drawn once per pixel and added to all three channels, so it
                // changes brightness more than hue.
                const int n = int(random() % 9) - 4;
                const uint32_t r = uint32_t(std::clamp(v + n, 0.0, 255.0)),
                               g = uint32_t(std::clamp(v * 0.8 + n, 0.0, 255.0)),
                               b = uint32_t(std::clamp(255 - v + n, 0.0, 255.0));
                colour = 0xFF000000 | r << 16 | g << 8 | b;
            } else {
                // The diagonal area is tested first, so no grid lines are drawn inside it. For
                // variant 0 it covers the pixels with x + y below 200.
                colour = (xs + ys < 200 + 40 * variant) ? 0xFFF5F0E1
                         : (ys % 40 == 0 || xs % 64 == 0) ? 0xFF202020
                                                          : 0xFFB3D9FF;
            }
            p[size_t(y) * w + x] = colour;
        }
    return p;
}

// Writes the chart and its zlib counterpart from the same pixels when constructed, and deletes
// both when destroyed. Only 8 variants in 4 shapes are encoded, and these 32 forms are repeated
// over all 79 x 79 tiles.
struct Files {
    std::string chart, packed;
    std::vector<std::pair<int64_t, uint32_t>> packedTiles; // position, bytes
    Files(bool photographic) {
        // One library instance serves both Files objects. It is complete before the first of them
        // is, so at exit it is destroyed after them.
        static Library library;
        const char* base = std::getenv("TMPDIR");
        // A name prefix, not a directory. The process id keeps simultaneous runs from writing to
        // each other's files, and an unset or empty TMPDIR falls back to /tmp.
        const std::string dir = std::string(base && *base ? base : "/tmp") + "/chartbench-" + std::to_string(getpid());
        chart = dir + (photographic ? "-photo.rvk" : "-flat.rvk");
        packed = dir + (photographic ? "-photo.zlib" : "-flat.zlib");
        // Encoded forms of each variant at each edge shape: (full, right edge, bottom edge, corner).
        struct Forms {
            // Indexed by shape: bit 0 marks the right edge, bit 1 the bottom edge, so 3 is the
            // corner.
            std::vector<uint8_t> tile[4], zipped[4];
            uint32_t colour[4], alpha[4];
        } forms[kVariants];
        // Side of the partial tiles: 20000 - 256 * 78 = 32 pixels.
        const int32_t edge = kSide - 256 * (kTiles - 1);
        for (int v = 0; v < kVariants; ++v)
            for (int s = 0; s < 4; ++s) {
                const int32_t w = (s & 1) ? edge : 256, h = (s & 2) ? edge : 256;
                const std::vector<uint32_t> pixels = MakeTile(photographic, v, w, h);
                std::vector<uint8_t>& t = forms[v].tile[s];
                // Room for the largest possible encoding first; the buffer is cut to the bytes
                // really used once the encoder has reported both sizes.
                t.resize(kRVK2MaxColourBytes + kRVK2MaxAlphaBytes);
                RVK2TileEncodeTile(pixels.data(), w, h, t.data(), &forms[v].colour[s], &forms[v].alpha[s]);
                t.resize(forms[v].colour[s] + forms[v].alpha[s]);
                // compress takes the capacity in size and replaces it with the compressed length,
                // which the second resize then applies.
                uLongf size = compressBound(uLong(pixels.size() * 4));
                forms[v].zipped[s].resize(size);
                compress(forms[v].zipped[s].data(), &size, reinterpret_cast<const Bytef*>(pixels.data()),
                         uLong(pixels.size() * 4));
                forms[v].zipped[s].resize(size);
            }
        // Tile (78, 5) gives 1, (5, 78) gives 2 and (78, 78) gives 3.
        auto shape = [&](int32_t tx, int32_t ty) { return (tx == kTiles - 1 ? 1 : 0) | (ty == kTiles - 1 ? 2 : 0); };
        // The chart: one level, tiles, level-0 table, the three sections.
        FILE* f = std::fopen(chart.c_str(), "wb");
        FILE* z = std::fopen(packed.c_str(), "wb");
        // Zeros hold the place of the header, which can be written only when the position of every
        // section is known.
        std::vector<uint8_t> head(176, 0);
        std::fwrite(head.data(), 1, head.size(), f);
        RVK2Writer table;
        // Running offsets of the next tile in the chart and in the zlib file. They have to advance
        // by exactly the bytes written, since the recorded positions come from them.
        int64_t at = 176, zat = 0;
        for (int32_t ty = 0; ty < kTiles; ++ty)
            for (int32_t tx = 0; tx < kTiles; ++tx) {
                // Neighbouring tiles get different variants: (0, 0) uses 0, (1, 0) uses 7 and (0,
                // 1) uses 3.
                const int v = (tx * 7 + ty * 3) % kVariants, s = shape(tx, ty);
                const std::vector<uint8_t>& t = forms[v].tile[s];
                std::fwrite(t.data(), 1, t.size(), f);
                // Table entries follow the order in which tiles are written, row by row, so the
                // index passed to GetTileInfo later runs through the file from front to back.
                table.I64(at), table.U32(forms[v].colour[s]), table.U32(forms[v].alpha[s]);
                at += int64_t(t.size());
                const std::vector<uint8_t>& zt = forms[v].zipped[s];
                std::fwrite(zt.data(), 1, zt.size(), z);
                packedTiles.emplace_back(zat, uint32_t(zt.size()));
                zat += int64_t(zt.size());
            }
        std::fclose(z);
        SRVK2InfoBlock info;
        info.level0DataPosition = 176, info.level0DataSize = at - 176;
        info.level0TablePosition = at, info.level0TableSize = int64_t(table.bytes.size());
        info.level0Count = int64_t(kTiles) * kTiles;
        std::fwrite(table.bytes.data(), 1, table.bytes.size(), f);
        at += int64_t(table.bytes.size());
        // With a single level nothing is stored between the level-0 table and the tag sections, so
        // these three positions all fall on the end of the table.
        info.regeneratedDataPosition = info.changedListPosition = info.mipmapTablePosition = at;
        CMemoryStream sections;
        int32_t error = 0;
        CRVK2UpdateTag update;
        CRVK2BoundsTag bounds;
        CRVK2Tag tag;
        GeodeticRef ref;
        GeodeticRefInitRD(&ref);
        tag.SetGeodeticRef(ref);
        // Two corner points at two units per pixel with the second coordinate falling downwards:
        // pixel (20000, 20000) lies at (140000, 460000).
        tag.SetCalibration(2, {0, 0}, {double(kSide), double(kSide)}, {}, {100000, 500000},
                           {100000 + kSide * 2.0, 500000 - kSide * 2.0}, {});
        // The sections are collected in memory but land in the file at offset at, so a position is
        // at plus the stream's size so far. Each size is the growth caused by its write call.
        info.updateTagPosition = at + sections.GetSize();
        RVK2WriteUpdateTagSection(sections, update, &error);
        info.updateTagSize = at + sections.GetSize() - info.updateTagPosition;
        info.boundsTagPosition = at + sections.GetSize();
        RVK2WriteBoundsTagSection(sections, bounds, &error);
        info.boundsTagSize = at + sections.GetSize() - info.boundsTagPosition;
        info.tagPosition = at + sections.GetSize();
        RVK2WriteTagSection(sections, tag, &error);
        info.tagSize = at + sections.GetSize() - info.tagPosition;
        std::fwrite(sections.GetData(), 1, size_t(sections.GetSize()), f);
        info.width = info.height = kSide, info.levelCount = 1;
        RVK2Writer prologue;
        prologue.Bytes(kRVK2Magic, 8), prologue.U32(kRVK2VersionWords[4]);
        uint8_t block[kRVK2InfoBlockBytes];
        RVK2InfoBlockToBytes(info, block);
        // Back to the start to replace the placeholder: 12 bytes of magic and version, then the
        // info block.
        std::fseek(f, 0, SEEK_SET);
        std::fwrite(prologue.bytes.data(), 1, 12, f);
        std::fwrite(block, 1, sizeof block, f);
        std::fclose(f);
    }
    ~Files() {
        std::remove(chart.c_str());
        std::remove(packed.c_str());
    }
};

// Each set is created on first request, so a run filtered to the flat benchmarks never builds the
// photographic files.
Files& FilesOf(bool photographic) {
    if (photographic) {
        static Files photo(true);
        return photo;
    }
    static Files flat(false);
    return flat;
}

StrW Wide(const std::string& s) { return StrW(s.c_str(), int32_t(s.size()), 65001); }

void ChartTiles(benchmark::State& state, bool photographic) {
    // Fetched before the loop, which keeps creating the files out of the timing.
    Files& files = FilesOf(photographic);
    // Holds one full tile and is reused for all. Smaller edge tiles fill part of it, still with a
    // row stride of 1024 bytes, which is 256 pixels of 4 bytes.
    std::vector<uint32_t> out(256 * 256);
    for (auto _ : state) {
        int32_t error = 0;
        SRVK2FileContents chart;
        RVK2FileRead(Wide(files.chart), chart, &error);
        CFileStream stream(Wide(files.chart), kFileOpenRead, &error);
        // The first error ends the walk, and the check after the loop reports it.
        for (int32_t i = 0; i < int32_t(chart.info.level0Count) && !error; ++i) {
            SRVK2TileInfo t;
            chart.tiles.GetTileInfo(i, true, &t);
            bool transparent, opaque;
            RVK2FileReadTile(&transparent, &opaque, out.data(), t.width, t.height, 1024, stream,
                             int64_t(t.position), int32_t(t.size), true, &error);
        }
        if (error)
            state.SkipWithError("chart read failed");
        benchmark::DoNotOptimize(out.data());
    }
    // 20000 x 20000 pixels make 400 megapixels an iteration.
    state.counters["MPixel/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * double(kSide) / 1e6, benchmark::Counter::kIsRate);
}

// Takes positions and sizes from the list kept in memory, then seeks, reads and uncompresses tile
// by tile in the same order as ChartTiles.
void ZlibTiles(benchmark::State& state, bool photographic) {
    Files& files = FilesOf(photographic);
    std::vector<uint32_t> out(256 * 256);
    std::vector<uint8_t> packed;
    for (auto _ : state) {
        int32_t error = 0;
        CFileStream stream(Wide(files.packed), kFileOpenRead, &error);
        for (size_t i = 0; i < files.packedTiles.size() && !error; ++i) {
            packed.resize(files.packedTiles[i].second);
            stream.Seek(files.packedTiles[i].first, 0, &error);
            stream.Read(packed.data(), int32_t(packed.size()), &error);
            // Has to be set again for each tile, because uncompress overwrites it with the size
            // produced. After a 32 x 256 edge tile it would be 32768, too little for the next full
            // tile of 262144 bytes.
            uLongf outSize = uLongf(out.size() * 4);
            if (uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize, packed.data(), uLong(packed.size())) != Z_OK)
                error = 1;
        }
        if (error)
            state.SkipWithError("zlib read failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MPixel/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * double(kSide) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(ChartTiles, flat, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ZlibTiles, flat, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ChartTiles, photographic, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ZlibTiles, photographic, true)->Unit(benchmark::kMillisecond)->Iterations(3);
