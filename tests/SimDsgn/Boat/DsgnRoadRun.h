// The road boat in a running scene: the design, its scene and frame clock, a sink for its sentences,
// their capture for the checking script, and the hash of a run that the determinism tests compare.
#pragma once

#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnRoadCloth.h"
#include "SimDsgn/Boat/DsgnRoadScreen.h"

#include "phys/Boat/PhysBoat.h"
#include "SimObj/SimBoat.h"

#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Scene/SceneSupport.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scenery/SimScenery.h"
#include "foundation/maths/Vectors.h"
#include "support/RunTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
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

// A design of the full road boat (or, unrigged, of its hull, fins, instruments and screw), its scene and
// the frame clock; with a screen, the scene is made on the screen's manager. The sail cloths and the
// hull's visual go into the folder as mesh files: the design's files link them there, so the design is
// saved and exported into that folder.
class RoadRun {
public:
    explicit RoadRun(const TempFolder& folder, SWindSetting wind = {0, 0, {}}, RoadScreen* screen = nullptr,
                     bool rigged = true)
        : screen(screen), holder(screen ? screen->manager : nullptr, screen ? &screen->soundsFolder : nullptr,
                                 screen ? &screen->dataFolder : nullptr,
                                 screen ? screen->render : DefaultRenderSettings(), wind) {
        boat = std::make_unique<CDsgnBoat>(holder.manager, StrW());
        roadboat::Texts texts;
        const StrW hullVisual = folder.W("box.mvmesh");
        int32_t error = -1;
        auto visual = std::make_unique<CSimDsgnMeshVisual>(nullptr);
        roadboat::WriteHullVisual(visual.get(), hullVisual, std::ref(texts), &error);
        EXPECT_EQ(error, 0);
        if (rigged)
            EXPECT_TRUE(roadboat::BuildFullBoat(boat.get(), folder.W("mainsail.mvmesh"), folder.W("jib.mvmesh"),
                                                &hullVisual));
        else
            roadboat::BuildUnderwaterBoat(static_cast<IDsgnBoat*>(boat.get()), std::ref(texts), &hullVisual);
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
    void SetSail(const roadboat::Trim& trim) { roadboat::SetSail(boat.get(), holder.scene, trim); }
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

// Checks the sentences and what the engine's state says they show: "S <sentence>" lines, "G lat lon"
// (degrees, the GPS frame through SimGlobalToGeo) after an RMC, "W" and the sensor's x and y axes, the
// scene's wind and the boat's velocity (global axes) after an MWV. With "V" as the first line the RMC
// and VHW speeds are compared too, each RMC with the last VHW before it, within 2 %. Prints FAIL lines
// and a count.
inline constexpr char kRoadNmeaScript[] = R"(
import math, sys
import numpy as np
import pynmea2
fails, parsed, last, speeds, water = [], 0, None, False, None
for line in sys.stdin:
    kind, rest = line[0], line[2:].rstrip("\n")
    if kind == "V":
        speeds = True
    elif kind == "S":
        try:
            last = pynmea2.parse(rest.rstrip("\r"), check=True)
            parsed += 1
        except Exception as e:
            fails.append("parse %s: %s" % (rest, e)); last = None
        if last is not None and last.sentence_type == "DBT" and abs(float(last.depth_meters) - 25) > 0.05:
            fails.append("depth %s" % rest)
        if speeds and last is not None and last.sentence_type == "VHW":
            water = float(last.water_speed_knots)
        if speeds and last is not None and last.sentence_type == "RMC":
            ground = float(last.spd_over_grnd)
            if water is None or abs(ground - water) > 0.02 * water:
                fails.append("speeds: RMC %s, VHW %s" % (ground, water))
    elif kind == "G" and last is not None:
        lat, lon = map(float, rest.split())
        if abs(last.latitude - lat) > 0.0001 / 60 + 1e-9 or abs(last.longitude - lon) > 0.0001 / 60 + 1e-9:
            fails.append("position %r %r, engine %r %r" % (last.latitude, last.longitude, lat, lon))
    elif kind == "W" and last is not None:
        v = np.array(list(map(float, rest.split()))).reshape(4, 3)
        x, y = v[0:2] @ (v[2] - v[3])
        want = math.degrees(math.atan2(y, x) + math.pi) % 360
        d = (float(last.wind_angle) - want + 180) % 360 - 180
        if abs(d) > 2:
            fails.append("mwv %s: numpy %.3f" % (last, want))
for f in fails[:10]:
    print("FAIL", f)
print("parsed", parsed)
)";

// Every sentence with the sender it came from.
class RoadSink : public CNMEASink {
public:
    void Write(const uint8_t* bytes, int32_t count, int32_t, int32_t* result) override {
        text.append(reinterpret_cast<const char*>(bytes), size_t(count));
        *result = 0;
    }
    std::string text;
};

// The five senders of a running boat into one sink.
inline void RoadConnectSink(CPhysBoat* phys, CNMEASink** sinkRef) {
    CPhysBoatInstruments& in = phys->Instruments;
    in.CompassState->nmeaSink = in.EchoSounderState->nmeaSink = in.GPSState->nmeaSink = sinkRef;
    in.LogState->nmeaSink = in.WindsensorState->nmeaSink = sinkRef;
}

// The sentences of some seconds of a run, the lines for kRoadNmeaScript and the count of each kind.
struct RoadNmeaCapture {
    RoadSink sink;
    std::ostringstream checks;
    std::map<std::string, int> counts;
    int total = 0;
};

// Runs the boat for the seconds with the five senders connected to the capture's sink.
inline void RoadCaptureNmea(RoadRun& run, int seconds, RoadNmeaCapture& capture) {
    CPhysBoat* phys = run.boat->PhysBoat();
    CPhysBoatInstruments& in = phys->Instruments;
    CNMEASink* sinkRef = &capture.sink;
    RoadConnectSink(phys, &sinkRef);
    capture.checks.precision(17);
    for (int n = 0; n < seconds * 50; ++n) {
        const size_t before = capture.sink.text.size();
        run.Run(1);
        std::istringstream sent(capture.sink.text.substr(before));
        for (std::string line; std::getline(sent, line);) {
            capture.checks << "S " << line << '\n';
            const std::string kind = line.substr(3, 3);
            ++capture.counts[kind];
            ++capture.total;
            if (kind == "RMC") {
                SDouble3 geo;
                SimGlobalToGeo(&geo, in.GPSState->frame->GetGlobalPosition());
                capture.checks << "G " << geo.x * 180 / kRoadPi << ' ' << geo.y * 180 / kRoadPi << '\n';
            } else if (kind == "MWV") {
                const SDouble4x4& g = *in.WindsensorState->frame->GetGlobalMatrix();
                CSimBoat* sim = run.boat->RuntimeSimBoat();
                SFloat3 wind, velocity;
                run.holder.scene->GetHorizontalWindAt(in.WindsensorState->frame->GetGlobalPosition(), &wind);
                VecRotate_f3_d4x4(phys->Velocity, *sim->GetHorToGlbMatrix(), velocity);
                capture.checks << "W " << g.m[0][0] << ' ' << g.m[0][1] << ' ' << g.m[0][2] << ' ' << g.m[1][0] << ' '
                               << g.m[1][1] << ' ' << g.m[1][2] << ' ' << wind.x << ' ' << wind.y << ' ' << wind.z
                               << ' ' << velocity.x << ' ' << velocity.y << ' ' << velocity.z << '\n';
            }
        }
    }
    RoadConnectSink(phys, nullptr);
}

// The captured lines through kRoadNmeaScript: no FAIL line, and every sentence parsed.
inline void RoadExpectNmeaChecks(RoadNmeaCapture& capture, const std::string& first = "") {
    const std::string report = RunPythonOracle(kRoadNmeaScript, first + capture.checks.str());
    EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
    EXPECT_NE(report.find("parsed " + std::to_string(capture.total)), std::string::npos) << report;
}

// Puts the ground 25 m below the echo sounder at the bottom of the box once the boat floats at its
// draft: a scenery without ground of its own, whose default height the sounder falls back on.
inline void RoadGroundBelow(RoadRun& run, RoadOpenSea& ground) {
    run.boat->PhysBoat()->Instruments.Scenery = &ground;
    ground.SetDefaultHeight(-25.188f);
}

// FNV-1a over the bytes a run shows.
struct RoadHash {
    void Add(const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            value = (value ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001b3ull;
    }
    uint64_t value = 0xcbf29ce484222325ull;
};

// The full boat under sail in the wind abeam: each frame the boat's matrix, its part angles (boom,
// jib, rudders), both sails' hoists and every sheet point's rope length; then the sentences. With a
// screen (one per run: the run takes its manager) every 10th frame is drawn as well, before it is hashed.
inline uint64_t RoadRunHash(TempFolder& folder, RoadScreen* screen = nullptr) {
    RoadRun run(folder, {8.0f, float(kRoadPi / 2), {}}, screen);
    run.Build(folder, false);
    if (!run.boat->PhysBoat())
        return 0;
    CPhysBoat* phys = run.boat->PhysBoat();
    RoadSink sink;
    CNMEASink* sinkRef = &sink;
    RoadConnectSink(phys, &sinkRef);
    run.Start();
    run.SetSail(roadboat::kReach);
    CSimBoat* sim = run.boat->RuntimeSimBoat();
    if (screen)
        screen->Attach(run.holder.scene, sim);
    CSimBoomBracket* bracket = sim->mast->boomBracket;
    const CPhysSheet* sheets[3] = {phys->Mainsheet, phys->ForesheetP, phys->ForesheetS};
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
        hash.Add(&bracket->rz.current, sizeof bracket->rz.current);
        hash.Add(&sim->jib->rotation, sizeof sim->jib->rotation);
        hash.Add(&bracket->mainsail->hoisted, sizeof(float));
        hash.Add(&sim->jib->hoisted, sizeof(float));
        for (const CPhysSheet* sheet : sheets)
            for (int32_t k = 0; k < sheet->Sheet->points.count; ++k)
                hash.Add(&sheet->Sheet->points[k].len, sizeof(float));
    }
    hash.Add(sink.text.data(), sink.text.size());
    RoadConnectSink(phys, nullptr);
    return hash.value;
}

} // namespace roadrun
