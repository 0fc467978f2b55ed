// Angles in radians. The exported reductions and angle measures are declared in the public header
// and defined once, with C linkage, in Angles.cpp; the engine calls them by the same names.
#pragma once

#include "korvanel/foundation/Angles.h"

#include <cmath>

// Inline, as the physics turns frames by them every substep. atan2 of two floats, rounded to float.
inline float Atan2F(float y, float x) { return float(std::atan2(double(y), double(x))); }
// Taken in double and rounded, so that each equals the float of SinCosD of the same angle.
inline void SinCosF(float angle, float& sine, float& cosine) {
    sine = float(std::sin(double(angle)));
    cosine = float(std::cos(double(angle)));
}
inline void SinCosD(double angle, double& sine, double& cosine) {
    sine = std::sin(angle);
    cosine = std::cos(angle);
}

// Bounds up to which an angle is left unreduced, and what an opposite pair of unit vectors gives.
inline constexpr float kPiF = 3.1415927410125732f;
inline constexpr double kPiD = 3.141592653589793;
inline constexpr float kTwoPiF = 6.2831854820251465f;
inline constexpr double kTwoPiD = 6.283185307179586;
