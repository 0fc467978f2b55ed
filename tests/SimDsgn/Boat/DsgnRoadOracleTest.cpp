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
#include <cstring>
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
    RoadRun run(folder);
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
    // The rig came back with its GUIDs, which follow the underwater boat's.
    ASSERT_TRUE(loaded.GetMast() && loaded.GetMast()->GetBoomBracket() && loaded.GetJibStay());
    IDsgnFrame* rig[] = {loaded.GetMast(), loaded.GetMast()->GetBoomBracket()->GetMainsail(),
                               loaded.GetJib(), loaded.GetMainsheet()};
    const uint32_t numbers[] = {roadboat::kUnderwaterParts + 1, roadboat::kUnderwaterParts + 4,
                                roadboat::kUnderwaterParts + 6, roadboat::kUnderwaterParts + 9};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(rig[i], nullptr) << i;
        const KvGUID want = roadboat::RoadGuid(numbers[i]);
        EXPECT_EQ(std::memcmp(rig[i]->GetGUID(), &want, sizeof want), 0) << i;
    }
}

// Figures of the wall-sided box with its two fins and the rig, from this script (scipy 1.10). The
// rig's 16.5 kg (mast 10, boom 3, mainsail 2, jib 1.5) come on top of the hull's 2,400 kg: m, yG and zG
// are the running boat's total mass and centre of gravity, which the test checks first. (The rig also
// moves the centre 0.6 mm forward, which trims the box by some 1e-5 rad.)
//   import numpy as np
//   from scipy.spatial import ConvexHull
//   from scipy.optimize import brentq
//   def box(lo, hi):
//       return np.array([[x, y, z] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])])
//   keel = box((-0.5, -0.06, -0.8), (0.5, 0.06, 0)); rudder = box((-0.15, -0.02, -0.6), (0.15, 0.02, 0))
//   Vk, Vr = ConvexHull(keel).volume, ConvexHull(rudder).volume
//   zk, zr = keel[:, 2].mean(), rudder[:, 2].mean()
//   m, rho, L, B, yG, zG = 2416.5, 1026.25, 6.0, 2.0, 0.099317193, 0.522603869
//   Vh = m / rho - Vk - Vr
//   T = Vh / (L * B)
//   def moment(phi):  # buoyancy moment about the centre of gravity, hull part and fins
//       t = np.tan(phi)
//       by, bz = B * B * t / (12 * T), T / 2 + B * B * t * t / (24 * T)
//       arm = lambda y, z: (y - yG) * np.cos(phi) - (z - zG) * np.sin(phi)
//       return Vh * arm(-by, bz) + Vk * arm(0, zk) + Vr * arm(0, zr)
//   print(Vk, Vr, T, brentq(moment, -0.5, 0.5))
constexpr double kRoadKeelVolume = 0.096, kRoadRudderVolume = 0.0072;
constexpr double kRoadSeaDensity = 1026.25;
constexpr double kRoadTotalMass = 2416.5;
// The centre of gravity with the hull's moved 0.1 m to starboard (+y).
constexpr double kRoadCentreStarboard = 0.099317193, kRoadCentreHeightTotal = 0.522603869;
constexpr double kRoadHeelStarboard = -0.07903924794140291; // rad: the starboard side down

// Measured (Release): draft 0.187624 m (wanted 0.187624), heel -0.078756 rad (wanted -0.079039; the
// roll is still settling after the 30 s and comes to rest at -0.078908).
TEST_F(DsgnRoadOracle, AtRestTheBoxFloatsAtItsDraftAndHeelsToTheWallSidedRoot) {
    ROAD_RELEASE_ONLY();
    RoadRun run(folder);
    run.Build(folder);
    ASSERT_EQ(run.WaterDensity(), float(kRoadSeaDensity)) << "the figures below were computed for this density";
    ASSERT_NEAR(run.boat->GetSimMass(), kRoadTotalMass, 1e-2) << "the figures below were computed for this mass";
    ASSERT_NEAR(run.boat->GetSimCG()->z, kRoadCentreHeightTotal, 1e-5);
    run.Run(kRoadRestFrames);
    CPhysBoat* phys = run.boat->PhysBoat();
    EXPECT_LT(std::fabs(phys->Velocity.z), 1e-4f);
    EXPECT_LT(std::fabs(phys->Rate.x), 1e-4f);
    EXPECT_LT(std::fabs(phys->Rate.y), 1e-4f);
    const double draft =
        (kRoadTotalMass / kRoadSeaDensity - kRoadKeelVolume - kRoadRudderVolume) / (roadboat::kLength * roadboat::kBeam);
    RecordProperty("draft", std::to_string(-run.Height()));
    EXPECT_NEAR(-run.Height(), draft, 1e-3);
    EXPECT_NEAR(run.boat->RuntimeSimBoat()->angles[0], 0.0f, 1e-4f);

    // The floating state goes back into the design and, exported again, the boat starts there.
    run.boat->SetModified(false);
    run.boat->CopySimState();
    EXPECT_NEAR(run.boat->GetState0()->x, run.Height(), 1e-6);
    EXPECT_NEAR(run.boat->GetHull(0)->GetWaterlineXMax() - run.boat->GetHull(0)->GetWaterlineXMin(),
                roadboat::kLength, 0.01);

    // The centre of gravity 0.1 m to starboard.
    const SFloat3 centre = {0, 0.1f, roadboat::kCentreHeight};
    run.boat->SetMassProperties(roadboat::kMass, &centre, &roadboat::kInertia);
    // Saved under a name, the design builds its simulation beside its file.
    int32_t error = -1;
    const StrW path = folder.W("road.sdsg");
    ASSERT_TRUE(run.boat->SaveAs(&path, &error)) << error;
    run.boat->BuildSim(run.holder.scene, &kRoadGeo, 0.0f, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(folder.Exists("Temp.mvshp") && folder.Exists("Temp.mvshpphys"));
    ASSERT_NEAR(run.boat->GetSimCG()->y, kRoadCentreStarboard, 1e-5);
    run.Run(kRoadRestFrames);
    RecordProperty("heel", std::to_string(run.boat->RuntimeSimBoat()->angles[0]));
    EXPECT_NEAR(run.boat->RuntimeSimBoat()->angles[0], kRoadHeelStarboard, 0.2 * kRoadPi / 180);
}



// Five seconds at rest in an 8 m/s wind: the five senders into one sink.
TEST_F(DsgnRoadOracle, TheInstrumentsSentencesParseAndShowTheBoatsState) {
    ASSERT_EQ(std::system("test -x /usr/bin/gpsdecode"), 0) << "gpsdecode (Debian gpsd-clients) is missing";
    RoadRun run(folder, {8.0f, float(kRoadPi / 2), {}});
    run.Build(folder, false);
    RoadOpenSea ground;
    RoadGroundBelow(run, ground);
    run.Start();
    // The sounder's filter starts from 1,000 m: ten seconds bring it within 5 cm.
    run.Run(500);
    const int seconds = 5;
    RoadNmeaCapture capture;
    RoadCaptureNmea(run, seconds, capture);
    // At most one sentence of each kind per second of simulated time (the GPS adds its GSA and GSV).
    for (const char* kind : {"HDG", "DBT", "RMC", "VHW", "MWV"}) {
        EXPECT_GE(capture.counts[kind], seconds - 1) << kind;
        EXPECT_LE(capture.counts[kind], seconds) << kind;
    }
    EXPECT_EQ(capture.counts["GSV"], 3 * capture.counts["RMC"]);
    RoadExpectNmeaChecks(capture);

    std::string decoded;
    ASSERT_EQ(RunTool("/usr/bin/gpsdecode -d -D 4 2>&1", capture.sink.text, decoded), 0);
    EXPECT_EQ(decoded.find("bad checksum"), std::string::npos) << decoded.substr(0, 2000);
    EXPECT_NE(decoded.find("NMEA0183"), std::string::npos) << "gpsdecode took the input for NMEA";
}

// One log of the step's events: "s0".."s2" when a substep begins and the name of each watched frame as
// it moves (repeats of the last name dropped); "b" and "e" at the step's begin and end.
struct RoadStepLog {
    void Note(const std::string& event) {
        if (events.empty() || events.back() != event)
            events.push_back(event);
    }
    // Each substep's marker and the moves after it up to the jib's, which integrates last. (The next
    // substep begins with the boat's own BeginSubstep, which runs before the probe's and moves the
    // boat's centre of gravity.)
    std::vector<std::string> Substeps() const {
        std::vector<std::string> out;
        bool inside = false;
        for (const std::string& e : events) {
            if (e[0] == 's')
                inside = true;
            else if (e == "b" || e == "e")
                inside = false;
            if (inside)
                out.push_back(e);
            if (e == "jib")
                inside = false;
        }
        return out;
    }
    std::vector<std::string> events;
};

// A physics frame in the boat's tree that notes the scene's substep index at each of its substeps,
// and the step's begin and end.
class RoadProbe : public CSimPhysFrame {
public:
    RoadProbe(CPhysBoat* boat, CSimSceneImpl* scene, RoadStepLog& log)
        : CSimPhysFrame(boat->drivenFrame, boat, 0), sceneImpl(scene), log(log) {}
    void BeginSubstep() override { log.Note("s" + std::to_string(sceneImpl->GetSubstepIndex())); }
    void BeginStep(const SSimStep*) override { log.Note("b"); }
    void EndStep(const SSimStep*) override { log.Note("e"); }
    CSimSceneImpl* sceneImpl;
    RoadStepLog& log;
};

// A frame linked to the boat, the boom bracket and the jib: each tells it when it moves, which the
// integration of its physics does.
class RoadMoveWatch : public CSimFrame {
public:
    RoadMoveWatch(CSimManager* manager, RoadStepLog& log) : CSimFrame(GUID{}, manager, 0), log(log) {}
    void Watch(CSimFrame* frame, const char* name) {
        frame->AddLinkedFrame(this);
        watched.push_back({frame, name});
    }
    void Unwatch() {
        for (const auto& [frame, name] : watched)
            frame->RemoveLinkedFrame(this);
        watched.clear();
    }
    void OnLinkedFrameMoved(ISimFrame* moved) override {
        for (const auto& [frame, name] : watched)
            if (static_cast<ISimFrame*>(frame) == moved)
                log.Note(name);
    }
    RoadStepLog& log;
    std::vector<std::pair<CSimFrame*, std::string>> watched;
};

TEST_F(DsgnRoadOracle, EachFrameStepsTheBoatsTreeInThreeSubstepsIntegratingBoatBracketAndJib) {
    RoadRun run(folder, {8.0f, float(kRoadPi / 2), {}});
    run.Build(folder, false);
    RoadStepLog log;
    new RoadProbe(run.boat->PhysBoat(), run.holder.scene, log); // the boat's tree deletes it
    run.Start();
    run.SetSail(roadboat::kReach);
    run.Run(25); // the boom and the jib swing out: each moves in every substep
    CSimBoat* sim = run.boat->RuntimeSimBoat();
    RoadMoveWatch watch(run.holder.manager, log);
    watch.Watch(sim, "boat");
    watch.Watch(sim->mast->boomBracket, "bracket");
    watch.Watch(sim->jib, "jib");
    log.events.clear();
    run.Run(4);
    watch.Unwatch();
    std::vector<std::string> substep = {"boat", "bracket", "jib"};
    std::vector<std::string> expected;
    for (int frame = 0; frame < 4; ++frame)
        for (int k = 0; k < 3; ++k) {
            expected.push_back("s" + std::to_string(k));
            expected.insert(expected.end(), substep.begin(), substep.end());
        }
    std::string got, want;
    for (const std::string& e : log.Substeps())
        got += e + " ";
    for (const std::string& e : expected)
        want += e + " ";
    EXPECT_EQ(got, want);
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
