// The floater's hydrostatics on a closed hull of about 20 000 triangles (four cuts and five
// integrations, as every drag of Pos0 runs them) against CGAL's Polygon Mesh Processing clipping the
// same mesh by the same water plane and measuring the volume below it, once.
#include "SimDsgn/Floater/DsgnFloater.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// An ellipsoid 6 x 2.5 x 2 m of rings and segments: 2 x 100 x 99 = 19 800 triangles, the water
// 0.3 m above its middle.
constexpr int kRings = 100, kSegments = 100;
// Both benchmarks take this as the waterline: the floater is lowered by it through Pos0, and the
// CGAL plane is z - 0.3 = 0 in hull coordinates. Change it here only, or the two would measure
// different volumes.
constexpr float kDraught = 0.3f;

// A plain triangle list, three indices to a triangle. Vertex 0 is the bottom pole, then come 99
// rings of 100 vertices, and the top pole is last at index 9901.
struct SHull {
    std::vector<SFloat3> vertices;
    std::vector<uint32_t> indices;
};

// Rings run from the bottom up, since z is -cos(theta): ring 50 lies at z = 0. The poles are
// single vertices, because a ring there would collapse to a point and leave triangles without
// area.
SHull FloaterBenchHull() {
    SHull hull;
    hull.vertices.push_back({0, 0, -1});
    for (int r = 1; r < kRings; ++r) {
        const double theta = M_PI * r / kRings;
        for (int s = 0; s < kSegments; ++s) {
            const double phi = 2 * M_PI * s / kSegments;
            hull.vertices.push_back({float(3 * std::sin(theta) * std::cos(phi)),
                                     float(1.25 * std::sin(theta) * std::sin(phi)), float(-std::cos(theta))});
        }
    }
    hull.vertices.push_back({0, 0, 1});
    const uint32_t top = uint32_t(hull.vertices.size() - 1);
    // Rings count from 1, as index 0 is the bottom pole. The segment wraps, so at(1, 100) gives 1,
    // the same vertex as at(1, 0); the seam shares its vertices and the hull stays closed.
    auto at = [](int ring, int segment) { return uint32_t(1 + (ring - 1) * kSegments + segment % kSegments); };
    for (int s = 0; s < kSegments; ++s) {
        // The two caps are wound in opposite senses so that both face outwards, as the side bands
        // do. Volume integration depends on this one consistent orientation.
        hull.indices.insert(hull.indices.end(), {0, at(1, s + 1), at(1, s)});
        hull.indices.insert(hull.indices.end(), {top, at(kRings - 1, s), at(kRings - 1, s + 1)});
    }
    // The last band joins rings 98 and 99. The caps give 200 triangles and the 98 bands 19 600,
    // together 19 800.
    for (int r = 1; r + 1 < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            hull.indices.insert(hull.indices.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1)});
            hull.indices.insert(hull.indices.end(), {at(r, s), at(r + 1, s + 1), at(r + 1, s)});
        }
    return hull;
}

struct SFloaterBenchShared {
    SHull hull = FloaterBenchHull();
    SFloaterBenchShared() { LibStart(); }
};

SFloaterBenchShared& FloaterBenchShared() {
    static SFloaterBenchShared shared;
    return shared;
}

void BM_FloaterUpdateHydrostatics(benchmark::State& state) {
    const SHull& hull = FloaterBenchShared().hull;
    auto floater = std::make_unique<CDsgnFloater>(nullptr);
    // The last argument is the number of indices, 59 400, not the number of triangles.
    floater->SetCalcMesh(hull.vertices.data(), int32_t(hull.vertices.size()), hull.indices.data(),
                         int32_t(hull.indices.size()));
    const SFloat3 pos0 = {0, 0, -kDraught};
    // The position is set once, ahead of the loop, so every iteration solves the same immersion.
    floater->SetPos0(&pos0);
    for (auto _ : state) {
        floater->UpdateHydrostatics();
        benchmark::DoNotOptimize(floater->GetHydroKz());
    }
    state.counters["triangles"] = double(hull.indices.size() / 3);
    state.counters["MassCalc"] = floater->GetMassCalc();
}
BENCHMARK(BM_FloaterUpdateHydrostatics)->Unit(benchmark::kMicrosecond);

void BM_CgalClipAndVolume(benchmark::State& state) {
    const SHull& hull = FloaterBenchShared().hull;
    Mesh mesh;
    // Keeps the mesh's handle for each hull vertex, so that the hull's indices can be used
    // unchanged to build the faces.
    std::vector<Mesh::Vertex_index> handles;
    for (const SFloat3& v : hull.vertices)
        handles.push_back(mesh.add_vertex(Kernel::Point_3(v.x, v.y, v.z)));
    for (size_t k = 0; k < hull.indices.size(); k += 3)
        mesh.add_face(handles[hull.indices[k]], handles[hull.indices[k + 1]], handles[hull.indices[k + 2]]);
    // The part below the water, z + draught <= 0 in hull coordinates, closed by the clip.
    const Kernel::Plane_3 water(0, 0, 1, -kDraught);
    double volume = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The clip changes the mesh in place, so each iteration needs an uncut copy. Making the
        // copy is not timed, though its destruction at the end of the iteration is.
        Mesh work = mesh;
        state.ResumeTiming();
        // With clip_volume the cut is capped at the water plane. Without it the result would be an
        // open surface, and PMP::volume needs a closed one.
        PMP::clip(work, water, CGAL::parameters::clip_volume(true));
        volume = PMP::volume(work);
        benchmark::DoNotOptimize(volume);
    }
    state.counters["triangles"] = double(mesh.number_of_faces());
    // Scaled to be read beside the floater's counter of the same name. For the smooth ellipsoid
    // the volume under z = 0.3 is about 11.28, giving about 11 550; the faceted hull comes
    // slightly below that.
    state.counters["MassCalc"] = 1024 * volume;
}
BENCHMARK(BM_CgalClipAndVolume)->Unit(benchmark::kMicrosecond);

} // namespace
