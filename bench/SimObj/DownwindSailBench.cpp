// A spinnaker on a 20,000-vertex cloth on the software device: its per-step Update, UpdateShape and
// UpdateCloth with the vertices' copy into the locked buffer (goal: under 0.1 ms and within 3x of
// copying the same vertex bytes, the floor), beside a plain memcpy of those bytes; and the cloth's
// Configure (goal: under 100 ms).
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Sails/SimSpinnakerVisual.h"
#include "SimObj/SimBoat.h"

#include "SimObj/Sails/SailClothFixture.h"

#include "support/BenchMeshDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// 141 x 142 = 20,022 vertices; the top edge falls towards the leech so that the luff's top is the head.
SailClothGrid DownwindBenchCloth() {
    SailClothGrid grid(140, 141, 5, 11, 0.8f);
    for (SMeshVertex& v : grid.vertices)
        v.position.z -= v.u * v.v;
    return grid;
}

struct DownwindBenchRig {
    SBenchMeshDevice device{"downwind"};
    CSimManager& manager = device.manager;
    std::unique_ptr<CSimBoat> boat;
    CSimSpinnaker* spinnaker = nullptr;
    CSimSpinnakerVisual* visual = nullptr;
    SailClothGrid grid = DownwindBenchCloth();

    DownwindBenchRig() : boat(std::make_unique<CSimBoat>(&manager, StrW(), StrW(), nullptr, RECT{})) {
        CSimSpinnakerPole* pole = boat->CreateMast(GUID{})->CreateSpinnakerPole(GUID{}, GUID{});
        pole->SetLen(2);
        spinnaker = pole->CreateSpinnaker(GUID{});
        spinnaker->SetMastPos({0, 0, 11});
        visual = static_cast<CSimSpinnakerVisual*>(spinnaker->visual);
    }
    int32_t Configure() {
        const SSailMeshLevel level = grid.Level();
        CItemArray<SSailLabel> labels;
        CItemArray<SFloat3> telltales;
        const float rect[4] = {0, 0, 1, 1};
        CSimMeshMaterial* material = nullptr;
        int32_t error = -1;
        visual->ConfigureLevels(&level, 1, material, false, labels, telltales, {0.3f, 0.03f}, {0.4f, 0.04f}, rect,
                                &error);
        return error;
    }
};

void BM_DownwindSpinnakerStep(benchmark::State& state) {
    {
        DownwindBenchRig rig;
        if (rig.Configure() != 0 || !rig.visual->vertexBuffer)
            state.SkipWithError("the cloth did not build");
        rig.spinnaker->SetHoist(0.9f);
        SSimStep step{};
        step.dt = 1.0f / 60;
        float hoist = 0.9f;
        for (auto _ : state) {
            rig.spinnaker->Update(&step);
            hoist = hoist > 0.95f ? 0.9f : hoist + 0.001f; // a new hoist reshapes every step
            rig.spinnaker->SetHoist(hoist);
            benchmark::DoNotOptimize(rig.visual->gpu.data);
        }
        state.counters["vertices"] = double(rig.visual->gpu.count);
    }
    LibEnd();
}
BENCHMARK(BM_DownwindSpinnakerStep)->Unit(benchmark::kMicrosecond);

// The floor: the same vertex bytes copied once.
void BM_DownwindVertexMemcpy(benchmark::State& state) {
    const size_t bytes = 20022 * sizeof(SDownwindGpuVertex);
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DownwindVertexMemcpy)->Unit(benchmark::kMicrosecond);

void BM_DownwindSpinnakerConfigure(benchmark::State& state) {
    {
        DownwindBenchRig rig;
        for (auto _ : state)
            if (rig.Configure() != 0)
                state.SkipWithError("the cloth did not build");
    }
    LibEnd();
}
BENCHMARK(BM_DownwindSpinnakerConfigure)->Unit(benchmark::kMillisecond);

} // namespace
