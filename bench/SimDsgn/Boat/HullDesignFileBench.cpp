// The boat design file's underwater blocks: a boat with every hull, keel, steering, propulsion and
// anchor part, whose two hulls and six foils (five keels and a rudder blade) carry 20k-vertex hydro
// meshes, loaded and saved in binary and text form, beside the structured-data reader walking the
// same file with nothing built.
#include "SimDsgn/Boat/DesignFileBenchSteps.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 200 x 100 vertices: 20,000, and 39,402 triangles.
constexpr int32_t kHullGridX = 200, kHullGridY = 100;

StrW BenchHullWide(const std::string& path) { return StrW(path.c_str(), int32_t(path.size()), 65001); }

struct SHydroGrid {
    SHydroGrid() {
        for (int32_t j = 0; j < kHullGridY; ++j)
            for (int32_t i = 0; i < kHullGridX; ++i)
                vertices.push_back({float(i) * 0.05f, float(j) * 0.01f - 0.5f, -0.001f * float(i * j % 97)});
        for (int32_t j = 0; j + 1 < kHullGridY; ++j)
            for (int32_t i = 0; i + 1 < kHullGridX; ++i) {
                const uint32_t a = uint32_t(j * kHullGridX + i), b = a + 1, c = a + kHullGridX, d = c + 1;
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
    }
    std::vector<SFloat3> vertices;
    std::vector<uint32_t> indices;
};

// The boat of the reviewed fixture, without its visual meshes, every hydro mesh a large grid.
struct SHullWorld {
    SHullWorld() {
        LibStart();
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanel-hull-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        design.reset(BuildDesign());
        int32_t error = 0;
        DsgnBoatSave1_0_0_0(Path("hulls.sdsg"), design.get(), false, &error);
        ok = error == 0;
        DsgnBoatSave1_0_0_0(Path("hulls.sdsg.txt"), design.get(), true, &error);
        ok = ok && error == 0;
    }
    ~SHullWorld() {
        design.reset();
        std::filesystem::remove_all(folder);
    }

    StrW Path(const char* name) const { return BenchHullWide(folder + "/" + name); }

    void Mesh(IDsgnHydroFoil* foil) {
        const StrW source(u"foil.obj");
        foil->SetHydroMesh(&source, grid.vertices.data(), int32_t(grid.vertices.size()), grid.indices.data(),
                           int32_t(grid.indices.size()));
    }

    CDsgnBoat* BuildDesign() {
        auto* boat = new CDsgnBoat(nullptr, StrW());
        const StrW source(u"hull.obj");
        CDsgnHull* hulls[2] = {boat->AddHull(nullptr), boat->AddHull(nullptr)};
        for (CDsgnHull* hull : hulls) {
            hull->SetHydroMesh(&source, grid.vertices.data(), int32_t(grid.vertices.size()), grid.indices.data(),
                               int32_t(grid.indices.size()));
            hull->SetWaterline(-3, 3.5f, -0.5f, 0.5f);
            CDsgnRudder* rudder = hull->CreateRudder(nullptr);
            rudder->SetRzMax(0.6f);
            rudder->SetRzMin(-0.6f);
            hull->CreateWheel(nullptr);
        }
        Mesh(hulls[0]->CreateFixedKeel(nullptr));
        Mesh(hulls[0]->CreateCantingKeel(nullptr));
        Mesh(hulls[0]->CreateSwingKeel(nullptr));
        Mesh(hulls[1]->CreateDaggerboard(nullptr));
        Mesh(hulls[1]->CreateLeeboard(nullptr));
        CDsgnRudder* rudder = hulls[0]->GetRudder(0);
        CDsgnRudderFoil* blade = rudder->CreateRudderFoil(nullptr);
        Mesh(blade);
        const SHydroFoilClippingPlane plane = {rudder, {0, 0, 0}, {0, 0, 1}};
        blade->SetClippingPlane(&plane);
        rudder->CreateJoystick(nullptr);
        boat->CreateRudderCrossbar(nullptr)->CreateJoystick(nullptr);
        boat->CreateSimpleScrewUnit(nullptr)->CreateHydroFoil(nullptr);
        boat->CreateAnchor(nullptr);
        return boat;
    }

    SHydroGrid grid;
    std::string folder;
    std::unique_ptr<CDsgnBoat> design;
    bool ok = false;
};

SHullWorld& HullWorld() {
    static SHullWorld world;
    return world;
}

const char* HullFileOf(bool text) { return text ? "hulls.sdsg.txt" : "hulls.sdsg"; }

void BM_HullDesignSave(benchmark::State& state) {
    SHullWorld& world = HullWorld();
    const bool text = state.range(0) != 0;
    BenchSaveDesign(state, world.design.get(), world.Path(text ? "saved.sdsg.txt" : "saved.sdsg"), text, world.ok);
}

void BM_HullDesignLoad(benchmark::State& state) {
    SHullWorld& world = HullWorld();
    BenchLoadDesign(
        state, world.Path(HullFileOf(state.range(0) != 0)), world.ok, [] { return new CDsgnBoat(nullptr, StrW()); },
        [](CDsgnBoat* boat) { return boat->GetHullCount() == 2 && boat->GetHull(1)->GetKeelCount() == 2; });
}

// Argument 1 (0 binary, 1 text); argument 2: 1 keeps every array, as a load keeps the hydro meshes,
// and walks beside a live empty design made before the walk and deleted after it, untimed, as the
// load row runs (BenchWalkBesideDesign).
void BM_HullBareReader(benchmark::State& state) {
    SHullWorld& world = HullWorld();
    const bool asLoad = state.range(1) != 0;
    BenchWalkBesideDesign(state, world.Path(HullFileOf(state.range(0) != 0)), asLoad, asLoad,
                          [] { return new CDsgnBoat(nullptr, StrW()); });
}

} // namespace

// Argument: 0 binary, 1 text.
BENCHMARK(BM_HullDesignSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HullDesignLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HullBareReader)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
