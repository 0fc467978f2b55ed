// Profile polars of foils and sails.
#include "phys/ProfilePolars.h"

#include <algorithm>
#include <cmath>

namespace {

// Single-precision constants of the model.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeQuarterPi = 2.3561945f;
constexpr float kTail = 3.0815928f;       // pi - 0.06: start of the tail towards 180 degrees
constexpr float kStallLimit = 0.70685834f; // 40.5 degrees
constexpr float kOneDegree = 0.017453292f;

// Values derived once per call from the profile.
struct Derived {
    float K, k, ai, CL0, CLmax, CDs, CN, CL45, CD45, CL135, CD135, CM45, CM90, CLr, CMr;
};

// The aspect ratio must be above 0, since K and r both depend on dividing by it. With aspect ratio
// 8 and no camber, K is 25.13, the lift slope k is 6.283 / (0.25 + 1) = 5.03 per radian and CLmax
// is 1.
Derived Derive(const SProfileInput& in) {
    Derived d;
    d.K = kPi * in.aspectRatio;
    d.k = kTwoPi / (kTwoPi / d.K + 1.0f);
    d.ai = (in.camber * 2.0f * 1.6666666f) / 3.0f;
    d.CL0 = kTwoPi * (d.ai * 0.25f);
    d.CLmax = d.CL0 + 1.0f;
    d.CDs = in.cd0 + d.CLmax * d.CLmax / d.K;
    // Falls linearly from 2.1 at infinite aspect ratio to 1.3 at 8 and 1.1 at 1.
    float r = 1.0f / in.aspectRatio;
    float cn90 = r < 0.125f ? 2.1f - r * 0.79999995f * 8.0f : 1.3f - (r - 0.125f) * 0.19999993f / 0.875f;
    d.CN = cn90 * (in.camber + 1.0f);
    // The next four values are the flat-plate formulas of SharedRows taken at 45 degrees (sin 2a =
    // 1, sin^2 a = 0.5) and at 135 degrees (sin 2a = -1), so the blends on both sides meet the
    // plate without a step. A change to the plate formulas has to be repeated here.
    d.CL45 = d.CN * 0.5f + in.cl90 * 0.5f;
    d.CD45 = d.CN * 0.5f - in.cl90 * 0.5f;
    d.CL135 = in.cl90 * 0.5f - d.CN * 0.5f;
    d.CD135 = d.CL45;
    d.CM45 = -0.25f * d.CN / 1.4142135f;
    d.CM90 = -0.25f * d.CN;
    d.CLr = -0.75f * d.CLmax;
    d.CMr = -0.2f * d.CLmax;
    return d;
}

struct LiftDrag {
    float cl, cd;
};

// The rows that foil and sail share, from the stall angle s on (their moments differ).
LiftDrag SharedRows(const Derived& d, const SProfileInput& in, float a, float s, float P) {
    // The tests run upwards and each relies on the one before it. Both callers hold s at or below
    // 40.5 degrees, which keeps kQuarterPi - s and P - kThreeQuarterPi above zero.
    if (a < kQuarterPi) {
        float f = (a - s) / (kQuarterPi - s);
        return {d.CLmax + f * (d.CL45 - d.CLmax), d.CDs + f * (d.CD45 - d.CDs)};
    }
    if (a < kThreeQuarterPi) { // the flat plate
        float sin2a = std::sin(2.0f * a);
        float sina = std::sin(a);
        float sin2 = sina * sina;
        return {d.CN * 0.5f * sin2a + in.cl90 * sin2, d.CN * sin2 - in.cl90 * 0.5f * sin2a};
    }
    if (a < P) {
        float f = (a - kThreeQuarterPi) / (P - kThreeQuarterPi);
        return {d.CL135 + f * (d.CLr - d.CL135), d.CD135 + f * (d.CDs - d.CD135)};
    }
    if (a < kTail) {
        float f = (a - P) / (kTail - P);
        return {d.CLr + f * (-0.1f - d.CLr), d.CDs + f * (in.cd0 - d.CDs)};
    }
    float cl = 0.1f * (kPi - a) / 3.0815928f;
    return {cl, in.cd0 + cl * cl / d.K};
}

// Flat-plate moments between 45 and 135 degrees; `cm135` is the value the curve reaches at 135.
float FlatPlateMoment(const Derived& d, float a, float cm135) {
    if (a < kHalfPi)
        return d.CM45 + (d.CM90 - d.CM45) * (a - kQuarterPi) / kQuarterPi;
    // The divisor is one float step below kQuarterPi; putting the constant in its place could
    // change the last bits of the result.
    return d.CM90 + (a - kHalfPi) * (cm135 - d.CM90) / 0.7853981f;
}

} // namespace

SFoilPolar ProfilePolarFoil(const SProfileInput& in) {
    Derived d = Derive(in);
    // Stall starts where k * a reaches 1, which is 0.199 rad at aspect ratio 8. Below an aspect
    // ratio of about 0.58 the limit takes over and keeps s short of the 45-degree row.
    float s = std::min(1.0f / d.k, kStallLimit);
    float P = kPi - s;
    // The rows are worked out for |alpha| alone; a negative angle flips lift and moment at the
    // end, while drag keeps its sign.
    float a = std::fabs(in.alpha);
    SFoilPolar out{};
    if (a < s) {
        out.cl = std::min(d.k * a, d.CLmax);
        out.cd = in.cd0 + out.cl * out.cl / d.K;
        out.cm = 0.0f;
    } else {
        LiftDrag ld = SharedRows(d, in, a, s, P);
        out.cl = ld.cl;
        out.cd = ld.cd;
        // These limits repeat those of SharedRows, so a limit moved there has to move here and in
        // the sail's rows as well.
        if (a < kQuarterPi)
            out.cm = (a - s) / (kQuarterPi - s) * d.CM45;
        else if (a < kThreeQuarterPi)
            out.cm = FlatPlateMoment(d, a, -0.3f);
        else if (a < P)
            out.cm = -0.3f + (a - kThreeQuarterPi) / (P - kThreeQuarterPi) * (d.CMr + 0.3f);
        else if (a < kTail)
            out.cm = d.CMr;
        else
            out.cm = 0.0f;
    }
    if (in.alpha < 0.0f) {
        out.cl = -out.cl;
        out.cm = -out.cm;
    }
    out.breakpoints[0] = s;
    out.breakpoints[1] = kPi - s;
    out.breakpoints[2] = kTail;
    return out;
}

SSailPolar ProfilePolarSail(const SProfileInput& in, float lowAngleBlend, bool altMoment, bool oneSided) {
    Derived d = Derive(in);
    // Without camber and with a blend of 0 this is 0. The a < aLo row is then never entered, so
    // its divisions by aLo are not reached.
    float aLo = d.ai + (kOneDegree - d.ai) * lowAngleBlend;
    float CM0 = in.camber * -2.0f;
    float CMs = (CM0 - d.CLmax * 0.25f) * 0.25f;
    // Lift at aLo: the first row ends on it and the second starts from it, which makes the two
    // meet.
    float CLlo = std::min(d.CL0 + d.k * aLo, d.CLmax);
    float s = std::min(std::max(aLo, 1.0f / d.k), kStallLimit);
    float P = std::min(kPi - s, kTail);
    float CM135 = altMoment ? 0.1f : -0.3f;
    float G = altMoment ? d.CLmax * 0.4f : d.CLmax * -0.2f;
    float H = -0.2f * d.CLmax;
    float a = std::fabs(in.alpha);
    // Stays at 0.1 up to half the stall angle, then climbs to 1 at stall: with s = 0.2, an angle
    // of 0.15 gives 0.5. xHigh mirrors this behind P, falling from 1 to the 0.1 floor before the
    // midpoint between P and 180 degrees.
    float xLow = std::max(0.1f, (a - s / 2.0f) / (s / 2.0f));
    float xHigh = std::max(0.1f, 1.0f - (a - P) / ((kPi - P) * 0.5f));

    SSailPolar out{};
    float X = 1.0f, Y = 1.0f;
    if (a < aLo) {
        out.cl = std::min(a * CLlo / aLo, d.CLmax);
        // The profile drag is twice cd0 at zero angle and drops to cd0 at aLo, where luff also
        // reaches 0.
        out.cd = in.cd0 * (1.0f + (aLo - a) / aLo) + out.cl * out.cl / d.K;
        out.cm = 0.25f * (a * CM0 / aLo - 0.25f * out.cl);
        out.luff = 1.0f - a / aLo;
        X = xLow;
    } else if (a < s) {
        out.cl = std::min(CLlo + d.k * (a - aLo), d.CLmax);
        out.cd = in.cd0 + out.cl * out.cl / d.K;
        out.cm = 0.25f * (CM0 - 0.25f * out.cl);
        X = xLow;
    } else {
        LiftDrag ld = SharedRows(d, in, a, s, P);
        out.cl = ld.cl;
        out.cd = ld.cd;
        if (a < kQuarterPi) {
            float f = (a - s) / (kQuarterPi - s);
            out.cm = CMs + f * (d.CM45 - CMs);
            Y = 1.0f - f;
        } else if (a < kThreeQuarterPi) {
            out.cm = FlatPlateMoment(d, a, CM135);
            Y = 0.0f;
        } else if (a < P) {
            float f = (a - kThreeQuarterPi) / (P - kThreeQuarterPi);
            out.cm = CM135 + f * (G - CM135);
            Y = f;
        } else if (a < kTail) {
            float f = (a - P) / (kTail - P);
            out.cm = G + f * (H - G);
            X = xHigh;
        } else {
            out.cm = 0.0f;
            X = xHigh;
        }
    }
    // Rises from 0 at 1.5 stall angles short of 180 degrees to 1 at 180 degrees. With s = 0.2, an
    // angle of pi - 0.15 gives 0.5.
    out.backwind = a >= kPi - 1.5f * s ? 1.0f - (kPi - a) / (1.5f * s) : 0.0f;
    // The four values form two pairs, X with 0.1 and Y with 1. The sign of alpha decides which
    // place of each pair gets the varying value.
    if (in.alpha >= 0.0f) {
        out.telltales[0] = 0.1f;
        out.telltales[1] = X;
        out.telltales[2] = 1.0f;
        out.telltales[3] = Y;
    } else {
        // Only lift, moment and luff are overridden here; drag, backwind and the telltales keep
        // the values found for |alpha|.
        if (oneSided) {
            out.cl = 0.0f;
            out.cm = 0.0f;
            out.luff = 1.0f;
        } else {
            out.cl = -out.cl;
            out.cm = -out.cm;
        }
        out.telltales[0] = X;
        out.telltales[1] = 0.1f;
        out.telltales[2] = Y;
        out.telltales[3] = 1.0f;
    }
    out.breakpoints[0] = aLo;
    out.breakpoints[1] = s;
    out.breakpoints[2] = P;
    out.breakpoints[3] = kTail;
    return out;
}
