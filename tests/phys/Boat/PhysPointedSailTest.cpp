// The gennaker's and the spinnaker's timed hoists and douses, the spinnaker's mirror image, and the
// spinnaker pole's stops and gybe.
#include "SimObj/Sails/DownwindFixture.h"
#include "support/SailRig.h"
#include "support/StartedLibrary.h"

#include "korvanel/foundation/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using sailrig::RigBoat;

class PhysPointedSailTest : public StartedLibrary {};

float SubtreeMassOf(CSimPhysFrame* frame) {
    float m = 0;
    for (int32_t i = 0; i < frame->massRecord.points.count; ++i)
        m += frame->massRecord.points[i].mass;
    return m;
}

// Frames until the state leaves `from`, at most `limit`.
template <typename Sail>
int FramesWhile(RigBoat& boat, Sail* sail, int32_t from, int limit = 400) {
    int n = 0;
    while (sail->HoistState == from && n < limit) {
        boat.RigFrame();
        ++n;
    }
    return n;
}

TEST_F(PhysPointedSailTest, TheGennakerHoistsInTwoSecondsAndADouseReversesIt) {
    RigBoat boat;
    CPhysGennaker* g = boat.MakeGennaker();
    boat.PlaceHeld({-6, 2, 0});
    g->OnHoistControl(0.6f);
    EXPECT_EQ(g->HoistState, 2);
    g->OnHoistControl(0.4f);
    ASSERT_EQ(g->HoistState, 1);
    EXPECT_TRUE(g->Turning());
    EXPECT_EQ(FramesWhile(boat, g, 1), 100);
    EXPECT_EQ(g->HoistState, 0);
    EXPECT_EQ(boat.gennakerSim->hoisted, 1.0f);

    // Douse, and in the middle of the next hoist a douse turns it round at once.
    g->OnHoistControl(-1.0f);
    ASSERT_EQ(g->HoistState, 3);
    EXPECT_EQ(FramesWhile(boat, g, 3), 100);
    EXPECT_EQ(g->HoistState, 2);
    EXPECT_FALSE(g->Turning());
    g->OnHoistControl(1.0f);
    for (int i = 0; i < 30; ++i)
        boat.RigFrame();
    const float midway = boat.gennakerSim->hoisted;
    g->OnHoistControl(-1.0f);
    EXPECT_EQ(g->HoistState, 3);
    EXPECT_EQ(g->HoistProgress, 0);
    boat.RigFrame();
    EXPECT_LT(boat.gennakerSim->hoisted, midway);
}

TEST_F(PhysPointedSailTest, TheGennakerCarriesItsMassAndQuietsWhenCapsized) {
    RigBoat boat;
    CPhysGennaker* g = boat.MakeGennaker();
    g->SetMass(6.0f);
    EXPECT_NEAR(g->massRecord.points[0].mass, 6.0f, 1e-5f) << "lowered: all on its own point";
    sailrig::ShapeSail(boat.gennakerSim, sailrig::kBands, 1);
    g->RefreshGeometry();
    EXPECT_NEAR(g->massRecord.points[0].mass, 0.0f, 1e-5f);
    boat.PlaceHeld({-6, 3, 0});
    boat.sim->angles[0] = 1.8f; // beyond 100 degrees of heel
    boat.RigFrame();
    for (CPhysSailSegment* s : g->Segments) {
        EXPECT_NE(s->forceRecord.values[1], 0);
        EXPECT_EQ(s->SimSegment->luff, 0);
        EXPECT_EQ(s->SimSegment->flutterTarget, 0);
    }
}

// The bands fill with the flow through them and flap on with the polar's luff; the sail's step
// turns that into its three fill stages, and without wind the bands empty again.
TEST_F(PhysPointedSailTest, TheBandsFillWithTheWindAndEmptyWithout) {
    RigBoat boat;
    CPhysGennaker* g = boat.MakeGennaker();
    sailrig::ShapeSail(boat.gennakerSim, sailrig::kBands, 1);
    g->RefreshGeometry();
    boat.PlaceHeld({-6, 3, 0});
    boat.RigFrame();
    for (int32_t i = 0; i < kSailSegments; ++i) {
        const CPhysSailSegment* s = g->Segments[i];
        const CSimDownwindSegment* sim = boat.gennakerSim->Segment(i);
        ASSERT_GT(s->FlowSpeed, 2.0f) << i;
        EXPECT_NEAR(sim->fillTarget, 0.7f + 0.3f * sim->luff, 1e-6f) << i;
    }
    SSimStep step{};
    step.dt = 0.5f;
    for (int k = 0; k < 20; ++k)
        boat.gennakerSim->Update(&step);
    for (int32_t i = 0; i < kSailSegments; ++i)
        EXPECT_NEAR(boat.gennakerSim->Segment(i)->fill, 1.0f, 1e-4f) << i;

    boat.SetWind({0, 0, 0});
    boat.RigFrame();
    for (int32_t i = 0; i < kSailSegments; ++i)
        EXPECT_EQ(boat.gennakerSim->Segment(i)->fillTarget, 0.0f) << i;
    for (int k = 0; k < 20; ++k)
        boat.gennakerSim->Update(&step);
    for (int32_t i = 0; i < kSailSegments; ++i)
        EXPECT_LT(boat.gennakerSim->Segment(i)->fill, 0.01f) << i;
}

TEST_F(PhysPointedSailTest, TheSpinnakerIsTheMirrorImageOfItselfOnTheOtherSide) {
    SimForceValues forces[2][5];
    float massX[2][5];
    for (int k = 0; k < 2; ++k) {
        RigBoat boat;
        boat.MakePole();
        sailrig::ShapeSail(boat.spinnakerSim, sailrig::kBands, 1);
        for (CSimSailSegment* s : boat.spinnakerSim->segments)
            s->shapeCentreOfEffort.x = 0;
        boat.spinnakerSim->direction = k ? -1.0f : 1.0f;
        CPhysSpinnaker* sp = boat.pole->Spinnaker;
        sp->SetMass(5.0f);
        sp->RefreshGeometry();
        boat.PlaceHeld({k ? 5.0f : -5.0f, 3, 0});
        boat.RigFrame();
        for (int i = 0; i < 5; ++i) {
            std::copy_n(sp->Segments[i]->forceRecord.values, 6, forces[k][i]);
            massX[k][i] = sp->Segments[i]->massRecord.points[0].position.x;
            EXPECT_NEAR(sp->Segments[i]->ChordFront.x, (k ? -1 : 1) * sailrig::kBands[i].chord / 4, 1e-6f);
        }
    }
    const float sign[6] = {-1, 1, 1, 1, -1, -1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(massX[1][i], -massX[0][i]);
        ASSERT_GT(std::fabs(forces[0][i][1]), 1.0f);
        for (int c = 0; c < 6; ++c) {
            EXPECT_NEAR(forces[1][i][c], sign[c] * forces[0][i][c], 1e-4f * std::fabs(forces[0][i][1])) << i << " " << c;
        }
    }
}

TEST_F(PhysPointedSailTest, ANegativeAngleOfAttackGivesTheSpinnakerNoLift) {
    RigBoat boat;
    boat.MakePole();
    sailrig::ShapeSail(boat.spinnakerSim, sailrig::kBands, 1);
    boat.PlaceHeld({-5, -3, 0}); // the flow meets the sail from its other face
    boat.RigFrame();
    for (CPhysSailSegment* s : boat.pole->Spinnaker->Segments) {
        EXPECT_EQ(s->LiftPerDensity, 0);
        EXPECT_EQ(s->SimSegment->luff, 1.0f);
    }
    EXPECT_EQ(boat.pole->Spinnaker->GetCirculation(), 0);
}

TEST_F(PhysPointedSailTest, TheSpinnakerHoistsIgnoringControlsAndDousesToZeroAngles) {
    RigBoat boat;
    CPhysSpinnakerPole* pole = boat.MakePole();
    CPhysSpinnaker* sp = pole->Spinnaker;
    boat.PlaceHeld({-4, 6, 0});
    boat.RigFrame();
    sp->OnHoistControl(1.0f);
    ASSERT_EQ(sp->HoistState, 1);
    EXPECT_FALSE(sp->Turning());
    // Hoisting, it turns towards the wind at its head, measured from the pole.
    const SFloat3 head = sp->HeadWind;
    ASSERT_GT(std::hypot(head.x, head.y), 1.0f);
    EXPECT_NEAR(boat.spinnakerSim->rotation,
                ReduceAngleF(0.6f * std::atan2(head.y, head.x) - 1.5707964f - boat.poleSim->rz.current), 1e-5f);
    boat.RigFrame();
    sp->OnHoistControl(1.0f); // ignored while the hoist runs
    sp->OnHoistControl(-1.0f);
    EXPECT_EQ(sp->HoistState, 1);
    EXPECT_EQ(1 + FramesWhile(boat, sp, 1), 100);
    EXPECT_EQ(sp->HoistState, 0);
    EXPECT_TRUE(sp->Turning());
    EXPECT_TRUE(pole->Turning());
    for (int i = 0; i < 20; ++i)
        boat.RigFrame();
    sp->OnHoistControl(-1.0f);
    ASSERT_EQ(sp->HoistState, 3);
    boat.RigFrame();
    sp->OnHoistControl(1.0f); // ignored while the douse runs
    EXPECT_EQ(sp->HoistState, 3);
    EXPECT_EQ(1 + FramesWhile(boat, sp, 3), 100);
    EXPECT_EQ(sp->HoistState, 2);
    EXPECT_EQ(boat.spinnakerSim->rotation, 0);
    EXPECT_EQ(boat.poleSim->rz.current, 0);
    EXPECT_FALSE(pole->Turning());
}

// The spinnaker gathers its cloth towards the boat's reef point seen from its own frame: the shape is
// taken again when a hoist has turned the sail to the head wind and when a douse has set it straight.
TEST_F(PhysPointedSailTest, TheSpinnakerTakesItsShapeAtTheStartOfAHoistAndTheEndOfADouse) {
    RigBoat boat;
    boat.MakePole();
    CPhysSpinnaker* sp = boat.pole->Spinnaker;
    CSimSpinnaker* sail = boat.spinnakerSim;
    downwindtest::TriangleCloth cloth(sail);
    sail->SetBoatReefPos({1, 0.5f, 0.5f});
    boat.PlaceHeld({-4, 6, 0});
    boat.RigFrame();
    const auto expectReefPointSeenFromTheSail = [&](const char* when) {
        SDouble3 global;
        SFloat3 seen;
        VecTransform_f3_d4x4_d3(sail->boatReefPos, *boat.sim->GetGlobalMatrix(), global);
        VecTransform_d3_d4x4_f3(global, *sail->GetGlobalMatrixInv(), seen);
        EXPECT_NEAR(sail->reefPoint.x, seen.x, 1e-5f) << when;
        EXPECT_NEAR(sail->reefPoint.y, seen.y, 1e-5f) << when;
        EXPECT_NEAR(sail->reefPoint.z, seen.z, 1e-5f) << when;
    };
    const float before = sail->rotation;
    sp->OnHoistControl(1.0f);
    ASSERT_EQ(sp->HoistState, 1);
    ASSERT_GT(std::fabs(sail->rotation - before), 0.1f) << "turned to the head wind";
    expectReefPointSeenFromTheSail("at the start of the hoist");
    FramesWhile(boat, sp, 1);
    for (int i = 0; i < 20; ++i)
        boat.RigFrame();
    sp->OnHoistControl(-1.0f);
    int frames = 0;
    while (sp->HoistState == 3 && frames < 200) {
        const float rotation = sail->rotation, pole = boat.poleSim->rz.current;
        boat.RigFrame();
        ++frames;
        if (sp->HoistState == 2) {
            ASSERT_GT(std::fabs(rotation) + std::fabs(pole), 0.05f) << "the douse set the sail straight";
        }
    }
    ASSERT_EQ(sp->HoistState, 2);
    expectReefPointSeenFromTheSail("at the end of the douse");
}

TEST_F(PhysPointedSailTest, TheGuyPointMovesBetweenTheSpinnakerSheets) {
    for (bool withSheets : {false, true}) {
        RigBoat boat;
        boat.MakeFullRig(false);
        boat.spinnakerSim->sheetAttached = withSheets;
        CSimSheet* port = boat.sim->spinnakerSheetP;
        CSimSheet* starboard = boat.sim->spinnakerSheetS;
        CPhysSpinnaker* sp = boat.pole->Spinnaker;
        const auto counts = [&] { return std::pair{port->points.count, starboard->points.count}; };
        const std::pair<int32_t, int32_t> bare = counts();
        boat.PlaceHeld({-4, 6, 0}); // starts the tree: the guy goes onto the pole side's (port) sheet
        const auto links = [&] {
            EXPECT_EQ(boat.phys->SpinnakerSheetP->Links.count, port->points.count);
            EXPECT_EQ(boat.phys->SpinnakerSheetS->Links.count, starboard->points.count);
        };
        links();
        if (!withSheets) {
            sp->OnHoistControl(1.0f);
            for (int i = 0; i < 110; ++i)
                boat.RigFrame();
            boat.pole->StartGybe();
            for (int i = 0; i < 110; ++i)
                boat.RigFrame();
            boat.phys->StopTree();
            EXPECT_EQ(counts(), bare) << "a spinnaker without sheets leaves the sheets alone";
            continue;
        }
        EXPECT_EQ(counts(), std::pair(bare.first + 1, bare.second));
        EXPECT_TRUE(boat.spinnakerSim->guyOn[0]);
        EXPECT_EQ(port->handIndex, 3);
        sp->OnHoistControl(1.0f);
        for (int i = 0; i < 110; ++i)
            boat.RigFrame();
        ASSERT_EQ(sp->HoistState, 0);
        boat.pole->StartGybe();
        EXPECT_EQ(counts(), std::pair(bare.first, bare.second + 1)) << "the gybe moves the guy to the other sheet";
        EXPECT_EQ(port->handIndex, 2);
        EXPECT_EQ(starboard->handIndex, 3);
        links();
        for (int i = 0; i < 110; ++i)
            boat.RigFrame();
        EXPECT_EQ(boat.poleSim->side, 1);
        boat.phys->StopTree();
        EXPECT_EQ(counts(), bare);
        links();
    }
}

TEST_F(PhysPointedSailTest, TheSheetAwayFromThePoleAddsTheInertia) {
    RigBoat boat;
    boat.MakeFullRig(false);
    CPhysSpinnaker* sp = boat.pole->Spinnaker;
    sp->InertiaAddZ = 2.0f;
    boat.PlaceHeld({-4, 6, 0});
    CSimSheet* sheets[2] = {boat.sim->spinnakerSheetP, boat.sim->spinnakerSheetS};
    boat.phys->SpinnakerSheetP->SetHaulMode(0); // the pulleys hold the lengths set below
    boat.phys->SpinnakerSheetS->SetHaulMode(0);
    for (int taut = 0; taut < 2; ++taut) {
        for (int k = 0; k < 2; ++k) {
            CSimSheet* s = sheets[k];
            s->SolveSegments();
            const int32_t p = s->pulleyIndex;
            s->points[p].len = s->points[0].len + (s->points[p].distSum - s->points[0].distSum) * (k == taut ? 0.9f : 1.5f);
        }
        boat.RigFrame([&] {
            // Pole side 0: only the starboard sheet counts.
            EXPECT_EQ(sp->InertiaExtra > 0.001f, taut == 1) << taut;
        });
    }
}

TEST_F(PhysPointedSailTest, TurningFollowsTheLockBit) {
    RigBoat boat;
    CPhysSpinnakerPole* pole = boat.MakePole();
    boat.MakeJib(3.0f);
    boat.jibSim->SetHoist(0); // lowered: the jib does not turn itself
    boat.jib->OnHoistControl(0);
    boat.jibSim->rotation = 0.4f;
    boat.poleSim->rz.current = 0.3f;
    boat.PlaceHeld({-4, 6, 0});
    for (int i = 0; i < 20; ++i) {
        boat.RigFrame();
        EXPECT_EQ(boat.jib->Rate, 0);
        EXPECT_EQ(pole->Rate, 0);
    }
    EXPECT_EQ(boat.jibSim->rotation, 0.4f);
    EXPECT_EQ(boat.poleSim->rz.current, 0.3f);
    EXPECT_FALSE(boat.jib->Turning());
    EXPECT_TRUE((boat.jib->blockMask & kBlockMomentZ) == 0);
}

TEST_F(PhysPointedSailTest, APoleBeyondItsLimitIsHeldJustInsideTheStop) {
    for (bool withSpinnaker : {true, false}) {
        RigBoat boat;
        CPhysSpinnakerPole* pole = boat.MakePole(withSpinnaker);
        boat.PlaceHeld({-4, 2, 0});
        boat.poleSim->rz.current = 0.5f; // within: no stop
        boat.RigFrame();
        EXPECT_EQ(pole->LimitMode, 4);
        EXPECT_EQ(boat.poleSim->rz.current, 0.5f);
        for (float beyond : {1.2f + 0.2f, -1.2f - 0.3f}) {
            boat.poleSim->rz.current = beyond;
            boat.RigFrame();
            const float held = beyond > 0 ? 1.2f + kPoleStopHeld : -1.2f - kPoleStopHeld;
            EXPECT_FLOAT_EQ(boat.poleSim->rz.current, held) << beyond;
            EXPECT_EQ(pole->Rate, 0);
        }
        if (!withSpinnaker) {
            pole->StartGybe(); // nothing to gybe with
            EXPECT_FALSE(pole->Gybing);
        }
    }
}

TEST_F(PhysPointedSailTest, APoleHasMassAndDragOnlyWithItsDimensions) {
    RigBoat boat;
    CSimMast* mast = boat.sim->CreateMast(GUID{});
    CSimSpinnakerPole* simPole = mast->CreateSpinnakerPole(GUID{}, GUID{});
    simPole->SetLen(3);
    simPole->SetRzMax(1.0f);
    simPole->SetRzMin(-1.0f);
    auto* mastPhys = new CSimPhysFrame(mast, boat.phys.get(), 0);
    auto* pole = new CPhysSpinnakerPole(simPole, mastPhys);
    boat.PlaceHeld({0, -10, 5});
    boat.RigFrame();
    for (float v : pole->forceRecord.values)
        EXPECT_EQ(v, 0);
    pole->SetDimensions(0.04f, 0.03f, 0.02f, 0.03f, 4.0f, 1.2f); // tapered across y only
    EXPECT_NEAR(SubtreeMassOf(pole), 4.0f, 1e-5f);
    boat.RigFrame();
    EXPECT_LT(pole->forceRecord.values[1], 0) << "dragged along the cross wind";
    EXPECT_NE(pole->forceRecord.values[5], 0) << "about the hinge";

    // Beyond the stop the pole's moment comes back on the mast as the reaction.
    boat.SetWind({0, 0, 0});
    simPole->rz.current = 1.1f;
    pole->BeginSubstep();
    pole->forceRecord.Zero();
    mastPhys->forceRecord.Zero();
    pole->AddForces(&boat.step);
    EXPECT_EQ(pole->LimitMode, 3);
    EXPECT_LT(pole->forceRecord.values[5], 0);
    EXPECT_FLOAT_EQ(mastPhys->forceRecord.values[5], -pole->forceRecord.values[5]);
}

TEST_F(PhysPointedSailTest, AGybeSwingsThePoleEndForTwoSeconds) {
    RigBoat boat;
    CPhysSpinnakerPole* pole = boat.MakePole();
    boat.spinnakerSim->gybeChord = {0, 2.0f, 0};
    boat.spinnakerSim->gybePoint = {3, 0, 4};
    boat.poleSim->rz.current = -0.6f;
    boat.PlaceHeld({-4, 2, 0});
    pole->StartGybe();
    ASSERT_TRUE(pole->Gybing);
    EXPECT_TRUE(pole->Spinnaker->Gybing);
    const float target = pole->GybeTarget;
    EXPECT_NEAR(target, -0.6f + 2 * std::asin(1.0f / 3.0f), 1e-5f);
    pole->StartGybe(); // during a gybe: nothing
    EXPECT_EQ(pole->GybeTarget, target);
    int frames = 0;
    while (pole->Gybing && frames < 300) {
        boat.RigFrame();
        ++frames;
    }
    EXPECT_EQ(frames, 100);
    EXPECT_FLOAT_EQ(boat.poleSim->rz.current, target);
    EXPECT_EQ(boat.poleSim->side, 1);
    EXPECT_FALSE(pole->Spinnaker->Gybing);
    EXPECT_EQ(boat.spinnakerSim->direction, -1.0f) << "the spinnaker mirrored itself with the pole";
    EXPECT_EQ(boat.poleSim->gybeProgress, 0.0f);

    // A chord longer than twice the reach swings the pole by pi.
    boat.spinnakerSim->gybeChord = {0, 7.0f, 0};
    const float from = boat.poleSim->rz.current;
    pole->StartGybe();
    EXPECT_NEAR(std::fabs(pole->GybeTarget - from), 3.1415927f, 1e-6f);
}

// Whichever side the wind comes from, the hoist sets the pole to windward, the guy on the windward
// sheet and the sail mirrored to match, and they stay so: hoisted on side 0 with the wind from
// starboard, the sail used to set to windward for good.
TEST_F(PhysPointedSailTest, AHoistSetsThePoleToWindwardOnEitherGybe) {
    for (const float from : {-1.0f, 1.0f}) { // the wind's side: -1 port, +1 starboard
        SCOPED_TRACE(from > 0 ? "wind from starboard" : "wind from port");
        RigBoat boat;
        boat.MakeFullRig(false);
        boat.spinnakerSim->sheetAttached = true;
        CPhysSpinnaker* sp = boat.pole->Spinnaker;
        boat.PlaceHeld({5, -2 * from, 0}); // from the quarter: the air blows forward, to the lee side
        boat.RigFrame();
        sp->OnHoistControl(1.0f);
        ASSERT_EQ(sp->HoistState, 1);
        const int32_t windward = from > 0 ? 1 : 0;
        EXPECT_EQ(boat.poleSim->side, windward) << "the side is taken as the hoist starts";
        EXPECT_TRUE(boat.spinnakerSim->guyOn[windward]) << "the guy is the windward sheet";
        EXPECT_FALSE(boat.spinnakerSim->guyOn[1 - windward]);
        EXPECT_EQ(boat.spinnakerSim->direction, windward == 0 ? 1.0f : -1.0f) << "the sail mirrored with the pole";
        for (int i = 0; i < 10 * 50; ++i)
            boat.RigFrame();
        ASSERT_EQ(sp->HoistState, 0);
        EXPECT_EQ(boat.poleSim->side, windward);
        EXPECT_TRUE(boat.spinnakerSim->guyOn[windward]);
        boat.phys->StopTree();
    }
}

// A host without the trimmer gybes the pole through ISimSpinnakerPole: on a running boat the physics
// does it, so that the guy goes over to the other sheet and the set sail swings across in two seconds.
TEST_F(PhysPointedSailTest, AHostsGybeOnARunningBoatIsThePhysicsGybe) {
    RigBoat boat;
    boat.MakeFullRig(false);
    boat.spinnakerSim->sheetAttached = true;
    CPhysSpinnaker* sp = boat.pole->Spinnaker;
    ISimSpinnakerPole* host = &boat.poleSim->facet;
    boat.PlaceHeld({-4, 6, 0});
    // Down: the side changes at once, the guy with it, the pole at the angle given.
    host->Gybe(0.3f, std::nanf(""));
    EXPECT_EQ(host->GetSide(), 1);
    EXPECT_FLOAT_EQ(host->GetRz(), 0.3f);
    EXPECT_TRUE(boat.spinnakerSim->guyOn[1]);
    EXPECT_FALSE(boat.spinnakerSim->guyOn[0]);
    EXPECT_EQ(boat.phys->SpinnakerSheetS->Links.count, boat.sim->spinnakerSheetS->points.count);
    host->Gybe(std::nanf(""), std::nanf(""));
    ASSERT_EQ(host->GetSide(), 0);
    EXPECT_TRUE(boat.spinnakerSim->guyOn[0]);
    // Set: the pole's end swings over for two seconds.
    sp->OnHoistControl(1.0f);
    for (int i = 0; i < 110; ++i)
        boat.RigFrame();
    ASSERT_EQ(sp->HoistState, 0);
    host->Gybe(0.5f, std::nanf(""));
    EXPECT_TRUE(boat.pole->Gybing);
    EXPECT_EQ(host->GetSide(), 0) << "not yet across";
    EXPECT_TRUE(boat.spinnakerSim->guyOn[1]) << "the guy goes over as the swing starts";
    for (int i = 0; i < 100; ++i)
        boat.RigFrame();
    EXPECT_FALSE(boat.pole->Gybing);
    EXPECT_EQ(host->GetSide(), 1);
    EXPECT_EQ(boat.spinnakerSim->direction, -1.0f) << "the sail mirrored itself with the pole";
    float lo, hi;
    host->GetRzLimits(&lo, &hi);
    EXPECT_FLOAT_EQ(lo, -1.2f);
    EXPECT_FLOAT_EQ(hi, 1.2f);
    boat.phys->StopTree();
}

} // namespace
