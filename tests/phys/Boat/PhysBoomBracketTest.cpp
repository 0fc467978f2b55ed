// The boom bracket's swing: the hard reset beyond the stop zone, the spring inside it, the limits a
// running backstay sets, and the relaxation weight.
#include "phys/Boat/RigFixture.h"

#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysSail.h"

#include "support/StartedLibrary.h"

#include "SimObj/Parts/SimDualBackstay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace rigtest;

class PhysBoomBracketTest : public StartedLibrary {};

TEST_F(PhysBoomBracketTest, ABoomFarPastALimitIsPutBackWithoutSpin) {
    struct Case {
        float start; // radians
        float expected;
        int32_t state;
    };
    const Case cases[] = {
        {1.0f + 15 * kDeg, 1.0f + kBracketStopReset, kBracketFarAbove},
        {-1.0f - 15 * kDeg, -1.0f - kBracketStopReset, kBracketFarBelow},
    };
    for (const Case& c : cases) {
        BracketRigBoat rig;
        rig.bracket->Boom->SetDimensions(3.0f, 0.04f, 0.06f, 0.04f, 0.06f, 10.0f, 1.0f);
        rig.boat.SetDt(0.02f);
        rig.bracket->SimBracket->SetRz(c.start, false);
        rig.bracket->Start(&rig.boat.step);
        rig.bracket->Omega = 2.0f;
        // One substep: the stop finds the boom beyond its zone and puts it back.
        rig.bracket->PrepareStepTree();
        rig.bracket->BeginStepTree(&rig.boat.step);
        rig.bracket->BeginSubstepTree();
        rig.bracket->AddForcesTree(&rig.boat.step);
        rig.bracket->SumForces();
        rig.bracket->Integrate(&rig.boat.step);
        EXPECT_EQ(rig.bracket->StopState, c.state) << c.start;
        EXPECT_NEAR(rig.bracket->SimBracket->rz.current, c.expected, 1e-6f) << c.start;
        EXPECT_NEAR(std::fabs(rig.bracket->SimBracket->rz.current) - 1.0f, 9.994f * kDeg, 1e-5f);
        EXPECT_EQ(rig.bracket->Omega, 0.0f);
        EXPECT_EQ(rig.bracket->RzStart, rig.bracket->SimBracket->rz.current);
    }
}

TEST_F(PhysBoomBracketTest, TheStopTorqueIsASpringWithDamping) {
    // 1000 I per radian; the damping term only inside the zone.
    EXPECT_FLOAT_EQ(CPhysBoomBracket::StopTorque(kBracketInUpperStop, -0.05f, 2.0f, 3.0f), 3000 * (-0.05f - 0.02f));
    EXPECT_FLOAT_EQ(CPhysBoomBracket::StopTorque(kBracketFarAbove, -kBracketStopReset, 2.0f, 3.0f),
                    -3000 * kBracketStopReset);
}

TEST_F(PhysBoomBracketTest, FreeWithinItsLimitsTheBracketIsNotPushed) {
    BracketRigBoat rig;
    rig.bracket->Boom->SetDimensions(3.0f, 0.04f, 0.06f, 0.04f, 0.06f, 10.0f, 1.0f);
    rig.bracket->SimBracket->SetRz(0.3f, false);
    rig.bracket->Start(&rig.boat.step);
    for (int i = 0; i < 20; ++i)
        rig.BracketFrame();
    EXPECT_EQ(rig.bracket->StopState, kBracketFree);
    EXPECT_NEAR(rig.bracket->SimBracket->rz.current, 0.3f, 1e-6f);
}

TEST_F(PhysBoomBracketTest, ASetUpBackstaySideStopsTheBoomAtNinetyFivePercentOfItsAngle) {
    BracketRigBoat rig(
        [](CSimBoat* sim) {
            CSimDualBackstay* backstay = sim->CreateDualBackstay(GUID{});
            backstay->SetSideBoatPos(0, {-3.0f, 0.5f, 0});
            backstay->SetSideBoatPos(1, {-3.0f, -0.8f, 0});
            backstay->AddMastPosition({0, 0, 8});
        },
        -3.0f, 3.0f);
    const float stopP = 0.95f * std::atan2(0.5f, 3.0f);
    CSimDualBackstay* sim = rig.boat.sim->dualBackstay;
    rig.bracket->Boom->SetDimensions(3.0f, 0.04f, 0.06f, 0.04f, 0.06f, 10.0f, 1.0f);
    const float angleP = sim->sideP.angle, angleS = sim->sideS.angle;
    float lo, hi;
    rig.bracket->GetRzLimits(lo, hi);
    EXPECT_FLOAT_EQ(lo, -3.0f) << "released sides do not limit";
    EXPECT_FLOAT_EQ(hi, 3.0f);
    sim->SetSideState(&sim->sideP, kBackstaySetUp);
    sim->SetSideState(&sim->sideS, kBackstayReleasing);
    rig.bracket->GetRzLimits(lo, hi);
    EXPECT_FLOAT_EQ(hi, 0.95f * angleP);
    EXPECT_FLOAT_EQ(lo, -0.95f * angleS);

    // With the bracket's own lower limit on the side's stop the boom sits between two springs: released
    // 3 degrees past the stop, it swings back and settles on it.
    rig.bracket->SimBracket->SetRzMin(stopP);
    rig.boat.SetDt(0.01f);
    rig.bracket->SimBracket->SetRz(0.95f * angleP + 3 * kDeg, false);
    rig.bracket->Start(&rig.boat.step);
    for (int i = 0; i < 400; ++i)
        rig.BracketFrame();
    EXPECT_NEAR(rig.bracket->SimBracket->rz.current, stopP, 2e-4f);
    EXPECT_NEAR(stopP, 0.95f * angleP, 1e-6f);
}

TEST_F(PhysBoomBracketTest, TheRelaxWeightFollowsTheFrameTime) {
    struct Case {
        float dt, relax;
    };
    const Case cases[] = {{0.01f, 0.25f}, {0.04f, 0.25f}, {0.05f, 0.2f}, {0.1f, 0.1f}, {0.0f, 0.25f}};
    BracketRigBoat rig;
    for (const Case& c : cases) {
        rig.boat.SetDt(c.dt);
        rig.bracket->BeginStep(&rig.boat.step);
        EXPECT_FLOAT_EQ(rig.bracket->Relax, c.relax) << c.dt;
        EXPECT_FLOAT_EQ(rig.bracket->RelaxRest, 1 - c.relax) << c.dt;
    }
}

TEST_F(PhysBoomBracketTest, TheBracketMakesTheMainsailPhysicsOnlyForAMainsail) {
    BracketRigBoat bare;
    EXPECT_EQ(bare.bracket->Mainsail, nullptr);
    ASSERT_EQ(bare.bracket->children.count, 1);
    EXPECT_EQ(bare.bracket->Child(0), bare.bracket->Boom);
    BracketRigBoat rigged([](CSimBoat* sim) { sim->mast->boomBracket->CreateMainsail(GUID{}); });
    ASSERT_NE(rigged.bracket->Mainsail, nullptr);
    EXPECT_NE(dynamic_cast<CPhysMainsail*>(rigged.bracket->Mainsail), nullptr);
    EXPECT_EQ(rigged.bracket->children.count, 2);
    const SPhysMainsailHooks saved = gPhysMainsailHooks;
    gPhysMainsailHooks.create = nullptr;
    BracketRigBoat unhooked([](CSimBoat* sim) { sim->mast->boomBracket->CreateMainsail(GUID{}); });
    EXPECT_EQ(unhooked.bracket->Mainsail, nullptr);
    gPhysMainsailHooks = saved;
}

TEST_F(PhysBoomBracketTest, TheMainsailHookMakesAndMovesTheSail) {
    static int follows = 0;
    const SPhysMainsailHooks saved = gPhysMainsailHooks;
    gPhysMainsailHooks.create = [](CPhysBoomBracket* bracket, CSimMainsail* sail) -> CSimPhysFrame* {
        return new CSimPhysFrame(sail, bracket, 0);
    };
    gPhysMainsailHooks.follow = [](CSimPhysFrame*) { ++follows; };
    {
        BracketRigBoat rig([](CSimBoat* sim) { sim->mast->boomBracket->CreateMainsail(GUID{}); });
        ASSERT_NE(rig.bracket->Mainsail, nullptr);
        follows = 0;
        rig.bracket->Start(&rig.boat.step);
        rig.BracketFrame();
        EXPECT_EQ(follows, 4) << "after BeginStep and after each substep";
    }
    gPhysMainsailHooks = saved;
}

} // namespace
