// Angles in radians. The exported reductions and angle measures are declared in the public header
// and defined once, with C linkage, in Angles.cpp; the engine calls them by the same names.
#pragma once

#include "korvanel/foundation/Angles.h"

// atan2 of two floats, rounded to float.
float Atan2F(float y, float x);
void SinCosF(float angle, float& sine, float& cosine);
void SinCosD(double angle, double& sine, double& cosine);

// Bounds up to which an angle is left unreduced, and what an opposite pair of unit vectors gives.
inline constexpr float kPiF = 3.1415927410125732f;
inline constexpr double kPiD = 3.141592653589793;
inline constexpr float kTwoPiF = 6.2831854820251465f;
inline constexpr double kTwoPiD = 6.283185307179586;
