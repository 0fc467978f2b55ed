// The engine road: one boat designed through the interfaces, saved, loaded, exported and built into a
// scene, then floated at rest and compared with the closed forms of a wall-sided box.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnRoadRun.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysHull.h"
#include "SimObj/SimBoat.h"

#include "Sim/Scene/SceneSupport.h"
#include "Sim/Scenery/SimScenery.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "support/RunTool.h"
#include "foundation/maths/Vectors.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace roadrun;

class DsgnRoadOracle : public StartedLibrary {
protected:
    TempFolder folder;
};

TEST_F(DsgnRoadOracle, TheDesignSavesLoadsAndSavesAgainByteForByte) {
    RoadRun run({0, 0, {}}, nullptr, &folder);
    CStrWList<void> messages;
    run.boat->CheckAll(&messages, nullptr);
    EXPECT_EQ(messages.count, 0);
    int32_t error = -1;
    const StrW first = folder.W("first.sdsg"), second = folder.W("second.sdsg");
    ASSERT_TRUE(run.boat->SaveAs(&first, &error)) << error;
    CDsgnBoat loaded(run.holder.manager, StrW());
    ASSERT_TRUE(loaded.Open(&first, &error)) << error;
    ASSERT_TRUE(loaded.SaveAs(&second, &error)) << error;
    EXPECT_EQ(folder.Read("first.sdsg"), folder.Read("second.sdsg"));
    EXPECT_EQ(folder.Read("first.sdsg.txt"), folder.Read("second.sdsg.txt"));
    EXPECT_GT(folder.Read("first.sdsg").size(), 40000u) << "the 1,980-triangle hull mesh is in it";
}

// Figures of the wall-sided box with its two fins, from this script (scipy 1.10):
//   import numpy as np
//   from scipy.spatial import ConvexHull
//   from scipy.optimize import brentq
//   def box(lo, hi):
//       return np.array([[x, y, z] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])])
//   keel = box((-0.5, -0.06, -0.8), (0.5, 0.06, 0)); rudder = box((-0.15, -0.02, -0.6), (0.15, 0.02, 0))
//   Vk, Vr = ConvexHull(keel).volume, ConvexHull(rudder).volume
//   zk, zr = keel[:, 2].mean(), rudder[:, 2].mean()
//   m, rho, L, B, yG, zG = 2400.0, 1026.25, 6.0, 2.0, 0.1, 0.5
//   Vh = m / rho - Vk - Vr
//   T = Vh / (L * B)
//   def moment(phi):  # buoyancy moment about the centre of gravity, hull part and fins
//       t = np.tan(phi)
//       by, bz = B * B * t / (12 * T), T / 2 + B * B * t * t / (24 * T)
//       arm = lambda y, z: (y - yG) * np.cos(phi) - (z - zG) * np.sin(phi)
//       return Vh * arm(-by, bz) + Vk * arm(0, zk) + Vr * arm(0, zr)
//   print(Vk, Vr, brentq(moment, -0.5, 0.5))
constexpr double kRoadKeelVolume = 0.096, kRoadRudderVolume = 0.0072;
constexpr double kRoadSeaDensity = 1026.25;
constexpr double kRoadHeelPort = -0.077528318; // rad: the port side down

// Measured: draft 0.186284 m (wanted 0.186284), heel -0.077559 rad (wanted -0.077528).
TEST_F(DsgnRoadOracle, AtRestTheBoxFloatsAtItsDraftAndHeelsToTheWallSidedRoot) {
    ROAD_RELEASE_ONLY();
    RoadRun run;
    run.Build(folder);
    ASSERT_EQ(run.WaterDensity(), float(kRoadSeaDensity)) << "the figures below were computed for this density";
    run.Run(kRoadRestFrames);
    CPhysBoat* phys = run.boat->PhysBoat();
    EXPECT_LT(std::fabs(phys->Velocity.z), 1e-4f);
    EXPECT_LT(std::fabs(phys->Rate.x), 1e-4f);
    EXPECT_LT(std::fabs(phys->Rate.y), 1e-4f);
    const double draft =
        (roadboat::kMass / kRoadSeaDensity - kRoadKeelVolume - kRoadRudderVolume) / (roadboat::kLength * roadboat::kBeam);
    EXPECT_NEAR(-run.Height(), draft, 1e-3);
    EXPECT_NEAR(run.boat->RuntimeSimBoat()->angles[0], 0.0f, 1e-4f);

    // The floating state goes back into the design and, exported again, the boat starts there.
    run.boat->SetModified(false);
    run.boat->CopySimState();
    EXPECT_NEAR(run.boat->GetState0()->x, run.Height(), 1e-6);
    EXPECT_NEAR(run.boat->GetHull(0)->GetWaterlineXMax() - run.boat->GetHull(0)->GetWaterlineXMin(),
                roadboat::kLength, 0.01);

    // The centre of gravity 0.1 m to port.
    const SFloat3 centre = {0, 0.1f, roadboat::kCentreHeight};
    run.boat->SetMassProperties(roadboat::kMass, &centre, &roadboat::kInertia);
    // Saved under a name, the design builds its simulation beside its file.
    int32_t error = -1;
    const StrW path = folder.W("road.sdsg");
    ASSERT_TRUE(run.boat->SaveAs(&path, &error)) << error;
    run.boat->BuildSim(run.holder.scene, &kRoadGeo, 0.0f, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(folder.Exists("Temp.mvshp") && folder.Exists("Temp.mvshpphys"));
    run.Run(kRoadRestFrames);
    EXPECT_NEAR(run.boat->RuntimeSimBoat()->angles[0], kRoadHeelPort, 0.2 * kRoadPi / 180);
}



// Checks the sentences and what the engine's state says they show: "S <sentence>" lines, "G lat lon"
// (degrees, the GPS frame through SimGlobalToGeo) after an RMC, "W" and the sensor's x and y axes, the
// scene's wind and the boat's velocity (global axes) after an MWV. Prints FAIL lines and a count.
const char kRoadNmeaScript[] = R"(
import math, sys
import numpy as np
import pynmea2
fails, parsed, last = [], 0, None
for line in sys.stdin:
    kind, rest = line[0], line[2:].rstrip("\n")
    if kind == "S":
        try:
            last = pynmea2.parse(rest.rstrip("\r"), check=True)
            parsed += 1
        except Exception as e:
            fails.append("parse %s: %s" % (rest, e)); last = None
        if last is not None and last.sentence_type == "DBT" and abs(float(last.depth_meters) - 25) > 0.05:
            fails.append("depth %s" % rest)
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

// Five seconds at rest in an 8 m/s wind: the five senders into one sink.
TEST_F(DsgnRoadOracle, TheInstrumentsSentencesParseAndShowTheBoatsState) {
    ASSERT_EQ(std::system("test -x /usr/bin/gpsdecode"), 0) << "gpsdecode (Debian gpsd-clients) is missing";
    RoadRun run({8.0f, float(kRoadPi / 2), {}});
    run.Build(folder, false);
    CPhysBoatInstruments& in = run.boat->PhysBoat()->Instruments;
    // The ground 25 m below the sounder (at the bottom of the box) once the boat floats at its draft.
    RoadOpenSea ground;
    in.Scenery = &ground;
    ground.SetDefaultHeight(-25.186f);
    run.Start();
    // The sounder's filter starts from 1,000 m: ten seconds bring it within 5 cm.
    run.Run(500);
    RoadSink sink;
    CNMEASink* sinkRef = &sink;
    in.CompassState->nmeaSink = in.EchoSounderState->nmeaSink = in.GPSState->nmeaSink = &sinkRef;
    in.LogState->nmeaSink = in.WindsensorState->nmeaSink = &sinkRef;

    std::ostringstream checks;
    checks.precision(17);
    std::map<std::string, int> counts;
    const int seconds = 5;
    for (int n = 0; n < seconds * 50; ++n) {
        const size_t before = sink.text.size();
        run.Run(1);
        std::istringstream sent(sink.text.substr(before));
        for (std::string line; std::getline(sent, line);) {
            checks << "S " << line << '\n';
            const std::string kind = line.substr(3, 3);
            ++counts[kind];
            if (kind == "RMC") {
                SDouble3 geo;
                SimGlobalToGeo(&geo, in.GPSState->frame->GetGlobalPosition());
                checks << "G " << geo.x * 180 / kRoadPi << ' ' << geo.y * 180 / kRoadPi << '\n';
            } else if (kind == "MWV") {
                const SDouble4x4& g = *in.WindsensorState->frame->GetGlobalMatrix();
                CSimBoat* sim = run.boat->RuntimeSimBoat();
                SFloat3 wind, velocity;
                run.holder.scene->GetHorizontalWindAt(in.WindsensorState->frame->GetGlobalPosition(), &wind);
                VecRotate_f3_d4x4(run.boat->PhysBoat()->Velocity, *sim->GetHorToGlbMatrix(), velocity);
                checks << "W " << g.m[0][0] << ' ' << g.m[0][1] << ' ' << g.m[0][2] << ' ' << g.m[1][0] << ' '
                       << g.m[1][1] << ' ' << g.m[1][2] << ' ' << wind.x << ' ' << wind.y << ' ' << wind.z << ' '
                       << velocity.x << ' ' << velocity.y << ' ' << velocity.z << '\n';
            }
        }
    }
    // At most one sentence of each kind per second of simulated time (the GPS adds its GSA and GSV).
    for (const char* kind : {"HDG", "DBT", "RMC", "VHW", "MWV"}) {
        EXPECT_GE(counts[kind], seconds - 1) << kind;
        EXPECT_LE(counts[kind], seconds) << kind;
    }
    EXPECT_EQ(counts["GSV"], 3 * counts["RMC"]);
    int total = 0;
    for (const auto& [kind, count] : counts)
        total += count;

    const std::string report = RunPythonOracle(kRoadNmeaScript, checks.str());
    EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
    EXPECT_NE(report.find("parsed " + std::to_string(total)), std::string::npos) << report;

    std::string decoded;
    ASSERT_EQ(RunTool("/usr/bin/gpsdecode -d -D 4 2>&1", sink.text, decoded), 0);
    EXPECT_EQ(decoded.find("bad checksum"), std::string::npos) << decoded.substr(0, 2000);
    EXPECT_NE(decoded.find("NMEA0183"), std::string::npos) << "gpsdecode took the input for NMEA";
}

// A physics frame in the boat's tree that notes the scene's substep index at each of its substeps.
class RoadProbe : public CSimPhysFrame {
public:
    RoadProbe(CPhysBoat* boat, CSimSceneImpl* scene) : CSimPhysFrame(boat->drivenFrame, boat, 0), sceneImpl(scene) {}
    void BeginSubstep() override { indices.push_back(sceneImpl->GetSubstepIndex()); }
    CSimSceneImpl* sceneImpl;
    std::vector<int32_t> indices;
};

TEST_F(DsgnRoadOracle, EachFrameStepsTheBoatsTreeInThreeSubsteps) {
    RoadRun run;
    run.Build(folder, false);
    auto* probe = new RoadProbe(run.boat->PhysBoat(), run.holder.scene); // the boat's tree deletes it
    run.Start();
    run.Run(4);
    EXPECT_EQ(probe->indices, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
}


// The same run gives the same bits: twice in this process and once in a new one.
TEST_F(DsgnRoadOracle, ARunRepeatsBitForBitInThisProcessAndInAnother) {
    const uint64_t first = RoadRunHash(folder);
    if (std::getenv("KORVANEL_ROAD_HASH_CHILD")) {
        printf("road-hash %016llx\n", static_cast<unsigned long long>(first));
        return;
    }
    EXPECT_EQ(RoadRunHash(folder), first);
    std::string output;
    RunTool("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KORVANEL_ROAD_HASH_CHILD=1 /proc/" +
                std::to_string(getpid()) + "/exe --gtest_filter=DsgnRoadOracle.ARunRepeatsBitForBitInThisProcessAndInAnother",
            "", output);
    char text[32];
    snprintf(text, sizeof text, "road-hash %016llx", static_cast<unsigned long long>(first));
    EXPECT_NE(output.find(text), std::string::npos) << output.substr(0, 2000);
}

} // namespace
