// Loading a simulated-boat file: a boat of two hulls with every keel kind, rudders, wheels, the
// crossbar, anchor, screw unit, ballast and the six instruments, each part carrying meshes that the
// manager's cache already holds; beside the structured-data reader walking the same file item by item
// with nothing built, the floor the load is measured against.
#include "SimDsgn/Boat/DesignFileBenchSteps.h"
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/SimBoat.h"

#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/SimMesh.h"
#include "Sim/Mesh/SimMeshManager.h"
#include "Sim/Scene/SimManager.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "support/FakeWindows.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class SimBoatLoadBenchManager : public CSimManager {
public:
    CSimSound* CreateSound(CSimFrame*) override { return nullptr; }
    CQ3DDevice* GetDevice() override { return device; }
    uint32_t GetRenderFlags() override { return 7; }
    void SetRenderFlags(uint32_t) override {}
    CSimMeshManager* GetMeshManager() override { return meshes.get(); }
    CControllerManager* GetControllerManager() override { return nullptr; }

    CQ3DDevice* device = nullptr;
    std::unique_ptr<CSimMeshManager> meshes;
};

// A software device, its mesh cache, one small mesh file and the design, which stays so that the
// cache keeps the mesh and a load measures the boat file.
struct SBoatLoadWorld {
    SBoatLoadWorld() {
        LibStart();
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanel-boat-load-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        d3d9::ResetSystemDesc();
        StrW text, key, cache;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND handle = windows.Add(64, 64);
        SWindowDesc desc = {handle, 0};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        manager.device =
            root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings, &desc, 1, &cache);
        manager.meshes.reset(new CSimMeshManager(manager.device));
        WriteMesh();
        design.reset(BuildDesign());
        CDsgnBoatSource source(design.get());
        int32_t error = 0;
        SimBoatSave(Path("boat.mvshp"), &source, &error);
        ok = error == 0;
    }
    ~SBoatLoadWorld() {
        design.reset();
        manager.meshes.reset();
        root->DeleteDevice(manager.device);
        ObjectDestroy(root);
        std::filesystem::remove_all(folder);
    }

    StrW Path(const char* name) const {
        const std::string path = folder + "/" + name;
        return StrW(path.c_str(), int32_t(path.size()), 65001);
    }

    void WriteMesh() {
        SMeshVertex vertices[3] = {};
        vertices[1].position = {1, 0, 0};
        vertices[2].position = {0, 1, 0};
        const uint32_t indices[3] = {0, 1, 2};
        const SMeshSubset subset = {0, 0, 3};
        CPtrList<CSimMeshLOD> levels;
        CPtrList<CSimMeshMaterial> materials;
        levels.ownsItems = materials.ownsItems = true;
        levels.Append(new CSimMeshLOD(vertices, 3, indices, 3, &subset, 1, 256));
        materials.Append(new CSimMeshMaterial(StrW(u"m"), {1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0}, 1, {0, 0, 0}, 0, 0,
                                              StrW(), StrW(), StrW()));
        int32_t error = 0;
        MeshFileWriteMVMESH(Path("part.mvmesh"), StrW(u"part"), levels, materials, 0, &error);
    }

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
        auto* boat = new CDsgnBoat(&manager, StrW());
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

    FakeWindows windows;
    CQ3D* root = nullptr;
    SimBoatLoadBenchManager manager;
    std::string folder;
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
        auto* boat = new CSimBoat(&world.manager, StrW(), StrW(), nullptr, RECT{});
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
