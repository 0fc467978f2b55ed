// Reduction of angles and angles between directions.
#include "foundation/maths/Angles.h"

#include "foundation/core/NullArgs.h"
#include "foundation/maths/Numeric.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// pi to the 64 bits of the extended format; the modulus is the double 2 pi, as the reduction has
// always used, so results agree to the last bit with values stored before.
constexpr long double kPiExtended = 3.14159265358979323846264338327950288L;

// r - p with r = (angle + p) mod 2pi (truncating, sign of the dividend) and p = pi signed like the
// angle: positive angles land in [-pi, pi), negative ones in (-pi, pi]. fmod is exact, as the
// processor's partial remainder is for every magnitude it reduces in one step.
long double ReduceExtended(long double angle) {
    long double p = std::signbit(angle) ? -kPiExtended : kPiExtended;
    return std::fmod(angle + p, (long double)kTwoPiD) - p;
}

// Angles whose magnitude is at most pi in the format (`piBits`, its bit pattern) come back unchanged;
// the others are reduced in extended precision.
template <typename Bits, typename F>
F ReduceBeyondPi(F angle, Bits piBits) {
    Bits bits;
    F magnitude = std::fabs(angle);
    std::memcpy(&bits, &magnitude, sizeof bits);
    if (bits <= piBits)
        return angle;
    return F(ReduceExtended(angle));
}

// The double forms of the angle between directions: the difference stays in extended precision
// into the reduction, as the x87 kept it, instead of being rounded to double first.
double ReduceExtendedDifference(long double angle) {
    if (std::fabs(angle) <= (long double)kPiD)
        return double(angle);
    return double(ReduceExtended(angle));
}

// Reduces in place and gives the part taken off; true when that part is not 0.
template <typename F>
bool ReduceReporting(F* angle, F* removed, F (*reduce)(F)) {
    F old = *angle;
    *angle = reduce(old);
    *removed = old - *angle;
    return *removed != 0 || std::isnan(*removed);
}

inline long double DirD(const SDouble2& v) {
    return std::atan2((long double)v.y, (long double)v.x);
}
inline float DirF(const SFloat2& v) {
    return Atan2F(v.y, v.x);
}

float AbsFromDotF(float c) {
    if (c >= 1) return 0;
    if (c <= -1) return kPiF;
    return AcosF(c);
}

double AbsFromDotD(double c) {
    if (c >= 1) return 0;
    if (c <= -1) return kPiD;
    return AcosD(c);
}

} // namespace

float ReduceAngleF(float angle) {
    return ReduceBeyondPi<int32_t>(angle, 0x40490FDB);
}

double ReduceAngleD(double angle) {
    return ReduceBeyondPi<int64_t>(angle, 0x400921FB54442D18);
}

bool ReduceAngleFF(float* angle, float* removed) {
    if (AnyNull(angle, removed))
        return false;
    return ReduceReporting(angle, removed, ReduceAngleF);
}

bool ReduceAngleDD(double* angle, double* removed) {
    if (AnyNull(angle, removed))
        return false;
    return ReduceReporting(angle, removed, ReduceAngleD);
}

float ReduceAngle0F(float angle) {
    float r = ReduceAngleF(angle);
    return r < 0 ? r + kTwoPiF : r;
}

double ReduceAngle0D(double angle) {
    double r = ReduceAngleD(angle);
    return r < 0 ? r + kTwoPiD : r;
}

float Angle_f2_f2(const SFloat2* a, const SFloat2* b) {
    if (AnyNull(a, b))
        return 0;
    return ReduceAngleF(DirF(*b) - DirF(*a));
}
double Angle_d2_d2(const SDouble2* a, const SDouble2* b) {
    if (AnyNull(a, b))
        return 0;
    return ReduceExtendedDifference(DirD(*b) - DirD(*a));
}
float Angle_f2_f(const SFloat2* a, float t) {
    if (AnyNull(a))
        return 0;
    return ReduceAngleF(t - DirF(*a));
}
double Angle_d2_d(const SDouble2* a, double t) {
    if (AnyNull(a))
        return 0;
    return ReduceExtendedDifference(t - DirD(*a));
}
float Angle_f_f2(float s, const SFloat2* b) {
    if (AnyNull(b))
        return 0;
    return ReduceAngleF(DirF(*b) - s);
}
double Angle_d_d2(double s, const SDouble2* b) {
    if (AnyNull(b))
        return 0;
    return ReduceExtendedDifference(DirD(*b) - s);
}
float Angle_f_f(float s, float t) {
    return ReduceAngleF(t - s);
}
double Angle_d_d(double s, double t) {
    return ReduceExtendedDifference((long double)t - s);
}

float AngleAbs_f2_f2(const SFloat2* a, const SFloat2* b) {
    if (AnyNull(a, b))
        return 0;
    return std::fabs(Angle_f2_f2(a, b));
}
double AngleAbs_d2_d2(const SDouble2* a, const SDouble2* b) {
    if (AnyNull(a, b))
        return 0;
    return std::fabs(Angle_d2_d2(a, b));
}
float AngleAbs_f2_f(const SFloat2* a, float t) {
    if (AnyNull(a))
        return 0;
    return std::fabs(Angle_f2_f(a, t));
}
double AngleAbs_d2_d(const SDouble2* a, double t) {
    if (AnyNull(a))
        return 0;
    return std::fabs(Angle_d2_d(a, t));
}
float AngleAbs_f_f(float s, float t) {
    return std::fabs(Angle_f_f(s, t));
}
double AngleAbs_d_d(double s, double t) {
    return std::fabs(Angle_d_d(s, t));
}

float AngleAbsNormalized_f2_f2(const SFloat2* a, const SFloat2* b) {
    if (AnyNull(a, b))
        return 0;
    return AbsFromDotF(float(double(a->x) * b->x + double(a->y) * b->y));
}

double AngleAbsNormalized_d2_d2(const SDouble2* a, const SDouble2* b) {
    if (AnyNull(a, b))
        return 0;
    return AbsFromDotD(double((long double)a->x * b->x + (long double)a->y * b->y));
}

float AngleAbsNormalized_f2_f(const SFloat2* a, float t) {
    if (AnyNull(a))
        return 0;
    float s, c;
    SinCosF(t, s, c);
    return AbsFromDotF(float(double(a->x) * c + double(a->y) * s));
}

double AngleAbsNormalized_d2_d(const SDouble2* a, double t) {
    if (AnyNull(a))
        return 0;
    double s, c;
    SinCosD(t, s, c);
    return AbsFromDotD(double((long double)a->x * c + (long double)a->y * s));
}

float AngleAbsNormalized_f3_f3(const SFloat3* a, const SFloat3* b) {
    if (AnyNull(a, b))
        return 0;
    return AbsFromDotF(float(double(a->x) * b->x + double(a->y) * b->y + double(a->z) * b->z));
}

double AngleAbsNormalized_d3_d3(const SDouble3* a, const SDouble3* b) {
    if (AnyNull(a, b))
        return 0;
    return AbsFromDotD(
        double((long double)a->x * b->x + (long double)a->y * b->y + (long double)a->z * b->z));
}
