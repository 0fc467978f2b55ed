// 4x4 matrices in the row-vector convention (p' = p x M, row 3 the translation; A x B applies A
// first) and rotation quaternions (x, y, z, w with w the scalar part).
#pragma once

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

void MatrixIdentity_d4x4(SDouble4x4& m);
// Exact comparisons; a NaN element makes matrices unequal.
bool MatrixIsIdentity_d4x4(const SDouble4x4& m);
bool MatrixIsEqual_d4x4(const SDouble4x4& a, const SDouble4x4& b);
// Row 0 = X axis, row 2 = Z axis, row 1 = Z x X, row 3 = position; the axes are used as given.
void MatrixFromAxes_d4x4(const SDouble3& position, const SDouble3& xAxis, const SDouble3& zAxis,
                         SDouble4x4& out);
void MatrixFromAxes_f4x4(const SFloat3& position, const SFloat3& xAxis, const SFloat3& zAxis, SFloat4x4& out);
// Row 1 = Y axis, row 2 = Z axis, row 0 = Y x Z, row 3 = position.
void MatrixFromAxesYZ_d4x4(const SDouble3& position, const SDouble3& yAxis, const SDouble3& zAxis,
                           SDouble4x4& out);
void MatrixFromAxesYZ_f4x4(const SFloat3& position, const SFloat3& yAxis, const SFloat3& zAxis,
                           SFloat4x4& out);
// Rotations from a cosine c and sine s.
void MatrixRotationX_d4x4(double c, double s, SDouble4x4& out);
void MatrixRotationY_d4x4(double c, double s, SDouble4x4& out);
void MatrixRotationZ_d4x4(double c, double s, SDouble4x4& out);
// About the axis made a unit vector; note the sine comes before the cosine here.
void MatrixRotationAxis_d4x4_f3(const SFloat3& axis, float s, float c, SDouble4x4& out);
void MatrixRotationAxis_d4x4_d3(const SDouble3& axis, double s, double c, SDouble4x4& out);
// In place m = Rotation(c, s) x m.
void MatrixPreRotateX_d4x4(double c, double s, SDouble4x4& m);
void MatrixPreRotateY_d4x4(double c, double s, SDouble4x4& m);
void MatrixPreRotateZ_d4x4(double c, double s, SDouble4x4& m);
// out = a x b; out may be a or b.
void MatrixMultiply_d4x4(const SDouble4x4& a, const SDouble4x4& b, SDouble4x4& out);
// For affine matrices: column 3 forced to (0, 0, 0, 1). The usual way of chaining frame transforms.
// Inline: every frame's global matrix is one.
inline void MatrixMultiplyAffine_d4x4(const SDouble4x4& a, const SDouble4x4& b, SDouble4x4& out) {
    using Ext = long double;
    SDouble4x4 product;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            Ext sum = row == 3 ? (Ext)b.m[3][col] : 0;
            for (int k = 0; k < 3; ++k)
                sum += (Ext)a.m[row][k] * b.m[k][col];
            product.m[row][col] = double(sum);
        }
    for (int row = 0; row < 3; ++row)
        product.m[row][3] = 0;
    product.m[3][3] = 1;
    out = product;
}
void MatrixToFloat_d4x4(const SDouble4x4& m, SFloat4x4& out);
void MatrixToDouble_f4x4(const SFloat4x4& m, SDouble4x4& out);
// Inverse of an invertible affine matrix (the determinant is not tested); out may be m.
void MatrixInvert_d4x4(const SDouble4x4& m, SDouble4x4& out);
void MatrixInvert_f4x4(const SFloat4x4& m, SFloat4x4& out);
// Inverse of a rigid transform (orthonormal rotation rows, then the translation): the rotation's
// transpose, and the translation turned back by it. For frames placed by angles and a position,
// where the general inverse's elimination is wasted work. out may be m.
inline void MatrixInvertRigid_d4x4(const SDouble4x4& m, SDouble4x4& out) {
    using Ext = long double;
    // Straight into out unless it aliases m: a copy just stored stalls the loads that follow.
    SDouble4x4 aliased;
    SDouble4x4& inverse = &out == &m ? aliased : out;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            inverse.m[row][col] = m.m[col][row];
        inverse.m[row][3] = 0;
        Ext sum = 0;
        for (int k = 0; k < 3; ++k)
            sum -= (Ext)m.m[3][k] * m.m[row][k];
        inverse.m[3][row] = double(sum);
    }
    inverse.m[3][3] = 1;
    if (&out == &m)
        out = aliased;
}
// Perspective for the engine's axes: looking along X, Y to the image's horizontal, Z to its
// vertical; fov is the horizontal field of view in radians.
void MatrixPerspective_d4x4(int32_t width, int32_t height, double fov, double nearZ, double farZ,
                            SDouble4x4& out);
// Exact only for matrices of MatrixPerspective_d4x4's shape.
void MatrixInvertPerspective_d4x4(const SDouble4x4& p, SDouble4x4& out);

// (axis s, cos) of half the angle; the axis is used as given.
void QuatFromAxisAngle_d(const SDouble3& axis, double angle, SDouble4& out);
// From the 3x3 part of a rotation matrix.
void QuatFromMatrix_d(const SDouble4x4& m, SDouble4& out);
// From a (t = 0) to b (t = 1) the short way; nearly equal quaternions interpolate linearly.
void QuatSlerp_d(const SDouble4& a, const SDouble4& b, double t, SDouble4& out);
// Axis (1, 0, 0) and angle 0 for (nearly) the identity.
void QuatToAxisAngle_d(const SDouble4& q, SFloat3& axis, float& angle);
void QuatToMatrix_d(const SDouble4& q, SDouble4x4& out);
