// The magnetic field at a global position and date.
#include "geodesy/MagneticField.h"

#include "foundation/core/NullArgs.h"
#include "korvanel/Geodesy.h"

#include "foundation/core/MemMgr.h"

#include <cmath>

namespace {

// Day numbers of 2000-01-01, 2005-01-01 and 2010-01-01.
constexpr double kDay2000 = 36526, kDay2005 = 38353, kDay2010 = 40179;
// The sine and cosine of 0.1 degree as float32: the polar cap within which the field is blended.
constexpr float kCapSine = 0.0017453284235671163f;
constexpr float kCapCosine = 0.9999984502792358f;

// The set is built on first use and kept in the slot. After a failed allocation the slot stays
// null, so this call returns null and the next one tries again.
SMagneticModelSet* SetFor(int index, const SMagneticCoefficient* table) {
    if (!MagneticModelTables[index]) {
        auto* set = static_cast<SMagneticModelSet*>(MemMgrHeapAlloc(sizeof(SMagneticModelSet)));
        if (set)
            MagneticModelTables[index] = GeoMagneticModelPrepare(table, set);
    }
    return MagneticModelTables[index];
}

// Synthesis leaves north, east and radial components in out, and the rotation then overwrites them
// in place with the global vector.
void FieldAt(const SMagneticModelSet* set, float out[3], float cosTheta, float sinTheta, float sinLambda,
             float cosLambda, float radius, float years) {
    GeoMagneticSynthesis(set, out, cosTheta, sinTheta, sinLambda, cosLambda, radius, years);
    GeoMagneticToGlobal(out, out, cosTheta, sinTheta, sinLambda, cosLambda);
}

} // namespace

// The newest epoch not later than the date wins, so the comparisons must run from 2010 downwards.
// Dates before 2000 use WMM2000 with the years held at 0. years is written even when the returned
// set is null.
SMagneticModelSet* GeoMagneticModelForDate(double date, float* years) {
    if (date >= kDay2010) {
        // The factor is 1/365.2, so 2012-01-01 (day 40909) gives 730 days, or about 1.999 years.
        // The cap stops the linear secular change from being extrapolated beyond six years.
        float y = float((date - kDay2010) * 0.002738225629791895);
        *years = y >= 6.0f ? 6.0f : y;
        return SetFor(2, kWMM2010);
    }
    if (date >= kDay2005) {
        *years = float((date - kDay2005) * 0.002738225629791895);
        return SetFor(1, kWMM2005);
    }
    // 1/365.4 for this epoch, as the model was first built.
    float y = float((date - kDay2000) * 0.002736726874657909);
    *years = y < 0 ? 0.0f : y;
    return SetFor(0, kWMM2000);
}

// Folds the Schmidt normalisation into the coefficients once, so that the synthesis can run the
// plain Legendre recursion on every call. Returns the set it was given.
SMagneticModelSet* GeoMagneticModelPrepare(const SMagneticCoefficient* table, SMagneticModelSet* set) {
    *set = {};
    for (int32_t i = 0; i < kMagneticCoefficientRows; ++i) {
        const SMagneticCoefficient& row = table[i];
        set->c[row.m][row.n] = row.g;
        set->cd[row.m][row.n] = row.gDot;
        // Since m - 1 is less than n, the h terms fall strictly below the diagonal and the g terms
        // on or above it, so one square array holds both. For n = 3, m = 2, g goes to [2][3] and h
        // to [3][1].
        if (row.m != 0) {
            set->c[row.n][row.m - 1] = row.h;
            set->cd[row.n][row.m - 1] = row.hDot;
        }
    }
    float snorm[13][13] = {};
    snorm[0][0] = 1;
    for (int n = 1; n <= 12; ++n) {
        snorm[0][n] = snorm[0][n - 1] * float(2 * n - 1) / float(n);
        // The Schmidt factor 2 for orders above zero enters once, at m = 1, and higher orders
        // inherit it through the product. For n = 2 the factors are 1.5, then 1.5 * sqrt(4/3) =
        // 1.732, then 1.732 * sqrt(1/4) = 0.866.
        int j = 2;
        for (int m = 0; m <= n; ++m) {
            set->k[m][n] = float((n - 1) * (n - 1) - m * m) / float((2 * n - 1) * (2 * n - 3));
            if (m > 0) {
                const float flnmj = float((n - m + 1) * j) / float(n + m);
                snorm[m][n] = snorm[m - 1][n] * std::sqrt(flnmj);
                j = 1;
                set->c[n][m - 1] *= snorm[m][n];
                set->cd[n][m - 1] *= snorm[m][n];
            }
            set->c[m][n] *= snorm[m][n];
            set->cd[m][n] *= snorm[m][n];
        }
    }
    set->k[1][1] = 0;
    set->c[0][0] = 0;
    return set;
}

void GeoMagneticSynthesis(const SMagneticModelSet* set, float out[3], float cosTheta, float sinTheta, float sinLambda,
                          float cosLambda, float radius, float years) {
    float sp[13], cp[13];
    sp[0] = 0, cp[0] = 1, sp[1] = sinLambda, cp[1] = cosLambda;
    for (int m = 2; m <= 12; ++m) {
        // The angle-addition formulas give the sine and cosine of m * lambda without further
        // trigonometric calls.
        sp[m] = sinLambda * cp[m - 1] + cosLambda * sp[m - 1];
        cp[m] = cosLambda * cp[m - 1] - sinLambda * sp[m - 1];
    }
    // The radius comes in metres and the reference radius is in kilometres. The power starts at
    // the ratio squared and is multiplied once per degree, so degree n is weighted by the ratio to
    // n + 2.
    const float ratio = 6371.2f / (radius * 0.001f);
    float power = ratio * ratio;
    float p[13][13] = {}, dp[13][13] = {}, pp[13] = {};
    p[0][0] = 1, pp[0] = 1;
    float north = 0, east = 0, radial = 0, eastPole = 0;
    for (int n = 1; n <= 12; ++n) {
        power *= ratio;
        for (int m = 0; m <= n; ++m) {
            if (m == n) {
                p[m][n] = sinTheta * p[m - 1][n - 1];
                dp[m][n] = sinTheta * dp[m - 1][n - 1] + cosTheta * p[m - 1][n - 1];
            } else if (n == 1 && m == 0) {
                p[m][n] = cosTheta * p[m][n - 1];
                dp[m][n] = cosTheta * dp[m][n - 1] - sinTheta * p[m][n - 1];
            } else {
                // Here m is n - 1, so the entry two degrees back would have an order above its
                // degree. It counts as zero, leaving only the first term of the recursion.
                if (m > n - 2)
                    p[m][n - 2] = dp[m][n - 2] = 0;
                p[m][n] = cosTheta * p[m][n - 1] - set->k[m][n] * p[m][n - 2];
                dp[m][n] = cosTheta * dp[m][n - 1] - sinTheta * p[m][n - 1] - set->k[m][n] * dp[m][n - 2];
            }
            const float g = set->c[m][n] + years * set->cd[m][n];
            const float h = m == 0 ? 0.0f : set->c[n][m - 1] + years * set->cd[n][m - 1];
            const float A = g * cp[m] + h * sp[m];
            const float B = g * sp[m] - h * cp[m];
            const float par = power * p[m][n];
            north += power * A * dp[m][n];
            east += float(m) * B * par;
            radial += float(n + 1) * A * par;
            // On the polar axis the east component comes from the m = 1 recursion.
            if (sinTheta == 0 && m == 1) {
                // pp is the m = 1 Legendre function already divided by sinTheta, which stays
                // finite on the axis where east / sinTheta would be 0/0.
                pp[n] = n == 1 ? pp[n - 1] : cosTheta * pp[n - 1] - set->k[1][n] * pp[n - 2];
                eastPole += B * power * pp[n];
            }
        }
    }
    // The coefficients are in nanotesla and the result is in tesla.
    out[0] = north * 1e-9f;
    out[1] = sinTheta == 0 ? eastPole * 1e-9f : east * 1e-9f / sinTheta;
    out[2] = radial * 1e-9f;
}

void GeoMagneticToGlobal(const float in[3], float out[3], float cosTheta, float sinTheta, float sinLambda,
                         float cosLambda) {
    const float cosPhi = sinTheta, sinPhi = cosTheta;
    // The components are copied before out is written, which is what lets out be in. In the global
    // frame x points to longitude 0, y to 90 degrees west and z to the north pole.
    const float north = in[0], east = in[1], up = in[2];
    out[0] = -north * sinPhi * cosLambda - east * sinLambda + up * cosPhi * cosLambda;
    out[1] = north * sinPhi * sinLambda - east * cosLambda - up * cosPhi * sinLambda;
    out[2] = north * cosPhi + up * sinPhi;
}

void GeoMagneticField(double date, const double position[3], float out[3]) {
    if (AnyNull(position, out))
        return;
    float years;
    const SMagneticModelSet* set = GeoMagneticModelForDate(date, &years);
    if (!set) {
        out[0] = out[1] = out[2] = 0; // no model without its memory
        return;
    }
    const float x = float(position[0]), y = float(position[1]), z = float(position[2]);
    const float p = std::sqrt(x * x + y * y), r = std::sqrt(p * p + z * z);
    // Written as a negation so that a NaN radius ends here too.
    if (!(r > 0)) {
        out[0] = out[1] = out[2] = 0; // the earth's centre has no direction
        return;
    }
    const float cosTheta = z / r, sinTheta = p / r;
    if (sinTheta >= kCapSine) {
        // The longitude's sine is -y / p because the global y axis points west. p cannot be zero
        // here, as sinTheta has passed the cap limit.
        FieldAt(set, out, cosTheta, sinTheta, -y / p, x / p, r, years);
        return;
    }
    const float c0 = z >= 0 ? kCapCosine : -kCapCosine;
    // Within a metre of the axis the longitude has no useful value, so longitude 0 is taken.
    float sinLambda = 0, cosLambda = 1;
    if (p > 1)
        sinLambda = -y / p, cosLambda = x / p;
    float g1[3], g2[3];
    // The field is sampled at two points on the cap's rim, on opposite meridians and at the same
    // radius. They are blended as global vectors, because north and east point in opposite
    // directions on the two meridians.
    FieldAt(set, g1, c0, kCapSine, sinLambda, cosLambda, r, years);
    FieldAt(set, g2, c0, kCapSine, -sinLambda, -cosLambda, r, years);
    // The weight is 0 at the rim, so the result joins the direct formula without a step, and 0.5
    // on the axis, the plain mean. Halfway in it is 0.25.
    const float w = (1 - p / (r * kCapSine)) * 0.5f;
    for (int i = 0; i < 3; ++i)
        out[i] = g1[i] + w * (g2[i] - g1[i]);
}
