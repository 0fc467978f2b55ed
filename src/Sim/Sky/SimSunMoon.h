// Geocentric positions of the sun and the moon in the engine's earth-fixed global frame, from
// low-precision orbital elements (P. Schlyter, "How to compute planetary positions", with the
// moon's largest perturbation terms). Between 1950 and 2050, against apparent places: the sun within
// about 0.02 degrees and 1e-4 of its distance, the moon within about 0.12 degrees and 0.5 % of its
// distance. No nutation, aberration, Delta T or topocentric correction.
#pragma once

#include "foundation/text/DateTime.h"
#include "korvanel/foundation/Vectors.h"

// Filled by SunPosition, read by MoonPosition.
struct SSunState {
    double d;       // days since 1999-12-31 0:00
    double Ms;      // the sun's mean anomaly, radians
    double ws;      // the sun's argument of perihelion, radians
    double sinEcl, cosEcl; // obliquity of the ecliptic
    double sinH, cosH;     // earth rotation angle
};

// Metres: the astronomical unit and the earth's radius.
inline constexpr double kAstronomicalUnit = 149597870691.0;

// t in Universal Time. Metres from the earth's centre, global axes.
void SunPosition(DateTime t, SSunState& state, SDouble3& sun);
void MoonPosition(const SSunState& state, SDouble3& moon);
