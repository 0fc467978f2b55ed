// Lift, drag and moment coefficients of foil and sail profiles over the whole circle of angles.
#pragma once

#include <cstdint>

// The profile and flow of one evaluation. Reynolds numbers are accepted by the exports but the
// curves do not depend on them.
struct SProfileInput {
    float alpha;       // radians, any sign, expected within -pi..pi
    float camber;      // fraction of the chord
    float aspectRatio;
    float cd0;         // drag coefficient at zero lift
    float cl90;        // lift coefficient at 90 degrees
};

struct SFoilPolar {
    float cl, cd, cm;
    float breakpoints[3]; // stall angle s, pi - s, 3.0815928
};

struct SSailPolar {
    float cl, cd, cm;
    float luff;           // luffing fraction 0..1
    float backwind;       // backwind fraction 0..1
    float telltales[4];
    float breakpoints[4]; // low angle, stall angle, reversal angle, 3.0815928
};

// A piecewise model in single precision throughout: linear lift with induced drag, a blend into a
// flat plate at 45 degrees, the flat plate to 135 degrees, a blend into reversed flow and a short
// tail to 180 degrees. Results are reproducible bit for bit: this file is built without FMA
// contraction, and every step is rounded to float in the order written.
SFoilPolar ProfilePolarFoil(const SProfileInput& input);
// `lowAngleBlend` 0..1 moves the low angle from the ideal angle to one degree; `altMoment` selects the
// other moment curve behind 90 degrees; `oneSided` gives no lift or moment for negative angles.
SSailPolar ProfilePolarSail(const SProfileInput& input, float lowAngleBlend, bool altMoment, bool oneSided);
