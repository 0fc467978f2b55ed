// The spinnaker: frame on the rig, gathering, fill stages, sheets and foot, bands and the gybe mirror.
#include "SimObj/Sails/DownwindFixture.h"

#include "SimObj/Ropes/SimRopeVisual.h"
#include "support/StartedLibrary.h"

#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace downwindtest;

class SimSpinnakerTest : public StartedLibrary {};

TEST_F(SimSpinnakerTest, TheFrameStandsOnThePoleEndWithItsLuffToTheHalyardPoint) {
    DownwindBoat b;
    b.ShapeSpinnaker();
    const SDouble4x4 m = b.InBoat(b.spinnaker);
    EXPECT_NEAR(m.m[3][0], 2, 1e-9);
    // z along the luff from the pole end (2, 0, 0) to the mast at 10 m; x horizontal.
    const double luff = std::sqrt(4.0 + 100.0);
    EXPECT_NEAR(m.m[2][0], -2 / luff, 1e-6);
    EXPECT_NEAR(m.m[2][2], 10 / luff, 1e-6);
    EXPECT_NEAR(m.m[0][2], 2 / luff, 1e-6) << "x is square to the luff in the pole's x-z plane";
    EXPECT_NEAR(m.m[0][1], 0, 1e-9);
    // The physics' rotation turns the sail about that luff.
    b.spinnaker->rotation = 0.4f;
    b.spinnaker->MarkDirty();
    const SDouble4x4 r = b.InBoat(b.spinnaker);
    EXPECT_NEAR(r.m[2][0], -2 / luff, 1e-6);
    EXPECT_NEAR(r.m[0][0] * m.m[0][0] + r.m[0][1] * m.m[0][1] + r.m[0][2] * m.m[0][2], std::cos(0.4), 1e-6);
}

TEST_F(SimSpinnakerTest, HalfHoistedTheClothIsGatheredHalfwayAndAQuarterMore) {
    DownwindBoat b;
    b.ShapeSpinnaker();
    // The reef point on the tack: the head is 10 m from it.
    b.spinnaker->SetBoatReefPos(b.BoatPoint(b.spinnaker, {0, 0, 0}));
    b.spinnaker->SetHoist(0.5f);
    EXPECT_NEAR(b.spinnaker->lowerDistance, 5.25f, 1e-4f);
    EXPECT_NEAR(b.spinnaker->Segment(1)->bandCentre, 3, 1e-6f);
    EXPECT_EQ(b.spinnaker->Segment(1)->frameZ, 0.0f) << "a band centred 3 m up comes down to the tack";
    EXPECT_NEAR(b.spinnaker->Segment(4)->frameZ, 9 - 5.25f, 1e-4f);
    b.spinnaker->SetHoist(1);
    EXPECT_EQ(b.spinnaker->lowerDistance, 0.0f);
    EXPECT_NEAR(b.spinnaker->area, b.spinnaker->designArea, 1e-3f);
    EXPECT_NEAR(b.spinnaker->designArea, 25.0f, 1e-3f);
    b.spinnaker->SetHoist(0);
    EXPECT_NEAR(b.spinnaker->area, 0.0f, 1e-6f) << "all the cloth lies on the stowing point";
    EXPECT_NEAR(b.spinnaker->tack.x, 0.0f, 1e-6f);
}

TEST_F(SimSpinnakerTest, TheFillAnimatesInThreeStages) {
    DownwindBoat b;
    b.ShapeSpinnaker();
    const struct {
        float level, fill, high, full;
    } cases[] = {{0.35f, 0.5f, 0, 0}, {0.75f, 1, 0.5f, 0}, {0.85f, 1, 1, 0.5f}, {0.95f, 1, 1, 1}};
    for (const auto& c : cases) {
        CSimDownwindSegment* s = b.spinnaker->Segment(2);
        s->fillLevel = s->fillTarget = c.level;
        SSimStep step{};
        step.dt = 0.02f;
        b.spinnaker->Update(&step);
        EXPECT_NEAR(s->fill, c.fill, 1e-5f) << c.level;
        EXPECT_NEAR(s->fillHigh, c.high, 1e-5f) << c.level;
        EXPECT_NEAR(s->fillFull, c.full, 1e-5f) << c.level;
    }
    // The level follows its target by 2 dt of the difference; the side by 4 dt.
    CSimDownwindSegment* s = b.spinnaker->Segment(0);
    s->fillTarget = 1;
    s->sideTarget = -1;
    SSimStep step{};
    step.dt = 0.1f;
    b.spinnaker->Update(&step);
    EXPECT_NEAR(s->fillLevel, 0.2f, 1e-6f);
    EXPECT_NEAR(s->side, 1 - 0.4f * 2, 1e-6f);
}

struct SheetCase {
    int32_t side;    // the pole's
    SFloat3 lead;    // spinnaker frame
    float windAngle; // lagged
    float w1, w2;
};

TEST_F(SimSpinnakerTest, TheClewSheetsLeadAndTheWindSetTheSheetFactor) {
    constexpr float kHalfPi = 1.5707964f;
    const SheetCase cases[] = {
        {1, {5, 0, 0}, 0, 0, 0.5f * (1 + 1)},           // along +x from the pole root: trimmed in
        {1, {-2, 8, 0}, -3 * kHalfPi / 2, 1, 0.5f + 0.5f * 0.5f}, // the wind taken from the other side
        {1, {2, 8, 0}, 0, 0.8440417f, 1},
        {0, {2, 8, 0}, 0, 1, 0.5f},                     // wind ahead: w2 0.5
        {0, {2, 8, 0}, 2.0f, 1, 1},                     // wind abeam or aft: 1
        {0, {-30, 0, 0}, 0, 0, 0.5f},
    };
    for (const SheetCase& c : cases) {
        DownwindBoat b;
        b.pole->side = c.side;
        CSimSheet* clewSheet = b.boat->CreateSpinnakerSheetP(GUID{});
        CSimSheet* guy = b.boat->CreateSpinnakerSheetS(GUID{});
        if (c.side == 0)
            std::swap(clewSheet, guy);
        b.ShapeSpinnaker();
        // The lead is given in the spinnaker frame, less the pole's reach along x.
        const float x = b.pole->poleEnd.x * b.spinnaker->direction;
        b.AddSheet(clewSheet, b.spinnaker, b.BoatPoint(b.spinnaker, {c.lead.x - x, c.lead.y, c.lead.z}));
        b.AddSheet(guy, b.spinnaker, {0, 0, 0});
        b.spinnaker->windAngleLagged = c.windAngle;
        b.spinnaker->UpdateSheets();
        EXPECT_NEAR(b.spinnaker->sheetFactor, c.w1 * c.w2, 1e-5f) << c.side << " " << c.lead.x;
        const float chord =
            b.spinnaker->maxFootChord - c.w1 * (b.spinnaker->maxFootChord - b.spinnaker->minFootChord);
        EXPECT_NEAR(b.spinnaker->footChordScale * b.spinnaker->footWidth, chord, 1e-4f);
        if (c.w1 == 0)
            for (int32_t i = 0; i < kSailSegments; ++i) {
                const CSimDownwindSegment& s = *b.spinnaker->Segment(i);
                EXPECT_NEAR(s.chordScale * s.meanChord, s.maxChord, 1e-4f) << i;
            }
        // The sheets' sail ends: the clew sheet at the trimmed clew, the guy at the tack.
        EXPECT_EQ(clewSheet->points[0].position.x, b.spinnaker->sheetedClew.x);
        EXPECT_EQ(guy->points[0].position.x, b.spinnaker->tack.x);
    }
}

// A pole's gybe swings its end over by the set sail's foot (to where the clew was) and turns the sail
// towards the halyard point on the mast: both come from the sail every step. Broke: never set, the
// chord was 0 and a gybe left the pole where it stood.
TEST_F(SimSpinnakerTest, TheSetSailGivesThePolesGybeItsFootAndHalyardPoint) {
    for (const int32_t side : {0, 1}) {
        DownwindBoat b;
        b.pole->side = side;
        b.ShapeSpinnaker();
        b.spinnaker->SetHoist(1);
        b.spinnaker->UpdateSheets();
        const SFloat3& clew = b.spinnaker->sheetedClew;
        const SFloat3& tack = b.spinnaker->tack;
        const SFloat3 foot = {clew.x - tack.x, clew.y - tack.y, clew.z - tack.z};
        EXPECT_GT(VecLength_f3(foot), 1.0f) << side;
        for (const SFloat3* chord : {&b.spinnaker->gybeChord, &b.spinnaker->poleChord}) {
            EXPECT_FLOAT_EQ(chord->x, foot.x) << side;
            EXPECT_FLOAT_EQ(chord->y, foot.y) << side;
            EXPECT_FLOAT_EQ(chord->z, foot.z) << side;
        }
        // The unbent mast leaves the halyard point where the design put it, in the mast's axes.
        EXPECT_FLOAT_EQ(b.spinnaker->gybePoint.z, 10.0f) << side;
        EXPECT_FLOAT_EQ(b.spinnaker->gybePoint.x, 0.0f) << side;
    }
}

TEST_F(SimSpinnakerTest, WithoutAClewSheetTheClewLeadsAlongTheTemplateClew) {
    DownwindBoat b;
    b.pole->side = 1;
    b.ShapeSpinnaker();
    b.spinnaker->UpdateSheets();
    // The template clew lies straight aft: alpha pi, fully eased.
    EXPECT_NEAR(b.spinnaker->sheetFactor, 1.0f * (0.5f + 0.5f * 1), 1e-5f);
    EXPECT_TRUE(std::isfinite(b.spinnaker->footChordScale));
}

TEST_F(SimSpinnakerTest, TheSheetsAreDrawnFromAFifthOfTheHoist) {
    DownwindBoat b;
    CSimSheet* port = b.boat->CreateSpinnakerSheetP(GUID{});
    CSimSheet* starboard = b.boat->CreateSpinnakerSheetS(GUID{});
    b.ShapeSpinnaker();
    ASSERT_NE(port->visual, nullptr);
    const struct {
        float hoist, alpha;
    } cases[] = {{0.5f, 1}, {0, 0}, {0.1f, 0.5f}, {0.2f, 1}};
    for (const auto& c : cases) {
        b.spinnaker->SetHoist(c.hoist);
        EXPECT_NEAR(port->visual->alpha, c.alpha, 1e-6f) << c.hoist;
        EXPECT_NEAR(starboard->visual->alpha, c.alpha, 1e-6f) << c.hoist;
    }
}

TEST_F(SimSpinnakerTest, AThreePointBandGetsOneTriangleListedBothWays) {
    DownwindBoat b;
    CItemArray<SFloat3> band, vertices;
    for (SFloat3 p : {SFloat3{0, 0.2f, 0}, {-2, 0.1f, 0}, {0, 0.3f, 2}})
        band.Add(p);
    CSimDownwindSegment& s = *b.spinnaker->Segment(0);
    s.SetShape(vertices, 0, 2, 2, 0, band);
    ASSERT_EQ(s.triangles.count, 1);
    const int32_t expected[] = {2, 0, 1, 2, 1, 0};
    ASSERT_EQ(s.indices.count, 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(s.indices[k], expected[k]) << k;
    EXPECT_EQ(s.maxXPoint.x, 0.0f);
    EXPECT_EQ(s.minXPoint.x, -2.0f);
    for (int32_t i = 0; i < s.points.count; ++i)
        EXPECT_EQ(s.points[i].y, 0.0f);
    EXPECT_NEAR(s.area, 2.0f, 1e-6f);
    EXPECT_NEAR(s.minChord, 0.85f * s.meanChord, 1e-6f);
}

TEST_F(SimSpinnakerTest, LoweredThePlanPointsAreAllTheOrigin) {
    DownwindBoat b;
    b.ShapeSpinnaker();
    b.spinnaker->SetHoist(0);
    SailPlanPoints p;
    b.spinnaker->GetPlanPoints(p);
    SDouble4x4 toHorizon;
    MatrixMultiply_d4x4(*b.spinnaker->GetGlobalMatrix(), *b.spinnaker->GetGlbToHorMatrix(), toHorizon);
    SFloat3 origin;
    VecTransform_f3_d4x4({0, 0, 0}, toHorizon, origin);
    for (const SFloat3* q : {&p.Tack, &p.Head, &p.Clew}) {
        EXPECT_NEAR(q->x, origin.x, 1e-5f);
        EXPECT_NEAR(q->y, origin.y, 1e-5f);
        EXPECT_NEAR(q->z, origin.z, 1e-5f);
    }
}

// Everything a gybe negates, in one comparable record.
std::vector<float> SpinnakerMirrorState(CSimSpinnaker* s) {
    std::vector<float> v;
    auto put = [&](const SFloat3& p) { v.insert(v.end(), {p.x, p.y, p.z}); };
    for (const SFloat3* p : {&s->tack, &s->clew, &s->head, &s->sheetedClew, &s->visibleCentre})
        put(*p);
    for (int32_t i = 0; i < s->clothOutline.count; ++i)
        put(s->clothOutline[i]);
    for (int32_t k = 0; k < kSailSegments; ++k) {
        const CSimDownwindSegment& g = *s->Segment(k);
        for (const CItemArray<SFloat3>* list : {&g.outline, &g.points, &g.shapePoints})
            for (int32_t i = 0; i < list->count; ++i)
                put((*list)[i]);
        for (const SFloat3* p : {&g.centreOfEffort, &g.shapeCentreOfEffort, &g.maxXPoint, &g.minXPoint})
            put(*p);
    }
    v.push_back(s->direction);
    v.push_back(s->rotation);
    return v;
}

TEST_F(SimSpinnakerTest, TwoGybesInARowRestoreEveryMirroredValue) {
    std::mt19937 random(61);
    std::uniform_real_distribution<float> u(0, 1);
    for (int n = 0; n < 100; ++n) {
        DownwindBoat b;
        b.pole->SetRy0(u(random) - 0.5f);
        b.pole->rz.SetCurrent(b.pole, u(random) * 2 - 1);
        b.ShapeSpinnaker();
        b.spinnaker->SetBoatReefPos({u(random) * 4 - 2, u(random) * 2 - 1, u(random)});
        b.spinnaker->rotation = u(random) * 2 - 1;
        b.spinnaker->MarkDirty();
        b.spinnaker->SetHoist(u(random));
        const float rotation = b.spinnaker->rotation;
        const std::vector<float> before = SpinnakerMirrorState(b.spinnaker);
        b.pole->Gybe(b.pole->rz.current, u(random) * 6 - 3);
        EXPECT_EQ(b.spinnaker->direction, -1.0f);
        EXPECT_EQ(b.spinnakerCloth->mirrors, 1);
        b.pole->Gybe(b.pole->rz.current, rotation);
        ASSERT_EQ(SpinnakerMirrorState(b.spinnaker), before) << n;
    }
}

} // namespace
