// A boat made ready for the water: its physics tree built from the reference boat with every part and
// its physics file (a 5,000-triangle hull mesh) read into it, beside a bare read of the same file by
// the structured-data reader alone, walking every item, in the same run.
#define PHYSFILE_MISSING(key) (void)(key)

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoatDesignAdapter.h"
#include "phys/Boat/PhysBoatFile.h"
#include "phys/Boat/PhysHull.h"

#include "SimObj/Parts/CrewFigures.h"
#include "support/ReferenceBoatParts.h"

#include "foundation/core/LibInit.h"
#include "kdqfile/KDQFileReader.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The reference boat with every part, a hull mesh of 5,164 triangles, and its physics file.
struct LoadBenchBoat {
    LoadBenchBoat() {
        LibStart();
        folder = std::filesystem::temp_directory_path() / ("korvanel-boatload-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string figurePath = (folder / "figure.mvobj").string();
        const StrW figure(figurePath.c_str(), int32_t(figurePath.size()), 65001);
        crewtest::SaveFigure(figure, crewtest::SpineSkeleton());
        refboat::Options options;
        options.manager = &manager;
        options.addParts = [&](CSimBoat* sim) { refboat::AddEveryPart(sim, figure, {}); };
        boat = std::make_unique<refboat::ReferenceBoat>(options);
        const int divisions[3] = {60, 13, 7};
        const refboat::Mesh hull = refboat::GridBoxMesh({-2, -0.5f, 0}, {2, 0.5f, 0.5f}, divisions);
        boat->hull->SetHydroMesh(hull.vertices.data(), int32_t(hull.vertices.size()), hull.indices.data(),
                                 int32_t(hull.indices.size()));
        triangles = int64_t(hull.indices.size() / 3);
        const std::string filePath = (folder / "boat.mvshpphys").string();
        file = StrW(filePath.c_str(), int32_t(filePath.size()), 65001);
        physfile::PhysicsDesign design(boat->phys.get());
        PhysBoatSave(file, &design, &error);
    }
    ~LoadBenchBoat() {
        boat.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    refboat::ControlledManager manager;
    std::unique_ptr<refboat::ReferenceBoat> boat;
    StrW file;
    int64_t triangles = 0;
    int32_t error = 0;
};

// Each iteration builds a tree (timed or not), loads the file into it and deletes it untimed.
void BoatLoadRun(benchmark::State& state, bool timeTheBuild) {
    LoadBenchBoat b;
    if (b.error != 0) {
        state.SkipWithError("the physics file could not be written");
        return;
    }
    for (auto _ : state) {
        if (!timeTheBuild)
            state.PauseTiming();
        auto* physics = new CPhysBoat(b.boat->sim.get());
        if (!timeTheBuild)
            state.ResumeTiming();
        int32_t error = 0;
        PhysBoatLoad(b.file, physics, &error);
        benchmark::DoNotOptimize(error);
        state.PauseTiming();
        if (error != 0)
            state.SkipWithError("the load failed");
        delete physics;
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(b.triangles);
}

void BM_BoatBuildAndLoad(benchmark::State& state) { BoatLoadRun(state, true); }
BENCHMARK(BM_BoatBuildAndLoad)->Unit(benchmark::kMicrosecond);

// The load alone, into a tree built outside the timing: what the file costs beyond its bare read.
void BM_BoatLoadIntoBuiltTree(benchmark::State& state) { BoatLoadRun(state, false); }
BENCHMARK(BM_BoatLoadIntoBuiltTree)->Unit(benchmark::kMicrosecond);

// The peer: the same file read item by item with nothing applied.
void BM_BoatFileBareRead(benchmark::State& state) {
    LoadBenchBoat b;
    for (auto _ : state) {
        int32_t error = 0;
        CKDQFileReader reader(&b.file, false, nullptr, 0, &error);
        CItemArray<uint8_t> stack;
        StrW name, className, text;
        CStrWList<void> strings;
        uint8_t code = 0;
        const SKDQStructDef* def = nullptr;
        int32_t count = 0;
        alignas(8) uint8_t single[128];
        uintptr_t objects = 1;
        while (error == 0 && reader.ReadNextItem(stack, &name, &className, &code, &def, &count, &error)) {
            if (code == kKDQObjectBegin) {
                reader.RegisterObject(reinterpret_cast<void*>(objects++), &error);
                continue;
            }
            if (code == kKDQObjectEnd)
                continue;
            const uint8_t base = code & 0x7F;
            void* into = (base == kKDQStr || base == kKDQFileLink) ? static_cast<void*>(&text) : single;
            reader.ReadItemValues(code, count, def, into, &strings, &error);
        }
        benchmark::DoNotOptimize(error);
        if (error != 0)
            state.SkipWithError("the bare read failed");
    }
}
BENCHMARK(BM_BoatFileBareRead)->Unit(benchmark::kMicrosecond);

} // namespace
