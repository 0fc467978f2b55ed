// Vector operations: normalisation thresholds, rotations and their senses, transforms.
#include "foundation/maths/Vectors.h"

#include "foundation/maths/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Exercises the vector functions on small inputs whose results can be worked out by hand, so that
// a changed sign, threshold or argument order shows as a wrong number. Each test stands alone,
// without a fixture or shared state. Float, double and mixed forms of an operation get the same
// input where they are meant to agree.
constexpr double kVectorsPi = 3.14159265358979323846;

TEST(Vectors, NormalizeTryRefusesVectorsTooShortForFloat) {
    // The preset 7s make a write on refusal visible. The limit on the squared length lies
    // somewhere between the two short inputs, 1e-12 and 1e-10.
    SFloat3 out = {7, 7, 7};
    EXPECT_FALSE(VecNormalizeTry_f3({1e-6f, 0, 0}, out)) << "squared length 1e-12";
    EXPECT_EQ(out.x, 7.0f) << "out untouched";
    EXPECT_TRUE(VecNormalizeTry_f3({1e-5f, 0, 0}, out)) << "squared length 1e-10 is enough";
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_TRUE(VecNormalizeTry_f3({3, 0, 4}, out));
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
}

TEST(Vectors, OrthogonalizeKeepsThePerpendicularPart) {
    SFloat3 out;
    float length = -1;
    // With c.c = 4 and a.c = 2, 4a - 2c = (0, 4, 0): its length 4 is handed back, and out is the
    // unit vector (0, 1, 0).
    EXPECT_TRUE(VecOrthogonalizeTry_f3({1, 1, 0}, {2, 0, 0}, out, length));
    EXPECT_FLOAT_EQ(out.x, 0);
    EXPECT_FLOAT_EQ(out.y, 1);
    EXPECT_FLOAT_EQ(length, 4) << "scaled by c.c";
    // A parallel vector leaves nothing perpendicular, so there is no direction to give.
    EXPECT_FALSE(VecOrthogonalizeTry_f3({3, 0, 0}, {1, 0, 0}, out, length));
    EXPECT_EQ(length, 0.0f);
    SFloat3 a = {1, 2, 3};
    VecRemoveComponent_f3(a, {0, 1, 0});
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(a.z, 3.0f);
}

TEST(Vectors, PerpendicularIsPerpendicular) {
    const SFloat3 cases[] = {{1, 0, 0}, {0, 0, 1}, {0.3f, -2, 5}, {1, 1, 1}};
    for (const SFloat3& v : cases) {
        SFloat3 p;
        VecPerpendicular_f3(v, p);
        EXPECT_NEAR(double(p.x) * v.x + double(p.y) * v.y + double(p.z) * v.z, 0, 1e-5);
        EXPECT_GT(VecLength_f3(p), 0.1f);
    }
    SFloat3 p;
    VecPerpendicular_f3({1, -1, -1}, p);
    EXPECT_EQ(VecLength_f3(p), 0.0f) << "the documented blind spot";
}

TEST(Vectors, RotationSensesDiffer) {
    SFloat2 turned;
    VecRotate_f2({1, 0}, float(kVectorsPi / 2), turned);
    EXPECT_NEAR(turned.x, 0, 1e-7);
    EXPECT_NEAR(turned.y, 1, 1e-7) << "counter-clockwise";
    SFloat3 about;
    // The axis has length 2, yet the result keeps length 1: the axis need not be normalised by the
    // caller.
    VecRotateAxis_f3({0, 0, 2}, {1, 0, 0}, float(kVectorsPi / 2), about);
    EXPECT_NEAR(about.x, 0, 1e-7);
    EXPECT_NEAR(about.y, -1, 1e-7) << "about +Z a positive angle turns +X towards -Y";
    SDouble4x4 m;
    // The pair 1, 0 is the sine and then the cosine of 90 degrees; MatrixRotationZ_d4x4 in the
    // next test takes the cosine first.
    MatrixRotationAxis_d4x4_f3({0, 0, 1}, 1, 0, m);
    SFloat3 byMatrix;
    VecRotate_f3_d4x4({1, 0, 0}, m, byMatrix);
    EXPECT_NEAR(byMatrix.y, 1, 1e-7) << "the matrix of the same angle turns the other way";
}

TEST(Vectors, TransformsAddTheTranslationRotationsDoNot) {
    SDouble4x4 m;
    MatrixRotationZ_d4x4(0, 1, m);
    // The translation sits in the fourth row, as fits row vectors multiplied from the left.
    m.m[3][0] = 10;
    m.m[3][1] = 20;
    m.m[3][2] = 30;
    SFloat4x4 mf;
    MatrixToFloat_d4x4(m, mf);
    const SDouble3 expected = {10, 21, 30}; // (1, 0, 0) turned to (0, 1, 0), then moved
    SDouble3 d;
    SFloat3 f;
    VecTransform_d3_d4x4({1, 0, 0}, m, d);
    EXPECT_EQ(d.x, expected.x);
    EXPECT_EQ(d.y, expected.y);
    VecTransform_f3_d4x4_d3({1, 0, 0}, m, d);
    EXPECT_EQ(d.z, expected.z);
    VecTransform_f3_f4x4({1, 0, 0}, mf, f);
    EXPECT_EQ(f.y, 21.0f);
    VecTransform_f3_d4x4({1, 0, 0}, m, f);
    EXPECT_EQ(f.x, 10.0f);
    VecTransform_d3_d4x4_f3({1, 0, 0}, m, f);
    EXPECT_EQ(f.z, 30.0f);
    VecRotate_d3_d4x4({1, 0, 0}, m, d);
    EXPECT_EQ(d.x, 0.0);
    EXPECT_EQ(d.y, 1.0);
    EXPECT_EQ(d.z, 0.0);
}

TEST(Vectors, LengthsDistancesAndComparisons) {
    EXPECT_EQ(VecLength_f3({2, 3, 6}), 7.0f);
    EXPECT_EQ(VecLength_d3({2, 3, 6}), 7.0);
    EXPECT_EQ(VecDistance_f2({1, 1}, {4, 5}), 5.0f);
    EXPECT_EQ(VecDistance_d2({1, 1}, {4, 5}), 5.0);
    EXPECT_EQ(VecDistance_f3({0, 0, 1}, {2, 3, 7}), 7.0f);
    SFloat2 n = VecNormalize_f2({0, -4});
    EXPECT_EQ(n.y, -1.0f);
    SDouble3 cross = VecCross_d3({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(cross.z, 1.0);
    EXPECT_FLOAT_EQ(VecAngle_f2({-1, 0}), float(kVectorsPi));
    // NaN differs from itself, so a vector holding one is unequal even to its own copy.
    EXPECT_TRUE(VecNotEqual_d2({0, NAN}, {0, NAN}));
    EXPECT_FALSE(VecNotEqual_d2({1, 2}, {1, 2}));
    // (1, 1) is the middle of the segment; (1, 3) fits its x range but not its y range.
    EXPECT_TRUE(IsBetween_d2({1, 1}, {2, 0}, {0, 2}));
    EXPECT_FALSE(IsBetween_d2({1, 3}, {2, 0}, {0, 2}));
}

} // namespace
