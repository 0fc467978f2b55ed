// Resampling a 4000 x 4000 float32 grid up to 6000 x 6000 and down to 1000 x 1000, and filling 5%
// no-data cells, beside GDAL on the same values in the same run (GDALRasterIOEx with cubic
// resampling, GDALFillNodata with a search distance of 5). Both run on one thread.
#include "grid/Grid.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_alg.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A side of 4000 gives 16 million cells: 64 MB of float32 values and 16 MB of one-byte masks.
constexpr int kSide = 4000;

struct Library {
    Library() {
        // GDALAllRegister has to run before GdalDataset asks for the MEM driver by name.
        LibStart();
        GDALAllRegister();
    }
    ~Library() { LibEnd(); }
};

// A smooth surface with some noise, and 5% of its cells as holes.
struct Source {
    std::vector<float> values;
    std::vector<uint8_t> holes; // 1 where a cell has no data
    // holes takes its size from values, which works because values is declared first and members
    // are built in declaration order.
    Source() : values(size_t(kSide) * kSide), holes(values.size()) {
        std::mt19937 random(9);
        std::uniform_real_distribution<float> noise(-1, 1);
        std::bernoulli_distribution hole(0.05);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const size_t i = size_t(y) * kSide + x;
                // The wave spans -100 to 100 and the noise adds at most 1 either way. A hole keeps
                // its surface value here; only the mask tells it apart. Noise and hole draw in
                // turn from one engine, so their order fixes the data.
                values[i] = float(100 * std::sin(x * 0.01) * std::cos(y * 0.013) + noise(random));
                holes[i] = hole(random);
            }
    }
};

const Source& TheSource() {
    // Declared before source, so it is built first and torn down last. Both are made on the first
    // call, which the benchmarks make before their timed loops.
    static Library library;
    static Source source;
    return source;
}

// The caller owns the grid and deletes it. Values and masks are copied as whole blocks, row by
// row, in the same layout as Source.
CFloatGrid* OurGrid(bool withHoles) {
    const Source& s = TheSource();
    auto* grid = new CFloatGrid;
    grid->Create(kSide, kSide);
    std::memcpy(grid->Values(), s.values.data(), s.values.size() * 4);
    if (withHoles)
        std::memcpy(grid->Masks(), s.holes.data(), s.holes.size());
    return grid;
}

// The dataset starts with no bands and gets them one by one. GDAL counts bands from 1, so b = 0
// makes band 1, the float32 values, and b = 1 makes band 2, the byte mask. The caller closes the
// dataset.
GDALDatasetH GdalDataset(int bands) {
    const Source& s = TheSource();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", kSide, kSide, 0, GDT_Float32, nullptr);
    for (int b = 0; b < bands; ++b)
        GDALAddBand(ds, b == 0 ? GDT_Float32 : GDT_Byte, nullptr);
    // GDALRasterIO takes a non-const buffer for both directions; with GF_Write it just reads from
    // it, hence the const_cast. Zero spacings mean tightly packed samples.
    if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, kSide, kSide, const_cast<float*>(s.values.data()),
                     kSide, kSide, GDT_Float32, 0, 0) != CE_None)
        return nullptr;
    return ds;
}

void OursResample(benchmark::State& state) {
    // The first argument is the target's side, the second whether columns are resampled before
    // rows.
    const int side = int(state.range(0));
    const bool columnsFirst = state.range(1) != 0;
    CFloatGrid* grid = OurGrid(false);
    // The target's blocks are made and touched before timing, as GDAL's output buffer is.
    CFloatGrid target;
    target.Create(side, side);
    for (auto _ : state) {
        int32_t error = 0;
        grid->Resample(&target, side, side, columnsFirst, &error);
        benchmark::DoNotOptimize(target.Values());
    }
    // Target cells are counted, 36 million at 6000 and 1 million at 1000, and GdalResample counts
    // the same way, so the rates can be compared.
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
    delete grid;
}

void GdalResample(benchmark::State& state) {
    const int side = int(state.range(0));
    GDALDatasetH ds = GdalDataset(1);
    std::vector<float> out(size_t(side) * side);
    GDALRasterIOExtraArg extra;
    // Sets the version and the defaults, among them nearest neighbour; the cubic choice must come
    // after it.
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_Cubic;
    for (auto _ : state) {
        // The whole source is read into a buffer of another size, and that difference makes GDAL
        // resample: 4000 to 6000 enlarges by 1.5, 4000 to 1000 shrinks by 4.
        if (GDALRasterIOEx(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, kSide, kSide, out.data(), side, side, GDT_Float32,
                           0, 0, &extra) != CE_None)
            state.SkipWithError("GDALRasterIOEx failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
    GDALClose(ds);
}

void OursFill(benchmark::State& state) {
    const Source& s = TheSource();
    CFloatGrid* grid = OurGrid(true);
    for (auto _ : state) {
        // Filling works in place, so a second pass would start from an already filled grid. Values
        // and masks are both put back, outside the measured time.
        state.PauseTiming();
        std::memcpy(grid->Values(), s.values.data(), s.values.size() * 4);
        std::memcpy(grid->Masks(), s.holes.data(), s.holes.size());
        state.ResumeTiming();
        grid->InterpolateNoData();
        benchmark::DoNotOptimize(grid->Values());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    delete grid;
}

void GdalFill(benchmark::State& state) {
    const Source& s = TheSource();
    GDALDatasetH ds = GdalDataset(2);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1), mask = GDALGetRasterBand(ds, 2);
    // GDAL's mask: 0 marks the cells to fill.
    std::vector<uint8_t> valid(s.holes.size());
    for (size_t i = 0; i < valid.size(); ++i)
        valid[i] = s.holes[i] ? 0 : 255;
    for (auto _ : state) {
        state.PauseTiming();
        // GDALFillNodata writes its results into the band, so the original values return before
        // each pass, and the mask with them.
        if (GDALRasterIO(band, GF_Write, 0, 0, kSide, kSide, const_cast<float*>(s.values.data()), kSide, kSide,
                         GDT_Float32, 0, 0) != CE_None ||
            GDALRasterIO(mask, GF_Write, 0, 0, kSide, kSide, valid.data(), kSide, kSide, GDT_Byte, 0, 0) != CE_None)
            state.SkipWithError("GDALRasterIO failed");
        state.ResumeTiming();
        // After the search distance of 5 come an unused option and the number of smoothing passes,
        // 0 here, so the time covers the interpolation alone.
        if (GDALFillNodata(band, mask, 5, 0, 0, nullptr, nullptr, nullptr) != CE_None)
            state.SkipWithError("GDALFillNodata failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    // The band handles belong to the dataset and go with it.
    GDALClose(ds);
}

} // namespace

// Four runs: both sizes, each with rows first and with columns first. Rates are based on
// wall-clock time.
BENCHMARK(OursResample)->Args({6000, 0})->Args({6000, 1})->Args({1000, 0})->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GdalResample)->Arg(6000)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GdalFill)->Unit(benchmark::kMillisecond)->UseRealTime();
