// The backstay controls: the single backstay's clamped value, and the running backstay's sides: their
// trim, release and setting up.
#include "phys/Boat/PhysBackstay.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/RigFixture.h"

#include "support/StartedLibrary.h"

#include "Sim/Phys/SimControllers.h"
#include "SimObj/Sails/SimMainsailTuner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace rigtest;

// Drives the backstay controls of a small rigged boat and checks the values that reach the
// mainsail tuner. The single backstay adds each control change to its value and clamps the sum to
// 0 to 1. The running backstay has two sides, each with a value that moves towards a target, and a
// state in the simulation that decides whether its control is heard. Tests call the control
// handlers directly, then step the sides by hand or through the boat's update. The fixture fixes
// the step length, which sets how fast a side's value moves.
class PhysBackstaysTest : public StartedLibrary {};

TEST_F(PhysBackstaysTest, TheBackstayValueIsClampedAndTheTunerHearsOnlyOfChanges) {
    BracketRigBoat rig([](CSimBoat* sim) { sim->CreateBackstay(GUID{}); });
    CPhysBackstay* backstay = rig.phys->Backstay;
    CSimMainsailTuner* tuner = rig.phys->MainsailTuner;
    ASSERT_NE(backstay, nullptr);
    struct Case {
        float change, value;
    };
    // The changes add up from row to row, so the order matters: 0 + 0.4 = 0.4, then 1.3 is cut to
    // 1, then -2 is raised to 0, then 0.25.
    const Case cases[] = {{0.4f, 0.4f}, {0.9f, 1.0f}, {-3.0f, 0.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        CPhysBackstay::OnControl(backstay, backstay->Controller, c.change);
        EXPECT_EQ(backstay->Value, c.value) << c.change;
        EXPECT_EQ(tuner->backstay, c.value) << c.change;
    }
    // The tuner is set by hand to a value that differs from the backstay's 0.25, so passing on the
    // equal value would overwrite it and show.
    tuner->backstay = 0.7f;
    backstay->SetValue(0.25f);
    EXPECT_EQ(tuner->backstay, 0.7f) << "an equal value is not passed on";
}

TEST_F(PhysBackstaysTest, WithoutAMastTheBackstayKeepsItsValueAlone) {
    refboat::ReferenceBoat boat(refboat::Options{false, false, {0, 0, 0}, [](CSimBoat* sim) { sim->CreateBackstay(GUID{}); }});
    ASSERT_NE(boat.phys->Backstay, nullptr);
    EXPECT_EQ(boat.phys->MainsailTuner, nullptr);
    // There is no tuner to tell here, yet the value must still be clamped from 1.4 to 1.
    boat.phys->Backstay->SetValue(1.4f);
    EXPECT_EQ(boat.phys->Backstay->Value, 1.0f);
}

// A boat with a running backstay of two legs per side, both sides set up.
struct RunningBackstay {
    RunningBackstay()
        : rig([](CSimBoat* sim) {
              CSimDualBackstay* b = sim->CreateDualBackstay(GUID{});
              b->SetSideBoatPos(0, {-3.0f, 0.6f, 0.2f});
              b->SetSideBoatPos(1, {-3.0f, -0.6f, 0.2f});
              b->AddMastPosition({0, 0, 6});
              b->AddMastPosition({0, 0, 9});
          }) {
        sim = rig.boat.sim->dualBackstay;
        phys = rig.phys->DualBackstay;
        tuner = rig.phys->MainsailTuner;
        for (CSimDualBackstaySide* side : {&sim->sideP, &sim->sideS})
            for (int32_t i = 0; i < side->legs.count; ++i)
                side->legs[i].rope->UpdateLayout();
        sim->ResetRopes();
        // This step gives the decay factor used below: 1 - 0.02 x 4 = 0.92.
        rig.boat.SetDt(0.02f);
    }
    BracketRigBoat rig;
    CSimDualBackstay* sim;
    CPhysDualBackstay* phys;
    CSimMainsailTuner* tuner;
};

TEST_F(PhysBackstaysTest, TheSideTrimMovesTheValueOnlyWhileTheSideIsSetUp) {
    RunningBackstay r;
    ASSERT_NE(r.phys, nullptr);
    SBackstaySideControl* a = r.phys->SideA;
    EXPECT_EQ(a->Sign, -1);
    EXPECT_EQ(r.phys->SideB->Sign, 1);
    // A positive change eases the side.
    CPhysDualBackstay::OnSideControl(a, a->Controller, -0.6f);
    // The control moves three values together: the current one, the target that the update steers
    // to, and the one kept for the next set-up.
    EXPECT_FLOAT_EQ(a->Value, 0.6f);
    EXPECT_FLOAT_EQ(a->Target, 0.6f);
    EXPECT_FLOAT_EQ(a->SetValue, 0.6f);
    EXPECT_FLOAT_EQ(r.tuner->backstay, 0.6f);
    // 0.6 + 2.0 = 2.6, which is clamped to 1.
    CPhysDualBackstay::OnSideControl(a, a->Controller, -2.0f);
    EXPECT_EQ(a->Value, 1.0f);
    // The state is changed in the simulation alone, so the value stays at 1 and an accepted change
    // of 0.5 would show as 0.5.
    r.sim->SetSideState(&r.sim->sideP, kBackstaySettingUp);
    CPhysDualBackstay::OnSideControl(a, a->Controller, 0.5f);
    EXPECT_EQ(a->Value, 1.0f) << "ignored while the side moves";
}

TEST_F(PhysBackstaysTest, AReleasedSideDecaysToZeroAndStartsReleasing) {
    RunningBackstay r;
    SBackstaySideControl* a = r.phys->SideA;
    CPhysDualBackstay::OnSideControl(a, a->Controller, -0.8f);
    r.phys->SetSideUp(a, false);
    EXPECT_EQ(a->Target, kBackstayTargetReleased);
    EXPECT_EQ(a->Side->LegLength(0), a->Side->LegDistance(0));
    float previous = a->Value;
    int steps = 0;
    // From 0.8 the value is about 0.0105 after 52 steps and 0.0096 after 53, so the loop ends at
    // 53. The cap of 1000 stops the test from hanging if the side never leaves its state.
    while (r.sim->sideP.state == kBackstaySetUp && steps < 1000) {
        r.phys->UpdateSide(a, &r.rig.boat.step);
        ++steps;
        // The state is checked again because the last step snaps the value to 0, which does not
        // fit the decay formula.
        if (r.sim->sideP.state == kBackstaySetUp) {
            // v - (v - 0) x dt x 4 each step.
            EXPECT_NEAR(a->Value, previous * (1 - 0.02f * 4), 1e-6f) << steps;
            EXPECT_GT(a->Value, 0.0f);
        }
        previous = a->Value;
    }
    EXPECT_EQ(r.sim->sideP.state, kBackstayReleasing);
    EXPECT_EQ(a->Value, 0.0f);
    EXPECT_EQ(a->Target, 0.0f);
    EXPECT_EQ(r.tuner->backstay, 0.0f);
    EXPECT_EQ(a->SetValue, 0.8f) << "kept for the next set-up";
    // 0.8 x 0.92^n within 0.01 of 0.
    EXPECT_EQ(steps, int(std::ceil(std::log(0.01 / 0.8) / std::log(0.92))));
}

TEST_F(PhysBackstaysTest, SettingUpAReleasedSideStartsItWithItsLegsSlack) {
    RunningBackstay r;
    SBackstaySideControl* b = r.phys->SideB;
    b->SetValue = 0.5f;
    r.sim->SetSideState(&r.sim->sideS, kBackstayReleased);
    // Set to true beforehand, so that finding it false later proves that the set-up cleared it.
    r.sim->sideS.applied = true;
    r.phys->SetSideUp(b, false);
    EXPECT_EQ(r.sim->sideS.state, kBackstayReleased) << "releasing a released side does nothing";
    r.phys->SetSideUp(b, true);
    EXPECT_EQ(r.sim->sideS.state, kBackstaySettingUp);
    EXPECT_EQ(b->Target, 0.5f);
    EXPECT_FALSE(r.sim->sideS.applied);
    for (int32_t i = 0; i < r.sim->sideS.legs.count; ++i) {
        EXPECT_EQ(b->Side->LegLength(i), r.sim->sideS.legs[i].restLength);
        EXPECT_TRUE(r.sim->sideS.legs[i].rope->flags & kFrameVisible);
    }
    // Again while it moves: only the state is refreshed, and a release turns it round.
    r.phys->SetSideUp(b, true);
    EXPECT_EQ(r.sim->sideS.state, kBackstaySettingUp);
    // A side that is still moving starts releasing at once, whereas one that is set up first lets
    // its value decay.
    r.phys->SetSideUp(b, false);
    EXPECT_EQ(r.sim->sideS.state, kBackstayReleasing);
}

TEST_F(PhysBackstaysTest, TheBoatUpdatesBothSidesOncePerFrame) {
    RunningBackstay r;
    // Both values start at 0, so one step gives (1 - 0) x 0.02 x 4 = 0.08 for side A and half of
    // that for side B. A second update in the same frame would give more.
    r.phys->SideA->Target = 1.0f;
    r.phys->SideB->Target = 0.5f;
    r.rig.phys->Update(&r.rig.boat.step);
    EXPECT_NEAR(r.phys->SideA->Value, 0.08f, 1e-6f);
    EXPECT_NEAR(r.phys->SideB->Value, 0.04f, 1e-6f);
    // The side updated last (side P) gave the tuner its value.
    EXPECT_NEAR(r.tuner->backstay, 0.08f, 1e-6f);
}

} // namespace
