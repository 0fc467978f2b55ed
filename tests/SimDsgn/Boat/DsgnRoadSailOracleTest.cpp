// The road boat under sail: both sails hoisted, the sheets held at fixed lengths, the true wind abeam
// and the boat free to surge, heave, roll and pitch only (lock mask 0x1D: no sway, no yaw). The speed
// settles, from rest and from above alike; the forces balance; a stronger wind sails faster; a stiff
// main sheet holds the boom steady; and the instruments tell the same speed through the water and over
// the ground, and the apparent wind.
#include "SimDsgn/Boat/DsgnRoadRun.h"

#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysRope.h"
#include "SimObj/Rig/SimSpars.h"

#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace roadrun;

constexpr uint32_t kRoadSailLock = 0x1D;
constexpr int kRoadSailSeconds = 60; // the speed settles within some 30 s
constexpr int kRoadSailWindow = 20;  // s: the plateau's window at the end of a run

// What a run under sail shows at its end.
struct RoadSailEnd {
    double speed = 0;     // m/s ahead at the end
    double drift = 0;     // (largest - smallest) / mean speed over the last 20 s
    double summedX = 0;   // N: the boat's summed force ahead, level axes, mean of the last second
    double drive = 0;     // N: the sails' force ahead, level axes, mean of the last second
};

// A sail's summed force (its subtree, its own axes) turned into the boat's level axes: its x.
double RoadSailAhead(CSimPhysFrame* sail, CSimBoat* sim) {
    SFloat3 global, level;
    VecRotate_f3_d4x4(sail->forceRecord.Force(), *sail->forceRecord.frame->GetGlobalMatrix(), global);
    VecRotate_f3_d4x4(global, *sim->GetGlbToHorMatrix(), level);
    return level.x;
}

// Sets sail on the started boat, locked to surge, heave, roll and pitch, moving ahead at the speed.
void RoadSailSetOff(RoadRun& run, float startSpeed) {
    run.boat->SetSimLockMask(kRoadSailLock);
    run.SetSail(roadboat::kReach);
    run.boat->PhysBoat()->Velocity = {startSpeed, 0, 0}; // heading north: x ahead
}

// Sails the full boat in the wind abeam for the seconds, from the speed ahead given.
RoadSailEnd RoadSailRun(TempFolder& folder, float wind, float startSpeed, int seconds = kRoadSailSeconds) {
    RoadRun run(folder, {wind, float(kRoadPi / 2), {}});
    run.Build(folder);
    RoadSailSetOff(run, startSpeed);
    CPhysBoat* phys = run.boat->PhysBoat();
    CSimBoat* sim = run.boat->RuntimeSimBoat();
    CSimPhysFrame* sails[2] = {phys->Jib, phys->BoomBracket->Mainsail};
    RoadSailEnd end;
    double low = 1e9, high = -1e9, sum = 0;
    const int frames = seconds * 50, window = kRoadSailWindow * 50;
    for (int n = 0; n < frames; ++n) {
        run.Run(1);
        const double v = phys->Velocity.x;
        if (n >= frames - window) {
            low = std::min(low, v), high = std::max(high, v), sum += v;
        }
        if (n >= frames - 50) {
            SFloat3 level;
            VecRotate_f3_d4x4(phys->forceRecord.Force(), *sim->GetEffectiveMatrix(), level);
            end.summedX += level.x / 50;
            for (CSimPhysFrame* sail : sails)
                end.drive += RoadSailAhead(sail, sim) / 50;
        }
    }
    end.speed = phys->Velocity.x;
    end.drift = (high - low) / (sum / window);
    return end;
}

class DsgnRoadSailOracle : public StartedLibrary {
protected:
    TempFolder folder;
};

// The mainsail's hoist control reaches the sail through the boat's mainsail trim, which the boat applies
// at the begin of each step: the sail goes up (and its mass onto its bands, where the wind works) and
// comes down again.
TEST_F(DsgnRoadSailOracle, TheMainsailsHoistControlRaisesAndLowersItAtTheNextStep) {
    RoadRun run(folder, {8.0f, float(kRoadPi / 2), {}});
    run.Build(folder);
    auto* mainsail = static_cast<CPhysMainsail*>(run.boat->PhysBoat()->BoomBracket->Mainsail);
    CSimMainsail* sim = mainsail->SimMainsail;
    const auto onBands = [mainsail] {
        float m = 0;
        for (CPhysSailSegment* s : mainsail->Segments)
            m += s->massRecord.totalMass;
        return m;
    };
    run.Run(1);
    EXPECT_EQ(sim->hoisted, 0.0f);
    mainsail->OnHoistControl(1);
    EXPECT_EQ(sim->hoisted, 0.0f) << "the trim applies it at the next step";
    run.Run(1);
    EXPECT_EQ(sim->hoisted, 1.0f);
    EXPECT_GT(sim->area, 5.0f);
    EXPECT_NEAR(onBands(), roadboat::kMainsailMass, 1e-4f);
    mainsail->OnHoistControl(-1);
    run.Run(1);
    EXPECT_EQ(sim->hoisted, 0.0f);
    EXPECT_NEAR(onBands(), 0.0f, 1e-4f) << "a lowered sail keeps its mass on its own points";
}

// Measured (Release): 2.13518 m/s from rest and 2.13525 from 1.5 times that; the speed drifts by 4e-6
// of itself over the last 20 s; the summed force ahead is 0.04 N against the sails' 527 N.
TEST_F(DsgnRoadSailOracle, AbeamTheSpeedSettlesFromRestAndFromAboveWithTheForcesBalanced) {
    ROAD_RELEASE_ONLY();
    const RoadSailEnd fromRest = RoadSailRun(folder, 8, 0);
    RecordProperty("speed", std::to_string(fromRest.speed));
    RecordProperty("drift", std::to_string(fromRest.drift));
    RecordProperty("summedX", std::to_string(fromRest.summedX));
    RecordProperty("drive", std::to_string(fromRest.drive));
    ASSERT_GT(fromRest.speed, 0.5) << "the sails drive the boat";
    EXPECT_LT(fromRest.drift, 0.005) << fromRest.speed;
    EXPECT_GT(fromRest.drive, 0);
    EXPECT_LT(std::fabs(fromRest.summedX), 0.01 * fromRest.drive);

    TempFolder other;
    const RoadSailEnd fromAbove = RoadSailRun(other, 8, float(1.5 * fromRest.speed));
    RecordProperty("speedFromAbove", std::to_string(fromAbove.speed));
    EXPECT_LT(fromAbove.drift, 0.005) << fromAbove.speed;
    EXPECT_NEAR(fromAbove.speed, fromRest.speed, 0.01 * fromRest.speed);
}

// Measured (Release): 1.754, 2.135 and 2.641 m/s.
TEST_F(DsgnRoadSailOracle, AStrongerWindSailsFaster) {
    ROAD_RELEASE_ONLY();
    double last = 0;
    for (float wind : {6.0f, 8.0f, 10.0f}) {
        TempFolder own;
        const double speed = RoadSailRun(own, wind, 0).speed;
        RecordProperty("speed" + std::to_string(int(wind)), std::to_string(speed));
        EXPECT_GT(speed, last) << wind << " m/s";
        last = speed;
    }
}

// At the plateau: the log's speed through the water and the GPS's over the ground (flat water, no
// current) agree, and the wind sensor shows the true wind less the boat's velocity.
TEST_F(DsgnRoadSailOracle, AtThePlateauTheSentencesShowTheSpeedAndTheApparentWind) {
    ROAD_RELEASE_ONLY();
    RoadRun run(folder, {8.0f, float(kRoadPi / 2), {}});
    run.Build(folder, false);
    RoadOpenSea ground;
    RoadGroundBelow(run, ground);
    run.Start();
    RoadSailSetOff(run, 0);
    run.Run(kRoadSailSeconds * 50);
    ASSERT_GT(run.boat->PhysBoat()->Velocity.x, 0.5f) << "the sails drive the boat";
    RoadNmeaCapture capture;
    RoadCaptureNmea(run, 5, capture);
    EXPECT_GE(capture.counts["RMC"], 4);
    EXPECT_GE(capture.counts["VHW"], 4);
    EXPECT_GE(capture.counts["MWV"], 4);
    RoadExpectNmeaChecks(capture, "V\n");
}

// The boat's main sheet is stretchy; a stiff one (the rope's own stiffness, EFactor 1) against the
// light boom would ring from frame to frame at 50 Hz but for the inertia the taut sheet adds to the
// boom's swing. Measured (Release): over the last 10 s the boom does not move by 1e-5 rad from frame
// to frame; without the added inertia it reverses some 450 times there, by up to 0.0035 rad a frame.
TEST_F(DsgnRoadSailOracle, AStiffMainSheetHoldsTheBoomSteady) {
    ROAD_RELEASE_ONLY();
    RoadRun run(folder, {8.0f, float(kRoadPi / 2), {}});
    run.Build(folder);
    RoadSailSetOff(run, 0);
    CPhysBoat* phys = run.boat->PhysBoat();
    phys->Mainsheet->EFactor = 1.0f;
    const CSimBoomBracket* bracket = phys->BoomBracket->SimBracket;
    double previous = 0, largest = 0;
    const int frames = kRoadSailSeconds * 50;
    for (int n = 0; n < frames; ++n) {
        run.Run(1);
        const double rz = bracket->rz.current;
        if (n >= frames - 500)
            largest = std::max(largest, std::fabs(rz - previous));
        previous = rz;
    }
    RecordProperty("largestBoomStep", std::to_string(largest));
    EXPECT_GT(phys->BoomBracket->InertiaZExtra, 1.0f) << "the sheet holds the boom";
    EXPECT_LT(largest, 1e-4) << "the boom rings at " << previous << " rad";
    EXPECT_GT(phys->Velocity.x, 0.5f) << "the sails drive the boat";
}

} // namespace
