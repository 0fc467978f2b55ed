// The hull physics: the foils it makes, its wave source, a hull out of the water, and the wave plane's
// filters at rest.
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

namespace {

using namespace refboat;

class PhysHullTest : public StartedLibrary {};

TEST_F(PhysHullTest, KeelsAreMadeByTheirExactClassInTheHullsOrder) {
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    CSimHull* hull = boat.CreateHull(GUID{});
    hull->CreateLeeboard(GUID{});
    hull->CreateSwingKeel(GUID{});
    hull->keels.Append(hull->CreateWheel(GUID{})); // no keel class: no physics
    hull->CreateDaggerboard(GUID{});
    hull->CreateCantingKeel(GUID{});
    hull->CreateFixedKeel(GUID{});
    CSimRudder* rudder = hull->CreateRudder(GUID{});
    hull->CreateRudder(GUID{})->CreateRudderFoil(GUID{});
    {
        CPhysBoat phys(&boat);
        ASSERT_EQ(phys.Hulls.count, 1);
        CPhysHull* h = phys.Hulls.items[0];
        ASSERT_EQ(h->Keels.count, 5);
        EXPECT_EQ(typeid(*h->Keels.items[0]), typeid(CPhysLeeboard));
        EXPECT_EQ(typeid(*h->Keels.items[1]), typeid(CPhysSwingKeel));
        EXPECT_EQ(typeid(*h->Keels.items[2]), typeid(CPhysDaggerboard));
        EXPECT_EQ(typeid(*h->Keels.items[3]), typeid(CPhysCantingKeel));
        EXPECT_EQ(typeid(*h->Keels.items[4]), typeid(CPhysFixedKeel));
        EXPECT_EQ(h->Keels.items[2]->SimFoil, hull->keels.items[3]);
        ASSERT_EQ(h->Rudders.count, 2);
        EXPECT_EQ(h->Rudders.items[0]->SimRudder, rudder);
        EXPECT_EQ(h->Rudders.items[0]->Foil, nullptr);
        ASSERT_NE(h->Rudders.items[1]->Foil, nullptr);
        EXPECT_EQ(h->Rudders.items[1]->Foil->parent, h->Rudders.items[1]);
        EXPECT_EQ(h->children.count, 7);
    }
}

TEST_F(PhysHullTest, AHullTheSeaCannotDrawWavesForRunsWithoutASource) {
    ReferenceBoat boat({false, false});
    boat.simHull->SetWaterline(-0.5f, 0.5f, -1.5f, 1.5f); // 3 m wide on 1 m
    boat.Place(-0.2f);
    EXPECT_EQ(boat.hull->WaveSource, nullptr);
    for (int i = 0; i < 5; ++i)
        boat.Frame();
    EXPECT_EQ(boat.sea.GetHullWaveSourceCount(), 0);
    EXPECT_GT(boat.hull->WetCentre.z, 0.0f);
}

TEST_F(PhysHullTest, TheWaveSourceLivesWhileTheHullRuns) {
    ReferenceBoat boat({false, false});
    boat.Place(-0.2f);
    ASSERT_NE(boat.hull->WaveSource, nullptr);
    EXPECT_EQ(boat.sea.GetHullWaveSourceCount(), 1);
    boat.Frame();
    EXPECT_FALSE(boat.hull->WaveSource->excluded);
    boat.phys->StopTree();
    EXPECT_EQ(boat.hull->WaveSource, nullptr);
    EXPECT_EQ(boat.sea.GetHullWaveSourceCount(), 0);
}

TEST_F(PhysHullTest, AHullOutOfTheWaterFeelsOnlyItsWeight) {
    ReferenceBoat boat({false, false});
    boat.Place(3.0f);
    boat.Frame();
    CPhysHull* hull = boat.hull;
    EXPECT_EQ(hull->WaveResistance, 0.0f);
    EXPECT_EQ(hull->HydroForce.x, 0.0f);
    EXPECT_EQ(hull->HydroForce.z, 0.0f);
    EXPECT_EQ(hull->WetCentre.z, 0.0f);
    EXPECT_EQ(hull->WaterLineXMax, 0.0f);
    // The dry part is the whole box: its projections' centre.
    EXPECT_NEAR(hull->AeroCentre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(hull->AeroCentre.z, kDepth / 2, 1e-5f);
    // Falling: the hull's own record holds its weight alone, straight down.
    const SimForceValues& f = hull->forceRecord.Values();
    const SFloat3& down = *boat.simHull->GetDownDirection();
    EXPECT_NEAR(f[2], kMass * 9.80665f * down.z, 0.01f);
    EXPECT_LT(boat.phys->Velocity.z, 0.0f);
}

TEST_F(PhysHullTest, AtRestTheWavePlaneStaysLevelAndItsPivotDriftsAft) {
    ReferenceBoat boat({false, false});
    boat.Place(-kMass / (1011.0f * kLength * kBeam));
    boat.SetDt(0.5f);
    SHullWaveState& w = boat.hull->WaveState;
    EXPECT_FLOAT_EQ(w.PivotFwdX, 1.0f);
    EXPECT_FLOAT_EQ(w.PivotAftX, -1.0f);
    EXPECT_FLOAT_EQ(w.PivotTime, 0.528f);
    EXPECT_FLOAT_EQ(w.RollTime, 0.132f * std::sqrt(0.5f));
    EXPECT_EQ(w.PivotX, 0.0f);
    boat.phys->UpdateMass();
    boat.hull->UpdateWaveSource(&boat.step);
    // A step far beyond both time constants moves each filter by 0.9 of the way.
    EXPECT_FLOAT_EQ(w.PivotX, -0.9f);
    EXPECT_EQ(w.Pitch, 0.0f);
    EXPECT_NEAR(w.Plane[2], 1.0f, 1e-6f);
    EXPECT_NEAR(w.Plane[3], 0.0f, 1e-6f);
    // The smoothing filters take dt / 3 s.
    boat.hull->Flow = {-2, 0, 0};
    boat.hull->UpdateWaveSource(&boat.step);
    EXPECT_FLOAT_EQ(boat.hull->FlowSmoothed, -2 * 0.5f / 3.0f);
    boat.SetDt(5);
    boat.hull->UpdateWaveSource(&boat.step);
    EXPECT_FLOAT_EQ(boat.hull->FlowSmoothed, -2 * 0.5f / 3.0f + 0.9f * (-2 + 2 * 0.5f / 3.0f));
}

TEST_F(PhysHullTest, WaveResistanceTiltsThePlaneAboutAPivotForward) {
    ReferenceBoat boat({false, false});
    boat.Place(-kMass / (1011.0f * kLength * kBeam));
    boat.SetDt(5);
    boat.phys->UpdateMass();
    SHullWaveState& w = boat.hull->WaveState;
    // A resistance of a tenth of the weight: pitch target -0.075; the filters go 0.9 of the way.
    boat.hull->WaveResistance = 0.1f * kMass * 9.80665f;
    boat.hull->UpdateWaveSource(&boat.step);
    EXPECT_NEAR(w.Pitch, -0.0675f, 1e-6f);
    EXPECT_NEAR(w.PivotX, 0.9f, 1e-6f);
    // The boat heads north: the plane rises towards the stern and passes through the pivot.
    const float n = std::sqrt(1 + 0.0675f * 0.0675f);
    EXPECT_NEAR(w.Plane[0], -0.0675f / n, 1e-5f);
    EXPECT_NEAR(w.Plane[1], 0.0f, 1e-6f);
    EXPECT_NEAR(w.Plane[2], 1 / n, 1e-5f);
    EXPECT_NEAR(w.Plane[0] * 0.9f + w.Plane[3], 0.0f, 1e-5f);
}

TEST_F(PhysHullTest, AHullOnTheGroundRestsOnItsReaction) {
    ReferenceBoat boat({false, false});
    // Ground 1 m above the sea under the whole hull: the water never reaches it.
    boat.scene.hasGround = true;
    boat.scene.groundHeight = 1.0f;
    boat.Place(1.05f);
    for (int i = 0; i < 500; ++i)
        boat.Frame();
    // The ground's "water" is 20000 kg/m^3 deep: the box sinks in by m / (20000 L B).
    EXPECT_NEAR(boat.OriginHeight(), 1.0 - kMass / (20000.0 * kLength * kBeam), 2e-3);
    EXPECT_LT(std::fabs(boat.phys->Velocity.z), 1e-3f);
    EXPECT_NEAR(boat.hull->GroundForce[2], kMass * 9.80665f, 0.02f * kMass * 9.80665f);
    EXPECT_EQ(boat.hull->WetCentre.z, 0.0f) << "dry";
}

TEST_F(PhysHullTest, TheDryPartFeelsTheWindSquaredAtItsCentre) {
    ReferenceBoat boat({false, false});
    boat.hull->CdAero = {0.8f, 1.2f, 0.5f};
    boat.Place(3.0f);
    boat.phys->blockMask = 0; // held in the air
    SFloat3 across;
    VecRotate_f3_d4x4({0, -5, 0}, *boat.simHull->GetGlobalMatrix(), across);
    boat.sim->windAtBoat = across; // 5 m/s from starboard
    boat.Frame();
    // Side area L x H and plan area L x B, both dry: K = rho / 2 (2 x 1.2 + 4 x 0.5).
    const float force = -0.5f * 1.225f * (2 * 1.2f + 4 * 0.5f) * 25;
    const SimForceValues& f = boat.hull->forceRecord.Values();
    const SFloat3& down = *boat.simHull->GetDownDirection();
    EXPECT_NEAR(f[0], kMass * 9.80665f * down.x, 1e-2f);
    EXPECT_NEAR(f[1] - kMass * 9.80665f * down.y, force, 1e-3f * std::fabs(force));
    // At the dry box's centre of side area, 0.25 m up: the moment about x leans the boat to port.
    EXPECT_NEAR(boat.hull->AeroCentre.z, kDepth / 2, 1e-5f);
    EXPECT_NEAR(f[3] + kCentreHeight * kMass * 9.80665f * down.y, -kDepth / 2 * force, 2e-3f * std::fabs(force));
}

} // namespace
