/* Angles in radians: reduction to the principal range and angles between directions. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Vectors.h"

KORVANEL_BEGIN_DECLS

/* The principal value, -pi to pi: a magnitude up to the float (double) nearest pi is returned as
 * it is; a larger positive angle lands in [-pi, pi), a larger negative one in (-pi, pi]. */
KORVANEL_API float ReduceAngleF(float angle);
KORVANEL_API double ReduceAngleD(double angle);
/* Reduces *angle in place; *removed = old - new. True when something was removed (or it is NaN). */
KORVANEL_API bool ReduceAngleFF(float* angle, float* removed);
KORVANEL_API bool ReduceAngleDD(double* angle, double* removed);
/* The principal value shifted into 0 to 2 pi. */
KORVANEL_API float ReduceAngle0F(float angle);
KORVANEL_API double ReduceAngle0D(double angle);

/* Signed angle from the first operand to the second, -pi to pi. A vector stands for its direction
 * atan2(y, x); the zero vector's direction is 0. */
KORVANEL_API float Angle_f2_f2(const SFloat2* a, const SFloat2* b);
KORVANEL_API double Angle_d2_d2(const SDouble2* a, const SDouble2* b);
KORVANEL_API float Angle_f2_f(const SFloat2* a, float t);
KORVANEL_API double Angle_d2_d(const SDouble2* a, double t);
KORVANEL_API float Angle_f_f2(float s, const SFloat2* b);
KORVANEL_API double Angle_d_d2(double s, const SDouble2* b);
KORVANEL_API float Angle_f_f(float s, float t);
KORVANEL_API double Angle_d_d(double s, double t);

/* The absolute value of the signed angle of the same suffix, 0 to pi. */
KORVANEL_API float AngleAbs_f2_f2(const SFloat2* a, const SFloat2* b);
KORVANEL_API double AngleAbs_d2_d2(const SDouble2* a, const SDouble2* b);
KORVANEL_API float AngleAbs_f2_f(const SFloat2* a, float t);
KORVANEL_API double AngleAbs_d2_d(const SDouble2* a, double t);
KORVANEL_API float AngleAbs_f_f(float s, float t);
KORVANEL_API double AngleAbs_d_d(double s, double t);

/* Angle between unit vectors (or a unit vector and a direction angle) from their dot product,
 * 0 to pi; nothing is normalised. A dot product beyond +-1 from rounding gives exactly 0 or pi. */
KORVANEL_API float AngleAbsNormalized_f2_f2(const SFloat2* a, const SFloat2* b);
KORVANEL_API double AngleAbsNormalized_d2_d2(const SDouble2* a, const SDouble2* b);
KORVANEL_API float AngleAbsNormalized_f2_f(const SFloat2* a, float t);
KORVANEL_API double AngleAbsNormalized_d2_d(const SDouble2* a, double t);
KORVANEL_API float AngleAbsNormalized_f3_f3(const SFloat3* a, const SFloat3* b);
KORVANEL_API double AngleAbsNormalized_d3_d3(const SDouble3* a, const SDouble3* b);

KORVANEL_END_DECLS
