// The cylinder's two turns towards its attach point and the telescope's slide onto it.
#include "SimObj/Parts/SimCrew.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Builds a root with a carrier and a cylinder side by side and checks where the cylinder points
// and how far its telescope slides. The attach point is given in the carrier's coordinates; a step
// turns the cylinder's z axis towards it and moves the telescope along that axis by the distance.
// Attach therefore sets the point before it runs the step, and the tests read the matrices
// afterwards. Deleting the root is the only release of the frames, and it comes before the
// library's own TearDown.
class SimCylinderTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        root = new CSimGlobalFrame(GUID{}, GUID{}, nullptr, 0, 0);
        carrier = new CSimPartFrame(nullptr, GUID{});
        root->AddChild(carrier);
        cylinder = new CSimCylinder(nullptr, carrier, GUID{});
        root->AddChild(cylinder);
    }
    void TearDown() override {
        delete root;
        StartedLibrary::TearDown();
    }
    // The attach point in root coordinates, the carrier at the origin.
    void Attach(const SFloat3& point) {
        cylinder->attachPoint = point;
        cylinder->StepUpdate(nullptr);
    }
    // The matrices are for row vectors: rows 0 to 2 are the turned x, y and z axes, and row 3 is
    // the position.
    SDouble3 Row(const SDouble4x4& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

    CSimGlobalFrame* root = nullptr;
    CSimPartFrame* carrier = nullptr;
    CSimCylinder* cylinder = nullptr;
};

void CylinderExpectNear3(const SDouble3& a, const SDouble3& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(SimCylinderTest, StraightUpTurnsHalfAboutXThenHalfAboutY) {
    Attach({0, 0, 1});
    const SDouble4x4& m = *cylinder->GetEffectiveMatrix();
    // Half a turn about x keeps x and reverses y and z; half a turn about y then reverses x and z.
    // Together z points up again, with x and y reversed.
    CylinderExpectNear3(Row(m, 2), {0, 0, 1}, 1e-7);
    CylinderExpectNear3(Row(m, 0), {-1, 0, 0}, 1e-7);
    CylinderExpectNear3(Row(m, 1), {0, -1, 0}, 1e-7);
    EXPECT_FLOAT_EQ(cylinder->telescope->GetEffectiveMatrix()->m[3][2], 1.0);
}

TEST_F(SimCylinderTest, AlongYTheZAxisEndsAlongY) {
    Attach({0, 1, 0});
    CylinderExpectNear3(Row(*cylinder->GetEffectiveMatrix(), 2), {0, 1, 0}, 1e-7);
}

TEST_F(SimCylinderTest, TheTelescopeReachesTheDistanceWhateverItsSetMatrixHolds) {
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    m.m[3][0] = 0.25;
    m.m[3][2] = 7;
    cylinder->telescope->SetMatrix(&m);
    // The distance is the root of 9 + 16, so the 7 set above has to give way to 5, not be added to
    // it.
    Attach({3, 0, 4});
    const SDouble4x4& t = *cylinder->telescope->GetEffectiveMatrix();
    EXPECT_FLOAT_EQ(t.m[3][2], 5.0);
    EXPECT_EQ(t.m[3][0], 0.25) << "x and y stay as set";
}

TEST_F(SimCylinderTest, AnAttachPointOnTheOriginKeepsTheLastDirection) {
    Attach({0, 2, 0});
    Attach({0, 0, 0});
    // A zero vector has no direction to turn to, so the last one stays, with its length of 2
    // unchanged.
    EXPECT_EQ(cylinder->direction.y, 2.0f);
    CylinderExpectNear3(Row(*cylinder->GetEffectiveMatrix(), 2), {0, 1, 0}, 1e-7);
}

// Random set matrices of cylinder and carrier and random attach points: for both orders the rod's
// origin lands on the attach point. Single-precision direction: 1e-5 over distances up to 10 m.
TEST_F(SimCylinderTest, TheTelescopesOriginLandsOnRandomAttachPoints) {
    std::mt19937 random(66);
    std::uniform_real_distribution<double> coordinate(-5, 5), angle(-3.1, 3.1);
    for (int i = 0; i < 1000; ++i) {
        cylinder->rotationMode = i % 2;
        SDouble4x4 m;
        MatrixIdentity_d4x4(m);
        const double z = angle(random), x = angle(random);
        MatrixPreRotateZ_d4x4(std::cos(z), std::sin(z), m);
        MatrixPreRotateX_d4x4(std::cos(x), std::sin(x), m);
        m.m[3][0] = coordinate(random);
        m.m[3][1] = coordinate(random);
        cylinder->SetMatrix(&m);
        // Filled in only after the cylinder has its matrix: the cylinder's origin stays at z 0,
        // while the carrier shares its turn and x and y but gets a height of its own.
        m.m[3][2] = coordinate(random);
        carrier->SetMatrix(&m);
        const SFloat3 point = {float(coordinate(random)), float(coordinate(random)), float(coordinate(random))};
        Attach(point);
        SDouble3 target, origin;
        VecTransform_f3_d4x4_d3(point, *carrier->GetGlobalMatrix(), target);
        const SDouble4x4& g = *cylinder->telescope->GetGlobalMatrix();
        origin = {g.m[3][0], g.m[3][1], g.m[3][2]};
        CylinderExpectNear3(origin, target, 1e-5);
        // The checks in the helper do not stop the test, so it ends here at the first bad point
        // and names its index.
        if (HasFailure())
            FAIL() << "attach point " << i;
    }
}

} // namespace
