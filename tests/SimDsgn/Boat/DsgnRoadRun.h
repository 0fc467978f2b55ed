// The road boat in a running scene: the design, its scene and frame clock, a sink for its sentences
// and the hash of a run that the determinism tests compare.
#pragma once

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnRoadBoat.h"
#include "SimDsgn/Boat/DsgnRoadScreen.h"

#include "phys/Boat/PhysBoat.h"
#include "SimObj/SimBoat.h"

#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Scene/SceneSupport.h"
#include "Sim/Scenery/SimScenery.h"
#include "foundation/maths/Vectors.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace roadrun {

inline constexpr double kRoadPi = 3.14159265358979323846;
// 52.5 N, 4.25 E.
inline constexpr SDouble2 kRoadGeo = {52.5 * kRoadPi / 180, 4.25 * kRoadPi / 180};
inline constexpr float kRoadDt = 0.02f;
// 30 s: the heave of the box is lightly damped; after 8 s it is still 1.4 mm off its draft.
inline constexpr int kRoadRestFrames = 1500;

// Runs that need tens of seconds of simulated time take 15 s and more under the sanitizers: they run
// in the Release build only.
#if defined(__SANITIZE_ADDRESS__)
#define ROAD_RELEASE_ONLY() GTEST_SKIP() << "a long simulation: runs in the Release build"
#else
#define ROAD_RELEASE_ONLY() (void)0
#endif

// A design, its scene and the frame clock; with a screen, the scene is made on the screen's manager.
// With a folder the hull gets its visual, a mesh file there: the design's files link to it, so they
// are saved and exported into that folder.
class RoadRun {
public:
    explicit RoadRun(SWindSetting wind = {0, 0, {}}, RoadScreen* screen = nullptr, TempFolder* visuals = nullptr)
        : screen(screen), holder(screen ? screen->manager : nullptr, screen ? &screen->soundsFolder : nullptr,
                                 screen ? &screen->dataFolder : nullptr,
                                 screen ? screen->render : DefaultRenderSettings(), wind) {
        boat = std::make_unique<CDsgnBoat>(holder.manager, StrW());
        roadboat::Texts texts;
        const StrW hullVisual = visuals ? visuals->W("box.mvmesh") : StrW();
        if (visuals) {
            int32_t error = -1;
            auto visual = std::make_unique<CSimDsgnMeshVisual>(nullptr);
            roadboat::WriteHullVisual(visual.get(), hullVisual, std::ref(texts), &error);
            EXPECT_EQ(error, 0);
        }
        roadboat::BuildUnderwaterBoat(static_cast<IDsgnBoat*>(boat.get()), std::ref(texts),
                                      visuals ? &hullVisual : nullptr);
    }
    ~RoadRun() {
        if (screen)
            screen->Detach();
        boat->DeleteSim();
        if (started)
            holder.scene->Stop();
        boat.reset();
    }
    // Exports into the folder and builds the running boat from there, then starts the scene unless
    // asked not to (Start then).
    void Build(TempFolder& folder, bool start = true) {
        int32_t error = -1;
        const StrW path = folder.W("Temp.sdsg");
        boat->ExportSim(&path, &error);
        ASSERT_EQ(error, 0);
        boat->CreateSim(&path, holder.scene, &kRoadGeo, 0.0f, &error);
        ASSERT_EQ(error, 0);
        ASSERT_NE(boat->PhysBoat(), nullptr);
        if (start)
            Start();
    }
    void Start() {
        frame = FrameOf(kRoadDt);
        holder.scene->Start(&frame);
        started = true;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            frame.ticks += 1;
            holder.scene->Update(&frame);
        }
    }
    // The boat origin's height above the sea (the bottom of the box).
    double Height() {
        return VecLength_d3(*boat->RuntimeSimBoat()->GetGlobalPosition()) - holder.scene->GetSeaLevelRadius();
    }
    float WaterDensity() {
        float density = 0, viscosity = 0;
        holder.scene->GetWaterProperties(boat->RuntimeSimBoat()->GetGlobalPosition(), &density, &viscosity);
        return density;
    }

    RoadScreen* screen;
    SceneHolder holder;
    std::unique_ptr<CDsgnBoat> boat;
    SFrameTime frame = {};
    bool started = false;
};

// A scenery with no ground of its own: the echo sounder falls back on its default height.
class RoadOpenSea : public CSimBaseScenery {
public:
    RoadOpenSea() : CSimBaseScenery(nullptr) {}
    bool GetGroundHeight(const SDouble3*, float*) override { return false; }
    void RenderTerrain(const SViewDrawContext*, int32_t) override {}
    void RenderTrees(const SViewDrawContext*) override {}
};

// Every sentence with the sender it came from.
class RoadSink : public CNMEASink {
public:
    void Write(const uint8_t* bytes, int32_t count, int32_t, int32_t* result) override {
        text.append(reinterpret_cast<const char*>(bytes), size_t(count));
        *result = 0;
    }
    std::string text;
};

// FNV-1a over what a run shows: the boat's matrix, its rudder angles and every NMEA byte, each frame.
struct RoadHash {
    void Add(const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            value = (value ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001b3ull;
    }
    uint64_t value = 0xcbf29ce484222325ull;
};

// With a screen (one per run: the run takes its manager) every 10th frame is drawn as well.
inline uint64_t RoadRunHash(TempFolder& folder, RoadScreen* screen = nullptr) {
    RoadRun run({8.0f, float(kRoadPi / 2), {}}, screen, &folder);
    run.Build(folder, false);
    if (!run.boat->PhysBoat())
        return 0;
    CPhysBoatInstruments& in = run.boat->PhysBoat()->Instruments;
    RoadSink sink;
    CNMEASink* sinkRef = &sink;
    in.CompassState->nmeaSink = in.EchoSounderState->nmeaSink = in.GPSState->nmeaSink = &sinkRef;
    in.LogState->nmeaSink = in.WindsensorState->nmeaSink = &sinkRef;
    run.Start();
    CSimBoat* sim = run.boat->RuntimeSimBoat();
    if (screen)
        screen->Attach(run.holder.scene, sim);
    RoadHash hash;
    for (int n = 0; n < 120; ++n) {
        run.Run(1);
        if (screen && n % 10 == 9)
            screen->Draw(double(n + 1) * kRoadDt);
        hash.Add(sim->GetGlobalMatrix(), sizeof(SDouble4x4));
        hash.Add(sim->angles, sizeof sim->angles);
        for (int32_t h = 0; h < sim->hulls.count; ++h)
            for (int32_t r = 0; r < sim->hulls[h]->rudders.count; ++r)
                hash.Add(&sim->hulls[h]->rudders[r]->rz, sizeof(SSimAngleLimits::current));
    }
    hash.Add(sink.text.data(), sink.text.size());
    return hash.value;
}

} // namespace roadrun
