// The edits a design tool makes while a handle is dragged on the rig: moving a mast position of a
// dual backstay with four positions (both sides' ropes rebuilt), and giving a cylinder whose body and
// rod carry 2k-triangle meshes a new attach frame (its twin rebuilt, both meshes loaded again from the
// mesh cache); and the load of a rig design file with its meshes.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Frame/DsgnCylinder.h"

#include "support/BenchMeshDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A software device with its mesh cache, a 2k-triangle mesh file and the rig design.
struct SRigWorld {
    SRigWorld() : device("rig-bench") {
        ok = WriteGridMesh();
        design.reset(BuildRig());
        int32_t error = 0;
        DsgnBoatSave1_0_0_0(Path("rig.sdsg"), design.get(), false, &error);
        ok = ok && error == 0;
    }
    ~SRigWorld() { design.reset(); }

    StrW Path(const char* name) const { return device.Path(name); }

    // 33 x 32 vertices: 1,984 triangles.
    bool WriteGridMesh() {
        std::vector<SMeshVertex> vertices;
        std::vector<uint32_t> indices;
        constexpr int32_t nx = 33, ny = 32;
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                SMeshVertex v = {};
                v.position = {float(i) * 0.01f, float(j) * 0.01f, float((i * j) % 7) * 0.001f};
                vertices.push_back(v);
            }
        for (int32_t j = 0; j + 1 < ny; ++j)
            for (int32_t i = 0; i + 1 < nx; ++i) {
                const uint32_t a = uint32_t(j * nx + i), b = a + 1, c = a + nx, d = c + 1;
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        return device.WriteMesh("grid.mvmesh", vertices, indices);
    }

    void AddGrid(IDsgnFrame* frame) {
        const StrW file = Path("grid.mvmesh"), source(u"grid.blend");
        int32_t error = 0;
        frame->AddMesh(&file, &source, &error);
        ok = ok && error == 0;
    }

    CDsgnBoat* BuildRig() {
        auto* boat = new CDsgnBoat(&device.manager, StrW());
        CDsgnMast* mast = boat->CreateMast(nullptr);
        int32_t error = 0;
        const StrW file = Path("grid.mvmesh"), source(u"mast.blend");
        mast->GetMastVisual()->SetFileNames(&file, &source, &error);
        AddGrid(mast->CreateBoomBracket(nullptr, nullptr)->GetBoom());
        AddGrid(mast->CreateSpinnakerPole(nullptr, nullptr));
        mast->CreateGaff(nullptr);
        backstay = boat->CreateDualBackstay(nullptr);
        const SFloat3 boatP = {-2, 0.5f, 0.25f}, boatS = {-2, -0.5f, 0.25f};
        backstay->SetBoatPosP(&boatP);
        backstay->SetBoatPosS(&boatS);
        for (float z : {4.0f, 6.0f, 8.0f, 10.0f}) {
            const SFloat3 p = {0, 0, z};
            backstay->AddMastPosition(&p);
        }
        cylinder = static_cast<CDsgnCylinder*>(boat->AddCylinderFrame(nullptr));
        AddGrid(cylinder);
        AddGrid(cylinder->GetTelescopeFrame());
        targets[0] = mast;
        targets[1] = boat->CreateRail(nullptr);
        cylinder->SetAttachFrame(targets[0], &error);
        ok = ok && error == 0;
        return boat;
    }

    SBenchMeshDevice device;
    std::unique_ptr<CDsgnBoat> design;
    CDsgnDualBackstay* backstay = nullptr;
    CDsgnCylinder* cylinder = nullptr;
    IDsgnFrame* targets[2] = {};
    bool ok = false;
};

SRigWorld& RigWorld() {
    static SRigWorld world;
    return world;
}

void BM_BackstayDragMastPosition(benchmark::State& state) {
    SRigWorld& world = RigWorld();
    float z = 6;
    for (auto _ : state) {
        z = z == 6 ? 6.5f : 6;
        const SFloat3 p = {0, 0, z};
        world.backstay->SetMastPosition(&p, 1);
    }
    if (!world.ok)
        state.SkipWithError("the rig was not built");
}
BENCHMARK(BM_BackstayDragMastPosition)->Unit(benchmark::kMicrosecond);

void BM_CylinderNewAttachFrame(benchmark::State& state) {
    SRigWorld& world = RigWorld();
    int32_t next = 1, error = 0;
    for (auto _ : state) {
        world.cylinder->SetAttachFrame(world.targets[next], &error);
        next = 1 - next;
        if (error != 0) {
            state.SkipWithError("the cylinder did not attach");
            break;
        }
    }
}
BENCHMARK(BM_CylinderNewAttachFrame)->Unit(benchmark::kMicrosecond);

// Making and deleting the boat is not the file's work and is not timed.
void BM_RigLoad(benchmark::State& state) {
    SRigWorld& world = RigWorld();
    const StrW path = world.Path("rig.sdsg");
    for (auto _ : state) {
        state.PauseTiming();
        auto* boat = new CDsgnBoat(&world.device.manager, StrW());
        state.ResumeTiming();
        int32_t error = 0;
        DsgnBoatLoad(path, false, boat, &error);
        state.PauseTiming();
        const bool whole = boat->GetMast() && boat->GetCylinderCount() == 1;
        delete boat;
        state.ResumeTiming();
        if (error != 0 || !whole || !world.ok) {
            state.SkipWithError("the rig did not load");
            break;
        }
    }
}
BENCHMARK(BM_RigLoad)->Unit(benchmark::kMillisecond);

} // namespace
