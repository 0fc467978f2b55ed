// The engine road's hot paths: building the full road test boat's simulation from its design (export of
// both files, load, physics build, placing), and one frame of the running boat under sail in its scene
// (three substeps, the instruments and their NMEA sentences). Goals: BuildSim under 50 ms, a frame under
// 0.5 ms (40 times real time at 50 frames a second).
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnRoadCloth.h"

#include "phys/Boat/PhysBoat.h"

#include "Sim/Scene/SimManager.h"
#include "Sim/Scene/SimScene.h"
#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/dsound/DSoundTypes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class RoadBenchSink : public CNMEASink {
public:
    void Write(const uint8_t*, int32_t count, int32_t, int32_t* result) override {
        bytes += count;
        *result = 0;
    }
    int64_t bytes = 0;
};

// A manager and scene without display or sound, the road boat saved in a scratch folder.
struct RoadBenchWorld {
    RoadBenchWorld() {
        LibStart();
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanel-road-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
        manager = new CSimManagerImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        d3d9::FaultClear();
        SRenderSettings render = {};
        render.mapSizeFactor = 0.5f;
        render.sprayCapacity = 64;
        SWaveSettings waves = {};
        waves.waterTemperature = 288.15f;
        SWeatherSetting weather = {0, 0.0f};
        SWindSetting wind = {8.0f, 1.5707964f, {}};
        scene = new CSimSceneImpl(manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
        boat = std::make_unique<CDsgnBoat>(manager, StrW());
        const std::string main = folder + "/mainsail.mvmesh", jib = folder + "/jib.mvmesh";
        if (!roadboat::BuildFullBoat(boat.get(), StrW(main.c_str(), int32_t(main.size()), 65001),
                                     StrW(jib.c_str(), int32_t(jib.size()), 65001)))
            return;
        const std::string path = folder + "/road.sdsg";
        const StrW file(path.c_str(), int32_t(path.size()), 65001);
        int32_t error = 0;
        ok = boat->SaveAs(&file, &error);
    }
    ~RoadBenchWorld() {
        boat->DeleteSim();
        boat.reset();
        delete scene;
        delete manager;
        std::filesystem::remove_all(folder);
    }
    bool Build() {
        int32_t error = 0;
        boat->BuildSim(scene, &geo, 0.0f, &error);
        return error == 0;
    }

    std::string folder;
    CSimManagerImpl* manager;
    CSimSceneImpl* scene;
    std::unique_ptr<CDsgnBoat> boat;
    SDouble2 geo = {0.9163, 0.0742};
    bool ok = false;
};

void BM_RoadBuildSim(benchmark::State& state) {
    RoadBenchWorld world;
    if (!world.ok || !world.Build()) {
        state.SkipWithError("the road boat could not be built");
        return;
    }
    for (auto _ : state)
        if (!world.Build())
            state.SkipWithError("BuildSim failed");
}
BENCHMARK(BM_RoadBuildSim)->Unit(benchmark::kMillisecond);

void BM_RoadPhysicsFrame(benchmark::State& state) {
    RoadBenchWorld world;
    if (!world.ok || !world.Build()) {
        state.SkipWithError("the road boat could not be built");
        return;
    }
    CPhysBoatInstruments& in = world.boat->PhysBoat()->Instruments;
    RoadBenchSink sink;
    CNMEASink* sinkRef = &sink;
    in.CompassState->nmeaSink = in.EchoSounderState->nmeaSink = in.GPSState->nmeaSink = &sinkRef;
    in.LogState->nmeaSink = in.WindsensorState->nmeaSink = &sinkRef;
    SFrameTime frame = {};
    frame.dt[0] = 0.02f;
    frame.rate = 50;
    world.scene->Start(&frame);
    roadboat::SetSail(world.boat.get(), world.scene, roadboat::kReach);
    for (auto _ : state) {
        ++frame.ticks;
        world.scene->Update(&frame);
    }
    world.scene->Stop();
    state.counters["real-time factor"] =
        benchmark::Counter(0.02 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["NMEA bytes"] = double(sink.bytes);
}
BENCHMARK(BM_RoadPhysicsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
