// The mainsail on its rig: the reefed cloth stream and its weights, the band values stream, the gaff
// head, and the segments and battens following the bent mast and the boom.
#include "SimObj/Sails/SimMainsailVisual.h"

#include "SailClothFixture.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailRig.h"
#include "SimObj/Sails/SimMainsailSegment.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

#include "Sim/support/SimDoubles.h"
#include "fx/FXMainsailShape.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds a whole rig of boat, mast, bracket and sail, because the stream, the segments and the
// battens all depend on the transforms of the parts above the sail. Tests set the rig, then call
// whatever refreshes the sail, then read the visual's buffers.
class SimMainsailVisualTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        boat = new CSimBoat(&manager, StrW(), StrW(), nullptr, RECT{});
        mast = boat->CreateMast(GUID{});
        bracket = mast->CreateBoomBracket(GUID{}, GUID{});
        SDouble4x4 m;
        MatrixIdentity_d4x4(m);
        m.m[3][2] = 1; // the boom 1 m up the mast
        bracket->SetMatrix(&m);
        // Room on both sides, so that the boom angles of -0.2 used below are not clamped.
        bracket->boom->SetRyMin(-0.5f);
        bracket->boom->SetRyMax(0.5f);
        sail = bracket->CreateMainsail(GUID{});
        visual = static_cast<CSimMainsailVisual*>(sail->visual);
    }
    void TearDown() override {
        // Only the boat is deleted here; the mast, bracket, sail and visual pointers are borrowed
        // and must not be used afterwards.
        delete boat;
        StartedLibrary::TearDown();
    }
    // Gives the visual a single level without material, labels or telltales. The assertion inside
    // leaves only this helper, so a test goes on after a failed build.
    void Build(const SailClothGrid& grid) {
        CItemArray<SSailLabel> labels;
        CItemArray<SFloat3> telltales;
        const float rect[4] = {0, 0, 1, 1};
        CSimMeshMaterial* material = nullptr;
        // Starts at a value that is not success, so a call that never writes the result also
        // fails.
        int32_t error = -1;
        const SSailMeshLevel level = grid.Level();
        visual->ConfigureLevels(&level, 1, material, false, labels, telltales, {0.3f, 0.05f}, {0.3f, 0.05f}, rect,
                                &error);
        ASSERT_EQ(error, 0);
    }
    FakeManager manager;
    CSimBoat* boat = nullptr;
    CSimMast* mast = nullptr;
    CSimBoomBracket* bracket = nullptr;
    CSimMainsail* sail = nullptr;
    CSimMainsailVisual* visual = nullptr;
};

} // namespace

TEST_F(SimMainsailVisualTest, FoldWritesTheReefedClothAndItsWeights) {
    ASSERT_NE(visual, nullptr);
    Build(SailClothGrid(8, 10, 2, 5, 0.2f));
    sail->SetHoist(0.999f);
    // The sail starts fully hoisted. Going to 0.999 first makes this call a real change, so the
    // stream read below belongs to full hoist.
    sail->SetHoist(1);
    const SSailCloth& c = visual->cloth;
    ASSERT_EQ(visual->vertexData.count, c.vertices.count);
    for (int32_t i = 0; i < c.vertices.count; ++i) {
        const SMainsailStreamVertex& v = visual->vertexData[i];
        EXPECT_NEAR(v.Pos.x, c.vertices[i].Pos.x, 1e-5) << i;
        EXPECT_NEAR(v.Pos.y, c.vertices[i].Pos.y, 1e-5) << "unreefed, the cloth keeps its camber";
        EXPECT_NEAR(v.Pos.z, c.vertices[i].Pos.z, 1e-5) << i;
        // The three weights are the shares of mast, boom and gaff in carrying the vertex. They
        // must add up to 1, or the point would shrink towards the origin or move away from it.
        EXPECT_NEAR(v.Weights[0] + v.Weights[1] + v.Weights[2], 1, 1e-6);
        EXPECT_EQ(v.Weights[2], 0) << "no gaff head";
        EXPECT_EQ(v.ChordPos, c.vertices[i].ChordPos);
    }
    EXPECT_NEAR(sail->visibleHeight, 5, 1e-5);
    EXPECT_NEAR(sail->visibleWidth, 2, 1e-5);
    SFloat3 centre;
    float radius = 0, smaller = 0;
    visual->CalcBounds(centre, radius, smaller);
    EXPECT_NEAR(centre.x, -1, 1e-5);
    EXPECT_NEAR(centre.z, 2.5f, 1e-5);
    // Half the diagonal of the 2 m by 5 m cloth: sqrt(4 + 25) / 2, about 2.69. The camber does not
    // count, and the smaller measure is the width.
    EXPECT_NEAR(radius, 0.5f * std::sqrt(29.0f), 1e-5);
    EXPECT_NEAR(smaller, 2, 1e-5);

    sail->SetHoist(0.5f);
    EXPECT_NEAR(sail->visibleHeight, 2.5f, 1e-4);
    for (int32_t i = 0; i < c.vertices.count; ++i) {
        const SMainsailStreamVertex& v = visual->vertexData[i];
        EXPECT_GE(v.Pos.z, -1e-5) << "the reefed cloth lies on the boom line";
        // A vertex at 4 m comes down to 1.5 m, while one at 1 m is folded to 0 instead of going
        // below the boom.
        EXPECT_NEAR(v.Pos.z, std::max(0.0f, c.vertices[i].Pos.z - 2.5f), 1e-4) << i;
        // Vertices on the luff are left out, since the check holds only for cloth aft of the mast.
        if (v.Pos.z < 1e-5f && v.Pos.x < -1e-3f) {
            EXPECT_EQ(v.Weights[0], 0) << "on the boom the cloth goes with the boom";
        }
    }
    // Without reefing the cloth stays whole.
    sail->canReef = false;
    // Writing the flag recomputes nothing by itself. The hoist is still 0.5 here, so the full
    // height comes from the flag alone.
    sail->UpdateSegments();
    EXPECT_NEAR(sail->visibleHeight, 5, 1e-5);
}

TEST_F(SimMainsailVisualTest, AGaffHeadWeighsTheClothAboveTheLuffTop) {
    // Tack, clew, peak and throat: the luff ends at 3 m, the head edge rises aft to the peak.
    SailClothGrid grid(1, 1, 2, 5, 0);
    grid.vertices[0].position = {0, 0, 0};
    grid.vertices[1].position = {-2, 0, 0};
    grid.vertices[2].position = {0, 0, 3};
    grid.vertices[3].position = {-1.5f, 0, 5};
    Build(grid);
    EXPECT_FLOAT_EQ(sail->luffLength, 3);
    // The angle is taken at the throat, from the horizontal up to the peak: 2 m of rise over 1.5 m
    // aft, about 0.927 rad.
    EXPECT_NEAR(sail->gaffAngle, std::atan2(2.0f, 1.5f), 1e-6);
    const SSailCloth& c = visual->cloth;
    for (int32_t i = 0; i < c.vertices.count; ++i) {
        const SFloat3& p = c.vertices[i].Pos;
        // The weight is the point's own angle at the throat divided by the gaff's, at most 1. A
        // point at (-1.5, 4) would get 0.588 / 0.927 = 0.63. Cloth at or below 3 m, the throat
        // included, gets 0.
        const float expected = p.z > 3 ? std::min(std::atan2(p.z - 3, -p.x), sail->gaffAngle) / sail->gaffAngle : 0;
        EXPECT_NEAR(visual->gaffWeights[i], expected, 1e-6) << i;
    }
    EXPECT_NEAR(visual->gaffWeights[3], 1, 1e-6) << "the peak hangs from the gaff alone";
}

TEST_F(SimMainsailVisualTest, BandValuesBlendAndNeverCarryNaN) {
    Build(SailClothGrid(8, 10, 2, 5, 0.2f));
    // Each band's fill is its own index, so a blended value shows which bands it came from: a
    // quarter of band 1 and three quarters of band 2 give 1.75.
    for (int k = 0; k < kSailSegments; ++k)
        sail->Segment(k)->fill = float(k);
    // A weight of 0 does not remove NaN or infinity from a sum, so one bad band could spoil its
    // neighbours' vertices too. The bad values sit in fields other than fill, which leaves the
    // blend check exact.
    sail->Segment(2)->flutter = std::numeric_limits<float>::quiet_NaN();
    sail->Segment(3)->side = std::numeric_limits<float>::infinity();
    // Written directly, without a step that could change the values just set.
    visual->WriteSegmentStream(0);
    const SSailCloth& c = visual->cloth;
    for (int32_t i = 0; i < c.vertices.count; ++i) {
        const SMainsailSegmentValues& s = visual->segmentData[i];
        const SSailClothVertex& v = c.vertices[i];
        EXPECT_NEAR(s.Fill, v.WeightLow * float(v.BandLow) + v.WeightHigh * float(v.BandHigh), 1e-5) << i;
        for (float f : {s.ChordScale, s.DepthScale, s.Flutter, s.Fill, s.Side, s.TwistSide})
            EXPECT_TRUE(std::isfinite(f)) << i;
    }
}

TEST_F(SimMainsailVisualTest, SegmentsAndBattensFollowTheBentMastAndTheBoom) {
    Build(SailClothGrid(8, 10, 2, 5, 0.2f));
    mast->curveA = 0.001f, mast->curveB = 0.01f, mast->curveC = 0.02f;
    mast->SetBending(0.8f);
    bracket->boom->SetRy(-0.2f);
    // The limits are opened first, or they could hold back the swing of 0.3.
    bracket->SetRzMin(-1), bracket->SetRzMax(1);
    bracket->SetRz(0.3f);
    sail->UpdateSegments();

    // A segment's origin on the luff lies on the bent mast axis at its height.
    for (int k = 0; k < kSailSegments; ++k) {
        CSimSailSegment* s = sail->segments[k];
        // Mast coordinates start 1 m below the boom, hence the added 1. The bend is applied in the
        // mast's own frame, and only then is the point taken to the world.
        SFloat3 onMast = {0, 0, 1 + s->frameZ};
        mast->DeformPoint(onMast);
        SDouble3 expected;
        VecTransform_f3_d4x4_d3(onMast, *mast->GetGlobalMatrix(), expected);
        const SDouble3& got = *s->GetGlobalPosition();
        EXPECT_NEAR(got.x, expected.x, 1e-4) << k;
        EXPECT_NEAR(got.y, expected.y, 1e-4) << k;
        EXPECT_NEAR(got.z, expected.z, 1e-4) << k;
    }

    // Batten ends: on the luff they follow the bent mast, on the boom line they swing with the boom.
    SSailBatten b{};
    // One end lies on the luff, carried by the mast alone, and the other on the boom line, carried
    // by the boom alone, so each rule is tested without the other mixed in.
    b.P1 = {0, 4};
    b.P2 = {-1.8f, 0};
    sail->battens[1].Add(b);
    sail->battens[0].Assign(sail->battens[1]);
    SSimStep step{};
    step.dt = 0.02f;
    sail->Update(&step);
    SMainsailRig rig;
    // The rig is a snapshot of the current angles and bend, so it is prepared after everything has
    // been set.
    MainsailRigPrepare(*sail, rig);
    const SFloat2 luff = MainsailBentPoint(rig, 0, 4);
    // Guards the two checks that follow: without a visible bend they would pass even if the
    // battens ignored the mast.
    EXPECT_GT(std::fabs(luff.x), 1e-3) << "the bend moves the luff";
    EXPECT_NEAR(sail->battens[0][0].P1.x, luff.x, 1e-5);
    EXPECT_NEAR(sail->battens[0][0].P1.y, luff.y, 1e-5);
    EXPECT_NEAR(sail->battens[0][0].P2.x, -1.8f, 1e-5);
    // The boom line is a shear, not a rotation: x stays at -1.8 and the height changes by x * tan,
    // about -0.365 m. The swing of 0.3 does not show, because battens are kept in the sail's own
    // frame, which turns with the boom.
    EXPECT_NEAR(sail->battens[0][0].P2.y, -1.8f * std::tan(0.2f), 1e-5);
}

TEST_F(SimMainsailVisualTest, TheHostReachesTheMainsailAndItsTuner) {
    Build(SailClothGrid(8, 10, 2, 5, 0.2f));
    ISimBoat* host = boat->GetInterface();
    EXPECT_EQ(host->GetJibSail(), nullptr);
    ISimSail* mainsail = host->GetMainsail();
    ASSERT_NE(mainsail, nullptr);
    mainsail->SetHoist(0.5f);
    EXPECT_EQ(sail->hoisted, 0.5f);
    SailPlanPoints points{};
    mainsail->GetPlanPoints(&points);
    EXPECT_NEAR(points.Head.z - points.Tack.z, 2.5f, 1e-5) << "the head at half the hoist";
    // No expectation follows; the call itself is the check that a null pointer is tolerated.
    mainsail->GetPlanPoints(nullptr);

    ISimMainsailTuner* tuner = host->GetMainsailTuner();
    ASSERT_NE(tuner, nullptr);
    EXPECT_EQ(host->GetMainsailTuner(), tuner) << "one tuner for the boat";
    tuner->SetHoist(0.8f);
    uint32_t mask = 0;
    tuner->Apply(&mask);
    EXPECT_TRUE(mask & kTunerHoist);
    EXPECT_EQ(sail->hoisted, 0.8f);
    // The mask still holds the bits of the first call, so reading 0 also proves that Apply writes
    // it when nothing has changed.
    tuner->Apply(&mask);
    EXPECT_EQ(mask, 0u);
}

namespace {

// Copies the prepared rig into the float parameters of the shaping program. Everything not set
// here stays zero, so there are no battens and no twist until a test adds them.
SFXMainsailParams MainsailProgramParams(const SMainsailRig& rig) {
    SFXMainsailParams p{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            p.sailToMast[r][c] = float(rig.sailToMast0.m[r][c]);
            p.mastToSail[r][c] = float(rig.mastToSail.m[r][c]);
            // There is no gaff in these tests, so its place is filled with the mast transform.
            p.attachToGaff[r][c] = float(rig.sailToMast0.m[r][c]);
        }
    p.bendFactor = rig.bending, p.bendA = rig.curveA, p.bendB = rig.curveB, p.bendC = rig.curveC;
    p.boomTan = rig.boomTan;
    // Must match the height of the grids built in these tests, 5 m.
    p.height0 = 5;
    return p;
}

// Makes a vertex carried only by mast and boom, their shares adding up to 1. The chord, draft and
// twist side stay zero, so with scales of 1 the point is moved by the rig alone.
SFXMainsailVertex MainsailProgramVertex(float x, float y, float z, float luffWeight) {
    SFXMainsailVertex v{};
    v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
    v.weights[0] = luffWeight, v.weights[1] = 1 - luffWeight;
    v.chordScale = v.depthScale = v.fill = v.side = 1;
    return v;
}

} // namespace

// Compares two computations of one rule: the program that shapes the drawn cloth and the rig
// functions that move the batten ends. If one changes without the other, the battens no longer lie
// on the cloth.
TEST_F(SimMainsailVisualTest, TheProgramCarriesTheClothByTheBattensRules) {
    Build(SailClothGrid(8, 10, 2, 5, 0.2f));
    mast->curveA = 0.001f, mast->curveB = 0.01f, mast->curveC = 0.02f;
    mast->SetBending(0.8f);
    bracket->boom->SetRy(-0.2f);
    SMainsailRig rig;
    MainsailRigPrepare(*sail, rig);
    SFXMainsailParams params = MainsailProgramParams(rig);
    // A flat point goes where a batten end at that place goes.
    for (SFloat2 p : {SFloat2{0, 4}, {-1.8f, 0}, {-1, 2.5f}, {-0.3f, 4.6f}}) {
        float out[3];
        FXMainsailShapePoint(params, MainsailProgramVertex(p.x, 0, p.y, MainsailLuffWeight(rig, p.x, p.y)), out);
        const SFloat2 expected = MainsailRigPoint(rig, p.x, p.y);
        EXPECT_NEAR(out[0], expected.x, 1e-4) << p.x << " " << p.y;
        EXPECT_NEAR(out[2], expected.y, 1e-4) << p.x << " " << p.y;
    }
    // A full-influence batten holds the cloth within half its radius on its line, lets go towards the
    // radius and leaves it beyond.
    params.battenCount = 1;
    // The two ends as x and height, then the influence and the radius.
    const float batten[6] = {-0.1f, 3, -1.9f, 3.2f, 1, 0.3f};
    std::copy(batten, batten + 6, params.battens[0]);
    auto distance = [&](const float q[3]) {
        // Projects the point onto the batten and clamps to its ends, so beyond an end the distance
        // is measured to that end. The divisor is the squared length, 3.24 + 0.04.
        const float s = std::clamp(((q[0] + 0.1f) * -1.8f + (q[2] - 3) * 0.2f) / (1.8f * 1.8f + 0.04f), 0.0f, 1.0f);
        return std::hypot(q[0] - (-0.1f - 1.8f * s), q[2] - (3 + 0.2f * s));
    };
    for (SFloat2 p : {SFloat2{-1, 3.05f}, {-1, 2.85f}, {-1, 1}}) {
        const SFXMainsailVertex v = MainsailProgramVertex(p.x, 0, p.y, MainsailLuffWeight(rig, p.x, p.y));
        float pulled[3];
        FXMainsailShapePoint(params, v, pulled);
        // The distance that decides the pull is that of the point after bend and boom, not of its
        // template place.
        const SFloat2 free = MainsailRigPoint(rig, p.x, p.y);
        const float freePoint[3] = {free.x, 0, free.y};
        const float d = distance(freePoint);
        // Up to 0.15 the point lands on the line; from there the pull fades. At 0.2 the distance
        // left is 0.2 * (1 - 2 / 3), about 0.067. The rule joins up at both borders: 0.15 gives 0
        // and 0.3 gives 0.3.
        const float kept = d < 0.15f ? 0.0f : (d < 0.3f ? d * (1 - 2 * (1 - d / 0.3f)) : d);
        EXPECT_NEAR(distance(pulled), kept, 1e-4) << p.y;
    }
}

TEST(FXMainsailShape, NeutralBandsLeaveTheTemplateAndScalesShapeIt) {
    SFXMainsailParams p{};
    for (int k = 0; k < 4; ++k)
        p.sailToMast[k][k] = p.mastToSail[k][k] = p.attachToGaff[k][k] = 1;
    p.height0 = 5;
    SFXMainsailVertex v = MainsailProgramVertex(-1, 0.2f, 2, 0.5f);
    // Splits the point 0.3, 0.5 and 0.2 over all three carriers. As the shares add up to 1, it
    // must stay where it is.
    v.weights[2] = 0.2f, v.weights[0] = 0.3f;
    // Consistent with the position: half of a 2 m chord aft of the luff is x = -1, and at the
    // draft position the camber is the full 0.2.
    v.luffX = 0, v.chord = 2, v.chordPos = 0.5f, v.draftPos = 0.5f, v.draftDepth = 0.2f;
    float out[3];
    FXMainsailShapePoint(p, v, out);
    EXPECT_NEAR(out[0], -1, 1e-6);
    EXPECT_NEAR(out[1], 0.2f, 1e-6);
    EXPECT_NEAR(out[2], 2, 1e-6);
    // A shorter chord pulls the point to the luff; a deeper band deepens it; the other side mirrors it.
    v.chordScale = 0.9f, v.depthScale = 1.5f, v.side = -1;
    FXMainsailShapePoint(p, v, out);
    EXPECT_NEAR(out[0], -0.9f, 1e-6);
    // The template camber of 0.2 is taken out and -1.5 * 0.2 put in, which leaves y = -0.3. In x,
    // half the chord scaled by 0.9 gives -0.9.
    EXPECT_NEAR(out[1], 0.2f - 2.5f * 0.2f, 1e-6);
    // Twist turns about the luff by the band's side.
    v = MainsailProgramVertex(-1, 0, 5, 0);
    v.twistSide = 1;
    p.twistAbs = 0.3f;
    FXMainsailShapePoint(p, v, out);
    EXPECT_NEAR(out[0], -std::cos(0.3f), 1e-6);
    EXPECT_NEAR(out[1], -std::sin(0.3f), 1e-6);
}

TEST_F(SimMainsailVisualTest, ShroudPointsLieOnTheSideTheBoomSwingsTo) {
    Build(SailClothGrid(8, 10, 2, 5, 0.2f));
    bracket->SetRzMin(-1), bracket->SetRzMax(1);
    // Shrouds given on the starboard side (+y); the boom swinging to port (Rz > 0, its end to -y)
    // takes the port ones.
    for (int count : {2, 3})
        for (float rz : {0.4f, -0.4f}) {
            if (count == 2) {
                sail->SetShroudPositions2({0.1f, 0.8f, 0.5f}, {0, 0.7f, 5});
            } else {
                sail->SetShroudPositions3({0.1f, 0.8f, 0.5f}, {0, 0.7f, 5}, {0, 0.4f, 7});
            }
            bracket->SetRz(rz);
            SMainsailRig rig;
            MainsailRigPrepare(*sail, rig);
            SFloat3 points[3];
            // The side argument is the sign of y wanted, opposite to the sign of the swing.
            MainsailShroudPoints(*sail, rig.mastToSail, rz < 0 ? 1.0f : -1.0f, points);
            // With two shrouds only the last two points are checked; the given ones fill the array
            // from its end.
            for (int k = count == 2 ? 1 : 0; k < 3; ++k) {
                EXPECT_LT(points[k].y * rz, 0) << count << " " << rz << " " << k;
            }
            // Without a swing the sail frame is the mast frame 1 m down.
            bracket->SetRz(0);
            // The earlier rig still holds the swing, so it has to be prepared again before the
            // points are asked for.
            MainsailRigPrepare(*sail, rig);
            MainsailShroudPoints(*sail, rig.mastToSail, 1, points);
            // The last given shroud point is always at index 2: 5 - 1 = 4 m with two shrouds, 7 -
            // 1 = 6 m with three.
            EXPECT_NEAR(points[2].z, (count == 2 ? 5 : 7) - 1, 1e-5);
        }
    // Without shrouds the function still fills the array, with points whose checked heights are
    // negative and so below the foot of the sail.
    sail->shroudPosCount = 0;
    SFloat3 fixed[3];
    SMainsailRig rig;
    MainsailRigPrepare(*sail, rig);
    MainsailShroudPoints(*sail, rig.mastToSail, 1, fixed);
    EXPECT_EQ(fixed[0].z, -3.0f);
    EXPECT_EQ(fixed[2].z, -1.0f);
}
