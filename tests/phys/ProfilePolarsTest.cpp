// Profile polars of foils and sails: every range of the curves against an evaluation of the same
// formulas in double precision written here, the stated edge values, and results pinned bit for bit.
#include "phys/ProfilePolars.h"

#include "korvanel/Physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The model's constants, single-precision values by its own statement.
constexpr double kProfilePolarsPi = 3.1415927f, kTwoPi = 6.2831855f, kQuarterPi = 0.7853982f,
                 kHalfPi = 1.5707964f;
constexpr double kThreeQuarterPi = 2.3561945f, kTail = 3.0815928f;

struct Reference {
    double cl, cd, cm, luff, backwind, t[4];
    double s, P, aLo;
};

struct Derived {
    double K, k, ai, CL0, CLmax, CDs, CN, CL45, CD45, CL135, CD135, CM45, CM90, CLr, CMr;
};

Derived Derive(double camber, double ar, double cd0, double cl90) {
    Derived d;
    d.K = kProfilePolarsPi * ar;
    d.k = kTwoPi / (1 + 2 / ar);
    d.ai = camber * 2 * 1.6666666 / 3;
    d.CL0 = kTwoPi * d.ai / 4;
    d.CLmax = d.CL0 + 1;
    d.CDs = cd0 + d.CLmax * d.CLmax / d.K;
    double r = 1 / ar;
    double cn90 = r < 0.125 ? 2.1 - r * 0.8 * 8 : 1.3 - (r - 0.125) * 0.2 / 0.875;
    d.CN = cn90 * (camber + 1);
    d.CL45 = (d.CN + cl90) / 2;
    d.CD45 = (d.CN - cl90) / 2;
    d.CL135 = (cl90 - d.CN) / 2;
    d.CD135 = d.CL45;
    d.CM45 = -0.25 * d.CN / std::sqrt(2.0);
    d.CM90 = -0.25 * d.CN;
    d.CLr = -0.75 * d.CLmax;
    d.CMr = -0.2 * d.CLmax;
    return d;
}

// Lift and drag of the rows from the stall angle on; the range is chosen by the breakpoints the
// function reports (checked separately), so that rounding cannot put a point into another row.
void SharedRows(const Derived& d, double cd0, double cl90, double a, double s, double P, Reference& r) {
    if (a < kQuarterPi) {
        double f = (a - s) / (kQuarterPi - s);
        r.cl = d.CLmax + f * (d.CL45 - d.CLmax);
        r.cd = d.CDs + f * (d.CD45 - d.CDs);
    } else if (a < kThreeQuarterPi) {
        r.cl = d.CN / 2 * std::sin(2 * a) + cl90 * std::sin(a) * std::sin(a);
        r.cd = d.CN * std::sin(a) * std::sin(a) - cl90 / 2 * std::sin(2 * a);
    } else if (a < P) {
        double f = (a - kThreeQuarterPi) / (P - kThreeQuarterPi);
        r.cl = d.CL135 + f * (d.CLr - d.CL135);
        r.cd = d.CD135 + f * (d.CDs - d.CD135);
    } else if (a < kTail) {
        double f = (a - P) / (kTail - P);
        r.cl = d.CLr + f * (-0.1 - d.CLr);
        r.cd = d.CDs + f * (cd0 - d.CDs);
    } else {
        r.cl = 0.1 * (kProfilePolarsPi - a) / kTail;
        r.cd = cd0 + r.cl * r.cl / d.K;
    }
}

double FlatMoment(const Derived& d, double a, double cm135) {
    if (a < kHalfPi)
        return d.CM45 + (d.CM90 - d.CM45) * (a - kQuarterPi) / kQuarterPi;
    return d.CM90 + (a - kHalfPi) * (cm135 - d.CM90) / 0.7853981;
}

Reference FoilReference(double alpha, double camber, double ar, double cd0, double cl90, double s, double P) {
    Derived d = Derive(camber, ar, cd0, cl90);
    Reference r{};
    r.s = std::min(1 / d.k, 0.70685834);
    r.P = kProfilePolarsPi - r.s;
    double a = std::fabs(alpha);
    if (a < s) {
        r.cl = std::min(d.k * a, d.CLmax);
        r.cd = cd0 + r.cl * r.cl / d.K;
    } else {
        SharedRows(d, cd0, cl90, a, s, P, r);
        if (a < kQuarterPi)
            r.cm = (a - s) / (kQuarterPi - s) * d.CM45;
        else if (a < kThreeQuarterPi)
            r.cm = FlatMoment(d, a, -0.3);
        else if (a < P)
            r.cm = -0.3 + (a - kThreeQuarterPi) / (P - kThreeQuarterPi) * (d.CMr + 0.3);
        else if (a < kTail)
            r.cm = d.CMr;
    }
    if (alpha < 0) {
        r.cl = -r.cl;
        r.cm = -r.cm;
    }
    return r;
}

Reference SailReference(double alpha, double camber, double ar, double cd0, double cl90, double blend, bool alt,
                        bool oneSided, double aLo, double s, double P) {
    Derived d = Derive(camber, ar, cd0, cl90);
    Reference r{};
    r.aLo = d.ai + (0.017453292 - d.ai) * blend;
    r.s = std::min(std::max(r.aLo, 1 / d.k), 0.70685834);
    r.P = std::min(kProfilePolarsPi - r.s, kTail);
    double CM0 = -2 * camber, CMs = (CM0 - d.CLmax / 4) / 4, CLlo = std::min(d.CL0 + d.k * aLo, d.CLmax);
    double CM135 = alt ? 0.1 : -0.3, G = alt ? 0.4 * d.CLmax : -0.2 * d.CLmax, H = -0.2 * d.CLmax;
    double a = std::fabs(alpha);
    double xLow = std::max(0.1, (a - s / 2) / (s / 2)),
           xHigh = std::max(0.1, 1 - (a - P) / ((kProfilePolarsPi - P) / 2));
    double X = 1, Y = 1;
    if (a < aLo) {
        r.cl = std::min(a * CLlo / aLo, d.CLmax);
        r.cd = cd0 * (1 + (aLo - a) / aLo) + r.cl * r.cl / d.K;
        r.cm = (a * CM0 / aLo - r.cl / 4) / 4;
        r.luff = 1 - a / aLo;
        X = xLow;
    } else if (a < s) {
        r.cl = std::min(CLlo + d.k * (a - aLo), d.CLmax);
        r.cd = cd0 + r.cl * r.cl / d.K;
        r.cm = (CM0 - r.cl / 4) / 4;
        X = xLow;
    } else {
        SharedRows(d, cd0, cl90, a, s, P, r);
        if (a < kQuarterPi) {
            double f = (a - s) / (kQuarterPi - s);
            r.cm = CMs + f * (d.CM45 - CMs);
            Y = 1 - f;
        } else if (a < kThreeQuarterPi) {
            r.cm = FlatMoment(d, a, CM135);
            Y = 0;
        } else if (a < P) {
            double f = (a - kThreeQuarterPi) / (P - kThreeQuarterPi);
            r.cm = CM135 + f * (G - CM135);
            Y = f;
        } else {
            r.cm = a < kTail ? G + (a - P) / (kTail - P) * (H - G) : 0;
            X = xHigh;
        }
    }
    r.backwind = a >= kProfilePolarsPi - 1.5 * s ? 1 - (kProfilePolarsPi - a) / (1.5 * s) : 0;
    if (alpha >= 0) {
        r.t[0] = 0.1, r.t[1] = X, r.t[2] = 1, r.t[3] = Y;
    } else {
        if (oneSided) {
            r.cl = 0, r.cm = 0, r.luff = 1;
        } else {
            r.cl = -r.cl, r.cm = -r.cm;
        }
        r.t[0] = X, r.t[1] = 0.1, r.t[2] = Y, r.t[3] = 1;
    }
    return r;
}

// Single-precision steps against double ones: a few units in the last place of values up to about 3,
// and the slope term of the first sail row divides by a low angle that may be small.
void ExpectClose(double got, double expected, const char* what, double alpha) {
    EXPECT_NEAR(got, expected, 2e-5 + 2e-5 * std::fabs(expected)) << what << " at alpha " << alpha;
}

// Each breakpoint, the floats either side of it and points inside the ranges, for both signs.
std::vector<float> Angles(const std::vector<float>& breakpoints) {
    std::vector<float> angles = {0.0f, 0.05f, 0.3f, 1.0f, 2.0f, 2.5f, 3.1f, float(kProfilePolarsPi)};
    for (float b : breakpoints)
        for (float a : {b, std::nextafter(b, 0.0f), std::nextafter(b, 4.0f)})
            angles.push_back(a);
    size_t n = angles.size();
    for (size_t i = 0; i < n; ++i)
        if (angles[i] != 0)
            angles.push_back(-angles[i]);
    return angles;
}

struct Profile {
    float aspectRatio, camber;
};
const Profile kProfiles[] = {{1, 0}, {1, 0.05f}, {8, 0}, {8, 0.05f}, {1e6f, 0}, {1e6f, 0.05f}};
constexpr float kCd0 = 0.012f, kCl90 = 0.1f;

TEST(ProfilePolars, FoilMatchesItsFormulasAtEveryBreakpoint) {
    for (const Profile& p : kProfiles) {
        SFoilPolar probe = ProfilePolarFoil({0, p.camber, p.aspectRatio, kCd0, kCl90});
        float s = probe.breakpoints[0], P = probe.breakpoints[1];
        Reference ref = FoilReference(0, p.camber, p.aspectRatio, kCd0, kCl90, s, P);
        ExpectClose(s, ref.s, "stall angle", 0);
        ExpectClose(P, ref.P, "reversal angle", 0);
        EXPECT_EQ(probe.breakpoints[2], 3.0815928f);
        for (float alpha : Angles({s, float(kQuarterPi), float(kHalfPi), float(kThreeQuarterPi), P, float(kTail)})) {
            SFoilPolar got = ProfilePolarFoil({alpha, p.camber, p.aspectRatio, kCd0, kCl90});
            Reference r = FoilReference(alpha, p.camber, p.aspectRatio, kCd0, kCl90, s, P);
            SCOPED_TRACE(testing::Message() << "aspect ratio " << p.aspectRatio << ", camber " << p.camber);
            ExpectClose(got.cl, r.cl, "CL", alpha);
            ExpectClose(got.cd, r.cd, "CD", alpha);
            ExpectClose(got.cm, r.cm, "CM", alpha);
        }
    }
}

TEST(ProfilePolars, SailMatchesItsFormulasAtEveryBreakpoint) {
    struct Variant {
        float blend;
        bool alt, oneSided;
    };
    const Variant variants[] = {{0, false, false}, {1, false, false}, {0.5f, true, false}, {0, false, true}};
    for (const Profile& p : kProfiles)
        for (const Variant& v : variants) {
            SSailPolar probe = ProfilePolarSail({0, p.camber, p.aspectRatio, kCd0, kCl90}, v.blend, v.alt, v.oneSided);
            float aLo = probe.breakpoints[0], s = probe.breakpoints[1], P = probe.breakpoints[2];
            Reference ref = SailReference(0, p.camber, p.aspectRatio, kCd0, kCl90, v.blend, v.alt, v.oneSided, aLo, s, P);
            SCOPED_TRACE(testing::Message() << "aspect ratio " << p.aspectRatio << ", camber " << p.camber
                                            << ", blend " << v.blend << ", alt " << v.alt << ", one-sided "
                                            << v.oneSided);
            ExpectClose(aLo, ref.aLo, "low angle", 0);
            ExpectClose(s, ref.s, "stall angle", 0);
            ExpectClose(P, ref.P, "reversal angle", 0);
            std::vector<float> breaks = {s, float(kQuarterPi), float(kHalfPi), float(kThreeQuarterPi), P, float(kTail)};
            if (aLo > 0)
                breaks.push_back(aLo);
            for (float alpha : Angles(breaks)) {
                SSailPolar got = ProfilePolarSail({alpha, p.camber, p.aspectRatio, kCd0, kCl90}, v.blend, v.alt,
                                                  v.oneSided);
                Reference r = SailReference(alpha, p.camber, p.aspectRatio, kCd0, kCl90, v.blend, v.alt, v.oneSided,
                                            aLo, s, P);
                ExpectClose(got.cl, r.cl, "CL", alpha);
                ExpectClose(got.cd, r.cd, "CD", alpha);
                ExpectClose(got.cm, r.cm, "CM", alpha);
                ExpectClose(got.luff, r.luff, "luff", alpha);
                ExpectClose(got.backwind, r.backwind, "backwind", alpha);
                for (int i = 0; i < 4; ++i)
                    ExpectClose(got.telltales[i], r.t[i], "telltale", alpha);
            }
        }
}

TEST(ProfilePolars, EdgeValues) {
    // Aspect ratio 8 takes the second formula of the flat-plate coefficient: 1.3 at 90 degrees with
    // cl90 0 and no camber (CL 0, CD = CN); aspect ratio 1 gives 1.1.
    for (auto [ar, cn] : {std::pair{8.0f, 1.3f}, std::pair{1.0f, 1.1f}}) {
        SFoilPolar plate = ProfilePolarFoil({1.5707964f, 0, ar, 0.01f, 0});
        EXPECT_NEAR(plate.cd, cn, 1e-6) << ar;
    }
    SFoilPolar zero = ProfilePolarFoil({0, 0.05f, 8, 0.01f, 0.1f});
    EXPECT_EQ(zero.cl, 0.0f);
    EXPECT_EQ(zero.cd, 0.01f);
    EXPECT_EQ(zero.cm, 0.0f);
    SFoilPolar plus = ProfilePolarFoil({0.4f, 0.05f, 8, 0.01f, 0.1f});
    SFoilPolar minus = ProfilePolarFoil({-0.4f, 0.05f, 8, 0.01f, 0.1f});
    EXPECT_EQ(minus.cl, -plus.cl);
    EXPECT_EQ(minus.cd, plus.cd);
    EXPECT_EQ(minus.cm, -plus.cm);
    SFoilPolar half = ProfilePolarFoil({3.1415927f, 0.05f, 8, 0.01f, 0.1f});
    EXPECT_EQ(half.cl, 0.0f);
    EXPECT_EQ(half.cd, 0.01f);

    SSailPolar luffing = ProfilePolarSail({0, 0.05f, 8, 0.01f, 0.1f}, 0, false, false);
    EXPECT_EQ(luffing.cl, 0.0f);
    EXPECT_EQ(luffing.cd, 0.02f);
    EXPECT_EQ(luffing.luff, 1.0f);
    EXPECT_EQ(std::vector<float>(luffing.telltales, luffing.telltales + 4), (std::vector<float>{0.1f, 0.1f, 1, 1}));
    SSailPolar flat = ProfilePolarSail({0.1f, 0, 8, 0.01f, 0.1f}, 0, false, false);
    EXPECT_EQ(flat.breakpoints[0], 0.0f);
    EXPECT_EQ(flat.luff, 0.0f) << "no luffing range when the low angle is 0";
    SSailPolar one = ProfilePolarSail({-0.3f, 0.05f, 8, 0.01f, 0.1f}, 0, false, true);
    SSailPolar other = ProfilePolarSail({0.3f, 0.05f, 8, 0.01f, 0.1f}, 0, false, true);
    EXPECT_EQ(one.cl, 0.0f);
    EXPECT_EQ(one.cm, 0.0f);
    EXPECT_EQ(one.luff, 1.0f);
    EXPECT_EQ(one.cd, other.cd);
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A few results against the model's steps spelled out here in single precision, in the order the
// model states them; any contraction into FMA or change of order shows in the last bit.
TEST(ProfilePolars, ResultsAreReproducibleBitForBit) {
    const float ar = 8, camber = 0.05f, cd0 = 0.012f, cl90 = 0.1f;
    const float K = 3.1415927f * ar;
    const float k = 6.2831855f / (6.2831855f / K + 1.0f);
    const float ai = (camber * 2.0f * 1.6666666f) / 3.0f;
    const float CLmax = 6.2831855f * (ai * 0.25f) + 1.0f;
    const float CDs = cd0 + CLmax * CLmax / K;
    const float CN = 1.3f * (camber + 1.0f);
    const float CL45 = CN * 0.5f + cl90 * 0.5f, CD45 = CN * 0.5f - cl90 * 0.5f;
    volatile float alpha = 0.1f;
    float cl = k * alpha;
    SFoilPolar linear = ProfilePolarFoil({alpha, camber, ar, cd0, cl90});
    EXPECT_TRUE(SameBits(linear.cl, cl));
    EXPECT_TRUE(SameBits(linear.cd, cd0 + cl * cl / K));
    volatile float beta = 0.7f;
    float s = 1.0f / k;
    float f = (beta - s) / (0.7853982f - s);
    SFoilPolar blend = ProfilePolarFoil({beta, camber, ar, cd0, cl90});
    EXPECT_TRUE(SameBits(blend.cl, CLmax + f * (CL45 - CLmax)));
    EXPECT_TRUE(SameBits(blend.cd, CDs + f * (CD45 - CDs)));
    float cdExport = 0, clExport = 0, cmExport = 0;
    ProfilePolarHydroFoilCalcCoefficients(&clExport, &cdExport, &cmExport, nullptr, beta, camber, 1e6f, ar, cd0, cl90);
    EXPECT_TRUE(SameBits(clExport, blend.cl));
    EXPECT_TRUE(SameBits(cdExport, blend.cd));
}

TEST(ProfilePolars, ExportsCopyEveryOutput) {
    float v[9], breaks[4] = {-1, -1, -1, -1};
    ProfilePolarSailCalcCoefficients(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], breaks, -2.9f,
                                     0.05f, 1e6f, 4, 0.01f, 0.1f, 0.5f, 1, 0);
    SSailPolar p = ProfilePolarSail({-2.9f, 0.05f, 4, 0.01f, 0.1f}, 0.5f, true, false);
    const float expected[9] = {p.cl, p.cd, p.cm, p.luff, p.backwind, p.telltales[0], p.telltales[1], p.telltales[2],
                               p.telltales[3]};
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(SameBits(v[i], expected[i])) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(breaks[i], p.breakpoints[i]);
    ProfilePolarSailCalcCoefficients(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], nullptr, 0.2f,
                                     0.05f, 1e6f, 4, 0.01f, 0.1f, 0.5f, 0, 0);
    float foilBreaks[3];
    ProfilePolarHydroFoilCalcCoefficients(&v[0], &v[1], &v[2], foilBreaks, 0.2f, 0, 1e6f, 4, 0.01f, 0.1f);
    EXPECT_EQ(foilBreaks[2], 3.0815928f);
}

} // namespace
