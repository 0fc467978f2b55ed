// The jib: furling, the bands' areas and centre, the foot's arc with and without a loaded sheet, the
// clew sheet point on the arc, the camber limit and the place on the stay.
#include "SimObj/Sails/JibFixture.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace jibtest;

class SimJibTest : public StartedLibrary {};

TEST_F(SimJibTest, FullyHoistedTheBandsKeepTheirFlatAreas) {
    JibBoat b;
    b.jib->SetHoist(1);
    EXPECT_EQ(b.jib->furledLength, 0.0f);
    EXPECT_NEAR(b.jib->area, b.jib->designArea, 1e-4f);
    EXPECT_NEAR(b.jib->area, 9.0f, 1e-3f);
    EXPECT_NEAR(b.jib->centreOfEffort.x, b.jib->designCentreOfEffort.x, 1e-3f);
    EXPECT_NEAR(b.jib->centreOfEffort.z, b.jib->designCentreOfEffort.z, 1e-3f);
    EXPECT_NEAR(b.jib->visibleWidth, 3.0f, 1e-4f);
    for (int32_t i = 0; i < kSailSegments; ++i)
        EXPECT_NEAR(b.jib->segments[i]->shapeArea, b.jib->segments[i]->area, 1e-4f) << i;
    EXPECT_EQ(b.jib->clewNow.x, -3.0f);
}

TEST_F(SimJibTest, FurledEveryBandIsRolledAway) {
    JibBoat b;
    b.jib->SetHoist(1);
    b.jib->SetHoist(0);
    EXPECT_FLOAT_EQ(b.jib->furledLength, 3.0f);
    EXPECT_EQ(b.jib->area, 0.0f);
    EXPECT_EQ(b.jib->centreOfEffort.x, 0.0f);
    EXPECT_EQ(b.jib->centreOfEffort.z, 0.0f);
    for (int32_t i = 0; i < kSailSegments; ++i) {
        EXPECT_EQ(b.jib->segments[i]->shapeArea, 0.0f) << i;
        EXPECT_EQ(b.jib->segments[i]->shapeChord, 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(b.jib->clewNow.x, 0.0f);
    // Half furled: the luff side is rolled away, so less than half the triangle is left.
    b.jib->SetHoist(0.5f);
    EXPECT_GT(b.jib->area, 0.5f);
    EXPECT_LT(b.jib->area, 9.0f / 2);
}

TEST_F(SimJibTest, WithoutALoadedSheetTheFootIsPracticallyStraight) {
    JibBoat b;
    // Rz 0: only the second foresheet or the self-tacking sheet count.
    CSimSheet* sheet = b.AddSheet(b.boat->CreateForeSheetP(GUID{}), {-2, 1, 0});
    b.jib->SetHoist(1);
    const SFloat3 before = sheet->points[0].position;
    b.jib->UpdateFootCurve();
    EXPECT_EQ(b.jib->curveStartAngle, kJibStraightStart);
    EXPECT_EQ(b.jib->curveArcAngle, kJibStraightArc);
    EXPECT_NEAR(b.jib->curveCirc, 3.0f * 6.2831853f / kJibStraightArc, 1.0f);
    EXPECT_NEAR(b.jib->curveRadius, b.jib->curveCirc / 6.2831853f, 1e-2f);
    EXPECT_EQ(sheet->points[0].position.x, before.x) << "the sheet is not moved";
    // Turned the other way the first foresheet is the loaded one.
    b.jib->rotation = 0.3f;
    b.jib->windAngleLagged = 0;
    b.jib->UpdateFootCurve();
    EXPECT_NEAR(b.jib->curveStartAngle, 0.7853982f, 1e-6f);
}

TEST_F(SimJibTest, NoWindWithASheetGivesAQuarterCircleFoot) {
    JibBoat b;
    CSimSheet* sheet = b.AddSheet(b.boat->CreateForeSheetS(GUID{}), {-2.5f, -0.8f, 0});
    b.jib->SetHoist(1);
    b.jib->windAngleLagged = 0;
    b.jib->UpdateFootCurve();
    EXPECT_NEAR(b.jib->curveStartAngle, 0.7853982f, 1e-6f);
    EXPECT_NEAR(b.jib->curveArcAngle, 1.5707963f, 1e-6f);
    // The visible foot is a quarter of the circle.
    EXPECT_NEAR(b.jib->curveCirc, 4 * 3.0f, 1e-4f);
    // The tack lies on the circle, and the sheet's clew point moved onto it.
    const SFloat2 c = b.jib->curveCenter;
    EXPECT_NEAR(std::hypot(c.x, c.y), b.jib->curveRadius, 1e-5f);
    const SFloat3 clew = sheet->points[0].position;
    EXPECT_NEAR(std::hypot(clew.x - c.x, clew.y - c.y), b.jib->curveRadius, 1e-4f);
    // The end of the quarter arc: on the chord through the tack, sqrt(2) radii away.
    EXPECT_NEAR(clew.x, -std::sqrt(2.0f) * b.jib->curveRadius, 1e-4f);
    EXPECT_NEAR(clew.y, 0.0f, 1e-4f);
    // Each band's attack offset adds the arc's depth over its chord to its camber.
    const float k = (b.jib->curveRadius + c.y) / (-2 * c.x);
    EXPECT_NEAR(b.jib->segments[2]->attackOffset,
                b.jib->Segment(2)->camberAngle + std::min(k * 0.5f * 1.6666666f, 0.5235988f), 1e-6f);
}

TEST_F(SimJibTest, TheCamberAngleIsLimitedToThirtyDegrees) {
    struct Case {
        float depth, angle;
    };
    // The lowest band's mean chord is 2.7 m: 0.3 / 2.7 x 0.8333 = 0.0926.
    const Case cases[] = {{0.0005f, 0}, {0.3f, 0.3f / 2.7f * 0.5f * 1.6666666f}, {5.0f, 0.5235988f}};
    for (const Case& c : cases) {
        JibBoat b;
        b.depth.depth = c.depth;
        b.jib->SetTemplate(b.vertices, b.outline);
        EXPECT_NEAR(b.jib->Segment(0)->meanChord, 2.7f, 1e-4f);
        EXPECT_NEAR(b.jib->Segment(0)->camberAngle, c.angle, 1e-5f) << c.depth;
        EXPECT_FLOAT_EQ(b.jib->segments[0]->frameZ, 0.6f) << "the band's middle";
    }
}

TEST_F(SimJibTest, TheJibSitsOnItsStayTurnedAboutIt) {
    JibBoat b;
    CSimRope* stay = b.boat->CreateJibStay(GUID{});
    stay->AddFixedPoint(b.boat.get(), {2, 0, 0.5f}, 1, -1);
    stay->AddFixedPoint(b.boat.get(), {0, 0, 8.5f}, 1, -1);
    b.jib->jibStay = stay;
    b.jib->SetPosZ0(1.0f);
    const SDouble4x4& m = *b.jib->GetEffectiveMatrix();
    const float len = std::sqrt(4.0f + 64.0f);
    EXPECT_NEAR(m.m[3][0], 2 - 2 / len, 1e-5);
    EXPECT_NEAR(m.m[3][2], 0.5f + 8 / len, 1e-5);
    // The jib's z axis (row 2) runs up the stay.
    EXPECT_NEAR(m.m[2][0], -2 / len, 1e-5);
    EXPECT_NEAR(m.m[2][2], 8 / len, 1e-5);
    b.jib->rotation = 0.4f;
    b.jib->MarkDirty();
    const SDouble4x4& turned = *b.jib->GetEffectiveMatrix();
    EXPECT_NEAR(turned.m[2][0], -2 / len, 1e-5) << "turning about the stay keeps the stay";
    EXPECT_NEAR(turned.m[0][1], std::sin(0.4), 1e-5);
}

} // namespace
