// Rope tension from stretch and the sheet's hauling, easing, holding and paying out.
#include "support/SailRig.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using sailrig::RigBoat;

class PhysRopeTest : public StartedLibrary {};

TEST_F(PhysRopeTest, BothStressBranchesMeetAtTheToeStrain) {
    const SRopeLaw law = {1.0f, 1.0f, 3.9e8f, 0.16f, 1e12f};
    const float e0 = 0.15f * 0.16f, K = 3.9e8f;
    EXPECT_NEAR(RopeStress(law, e0, 1.0f), 0.675f * K * e0, 0.675f * K * e0 * 1e-6f);
    EXPECT_NEAR(RopeStress(law, std::nextafter(e0, 0.0f), 1.0f), 0.675f * K * e0, 0.675f * K * e0 * 1e-5f);
    // The toe starts at 0.35 K; a short span is as stiff as 0.1 m of rope; the limit caps.
    EXPECT_NEAR(RopeStress(law, 1e-6f, 1.0f) / 1e-6f, 0.35f * K, 0.35f * K * 1e-3f);
    EXPECT_FLOAT_EQ(RopeStress(law, 0.01f, 0.01f), RopeStress(law, 0.01f, 0.1f));
    EXPECT_FLOAT_EQ(RopeStress({1.0f, 1.0f, 3.9e8f, 0.16f, 1.01e8f}, 0.9f, 1.0f), 1.01e8f);
}

TEST_F(PhysRopeTest, TheStiffnessFactorFollowsTheStep) {
    struct Case {
        float dt, eFactor, factor;
    };
    const Case cases[] = {{0.01f, 1.0f, 1.0f}, {0.02f, 1.0f, 1.0f}, {0.06f, 1.0f, 0.55f},
                          {0.1f, 1.0f, 0.1f},  {0.5f, 1.0f, 0.1f},  {0.02f, 1.5f, 1.0f},
                          {0.1f, 1.5f, 1.0f},  {0.1f, 2.0f, 1.6f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(RopeStiffnessFactor(c.dt, c.eFactor), c.factor, 1e-6f) << c.dt << " " << c.eFactor;
    }
}

// A sheet from the boat's (0, 0, 3) to (2, 0, 3) through (1, 0, 3): point 0 made fast, point 2 the hand.
class SheetTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        boat = std::make_unique<RigBoat>();
        simSheet = boat->sim->CreateMainSheet(GUID{});
        simSheet->length = 5;
        simSheet->AddFixedPoint(boat->sim.get(), {0, 0, 3}, 1, 0);
        simSheet->AddPoint(boat->sim.get(), {1, 0, 3}, 1);
        simSheet->AddPoint(boat->sim.get(), {2, 0, 3}, 1);
        simSheet->pulleyIndex = 1;
        simSheet->handIndex = 2;
        simSheet->UpdateLayout();
        sheet = new CPhysMainsheet(boat->phys.get(), simSheet);
    }
    void TearDown() override {
        boat.reset();
        StartedLibrary::TearDown();
    }
    float Len(int k) { return simSheet->points[k].len; }

    std::unique_ptr<RigBoat> boat;
    CSimSheet* simSheet = nullptr;
    CPhysMainsheet* sheet = nullptr;
};

TEST_F(SheetTest, HaulingMovesTheHandPointAndEverythingAfterIt) {
    ASSERT_NEAR(Len(2), 2.0f, 1e-5f);
    sheet->Haul(0.5f, false);
    EXPECT_NEAR(Len(1), 1.0f, 1e-5f);
    EXPECT_NEAR(Len(2), 2.5f, 1e-5f);
    // Easing stops at the rope's end.
    sheet->Haul(10.0f, false);
    EXPECT_NEAR(Len(2), 5.0f, 1e-5f);
    // Hauling in is limited to the slack plus the stretch that gives twice the pull limit.
    sheet->Haul(-10.0f, false);
    const float K = 3.9e8f, area = std::numbers::pi_v<float> * 0.01f * 0.01f;
    const float stretch = 2.0f * (2 * 700.0f / area) / K;
    EXPECT_NEAR(Len(2), 2.0f - stretch, 1e-5f);
}

TEST_F(SheetTest, SlackRulesOfHauling) {
    sheet->Haul(0.5f, false); // 0.5 m of slack at the hand
    sheet->Haul(0.3f, true);  // easing within the slack: nothing
    EXPECT_NEAR(Len(2), 2.5f, 1e-5f);
    sheet->Haul(0.8f, true); // only what goes beyond the slack
    EXPECT_NEAR(Len(2), 2.8f, 1e-5f);
    sheet->TakeUpSlackOnly = true;
    sheet->Haul(-2.0f, false); // takes up the 0.8 m of slack and no more
    EXPECT_NEAR(Len(2), 2.0f, 1e-5f);
    sheet->Haul(-0.1f, false); // no slack: nothing
    EXPECT_NEAR(Len(2), 2.0f, 1e-5f);
}

TEST_F(SheetTest, HoldModesAndPayingOut) {
    sheet->SetHaulMode(2); // the current mode: the points keep the flags the sim sheet gave them
    EXPECT_FALSE(simSheet->points[1].fixed);
    sheet->SetHaulMode(0);
    EXPECT_TRUE(simSheet->points[1].fixed);
    EXPECT_TRUE(simSheet->points[2].fixed);
    EXPECT_EQ(simSheet->points[2].fixedLength, -1);
    sheet->SetHaulMode(1);
    EXPECT_FALSE(simSheet->points[1].fixed);
    EXPECT_TRUE(simSheet->points[2].fixed);
    // The controller hauls only while the hand holds alone.
    sheet->OnHaulControl(0.25f);
    EXPECT_NEAR(Len(2), 2.25f, 1e-5f);

    // Paying out lets the hand point go and moves its slack through to the span after it.
    EXPECT_TRUE(sheet->PayOut(0.1f));
    EXPECT_EQ(sheet->HaulMode, 2);
    EXPECT_FALSE(simSheet->points[2].fixed);
    EXPECT_NEAR(Len(2), 2.15f, 1e-5f);
    EXPECT_TRUE(sheet->PayOut(1.0f));
    EXPECT_NEAR(Len(2), 2.0f, 1e-5f);
    EXPECT_FALSE(sheet->PayOut(1.0f)); // no slack left
    sheet->OnHaulControl(0.25f);       // mode 2: the controller does nothing
    EXPECT_NEAR(Len(2), 2.0f, 1e-5f);
    // A stretched hand span is laid out again.
    simSheet->points[2].len = 1.5f;
    EXPECT_FALSE(sheet->PayOut(0.1f));
    EXPECT_NEAR(Len(2), 2.0f, 1e-5f);
}

TEST_F(SheetTest, AHandIndexOutsideTheRopeLeavesTheSheetInert) {
    for (int32_t bad : {-7, 3, 1000}) {
        simSheet->handIndex = bad;
        simSheet->pulleyIndex = bad;
        sheet->Haul(-1.0f, false);
        sheet->Haul(1.0f, true);
        sheet->SetHaulMode(0);
        EXPECT_FALSE(sheet->PayOut(1.0f));
        EXPECT_FALSE(sheet->Pulls());
        sheet->SetHaulMode(2);
    }
    EXPECT_NEAR(Len(2), 2.0f, 1e-5f);
}

TEST_F(SheetTest, ASlackSpanHasNoTensionAndAStretchedOnePulls) {
    boat->PlaceHeld({0, 0, 0});
    sheet->SetHaulMode(0); // spans 0-1 and 1-2
    boat->RigFrame();
    EXPECT_EQ(sheet->Links[1].Tension, 0);
    EXPECT_EQ(sheet->Links[2].Tension, 0);
    // The first span 1 cm short of its chord pulls; the second keeps its length and stays slack.
    simSheet->points[1].len -= 0.01f;
    simSheet->points[2].len -= 0.01f;
    boat->RigFrame();
    const float area = std::numbers::pi_v<float> * 0.01f * 0.01f;
    EXPECT_NEAR(sheet->Links[1].Tension, area * RopeStress(sheet->Law(), 0.01f / 0.99f, 0.99f), 1.0f);
    EXPECT_EQ(sheet->Links[2].Tension, 0);
}

TEST_F(SheetTest, RopesWithoutTwoPointsAddNothing) {
    CSimSheet* empty = boat->sim->CreateForeSheetP(GUID{});
    auto* none = new CPhysForesheetP(boat->phys.get(), empty);
    boat->PlaceHeld({0, 0, 0});
    boat->RigFrame();
    EXPECT_EQ(none->Links.count, 0);
    for (float v : none->forceRecord.values)
        EXPECT_EQ(v, 0);
    empty->AddFixedPoint(boat->sim.get(), {0, 0, 1}, 1, 0);
    none->InsertPoint(0);
    boat->RigFrame();
    for (float v : none->forceRecord.values)
        EXPECT_EQ(v, 0);
}

TEST_F(SheetTest, InsertAndRemoveKeepTheLinksOnTheirPoints) {
    simSheet->InsertPoint(simSheet->points.count > 0 ? 1 : 0, boat->sim.get(), {0.5f, 0, 3}, 1);
    sheet->InsertPoint(1);
    ASSERT_EQ(sheet->Links.count, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(sheet->Links[k].Point, &simSheet->points[k]);
    EXPECT_EQ(sheet->Links[1].Force, &boat->phys->forceRecord);
    simSheet->RemovePoint(1);
    sheet->RemovePoint(1);
    ASSERT_EQ(sheet->Links.count, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(sheet->Links[k].Point, &simSheet->points[k]);
}

} // namespace
