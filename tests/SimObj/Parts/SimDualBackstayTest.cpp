// The running backstay: its legs ordered by height, the sides' angles, the legs' lengths between slack
// and taut step by step, and the hand-over of a side's geometry to the mainsail.
#include "SimObj/Parts/SimDualBackstay.h"

#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/SimBoat.h"

#include "Sim/Scene/SceneSupport.h"
#include "support/RunTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>

namespace {

// Takes a boat's running backstay through its side states and checks leg lengths, rope visibility
// and the geometry the mainsail receives. BackstayBoat builds the mast, boom bracket and mainsail
// before the backstay, then adds the boat points and mast heights. From there SetSideState forces
// a state, and Update moves the leg lengths towards their rest length or straight distance and,
// going by the boom's angle, hands one side's geometry to the sail. A last test compares the side
// angles with numpy.
class SimDualBackstayTest : public StartedLibrary {};
// Gives the test that runs Python a suite name of its own, by which a test filter can pick it or
// leave it out.
class SimDualBackstayOracle : public StartedLibrary {};

// A boat with a mast, a boom bracket with its mainsail, and a running backstay with legs to heights 5
// and 9 on both sides, every leg measured.
struct BackstayBoat {
    BackstayBoat() : boat(std::make_unique<CSimBoat>(nullptr, StrW(), StrW(), nullptr, RECT{})) {
        CSimMast* mast = boat->CreateMast(GUID{});
        bracket = mast->CreateBoomBracket(GUID{}, GUID{});
        mainsail = bracket->CreateMainsail(GUID{});
        // The sail's own shrouds differ from the backstay's points in the values read later, such
        // as x -0.5 against -3.0 and height 7 against 9, so a test can tell whose geometry is in
        // force.
        mainsail->SetShroudPositions2({-0.5f, 0.4f, 0}, {0, 0, 7});
        backstay = boat->CreateDualBackstay(GUID{});
        backstay->SetSideBoatPos(0, {-3.0f, 0.7f, 0.3f});
        backstay->SetSideBoatPos(1, {-3.0f, -0.7f, 0.3f});
        // Added high before low, but kept by height: leg 0 goes to 5 and leg 1 to 9.
        backstay->AddMastPosition({0, 0, 9});
        backstay->AddMastPosition({0, 0, 5});
        for (CSimDualBackstaySide* side : {&backstay->sideP, &backstay->sideS})
            for (int32_t i = 0; i < side->legs.count; ++i)
                side->legs[i].rope->UpdateLayout();
        step.dt = 0.05f;
        step.dtInverse = 20;
    }
    std::unique_ptr<CSimBoat> boat;
    CSimBoomBracket* bracket;
    CSimMainsail* mainsail;
    CSimDualBackstay* backstay;
    SSimStep step = {};
};

TEST_F(SimDualBackstayTest, MastPositionsAreKeptInHeightOrderWithTheirLegs) {
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    boat.CreateMast(GUID{});
    CSimDualBackstay* b = boat.CreateDualBackstay(GUID{});
    for (float z : {8.0f, 5.0f, 11.0f})
        b->AddMastPosition({0.1f, 0, z});
    ASSERT_EQ(b->mastPositions.count, 3);
    const float heights[3] = {5, 8, 11};
    for (CSimDualBackstaySide* side : {&b->sideP, &b->sideS}) {
        ASSERT_EQ(side->legs.count, 3);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(b->mastPositions[i].z, heights[i]);
            EXPECT_EQ(side->legs[i].rope->points[0].position.z, b->mastPositions[i].z) << i;
            EXPECT_EQ(side->legs[i].rope->points[0].frame, boat.mast);
            EXPECT_EQ(side->legs[i].rope->points[1].frame, &boat);
            EXPECT_FALSE(side->legs[i].rope->flags & kFrameVisible) << "unused until a side is set up";
        }
    }
    // Three mast positions with a leg on each of two sides make six ropes, all children of the
    // backstay.
    EXPECT_EQ(b->GetChildCount(), 6);
    // Takes out the middle height, 8, together with its leg on both sides; the leg to 11 moves
    // down to index 1.
    b->RemoveMastPosition(1);
    EXPECT_EQ(b->mastPositions.count, 2);
    EXPECT_EQ(b->sideP.legs[1].rope->points[0].position.z, 11.0f);
    EXPECT_EQ(b->GetChildCount(), 4);
}

TEST_F(SimDualBackstayTest, ASideGoesFromSetUpThroughReleasingToReleased) {
    BackstayBoat b;
    CSimDualBackstaySide& p = b.backstay->sideP;
    b.backstay->ResetRopes();
    EXPECT_EQ(p.state, kBackstaySetUp);
    EXPECT_EQ(p.LegLength(0), p.LegDistance(0));
    b.backstay->SetSideState(&p, kBackstayReleasing);
    // Each step closes 0.05 / 0.4 = 0.125 of the gap to the rest length. About half the gap is
    // still open after five steps, and the gap alone would never become zero, so the side has to
    // end the releasing itself.
    const float k = 0.05f / 0.4f;
    int steps = 0;
    // The bound of 200 steps keeps a side that never gets to released from hanging the test.
    while (p.state == kBackstayReleasing && steps < 200) {
        const float before = p.LegLength(1), rest = p.legs[1].restLength;
        b.backstay->Update(&b.step);
        ++steps;
        // The step that ends the releasing is left out, because it puts the leg at its rest length
        // instead of an eighth of the way there.
        if (p.state == kBackstayReleasing) {
            EXPECT_NEAR(p.LegLength(1), before + (rest - before) * k, 1e-4f) << steps;
        }
    }
    EXPECT_EQ(p.state, kBackstayReleased);
    EXPECT_GT(steps, 5);
    for (int32_t i = 0; i < p.legs.count; ++i) {
        EXPECT_EQ(p.LegLength(i), p.legs[i].restLength) << "a released leg hangs at its rest length";
        EXPECT_FALSE(p.legs[i].rope->flags & kFrameVisible);
    }
    EXPECT_EQ(b.backstay->sideS.state, kBackstaySetUp) << "the other side is left alone";
}

TEST_F(SimDualBackstayTest, SettingUpFollowsTheStraightDistanceWithAFactorOfAtMostNinetyPercent) {
    BackstayBoat b;
    CSimDualBackstaySide& s = b.backstay->sideS;
    b.backstay->ResetRopes();
    // Released first, so that the legs start at their rest length and there is slack to take in.
    b.backstay->SetSideState(&s, kBackstayReleased);
    b.backstay->SetSideState(&s, kBackstaySettingUp);
    b.step.dt = 0.5f; // dt / 0.4 would be 1.25
    const float before = s.LegLength(0), distance = s.LegDistance(0);
    // More than 1 % of slack is needed: the step closes 90 % of it, and the tenth that is left
    // must still exceed the 0.1 % at which a side counts as set up.
    ASSERT_GT(before, distance * 1.01f);
    b.backstay->Update(&b.step);
    EXPECT_NEAR(s.LegLength(0), before + (distance - before) * 0.9f, 1e-4f);
    EXPECT_EQ(s.state, kBackstaySettingUp);
    // Within 0.1 % of the straight distance: set up on the next step.
    for (int32_t i = 0; i < s.legs.count; ++i)
        s.SetLegLength(i, s.LegDistance(i) * 1.0009f);
    b.backstay->Update(&b.step);
    EXPECT_EQ(s.state, kBackstaySetUp);
    EXPECT_EQ(s.LegLength(0), s.LegDistance(0));
    ASSERT_NE(s.legs[0].rope->visual, nullptr);
    EXPECT_EQ(s.legs[0].rope->visual->alpha, 1.0f);
}

TEST_F(SimDualBackstayTest, TheSideTowardsTheBoomLendsItsGeometryOncePerChange) {
    BackstayBoat b;
    b.backstay->ResetRopes();
    CSimMainsail* sail = b.mainsail;
    // A positive boom angle chooses side P, whose boat point has the positive y; a negative one
    // chooses side S.
    b.bracket->SetRz(0.2f, false);
    b.backstay->Update(&b.step);
    EXPECT_EQ(sail->shroudPosCount, 2);
    EXPECT_EQ(sail->shroudPos[0].x, -3.0f);
    EXPECT_EQ(sail->shroudPos[0].y, 0.7f);
    EXPECT_EQ(sail->shroudPos[1].z, 9.0f) << "the highest mast position";
    EXPECT_TRUE(b.backstay->sideP.applied);

    // A marker: handing the geometry over again would bring back -3.0, so a zero that survives the
    // next step shows that nothing was written.
    sail->shroudPos[0] = {0, 0, 0};
    b.backstay->Update(&b.step);
    EXPECT_EQ(sail->shroudPos[0].x, 0.0f) << "not applied again";

    b.bracket->SetRz(-0.2f, false);
    b.backstay->Update(&b.step);
    // The marker is gone, so the sail was written again. S lies at y -0.7 and gives the same 0.7
    // as P would, so the applied flags below have to tell which side it came from.
    EXPECT_EQ(sail->shroudPos[0].y, 0.7f) << "side S with |y|";
    EXPECT_TRUE(b.backstay->sideS.applied);
    EXPECT_FALSE(b.backstay->sideP.applied);

    // A released side gives the mainsail its own shrouds back.
    b.backstay->SetSideState(&b.backstay->sideP, kBackstayReleased);
    b.bracket->SetRz(0.2f, false);
    b.backstay->Update(&b.step);
    EXPECT_EQ(sail->shroudPosCount, 2);
    EXPECT_EQ(sail->shroudPos[0].x, -0.5f);
    EXPECT_EQ(sail->shroudPos[1].z, 7.0f);
}

TEST_F(SimDualBackstayTest, SideStatesSetTheLegs) {
    BackstayBoat b;
    CSimDualBackstaySide& p = b.backstay->sideP;
    b.backstay->SetSideState(&p, kBackstaySetUp);
    // Set by hand, as no Update has run here, so that the release can be seen to clear it.
    p.applied = true;
    b.backstay->SetSideState(&p, kBackstayReleased);
    EXPECT_FALSE(p.applied);
    EXPECT_EQ(p.legs[0].rope->visual->alpha, 0.0f);
    EXPECT_EQ(p.LegLength(0), p.legs[0].restLength);
    // The rest length exceeds the straight distance: a released leg is slack, not stretched.
    EXPECT_GT(p.legs[0].restLength, p.LegDistance(0));
    // The visible flag and the alpha are separate: this change turns the flag back on, while the
    // alpha of 0 left by the release stays.
    b.backstay->SetSideState(&p, kBackstayReleasing);
    EXPECT_TRUE(p.legs[0].rope->flags & kFrameVisible);
    EXPECT_EQ(p.legs[0].rope->visual->alpha, 0.0f) << "releasing does not show it";
}

// The angle between the side's boat point (x, y) and (-1, 0).
const char* kBackstayAngleScript = R"(
import sys
import numpy as np
v = np.array([float(t) for t in sys.stdin.read().split()]).reshape(-1, 2)
for a in np.arctan2(np.abs(v[:, 1]), -v[:, 0]):
    print(repr(float(a)))
)";

TEST_F(SimDualBackstayOracle, SideAnglesMatchNumpysAtan2) {
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    CSimDualBackstay* b = boat.CreateDualBackstay(GUID{});
    std::mt19937 random(60);
    std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
    // About 0.165 rad and pi first.
    std::vector<SFloat3> points = {{-3, 0.5f, 0}, {3, 0, 0}};
    for (int i = 0; i < 200; ++i)
        points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    std::ostringstream input;
    // Nine significant digits bring a float through text unchanged, so numpy works on the same
    // values as the backstay.
    input.precision(9);
    for (const SFloat3& p : points)
        input << p.x << ' ' << p.y << '\n';
    std::istringstream out(RunPythonOracle(kBackstayAngleScript, input.str()));
    for (size_t i = 0; i < points.size(); ++i) {
        // Even points go to side 0 and odd ones to side 1; setting the point has to renew the
        // angle at once, as no step is run.
        b->SetSideBoatPos(int32_t(i & 1), points[i]);
        double expected = 0;
        // Stops when the script printed fewer angles than there are points, instead of comparing
        // with leftovers.
        ASSERT_TRUE(out >> expected);
        EXPECT_NEAR(b->Side(int32_t(i & 1))->angle, expected, 1e-6) << i;
    }
}

} // namespace
