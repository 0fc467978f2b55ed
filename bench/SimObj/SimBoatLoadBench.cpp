// Loading a simulated-boat file: the golden boat of the boat-file tests (two hulls with every keel
// kind, the mast with all its parts, the gear, crew, cylinders, ropes and all four sails), every
// part carrying meshes that the manager's cache already holds; beside the structured-data reader
// walking the same file item by item with nothing built, the floor the load is measured against, and
// the reads of the frame-tree files the boat names, which the load does on top of the walk.
#include "SimDsgn/Boat/DesignFileBenchSteps.h"
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/BoatFile/BoatFileGoldenBuild.h"
#include "SimObj/Parts/CrewFigures.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/SimBoat.h"

#include "modelio/FrameTreeFile.h"
#include "platform/d3d9/DdsFile.h"
#include "support/BenchMeshDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A software device, its mesh cache, one small mesh file, the crew figures and the design, which
// stays so that the cache keeps the mesh and a load measures the boat file.
struct SBoatLoadWorld {
    SBoatLoadWorld() : device("boat-load-bench") {
        bool files = device.WriteTriangleMesh("part.mvmesh");
        std::ofstream(device.folder + "/horn.wav").flush();
        // The anchor rope's texture, which the texture manager then shares between loads.
        d3d9::DdsImage texture;
        texture.format = D3DFMT_A8R8G8B8;
        texture.width = texture.height = 4;
        texture.surfaces = {std::vector<uint8_t>(64, 0x7F)};
        const std::vector<uint8_t> dds = d3d9::DdsWrite(texture);
        std::ofstream(device.folder + "/rope.dds", std::ios::binary)
            .write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
        // Figures are installed files, written long before a boat loads them: dated an hour back, so
        // that the frame-tree reader keeps them as it keeps any file not written moments ago.
        for (const char* figure : {"sailor.mvobj", "car.mvobj"}) {
            files = files && crewtest::SaveFigure(device.Path(figure), crewtest::SpineSkeleton()) == 0;
            std::error_code dated;
            std::filesystem::last_write_time(
                device.folder + "/" + figure,
                std::filesystem::file_time_type::clock::now() - std::chrono::hours(1), dated);
            files = files && !dated;
        }
        design.reset(new CDsgnBoat(&device.manager, StrW()));
        CBoatFileGoldenBuilder builder(design.get(), [this](const std::string& name) { return Path(name.c_str()); });
        builder.onPart = [this](IDsgnFrame* part) { Dress(CDsgnFrame::FrameOf(part)); };
        builder.Build(true);
        CDsgnBoatSource source(design.get());
        int32_t error = 0;
        SimBoatSave(Path("boat.mvshp"), &source, &error);
        ok = files && builder.faults.empty() && meshesFailed == 0 && error == 0;
    }
    ~SBoatLoadWorld() { design.reset(); }

    StrW Path(const char* name) const { return device.Path(name); }

    // Two meshes on the part.
    void Dress(CDsgnFrame* part) {
        const StrW file = Path("part.mvmesh"), source(u"part.blend");
        for (int32_t i = 0; i < 2 && part; ++i) {
            int32_t error = 0;
            part->AddMeshVisual(&file, &source, &error);
            meshesFailed += error != 0;
        }
    }

    SBenchMeshDevice device;
    std::unique_ptr<CDsgnBoat> design;
    int32_t meshesFailed = 0;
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
        const bool whole = boat->hulls.count == 2 && boat->windsensor != nullptr && boat->mast != nullptr &&
                           boat->mast->spinnakerPole != nullptr && boat->mast->spinnakerPole->spinnaker != nullptr;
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

// The three frame-tree files the load reads besides the boat file (two crew figures and the jib car),
// each into a fresh frame as the load reads it: the part of the load that the raw walk leaves out.
// After the first round they come from the mesh manager's kept files, as in the load.
// forget: drop the kept files before each round, so that every file is opened and read.
void BoatFileFigureReads(benchmark::State& state, bool forget) {
    SBoatLoadWorld& world = World();
    const StrW files[3] = {world.Path("sailor.mvobj"), world.Path("sailor.mvobj"), world.Path("car.mvobj")};
    for (auto _ : state) {
        if (forget)
            world.device.manager.meshes->frameTrees.Forget();
        int32_t failed = 0;
        for (const StrW& file : files) {
            CSimFrame frame(GUID{}, &world.device.manager, 0);
            int32_t error = 0;
            SimFrameLoadMVOBJ(&frame, file, true, false, kFrameTreeApplyName, &error);
            failed += error != 0;
        }
        if (failed != 0 || !world.ok) {
            state.SkipWithError("a figure did not load");
            break;
        }
    }
}

void BM_BoatFileFigureReads(benchmark::State& state) {
    BoatFileFigureReads(state, false);
}
void BM_BoatFileFigureReadsUnkept(benchmark::State& state) {
    BoatFileFigureReads(state, true);
}

} // namespace

BENCHMARK(BM_SimBoatLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoatFileRawWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoatFileFigureReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoatFileFigureReadsUnkept)->Unit(benchmark::kMicrosecond);
