// The boat's rigid-body step: blend weights, rate and speed limits, the pitch clamp, the roll wrap,
// the faults of a tree without mass or inertia and of a step without time, the righting aid, and
// placing on the water.
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include "Sim/Scene/SceneSupport.h"
#include "Sim/Sea/SeaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace refboat;

constexpr float kBoatTestPi = 3.14159265f;

class PhysBoatTest : public StartedLibrary {};

// A started boat at rest whose next substep sees only the force record a test writes.
struct BoatAtRest {
    explicit BoatAtRest(Options options = {false, false}) : boat(options) {
        boat.Place(-0.1978f);
        phys = boat.phys.get();
        phys->PrepareStep();
        phys->BeginStep(&boat.step);
        phys->BeginSubstepTree();
        phys->forceRecord.Zero();
    }
    ReferenceBoat boat;
    CPhysBoat* phys;
};

TEST_F(PhysBoatTest, BlendWeightsFollowTheForwardSpeed) {
    BoatAtRest b;
    EXPECT_FLOAT_EQ(b.phys->BlendA, 0.5f);
    EXPECT_FLOAT_EQ(b.phys->BlendB, 0.5f);
    // 10 m/s along the bow: w = 0.02 x 5 x 50 / 15.
    const float heading = b.boat.sim->angles[2];
    b.phys->Velocity = {10 * std::cos(heading), 10 * std::sin(heading), 0};
    b.phys->BeginStep(&b.boat.step);
    EXPECT_NEAR(b.phys->BlendA, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(b.phys->BlendAKeep, 2.0f / 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(b.phys->BlendB, 0.5f);
    EXPECT_FLOAT_EQ(b.phys->BlendBKeep, 0.5f);
}

TEST_F(PhysBoatTest, AStillBoatWithNoForceKeepsItsPose) {
    BoatAtRest b;
    const SFloat3 angles = {b.boat.sim->angles[0], b.boat.sim->angles[1], b.boat.sim->angles[2]};
    const double height = b.boat.OriginHeight();
    b.phys->Integrate(&b.boat.step);
    EXPECT_EQ(b.phys->Rate.x, 0.0f);
    EXPECT_EQ(b.phys->Rate.y, 0.0f);
    EXPECT_EQ(b.phys->Rate.z, 0.0f);
    EXPECT_EQ(b.phys->Velocity.z, 0.0f);
    EXPECT_EQ(b.boat.sim->angles[0], angles.x);
    EXPECT_EQ(b.boat.sim->angles[1], angles.y);
    EXPECT_EQ(b.boat.sim->angles[2], angles.z);
    EXPECT_NEAR(b.boat.OriginHeight(), height, 1e-6);
}

TEST_F(PhysBoatTest, MovingTheOriginCarriesTheHorizontalFrameOverTheCurvedEarth) {
    BoatAtRest b;
    const SDouble3 before = *b.boat.sim->GetGlobalPosition();
    b.phys->Velocity = b.phys->VelocityStart = {10, 0, 0};
    b.phys->MoveOrigin({100, 0, 0});
    const SDouble3 after = *b.boat.sim->GetGlobalPosition();
    const SDouble3 moved = {after.x - before.x, after.y - before.y, after.z - before.z};
    EXPECT_NEAR(VecLength_d3(moved), 100.0, 1e-3);
    // The new horizon tilts forward by 100 / R: the old origin lies 100 m astern and 100^2 / R below
    // the new frame's plane, and the old level velocity points up out of it by the same angle.
    const double tilt = 100 / kSimEarthRadius;
    EXPECT_NEAR(b.phys->OriginShift.x, -100.0f, 1e-3f);
    EXPECT_NEAR(b.phys->OriginShift.z, float(-100 * tilt), 1e-5f);
    EXPECT_NEAR(b.phys->Velocity.x, 10.0f, 1e-5f);
    EXPECT_NEAR(b.phys->Velocity.z, float(10 * tilt), 1e-6f);
    EXPECT_EQ(b.boat.sim->velocity.x, b.phys->Velocity.x);
    // The water's height at the new origin above the sea level: a flat sea.
    EXPECT_NEAR(b.boat.sim->height, 0.0f, 1e-4f);
}

TEST_F(PhysBoatTest, AFrameRaisesTheOriginByDtTimesTheVerticalSpeedItEndsWith) {
    ReferenceBoat boat({false, false});
    boat.Place(-0.1f); // 0.1 m high: it sinks, then heaves
    for (int i = 0; i < 40; ++i) {
        const double before = boat.OriginHeight();
        boat.Frame();
        const double rise = boat.OriginHeight() - before;
        ASSERT_NEAR(rise, 0.02 * double(boat.phys->Velocity.z), 1e-6) << "frame " << i;
    }
}

TEST_F(PhysBoatTest, SpeedsAreHeldAtTheirLimits) {
    BoatAtRest b;
    b.phys->Velocity = b.phys->VelocityStart = {60, -60, 25};
    b.phys->Integrate(&b.boat.step);
    EXPECT_EQ(b.phys->Velocity.x, 50.0f);
    EXPECT_EQ(b.phys->Velocity.y, -50.0f);
    EXPECT_EQ(b.phys->Velocity.z, 20.0f);
}

TEST_F(PhysBoatTest, ARollMomentChangesTheRateByAtMostFourPiDt) {
    BoatAtRest b;
    b.phys->forceRecord.values[3] = 1e9f;
    b.phys->Integrate(&b.boat.step);
    EXPECT_NEAR(b.phys->Rate.x, 4 * kBoatTestPi * 0.02f, 1e-5f);
    // However long it lasts, no rate passes 2 pi.
    for (int i = 0; i < 40; ++i) {
        b.phys->RateStart = b.phys->Rate;
        b.phys->forceRecord.values[3] = 1e9f;
        b.phys->Integrate(&b.boat.step);
    }
    EXPECT_NEAR(b.phys->Rate.x, 2 * kBoatTestPi, 1e-5f);
}

TEST_F(PhysBoatTest, PitchStopsAtEightyNineDegreesWithTheRateThatReachesIt) {
    BoatAtRest b;
    b.phys->AnglesStart = {0, 1.5f, 0};
    b.phys->Rate = {0, 5, 0};
    SFloat3 a;
    b.phys->IntegrateAngles(&b.boat.step, a);
    EXPECT_EQ(a.y, kBoatPitchLimit);
    EXPECT_NEAR(b.phys->Rate.y, (1.553343f - 1.5f) / 0.02f, 1e-3f);
    b.phys->AnglesStart = {0, -1.5f, 0};
    b.phys->Rate = {0, -5, 0};
    b.phys->IntegrateAngles(&b.boat.step, a);
    EXPECT_EQ(a.y, -kBoatPitchLimit);
}

TEST_F(PhysBoatTest, RollAndHeadingWrapAndTheStartAnglesMoveWithThem) {
    BoatAtRest b;
    b.phys->AnglesStart = {3.1f, 0, -3.1f};
    b.phys->Rate = {3, 0, -3};
    SFloat3 a;
    b.phys->IntegrateAngles(&b.boat.step, a);
    EXPECT_NEAR(a.x, 3.16f - 2 * kBoatTestPi, 1e-5f);
    EXPECT_NEAR(b.phys->AnglesStart.x, 3.1f - 2 * kBoatTestPi, 1e-5f);
    EXPECT_NEAR(a.z, -3.16f + 2 * kBoatTestPi, 1e-5f);
    EXPECT_NEAR(b.phys->AnglesStart.z, -3.1f + 2 * kBoatTestPi, 1e-5f);
    // The next substep goes on from there.
    b.phys->IntegrateAngles(&b.boat.step, a);
    EXPECT_NEAR(a.x, 3.16f - 2 * kBoatTestPi, 1e-5f);
}

TEST_F(PhysBoatTest, AxesWithoutMassOrInertiaKeepTheirRates) {
    BoatAtRest b;
    b.phys->Rate = b.phys->RateStart = {0.1f, 0.2f, 0.3f};
    b.phys->Velocity = b.phys->VelocityStart = {1, 2, 3};
    b.phys->forceRecord.values[2] = 100;
    b.phys->forceRecord.values[3] = 100;
    b.phys->Inertia = {0, -1, std::nanf("")};
    b.phys->subtreeMass = 0;
    b.phys->Integrate(&b.boat.step);
    EXPECT_FLOAT_EQ(b.phys->Rate.x, 0.1f);
    EXPECT_FLOAT_EQ(b.phys->Rate.y, 0.2f);
    EXPECT_FLOAT_EQ(b.phys->Rate.z, 0.3f);
    EXPECT_FLOAT_EQ(b.phys->Velocity.x, 1);
    EXPECT_FLOAT_EQ(b.phys->Velocity.z, 3);
    EXPECT_FALSE(std::isnan(b.boat.sim->angles[0]));
}

TEST_F(PhysBoatTest, AStepWithoutTimeMovesNothing) {
    ReferenceBoat boat({false, false});
    boat.Place(0.1f);
    boat.SetDt(0);
    const double height = boat.OriginHeight();
    for (int i = 0; i < 3; ++i)
        boat.Frame();
    EXPECT_EQ(boat.OriginHeight(), height);
    EXPECT_EQ(boat.phys->Velocity.z, 0.0f);
    EXPECT_EQ(boat.sim->angles[0], 0.0f);
}

TEST_F(PhysBoatTest, TheRightingAidBringsACapsizedBoatBackAndFadesOut) {
    ReferenceBoat boat({false, false});
    boat.Place(-0.1f, 2.5f);
    boat.phys->State0Rx = 0;
    // The aid is scaled by the roll inertia; a box floats upside down as well, so it needs a strong one.
    boat.phys->RightMomentFactor = 50;
    IPhysBoat* host = boat.phys->GetInterface();
    host->StartRighting(std::nanf(""));
    EXPECT_EQ(boat.phys->RightingStrength, 0.0f);
    host->StartRighting(3);
    EXPECT_EQ(boat.phys->RightingStrength, 1.0f);
    EXPECT_EQ(host->GetRightingState(), 1);
    int frames = 0;
    while (host->GetRightingState() == 1 && frames < 1000) {
        boat.Frame();
        ++frames;
    }
    EXPECT_EQ(host->GetRightingState(), 2) << "still at roll " << boat.sim->angles[0];
    EXPECT_LT(std::fabs(boat.sim->angles[0]), 0.5236f);
    for (int i = 0; i < 600 && host->GetRightingState() != 0; ++i)
        boat.Frame();
    EXPECT_EQ(host->GetRightingState(), 0);
    EXPECT_EQ(boat.phys->RightingStrength, 0.0f);
}

TEST(PhysBoatBoomTest, TheBoomMomentIsHeldToTheSwingAndLagged) {
    // Swing 1 rad over factor 0.01: held at +-100 N m, then half of it after 0.25 s of a 0.5 s lag.
    EXPECT_FLOAT_EQ(CPhysBoat::NextBoomMy(0, 500, 0.5f, -0.5f, 0.01f, 0.25f), 50.0f);
    EXPECT_FLOAT_EQ(CPhysBoat::NextBoomMy(40, -30, 0.5f, -0.5f, 0.01f, 0.25f), 5.0f);
    EXPECT_EQ(CPhysBoat::NextBoomMy(40, 500, 0.5f, -0.5f, 0, 0.25f), 0.0f);
    EXPECT_EQ(CPhysBoat::NextBoomMy(40, 500, 0, 0, 0, 0.25f), 0.0f);
}

TEST_F(PhysBoatTest, TheDroppedHullSettlesAtItsDraft) {
    ReferenceBoat boat({false, false});
    boat.Place(0.1f);
    for (int i = 0; i < 1500; ++i)
        boat.Frame();
    const double draft = kMass / (1011.0 * kLength * kBeam);
    EXPECT_NEAR(-boat.OriginHeight(), draft, 0.01 * draft);
    EXPECT_LT(std::fabs(boat.phys->Velocity.z), 1e-3f);
    float total, heavy;
    boat.phys->GetInterface()->GetBlendWeights(&total, &heavy);
    EXPECT_EQ(total, 0.5f);
    EXPECT_FLOAT_EQ(boat.phys->GetInterface()->GetTotalMass(), kMass);
}

TEST_F(PhysBoatTest, TheSettledPoseBecomesThePoseAtRest) {
    ReferenceBoat boat({false, false});
    boat.simHull->SetWaterline(-1, 1, -0.2f, 0.2f); // a wrong box that the water will put right
    boat.Place(0.05f, 0.1f);
    for (int i = 0; i < 300; ++i)
        boat.Frame();
    boat.phys->StoreInitialState();
    EXPECT_NEAR(boat.phys->State0z, boat.OriginHeight(), 1e-4);
    EXPECT_EQ(boat.phys->State0Rx, boat.sim->angles[0]);
    EXPECT_EQ(boat.phys->State0Ry, boat.sim->angles[1]);
    // The waterline the hydro mesh last cut is the box's own.
    EXPECT_NEAR(boat.simHull->waterlineXMin, -kLength / 2, 1e-3f);
    EXPECT_NEAR(boat.simHull->waterlineXMax, kLength / 2, 1e-3f);
    EXPECT_NEAR(boat.simHull->waterlineWidth, kBeam, 2e-2f);
    // Wind and flow are measured from now on at the dry and wet centres.
    EXPECT_EQ(boat.hull->HCStatic.z, boat.hull->WetCentre.z);
    EXPECT_EQ(boat.hull->ACStatic.z, boat.hull->AeroCentre.z);
    EXPECT_GT(boat.hull->ACStatic.z, boat.hull->HCStatic.z);
}

TEST_F(PhysBoatTest, PlacingOnALongWaveBringsTheFourProbesToTheirHeights) {
    ReferenceBoat boat({false, false});
    const double geo[2] = {0.9, 0.1};
    const float calm[2] = {0, 0};
    // Long against the boat: the placing takes the heave from the side probes alone, and the
    // surface's curvature between the bow and stern probes stays well under a millimetre.
    const SWaveSettings settings = seatest::Manual({{1.0f, 200, 0.6f, true}}, false);
    boat.sea.SetConditions(geo, &settings, calm, 50);
    SSimStep start = seatest::StepAt(0, 0);
    boat.sea.Start(&start);
    for (int i = 1; i <= 30; ++i) {
        const SSimStep s = seatest::StepAt(0.37 * i, 0.37f);
        boat.sea.GetTrain(0)->Step(&s);
    }
    boat.phys->GeoPosition[0] = geo[0];
    boat.phys->GeoPosition[1] = geo[1];
    boat.phys->Heading = 0.3f;
    boat.phys->State0z = -0.15f;
    boat.phys->State0Rx = 0.05f;
    boat.phys->State0Ry = -0.02f;
    boat.phys->SetScene(&boat.scene);
    EXPECT_EQ(boat.sim->placementCounter, 1);
    const SFloat2 extents = boat.phys->GetExtents();
    EXPECT_FLOAT_EQ(extents.x, kLength);
    EXPECT_FLOAT_EQ(extents.y, kBeam);
    const float a = kLength / 3, b = kBeam / 3;
    const SFloat3 probes[4] = {{-a, 0, 0}, {a, 0, 0}, {0, -b, 0}, {0, b, 0}};
    const float z0 = -0.15f, sx = std::sin(0.05f), sy = std::sin(-0.02f);
    const float wanted[4] = {z0 + sy * a, z0 - sy * a, z0 - sx * b, z0 + sx * b};
    const SDouble4x4 horToGlb = *boat.sim->GetHorToGlbMatrix(), glbToHor = *boat.sim->GetGlbToHorMatrix();
    for (int k = 0; k < 4; ++k) {
        SDouble3 q;
        VecTransform_f3_d4x4_d3(probes[k], *boat.sim->GetGlobalMatrix(), q);
        SFloat3 local;
        VecTransform_d3_d4x4_f3(q, glbToHor, local);
        const float water = boat.sea.GetWaterHeightAt(nullptr, &horToGlb, &local);
        EXPECT_NEAR(local.z - water, wanted[k], 1e-3f) << "probe " << k;
    }
    // Placing again while running stops and starts both trees around the move.
    boat.phys->StartTree(&boat.step);
    SDouble3 point = *boat.sim->GetGlobalPosition();
    boat.phys->PlaceOnWater(point, 0.3f);
    EXPECT_TRUE(boat.phys->started);
    EXPECT_EQ(boat.sim->placementCounter, 2);
}

TEST_F(PhysBoatTest, PlacedInASceneTheBoatAndItsPhysicsBelongToTheScene) {
    SceneHolder holder;
    auto* sim = new CSimBoat(nullptr, StrW(), StrW(), nullptr, RECT{});
    sim->noSpray = true;
    CSimHull* simHull = sim->CreateHull(GUID{});
    simHull->SetWaterline(-2, 2, -0.5f, 0.5f);
    auto* phys = new CPhysBoat(sim);
    const Mesh box = BoxMesh({-2, -0.5f, 0}, {2, 0.5f, 0.5f});
    phys->Hulls.items[0]->SetHydroMesh(box.vertices.data(), 8, box.indices.data(), 36);
    phys->Hulls.items[0]->massRecord.AddPointMass(kMass, {0, 0, kCentreHeight});
    phys->State0z = -0.2f;
    const double geo[2] = {0.9, 0.1};
    phys->PlaceInScene(geo, holder.scene, 7.0f);
    EXPECT_NEAR(phys->Heading, 7.0f - 2 * kBoatTestPi, 1e-5f);
    EXPECT_NEAR(sim->angles[2], 7.0f - 2 * kBoatTestPi, 1e-5f);
    EXPECT_EQ(phys->scene, holder.scene);
    EXPECT_EQ(sim->scene, holder.scene);
    EXPECT_EQ(phys->Hulls.items[0]->scene, holder.scene);
    EXPECT_FALSE(phys->started) << "the scene is not running";
    EXPECT_EQ(sim->placementCounter, 1);
    EXPECT_EQ(sim->boundingRadius, sim->GetBoundingSphereRadius());
    const SDouble3* geoNow = sim->GetGeoPosition();
    EXPECT_NEAR(geoNow->x, 0.9, 1e-6);
    EXPECT_NEAR(geoNow->y, 0.1, 1e-6);
    // The scene deletes the physics and the boat with itself.
}

} // namespace
