// Ground-height queries on a tile of about one million triangles at random points: the scenery tile's
// quadtree against CGAL's 2D Delaunay triangulation locate (plain walk and the location hierarchy)
// over the same vertices, each followed by the barycentric height in the located face.
#include "Sim/Scenery/SimSceneryTile.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "foundation/core/LibInit.h"
#include "foundation/maths/Matrix.h"
#include "support/SceneryTileBuilder.h"

#include "support/CgalTerrainLocate.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <random>
#include <vector>

namespace {

using Plain = cgalterrain::Plain<float>;
using Hierarchy = cgalterrain::Hierarchy<float>;

constexpr int32_t kCells = 708; // 2 x 708^2 = 1 002 528 triangles
constexpr float kSize = 10000;  // metres
// Must be a power of two, because the loops wrap their counter with a mask: 65,535 + 1 = 65,536,
// and 65,536 & 65,535 = 0.
constexpr int32_t kPoints = 1 << 16;

// Terrain and query points come from fixed seeds and are built once, so the benchmarks ask for the
// same heights in the same order. The x of a point is drawn before its y, as braces fix the order
// of evaluation.
struct Shared {
    scenerybuild::Terrain terrain;
    std::vector<SFloat3> points;
    Shared() {
        LibStart();
        terrain = scenerybuild::RandomTerrain(42, kCells, kSize);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(0, kSize);
        for (int32_t k = 0; k < kPoints; ++k)
            points.push_back({coordinate(random), coordinate(random), 0});
    }
};

Shared& Data() {
    static Shared shared;
    return shared;
}

void BM_TileQuadtree(benchmark::State& state) {
    Shared& d = Data();
    CSimSceneryTile tile(nullptr, nullptr);
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    // Moves the tile's origin from the earth's centre out to its surface along x.
    m.m[3][0] = kSimEarthRadius;
    tile.SetMatrix(&m);
    scenerybuild::FillTile(&tile, d.terrain, nullptr, int32_t(state.range(0)));
    size_t k = 0;
    float sum = 0;
    for (auto _ : state) {
        float h;
        // The height is read only after a successful query, since h has no value otherwise. The
        // sum keeps the compiler from dropping the queries.
        if (tile.GetGroundHeight(d.points[k], &h))
            sum += h;
        k = (k + 1) & (kPoints - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TileQuadtree)->Arg(4)->Arg(8)->Arg(16);

// Builds the triangulation before the timed loop, with each vertex's height stored beside its
// point, then times locating a query point and interpolating the height there.
template <class Triangulation>
void CgalLocate(benchmark::State& state) {
    Shared& d = Data();
    std::vector<std::pair<typename Triangulation::Point, float>> input;
    for (const STerrainVertex& v : d.terrain.vertices)
        input.push_back({{v.x, v.y}, v.z});
    Triangulation t;
    // Decided at compile time, so each triangulation type is compiled only with the insertion
    // meant for it.
    if constexpr (std::is_same_v<Triangulation, Plain>) {
        t.insert(input.begin(), input.end());
    } else {
        cgalterrain::InsertSorted(t, input); // the grid's vertices are distinct
    }
    size_t k = 0;
    double sum = 0;
    for (auto _ : state) {
        double h;
        if (cgalterrain::HeightAt(t, d.points[k].x, d.points[k].y, &h))
            sum += h;
        k = (k + 1) & (kPoints - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_CgalDelaunayLocate(benchmark::State& state) { CgalLocate<Plain>(state); }
void BM_CgalHierarchyLocate(benchmark::State& state) { CgalLocate<Hierarchy>(state); }
BENCHMARK(BM_CgalDelaunayLocate);
BENCHMARK(BM_CgalHierarchyLocate);

} // namespace
