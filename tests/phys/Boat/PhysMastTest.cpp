// The mast: point masses by section area along the bent mast, summing to its mass; quadratic drag
// per cross-flow axis; the masthead vane's dead band; a mast without dimensions; the boom bracket's
// physics it makes.
#include "phys/Boat/PhysMast.h"

#include "phys/Boat/PhysBoomBracket.h"

#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "foundation/maths/Vectors.h"
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// Each test gets its own reference boat with an 8 m mast; the tests give it dimensions, a bend, a
// wind or fittings and read back what the physics made of them. Expected masses and drag factors
// are worked out again from the radii, and the drag test builds on those factors. Its order is
// SetDimensions, Place, Start, then for each wind PrepareStep, a cleared record and AddForces.
class PhysMastTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        rb = std::make_unique<refboat::ReferenceBoat>();
        simMast = rb->sim->CreateMast(GUID{});
        simMast->length = 8;
        mast = new CPhysMast(rb->phys.get(), simMast); // deleted with the boat's tree
    }
    void TearDown() override {
        // The boat goes before the library is shut down and takes the mast's physics with it, so
        // the mast pointer must not be used after this.
        rb.reset();
        StartedLibrary::TearDown();
    }
    float PointMass(int k) { return mast->massRecord.GetPointMass(k)->mass; }

    std::unique_ptr<refboat::ReferenceBoat> rb;
    CSimMast* simMast = nullptr;
    CPhysMast* mast = nullptr;
};

TEST_F(PhysMastTest, PointMassesFollowTheEllipticSectionsAlongTheMastAndSumToItsMass) {
    const struct {
        SFloat2 foot, top;
    } cases[] = {
        {{0.05f, 0.05f}, {0.05f, 0.05f}}, {{0.08f, 0.06f}, {0.03f, 0.02f}}, {{0.03f, 0.02f}, {0.08f, 0.06f}}};
    for (const auto& c : cases) {
        mast->SetDimensions(c.foot, c.top, 40.0f, 1.1f);
        double areaSum = 0, massSum = 0;
        double area[kMastSectionCount];
        for (int k = 0; k < kMastSectionCount; ++k) {
            const double z = (k + 0.5) * 8 / 5;
            // The product of the interpolated radii is enough, as pi cancels in the share. With
            // radii 0.08 and 0.06 at the foot and 0.03 and 0.02 at the top, the lowest section has
            // 0.075 * 0.056 = 0.0042 of a sum of 0.0118, so it weighs 40 * 0.0042 / 0.0118 = 14.24
            // kg.
            area[k] = (c.foot.x + z * (c.top.x - c.foot.x) / 8) * (c.foot.y + z * (c.top.y - c.foot.y) / 8);
            areaSum += area[k];
        }
        for (int k = 0; k < kMastSectionCount; ++k) {
            const double z = (k + 0.5) * 8 / 5;
            const double rx = c.foot.x + z * (c.top.x - c.foot.x) / 8,
                         ry = c.foot.y + z * (c.top.y - c.foot.y) / 8;
            EXPECT_NEAR(PointMass(k), 40.0 * area[k] / areaSum, 1e-4) << k;
            massSum += PointMass(k);
            const SFloat3 p = mast->massRecord.GetPointMass(k)->position;
            EXPECT_FLOAT_EQ(p.z, (0.1f + 0.2f * k) * 8) << "straight: on the axis at the section middles";
            EXPECT_EQ(p.x, 0.0f);
            // A factor is half the drag coefficient times the section's area across the wind, 1.6
            // m high and two radii wide; air density comes in with the force. A radius of 0.05
            // gives 0.5 * 1.1 * 2 * 1.6 * 0.05 = 0.088.
            EXPECT_NEAR(mast->Sections[k].dragX, 0.5 * 1.1 * 2 * 1.6 * ry, 1e-6);
            EXPECT_NEAR(mast->Sections[k].dragY, 0.5 * 1.1 * 2 * 1.6 * rx, 1e-6);
        }
        // A tapered mast weighs what it is given, not the product of its mean radii.
        EXPECT_NEAR(massSum, 40.0, 1e-4);
    }
    // Equal radii: five equal masses.
    mast->SetDimensions({0.04f, 0.03f}, {0.04f, 0.03f}, 25.0f, 1.0f);
    for (int k = 0; k < kMastSectionCount; ++k)
        EXPECT_FLOAT_EQ(PointMass(k), 5.0f);
}

TEST_F(PhysMastTest, BentMastPlacesItsSectionsOnTheCurve) {
    // The bend has to be set before SetDimensions, which places the sections on it.
    simMast->bending = 1;
    simMast->curveA = 0.001f;
    simMast->curveB = -0.002f;
    simMast->curveC = 0.01f;
    mast->SetDimensions({0.05f, 0.05f}, {0.03f, 0.03f}, 10, 1);
    for (int k = 0; k < kMastSectionCount; ++k) {
        const float z = (k + 0.5f) * 8 / 5;
        // The cubic has no constant term, so the foot stays on the axis. At the middle section, z
        // = 4, the offset is ((0.004 - 0.002) * 4 + 0.01) * 4 = 0.072.
        EXPECT_FLOAT_EQ(mast->Sections[k].position.x, ((0.001f * z - 0.002f) * z + 0.01f) * z);
    }
}

TEST_F(PhysMastTest, DragIsQuadraticPerCrossFlowAxisWithNoVerticalForce) {
    mast->SetDimensions({0.06f, 0.05f}, {0.03f, 0.025f}, 0, 1.2f);
    rb->Place(0.3f);
    mast->Start(&rb->step);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> speed(-15, 15);
    const SDouble4x4& toMast = *simMast->GetGlobalMatrixInv();
    for (int i = 0; i < 20; ++i) {
        const SFloat3 wind = {speed(random), speed(random), speed(random) * 0.2f};
        rb->sim->windAtBoat = wind;
        mast->PrepareStep();
        mast->forceRecord.Zero();
        mast->AddForces(&rb->step);
        SFloat3 v;
        VecRotate_f3_d4x4(wind, toMast, v);
        double fx = 0, fy = 0, my = 0;
        for (const SPhysMastSection& s : mast->Sections) {
            fx += 1.225 * s.dragX * v.x * std::fabs(v.x);
            fy += 1.225 * s.dragY * v.y * std::fabs(v.y);
            // The mast is straight and has no vertical force, so the moment about y is the height
            // times the force along x.
            my += s.position.z * 1.225 * s.dragX * v.x * std::fabs(v.x);
        }
        const SimForceValues& f = mast->forceRecord.values;
        EXPECT_NEAR(f[0], fx, 1e-3 * (std::fabs(fx) + 1)) << i;
        EXPECT_NEAR(f[1], fy, 1e-3 * (std::fabs(fy) + 1)) << i;
        EXPECT_EQ(f[2], 0.0f) << "no weight and no vertical drag";
        EXPECT_NEAR(f[4], my, 1e-3 * (std::fabs(my) + 1)) << i;
    }
}

TEST_F(PhysMastTest, VaneIgnoresAWindOfAtMostFiveCentimetresASecond) {
    CSimVane* vane = simMast->CreateVane(GUID{});
    ASSERT_NE(vane, nullptr);
    rb->Place(0.3f);
    vane->SetRz(0.4f);
    auto windAlongMastY = [&](float s) {
        // A global wind that is s m/s along the mast's y axis.
        const SDouble4x4& m = *simMast->GetGlobalMatrix();
        rb->sim->windAtBoat = {float(m.m[1][0]) * s, float(m.m[1][1]) * s, float(m.m[1][2]) * s};
    };
    windAlongMastY(0.049f);
    mast->Update(&rb->step);
    EXPECT_EQ(vane->rz, 0.4f);
    windAlongMastY(0.2f);
    mast->Update(&rb->step);
    // A single Update brings the vane to its quarter turn, with no gradual approach.
    EXPECT_NEAR(vane->rz, 1.5707963f, 1e-3f);
}

TEST_F(PhysMastTest, WithoutDimensionsNoMassAndNoDrag) {
    rb->Place(0.3f);
    rb->sim->windAtBoat = {10, 5, 0};
    mast->Start(&rb->step);
    mast->forceRecord.Zero();
    mast->AddForces(&rb->step);
    // The five points exist before SetDimensions is called, so PointMass finds an entry for each
    // section.
    for (int k = 0; k < kMastSectionCount; ++k)
        EXPECT_EQ(PointMass(k), 0.0f);
    for (float v : mast->forceRecord.values)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(PhysMastTest, MakesThePhysicsOfItsBoomBracketAsItsChild) {
    EXPECT_EQ(mast->BoomBracket, nullptr);
    CSimBoomBracket* simBracket = simMast->CreateBoomBracket(GUID{}, GUID{});
    // The bracket's physics is made in the mast's constructor, so the mast from SetUp, older than
    // the bracket, has none and a second one is built on the same CSimMast.
    auto* withBracket = new CPhysMast(rb->phys.get(), simMast); // deleted with the boat's tree
    ASSERT_NE(withBracket->BoomBracket, nullptr);
    EXPECT_EQ(withBracket->BoomBracket->SimBracket, simBracket);
    EXPECT_EQ(withBracket->BoomBracket->Boat, rb->phys.get());
    EXPECT_EQ(withBracket->BoomBracket->parent, withBracket);
    ASSERT_EQ(withBracket->children.count, 1);
    EXPECT_EQ(withBracket->Child(0), withBracket->BoomBracket);
}

} // namespace
