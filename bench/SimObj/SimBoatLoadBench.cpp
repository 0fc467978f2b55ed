// Loading a simulated-boat file: a boat of two hulls with every keel kind, rudders, wheels, the
// crossbar, anchor, screw unit, ballast and the six instruments, each part carrying meshes that the
// manager's cache already holds; beside the structured-data reader walking the same file item by item
// with nothing built, the floor the load is measured against.
#include "SimDsgn/Boat/DesignFileBenchSteps.h"
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/SimBoat.h"

#include "support/BenchMeshDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A software device, its mesh cache, one small mesh file and the design, which stays so that the
// cache keeps the mesh and a load measures the boat file.
struct SBoatLoadWorld {
    SBoatLoadWorld() : device("boat-load-bench") {
        device.WriteTriangleMesh("part.mvmesh");
        design.reset(BuildDesign());
        CDsgnBoatSource source(design.get());
        int32_t error = 0;
        SimBoatSave(Path("boat.mvshp"), &source, &error);
        ok = error == 0;
    }
    ~SBoatLoadWorld() { design.reset(); }

    StrW Path(const char* name) const { return device.Path(name); }

    // Two meshes and a name on the part; the part itself.
    template <typename Part>
    Part* Dress(Part* part) {
        const StrW file = Path("part.mvmesh"), source(u"part.blend"), name(u"Part");
        int32_t error = 0;
        for (int32_t i = 0; i < 2; ++i)
            part->AddMeshVisual(&file, &source, &error);
        part->SetName(&name);
        return part;
    }

    CDsgnBoat* BuildDesign() {
        auto* boat = new CDsgnBoat(&device.manager, StrW());
        Dress(boat);
        for (int32_t i = 0; i < 20; ++i)
            boat->SimBoat()->GetCollision()->AddSphere({float(i) * 0.25f, 0, 0}, 0.5f);
        Dress(boat->CreateAnchor(nullptr));
        CDsgnSimpleScrewUnit* unit = Dress(boat->CreateSimpleScrewUnit(nullptr));
        Dress(unit->CreateHydroFoil(nullptr));
        for (int32_t h = 0; h < 2; ++h) {
            CDsgnHull* hull = Dress(boat->AddHull(nullptr));
            hull->SetWaterline(-4, 4, -0.5f, 0.5f);
            Dress(hull->CreateCantingKeel(nullptr));
            Dress(hull->CreateFixedKeel(nullptr));
            Dress(hull->CreateSwingKeel(nullptr));
            Dress(hull->CreateLeeboard(nullptr));
            Dress(hull->CreateDaggerboard(nullptr));
            CDsgnRudder* rudder = Dress(hull->CreateRudder(nullptr));
            Dress(rudder->CreateRudderFoil(nullptr));
            Dress(rudder->CreateJoystick(nullptr));
            Dress(hull->CreateWheel(nullptr));
        }
        Dress(Dress(boat->CreateRudderCrossbar(nullptr))->CreateJoystick(nullptr));
        boat->CreateWaterBallast(nullptr);
        Dress(boat->CreateAirPTSensor(nullptr));
        Dress(boat->CreateCompass(nullptr));
        Dress(boat->CreateEchoSounder(nullptr));
        Dress(boat->CreateGPS(nullptr));
        Dress(boat->CreateLog(nullptr));
        Dress(boat->CreateWindsensor(nullptr));
        return boat;
    }

    SBenchMeshDevice device;
    std::unique_ptr<CDsgnBoat> design;
    bool ok = false;
};

SBoatLoadWorld& World() {
    static SBoatLoadWorld world;
    return world;
}

// Making and deleting the boat (its sounds, label texture and parts' frames) is not the file's work.
void BM_SimBoatLoad(benchmark::State& state) {
    SBoatLoadWorld& world = World();
    const StrW path = world.Path("boat.mvshp");
    for (auto _ : state) {
        state.PauseTiming();
        auto* boat = new CSimBoat(&world.device.manager, StrW(), StrW(), nullptr, RECT{});
        state.ResumeTiming();
        int32_t error = 0;
        SimBoatLoad(path, boat, &error);
        state.PauseTiming();
        const bool whole = boat->hulls.count == 2 && boat->windsensor != nullptr;
        delete boat;
        state.ResumeTiming();
        if (error != 0 || !whole || !world.ok) {
            state.SkipWithError("the boat did not load");
            break;
        }
    }
}

void BM_BoatFileRawWalk(benchmark::State& state) {
    SBoatLoadWorld& world = World();
    const StrW path = world.Path("boat.mvshp");
    for (auto _ : state) {
        if (!BenchWalkDesignFile(path) || !world.ok) {
            state.SkipWithError("the raw walk failed");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_SimBoatLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoatFileRawWalk)->Unit(benchmark::kMicrosecond);
