// Vector operations.
#include "foundation/maths/Vectors.h"

#include "foundation/maths/Angles.h"

#include <cmath>

namespace {

using Ext = long double;

// Float forms: each stored intermediate rounded to float; the products of two floats are exact in
// double, so a double sum rounded once stands for the extended one.
inline float DotF(const SFloat3& a, const SFloat3& b) {
    return float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}

inline SFloat3 Sub(const SFloat3& a, const SFloat3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

} // namespace

// Each component is formed in extended precision and rounded once to double, so nearly parallel
// vectors lose less in the subtraction. (1,0,0) x (0,1,0) gives (0,0,1).
SDouble3 VecCross_d3(const SDouble3& u, const SDouble3& v) {
    return {double((Ext)u.y * v.z - (Ext)u.z * v.y), double((Ext)u.z * v.x - (Ext)u.x * v.z),
            double((Ext)u.x * v.y - (Ext)u.y * v.x)};
}

// The squares are summed in double, where the square of the largest float still fits, so long or
// tiny vectors neither overflow nor vanish before the root.
float VecLength_f3(const SFloat3& v) {
    return float(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
}

double VecLength_d3(const SDouble3& v) {
    return double(std::sqrt((Ext)v.x * v.x + (Ext)v.y * v.y + (Ext)v.z * v.z));
}

float VecDistance_f2(const SFloat2& a, const SFloat2& b) {
    // The differences are rounded to float before they are squared, unlike those of
    // VecDistance_d2, which stay extended.
    double dx = float(b.x - a.x), dy = float(b.y - a.y);
    return float(std::sqrt(dx * dx + dy * dy));
}

double VecDistance_d2(const SDouble2& a, const SDouble2& b) {
    Ext dx = (Ext)b.x - a.x, dy = (Ext)b.y - a.y;
    return double(std::sqrt(dx * dx + dy * dy));
}

float VecDistance_f3(const SFloat3& a, const SFloat3& b) {
    return VecLength_f3(Sub(b, a));
}

SFloat2 VecNormalize_f2(const SFloat2& v) {
    // For (3,4) the factor is 0.2 and the result (0.6,0.8). A zero vector makes the factor
    // infinite and the result NaN, or traps where division by zero is unmasked.
    float r = float(1 / std::sqrt(double(v.x) * v.x + double(v.y) * v.y));
    return {v.x * r, v.y * r};
}

SFloat3 VecNormalize_f3(const SFloat3& v) {
    float r = float(1 / std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    return {v.x * r, v.y * r, v.z * r};
}

SDouble3 VecNormalize_d3(const SDouble3& v) {
    Ext r = 1 / std::sqrt((Ext)v.x * v.x + (Ext)v.y * v.y + (Ext)v.z * v.z);
    return {double(v.x * r), double(v.y * r), double(v.z * r)};
}

bool VecNormalizeTry_f3(const SFloat3& v, SFloat3& out) {
    float squared = DotF(v, v);
    // The limit is on the square, so vectors shorter than about 1e-5 are refused: (1e-6,0,0) has
    // the square 1e-12.
    if (squared < kVecLengthSquaredMin) return false;
    float r = float(1 / std::sqrt(double(squared)));
    out = {v.x * r, v.y * r, v.z * r};
    return true;
}

bool VecOrthogonalizeTry_f3(const SFloat3& a, const SFloat3& c, SFloat3& out, float& length) {
    double cc = DotF(c, c), ac = DotF(a, c);
    // Scaling a by c.c avoids a division and lets c have any length. For a = (1,1,0) and c =
    // (2,0,0), cc is 4 and ac is 2, so w is (0,4,0), length 4 and out (0,1,0). The reported length
    // is thus that of w, c.c times that of the perpendicular part.
    SFloat3 w = {float(cc * a.x - ac * c.x), float(cc * a.y - ac * c.y), float(cc * a.z - ac * c.z)};
    float squared = DotF(w, w);
    if (squared < kVecLengthSquaredMin) {
        length = 0;
        return false;
    }
    length = float(std::sqrt(double(squared)));
    float r = float(1.0 / length);
    out = {w.x * r, w.y * r, w.z * r};
    return true;
}

void VecRemoveComponent_f3(SFloat3& a, const SFloat3& n) {
    // The dot product is taken once, before a changes. With n = (0,0,1), (1,2,3) becomes (1,2,0).
    float d = DotF(a, n);
    a = {float(a.x - double(d) * n.x), float(a.y - double(d) * n.y), float(a.z - double(d) * n.z)};
}

void VecPerpendicular_f3(const SFloat3& v, SFloat3& out) {
    out = VecCross_f3(v, {v.z, v.x, -v.y});
}

void VecRotate_f2(const SFloat2& v, float angle, SFloat2& out) {
    float s, c;
    SinCosF(angle, s, c);
    out = {float(double(v.x) * c - double(v.y) * s), float(double(v.x) * s + double(v.y) * c)};
}

void VecRotateAxis_f3(const SFloat3& axis, const SFloat3& v, float angle, SFloat3& out) {
    float s, c;
    SinCosF(angle, s, c);
    // The axis may have any length but zero, as it is normalised here.
    SFloat3 k = VecNormalize_f3(axis);
    SFloat3 vk = VecCross_f3(v, k);
    double tkv = double(float(1.0 - c)) * DotF(k, v);
    out = {float(c * double(v.x) + s * double(vk.x) + tkv * k.x),
           float(c * double(v.y) + s * double(vk.y) + tkv * k.y),
           float(c * double(v.z) + s * double(vk.z) + tkv * k.z)};
}

bool VecNotEqual_d2(const SDouble2& a, const SDouble2& b) {
    return !(a.x == b.x) || !(a.y == b.y);
}

bool IsBetween_d2(const SDouble2& p, const SDouble2& a, const SDouble2& b) {
    auto between = [](double lo, double hi, double x) {
        return lo <= hi ? (lo <= x && x <= hi) : (hi <= x && x <= lo);
    };
    return between(a.x, b.x, p.x) && between(a.y, b.y, p.y);
}

float VecAngle_f2(const SFloat2& v) {
    return Atan2F(v.y, v.x);
}

float AngleAbs_f2_f2(const SFloat2& a, const SFloat2& b) {
    // atan2 of |cross| and dot keeps full accuracy near 0 and pi, where acos of the cosine loses it.
    const double cross = double(a.x) * b.y - double(a.y) * b.x;
    // Neither vector needs unit length: (1,0) and (0,-2) give cross -2 and dot 0, hence pi/2.
    const double dot = double(a.x) * b.x + double(a.y) * b.y;
    return float(std::atan2(std::fabs(cross), dot));
}
