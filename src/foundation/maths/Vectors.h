// Vector operations on the float and double 2-, 3- and 4-vectors. The float forms round every
// stored intermediate to float; the double forms keep extended intermediates.
#pragma once

#include "korvanel/foundation/Vectors.h"

// Inline: the physics calls these several times a substep per body.
inline SFloat3 VecCross_f3(const SFloat3& u, const SFloat3& v) {
    return {float(double(u.y) * v.z - double(u.z) * v.y), float(double(u.z) * v.x - double(u.x) * v.z),
            float(double(u.x) * v.y - double(u.y) * v.x)};
}
SDouble3 VecCross_d3(const SDouble3& u, const SDouble3& v);
float VecLength_f3(const SFloat3& v);
double VecLength_d3(const SDouble3& v);
// Length of b - a.
float VecDistance_f2(const SFloat2& a, const SFloat2& b);
double VecDistance_d2(const SDouble2& a, const SDouble2& b);
float VecDistance_f3(const SFloat3& a, const SFloat3& b);
// v times 1 / length; the zero vector is not tested for.
SFloat2 VecNormalize_f2(const SFloat2& v);
SFloat3 VecNormalize_f3(const SFloat3& v);
SDouble3 VecNormalize_d3(const SDouble3& v);

// Squared lengths below this count as zero: the largest float below 1e-10.
inline constexpr float kVecLengthSquaredMin = 9.9999994e-11f;

// False (out untouched) when the squared length is below kVecLengthSquaredMin.
bool VecNormalizeTry_f3(const SFloat3& v, SFloat3& out);
// The part of a perpendicular to c, normalised: w = (c.c) a - (a.c) c. False with length 0 when w
// is too short to normalise (out untouched).
bool VecOrthogonalizeTry_f3(const SFloat3& a, const SFloat3& c, SFloat3& out, float& length);
// a -= (a.n) n; n is expected to be a unit vector.
void VecRemoveComponent_f3(SFloat3& a, const SFloat3& n);
// v x (v.z, v.x, -v.y): perpendicular to v, not normalised; zero for 0 and multiples of (1, -1, -1).
void VecPerpendicular_f3(const SFloat3& v, SFloat3& out);
// Counter-clockwise: (x cos - y sin, x sin + y cos).
void VecRotate_f2(const SFloat2& v, float angle, SFloat2& out);
// c v + s (v x k) + (1 - c)(k.v) k about the unit axis k. About +Z a positive angle turns +X towards
// -Y: the opposite sense to VecRotate_f2 and to MatrixRotationAxis_d4x4_f3 of the same angle.
void VecRotateAxis_f3(const SFloat3& axis, const SFloat3& v, float angle, SFloat3& out);
// A NaN coordinate differs.
bool VecNotEqual_d2(const SDouble2& a, const SDouble2& b);
// p inside the box spanned by the corners a and b, inclusive, in whatever order they are.
bool IsBetween_d2(const SDouble2& p, const SDouble2& a, const SDouble2& b);

// Row vector times matrix: the VecRotate forms use only the 3x3 part, the VecTransform forms add
// row 3. Each sum is formed in extended precision and rounded once to the output type.
// Inline, as they are the physics' most frequent calls.
namespace vec_detail {
template <typename Out, typename In, typename Matrix>
inline void RowTimesMatrix(const In& v, const Matrix& m, Out& out, bool translate) {
    using T = decltype(out.x);
    using Ext = long double;
    Ext x = (Ext)v.x * m.m[0][0] + (Ext)v.y * m.m[1][0] + (Ext)v.z * m.m[2][0];
    Ext y = (Ext)v.x * m.m[0][1] + (Ext)v.y * m.m[1][1] + (Ext)v.z * m.m[2][1];
    Ext z = (Ext)v.x * m.m[0][2] + (Ext)v.y * m.m[1][2] + (Ext)v.z * m.m[2][2];
    if (translate) {
        x += m.m[3][0];
        y += m.m[3][1];
        z += m.m[3][2];
    }
    out = {T(x), T(y), T(z)};
}
} // namespace vec_detail

inline void VecRotate_f3_d4x4(const SFloat3& v, const SDouble4x4& m, SFloat3& out) {
    vec_detail::RowTimesMatrix(v, m, out, false);
}
inline void VecRotate_d3_d4x4(const SDouble3& v, const SDouble4x4& m, SDouble3& out) {
    vec_detail::RowTimesMatrix(v, m, out, false);
}
inline void VecTransform_f3_f4x4(const SFloat3& v, const SFloat4x4& m, SFloat3& out) {
    vec_detail::RowTimesMatrix(v, m, out, true);
}
inline void VecTransform_f3_d4x4(const SFloat3& v, const SDouble4x4& m, SFloat3& out) {
    vec_detail::RowTimesMatrix(v, m, out, true);
}
inline void VecTransform_d3_d4x4_f3(const SDouble3& v, const SDouble4x4& m, SFloat3& out) {
    vec_detail::RowTimesMatrix(v, m, out, true);
}
inline void VecTransform_f3_d4x4_d3(const SFloat3& v, const SDouble4x4& m, SDouble3& out) {
    vec_detail::RowTimesMatrix(v, m, out, true);
}
inline void VecTransform_d3_d4x4(const SDouble3& v, const SDouble4x4& m, SDouble3& out) {
    vec_detail::RowTimesMatrix(v, m, out, true);
}
// Direction angle of v in radians: Atan2F(v.y, v.x).
float VecAngle_f2(const SFloat2& v);
// Unsigned angle between a and b in radians, 0..pi; 0 when either is zero.
float AngleAbs_f2_f2(const SFloat2& a, const SFloat2& b);
