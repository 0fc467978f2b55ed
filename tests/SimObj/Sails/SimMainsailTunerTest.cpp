// The mainsail tuner: one Apply from the trim controls to boom, mast, reef, twist and camber.
#include "SimObj/Sails/SimMainsailTuner.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"

#include "SimObj/Ropes/BoatRigFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

class SimMainsailTunerTest : public rigtest::BoatRigFixture {
protected:
    void SetUp() override {
        BoatRigFixture::SetUp();
        sail = bracket->CreateMainsail(GUID{});
        ASSERT_NE(sail, nullptr);
        sail->SetTwistAbsMax(0.3f);
        bracket->boom->SetRyMin(-0.5f);
        bracket->boom->SetRyMax(0.2f);
    }
    // A gaff on a bracket free between -1 and 1 whose top segment twists 0.2 to the other side.
    CSimGaff* GaffOnTwistedTop() {
        CSimGaff* gaff = mast->CreateGaff(GUID{});
        bracket->SetRzMax(1);
        bracket->SetRzMin(-1);
        sail->segments[4]->twist = 0.2f;
        sail->segments[4]->twistSide = -1;
        return gaff;
    }
    uint32_t Apply() {
        uint32_t mask = 0xDEAD;
        tuner.Apply(&mask);
        return mask;
    }
    CSimMainsail* sail = nullptr;
    CSimMainsailTuner tuner{nullptr};
};

} // namespace

TEST_F(SimMainsailTunerTest, ZeroControlsLowerTheSailAndFreeTheBoom) {
    tuner.SetMast(mast);
    EXPECT_EQ(Apply(), kTunerHoist | kTunerBoomRy | kTunerTwistAbs | kTunerCurvatureTop | kTunerCurvatureBottom);
    EXPECT_EQ(sail->hoisted, 0);
    EXPECT_FLOAT_EQ(bracket->boom->ry.current, 0.2f);
    EXPECT_EQ(mast->bending, 0);
    EXPECT_FLOAT_EQ(sail->twistAbs, 0.3f);
    EXPECT_EQ(sail->curvatureBottom, 1);
    EXPECT_EQ(sail->curvatureTop, 1);
    EXPECT_EQ(Apply(), 0u) << "unchanged inputs change nothing";
}

TEST_F(SimMainsailTunerTest, ABoomBelowItsMaximumTwistsLessAndBendsWithTheHoist) {
    tuner.SetMast(mast);
    tuner.SetHoist(0.5f);
    tuner.SetDownhaul(1);
    tuner.SetF_Downhaul_BoomRy(0.1f); // d = -0.1
    tuner.SetF_BoomRy_TwistAbs(1);
    tuner.SetF_BoomRy_MastBending(2);
    tuner.SetF_MastBending_CurvatureTop(1);
    tuner.SetCunningham(0.5f);
    tuner.SetF_Cunningham_CurvatureTop(0.2f);
    tuner.SetOuthaul(0.25f);
    Apply();
    EXPECT_FLOAT_EQ(sail->hoisted, 0.5f);
    EXPECT_NEAR(bracket->boom->ry.current, 0.1f, 1e-6);
    EXPECT_NEAR(mast->bending, 2 * 0.5f * 0.1f, 1e-6);
    EXPECT_NEAR(sail->twistAbs, 0.3f - 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(sail->curvatureBottom, 0.75f);
    EXPECT_NEAR(sail->curvatureTop, 1 - 0.1f - 0.1f, 1e-6);
}

TEST_F(SimMainsailTunerTest, ASailThatCannotReefStaysHoisted) {
    tuner.SetMast(mast);
    sail->canReef = false;
    tuner.SetHoist(0.2f);
    EXPECT_EQ(Apply() & kTunerHoist, 0u);
    EXPECT_EQ(sail->hoisted, 1);
}

TEST_F(SimMainsailTunerTest, WithoutAMastNothingMoves) {
    tuner.SetBackstay(1);
    tuner.SetF_Backstay_MastBending(1);
    EXPECT_EQ(Apply(), 0u);
    EXPECT_EQ(sail->hoisted, 1);
    EXPECT_EQ(mast->bending, 0);
}

TEST(SimMainsailTuner, SettersStoreAndGettersAnswerInTableOrder) {
    CSimMainsailTuner tuner(nullptr);
    CSimMainsailTuner& t = tuner;
    const float values[13] = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13}; // stored unchecked
    t.SetF_Backstay_MastBending(values[0]);
    t.SetF_BoomMy_BoomRy(values[1]);
    t.SetF_BoomRy_MastBending(values[2]);
    t.SetF_BoomRy_TwistAbs(values[3]);
    t.SetF_Cunningham_CurvatureTop(values[4]);
    t.SetF_Downhaul_BoomRy(values[5]);
    t.SetF_MastBending_CurvatureTop(values[6]);
    t.SetBackstay(values[7]);
    t.SetBoomMy(values[8]);
    t.SetCunningham(values[9]);
    t.SetDownhaul(values[10]);
    t.SetHoist(values[11]);
    t.SetOuthaul(values[12]);
    const float got[13] = {t.GetF_Backstay_MastBending(), t.GetF_BoomMy_BoomRy(), t.GetF_BoomRy_MastBending(),
                           t.GetF_BoomRy_TwistAbs(), t.GetF_Cunningham_CurvatureTop(), t.GetF_Downhaul_BoomRy(),
                           t.GetF_MastBending_CurvatureTop(), t.GetBackstay(), t.GetBoomMy(), t.GetCunningham(),
                           t.GetDownhaul(), t.GetHoist(), t.GetOuthaul()};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(got[i], values[i]) << i;
}

// The mast stands at z = 0.5 on the boat; a shroud from the deck at (-1, 1, 0) to the mast at 6.5 m
// crosses the gaff's height of 3 m (mast coordinates) at y = 1 - 3.5 / 6.5, x = -1 + 3.5 / 6.5: the gaff
// at the mast axis meets it at 45 degrees.
TEST_F(SimMainsailTunerTest, TheShroudsStopTheGaff) {
    CSimGaff* gaff = mast->CreateGaff(GUID{});
    ASSERT_NE(gaff, nullptr);
    Place(gaff, 0, 0, 3);
    gaff->SetRz(3);
    EXPECT_FLOAT_EQ(gaff->rz, 3) << "no shrouds: free within pi";
    sail->SetShroudPositions2({-1, 1, 0}, {0, 0, 6});
    gaff->SetRz(3);
    EXPECT_NEAR(gaff->rz, std::numbers::pi / 4, 1e-5);
    gaff->SetRz(-3);
    EXPECT_NEAR(gaff->rz, -std::numbers::pi / 4, 1e-5);
    // A third shroud point nearer the gaff narrows the limit.
    sail->SetShroudPositions3({-1, 1, 0}, {0, 0, 6}, {-0.2f, 0.1f, 2.5f});
    gaff->SetRz(3);
    EXPECT_LT(gaff->rz, std::numbers::pi / 4 - 0.01);
}

TEST_F(SimMainsailTunerTest, TheBracketSwingsTheGaffWithTheTopSegmentsTwist) {
    CSimGaff* gaff = GaffOnTwistedTop();
    ASSERT_NE(gaff, nullptr);
    bracket->SetRz(0.5f);
    EXPECT_FLOAT_EQ(gaff->rz, 0.5f - 0.2f);
}

TEST_F(SimMainsailTunerTest, ALimitThatMovesTheBracketSwingsTheGaffWithIt) {
    CSimGaff* gaff = GaffOnTwistedTop();
    ASSERT_NE(gaff, nullptr);
    bracket->SetRz(0.8f);
    ASSERT_FLOAT_EQ(gaff->rz, 0.6f);
    struct Case {
        bool max;
        float limit, bracketRz, otherLimit;
    } cases[] = {
        {true, 0.5f, 0.5f, -1},     // a lower maximum pulls the boom in
        {false, 0.7f, 0.7f, 0.7f},  // a minimum above the maximum raises both and pushes the boom out
        {false, -0.3f, 0.7f, 0.7f}, // a limit that leaves the boom inside moves nothing
    };
    for (const Case& c : cases) {
        gaff->GetEffectiveMatrix();
        if (c.max)
            bracket->SetRzMax(c.limit);
        else
            bracket->SetRzMin(c.limit);
        EXPECT_FLOAT_EQ(bracket->rz.current, c.bracketRz) << c.limit;
        EXPECT_FLOAT_EQ(c.max ? bracket->rz.min : bracket->rz.max, c.otherLimit) << c.limit;
        EXPECT_FLOAT_EQ(gaff->rz, c.bracketRz - 0.2f) << c.limit;
        EXPECT_NEAR(gaff->GetEffectiveMatrix()->m[0][0], std::cos(c.bracketRz - 0.2f), 1e-6) << c.limit;
    }
}
