// Ground heights of the design terrain (about one million triangles) at random points: its face grid
// against CGAL's 2D Delaunay triangulation locate with the location hierarchy over the same vertices,
// followed by the barycentric height in the located face.
#include "SimDsgn/Scenery/DsgnSceneryLinks.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"

#include "foundation/core/LibInit.h"
#include "support/SceneryTileBuilder.h"

#include "support/CgalTerrainLocate.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using Hierarchy = cgalterrain::Hierarchy<double>;

constexpr int32_t kCells = 708; // 2 x 708^2 = 1 002 528 triangles
constexpr float kSize = 10000;  // metres
// Must stay a power of two, because the benchmarks wrap their point index with kPoints - 1 as a
// mask.
constexpr int32_t kPoints = 1 << 16;

// A scenery that only gives the terrain its (empty) folder: no device, no effects.
class BenchScenery : public IDsgnSceneryLinks {
public:
    CSimManager* GetManager() override { return nullptr; }
    StrW GetWorkFolder() override { return StrW(); }
    const SDouble4x4* GetMatrixHorToGlb() override { return &identity; }
    const SDouble4x4* GetMatrixGlbToHor() override { return &identity; }
    bool GetGroundAt(const SDouble3&, double*, SDouble3*) override { return false; }
    ISceneryTerrainEffect* GetTerrainEffect() override { return nullptr; }
    void* GetPickObject() override { return this; }
    SDouble4x4 identity{};
};

// The input both benchmarks share. The generated terrain is kept after the mesh is built because
// the CGAL benchmark reads its vertices. The scenery is declared before the mesh that is
// constructed with it, so the mesh is destroyed first.
struct Shared {
    scenerybuild::Terrain terrain;
    std::vector<SDouble2> points;
    BenchScenery scenery;
    std::unique_ptr<CDsgnSceneryMesh> mesh;
    Shared() {
        LibStart();
        // Fixed seeds here and for the points below give the same terrain and the same queries in
        // every run.
        terrain = scenerybuild::RandomTerrain(42, kCells, kSize);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(0, kSize);
        for (int32_t k = 0; k < kPoints; ++k)
            points.push_back({coordinate(random), coordinate(random)});
        std::vector<IOVertexStruct> vertices;
        // Every vertex carries -1 as its material, which goes with the null name list passed to
        // AddGeometry.
        for (const STerrainVertex& v : terrain.vertices)
            vertices.push_back({{v.x, v.y, v.z}, {v.nx, v.ny, v.nz}, {v.u, v.v}, -1});
        std::vector<IOFaceStruct> faces;
        // Testing k + 2 means that a trailing group of fewer than three indices would be left out
        // rather than read past the end.
        for (size_t k = 0; k + 2 < terrain.indices.size(); k += 3)
            faces.push_back({terrain.indices[k], terrain.indices[k + 1], terrain.indices[k + 2]});
        mesh = std::make_unique<CDsgnSceneryMesh>(&scenery);
        int32_t error = 0;
        mesh->AddGeometry(vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()), nullptr,
                          &error);
        double h;
        mesh->GetHeightAt(points[0], &h); // builds the grid outside the timing
    }
};

// The first call does the whole setup, ahead of that benchmark's timed loop; the second benchmark
// reuses it.
Shared& Data() {
    static Shared shared;
    return shared;
}

void BM_DesignTerrainGrid(benchmark::State& state) {
    Shared& d = Data();
    size_t k = 0;
    double sum = 0;
    for (auto _ : state) {
        double h;
        // The height is added only when the lookup succeeds, as h has no value before that. The
        // sum goes to DoNotOptimize, so the compiler cannot drop the lookups.
        if (d.mesh->GetHeightAt(d.points[k], &h))
            sum += h;
        // Goes back to the first point after the last: (65535 + 1) & 65535 = 0. A mask costs less
        // than a division inside so short a loop.
        k = (k + 1) & (kPoints - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DesignTerrainGrid);

void BM_CgalHierarchyLocate(benchmark::State& state) {
    Shared& d = Data();
    std::vector<std::pair<Hierarchy::Point, double>> input;
    // Only the vertices go in: x and y as the point, z as the value attached to it. The
    // triangulation chooses its own triangles and ignores the terrain's indices, so heights may
    // differ slightly from the grid's; the two sums are not compared.
    for (const STerrainVertex& v : d.terrain.vertices)
        input.push_back({{v.x, v.y}, v.z});
    Hierarchy t;
    // The triangulation is built before the loop, as the face grid was, so both benchmarks time
    // lookups alone.
    cgalterrain::InsertSorted(t, input);
    size_t k = 0;
    double sum = 0;
    for (auto _ : state) {
        double h;
        // Takes the same points in the same order as the grid benchmark, so both meet the same
        // pattern of jumps across the terrain.
        if (cgalterrain::HeightAt(t, d.points[k].x, d.points[k].y, &h))
            sum += h;
        k = (k + 1) & (kPoints - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CgalHierarchyLocate);

} // namespace
