// Point masses: validity of a mass with principal moments, the inertia box, cached totals, change
// reporting, inertia and weight.
#include "Sim/Phys/SimMass.h"

#include "Sim/Frame/SimGlobalFrame.h"

#include "korvanel/Sim.h"
#include "Sim/support/SimDoubles.h"

namespace {

class SimMassTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        frame = new CSimFrame(TestGuid(1), nullptr, 0);
        mass = new CSimMass(frame);
    }
    void TearDown() override {
        delete mass;
        delete frame;
        StartedLibrary::TearDown();
    }
    CSimFrame* frame = nullptr;
    CSimMass* mass = nullptr;
};



TEST_F(SimMassTest, ValidMassInertiaTable) {
    struct Case {
        float mass;
        SFloat3 moments;
        bool valid;
    };
    const Case cases[] = {
        {1.0f, {1, 1, 1}, true},    {1.0f, {1, 1, 2}, true},       {1.0f, {1, 1, 2.5f}, false},
        {1e-7f, {1, 1, 1}, false},  {1.0f, {0, 1, 1}, false},      {1.0f, {2.5f, 1, 1}, false},
        {1.0f, {1, 2.5f, 1}, false}, {1e-6f, {1, 1, 1}, true},
        // The moments meet the double 1e-6, which the float nearest to it falls short of.
        {1.0f, {1e-6f, 1, 1}, false}, {NAN, {1, 1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimIsValidMassInertia(c.mass, &c.moments), c.valid)
            << c.mass << " (" << c.moments.x << ", " << c.moments.y << ", " << c.moments.z << ")";
}

TEST_F(SimMassTest, InertiaBoxCornersTotalsAndMoments) {
    mass->AddInertiaBox({16, 16, 16}, {0, 0, 0}, 8);
    ASSERT_EQ(mass->GetPointMassCount(), 8);
    const SFloat3 first = mass->GetPointMass(0)->position, last = mass->GetPointMass(7)->position;
    EXPECT_EQ(first.x, -1.0f);
    EXPECT_EQ(first.y, -1.0f);
    EXPECT_EQ(first.z, -1.0f);
    EXPECT_EQ(last.x, 1.0f);
    EXPECT_EQ(last.y, -1.0f);
    EXPECT_EQ(last.z, 1.0f);
    EXPECT_EQ(mass->GetPointMass(3)->mass, 1.0f);
    mass->Update();
    EXPECT_EQ(mass->totalMass, 8.0f);
    EXPECT_EQ(mass->firstMoment.x, 0.0f);
    EXPECT_EQ(mass->centreOfGravity.z, 0.0f);
    SFloat3 inertia;
    mass->CalcInertia(inertia, {0, 0, 0}, frame);
    EXPECT_FLOAT_EQ(inertia.x, 16.0f);
    EXPECT_FLOAT_EQ(inertia.y, 16.0f);
    EXPECT_FLOAT_EQ(inertia.z, 16.0f);
    // A non-cubic box about an offset centre reproduces its moments about that centre.
    CSimMass other(frame);
    other.AddInertiaBox({3, 4, 5}, {1, 2, 3}, 2);
    other.CalcInertia(inertia, {1, 2, 3}, frame);
    EXPECT_NEAR(inertia.x, 3.0f, 1e-5f);
    EXPECT_NEAR(inertia.y, 4.0f, 1e-5f);
    EXPECT_NEAR(inertia.z, 5.0f, 1e-5f);
}

TEST_F(SimMassTest, CentreNeedsMoreThanTheSmallestMass) {
    mass->AddPointMass(2, {1, 2, 3});
    mass->Update();
    EXPECT_EQ(mass->firstMoment.y, 4.0f);
    EXPECT_EQ(mass->centreOfGravity.z, 3.0f);
    mass->Clear();
    mass->AddPointMass(kSimMassMin, {1, 1, 1});
    mass->Update();
    EXPECT_EQ(mass->centreOfGravity.x, 0.0f);
}

TEST_F(SimMassTest, OnlyRealChangesMarkTheRecordAndTheFrame) {
    mass->AddPointMass(1, {0, 0, 0});
    mass->Update();
    frame->SetChanged(false);
    mass->SetPointMass(0, 1);
    mass->SetPointPosition(0, {0, 0, 0});
    EXPECT_FALSE(mass->dirty);
    EXPECT_FALSE(frame->IsChanged());
    mass->SetPointMass(0, 3);
    EXPECT_TRUE(mass->dirty);
    EXPECT_TRUE(frame->IsChanged());
    CSimMass empty(frame);
    frame->SetChanged(false);
    empty.Clear();
    EXPECT_FALSE(frame->IsChanged());
}

TEST_F(SimMassTest, RemovingKeepsAHigherSelectionIndex) {
    for (int i = 0; i < 4; ++i)
        mass->AddPointMass(float(i + 1), {0, 0, 0});
    mass->SetSelectedIndex(2);
    mass->RemovePointMass(0);
    EXPECT_EQ(mass->GetSelectedIndex(), 2);
    EXPECT_EQ(mass->GetPointMass(2)->mass, 4.0f); // the former point 3
    mass->RemovePointMass(2);
    EXPECT_EQ(mass->GetSelectedIndex(), -1);
}

TEST_F(SimMassTest, WeightInOwnAndOtherFrames) {
    mass->AddPointMass(1, {1, 0, 0});
    SimForceValues weight;
    mass->CalcWeight(weight, frame);
    EXPECT_FLOAT_EQ(weight[2], -9.80665f);
    EXPECT_FLOAT_EQ(weight[4], 9.80665f);
    EXPECT_EQ(weight[3], 0.0f);
    EXPECT_EQ(weight[5], 0.0f);

    // In a parent frame where the part is turned 90 degrees about z and moved 2 m along x, on a
    // global frame standing on the earth.
    CSimGlobalFrame root(TestGuid(5), TestGuid(6), nullptr, 0, 0);
    CSimFrame part(TestGuid(7), nullptr, 0);
    root.AddChild(&part);
    const SDouble4x4 m = RotationZ(std::acos(-1.0) / 2, 2, 0, 0);
    part.SetMatrix(&m);
    CSimMass onPart(&part);
    onPart.AddPointMass(1, {1, 0, 0});
    onPart.CalcWeight(weight, &root);
    EXPECT_NEAR(weight[2], -9.80665f, 1e-5f);
    // The point lies at (2, 1, 0) in the root: moment (1 * -w, -2 * -w... ) = (-w, 2w, 0).
    EXPECT_NEAR(weight[3], -9.80665f, 1e-4f);
    EXPECT_NEAR(weight[4], 2 * 9.80665f, 1e-4f);
    root.RemoveChild(&part);
}

} // namespace
