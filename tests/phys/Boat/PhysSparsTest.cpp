// The twin spars: the spread of the mass over five points, the drag across the spar, the boom's trim
// control and the gennaker pole's floored length.
#include "phys/Boat/RigFixture.h"

#include "support/StartedLibrary.h"

#include "SimObj/Sails/SimMainsailTuner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace rigtest;

// The tests build the rigged reference boat, call SetDimensions on its boom or gennaker pole and
// read back the results: point masses in massRecord, drag factors in Segments and loads in
// forceRecord. The boom's arguments are its length, the y and z half-widths at the start, the same
// at the end, then mass and drag coefficient. Expected values are recomputed here from those
// arguments. The last test follows the trim control from the boom into the mainsail tuner.
class PhysSparsTest : public StartedLibrary {};

TEST_F(PhysSparsTest, EqualRadiiGiveFiveEqualMassesAlongTheSpar) {
    BracketRigBoat rig;
    CPhysBoom* boom = rig.bracket->Boom;
    ASSERT_NE(boom, nullptr);
    boom->SetDimensions(4.0f, 0.05f, 0.08f, 0.05f, 0.08f, 12.0f, 1.2f);
    ASSERT_EQ(boom->massRecord.GetPointMassCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        const SPointMass* p = boom->massRecord.GetPointMass(i);
        EXPECT_NEAR(p->mass, 12.0f / 5, 1e-5f) << i;
        // Each of the five segments is 4.0 / 5 = 0.8 long and its mass sits at the middle, so x
        // runs from -0.4 to -3.6. The spar extends along negative x.
        EXPECT_NEAR(p->position.x, -(i + 0.5f) * 0.8f, 1e-6f) << i;
        // Half Cd times the section's width across the flow times the segment's length.
        EXPECT_NEAR(boom->Segments[i].DragY, 0.5f * 1.2f * 2 * 0.08f * 0.8f, 1e-6f);
        // The half-widths swap places: flow along z meets the width across y. Here DragY is 0.0768
        // and DragZ 0.048.
        EXPECT_NEAR(boom->Segments[i].DragZ, 0.5f * 1.2f * 2 * 0.05f * 0.8f, 1e-6f);
    }
}

TEST_F(PhysSparsTest, AGennakerPoleOfNoLengthHasFiniteMasses) {
    // Len 0 divided every point mass by zero.
    BracketRigBoat rig([](CSimBoat* sim) { sim->CreateGennakerPole(GUID{}); });
    CPhysGennakerPole* pole = rig.phys->GennakerPole;
    ASSERT_NE(pole, nullptr);
    // No length is passed for the pole, so the masses depend on the floor that PoleLength reports
    // below.
    pole->SetDimensions(0.02f, 0.02f, 0.01f, 0.01f, 3.0f, 1.0f);
    float total = 0;
    for (int32_t i = 0; i < 5; ++i) {
        const float m = pole->massRecord.GetPointMass(i)->mass;
        ASSERT_TRUE(std::isfinite(m)) << i;
        total += m;
    }
    // Tapered both ways, the midpoint sections' areas (radii 0.019 .. 0.011) over the mean section's.
    const float squares = 0.019f * 0.019f + 0.017f * 0.017f + 0.015f * 0.015f + 0.013f * 0.013f + 0.011f * 0.011f;
    // The total is not the 3.0 passed in: the squares average 0.000233 against 0.000225 for the
    // mean section, which gives about 3.107.
    EXPECT_NEAR(total, 3.0f * (squares / 5) / (0.015f * 0.015f), 1e-4f);
    EXPECT_FLOAT_EQ(pole->PoleLength(), kSparSizeMin);
}

TEST_F(PhysSparsTest, ASparWithoutMassStillDragsAcrossItsLength) {
    BracketRigBoat rig;
    rig.boat.Place(-0.1978f);
    CPhysBoom* boom = rig.bracket->Boom;
    boom->SetDimensions(3.0f, 0.04f, 0.06f, 0.04f, 0.06f, 0.0f, 1.0f);
    boom->Start(&rig.boat.step);
    boom->PrepareStep();
    rig.boat.sim->windAtBoat = {3, -4, 2}; // global axes
    // Cleared so that the values compared below come from the single AddForces call.
    boom->forceRecord.Zero();
    boom->AddForces(&rig.boat.step);

    // A still spar feels the wind itself, turned into its axes.
    SFloat3 w;
    VecRotate_f3_d4x4(rig.boat.sim->windAtBoat, *boom->SimSpar->GetGlobalMatrixInv(), w);
    const float rho = rig.phys->AirDensity;
    SFloat3 force = {0, 0, 0}, moment = {0, 0, 0};
    for (const SPhysSparSegment& g : boom->Segments) {
        // w * |w| squares the speed but keeps its sign, so the drag points with the flow on either
        // side. The factors already hold the half and the drag coefficient, which leaves only the
        // density to multiply.
        const SFloat3 f = {0, rho * g.DragY * w.y * std::fabs(w.y), rho * g.DragZ * w.z * std::fabs(w.z)};
        const SFloat3 m = VecCross_f3(g.point, f);
        force = {force.x + f.x, force.y + f.y, force.z + f.z};
        moment = {moment.x + m.x, moment.y + m.y, moment.z + m.z};
    }
    // Guards the relative tolerances below, which would prove little on a force near zero.
    ASSERT_GT(std::fabs(force.y) + std::fabs(force.z), 1.0f);
    const SimForceValues& got = boom->forceRecord.values;
    EXPECT_EQ(got[0], 0.0f) << "no force along the spar";
    EXPECT_NEAR(got[1], force.y, 1e-4f * std::fabs(force.y));
    EXPECT_NEAR(got[2], force.z, 1e-4f * std::fabs(force.z));
    EXPECT_NEAR(got[4], moment.y, 1e-3f * std::fabs(moment.y) + 1e-5f);
    EXPECT_NEAR(got[5], moment.z, 1e-3f * std::fabs(moment.z) + 1e-5f);
}

TEST_F(PhysSparsTest, TheBoomControlIsClampedAndPassedOnlyWhenItChanges) {
    BracketRigBoat rig;
    CPhysBoom* boom = rig.bracket->Boom;
    CSimMainsailTuner* tuner = rig.phys->MainsailTuner;
    ASSERT_NE(tuner, nullptr);
    boom->SetBoomControl(1.7f);
    EXPECT_EQ(boom->BoomControl, 1.0f);
    EXPECT_EQ(tuner->downhaul, 1.0f);
    // A value the boom would not have set, so a repeated pass of 1.0 would show as an overwrite.
    tuner->downhaul = 0.3f;
    boom->SetBoomControl(1.0f);
    EXPECT_EQ(tuner->downhaul, 0.3f) << "an equal value is not passed on";
    boom->SetBoomControl(-2.0f);
    EXPECT_EQ(boom->BoomControl, 0.0f);
    EXPECT_EQ(tuner->downhaul, 0.0f);
}

} // namespace
