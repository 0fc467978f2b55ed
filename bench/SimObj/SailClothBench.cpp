// A sail cloth's configuration: a 20,000-vertex cloth in three levels with six labels and twenty
// telltales built whole (goal: under 100 ms), and the label cut of its first level beside GEOS's
// intersection of the same triangles with the label rectangles (goal: no slower than GEOS).
#include "SimObj/Sails/SailCloth.h"

#include "SimObj/Sails/SailClothFixture.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <vector>

namespace {

// Times the building of a whole sail cloth, then the label cut alone against GEOS doing the same
// geometry. The input struct owns the grids, labels and telltales, and its input member points
// into the struct itself, so it has to stay where it was constructed while a build uses it. The
// build takes all three levels; the two label benchmarks take only the first, with equal label
// sizes. Inputs are prepared outside the timed loops, and results are made inside them.
struct SailClothBenchInput {
    // 13,231 + 4,941 + 1,886 vertices.
    SailClothGrid levels[3] = {{100, 130, 3, 10, 0.3f, 0}, {60, 80, 3, 10, 0.3f, 300}, {40, 45, 3, 10, 0.3f, 100}};
    SSailMeshLevel views[3];
    CItemArray<SSailLabel> labels;
    CItemArray<SFloat3> telltales;
    SSailClothInput input{};

    SailClothBenchInput() {
        for (int k = 0; k < 3; ++k)
            views[k] = levels[k].Level();
        // Type and alignment cycle by three while the side alternates, so each of the three types
        // appears once on either side: type 0, for instance, in labels 0 and 3.
        for (int i = 0; i < 6; ++i) {
            SSailLabel l{};
            l.Pos = {-0.6f - 0.15f * float(i), 1.2f + 1.3f * float(i)};
            l.Height = 0.5f;
            l.R = 0.1f * float(i);
            l.Side = i % 2 ? 1.0f : -1.0f;
            l.Type = i % 3;
            l.Align = i % 3;
            labels.Add(l);
        }
        for (int i = 0; i < 20; ++i)
            telltales.Add({-0.3f - 0.1f * float(i % 5), i % 4 == 0 ? 0.0f : 0.2f, 0.4f + 0.45f * float(i)});
        input.levels = views;
        input.levelCount = 3;
        input.labels = &labels;
        input.telltales = &telltales;
        input.telltaleSize = {0.3f, 0.03f};
        input.telltaleSizeLeech = {0.4f, 0.04f};
        // The first two entries stay 0 from the zeroed input.
        input.telltaleTexRect[2] = input.telltaleTexRect[3] = 1;
        input.labelSource = {{true, true, true}, {4, 3, 1.5f}, {{0, 0, 1, 0.3f}, {0, 0.3f, 1, 0.6f}, {0, 0.6f, 0.5f, 1}}};
    }
};

void BM_SailClothConfigure(benchmark::State& state) {
    LibStart();
    {
        SailClothBenchInput in;
        SSailCloth cloth;
        for (auto _ : state) {
            // Zero means success. The same cloth is built into again each round and is cleared
            // only after the loop, once its vertex count has been read.
            if (SailClothBuild(in.input, cloth) != 0)
                state.SkipWithError("the cloth did not build");
            benchmark::DoNotOptimize(cloth.vertices.data);
        }
        state.counters["vertices"] = double(cloth.vertices.count);
        cloth.Clear();
    }
    LibEnd();
}
BENCHMARK(BM_SailClothConfigure)->Unit(benchmark::kMillisecond);

void BM_SailCutLabels(benchmark::State& state) {
    LibStart();
    {
        SailClothBenchInput in;
        // These aspects match those in labelSource and in BM_GeosLabelIntersection; changing one
        // alone would make the benchmarks cut different rectangles.
        const SSailLabelAspects aspects = {{4, 3, 1.5f}};
        for (auto _ : state) {
            // Declared inside the loop, so making and destroying the pieces is part of the
            // measured time. There is one piece for each of the six labels.
            SSailClothPiece rest, pieces[6];
            SailCutLabelsLevel(in.views[0].vertices, in.views[0].vertexCount, in.views[0].indices,
                               in.views[0].indexCount, in.labels, aspects, rest, pieces);
            benchmark::DoNotOptimize(rest.indices.data);
        }
    }
    LibEnd();
}
BENCHMARK(BM_SailCutLabels)->Unit(benchmark::kMillisecond);

// The label rectangle as the cut makes it: width by the type's aspect, the side and alignment
// choosing its end, turned by -R Side about the label's point.
GEOSGeometry* SailBenchRectangle(GEOSContextHandle_t geos, const SSailLabel& l, const float aspect[3]) {
    // Label 0 has height 0.5 and aspect 4, so w = 2; with alignment 0 and side -1 it spans -2 to
    // 0. Label 1 is centred, w = 1.5, and spans -0.75 to 0.75. Alignment 2 picks the opposite end
    // from alignment 0 on the same side.
    const float w = l.Height * aspect[l.Type];
    float lo = -w, hi = 0;
    if (l.Align == 1)
        lo = -w / 2, hi = w / 2;
    else if ((l.Align == 0) == (l.Side > 0))
        lo = 0, hi = w;
    const float h = l.Height / 2, a = -l.R * l.Side, c = std::cos(a), s = std::sin(a);
    // Five points for four corners, because GEOS takes a linear ring only when its last point
    // equals its first.
    GEOSCoordSequence* ring = GEOSCoordSeq_create_r(geos, 5, 2);
    const float corner[5][2] = {{lo, -h}, {hi, -h}, {hi, h}, {lo, h}, {lo, -h}};
    for (unsigned i = 0; i < 5; ++i) {
        GEOSCoordSeq_setX_r(geos, ring, i, l.Pos.x + corner[i][0] * c - corner[i][1] * s);
        GEOSCoordSeq_setY_r(geos, ring, i, l.Pos.y + corner[i][0] * s + corner[i][1] * c);
    }
    // The ring takes over the sequence and the polygon takes over the ring, so the caller destroys
    // only the polygon.
    return GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, ring), nullptr, 0);
}

void BM_GeosLabelIntersection(benchmark::State& state) {
    LibStart();
    {
        SailClothBenchInput in;
        const float aspect[3] = {4, 3, 1.5f};
        GEOSContextHandle_t geos = GEOS_init_r();
        std::vector<GEOSGeometry*> triangles, rectangles;
        const SSailMeshLevel& level = in.views[0];
        for (int32_t t = 0; t + 2 < level.indexCount; t += 3) {
            GEOSCoordSequence* ring = GEOSCoordSeq_create_r(geos, 4, 2);
            // k % 3 returns to the first vertex at k = 3, which closes the ring.
            for (unsigned k = 0; k < 4; ++k) {
                const SFloat3& p = level.vertices[level.indices[t + int32_t(k % 3)]].position;
                GEOSCoordSeq_setX_r(geos, ring, k, p.x);
                // GEOS works in the plane here: the cloth's x and z are kept, matching the label's
                // x and y, and the depth in y is dropped.
                GEOSCoordSeq_setY_r(geos, ring, k, p.z);
            }
            triangles.push_back(GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, ring), nullptr, 0));
        }
        for (int32_t i = 0; i < in.labels.count; ++i)
            rectangles.push_back(SailBenchRectangle(geos, in.labels[i], aspect));
        for (auto _ : state) {
            // Every label meets every triangle with no search structure in front. Freeing each
            // result is timed too, and pairs that do not touch still return an empty geometry to
            // free.
            for (GEOSGeometry* r : rectangles)
                for (GEOSGeometry* t : triangles)
                    GEOSGeom_destroy_r(geos, GEOSIntersection_r(geos, t, r));
        }
        // Geometries are destroyed through the context handle, so this has to come before
        // GEOS_finish_r.
        for (GEOSGeometry* g : triangles)
            GEOSGeom_destroy_r(geos, g);
        for (GEOSGeometry* g : rectangles)
            GEOSGeom_destroy_r(geos, g);
        GEOS_finish_r(geos);
    }
    LibEnd();
}
BENCHMARK(BM_GeosLabelIntersection)->Unit(benchmark::kMillisecond);

} // namespace
