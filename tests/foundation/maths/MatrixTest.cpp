// Matrices in the row-vector convention and quaternions: construction, products, inverses and the
// identities that tie them together.
#include "foundation/maths/Matrix.h"

#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kMatrixPi = 3.14159265358979323846;
// Products of a few well-conditioned matrices lose a few units in the last place of 1.
constexpr double kIdentityToleranceD = 1e-13;
// Float carries about seven digits and the sample matrix has entries up to 10, so the products are
// much further off than in double.
constexpr double kIdentityToleranceF = 1e-5;

// The tolerance is absolute, which suits expected values of 0 and 1.
template <typename M> void ExpectNearIdentity(const M& m, double tolerance) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(m.m[row][col], row == col ? 1.0 : 0.0, tolerance) << "element " << row << col;
}

// A tolerance of 0 demands equal elements, which the in-place inverse test relies on.
void ExpectNearMatrix(const SDouble4x4& a, const SDouble4x4& b, double tolerance) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(a.m[row][col], b.m[row][col], tolerance) << "element " << row << col;
}

// Rotation about a skew axis, a non-uniform scale and a translation.
SDouble4x4 SampleAffine() {
    SDouble4x4 rotation, scale, m;
    // This function takes the sine before the cosine, whereas the rotations about X, Y and Z take
    // the cosine first. Swapping them compiles silently and gives another angle.
    MatrixRotationAxis_d4x4_d3({1, 2, -0.5}, std::sin(0.7), std::cos(0.7), rotation);
    MatrixIdentity_d4x4(scale);
    scale.m[0][0] = 2;
    scale.m[1][1] = 0.5;
    scale.m[2][2] = 3;
    // With row vectors the translation sits in the last row.
    scale.m[3][0] = 10;
    scale.m[3][1] = -4;
    scale.m[3][2] = 7.5;
    // The rotation is applied first, then the scale and translation. The unequal scale factors
    // make sure that a mere transpose cannot pass as the inverse.
    MatrixMultiplyAffine_d4x4(rotation, scale, m);
    return m;
}

TEST(Matrix, InverseTimesMatrixIsIdentity) {
    SDouble4x4 m = SampleAffine(), inverse, product;
    MatrixInvert_d4x4(m, inverse);
    MatrixMultiply_d4x4(inverse, m, product);
    ExpectNearIdentity(product, kIdentityToleranceD);
    MatrixMultiply_d4x4(m, inverse, product);
    ExpectNearIdentity(product, kIdentityToleranceD);

    SFloat4x4 mf, inverseF;
    // The matrix is rounded to float before it is inverted, and the check multiplies in double
    // with that same rounded matrix. The deviation seen is thus the error of the float inverse and
    // not of the conversion.
    MatrixToFloat_d4x4(m, mf);
    MatrixInvert_f4x4(mf, inverseF);
    SDouble4x4 md, inverseD;
    MatrixToDouble_f4x4(mf, md);
    MatrixToDouble_f4x4(inverseF, inverseD);
    MatrixMultiply_d4x4(md, inverseD, product);
    ExpectNearIdentity(product, kIdentityToleranceF);

    // Input and output are the same object here, so the inverse must not read elements it has
    // already overwritten.
    MatrixInvert_d4x4(m, m);
    ExpectNearMatrix(m, inverse, 0); // in place gives the same
}

TEST(Matrix, PerspectiveInverseUndoesThePerspective) {
    SDouble4x4 p, inverse, product;
    MatrixPerspective_d4x4(1920, 1080, kMatrixPi / 3, 0.5, 5000, p);
    // With row vectors, element [0][3] being 1 copies x into w, so x is the viewing direction. y
    // then feeds the first output column and z the second.
    EXPECT_EQ(p.m[0][3], 1.0);
    EXPECT_NEAR(p.m[1][0], 1 / std::tan(kMatrixPi / 6), 1e-15);
    // The angle pi / 3 spans the width: the y factor is 1 / tan(pi / 6), about 1.732, and the z
    // factor is larger by 1920 / 1080, about 3.079.
    EXPECT_NEAR(p.m[2][1], p.m[1][0] * 1920 / 1080, 1e-15);
    // A point at the near distance x = 0.5 gets depth 0.5 * m02 + m32 = 0.
    EXPECT_NEAR(p.m[3][2], -p.m[0][2] * 0.5, 1e-15);
    MatrixInvertPerspective_d4x4(p, inverse);
    MatrixMultiply_d4x4(p, inverse, product);
    ExpectNearIdentity(product, kIdentityToleranceD);
}

TEST(Matrix, AffineProductAppliesTheFirstMatrixFirst) {
    SDouble4x4 translate, rotate, m;
    MatrixIdentity_d4x4(translate);
    translate.m[3][0] = 1;
    // Cosine 0 and sine 1 make a quarter turn. The origin first moves to (1, 0, 0) and then turns
    // to (0, 1, 0); in the reverse order it would end at (1, 0, 0).
    MatrixRotationZ_d4x4(0, 1, rotate);
    MatrixMultiplyAffine_d4x4(translate, rotate, m);
    SDouble3 moved;
    VecTransform_d3_d4x4({0, 0, 0}, m, moved);
    EXPECT_NEAR(moved.x, 0, 1e-15);
    EXPECT_NEAR(moved.y, 1, 1e-15);
    EXPECT_NEAR(moved.z, 0, 1e-15);
    EXPECT_EQ(m.m[0][3], 0.0);
    EXPECT_EQ(m.m[3][3], 1.0);
}

TEST(Matrix, PreRotationEqualsMultiplyingByTheRotationFirst) {
    const double c = std::cos(0.3), s = std::sin(0.3);
    // Both tables list the axes in the same order, so one index picks a pre-rotation and its
    // matching rotation matrix.
    void (*pre[])(double, double, SDouble4x4&) = {MatrixPreRotateX_d4x4, MatrixPreRotateY_d4x4,
                                                  MatrixPreRotateZ_d4x4};
    void (*rotation[])(double, double, SDouble4x4&) = {MatrixRotationX_d4x4, MatrixRotationY_d4x4,
                                                       MatrixRotationZ_d4x4};
    for (int axis = 0; axis < 3; ++axis) {
        SDouble4x4 m = SampleAffine(), r, expected;
        rotation[axis](c, s, r);
        // The expected product has to be formed before the next call, which changes m in place.
        MatrixMultiply_d4x4(r, m, expected);
        pre[axis](c, s, m);
        SCOPED_TRACE(testing::Message() << "axis " << axis);
        ExpectNearMatrix(m, expected, 1e-14);
    }
}

TEST(Matrix, IdentityAndEqualityAreExact) {
    SDouble4x4 m;
    MatrixIdentity_d4x4(m);
    EXPECT_TRUE(MatrixIsIdentity_d4x4(m));
    SDouble4x4 other = m;
    EXPECT_TRUE(MatrixIsEqual_d4x4(m, other));
    // Even the tiniest non-zero element counts, since neither comparison has a tolerance.
    other.m[2][1] = 1e-300;
    EXPECT_FALSE(MatrixIsIdentity_d4x4(other));
    EXPECT_FALSE(MatrixIsEqual_d4x4(m, other));
    other = m;
    // NaN is unequal to itself, so a matrix holding one does not even equal itself. A bytewise
    // comparison would break this.
    other.m[0][0] = NAN;
    EXPECT_FALSE(MatrixIsEqual_d4x4(other, other));
}

TEST(Matrix, FromAxesBuildsTheMissingAxisByTheCrossProduct) {
    SDouble4x4 m;
    // The arguments are the origin, the x axis and the z axis, and y follows as z x x = (0, 1, 0).
    // The axes fill rows 0 to 2 and the origin row 3.
    MatrixFromAxes_d4x4({1, 2, 3}, {1, 0, 0}, {0, 0, 1}, m);
    EXPECT_EQ(m.m[1][0], 0.0);
    EXPECT_EQ(m.m[1][1], 1.0);
    EXPECT_EQ(m.m[3][2], 3.0);
    EXPECT_EQ(m.m[3][3], 1.0);
    MatrixFromAxesYZ_d4x4({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, m);
    EXPECT_TRUE(MatrixIsIdentity_d4x4(m));
    SFloat4x4 f;
    // The missing axis is y x z without normalization, so a y axis of length 2 gives an x axis of
    // length 2.
    MatrixFromAxesYZ_f4x4({0, 0, 0}, {0, 2, 0}, {0, 0, 1}, f);
    EXPECT_EQ(f.m[0][0], 2.0f) << "the axes are used as given";
    MatrixFromAxes_f4x4({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, f);
    EXPECT_EQ(f.m[1][1], 1.0f);
}

TEST(Quaternion, FromMatrixTakesTheRightBranch) {
    SDouble4x4 m;
    SDouble4 q;
    MatrixIdentity_d4x4(m);
    QuatFromMatrix_d(m, q);
    EXPECT_EQ(q.x, 0.0);
    EXPECT_EQ(q.y, 0.0);
    EXPECT_EQ(q.z, 0.0);
    EXPECT_EQ(q.w, 1.0);
    MatrixRotationZ_d4x4(-1, 0, m); // pi about Z: m00 = m11 = -1, trace + 1 = 0
    QuatFromMatrix_d(m, q);
    EXPECT_EQ(q.z, 1.0);
    EXPECT_EQ(q.w, 0.0);
    // Half turns have w = 0, so a formula that divides by w cannot be used. Each of the three axes
    // makes a different diagonal element the largest, which exercises a different branch.
    MatrixRotationX_d4x4(-1, 0, m);
    QuatFromMatrix_d(m, q);
    EXPECT_EQ(q.x, 1.0);
    MatrixRotationY_d4x4(-1, 0, m);
    QuatFromMatrix_d(m, q);
    EXPECT_EQ(q.y, 1.0);
}

TEST(Quaternion, MatrixRoundTripsAndAgreesWithTheAxisRotation) {
    const SDouble3 axis = VecNormalize_d3({0.3, -1, 2});
    // The angles cover a small turn, two close to pi, where w is small, and a negative one.
    for (double angle : {0.4, 2.0, 3.1, -2.9}) {
        SDouble4 q, back;
        QuatFromAxisAngle_d(axis, angle, q);
        SDouble4x4 fromQuat, fromAxis;
        QuatToMatrix_d(q, fromQuat);
        MatrixRotationAxis_d4x4_d3(axis, std::sin(angle), std::cos(angle), fromAxis);
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        ExpectNearMatrix(fromQuat, fromAxis, 1e-15);
        QuatFromMatrix_d(fromQuat, back);
        // q and -q describe the same rotation, so the sign is aligned by w before comparing. None
        // of these angles makes w zero; at 3.1 it is still about 0.02.
        double sign = back.w * q.w < 0 ? -1 : 1;
        EXPECT_NEAR(back.x * sign, q.x, 1e-14);
        EXPECT_NEAR(back.y * sign, q.y, 1e-14);
        EXPECT_NEAR(back.z * sign, q.z, 1e-14);
        EXPECT_NEAR(back.w * sign, q.w, 1e-14);
        SFloat3 axisOut;
        float angleOut;
        QuatToAxisAngle_d(q, axisOut, angleOut);
        // The angle comes back positive: -2.9 is returned as 2.9 about the opposite axis, so the
        // next check flips the axis back.
        EXPECT_NEAR(angleOut, std::fabs(angle), 1e-6);
        EXPECT_NEAR(axisOut.z * (angle < 0 ? -1 : 1), axis.z, 1e-6);
    }
}

TEST(Quaternion, AxisAngleOfTheIdentity) {
    SFloat3 axis{9, 9, 9};
    float angle = 9;
    // The identity has no axis of its own. The x axis is returned instead of the result of
    // dividing by a zero length.
    QuatToAxisAngle_d({0, 0, 0, 1}, axis, angle);
    EXPECT_EQ(axis.x, 1.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(angle, 0.0f);
}

TEST(Quaternion, SlerpTakesTheShortWay) {
    // Both quaternions stand for one rotation, but their dot product is -1. The first has to be
    // negated to go the short way, so the result carries the signs of the second.
    const SDouble4 a = {0.5, -0.5, 0.5, 0.5}, minusA = {-0.5, 0.5, -0.5, -0.5};
    SDouble4 out;
    QuatSlerp_d(a, minusA, 0.5, out);
    EXPECT_EQ(out.x, minusA.x);
    EXPECT_EQ(out.w, minusA.w);
    SDouble4 identity = {0, 0, 0, 1}, quarter, half;
    QuatFromAxisAngle_d({0, 0, 1}, kMatrixPi / 2, quarter);
    QuatSlerp_d(identity, quarter, 0.5, half);
    // Halfway through a quarter turn is a rotation of pi / 4, and a quaternion stores half of its
    // angle, hence pi / 8.
    EXPECT_NEAR(half.z, std::sin(kMatrixPi / 8), 1e-15);
    EXPECT_NEAR(half.w, std::cos(kMatrixPi / 8), 1e-15);
    QuatSlerp_d(identity, quarter, 1, out);
    EXPECT_NEAR(out.z, quarter.z, 1e-15);
}

} // namespace
