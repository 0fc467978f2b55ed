// One physics frame (three substeps) of the reference boat whose box hull is a grid of about 2,000 or
// 10,000 triangles, in a sea of four trains; beside it, in the same run, the hull's two bare hydro
// force calls (water and ground) of each substep on the same mesh, which are most of a frame's work.
#include "support/ReferenceBoat.h"

#include "Sim/Sea/SeaFixtures.h"

#include "Sim/Sea/SimHullWaveSource.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace refboat;

// Divisions along x, y, z that give the box about that many triangles.
Options HullOf(int64_t triangles) {
    Options o;
    if (triangles <= 2000) {
        o.divisions[0] = 20, o.divisions[1] = 5, o.divisions[2] = 16;
    } else {
        o.divisions[0] = 40, o.divisions[1] = 10, o.divisions[2] = 42;
    }
    return o;
}

// The reference boat afloat in four trains, run for a second so that its state is a sailing one.
std::unique_ptr<ReferenceBoat> BoatInFourTrains(int64_t triangles) {
    auto boat = std::make_unique<ReferenceBoat>(HullOf(triangles));
    const SWaveSettings s =
        seatest::Manual({{1.2f, 60, 0.4f, true}, {0.8f, 23, -1.3f, true}, {0.3f, 7, 2.9f, true}, {0.1f, 2.5f, -3, true}});
    const double geo[2] = {0.8, -0.05};
    const float wind[2] = {0, 0};
    boat->sea.SetConditions(geo, &s, wind, 25);
    SSimStep start = {};
    boat->sea.Start(&start);
    boat->phys->GeoPosition[0] = geo[0];
    boat->phys->GeoPosition[1] = geo[1];
    boat->Place(-0.2f);
    for (int i = 0; i < 50; ++i) {
        boat->phys->Velocity.x = 3;
        boat->Frame();
    }
    return boat;
}

void BM_ReferenceBoatFrame(benchmark::State& state) {
    LibStart();
    {
        auto boat = BoatInFourTrains(state.range(0));
        for (auto _ : state) {
            boat->Frame();
            benchmark::ClobberMemory();
        }
        state.counters["triangles"] = double(boat->hull->Hydro.triangleCount);
        state.counters["height"] = boat->OriginHeight();
        state.counters["roll"] = boat->sim->angles[0];
        state.counters["pitch"] = boat->sim->angles[1];
    }
    LibEnd();
}
BENCHMARK(BM_ReferenceBoatFrame)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The six CalcForces calls a frame of the hull makes, with the same inputs.
void BM_HullBareCalcForces(benchmark::State& state) {
    LibStart();
    {
        auto boat = BoatInFourTrains(state.range(0));
        CPhysHull* hull = boat->hull;
        const SDouble4x4 global = *boat->simHull->GetGlobalMatrix();
        const SDouble4x4 glbToHull = *boat->simHull->GetGlobalMatrixInv();
        const SDouble4x4 horToGlb = *boat->simHull->GetHorToGlbMatrix();
        const SHydroForceInput water = {&boat->scene, &horToGlb, &glbToHull, boat->step.dtInverse, 1011.0f, 0.25f,
                                        0.003f, true, true, hull->WaveState.Plane};
        const SHydroForceInput ground = {&boat->scene, &horToGlb, &glbToHull, boat->step.dtInverse, 20000.0f, 1.0f,
                                         1.0f, false, false, nullptr};
        SHydroArea area;
        SimForceValues pressure, drag, friction;
        for (auto _ : state) {
            for (int k = 0; k < 3; ++k) {
                hull->Hydro.TransformPoints(&global);
                // As the hull asks: its own wave source left out (the wave plane stands for it).
                if (hull->WaveSource)
                    hull->WaveSource->excluded = true;
                hull->Hydro.CalcForces(&area, &pressure, &drag, &friction, water);
                if (hull->WaveSource)
                    hull->WaveSource->excluded = false;
                hull->Hydro.CalcForces(&area, &pressure, &drag, &friction, ground);
            }
            benchmark::ClobberMemory();
        }
    }
    LibEnd();
}
BENCHMARK(BM_HullBareCalcForces)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
