// The gennaker: tack on the pole or the bow, the pole run out with the hoist, the sheet's lead and
// the foot's chord, and the sheets drawn with the hoist.
#include "SimObj/Sails/DownwindFixture.h"

#include "SimObj/Ropes/SimRopeVisual.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace downwindtest;

class SimGennakerTest : public StartedLibrary {};

// The pole's run-out is twice the hoist, capped at 1: a quarter hoist gives 0.5 and a tack at 1 +
// 1.5 x 0.5 = 1.75 m, and from half hoist on it stays at 2.5 m. The case with hoist 0 must come
// last, because the checks after the loop read the lowered sail.
TEST_F(SimGennakerTest, HoistingToHalfRunsThePoleFullyOutAndTheTackRidesOnItsEnd) {
    DownwindBoat b;
    CSimGennakerPole* pole = b.boat->CreateGennakerPole(GUID{});
    pole->SetPosDelta({1.5f, 0, 0});
    pole->SetLen(1);
    b.ShapeGennaker();
    const struct {
        float hoist, posRel;
    } cases[] = {{0.25f, 0.5f}, {0.5f, 1}, {0.9f, 1}, {0, 0}};
    for (const auto& c : cases) {
        b.gennaker->SetHoist(c.hoist);
        EXPECT_EQ(pole->posRel, c.posRel) << c.hoist;
        EXPECT_NEAR(b.gennaker->tackPos.x, 1 + 1.5f * c.posRel, 1e-5f) << c.hoist;
        // Row 3 of the matrix holds the translation, so the sail's frame has to move with the
        // tack, not just the stored position.
        EXPECT_NEAR(b.InBoat(b.gennaker).m[3][0], 1 + 1.5f * c.posRel, 1e-5f);
    }
    // Lowered, the cloth gathers onto the pole end: the reef point is the frame's origin.
    EXPECT_NEAR(b.gennaker->reefPoint.x, 0, 1e-5f);
    EXPECT_NEAR(b.gennaker->reefPoint.z, 0, 1e-5f);
    EXPECT_NEAR(b.gennaker->lowerDistance, 1.05f * 10, 1e-4f);
}

TEST_F(SimGennakerTest, WithoutAPoleTheTackIsTheBoatPointAndTheLuffRunsToTheMast) {
    DownwindBoat b;
    b.ShapeGennaker();
    b.gennaker->SetHoist(1);
    const SDouble4x4 m = b.InBoat(b.gennaker);
    EXPECT_EQ(m.m[3][0], 3.0);
    const double luff = std::sqrt(9.0 + 100.0);
    // Row 2 is the frame's z axis, the unit vector from the tack (3, 0, 0) to the mast point (0,
    // 0, 10).
    EXPECT_NEAR(m.m[2][0], -3 / luff, 1e-6);
    EXPECT_NEAR(m.m[2][2], 10 / luff, 1e-6);
    EXPECT_NEAR(m.m[0][2], 3 / luff, 1e-6) << "x stays perpendicular to the luff in the x-z plane";
}

// s runs from 0 with the lead straight aft of the clew to 1 with it abeam or further forward; the
// wind angle gives a second weight w. For the lead (-3, 3) with no wind angle, s = 0.5 and w =
// 0.5, so the factor is 0.25, the chord lies midway between its limits and the clew is at x =
// -2.5.
TEST_F(SimGennakerTest, TheSheetsLeadSetsTheFootBetweenItsLongestAndShortestChord) {
    constexpr float kHalfPi = 1.5707964f;
    const struct {
        SFloat2 towards; // from the sheeted clew, gennaker frame
        float windAngle, s;
    } cases[] = {{{-4, 0}, 0, 0}, {{-4, 0}, kHalfPi, 0}, {{0, 3}, 0, 1}, {{2, 3}, kHalfPi, 1}, {{-3, 3}, 0, 0.5f}};
    for (const auto& c : cases) {
        DownwindBoat b;
        CSimSheet* sheet = b.boat->CreateGennakerSheetS(GUID{});
        b.ShapeGennaker();
        b.gennaker->SetHoist(1);
        const SFloat3 clew = b.gennaker->sheetedClew;
        // The sheet's far end is fixed to the boat, so the lead chosen in the gennaker's frame is
        // converted to boat coordinates first.
        b.AddSheet(sheet, b.gennaker,
                   b.BoatPoint(b.gennaker, {clew.x + c.towards.x, clew.y + c.towards.y, clew.z}));
        b.gennaker->windAngleLagged = c.windAngle;
        // UpdateSheets writes sheetedClew as well as reading it, so it is put back to the point
        // from which the lead was laid out.
        b.gennaker->sheetedClew = clew;
        b.gennaker->UpdateSheets();
        // w grows from 0.5 at wind angle 0 to 1 at a quarter turn and stays there beyond it,
        // whichever side the wind is on.
        const float w = 0.5f * std::min(std::fabs(c.windAngle), kHalfPi) / kHalfPi + 0.5f;
        EXPECT_NEAR(b.gennaker->sheetFactor, w * c.s, 1e-5f) << c.towards.x << " " << c.windAngle;
        const float chord = b.gennaker->maxFootChord - (b.gennaker->maxFootChord - b.gennaker->minFootChord) * c.s;
        EXPECT_NEAR(b.gennaker->footChordScale * b.gennaker->footWidth, chord, 1e-4f);
        EXPECT_NEAR(b.gennaker->sheetedClew.x, -5 * w, 1e-5f) << "the clew comes forward with the wind ahead";
        EXPECT_EQ(sheet->points[0].position.x, b.gennaker->sheetedClew.x);
    }
}

TEST_F(SimGennakerTest, WithoutALeadingSheetTheLeadIsTheBoatOrigin) {
    DownwindBoat b;
    CSimSheet* port = b.boat->CreateGennakerSheetP(GUID{});
    b.ShapeGennaker();
    b.gennaker->SetHoist(1);
    // The port sheet only counts while the sail is rotated to port; the boat origin lies aft of the
    // tack at (3, 0, 0).
    b.AddSheet(port, b.gennaker, b.BoatPoint(b.gennaker, {0, 8, 0}));
    b.gennaker->rotation = -0.1f;
    // The rotation was written straight to the field, so the matrix has to be marked for
    // rebuilding before it is used.
    b.gennaker->MarkDirty();
    // Beyond a quarter turn the wind weight is 1, which leaves the sheet factor equal to s alone.
    b.gennaker->windAngleLagged = 2;
    b.gennaker->sheetedClew = {-5, 0, 0};
    b.gennaker->UpdateSheets();
    // InBoat maps the sail's frame to the boat, so its inverse brings the boat's origin into the
    // frame where the clew is given.
    const SDouble4x4 m = b.InBoat(b.gennaker);
    SDouble4x4 inverse;
    MatrixInvert_d4x4(m, inverse);
    SFloat3 origin;
    VecTransform_f3_d4x4({0, 0, 0}, inverse, origin);
    const SFloat3 clew = {-5, 0, 0};
    const float alpha = AngleAbs_f2_f2(SFloat2{1, 0}, SFloat2{origin.x - clew.x, origin.y - clew.y});
    const float s = std::min(3.1415927f - alpha, 1.5707964f) / 1.5707964f;
    EXPECT_NEAR(b.gennaker->sheetFactor, s, 1e-4f);
}

// Alpha is the hoist over 0.2, capped at 1, so 0.1 gives 0.5. Hoists outside 0 to 1 are clamped
// before they are stored.
TEST_F(SimGennakerTest, SheetsAreDrawnFromAFifthOfTheHoistAndAnUnchangedHoistDoesNothing) {
    DownwindBoat b;
    CSimSheet* sheet = b.boat->CreateGennakerSheetP(GUID{});
    b.ShapeGennaker();
    ASSERT_NE(sheet->visual, nullptr);
    const struct {
        float hoist, stored, alpha;
    } cases[] = {{0.1f, 0.1f, 0.5f}, {-1, 0, 0}, {0.2f, 0.2f, 1}, {7, 1, 1}};
    for (const auto& c : cases) {
        b.gennaker->SetHoist(c.hoist);
        EXPECT_EQ(b.gennaker->hoisted, c.stored);
        EXPECT_NEAR(sheet->visual->alpha, c.alpha, 1e-6f) << c.hoist;
    }
    // The last case stored 7 as 1, so hoisting to 1 again is no change.
    const int updates = b.gennakerCloth->updates;
    b.gennaker->SetHoist(1);
    EXPECT_EQ(b.gennakerCloth->updates, updates) << "the same hoist reshapes nothing";
}

// ShapeGennaker is left out on purpose: with only the mast point and hoist set, the derived values
// must keep their zeros.
TEST_F(SimGennakerTest, NothingIsShapedBeforeTheClothIsBuilt) {
    DownwindBoat b;
    b.gennaker->SetMastPos({0, 0, 10});
    b.gennaker->SetHoist(0.5f);
    EXPECT_EQ(b.gennaker->lowerDistance, 0.0f);
    EXPECT_EQ(b.gennaker->area, 0.0f);
}

TEST_F(SimGennakerTest, AFootWithoutWidthOrDepthKeepsScaleOne) {
    DownwindBoat b;
    b.ShapeGennaker();
    b.gennakerCloth->depth = 0;
    // The depth changed after the first shaping, so the template is adopted again before hoisting.
    b.gennaker->AdoptTemplate(b.vertices);
    b.gennaker->SetHoist(1);
    EXPECT_EQ(b.gennaker->footDepthScale, 1.0f);
    for (int32_t i = 0; i < kSailSegments; ++i) {
        EXPECT_EQ(b.gennaker->Segment(i)->chordScale, 1.0f);
        EXPECT_EQ(b.gennaker->Segment(i)->attackOffset, 0.0f);
    }
}

} // namespace
