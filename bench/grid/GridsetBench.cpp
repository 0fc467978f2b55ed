// The overview by 8 of a grid set of 16 int16 EHdr tiles of 2000 x 2000 cells, beside GDAL reading
// a VRT mosaic of the same tiles (GDALBuildVRT) with GDALRasterIOEx and average resampling into
// float32. Each iteration opens the tiles (the set, or the VRT) and closes them again, so that
// GDAL's block cache holds nothing from one iteration to the next.
#include "grid/Grid.h"
#include "grid/Gridset.h"

#include "foundation/core/LibInit.h"
#include "foundation/text/StrW.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Together the tiles form a mosaic of 8000 x 8000 cells, which the divisor of 8 brings down to
// 1000 x 1000.
constexpr int kTile = 2000, kTiles = 4; // 4 x 4 tiles
constexpr int kDivisor = 8;

// Writes the tiles and the VRT once, for both benchmarks, and removes them at exit. No tile knows
// its neighbours: its place in the mosaic follows from the coordinates in its own header.
struct Tiles {
    std::filesystem::path folder;
    std::vector<std::string> names; // the .bil files, row by row
    Tiles() {
        LibStart();
        GDALAllRegister();
        folder = std::filesystem::temp_directory_path() / (std::string("kvbench-gridset-") + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        // One buffer, overwritten for each tile.
        std::vector<int16_t> cells(size_t(kTile) * kTile);
        for (int ty = 0; ty < kTiles; ++ty)
            for (int tx = 0; tx < kTiles; ++tx) {
                // Row digit, then column digit: t03 is the last tile of the top row. Names stay
                // distinct while kTiles is at most 10.
                const std::string stem = (folder / (std::string("t") + std::to_string(ty) + std::to_string(tx))).string();
                char header[300];
                // The coordinates are those of the centre of the upper left cell, hence the half
                // cell; 1200 cells make a degree. For tx = 1 that is 5 + 2000.5 / 1200 = 6.66708.
                // Latitude falls as ty grows. Seventeen digits carry the double exactly, so
                // neighbouring tiles line up.
                std::snprintf(header, sizeof header,
                              "ncols %d\nnrows %d\nulxmap %.17g\nulymap %.17g\nxdim 0.000833333333333333\n"
                              "ydim 0.000833333333333333\nbyteorder I\nlayout bil\nnodata -9999\n",
                              kTile, kTile, 5.0 + (tx * kTile + 0.5) / 1200, 55.0 - (ty * kTile + 0.5) / 1200);
                std::ofstream(stem + ".hdr") << header;
                // The value depends on the cell's place in the mosaic, so the pattern runs on
                // across tile edges. It stays within -200 to 2799, clear of the no-data value.
                for (int y = 0; y < kTile; ++y)
                    for (int x = 0; x < kTile; ++x)
                        cells[size_t(y) * kTile + x] = int16_t(((tx * kTile + x) * 7 + (ty * kTile + y) * 13) % 3000 - 200);
                // Cells are written in the machine's own byte order, while the header declares
                // little-endian, so this needs a little-endian host.
                std::ofstream(stem + ".bil", std::ios::binary)
                    .write(reinterpret_cast<const char*>(cells.data()), std::streamsize(cells.size() * 2));
                names.push_back(stem + ".bil");
            }
        // Collected after the loop, once names has stopped growing; a later push_back could move
        // the strings and leave these pointers dangling.
        std::vector<const char*> sources;
        for (const std::string& n : names)
            sources.push_back(n.c_str());
        int usageError = 0;
        // The sources are given by name, so the dataset array is null. Closing the result writes
        // mosaic.vrt to disk.
        GDALDatasetH vrt = GDALBuildVRT(Vrt().c_str(), int(sources.size()), nullptr, sources.data(), nullptr, &usageError);
        if (vrt)
            GDALClose(vrt);
    }
    ~Tiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        LibEnd();
    }
    std::string Vrt() const { return (folder / "mosaic.vrt").string(); }
};

const Tiles& TheTiles() {
    static Tiles tiles;
    return tiles;
}

void OursOverview(benchmark::State& state) {
    const Tiles& tiles = TheTiles();
    const int side = kTile * kTiles / kDivisor;
    CFloatGrid overview;
    overview.Create(side, side);
    for (auto _ : state) {
        // Made anew in each iteration, so opening the tiles and, through the destructor, closing
        // them are part of the measured time.
        CGridset set;
        for (const std::string& bil : tiles.names) {
            // Drops the four characters of .bil, since the set is given the headers.
            const std::string hdr = bil.substr(0, bil.size() - 4) + ".hdr";
            // 65001 is the UTF-8 code page.
            const StrW name(hdr.c_str(), int32_t(hdr.size()), 65001);
            int32_t error = 0;
            set.AddFile(&name, &error);
            if (error != 0) {
                state.SkipWithError("a tile was refused");
                return;
            }
        }
        SGridsetStatistics statistics{};
        set.CreateOverview(&overview, side, side, &statistics);
        benchmark::DoNotOptimize(overview.Values());
    }
    // Source cells are counted, 64 million per iteration, rather than the million cells of the
    // overview.
    state.SetItemsProcessed(int64_t(state.iterations()) * kTile * kTile * kTiles * kTiles);
}

void GdalOverview(benchmark::State& state) {
    const Tiles& tiles = TheTiles();
    const int side = kTile * kTiles / kDivisor;
    std::vector<float> overview(size_t(side) * side);
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpen(tiles.Vrt().c_str(), GA_ReadOnly);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the mosaic");
            return;
        }
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        // Each target cell becomes the mean of a block of 8 x 8 source cells.
        extra.eResampleAlg = GRIORA_Average;
        const CPLErr status = GDALRasterIOEx(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, GDALGetRasterXSize(ds),
                                             GDALGetRasterYSize(ds), overview.data(), side, side, GDT_Float32, 0, 0,
                                             &extra);
        // Closing is timed, as on our side, and happens before the status test so that a failure
        // leaves nothing open.
        GDALClose(ds);
        if (status != CE_None) {
            state.SkipWithError("GDAL read failed");
            return;
        }
        benchmark::DoNotOptimize(overview.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTile * kTile * kTiles * kTiles);
}

BENCHMARK(OursOverview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GdalOverview)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
