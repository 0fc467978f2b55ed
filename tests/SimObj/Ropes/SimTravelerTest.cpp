// The traveler: its setters' clamps, the car and ellipse of a short loop, the tail's length, the
// block's orthonormal frame under the boom and the legs on boats without a single rudder; the sheet's
// point insert.
#include "SimObj/Ropes/BoatRigFixture.h"

#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

using rigtest::BoatRigFixture;

// Checks the traveler's geometry on the fixture's boat, from the setters through the car and the
// ellipse to the block's matrix. The first three tests read the laid-out values without a scene.
// The next four call StartTraveler first, and those about the block then turn the boom bracket or
// set up the rudder before they fetch the effective matrix and compare positions with it. The last
// test leaves the traveler aside and inserts a point in a sheet.
class SimTravelerTest : public BoatRigFixture {};

TEST_F(SimTravelerTest, SettersClampAndOnlyAChangeLaysTheTravelerOutAgain) {
    traveler->SetPos(-3);
    EXPECT_EQ(traveler->pos, 0.0f);
    traveler->SetPos(2);
    EXPECT_EQ(traveler->pos, 1.0f);
    traveler->SetPos(NAN);
    EXPECT_EQ(traveler->pos, 0.0f);
    traveler->SetBlockHeights(0, 0);
    EXPECT_EQ(traveler->blockHeightMin, 0.01f);
    EXPECT_EQ(traveler->blockHeightMax, 0.01f);
    // A maximum below the minimum is raised to it, so the pair (0.2, 0.1) ends as 0.2 and 0.2.
    traveler->SetBlockHeights(0.2f, 0.1f);
    EXPECT_EQ(traveler->blockHeightMin, 0.2f);
    EXPECT_EQ(traveler->blockHeightMax, 0.2f);
    traveler->SetLoopLen(-1);
    EXPECT_EQ(traveler->loopLen, 0.01f);
    // A changed value re-lays the car: spoil it and see whether it comes back.
    traveler->car = {9, 9, 9};
    // The position is already 0 from the NaN call above, so this call changes nothing and the
    // spoiled car must survive it.
    traveler->SetPos(0);
    EXPECT_EQ(traveler->car.x, 9.0f) << "the same position lays nothing out";
    traveler->SetPos(0.5f);
    EXPECT_NE(traveler->car.x, 9.0f);
}

TEST_F(SimTravelerTest, ALoopTooShortForTheDeckSpanPutsTheCarMidwayAndKeepsTheEllipseReal) {
    traveler->SetLoopLen(0.5f); // shorter than the 1 m between the deck blocks
    EXPECT_FLOAT_EQ(traveler->car.x, -2);
    EXPECT_FLOAT_EQ(traveler->car.y, 0);
    // Half the deck span squared is 0.25, so the 0.0001 on top leaves a semi-minor axis of 0.01 m:
    // flat, but never zero or the root of a negative number.
    EXPECT_FLOAT_EQ(traveler->semiMajor, std::sqrt(0.25f + 0.0001f));
    EXPECT_TRUE(std::isfinite(traveler->semiMinor));
    EXPECT_GT(traveler->semiMinor, 0.0f);
}

TEST_F(SimTravelerTest, TheCarMovesBetweenItsEndsAndTheBlockHeightsSetThem) {
    traveler->SetBlockHeights(0.05f, 0.3f);
    // The car end for a block height h lies where the loop's rest reaches the deck centre's way.
    const auto carDistance = [&](float h) {
        // Two legs rise from the deck blocks to height h, and the rest of the 3 m loop is halved
        // into two legs to the car. For h = 0.3 that gives (3 - 1.166) / 2 = 0.917 m a leg and a
        // car 0.769 m from the line between the blocks. The floor of 0.5, half the span, keeps the
        // root below real.
        const float s = std::max((3 - 2 * std::sqrt(h * h + 0.25f)) / 2, 0.5f);
        return std::sqrt(s * s - 0.25f);
    };
    EXPECT_FLOAT_EQ(traveler->carAtMax.x, -2 + carDistance(0.3f));
    EXPECT_FLOAT_EQ(traveler->carAtMin.x, -2 + carDistance(0.05f));
    traveler->SetPos(1);
    EXPECT_FLOAT_EQ(traveler->car.x, traveler->carAtMin.x);
}

TEST_F(SimTravelerTest, TheTailHoldsTheStraightDistanceFromPoint5AtStartAndAfterARelayout) {
    StartTraveler();
    ASSERT_EQ(traveler->PointCount(), 7);
    // The tail is worked out afresh at each call because SetPos and SetLoopLen move the car. Its
    // floor of 0.01 m holds even if the car meets the deck centre.
    const auto tail = [&]() { return std::max(VecDistance_f3(traveler->pDeckCenter, traveler->car), 0.01f); };
    // Point 5 ends the loop, so its length coordinate is the loop length and the tail is what
    // point 6 adds.
    EXPECT_FLOAT_EQ(traveler->points[5].len, 3.0f);
    EXPECT_FLOAT_EQ(traveler->points[6].len - traveler->points[5].len, tail());
    traveler->SetPos(0.9f);
    EXPECT_FLOAT_EQ(traveler->points[6].len - traveler->points[5].len, tail());
    traveler->UpdateLayout();
    EXPECT_FLOAT_EQ(traveler->points[6].len - traveler->points[5].len, tail());
    traveler->SetLoopLen(4);
    EXPECT_FLOAT_EQ(traveler->points[5].len, 4.0f);
    EXPECT_FLOAT_EQ(traveler->points[6].len - traveler->points[5].len, tail());
}

TEST_F(SimTravelerTest, TheBlockRidesTheEllipseUnderTheBoomWithAnOrthonormalFrame) {
    StartTraveler();
    for (float swing : {0.0f, 0.3f, -0.6f, 1.2f}) {
        // The limits are widened first so that the swings from -0.6 to 1.2 all lie within them.
        bracket->SetRzMin(-2);
        bracket->SetRzMax(2);
        bracket->SetRz(swing);
        const SDouble4x4& m = *traveler->GetEffectiveMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double dot = 0;
                for (int k = 0; k < 3; ++k)
                    dot += m.m[r][k] * m.m[c][k];
                // Rows 0 to 2 are the block's axes: a row with itself must give 1, two different
                // rows 0.
                EXPECT_NEAR(dot, r == c ? 1 : 0, 1e-6) << "swing " << swing << " rows " << r << ", " << c;
            }
        const SFloat3 block = {float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])};
        // The two deck blocks are the foci, so the distances to them add up to the major axis
        // wherever the block sits on the ellipse.
        const float foci = VecDistance_f3(block, traveler->pDeckP) + VecDistance_f3(block, traveler->pDeckS);
        EXPECT_NEAR(foci, 2 * traveler->semiMajor, 1e-3f * traveler->semiMajor) << "swing " << swing;
        // The z axis points at the boom.
        const SFloat3 boom = BoomPoint();
        SFloat3 up = {boom.x - block.x, boom.y - block.y, boom.z - block.z};
        up = VecNormalize_f3(up);
        // The dot product of two unit vectors reaches 1 only when they point the same way, so a
        // flipped axis fails too.
        EXPECT_NEAR(up.x * m.m[2][0] + up.y * m.m[2][1] + up.z * m.m[2][2], 1, 1e-5);
    }
}

TEST_F(SimTravelerTest, ATillerOutsideADeckBlockCarriesThatLegAndOneInsideLeavesBothAtTheBlock) {
    rudder->SetRzMax(1);
    rudder->SetRzMin(-1);
    StartTraveler();
    ASSERT_EQ(traveler->rudder, rudder);
    // The tiller runs from the rudder at x = -3 along its x axis through the bridle's plane x = -2.
    struct Case {
        float rz;
        bool carried;
    };
    // From x = -3 to the plane x = -2 the tiller runs 1 m, so it crosses at y = tan(rz). That is
    // 0.8 for the first case, outside the block at 0.5, and 0.2 for the second, inside it.
    for (const Case c : {Case{std::atan(0.8f), true}, Case{std::atan(0.2f), false}, Case{-std::atan(0.8f), true}}) {
        rudder->SetRz(c.rz);
        const SDouble4x4& m = *traveler->GetEffectiveMatrix();
        const SFloat3 block = {float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])};
        // A positive angle swings the tiller to +y and leg 3, a negative one to leg 2; 5 - leg
        // names the other.
        const int leg = c.rz > 0 ? 3 : 2, other = 5 - leg;
        const SFloat3& on = traveler->points[leg].position;
        if (c.carried) {
            EXPECT_NEAR(on.y, std::tan(c.rz), 1e-5) << c.rz;
            EXPECT_NEAR(on.z, 0.225f, 1e-5) << c.rz;
        } else {
            EXPECT_EQ(on.z, block.z) << c.rz;
        }
        EXPECT_EQ(traveler->points[other].position.z, block.z) << c.rz;
    }
}

TEST_F(SimTravelerTest, WithoutASingleRudderBothLegsMeetAtTheBlock) {
    // With two rudders on the hull there is no single tiller to follow, so the traveler takes
    // none.
    hull->CreateRudder(GUID{});
    StartTraveler();
    EXPECT_EQ(traveler->rudder, nullptr);
    const SDouble4x4& m = *traveler->GetEffectiveMatrix();
    for (int k : {2, 3}) {
        EXPECT_FLOAT_EQ(traveler->points[k].position.x, float(m.m[3][0])) << "leg " << k;
        EXPECT_FLOAT_EQ(traveler->points[k].position.z, float(m.m[3][2])) << "leg " << k;
    }
    traveler->Stop();
    EXPECT_EQ(traveler->PointCount(), 0);
    EXPECT_EQ(traveler->boom, nullptr);
    EXPECT_EQ(mast->linkedFrames.count, 0);
}

TEST_F(SimTravelerTest, ASheetsInsertedPointMovesOnlyTheIndicesFrom1On) {
    CSimSheet* sheet = boat->CreateMainSheet(GUID{});
    for (int k = 0; k < 4; ++k)
        sheet->AddPoint(boat, {float(k), 0, 0}, 1);
    sheet->handIndex = 0;
    sheet->pulleyIndex = 3;
    // This call takes no index: the point goes in at 1, so index 0 stays and 3 becomes 4.
    sheet->InsertPoint(boat, {0.5f, 0, 0}, 1);
    EXPECT_EQ(sheet->handIndex, 0);
    EXPECT_EQ(sheet->pulleyIndex, 4);
    EXPECT_EQ(sheet->points[1].position.x, 0.5f);
}

} // namespace
