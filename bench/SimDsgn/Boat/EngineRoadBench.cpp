// The engine road's hot paths: building the full road test boat's simulation from its design (export
// of both files, load, physics build, placing), one frame of the running boat under sail in its scene
// (three substeps, the instruments and their NMEA sentences), and one 1280 x 720 frame of the floating
// boat drawn by the software device beside llvmpipe replaying the same frame's raster work. Goals:
// BuildSim under 50 ms, a frame under 0.5 ms (40 times real time at 50 frames a second), drawing at
// least 0.8 times llvmpipe's rate at equal threads (LP_NUM_THREADS sets both).
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnRoadCloth.h"
#include "SimDsgn/Boat/DsgnRoadScreen.h"

#include "Sim/View/DeviceReplay.h"
#include "Sim/View/RasterReplay.h"

#include "Sim/Mesh/SimDsgnMesh.h"
#include "SimObj/SimBoat.h"

#include "phys/Boat/PhysBoat.h"

#include "Sim/Scene/SimManager.h"
#include "Sim/Scene/SimScene.h"
#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/dsound/DSoundTypes.h"
#include "support/TempFolder.h"
#include "support/XrgbPng.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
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

void RoadBenchThreads() {
    if (const char* threads = std::getenv("LP_NUM_THREADS"))
        d3d9::SetRasterThreadCount(uint32_t(std::max(1, std::atoi(threads))));
}

// Processor time of the whole process in milliseconds: on a loaded machine the wall-clock figures of
// several threads say little, this one still compares.
double RoadBenchProcessMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The full road boat with its hull visual, sails down, floating for a second in a flat sea under a fixed sky, on the
// software device over a 1280 x 720 window, the camera abeam 15 m off and 4 m up.
struct RoadDrawWorld {
    RoadDrawWorld() {
        LibStart();
        RoadBenchThreads();
        screen = std::make_unique<roadrun::RoadScreen>(1280, 720);
        holder = std::make_unique<SceneHolder>(screen->manager, &screen->soundsFolder, &screen->dataFolder,
                                               screen->render, SWindSetting{0, 0, {}});
        boat = std::make_unique<CDsgnBoat>(holder->manager, StrW());
        roadboat::Texts texts;
        const StrW hullVisual = files.W("box.mvmesh");
        int32_t error = -1;
        {
            auto visual = std::make_unique<CSimDsgnMeshVisual>(nullptr);
            roadboat::WriteHullVisual(visual.get(), hullVisual, std::ref(texts), &error);
        }
        ok = roadboat::BuildFullBoat(boat.get(), files.W("mainsail.mvmesh"), files.W("jib.mvmesh"), &hullVisual);
        const StrW path = files.W("road.sdsg");
        ok = ok && error == 0 && boat->SaveAs(&path, &error);
        boat->BuildSim(holder->scene, &geo, 0.0f, &error);
        ok = ok && error == 0 && boat->RuntimeSimBoat();
        if (!ok)
            return;
        frame.dt[0] = 0.02f;
        frame.rate = 50;
        holder->scene->Start(&frame);
        started = true;
        for (int i = 0; i < 50; ++i) {
            ++frame.ticks;
            holder->scene->Update(&frame);
        }
        screen->Attach(holder->scene, boat->RuntimeSimBoat());
        screen->Draw(1.0); // the targets are made, the camera takes its place
    }
    ~RoadDrawWorld() {
        screen->Detach();
        boat->DeleteSim();
        if (started)
            holder->scene->Stop();
        boat.reset();
        holder.reset();
        screen.reset();
    }

    TempFolder files;
    std::unique_ptr<roadrun::RoadScreen> screen;
    std::unique_ptr<SceneHolder> holder;
    std::unique_ptr<CDsgnBoat> boat;
    SFrameTime frame = {};
    SDouble2 geo = {0.9163, 0.0742};
    bool ok = false, started = false;
};

void RoadDrawCounters(benchmark::State& state, double startMs, double threads) {
    state.counters["process_cpu_ms"] =
        (RoadBenchProcessMs() - startMs) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["threads"] = threads;
}

// The whole frame on the software device: the view's update and every pass it draws.
void BM_RoadDrawFrame_Device(benchmark::State& state) {
    RoadDrawWorld world;
    if (!world.ok) {
        state.SkipWithError("the road boat could not be built");
        return;
    }
    const double start = RoadBenchProcessMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.screen->Draw(1.0).data());
    RoadDrawCounters(state, start, d3d9::RasterThreadCount());
    if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES"))
        WriteXrgbPng(std::string(folder) + "/road_bench_frame.png", world.screen->Draw(1.0), 1280, 720);
}
BENCHMARK(BM_RoadDrawFrame_Device)->Unit(benchmark::kMillisecond)->UseRealTime();

// One drawn frame's raster work: clears, copies and triangles with their targets and states.
std::vector<replay::Event> RoadRecordFrame(replay::Tally& tally, bool& ok) {
    RoadDrawWorld world;
    replay::Recorder recorder;
    ok = world.ok;
    if (ok) {
        recorder.Start();
        world.screen->Draw(1.0);
        recorder.Stop();
    }
    tally = replay::Count(recorder.events);
    return recorder.events;
}

// llvmpipe drawing what the device drew in that frame, every target, texture and depth buffer of the
// same size, with stand-in programs that pass the varyings on and sample every bound texture once.
void BM_RoadDrawFrame_Llvmpipe(benchmark::State& state) {
    replay::Tally tally;
    bool ok = false;
    const std::vector<replay::Event> events = RoadRecordFrame(tally, ok);
    replay::Player player;
    std::string error;
    if (!ok || events.empty() || !player.Open(error) || !player.Prepare(events, error)) {
        state.SkipWithError(ok ? error.c_str() : "the road boat could not be built");
        return;
    }
    player.Play(); // llvmpipe compiles its programs at their first draw
    const double start = RoadBenchProcessMs();
    for (auto _ : state)
        player.Play();
    const char* threads = std::getenv("LP_NUM_THREADS");
    RoadDrawCounters(state, start, threads ? std::atof(threads) : 0);
    state.counters["draws"] = double(tally.draws);
    state.counters["triangles"] = double(tally.triangles);
    state.counters["copies"] = double(tally.copies);
}
BENCHMARK(BM_RoadDrawFrame_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same raster work on a fresh software device with the llvmpipe replay's stand-in programs: the
// two rasterizers on equal shading.
void BM_RoadDrawFrame_DeviceReplay(benchmark::State& state) {
    replay::Tally tally;
    bool ok = false;
    const std::vector<replay::Event> events = RoadRecordFrame(tally, ok);
    replay::DevicePlayer player;
    std::string error;
    if (!ok || events.empty() || !player.Prepare(events, error)) {
        state.SkipWithError(ok ? error.c_str() : "the road boat could not be built");
        return;
    }
    RoadBenchThreads();
    player.Play();
    const double start = RoadBenchProcessMs();
    for (auto _ : state)
        player.Play();
    RoadDrawCounters(state, start, d3d9::RasterThreadCount());
}
BENCHMARK(BM_RoadDrawFrame_DeviceReplay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
