// The water state of a hull's points from four wave trains: the engine's table look-ups
// (FillHydroPoints) beside the direct evaluation of the same fourth-order series with sin, cos and
// exp per point and train, on the same points in the same run.
#include "Sim/Sea/SimHydro.h"
#include "Sim/Sea/SimWaveEngine.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/support/SimDoubles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Sets up one fixed sea and times three uses of it: the engine's own point query, a direct
// evaluation of the wave series, and the loads on a closed hull mesh. The sea is built in a set
// order of conditions, start, then one step of each train, and stays unchanged while the loops
// run. Both point benchmarks take their points from HullPoints and write the results back into
// them. The load benchmark hands the same engine to CSimHydro through a FakeScene.
struct Sea {
    Sea() : engine(nullptr, nullptr) {
        SWaveSettings s = {};
        s.mode = 2;
        s.nonlinear = true;
        const SWaveTrainSetting trains[4] = {
            {1.2f, 60, 0.4f, true}, {0.8f, 23, -1.3f, true}, {0.3f, 7, 2.9f, true}, {0.1f, 2.5f, -3, true}};
        for (int i = 0; i < 4; ++i)
            s.manual[i] = trains[i];
        const double geo[2] = {0.8, -0.05};
        const float wind[2] = {0, 0};
        engine.SetConditions(geo, &s, wind, 25);
        SSimStep step = {};
        engine.Start(&step);
        step.time = 12.5;
        step.dt = 5;
        // Steps the trains directly rather than through an update of the engine, which brings
        // their phase and weight to time 12.5.
        for (int32_t j = engine.GetTrainCount() - 1; j >= 0; --j)
            engine.GetTrain(j)->Step(&step);
        // Puts the frame 100 m north of the sea's own position, as 100 m over the radius is about
        // 0.0000157 rad. Row 3 of the resulting matrix holds the frame's origin, which the direct
        // benchmark reads back.
        const SDouble3 geoFrame = {0.8 + 100 / 6371007.181, -0.05, 0};
        SDouble3 p;
        SimGeoToGlobal3(&p, &geoFrame);
        SimMatrixCreateHorToGlb(&frame, &p);
    }
    CSimWaveEngineImpl engine;
    SDouble4x4 frame;
};

// The fixed seed gives both point benchmarks the same points, spread over a box of 12 x 4 x 2 m
// that reaches above and below the still water.
std::vector<SHydroPoint> HullPoints(int count) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(-6, 6), y(-2, 2), z(-1.5f, 0.5f);
    std::vector<SHydroPoint> points(static_cast<size_t>(count));
    for (SHydroPoint& p : points)
        p.position = {x(random), y(random), z(random)};
    return points;
}

void BM_FillHydroPointsTables(benchmark::State& state) {
    LibStart();
    {
        Sea sea;
        std::vector<SHydroPoint> points = HullPoints(int(state.range(0)));
        for (auto _ : state) {
            sea.engine.FillHydroPoints(&sea.frame, points.data(), int32_t(points.size()), nullptr);
            // Makes the compiler treat the written points as read, so that no round is optimised
            // away.
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    LibEnd();
}
BENCHMARK(BM_FillHydroPointsTables)->Arg(2000)->Arg(20000);

// The same height, velocity and pressure term per point, each train's series summed with the
// trigonometric functions, its decay with exp.
void BM_FillHydroPointsDirect(benchmark::State& state) {
    LibStart();
    {
        Sea sea;
        std::vector<SHydroPoint> points = HullPoints(int(state.range(0)));
        struct Series {
            // The arrays are indexed by harmonic, 1 to 4. Entry 0 is unused and phi[1] stays 0.
            float a[5], phi[5], k, omega, f, c, s, L, w, p;
        };
        std::vector<Series> trains;
        const SDouble3 origin = {sea.frame.m[3][0], sea.frame.m[3][1], sea.frame.m[3][2]};
        for (int32_t j = 0; j < sea.engine.GetTrainCount(); ++j) {
            const SWaveTrain* t = sea.engine.GetTrain(j);
            Series s = {};
            s.k = t->k;
            s.omega = t->omega;
            // The amplitude is half the height, and each higher harmonic gains a factor of k * a.
            // With height 1.2 and k = 0.1, a[1] is 0.6, a[2] is 0.018 and a[3] is 0.00081.
            const float a = t->height * 0.5f;
            s.a[1] = a;
            s.a[2] = 0.5f * s.k * a * a;
            s.a[3] = 0.375f * s.k * s.k * a * a * a;
            s.a[4] = 0.25f * s.k * s.k * s.k * a * a * a * a;
            const float m = std::min(s.k * a, 1.0f);
            // The phase shifts grow with the square of the steepness m, and all three reach their
            // limits at m * m = 0.5. For m = 0.1 the first is -0.014.
            s.phi[2] = -std::min(1.4f * m * m, 0.7f);
            s.phi[3] = -std::min(1.9f * m * m, 0.95f);
            s.phi[4] = -std::min(2.356f * m * m, 1.178f);
            s.f = t->nonlinear ? 1.0f : 0.0f;
            s.c = t->directionCos;
            s.s = t->directionSin;
            s.L = t->length;
            trains.push_back(s);
        }
        // Height of the still water above the frame's origin. The two radii are subtracted as
        // doubles, because floats of this size are half a metre apart.
        const double base = sea.engine.GetSeaRadius() - std::sqrt(origin.x * origin.x + origin.y * origin.y + origin.z * origin.z);
        const SFloat3 current = sea.engine.GetWaterCurrent();
        for (auto _ : state) {
            // Per train set-up once per call, as the engine does.
            for (int32_t j = 0; j < sea.engine.GetTrainCount(); ++j) {
                const SWaveTrain* t = sea.engine.GetTrain(j);
                double offset;
                float attenuation;
                t->GetLocalPhase(origin, &offset, &attenuation);
                trains[size_t(j)].w = t->weight * attenuation;
                // Whole wavelengths are removed in double before the change to float, so a large
                // offset costs no precision. A negative remainder does no harm, as the series is
                // periodic.
                trains[size_t(j)].p = float(std::fmod(double(t->phase) + offset, 1.0));
            }
            for (SHydroPoint& point : points) {
                float h = float(base);
                SFloat3 v = current;
                float correction = 0;
                // Room for four trains, the number that Sea sets up.
                float eta[4], u[4], w[4];
                for (size_t j = 0; j < trains.size(); ++j) {
                    const Series& s = trains[j];
                    // The phase along the train's direction in radians: 6 m along a 60 m wave with
                    // p = 0 is a tenth of a turn, 0.628.
                    const float theta = 6.2831855f * ((point.position.x * s.c + point.position.y * s.s) / s.L - s.p);
                    float e = 0, uu = 0, ww = 0;
                    for (int m = 1; m <= 4; ++m) {
                        const float angle = float(m) * (theta + s.phi[m]);
                        const float cm = std::cos(angle), sm = std::sin(angle);
                        e += s.a[m] * cm;
                        uu += float(m) * s.a[m] * cm;
                        ww += float(m) * s.a[m] * sm;
                    }
                    eta[j] = e;
                    u[j] = s.omega * uu;
                    w[j] = s.omega * ww;
                    h += e * s.w;
                }
                // The depth needs the height summed over all the trains, so the decay and the
                // velocities wait for a second loop.
                const float depth = h - point.position.z;
                for (size_t j = 0; j < trains.size(); ++j) {
                    const Series& s = trains[j];
                    float e = s.w;
                    // Below the surface the motion fades with exp(-k * depth): k = 0.1 at 2 m
                    // leaves 0.819. At or above the surface the full weight applies and there is
                    // no correction.
                    if (depth > 0) {
                        const float g = std::exp(-s.k * depth);
                        // Uses e before the next line scales it by g, so the two lines must keep
                        // this order.
                        correction += (1 - g) * (-s.f * u[j] * s.omega / s.k) * e;
                        e *= g;
                    }
                    v.x += u[j] * s.c * e;
                    v.y += u[j] * s.s * e;
                    v.z += w[j] * e;
                }
                point.waterHeight = h;
                point.depth = depth;
                point.side = depth > 0 ? 1 : depth < 0 ? -1 : 0;
                point.waterVelocity = v;
                point.pressureCorrection = correction;
                (void)eta;
            }
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    LibEnd();
}
BENCHMARK(BM_FillHydroPointsDirect)->Arg(2000)->Arg(20000);

// One hull's loads a substep: a closed 2,000-triangle ellipsoid half under the four trains, with
// drag, friction and the waterline recorded.
void BM_HydroCalcForces(benchmark::State& state) {
    LibStart();
    {
        Sea sea;
        FakeScene scene;
        scene.waveEngine = &sea.engine;
        const int rings = 20, segments = 50; // 2 x 50 caps + 2 x 50 x 19 sides = 2,000 triangles
        std::vector<SFloat3> vertices;
        std::vector<int32_t> indices;
        vertices.push_back({0, 0, -0.8f});
        for (int r = 1; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                const float theta = 3.1415927f * float(r) / float(rings), phi = 6.2831855f * float(s) / float(segments);
                vertices.push_back({6 * std::sin(theta) * std::cos(phi), 2 * std::sin(theta) * std::sin(phi),
                                    -0.8f * std::cos(theta)});
            }
        vertices.push_back({0, 0, 0.8f});
        // Vertex 0 is the bottom pole and each ring takes 50 entries after it. The remainder
        // closes a ring: s = 50 in ring 2 gives 51, its first vertex.
        const auto at = [&](int r, int s) { return int32_t(1 + (r - 1) * segments + (s % segments)); };
        for (int s = 0; s < segments; ++s)
            indices.insert(indices.end(), {0, at(1, s + 1), at(1, s)});
        // Joins ring r to ring r + 1 for r = 1 to 18. Here and in both caps the corners run
        // counter-clockwise seen from outside, so the face normals point outwards.
        for (int r = 1; r < rings - 1; ++r)
            for (int s = 0; s < segments; ++s)
                indices.insert(indices.end(), {at(r, s), at(r, s + 1), at(r + 1, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
        const int32_t top = int32_t(vertices.size()) - 1;
        for (int s = 0; s < segments; ++s)
            indices.insert(indices.end(), {top, at(rings - 1, s), at(rings - 1, s + 1)});
        CSimHydro hydro;
        hydro.SetMesh(vertices.data(), int32_t(vertices.size()), indices.data(), int32_t(indices.size()));
        SDouble4x4 glbToFrame;
        MatrixInvert_d4x4(sea.frame, glbToFrame);
        // The previous points are stored from the same transform as the current ones, so the hull
        // counts as standing still.
        hydro.TransformPoints(&sea.frame);
        hydro.StorePreviousPoints();
        const SHydroForceInput in = {&scene, &sea.frame, &glbToFrame, 100, 1025, 0.8f, 0.004f, true, true, nullptr};
        SHydroArea wetted;
        SimForceValues pressure, drag, friction;
        for (auto _ : state) {
            hydro.CalcForces(&wetted, &pressure, &drag, &friction, in);
            benchmark::DoNotOptimize(pressure[2]);
        }
        // Both counts are read after the loop, so the waterline is that of the last round.
        state.counters["triangles"] = double(hydro.triangleCount);
        state.counters["waterline"] = double(hydro.waterlineCount);
    }
    LibEnd();
}
BENCHMARK(BM_HydroCalcForces);

} // namespace
