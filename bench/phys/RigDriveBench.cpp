// One frame of the rig and drive parts beside the reference boat (three substeps and the update): the
// mast, two rudders with their blades, the keel, the rail, the traveler and the screw unit; the
// spray's update on a hull of about 2,000 triangles emitting at full rate; and the six instruments
// sending to a counting sink. Each row counts the heap blocks its frames leave behind.
#include "phys/BoatInstruments.h"
#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysKeels.h"
#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPropulsion.h"
#include "phys/Boat/PhysRailTraveler.h"
#include "phys/Boat/PhysSpray.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SimSceneLinks.h"
#include "SimObj/Parts/SimFittings.h"
#include "SimObj/Rig/SimMast.h"
#include "support/ReferenceBoat.h"

#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>

namespace {

// A second rudder with its blade beside the reference boat's one, made before the physics.
void RigDriveSecondRudder(CSimBoat* sim) {
    CSimRudder* rudder = sim->hulls.items[0]->CreateRudder(GUID{});
    // An unrotated matrix with the translation in its last row, which puts this rudder at x = -1.9
    // and y = 0.3.
    const SDouble4x4 aft = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1.9, 0.3, 0, 1}}};
    rudder->SetMatrix(&aft);
    // BM_RigDriveFrame goes through this rudder's Foil to set its mesh and to list it as a part,
    // so the foil has to exist before the physics is built.
    rudder->CreateRudderFoil(GUID{});
}

// Calls the single-part step methods on a flat list instead of the Tree ones, so a part that is
// not listed costs nothing here. The parts are never integrated: every substep works out forces
// for a boat that stays where Place put it.
void BM_RigDriveFrame(benchmark::State& state) {
    // In each benchmark here the inner braces destroy the boat and the other objects before
    // LibEnd, so they are released while the library is still up.
    LibStart();
    {
        refboat::Options options;
        options.addParts = &RigDriveSecondRudder;
        refboat::ReferenceBoat boat(options);
        CPhysHull* hull = boat.hull;
        const refboat::Mesh blade = refboat::BoxMesh({-0.1f, -0.01f, -0.4f}, {0.1f, 0.01f, 0});
        // Index 0 is the reference boat's own rudder and index 1 the one added by
        // RigDriveSecondRudder, whose blade gets its mesh here: a box 0.2 long, 0.02 thick and 0.4
        // deep, hanging down from z = 0.
        hull->Rudders.items[1]->Foil->SetHydroMesh(blade.vertices.data(), int32_t(blade.vertices.size()),
                                                   blade.indices.data(), int32_t(blade.indices.size()), nullptr);
        CSimMast* simMast = boat.sim->CreateMast(GUID{});
        simMast->CreateVane(GUID{});
        auto* mast = new CPhysMast(boat.phys.get(), simMast);
        mast->SetDimensions({0.06f, 0.05f}, {0.03f, 0.025f}, 30, 1.1f);
        auto* rail = new CPhysRail(boat.phys.get(), boat.sim->CreateRail(GUID{}));
        auto* traveler = new CPhysTraveler(boat.phys.get(), boat.sim->CreateTraveler(GUID{}));
        CSimSimpleScrewUnit* simUnit = boat.sim->CreateSimpleScrewUnit(GUID{});
        // State and radius are set on the sim objects first, so the physics unit is constructed
        // over an engine that is already running.
        simUnit->engine->state = kSimEngineRunning;
        simUnit->engine->screw->radius = 0.15f;
        auto* unit = new CPhysSimpleScrewUnit(boat.phys.get(), simUnit);
        // The casts are unchecked and rely on CPhysSimpleScrewUnit having made its engine and
        // propeller of exactly these kinds.
        auto* engine = static_cast<CPhysSimpleEngine*>(unit->Engine);
        auto* screw = static_cast<CPhysSimpleScrew*>(engine->Propeller);
        screw->FMax = 2000;
        engine->SetThrottle(0.7f);
        boat.sim->windAtBoat = {6, 0, 0};
        boat.Place(0.2f);
        // The parts of the row in the order the tree visits them; the hull's own forces are left out.
        CSimPhysFrame* parts[] = {mast,
                                  hull->Rudders.items[0],
                                  hull->Rudders.items[0]->Foil,
                                  hull->Rudders.items[1],
                                  hull->Rudders.items[1]->Foil,
                                  hull->Keels.items[0],
                                  rail,
                                  traveler,
                                  unit,
                                  engine,
                                  screw};
        // No frame has run yet, so blocks that a part takes in its first frame and keeps are
        // counted too.
        const int64_t blocks = MemMgrLiveBlocks();
        for (auto _ : state) {
            // Each phase passes over the whole list before the next one starts. A rudder stands
            // ahead of its foil, and the unit ahead of its engine and screw, so a parent has been
            // through the phase before its child.
            for (CSimPhysFrame* p : parts)
                p->PrepareStep();
            for (CSimPhysFrame* p : parts)
                p->BeginStep(&boat.step);
            for (int k = 0; k < 3; ++k)
                for (CSimPhysFrame* p : parts) {
                    // AddForces adds to what is there, so without this the forces of earlier
                    // substeps and frames would pile up.
                    p->forceRecord.Zero();
                    p->BeginSubstep();
                    p->AddForces(&boat.step);
                }
            for (CSimPhysFrame* p : parts) {
                p->EndStep(&boat.step);
                p->Update(&boat.step);
            }
            benchmark::ClobberMemory();
        }
        state.counters["heapBlocksAdded"] = double(MemMgrLiveBlocks() - blocks);
        state.counters["parts"] = double(std::size(parts));
    }
    LibEnd();
}
BENCHMARK(BM_RigDriveFrame)->Unit(benchmark::kMicrosecond);

// Only counts the particles. Its free count stays equal to its capacity however many are emitted,
// so the emission is never throttled by a filling pool, and the time measured is that of
// CPhysSpray rather than of moving particles.
class BenchSpray : public CSimSpray {
public:
    void Step(const SSimStep*) override {}
    void SetCapacity(int32_t) override {}
    void ResetPosition() override {}
    void EmitParticle(const SFloat3&, const SFloat3&, float, const SFloat3&, float, const float[3][2],
                      bool) override {
        ++emitted;
    }
    int32_t GetCapacity() override { return 2500; }
    int32_t GetFreeCount() override { return 2500; }
    float GetBaseSize() override { return 0.1f; }
    int64_t emitted = 0;
};

// A constant seed lets repeated runs start from the same random sequence.
uint32_t BenchSpraySeed() { return 99u; }

void BM_SprayUpdate(benchmark::State& state) {
    LibStart();
    {
        CSimGlobalFrame hull(GUID{}, GUID{}, nullptr, 0, 0);
        const SDouble3 geo = {0.9, 0.07, 0};
        hull.SetGeoPosition(&geo);
        CSimHydro hydro;
        // With two triangles to a grid cell, the six faces give 4 × (20 × 5 + 20 × 16 + 5 × 16) =
        // 2,000 triangles.
        const refboat::Mesh box = refboat::GridBoxMesh({-2, -0.5f, 0}, {2, 0.5f, 0.5f}, {20, 5, 16});
        hydro.SetMesh(box.vertices.data(), int32_t(box.vertices.size()), box.indices.data(),
                      int32_t(box.indices.size()));
        // The waterline is filled by hand, as no force calculation runs here to produce one. The
        // room is one piece per triangle, so this must follow SetMesh, which sets triangleCount.
        hydro.waterlines = static_cast<SHydroWaterline*>(
            MemMgrHeapAllocOrThrow(sizeof(SHydroWaterline) * size_t(hydro.triangleCount)));
        hydro.waterlineCount = 50; // a waterline ring's worth of pieces
        // The pieces join end to end along the side y = -0.5 at height 0.2: the first runs from x
        // = -2 to -1.92 and the last, i = 49, from 1.92 to 2, which covers the hull's length of 4.
        for (int32_t i = 0; i < hydro.waterlineCount; ++i)
            hydro.waterlines[i] = {{{-2 + 0.08f * float(i), -0.5f, 0.2f}, {-1.92f + 0.08f * float(i), -0.5f, 0.2f}},
                                   {-3, -2},
                                   {{0, -1, 0}, {0, -1, 0}}};
        BenchSpray spray;
        // Keeps the addresses of the spray, frame and hydro, which are declared earlier and so
        // outlive it.
        CPhysSpray physics(&spray, &hull, &hydro, &BenchSpraySeed);
        // Gives the physics its starting matrices before the first Update. Nothing moves the hull
        // afterwards.
        physics.Prepare(*hull.GetHorToGlbMatrix(), *hull.GetGlbToHorMatrix());
        SSimStep step = {};
        // dt and dtInverse are separate fields and must be kept reciprocal by hand.
        step.dt = 1.0f / 60;
        step.dtInverse = 60;
        const int64_t blocks = MemMgrLiveBlocks();
        for (auto _ : state) {
            physics.Update(&step, *hull.GetHorToGlbMatrix(), *hull.GetGlbToHorMatrix());
            benchmark::ClobberMemory();
        }
        state.counters["heapBlocksAdded"] = double(MemMgrLiveBlocks() - blocks);
        state.counters["triangles"] = double(hydro.triangleCount);
        state.counters["perStep"] = double(spray.emitted) / double(state.iterations());
    }
    LibEnd();
}
BENCHMARK(BM_SprayUpdate)->Unit(benchmark::kMicrosecond);

// Drops the data and adds up the byte counts, setting the result to 0 on every call.
struct BenchSink : CNMEASink {
    void Write(const uint8_t*, int32_t count, int32_t, int32_t* result) override {
        bytes += count;
        *result = 0;
    }
    int64_t bytes = 0;
};

void BM_InstrumentsFrame(benchmark::State& state) {
    LibStart();
    {
        refboat::ReferenceBoat boat;
        boat.Place(0.2f);
        CSimFrame* frame = boat.sim.get();
        BenchSink sink;
        // The instruments take the address of a sink pointer, not the sink itself, so this
        // variable must stay in place while they run.
        CNMEASink* sinkRef = &sink;
        SBoatCompass compass;
        SBoatEchoSounder sounder;
        SBoatGPS gps;
        SBoatLog log;
        SBoatWindSensor wind;
        SBoatAirSensor air;
        compass.frame = sounder.frame = gps.frame = log.frame = wind.frame = air.frame = frame;
        // The air sensor gets a frame but no sink, so bytesPerFrame comes from the other five.
        compass.nmeaSink = sounder.nmeaSink = gps.nmeaSink = log.nmeaSink = wind.nmeaSink = &sinkRef;
        SBoatInstrumentWorld world;
        world.scene = &boat.scene;
        world.windAtBoat = &boat.sim->windAtBoat;
        // The GPS record is started once, before its first update.
        BoatGPSStart(gps, &boat.step);
        const auto frameOfSix = [&] {
            BoatLogUpdate(log, &boat.step, world);
            BoatEchoSounderUpdate(sounder, &boat.step, world);
            BoatCompassUpdate(compass, &boat.step);
            BoatGPSUpdate(gps, &boat.step);
            BoatWindSensorUpdate(wind, &boat.step, world);
            BoatAirSensorUpdate(air, &boat.step, world);
        };
        frameOfSix(); // the magnetic model's tables are made on first use
        const int64_t blocks = MemMgrLiveBlocks();
        for (auto _ : state) {
            frameOfSix();
            benchmark::ClobberMemory();
        }
        state.counters["heapBlocksAdded"] = double(MemMgrLiveBlocks() - blocks);
        state.counters["bytesPerFrame"] = double(sink.bytes) / double(state.iterations());
    }
    LibEnd();
}
BENCHMARK(BM_InstrumentsFrame)->Unit(benchmark::kMicrosecond);

// The boat's own update of all its records: the six instruments with the clock, autopilot, navigator
// and history, the sinks set to a counting sink.
void BM_BoatInstrumentsUpdate(benchmark::State& state) {
    LibStart();
    {
        refboat::ReferenceBoat boat;
        BenchSink sink;
        CNMEASink* sinkRef = &sink;
        CPhysBoatInstruments& in = boat.phys->Instruments;
        // The same five records get the counting sink as in BM_InstrumentsFrame, but here they
        // belong to the boat and are updated through it, so the difference between the two rows
        // shows what the boat's other records cost.
        in.CompassState->nmeaSink = in.EchoSounderState->nmeaSink = in.GPSState->nmeaSink = &sinkRef;
        in.LogState->nmeaSink = in.WindsensorState->nmeaSink = &sinkRef;
        boat.Place(0.2f);
        // One update ahead of the block count keeps first-use allocations out of heapBlocksAdded.
        in.Update(&boat.step);
        const int64_t blocks = MemMgrLiveBlocks();
        for (auto _ : state) {
            in.Update(&boat.step);
            benchmark::ClobberMemory();
        }
        state.counters["heapBlocksAdded"] = double(MemMgrLiveBlocks() - blocks);
        state.counters["bytesPerFrame"] = double(sink.bytes) / double(state.iterations());
    }
    LibEnd();
}
BENCHMARK(BM_BoatInstrumentsUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
