// A 16000 x 16000 chart converted to a 24-bit BMP file, in megapixels per second; beside it in the same
// run GDAL translating the same picture from a tiled DEFLATE GeoTIFF to BMP. Also the time of a
// four-tile update of the chart, which re-encodes every mipmap tile.
#include "charts/RVK2Rewrite.h"
#include "charts/RVK2TileBuilder.h"
#include "charts/RVK2TileCodec.h"

#include "foundation/core/LibInit.h"
#include "foundation/io/MemoryStream.h"
#include "geodesy/Geodetics.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <cpl_string.h>
#include <gdal_utils.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kSide = 16000;
// (16000 + 255) / 256 = 63 tiles each way; the last one in a row or column is 16000 - 256 * 62 =
// 128 pixels.
constexpr int32_t kTiles = (kSide + 255) / 256;
constexpr int kVariants = 8;

// GDAL's drivers have to be registered before WriteTiff looks one up by name or GdalTiffToBmp
// opens a file.
struct Library {
    Library() {
        LibStart();
        GDALAllRegister();
    }
    ~Library() { LibEnd(); }
};

// Chart-like tiles: a few colours in areas, depth lines and a grid, shifted per variant.
std::vector<uint32_t> Variant(int variant) {
    std::vector<uint32_t> p(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int xs = x + variant * 37, ys = y + variant * 11;
            // Two waves of amplitude 40 plus an offset that grows by 9 per variant. At x = y = 0
            // of variant 0 this is 0 + 40 + 0 = 40, which selects the last colour.
            const double depth = std::sin(xs * 0.03) * 40 + std::cos(ys * 0.021) * 40 + variant * 9;
            uint32_t colour = depth < -20 ? 0xFFB3D9FF : depth < 10 ? 0xFFCCE6FF : depth < 40 ? 0xFFE8F4FF : 0xFFF5F0E1;
            // Lines are drawn over the areas: a band within 0.8 of depth 10, and the grid. The
            // pixel at (0, 0) of variant 0 therefore ends up dark, since ys % 64 is 0.
            if (std::fabs(depth - 10) < 0.8 || ys % 64 == 0 || xs % 96 == 0)
                colour = 0xFF303030;
            p[size_t(y) * 256 + x] = colour;
        }
    return p;
}

// Decides which variant fills a tile. The chart and the TIFF both go through it, which is what
// makes them the same picture; tile (2, 1) gives 17 % 8 = 1.
int VariantOf(int32_t tx, int32_t ty) { return (tx * 7 + ty * 3) % kVariants; }

StrW Wide(const std::string& s) { return StrW(s.c_str(), int32_t(s.size()), 65001); }

// Encodes into a buffer of the largest possible size and trims it to the two sizes the encoder
// reports. These are passed back separately because the tile table stores them separately.
std::vector<uint8_t> Encode(const uint32_t* pixels, int32_t w, int32_t h, uint32_t* colour, uint32_t* alpha) {
    std::vector<uint8_t> t(kRVK2MaxColourBytes + kRVK2MaxAlphaBytes);
    RVK2TileEncodeTile(pixels, w, h, t.data(), colour, alpha);
    t.resize(*colour + *alpha);
    return t;
}

// Owns a temporary directory with the chart and the TIFF, and the variants both are made from. The
// benchmarks put their output files in the same directory.
struct Files {
    std::string dir, chart, tiff;
    std::vector<uint32_t> variants[kVariants];

    Files() {
        // Finished before this object is, so at exit it is destroyed after it, and the library is
        // still running while the files are removed.
        static Library library;
        const char* base = std::getenv("TMPDIR");
        dir = std::string(base && *base ? base : "/tmp") + "/convertbench-" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        chart = dir + "/chart.rvk";
        tiff = dir + "/chart.tif";
        // Must come before the two writers, which read the variants through Tile.
        for (int v = 0; v < kVariants; ++v)
            variants[v] = Variant(v);
        WriteChart();
        WriteTiff();
    }
    // Removes the whole directory, including output a benchmark may have left there.
    ~Files() { std::filesystem::remove_all(dir); }

    // The tile (tx, ty) of level 0, w x h pixels, rows packed.
    std::vector<uint32_t> Tile(int32_t tx, int32_t ty, int32_t w, int32_t h) const {
        const std::vector<uint32_t>& v = variants[VariantOf(tx, ty)];
        std::vector<uint32_t> out(size_t(w) * h);
        // Variant rows are 256 pixels apart while output rows are w apart, so a 128-pixel edge
        // tile is the left part of its variant.
        for (int32_t y = 0; y < h; ++y)
            std::copy_n(v.data() + size_t(y) * 256, w, out.data() + size_t(y) * w);
        return out;
    }

    // A full pyramid: level 0 from the variants, the mipmap tiles flat (an update rebuilds them).
    void WriteChart() {
        CRVK2MipmapTable mipmaps;
        int32_t total = 0;
        // The mipmap table yields the number of tiles over all levels, which the tile table needs
        // to lay out its entries. The entries then supply each tile's width and height.
        mipmaps.Create(-1, kSide, kSide, &total);
        CRVK2TileTable tiles;
        tiles.Create(total, mipmaps);
        FILE* f = std::fopen(chart.c_str(), "wb");
        std::vector<uint8_t> head(176, 0);
        std::fwrite(head.data(), 1, head.size(), f);
        // Tile data starts behind the zeroed header space. This offset goes into the tile table
        // and has to match what has been written.
        int64_t at = 176;
        // Encoded tiles by variant and size, so that each combination is encoded once however
        // often it occurs. All mipmap tiles share the variant key -1.
        std::map<std::pair<int, int>, std::pair<std::vector<uint8_t>, std::pair<uint32_t, uint32_t>>> encoded;
        for (int32_t i = 0; i < total; ++i) {
            const SRVK2TileEntry& e = tiles.GetEntry(i);
            const bool level0 = i < int32_t(mipmaps.GetTileCount(0));
            // Valid for level 0 only, whose tiles come first, row by row: i = 64 is tile (1, 1).
            // For mipmap tiles the values go unused.
            const int32_t tx = i % kTiles, ty = i / kTiles;
            const int key = level0 ? VariantOf(tx, ty) : -1;
            // Width and height packed into one number. Neither exceeds 256, so the factor 1000
            // keeps pairs apart: 256 x 128 becomes 256128 and 128 x 256 becomes 128256.
            auto found = encoded.find({key, e.width * 1000 + e.height});
            if (found == encoded.end()) {
                uint32_t colour, alpha;
                std::vector<uint32_t> pixels =
                    level0 ? Tile(tx, ty, e.width, e.height) : std::vector<uint32_t>(size_t(e.width) * e.height, 0xFFCCE6FF);
                std::vector<uint8_t> bytes = Encode(pixels.data(), e.width, e.height, &colour, &alpha);
                found = encoded.insert({{key, e.width * 1000 + e.height}, {bytes, {colour, alpha}}}).first;
            }
            const auto& [bytes, sizes] = found->second;
            // Source and current location are the same bytes in this freshly written chart. Each
            // tile gets its own copy in the file, even when its encoding came from the map.
            tiles.SetSource(i, uint64_t(at), sizes.first, sizes.second);
            tiles.SetCurrent(i, uint64_t(at), sizes.first, sizes.second);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            at += int64_t(bytes.size());
        }
        SRVK2InfoBlock info;
        info.width = info.height = kSide, info.levelCount = mipmaps.GetCount();
        CMemoryStream tail;
        int32_t error = 0;
        // Starting the memory stream at the file offset makes its positions file positions, so
        // they go into the info block unchanged. Only the bytes from at onwards are written out
        // below.
        tail.Seek(at, 0, &error);
        info.level0TablePosition = tail.GetPosition();
        RVK2WriteLevel0TileTable(tiles, &tail, info, mipmaps, &error);
        info.level0TableSize = tail.GetPosition() - info.level0TablePosition;
        // The changed-tile list takes no space, so it shares its position with the mipmap table
        // that follows.
        info.changedListPosition = info.mipmapTablePosition = tail.GetPosition();
        RVK2WriteMipmapTileTable(&tail, info, mipmaps, tiles, &error);
        info.mipmapCount = total - info.level0Count;
        CRVK2UpdateTag update;
        CRVK2BoundsTag bounds;
        CRVK2Tag tag;
        GeodeticRef ref;
        GeodeticRefInitRD(&ref);
        tag.SetGeodeticRef(ref);
        // Two units per pixel, the second coordinate falling downwards: pixel (16000, 16000) lies
        // at (132000, 468000).
        tag.SetCalibration(2, {0, 0}, {double(kSide), double(kSide)}, {}, {100000, 500000},
                           {100000 + kSide * 2.0, 500000 - kSide * 2.0}, {});
        info.updateTagPosition = tail.GetPosition();
        RVK2WriteUpdateTagSection(tail, update, &error);
        info.updateTagSize = tail.GetPosition() - info.updateTagPosition;
        info.boundsTagPosition = tail.GetPosition();
        RVK2WriteBoundsTagSection(tail, bounds, &error);
        info.boundsTagSize = tail.GetPosition() - info.boundsTagPosition;
        info.tagPosition = tail.GetPosition();
        RVK2WriteTagSection(tail, tag, &error);
        info.tagSize = tail.GetPosition() - info.tagPosition;
        std::fwrite(tail.GetData() + at, 1, size_t(tail.GetSize() - at), f);
        RVK2Writer prologue;
        prologue.Bytes(kRVK2Magic, 8), prologue.U32(kRVK2VersionWords[4]);
        uint8_t block[kRVK2InfoBlockBytes];
        RVK2InfoBlockToBytes(info, block);
        // The header goes in last, over the placeholder, because the info block contains positions
        // and sizes known only now.
        std::fseek(f, 0, SEEK_SET);
        std::fwrite(prologue.bytes.data(), 1, 12, f);
        std::fwrite(block, 1, sizeof block, f);
        std::fclose(f);
    }

    // The same picture as a tiled, DEFLATE-compressed RGB GeoTIFF of 256 x 256 blocks.
    void WriteTiff() {
        char** options = nullptr;
        // CSLSetNameValue can return a different list from the one passed in, so its result has to
        // be kept each time.
        options = CSLSetNameValue(options, "TILED", "YES");
        options = CSLSetNameValue(options, "BLOCKXSIZE", "256");
        options = CSLSetNameValue(options, "BLOCKYSIZE", "256");
        options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
        options = CSLSetNameValue(options, "INTERLEAVE", "PIXEL");
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), tiff.c_str(), kSide, kSide, 3, GDT_Byte, options);
        CSLDestroy(options);
        std::vector<uint8_t> rgb(256 * 256 * 3);
        for (int32_t ty = 0; ty < kTiles; ++ty)
            for (int32_t tx = 0; tx < kTiles; ++tx) {
                const int32_t w = std::min(256, kSide - 256 * tx), h = std::min(256, kSide - 256 * ty);
                const std::vector<uint32_t> t = Tile(tx, ty, w, h);
                // Drops alpha and stores red, green, blue in the order of the three bands.
                for (size_t i = 0; i < t.size(); ++i)
                    rgb[3 * i] = uint8_t(t[i] >> 16), rgb[3 * i + 1] = uint8_t(t[i] >> 8), rgb[3 * i + 2] = uint8_t(t[i]);
                // The spacings describe the packed buffer: 3 bytes to the next pixel, 3 * w to the
                // next row, 1 to the next band. The null band list means the first three bands. A
                // failed write aborts, since the comparison would otherwise run on a damaged
                // picture.
                if (GDALDatasetRasterIO(ds, GF_Write, 256 * tx, 256 * ty, w, h, rgb.data(), w, h, GDT_Byte, 3, nullptr,
                                        3, 3 * w, 1) != CE_None)
                    std::abort();
            }
        // Closing flushes the blocks still cached, so the file is complete before it is opened for
        // reading.
        GDALClose(ds);
    }
};

// Built on the first call and shared by all three benchmarks, outside their timed loops.
Files& TheFiles() {
    static Files files;
    return files;
}

void SetRate(benchmark::State& state) {
    // 16000 x 16000 pixels are 256 megapixels an iteration, for the chart and for GDAL.
    state.counters["MPixel/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * double(kSide) / 1e6, benchmark::Counter::kIsRate);
}

void ChartToBmp(benchmark::State& state) {
    Files& files = TheFiles();
    const std::string out = files.dir + "/chart.bmp";
    for (auto _ : state) {
        int32_t error = 0;
        RVK2FileConvertToBmp24Impl(Wide(files.chart), Wide(out), 0, true, nullptr, &error);
        if (error)
            state.SkipWithError("conversion failed");
    }
    SetRate(state);
    std::remove(out.c_str());
}

void GdalTiffToBmp(benchmark::State& state) {
    Files& files = TheFiles();
    const std::string out = files.dir + "/gdal.bmp";
    // Arguments as gdal_translate takes them, ending in a null pointer. They are parsed once and
    // the options reused by each iteration.
    char* argv[] = {const_cast<char*>("-of"), const_cast<char*>("BMP"), nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(argv, nullptr);
    for (auto _ : state) {
        GDALDatasetH source = GDALOpen(files.tiff.c_str(), GA_ReadOnly);
        int failed = 0;
        GDALDatasetH result = GDALTranslate(out.c_str(), source, options, &failed);
        if (!result || failed)
            state.SkipWithError("GDALTranslate failed");
        // Closing the result inside the loop counts the writing of data GDAL still holds back as
        // part of the conversion.
        GDALClose(result);
        GDALClose(source);
    }
    GDALTranslateOptionsFree(options);
    SetRate(state);
    std::remove(out.c_str());
}

// Supplies the same small patch for whichever item is asked for; the position argument is ignored.
class Source : public IRVK2UpdateSource {
public:
    int32_t Transform(int64_t, IRVK2ItemSink& out) override {
        // A line of 64 pixels across the tile's first row.
        std::vector<uint8_t> patch = {0, 0, 63, 0};
        for (int i = 0; i < 64; ++i)
            patch.insert(patch.end(), {0x10, 0x20, 0xF0});
        // A failed append is passed on as a nonzero error code.
        return out.Append(patch.data(), int32_t(patch.size())) ? 0 : 6;
    }
};

// An update package held entirely in code: four tile records and fixed values for the rest, so no
// package file is read.
class Package : public IRVK2UpdatePackage {
public:
    double GetDate() override { return 45000; }
    int32_t GetTileDataForm() override { return 1; }
    int64_t GetBasePosition() override { return 0; }
    int32_t GetTileRecordCount() override { return 4; }
    // Spreads the records over the chart as 0, 997, 1994 and 2991, all below the 63 x 63 = 3969
    // tiles of level 0.
    SRVK2UpdateTileRecord GetTileRecord(int32_t i) override { return {i * 997, 0, 100}; }
    int64_t GetNamePosition() override { return 0; }
    int32_t GetFormatVersion() override { return 2; }
};

// Reports time only. The cost is mostly independent of the four tiles, so a rate in megapixels
// would say little.
void FourTileUpdate(benchmark::State& state) {
    Files& files = TheFiles();
    const std::string work = files.dir + "/work.rvk";
    for (auto _ : state) {
        state.PauseTiming();
        // The update changes its file, so each iteration starts from a new copy, made while the
        // clock is stopped. Overwriting has to be allowed because the previous iteration's copy is
        // still there.
        std::filesystem::copy_file(files.chart, work, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        Package package;
        Source source;
        int32_t error = 0;
        RVK2FileUpdate(Wide(work), package, source, nullptr, &error);
        if (error)
            state.SkipWithError("update failed");
    }
    std::remove(work.c_str());
}

} // namespace

// Wall-clock time is used for all three, so waiting for the disk and work on other threads count
// as well.
BENCHMARK(ChartToBmp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(GdalTiffToBmp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(FourTileUpdate)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
