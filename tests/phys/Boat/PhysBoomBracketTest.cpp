// The boom bracket's swing: the hard reset beyond the stop zone, the spring inside it, the limits a
// running backstay sets, the relaxation weight, the mainsail following each swing, and the inertia a
// taut main sheet adds.
#include "phys/Boat/RigFixture.h"

#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"

#include "support/StartedLibrary.h"

#include "SimObj/Parts/SimDualBackstay.h"
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Ropes/SimSheet.h"

#include <gtest/gtest.h>

#include "foundation/maths/Vectors.h"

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
    gPhysMainsailHooks.follow = [](CSimPhysFrame*, const SSimStep*) { ++follows; };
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

double BracketGap(const SDouble3& a, const SDouble3& b) {
    return VecLength_d3({a.x - b.x, a.y - b.y, a.z - b.z});
}

// The cloth's camber depth, the same at every height.
class BracketSailDepth : public ISailTemplateDepth {
public:
    float GetDepthAtHeight(const CItemArray<SFloat3>&, float) override { return 0.2f; }
};
BracketSailDepth gBracketSailDepth;

// A bracket carrying a mainsail cut from a 2 m by 5 m cloth, its boat held in the water in a headwind
// of 6 m/s; the bracket swung out to `rz`.
struct BracketSailBoat {
    explicit BracketSailBoat(float rz)
        : rig([](CSimBoat* sim) {
              CSimMainsail* sail = sim->mast->boomBracket->CreateMainsail(GUID{});
              sail->height = 5;
              sail->footLength = 2;
              CItemArray<SFloat3> vertices, outline;
              for (SFloat3 p : {SFloat3{0, 0, 0}, {-2, 0, 0}, {-2, 0, 5}, {0, 0, 5}, {0, 0, 0}})
                  outline.Add(p);
              sail->templateDepth = &gBracketSailDepth;
              sail->SetTemplate(vertices, outline);
              sail->UpdateSegments();
          }) {
        sail = dynamic_cast<CPhysMainsail*>(rig.bracket->Mainsail);
        sail->OnHoistControl(1.0f);
        rig.bracket->SimBracket->SetRz(rz, false);
        rig.boat.Place(0.3f);
        rig.phys->blockMask = 0;
        CSimBoat* sim = rig.boat.sim.get();
        VecRotate_f3_d4x4({-6, 0, 0}, *sim->GetHorToGlbMatrix(), sim->windAtBoat);
    }
    BracketRigBoat rig;
    CPhysMainsail* sail = nullptr;
};

TEST_F(PhysBoomBracketTest, TheMainsailMeasuresItsFlowWhereTheSwingHasJustTakenIt) {
    BracketSailBoat b(0.4f);
    ASSERT_NE(b.sail, nullptr);
    b.rig.boat.Frame();
    // The next step opens with a swing of 0.8 rad to the other side.
    const SSimStep* step = &b.rig.boat.step;
    b.rig.phys->PrepareStepTree();
    b.rig.bracket->Omega = (-0.4f - b.rig.bracket->RzStart) * step->dtInverse;
    b.rig.phys->BeginStepTree(step);
    ASSERT_NEAR(b.rig.bracket->SimBracket->rz.current, -0.4f, 1e-5f);
    for (CPhysSailSegment* segment : b.sail->Segments) {
        SDouble3 now;
        VecTransform_f3_d4x4_d3(segment->ChordFront, *segment->SimSegment->GetGlobalMatrix(), now);
        EXPECT_NEAR(BracketGap(segment->Global[0], now), 0.0, 1e-6) << "the chord's front point at the new angle";
        EXPECT_GT(BracketGap(segment->Global[0], segment->GlobalStart[0]), 0.1) << "it moved with the boom";
    }
}

TEST_F(PhysBoomBracketTest, ABoomSweptAcrossTheWindTurnsTheMainsailsSides) {
    // The bracket turns only as the test sets it: without its lock bit it keeps the angle it is given
    // and lets the sail follow.
    BracketSailBoat b(0.5f);
    b.rig.bracket->blockMask &= ~kBlockMomentZ;
    CSimBoomBracket* bracket = b.rig.bracket->SimBracket;
    for (int i = 0; i < 50; ++i)
        b.rig.boat.Frame();
    const float first = b.sail->Segments[0]->SimSegment->twistSide;
    for (CPhysSailSegment* segment : b.sail->Segments)
        EXPECT_NEAR(segment->SimSegment->twistSide, first, 1e-6f);
    EXPECT_GT(std::fabs(first), 0.9f) << "the wind fills the sail from one side";
    for (int i = 1; i <= 50; ++i) {
        bracket->SetRz(0.5f - 0.02f * float(i), false);
        b.rig.boat.Frame();
    }
    for (int i = 0; i < 50; ++i)
        b.rig.boat.Frame();
    for (CPhysSailSegment* segment : b.sail->Segments)
        EXPECT_NEAR(segment->SimSegment->twistSide, -first, 0.1f) << "filled from the other side";
}

// Main sheets as boats rig them, boat coordinates with the boom's end 2.5 m aft of the bracket:
// made fast on the boom's end, or made fast on the deck and led up through a block on the boom; or a
// sheet that never reaches the boom. Each leads through a deck block to the hand.
enum BracketSheetLead { kBracketSheetFromBoom, kBracketSheetFromDeck, kBracketSheetOffBoom };

void BracketLeadSheet(CSimBoat* sim, BracketSheetLead lead) {
    CSimSheet* sheet = sim->mainSheet = sim->CreateMainSheet(GUID{});
    CSimFrame* boom = sim->mast->boomBracket->boom;
    sheet->length = 8;
    if (lead == kBracketSheetFromBoom)
        sheet->AddFixedPoint(boom, {-2.5f, 0, 0}, 1, 0);
    if (lead == kBracketSheetFromDeck) {
        sheet->AddFixedPoint(sim, {-2.6f, 0, -0.5f}, 1, 0);
        sheet->AddPoint(boom, {-2.3f, 0, 0}, 1);
    }
    if (lead == kBracketSheetOffBoom)
        sheet->AddFixedPoint(sim, {-2.6f, 0, -0.5f}, 1, 0);
    sheet->AddPoint(sim, {-2.0f, 0, -0.6f}, 1);
    sheet->AddPoint(sim, {-1.5f, 0, -0.6f}, 1);
    sheet->pulleyIndex = sheet->points.count - 2;
    sheet->handIndex = sheet->points.count - 1;
    sheet->UpdateLayout();
}

TEST_F(PhysBoomBracketTest, ATautMainSheetAddsItsInertiaToTheSwing) {
    struct Case {
        BracketSheetLead lead;
        int32_t boomPoint;
        bool taut;     // the rope up to the pulley shorter than its chain
        float expected; // kg m^2 added this substep
    };
    const Case cases[] = {
        {kBracketSheetFromBoom, 0, true, 0.001f + 40.0f},  {kBracketSheetFromBoom, 0, false, 0.001f},
        {kBracketSheetFromDeck, 1, true, 0.001f + 40.0f},  {kBracketSheetFromDeck, 1, false, 0.001f},
        {kBracketSheetOffBoom, -1, true, 0.001f},
    };
    for (const Case& c : cases) {
        BracketRigBoat rig([&](CSimBoat* sim) { BracketLeadSheet(sim, c.lead); });
        ASSERT_NE(rig.phys->Mainsheet, nullptr);
        CSimSheet* sheet = rig.boat.sim->mainSheet;
        EXPECT_EQ(rig.phys->Mainsheet->BoomPoint(rig.bracket->SimBracket->boom), c.boomPoint) << c.lead;
        rig.bracket->InertiaAddZ = 40.0f;
        // Held at the pulley and the hand, with the rope up to the pulley 10 % short or half again long.
        rig.phys->Mainsheet->SetHaulMode(0);
        sheet->SolveSegments();
        const int32_t p = sheet->pulleyIndex;
        const float chain = sheet->points[p].distSum - sheet->points[0].distSum;
        sheet->points[p].len = sheet->points[0].len + chain * (c.taut ? 0.9f : 1.5f);
        sheet->SolveSegments();
        rig.bracket->BeginSubstep();
        rig.bracket->AddForces(&rig.boat.step);
        EXPECT_FLOAT_EQ(rig.bracket->InertiaZExtra, c.expected) << c.lead << " taut " << c.taut;
    }
}

} // namespace
