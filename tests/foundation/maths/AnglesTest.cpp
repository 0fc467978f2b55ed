// Reduction of angles into their principal range and the angles between directions.
#include "foundation/maths/Angles.h"

#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct ReduceCase {
    double angle;
    double expected;
    // Zero is used where the input must come back unchanged; wrapped results need room for
    // rounding.
    double tolerance; // 0: exact
};

void CheckReduced(const char* function, double angle, double got, const ReduceCase& c) {
    if (c.tolerance == 0)
        EXPECT_EQ(got, c.expected) << function << "(" << angle << ")";
    else
        EXPECT_NEAR(got, c.expected, c.tolerance) << function << "(" << angle << ")";
}

// The angles are narrowed to float before the call. For -100 the reduction adds 16 whole turns, 32
// pi, and leaves about 0.531; that row has a wider tolerance.
TEST(ReduceAngle, FloatTable) {
    const ReduceCase cases[] = {
        {3.14159274, 3.14159274f, 0}, // the float nearest pi stays, although it is above pi
        {-3.14159274, -3.14159274f, 0}, {1.0, 1.0f, 0},           {4.0, 4 - 2 * kPi, 1e-6},
        {-4.0, -4 + 2 * kPi, 1e-6},     {7.0, 7 - 2 * kPi, 1e-6}, {-100.0, -100 + 32 * kPi, 1e-5},
    };
    for (const ReduceCase& c : cases)
        CheckReduced("ReduceAngleF", c.angle, ReduceAngleF(float(c.angle)), c);
    EXPECT_TRUE(std::isnan(ReduceAngleF(std::numeric_limits<float>::quiet_NaN())));
}

// Both pi and -pi are valid results and stay as they are. 3 pi is equally far from both ends and
// goes to -pi, while -3 pi goes to pi. 3.1415927 lies just above pi and wraps to about -3.1415926.
TEST(ReduceAngle, DoubleTableReachesTheEndOfTheRangeByTheSignOfTheInput) {
    const ReduceCase cases[] = {
        {3 * kPi, -kPi, 1e-15},
        {-3 * kPi, kPi, 1e-15},
        {7.0, 7 - 2 * kPi, 1e-15},
        {3.1415927, 3.1415927 - 6.283185307179586, 1e-15},
        {kPi, kPi, 0},
        {-kPi, -kPi, 0},
        {0.0, 0.0, 0},
    };
    for (const ReduceCase& c : cases)
        CheckReduced("ReduceAngleD", c.angle, ReduceAngleD(c.angle), c);
    EXPECT_LT(ReduceAngleD(3 * kPi), 0);
    EXPECT_GT(ReduceAngleD(-3 * kPi), 0);
}

TEST(ReduceAngle, EveryResultIsInRangeAndAWholeNumberOfTurnsAway) {
    for (double angle = -60; angle < 60; angle += 0.173) {
        double reduced = ReduceAngleD(angle);
        ASSERT_LE(std::fabs(reduced), kPi) << angle;
        // A correct reduction removes whole turns only. For 7 the result is about 0.7168, and (7 -
        // 0.7168) / 6.2832 is 1. The range check alone would accept any small number.
        double turns = (angle - reduced) / (2 * kPi);
        ASSERT_NEAR(turns, std::round(turns), 1e-12) << angle;
        float reducedF = ReduceAngleF(float(angle));
        // The bound is kPiF and not pi, because the float nearest pi lies slightly above it and is
        // a permitted result.
        ASSERT_LE(std::fabs(reducedF), kPiF) << angle;
    }
}

TEST(ReduceAngle, ZeroToTwoPiForms) {
    EXPECT_EQ(ReduceAngle0F(-0.5f), -0.5f + kTwoPiF);
    EXPECT_NEAR(ReduceAngle0F(-0.5f), 5.7831855, 1e-6);
    EXPECT_EQ(ReduceAngle0D(0), 0.0);
    EXPECT_EQ(ReduceAngle0D(-kPiD), kPiD);
    // One turn is not enough here: -7 + 2 pi is still about -0.717, so a second turn is added and
    // the result is about 5.566.
    EXPECT_NEAR(ReduceAngle0D(-7.0), 4 * kPi - 7, 1e-15);
}

TEST(ReduceAngle, InPlaceFormsReportWhatTheyRemoved) {
    // removed starts at -1, so the check for 0 shows that it is written even when the angle needs
    // no reduction.
    float angle = 1.0f, removed = -1;
    EXPECT_FALSE(ReduceAngleFF(&angle, &removed));
    EXPECT_EQ(angle, 1.0f);
    EXPECT_EQ(removed, 0.0f);
    angle = 7.0f;
    EXPECT_TRUE(ReduceAngleFF(&angle, &removed));
    EXPECT_NEAR(angle, 0.7168147, 1e-6);
    // The new angle and the removed part add up to the input: 0.7168147 + 6.2831853 = 7. The
    // removed part has the sign of the input, as the -7 case shows.
    EXPECT_NEAR(removed, 6.2831853, 1e-6);
    double angleD = -7.0, removedD = 0;
    EXPECT_TRUE(ReduceAngleDD(&angleD, &removedD));
    EXPECT_NEAR(angleD, -7 + 2 * kPi, 1e-15);
    EXPECT_NEAR(removedD, -2 * kPi, 1e-15);
    angleD = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(ReduceAngleDD(&angleD, &removedD)) << "a NaN counts as removed";
}

TEST(SignedAngle, ShortWayRoundAndVectorDirections) {
    // The result is the turn from the first argument to the second. From 3 to -3 the plain
    // difference is -6, and adding a full turn gives the short way, about 0.283.
    EXPECT_NEAR(Angle_f_f(3, -3), 2 * kPi - 6, 1e-6);
    EXPECT_NEAR(Angle_f_f(-3, 3), 6 - 2 * kPi, 1e-6);
    EXPECT_NEAR(Angle_d_d(3, -3), 2 * kPi - 6, 1e-15);
    SFloat2 x = {1, 0}, y = {0, 1}, zero = {0, 0};
    EXPECT_FLOAT_EQ(Angle_f2_f2(&x, &y), float(kPi / 2));
    EXPECT_FLOAT_EQ(Angle_f2_f2(&y, &x), -float(kPi / 2));
    EXPECT_FLOAT_EQ(Angle_f2_f2(&zero, &y), float(kPi / 2)) << "the zero vector points along +X";
    EXPECT_FLOAT_EQ(Angle_f2_f(&x, 3), 3.0f);
    EXPECT_FLOAT_EQ(Angle_f_f2(3, &x), -3.0f);
    SDouble2 xd = {1, 0}, yd = {0, 1}, back = {-1, -1e-9};
    EXPECT_DOUBLE_EQ(Angle_d2_d2(&xd, &yd), kPi / 2);
    // The second direction is just above -pi and the first is pi / 2, so the plain difference is
    // near -3 pi / 2 and needs a full turn added.
    EXPECT_NEAR(Angle_d2_d2(&yd, &back), kPi / 2 + 1e-9, 1e-12) << "across the branch cut";
    EXPECT_DOUBLE_EQ(Angle_d2_d(&xd, -3), -3);
    EXPECT_DOUBLE_EQ(Angle_d_d2(-3, &xd), 3);
}

// The difference was rounded to double before the reduction: this pair gave 3.1294799541721687.
TEST(SignedAngle, DoubleFormsReduceTheUnroundedDifference) {
    // Near 7053 neighbouring doubles are about 9e-13 apart, so rounding the difference first can
    // move the result by up to half of that. The expected value is exact to show that this error
    // is absent.
    EXPECT_EQ(Angle_d_d(2.9989433021353324, 7055.8623379118035), 3.1294799541723943);
    EXPECT_EQ(AngleAbs_d_d(7055.8623379118035, 2.9989433021353324), 3.1294799541723943);
    // Within pi the difference comes back as it is, rounded once.
    EXPECT_EQ(Angle_d_d(0.1, 0.3), 0.3 - 0.1);
}

// Apart from the first pair, the arguments are chosen so that the signed form is negative, which
// makes a missing absolute value show up.
TEST(AbsoluteAngle, AbsoluteValuesOfTheSignedForms) {
    EXPECT_NEAR(AngleAbs_f_f(3, -3), 2 * kPi - 6, 1e-6);
    EXPECT_NEAR(AngleAbs_d_d(-3, 3), 2 * kPi - 6, 1e-15);
    SFloat2 x = {1, 0}, y = {0, 1};
    EXPECT_FLOAT_EQ(AngleAbs_f2_f2(&y, &x), float(kPi / 2));
    EXPECT_FLOAT_EQ(AngleAbs_f2_f(&x, -2), 2.0f);
    SDouble2 xd = {1, 0}, yd = {0, -1};
    EXPECT_DOUBLE_EQ(AngleAbs_d2_d2(&xd, &yd), kPi / 2);
    EXPECT_DOUBLE_EQ(AngleAbs_d2_d(&xd, -2), 2);
}

TEST(AbsoluteAngle, FromDotProductsClampsRoundingBeyondOne) {
    // Unit vectors whose dot product with themselves rounds above 1.
    SFloat3 u = VecNormalize_f3({0.1f, 0.8f, 0.3f}), opposite = {-u.x, -u.y, -u.z};
    // Makes sure the chosen vector really exceeds 1 after rounding; otherwise the checks below
    // would pass without any clamping. The arc cosine of such a value would be NaN instead of 0.
    ASSERT_GT(float(double(u.x) * u.x + double(u.y) * u.y + double(u.z) * u.z), 1.0f);
    EXPECT_EQ(AngleAbsNormalized_f3_f3(&u, &u), 0.0f);
    // The opposite vector gives a dot product below -1, so the lower bound has to be clamped as
    // well.
    EXPECT_EQ(AngleAbsNormalized_f3_f3(&u, &opposite), kPiF);
    SDouble3 ud = {0.15, std::sqrt(1 - 0.15 * 0.15), 0}, od = {-ud.x, -ud.y, -ud.z};
    ASSERT_GT(double((long double)ud.x * ud.x + (long double)ud.y * ud.y), 1.0);
    EXPECT_EQ(AngleAbsNormalized_d3_d3(&ud, &ud), 0.0);
    EXPECT_EQ(AngleAbsNormalized_d3_d3(&ud, &od), kPiD);
    SFloat2 y = {0, 1}, x = {1, 0};
    EXPECT_EQ(AngleAbsNormalized_f2_f(&y, float(kPi / 2)), 0.0f);
    EXPECT_FLOAT_EQ(AngleAbsNormalized_f2_f2(&x, &y), float(kPi / 2));
    SDouble2 xd = {1, 0}, diag = {std::sqrt(0.5), std::sqrt(0.5)};
    EXPECT_NEAR(AngleAbsNormalized_d2_d2(&xd, &diag), kPi / 4, 1e-15);
    EXPECT_NEAR(AngleAbsNormalized_d2_d(&xd, 2.5), 2.5, 1e-15);
    // The clamp must let a NaN through. A comparison that turned it into 1 would report an angle
    // of 0 for invalid input.
    SFloat3 nan = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    EXPECT_TRUE(std::isnan(AngleAbsNormalized_f3_f3(&nan, &nan)));
}

} // namespace
