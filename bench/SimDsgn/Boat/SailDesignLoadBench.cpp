// Reading the four sails of a boat design: each cloth 10k triangles with 30 telltales and 10 labels,
// rebuilt once after its telltales and labels (Arg 0) beside the rebuild per telltale and label that
// the editing operations make (Arg 1), in the same run.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Boat/DsgnPartFiles.h"

#include "SimObj/Sails/SailClothFixture.h"

#include "support/BenchMeshDevice.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// With four sails, the 30 telltales and 10 labels come to 160 items in the saved design, which is
// what separates the two arguments: in the per-item mode each of them brings a rebuild of its
// sail's cloth.
constexpr int32_t kSailTelltales = 30;
constexpr int32_t kSailLabels = 10;

struct SSailDesignWorld {
    SSailDesignWorld() : device("sail-bench") {
        // 70 x 72 cells: 10080 triangles.
        SailClothGrid grid(70, 72, 3, 8, 0.3f);
        ok = device.WriteMesh("cloth.mvmesh", grid.vertices, grid.indices);
        // The boat lives only until the constructor ends. The benchmark works from the saved file,
        // so a failure in any sail or in the save has to be carried out through ok.
        std::unique_ptr<CDsgnBoat> boat(new CDsgnBoat(&device.manager, StrW()));
        CDsgnMast* mast = boat->CreateMast(nullptr);
        CDsgnBoomBracket* bracket = mast->CreateBoomBracket(nullptr, nullptr);
        CDsgnSpinnakerPole* pole = mast->CreateSpinnakerPole(nullptr, nullptr);
        Dress(bracket->CreateMainsail(nullptr)->GetSailVisual());
        Dress(pole->CreateSpinnaker(nullptr)->GetSpinnakerVisual());
        Dress(boat->CreateJib(nullptr)->GetSailVisual());
        Dress(boat->CreateGennaker(nullptr)->GetGennakerVisual());
        int32_t error = 0;
        DsgnBoatSave1_0_0_0(device.Path("sails.sdsg"), boat.get(), false, &error);
        ok = ok && error == 0;
    }

    void Dress(IDsgnSailVisual* visual) {
        const StrW file = device.Path("cloth.mvmesh"), source(u"cloth.blend");
        int32_t error = 0;
        visual->SetFileNames(&file, &source, &error);
        ok = ok && error == 0;
        // The telltales climb along a slanting line, from (-0.5, 0, 0.5) for the first to (-1.95,
        // 0, 6.3) for the thirtieth.
        for (int32_t i = 0; i < kSailTelltales; ++i) {
            const SFloat3 pos = {-0.5f - 0.05f * float(i), 0, 0.5f + 0.2f * float(i)};
            visual->AddTelltale(&pos, &error);
        }
        for (int32_t i = 0; i < kSailLabels; ++i) {
            const SFloat2 pos = {-1.5f, 1 + 0.5f * float(i)};
            const SFloat4 colour = {1, 0, 0, 1};
            // Labels alternate between the two values of the side arguments: even ones pass -1 and
            // 0, odd ones 1 and 1.
            visual->AddLabel(&pos, &colour, 0.3f, 0, i % 2 ? 1.0f : -1.0f, i % 2, 1, &error);
        }
        ok = ok && error == 0;
    }

    SBenchMeshDevice device;
    bool ok = false;
};

SSailDesignWorld& SailWorld() {
    // Built on the first call, before any timed loop, so both arguments load the same file.
    static SSailDesignWorld world;
    return world;
}

void BM_SailDesignLoad(benchmark::State& state) {
    SSailDesignWorld& world = SailWorld();
    if (!world.ok) {
        state.SkipWithError("the sail design could not be made");
        return;
    }
    // This switch outlives the call, so it is set before the first load and put back after the
    // loop. The error path leaves by break rather than return and therefore reaches that reset
    // too.
    DsgnSetClothRebuildPerItem(state.range(0) != 0);
    const StrW path = world.device.Path("sails.sdsg");
    for (auto _ : state) {
        std::unique_ptr<CDsgnBoat> boat(new CDsgnBoat(&world.device.manager, StrW()));
        int32_t error = 0;
        DsgnBoatLoad(path, false, boat.get(), &error);
        if (error != 0) {
            state.SkipWithError("the sail design did not load");
            break;
        }
        // Destroying the loaded boat is kept off the clock; constructing the empty one is timed
        // with the load.
        state.PauseTiming();
        boat.reset();
        state.ResumeTiming();
    }
    DsgnSetClothRebuildPerItem(false);
    state.SetLabel(state.range(0) ? "rebuild per telltale and label" : "one rebuild after them");
}

BENCHMARK(BM_SailDesignLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
