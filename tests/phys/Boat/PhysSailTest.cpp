// The jib and the mainsail: mirrored winds, mass spreading, telltale links, battens and the jib's
// turn about its stay, free and held by a sheet.
#include "support/SailRig.h"
#include "support/StartedLibrary.h"

#include "korvanel/foundation/Angles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sailrig::kBands;
using sailrig::RigBoat;

// Builds a jib, and where needed a mainsail or gennaker, on a held boat, sets its shape, mass,
// telltales, battens or sheets directly, runs frames and reads the results from the segments.
// Forces, side values and flow flags are produced by the frame update, so they are read only after
// RigFrame, while masses, telltale links and batten blends come straight from their own calls. The
// bands are 1 m high, so a height on the sail gives its band directly: z = 2.7 lies in band 2. The
// last test adds two sheets and follows the jib's swing about its stay.
class PhysSailTest : public StartedLibrary {};

// Adds the point masses of this frame and, by recursion, of every frame below it, so mass that
// moves between a sail and its segments leaves the total unchanged.
float SubtreeMass(CSimPhysFrame* frame) {
    float m = 0;
    for (int32_t i = 0; i < frame->massRecord.points.count; ++i)
        m += frame->massRecord.points[i].mass;
    for (int32_t c = 0; c < frame->children.count; ++c)
        m += SubtreeMass(frame->Child(c));
    return m;
}

// The five segments' force and moment, each in its own axes, added.
void SegmentSum(CPhysSailBase* sail, SimForceValues& sum) {
    for (float& v : sum)
        v = 0;
    for (CPhysSailSegment* s : sail->Segments)
        for (int k = 0; k < 6; ++k)
            sum[k] += s->forceRecord.values[k];
}

TEST_F(PhysSailTest, AMirroredWindMirrorsTheForces) {
    for (const SFloat3 wind : {SFloat3{-6, 3, 0}, SFloat3{-2, -7, 0}, SFloat3{5, 1, 0}}) {
        SimForceValues a[2], b[2];
        for (int side = 0; side < 2; ++side) {
            // Each side gets a new boat, so no side or flip state carries over from the first wind
            // to the mirrored one.
            RigBoat boat;
            boat.MakeJib();
            CSimMast* mast = boat.sim->CreateMast(GUID{});
            CSimBoomBracket* bracketFrame = mast->CreateBoomBracket(GUID{}, GUID{});
            CSimMainsail* mainsailSim = bracketFrame->CreateMainsail(GUID{});
            sailrig::ShapeSail(mainsailSim, kBands);
            auto* bracket = new CSimPhysFrame(bracketFrame, boat.phys.get(), 0);
            auto* mainsail = new CPhysMainsail(bracket, mainsailSim);
            boat.PlaceHeld({wind.x, side ? -wind.y : wind.y, 0});
            boat.RigFrame();
            boat.RigFrame();
            SimForceValues* out = side ? b : a;
            SegmentSum(boat.jib, out[0]);
            SegmentSum(mainsail, out[1]);
        }
        for (int s = 0; s < 2; ++s) {
            const float scale = std::hypot(a[s][0], a[s][1]) + std::hypot(a[s][3], a[s][4], a[s][5]);
            // A force of nothing would mirror perfectly, so the sail must first feel something.
            ASSERT_GT(scale, 1.0f);
            // Mirroring across the boat's centre plane reverses the sideways force y. Moments
            // behave the other way round: those about x and z reverse, and the one about y stays.
            const float sign[6] = {1, -1, 1, -1, 1, -1};
            for (int k = 0; k < 6; ++k) {
                EXPECT_NEAR(b[s][k], sign[k] * a[s][k], 1e-4f * scale) << (s ? "mainsail " : "jib ") << k;
            }
        }
    }
}

TEST_F(PhysSailTest, TheMassIsCarriedWholeAtAnyHoist) {
    for (float hoist : {0.0f, 0.37f, 1.0f}) {
        RigBoat boat;
        boat.MakeJib();
        sailrig::ShapeSail(boat.jibSim, kBands, hoist);
        boat.jib->SetMass(12.0f);
        boat.jib->RefreshGeometry();
        EXPECT_NEAR(SubtreeMass(boat.jib), 12.0f, 1e-4f) << hoist;
        float own = 0;
        for (int k = 0; k < 3; ++k)
            own += boat.jib->massRecord.points[k].mass;
        // At a hoist of 0.37 the sail's own three points keep 12 * 0.63 = 7.56 and the segments
        // carry the remaining 4.44.
        EXPECT_NEAR(own, 12.0f * (1 - hoist), 1e-4f) << "the lowered part stays on the sail's own points";
        // A segment's three masses sit a third of the chord either side of its centre.
        const CSimMass& seg = boat.jib->Segments[0]->massRecord;
        EXPECT_NEAR(seg.points[2].position.x - seg.points[0].position.x, 2 * kBands[0].chord / 3, 1e-5f);
    }
}

TEST_F(PhysSailTest, NoAreaOrHeightGivesNoNaN) {
    RigBoat boat;
    boat.MakeJib();
    CItemArray<SSailTelltale> telltales;
    SSailTelltale t = {};
    t.Pos = {-0.5f, 0, 2.7f};
    t.Side = 0.2f;
    telltales.Add(t);
    t.Side = -0.2f;
    t.Leech = true;
    t.Pos = {-1.5f, 0, 0.2f};
    telltales.Add(t);
    boat.jibSim->telltales = &telltales;
    boat.jib->BuildTelltales();
    const STelltaleLink& a = boat.jib->Telltales[0];
    // At z = 2.7 the telltale sits 0.7 above the foot of band 2 and 0.2 above its middle at 2.5.
    // It therefore blends bands 2 and 3 with an upper weight of 0.2.
    EXPECT_EQ(a.SegmentIndex, 2);
    EXPECT_EQ(a.LowerIndex, 2);
    EXPECT_EQ(a.UpperIndex, 3);
    EXPECT_NEAR(a.UpperWeight, 0.2f, 1e-5f);
    EXPECT_EQ(a.Side, 1);
    EXPECT_NEAR(a.LocalPos.z, 0.7f, 1e-5f);
    EXPECT_EQ(boat.jib->Telltales[1].Side, 0);
    // At z = 0.2 the telltale is below the middle of the lowest band, and the lower index stays at
    // 0 instead of going negative.
    EXPECT_EQ(boat.jib->Telltales[1].LowerIndex, 0);

    // Without a height there is nothing to place a telltale by: both fall back to segment 0, with
    // finite positions.
    boat.jibSim->height = 0;
    boat.jib->BuildTelltales();
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(boat.jib->Telltales[i].SegmentIndex, 0);
        EXPECT_TRUE(std::isfinite(boat.jib->Telltales[i].LocalPos.z));
    }
    boat.jibSim->designArea = 0;
    for (CSimSailSegment* s : boat.jibSim->segments)
        s->area = 0;
    // With no area to share the mass out by, all of it stays on the sail's own three points in
    // equal parts, 7 / 3 each.
    boat.jib->SetMass(7.0f);
    EXPECT_NEAR(SubtreeMass(boat.jib), 7.0f, 1e-5f);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(boat.jib->massRecord.points[k].mass, 7.0f / 3, 1e-5f);
    boat.PlaceHeld({-8, 1, 0});
    boat.RigFrame();
    for (float v : boat.jib->forceRecord.values)
        EXPECT_TRUE(std::isfinite(v));
    // The array was declared after the boat and so is destroyed before it; clearing the pointer
    // keeps the boat from holding a dangling one while it is torn down.
    boat.jibSim->telltales = nullptr;
}

TEST_F(PhysSailTest, TelltalesHangInTheWindAndFlutterByTheirKind) {
    RigBoat boat;
    boat.MakeJib();
    boat.MakeGennaker();
    sailrig::ShapeSail(boat.gennakerSim, kBands, 1);
    boat.gennaker->RefreshGeometry();
    CItemArray<SSailTelltale> jibTelltales, gennakerTelltales;
    SSailTelltale t = {};
    t.Pos = {-0.5f, 0, 2.5f};
    t.Side = 1;
    jibTelltales.Add(t);
    gennakerTelltales.Add(t);
    t.Leech = true;
    t.Pos = {-1.5f, 0, 1.5f};
    jibTelltales.Add(t);
    gennakerTelltales.Add(t);
    boat.jibSim->telltales = &jibTelltales;
    boat.gennakerSim->telltales = &gennakerTelltales;
    boat.jib->BuildTelltales();
    boat.gennaker->BuildTelltales();
    boat.jib->LeechTelltaleSize = 0.3f;
    boat.PlaceHeld({-8, 0.5f, 0});
    boat.RigFrame();
    boat.RigFrame();
    // The leech amplitude scales with LeechTelltaleSize: 0.025 * 0.3 = 0.0075.
    EXPECT_NEAR(jibTelltales[1].Amplitude, 0.025f * 0.3f, 1e-7f) << "a leech telltale";
    EXPECT_EQ(jibTelltales[1].Frequency, 5.0f) << "64 m^2/s^2 of wind streams it fast";
    EXPECT_LT(jibTelltales[1].Direction.x, -0.9f) << "blown aft along the sail";
    // On the gennaker the luff and the leech telltale get the same fixed amplitude and frequency,
    // unlike the jib's.
    for (const SSailTelltale& g : {gennakerTelltales[0], gennakerTelltales[1]}) {
        EXPECT_EQ(g.Amplitude, 0.1f);
        EXPECT_EQ(g.Frequency, 1.0f);
        EXPECT_NEAR(VecLength_f3(g.Direction), 1.0f, 1e-5f);
    }
    boat.jibSim->telltales = nullptr;
    boat.gennakerSim->telltales = nullptr;
}

TEST_F(PhysSailTest, TheShapeTakesTheWindsSideAndFlipsWhenItComesFromBehind) {
    RigBoat boat;
    boat.MakeJib();
    const auto sides = [&](float expected, float backwindSide) {
        for (CPhysSailSegment* s : boat.jib->Segments) {
            EXPECT_NEAR(s->SimSegment->twistSide, expected, 1e-3f);
            EXPECT_EQ(s->SimSegment->sideTarget, backwindSide);
        }
    };
    // A wind 14 degrees off the chord pushes the side value all the way to its side; the flow then
    // lies beyond the range, on the backwind side.
    boat.PlaceHeld({-8, -2, 0});
    for (int i = 0; i < 200; ++i)
        boat.RigFrame();
    EXPECT_EQ(boat.jib->FlipState, 1);
    sides(1.0f, -1.0f);
    // The wind crossing the chord moves it through the range to the other side.
    boat.SetWind({-8, 2, 0});
    for (int i = 0; i < 200; ++i)
        boat.RigFrame();
    sides(-1.0f, 1.0f);
    // A wind from behind the shape flips it: the update swings every side value over.
    boat.SetWind({8, -1, 0});
    boat.RigFrame();
    EXPECT_EQ(boat.jib->FlipState, 3);
    const float first = boat.jib->Segments[0]->SimSegment->twistSide;
    // The gap from -1 to +1 is 2 and one step of 0.02 closes 0.02 of it, giving -0.96. A jump
    // straight to the new side would fail here.
    EXPECT_NEAR(first, -1.0f + 0.02f * 2.0f, 1e-4f) << "moved by dt towards +1 in the update";
    for (int i = 0; i < 400; ++i)
        boat.RigFrame();
    for (CPhysSailSegment* s : boat.jib->Segments)
        EXPECT_NEAR(s->SimSegment->twistSide, 1.0f, 1e-3f);
}

TEST_F(PhysSailTest, ASailUnderWaterCountsAsInTheWater) {
    RigBoat boat;
    boat.MakeJib();
    boat.jibHeight = -8.0;
    boat.PlaceHeld({-8, 2, 0});
    // Placing the boat does not yet tell the segments where they are; only the frame's update
    // marks them as out of the air.
    EXPECT_FALSE(boat.jib->AnySegmentInWater());
    boat.RigFrame();
    EXPECT_TRUE(boat.jib->AnySegmentInWater());
    for (CPhysSailSegment* s : boat.jib->Segments) {
        EXPECT_FALSE(s->InAir);
        EXPECT_EQ(s->SimSegment->flutterTarget, 1.0f) << "no flow of air: backwind";
        EXPECT_EQ(s->LiftPerDensity, 0);
    }
    EXPECT_EQ(boat.jib->GetCirculation(), 0);
}

TEST_F(PhysSailTest, FullBattensBlendTheSegmentsTheyCover) {
    RigBoat boat;
    boat.MakeJib();
    CItemArray<SSailBatten> battens;
    // The reach either side of the batten is the fourth value times 0.707, here 0.5 m, so it spans
    // 1.0 to 2.0.
    battens.Add({{-1, 1.5f}, {0, 1.5f}, 1, 0.5f / 0.707f, true}); // covers band 1 exactly
    // A reach of 0.25 m around z = 3.0 spans 2.75 to 3.25, a quarter of each band it touches.
    battens.Add({{-1, 3.0f}, {0, 3.0f}, 1, 0.25f / 0.707f, true}); // a quarter of bands 2 and 3
    battens.Add({{-1, 0.5f}, {0, 0.5f}, 1, 2.0f, false});          // not a full batten
    boat.jib->ApplyBattens(battens);
    // The third batten would reach 1.4 m either side of z = 0.5, but it is not full, so band 0
    // stays at 0 and band 1 gets its blend from the first batten alone.
    const float expected[5] = {0, 1, 0.25f, 0.25f, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(boat.jib->Segments[i]->LowAngleBlend, expected[i], 1e-5f) << i;
}

TEST_F(PhysSailTest, ASegmentWithoutAreaLuffsWithoutForce) {
    RigBoat boat;
    boat.MakeJib();
    // Only the middle segment loses its area; its neighbour must still feel force and the sail
    // must keep its circulation.
    boat.jibSim->segments[2]->shapeArea = 0;
    boat.PlaceHeld({-8, 2, 0});
    boat.RigFrame();
    const CPhysSailSegment* s = boat.jib->Segments[2];
    EXPECT_EQ(s->forceRecord.values[1], 0);
    EXPECT_EQ(s->SimSegment->luff, 0);
    EXPECT_EQ(s->SimSegment->flutterTarget, 1.0f);
    EXPECT_EQ(s->TelltaleValues[0], 0);
    EXPECT_NE(boat.jib->Segments[1]->forceRecord.values[1], 0);
    EXPECT_GT(boat.jib->GetCirculation(), 0);
}

TEST_F(PhysSailTest, AFreeJibStreamsInTheWindAndASheetHoldsIt) {
    for (bool madeFast : {false, true}) {
        RigBoat boat;
        CSimJib* jib = boat.MakeJib(5.0f);
        for (CSimSailSegment* s : jib->segments)
            s->depth = 0; // flat: it streams straight
        boat.jib->InertiaAddZ = 0.5f;
        auto* port = boat.MakeSheet<CPhysForesheetP>(boat.sim->foreSheetP = boat.sim->CreateForeSheetP(GUID{}), jib,
                                                     {-2, 0, 0.2f}, {-1, 1, 1.2f}, 10);
        auto* starboard = boat.MakeSheet<CPhysForesheetS>(boat.sim->foreSheetS = boat.sim->CreateForeSheetS(GUID{}),
                                                          jib, {-2, 0, 0.2f}, {-1, -1, 1.2f}, 10);
        boat.phys->ForesheetP = port;
        boat.phys->ForesheetS = starboard;
        jib->rotation = -0.6f;
        // Setting the rotation alone does not move the frame, so it is turned to match before the
        // run starts.
        boat.TurnJibFrame();
        // Lowering and hoisting by the same amount leaves the hoist where it was, and afterwards
        // the jib must report that it is turning.
        boat.jib->OnHoistControl(-0.25f);
        boat.jib->OnHoistControl(0.25f);
        ASSERT_TRUE(boat.jib->Turning());
        // Slack: 2 m more than the span from the clew to the pulley; made fast: 0.6 m.
        CSimSheet* s = port->Sheet;
        boat.PlaceHeld({-8, 0, 0});
        // Fills in distSum for the current pose, which the slack case reads on the next line.
        s->SolveSegments();
        const float span = madeFast ? 0.6f : s->points[1].distSum + 2;
        s->points[1].len = span;
        // Lengths are counted from the start of the rope, so the second point must lie beyond the
        // first; this leaves 0.5 m between them.
        s->points[2].len = span + 0.5f;
        // Mode 0 fixes the pulley point as well as the hand, so the span from the clew keeps its
        // own length and cannot draw rope from the rest.
        port->SetHaulMode(0);
        float worst = 0, farthest = 0, closestToWind = 10;
        for (int i = 0; i < 500; ++i) {
            boat.RigFrame([&] { worst = std::max(worst, std::fabs(boat.jib->Rate)); });
            // The first 250 frames are left for the swing to settle; the peak rate is still taken
            // over the whole run.
            if (i >= 250) {
                farthest = std::max(farthest, s->points[1].distSum);
                closestToWind = std::min(closestToWind, std::fabs(ReduceAngleF(jib->windAngle)));
            }
        }
        EXPECT_LE(worst, 3.1415927f);
        if (!madeFast) {
            EXPECT_NEAR(ReduceAngleF(jib->windAngle), 0.0f, 0.0523599f) << "within 3 degrees of the wind";
            EXPECT_FALSE(port->Pulls());
        } else {
            // The clew bounces on the stiff sheet but never gets farther than its length allows.
            EXPECT_LE(farthest, 0.6f * 1.01f);
            // The sheet must really be stretched out, or the upper bound would also hold for a jib
            // that never reached it.
            EXPECT_GT(farthest, 0.55f);
            // 0.15 rad is about 8.6 degrees, well outside the 3 degrees a free jib settles within,
            // so it is the sheet that holds the jib off the wind.
            EXPECT_GT(closestToWind, 0.15f);
        }
    }
}

} // namespace
