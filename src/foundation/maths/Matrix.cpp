// Matrices and quaternions.
#include "foundation/maths/Matrix.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

using Ext = long double;

// With column 3 at (0, 0, 0, 1) a row vector (x, y, z, 1) keeps w = 1 through the matrix.
template <typename M> void SetAffineColumn(M& m) {
    m.m[0][3] = 0;
    m.m[1][3] = 0;
    m.m[2][3] = 0;
    m.m[3][3] = 1;
}

// Column 3 is left alone, so a matrix built row by row also needs SetAffineColumn.
template <typename M, typename V> void SetRow(M& m, int row, const V& v) {
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
}

template <typename M> void ClearTranslation(M& m) {
    m.m[3][0] = 0;
    m.m[3][1] = 0;
    m.m[3][2] = 0;
}

// The three axis rows and the position row of an affine matrix.
template <typename M, typename V>
void SetAxesAndPosition(M& m, const V& x, const V& y, const V& z, const V& position) {
    SetRow(m, 0, x);
    SetRow(m, 1, y);
    SetRow(m, 2, z);
    SetRow(m, 3, position);
    SetAffineColumn(m);
}

// Pre-rotation: rows i and j become (c ri + s rj) and (c rj - s ri) over the first three columns.
void MixRows(SDouble4x4& m, int i, int j, double c, double s) {
    for (int k = 0; k < 3; ++k) {
        // Both old elements are read before either is written; otherwise row j would be mixed with
        // the already changed row i.
        Ext ri = m.m[i][k], rj = m.m[j][k];
        m.m[i][k] = double(c * ri + s * rj);
        m.m[j][k] = double(c * rj - s * ri);
    }
}

// Rotation in the plane of axes i and j: the identity with c at (i, i) and (j, j), s at (i, j) and
// -s at (j, i).
void RotationInPlane(SDouble4x4& out, int i, int j, double c, double s) {
    // Must come first, because it overwrites the whole matrix.
    MatrixIdentity_d4x4(out);
    out.m[i][i] = c;
    out.m[i][j] = s;
    out.m[j][i] = -s;
    out.m[j][j] = c;
}

// Axis-angle formula for a unit axis; with another length the result is no pure rotation. For the
// axis (0, 0, 1) it leaves c, s, -s, c in the upper left corner and t + c = 1 at (2, 2), the same
// as RotationInPlane for axes 0 and 1.
void RotationAxis(Ext x, Ext y, Ext z, Ext s, Ext c, SDouble4x4& out) {
    Ext t = 1 - c;
    out.m[0][0] = double(x * x * t + c);
    out.m[0][1] = double(x * y * t + z * s);
    out.m[0][2] = double(x * z * t - y * s);
    out.m[1][0] = double(x * y * t - z * s);
    out.m[1][1] = double(y * y * t + c);
    out.m[1][2] = double(y * z * t + x * s);
    out.m[2][0] = double(x * z * t + y * s);
    out.m[2][1] = double(y * z * t - x * s);
    out.m[2][2] = double(z * z * t + c);
    ClearTranslation(out);
    SetAffineColumn(out);
}

// The adjugate of the 3x3 part times 1 / det, and row 3 = -(t x I). The float form rounds the
// reciprocal determinant to float before use, as it always has.
template <typename M, typename R> void InvertAffine(const M& m, M& out) {
    using T = decltype(+m.m[0][0]);
    const auto& a = m.m;
    // Expansion along row 0. Column 3 of m is never read.
    Ext det = a[0][0] * ((Ext)a[1][1] * a[2][2] - (Ext)a[1][2] * a[2][1]) -
              a[0][1] * ((Ext)a[1][0] * a[2][2] - (Ext)a[1][2] * a[2][0]) +
              a[0][2] * ((Ext)a[1][0] * a[2][1] - (Ext)a[1][1] * a[2][0]);
    Ext r = R(1 / det);
    // Element (row, col) is the signed cofactor of (col, row) over the determinant. The whole
    // inverse is held in i first, since out may be m and the products still need the old elements.
    T i[3][3] = {
        {T(((Ext)a[1][1] * a[2][2] - (Ext)a[2][1] * a[1][2]) * r),
         T(((Ext)a[2][1] * a[0][2] - (Ext)a[0][1] * a[2][2]) * r),
         T(((Ext)a[0][1] * a[1][2] - (Ext)a[0][2] * a[1][1]) * r)},
        {T(((Ext)a[2][0] * a[1][2] - (Ext)a[1][0] * a[2][2]) * r),
         T(((Ext)a[0][0] * a[2][2] - (Ext)a[2][0] * a[0][2]) * r),
         T(((Ext)a[1][0] * a[0][2] - (Ext)a[0][0] * a[1][2]) * r)},
        {T(((Ext)a[1][0] * a[2][1] - (Ext)a[2][0] * a[1][1]) * r),
         T(((Ext)a[2][0] * a[0][1] - (Ext)a[0][0] * a[2][1]) * r),
         T(((Ext)a[0][0] * a[1][1] - (Ext)a[1][0] * a[0][1]) * r)},
    };
    // Copied because row 3 of out is written one column at a time below, while each column needs
    // all three old values.
    T t[3] = {a[3][0], a[3][1], a[3][2]};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            out.m[row][col] = i[row][col];
    for (int col = 0; col < 3; ++col)
        out.m[3][col] = T(-((Ext)t[0] * i[0][col] + (Ext)t[1] * i[1][col] + (Ext)t[2] * i[2][col]));
    SetAffineColumn(out);
}

} // namespace

void MatrixIdentity_d4x4(SDouble4x4& m) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            m.m[row][col] = row == col ? 1.0 : 0.0;
}

bool MatrixIsIdentity_d4x4(const SDouble4x4& m) {
    SDouble4x4 identity;
    MatrixIdentity_d4x4(identity);
    return MatrixIsEqual_d4x4(m, identity);
}

// 0 and -0 count as equal, but a difference in the last bit does not, so a computed product may
// fail the test.
bool MatrixIsEqual_d4x4(const SDouble4x4& a, const SDouble4x4& b) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            if (!(a.m[row][col] == b.m[row][col])) return false;
    return true;
}

void MatrixFromAxes_d4x4(const SDouble3& position, const SDouble3& xAxis, const SDouble3& zAxis,
                         SDouble4x4& out) {
    // The operand order sets the sign of row 1: x = (1, 0, 0) and z = (0, 0, 1) give (0, 1, 0).
    SetAxesAndPosition(out, xAxis, VecCross_d3(zAxis, xAxis), zAxis, position);
}

void MatrixFromAxes_f4x4(const SFloat3& position, const SFloat3& xAxis, const SFloat3& zAxis,
                         SFloat4x4& out) {
    SetAxesAndPosition(out, xAxis, VecCross_f3(zAxis, xAxis), zAxis, position);
}

void MatrixFromAxesYZ_d4x4(const SDouble3& position, const SDouble3& yAxis, const SDouble3& zAxis,
                           SDouble4x4& out) {
    SetAxesAndPosition(out, VecCross_d3(yAxis, zAxis), yAxis, zAxis, position);
}

void MatrixFromAxesYZ_f4x4(const SFloat3& position, const SFloat3& yAxis, const SFloat3& zAxis,
                           SFloat4x4& out) {
    SetAxesAndPosition(out, VecCross_f3(yAxis, zAxis), yAxis, zAxis, position);
}

void MatrixRotationX_d4x4(double c, double s, SDouble4x4& out) {
    RotationInPlane(out, 1, 2, c, s);
}

void MatrixRotationY_d4x4(double c, double s, SDouble4x4& out) {
    // The sine is negated because a positive turn about Y takes Z towards X: with c = 0 and s = 1,
    // row 2 becomes (1, 0, 0) and row 0 becomes (0, 0, -1).
    RotationInPlane(out, 0, 2, c, -s);
}

void MatrixRotationZ_d4x4(double c, double s, SDouble4x4& out) {
    RotationInPlane(out, 0, 1, c, s);
}

void MatrixRotationAxis_d4x4_f3(const SFloat3& axis, float s, float c, SDouble4x4& out) {
    SFloat3 k = VecNormalize_f3(axis);
    RotationAxis(k.x, k.y, k.z, s, c, out);
}

void MatrixRotationAxis_d4x4_d3(const SDouble3& axis, double s, double c, SDouble4x4& out) {
    SDouble3 k = VecNormalize_d3(axis);
    RotationAxis(k.x, k.y, k.z, s, c, out);
}

void MatrixPreRotateX_d4x4(double c, double s, SDouble4x4& m) {
    // Only rows 1 and 2 change, so the translation stays. Column 3 is not mixed, which equals the
    // full product as long as it is 0 in these rows.
    MixRows(m, 1, 2, c, s);
}
void MatrixPreRotateY_d4x4(double c, double s, SDouble4x4& m) {
    // Negated sine for the same reason as in MatrixRotationY_d4x4.
    MixRows(m, 0, 2, c, -s);
}
void MatrixPreRotateZ_d4x4(double c, double s, SDouble4x4& m) {
    MixRows(m, 0, 1, c, s);
}

void MatrixMultiply_d4x4(const SDouble4x4& a, const SDouble4x4& b, SDouble4x4& out) {
    SDouble4x4 product;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            Ext sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += (Ext)a.m[row][k] * b.m[k][col];
            // Rounded to double once per element, after the whole sum.
            product.m[row][col] = double(sum);
        }
    out = product;
}

void MatrixToFloat_d4x4(const SDouble4x4& m, SFloat4x4& out) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out.m[row][col] = float(m.m[row][col]);
}

void MatrixToDouble_f4x4(const SFloat4x4& m, SDouble4x4& out) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out.m[row][col] = m.m[row][col];
}

void MatrixInvert_d4x4(const SDouble4x4& m, SDouble4x4& out) {
    InvertAffine<SDouble4x4, Ext>(m, out);
}
void MatrixInvert_f4x4(const SFloat4x4& m, SFloat4x4& out) {
    InvertAffine<SFloat4x4, float>(m, out);
}

void MatrixPerspective_d4x4(int32_t width, int32_t height, double fov, double nearZ, double farZ,
                            SDouble4x4& out) {
    // Depth after the divide by w = x is q (x - nearZ) / x, which is 0 at nearZ and 1 at farZ. For
    // 1 and 101, q is 1.01, and x = 101 gives 1.01 x 100 / 101 = 1.
    Ext q = (Ext)farZ / ((Ext)farZ - nearZ);
    // Cotangent of half the field of view: at 90 degrees c is 1, and a point with y = x lands on
    // the image edge at 1.
    Ext c = 1 / std::tan((Ext)fov * 0.5L);
    out = {};
    out.m[0][2] = double(q);
    out.m[0][3] = 1;
    out.m[1][0] = double(c);
    // The cast keeps the aspect ratio from being an integer division.
    out.m[2][1] = double(c * ((Ext)width / height));
    out.m[3][2] = double(-q * nearZ);
}

void MatrixInvertPerspective_d4x4(const SDouble4x4& p, SDouble4x4& out) {
    // A local result, so that out may be p.
    SDouble4x4 inverse = {};
    inverse.m[0][1] = 1 / p.m[1][0];
    inverse.m[1][2] = 1 / p.m[2][1];
    inverse.m[2][3] = 1 / p.m[3][2];
    inverse.m[3][0] = 1;
    // Depth is z' = x p02 + w p32 with w' = x, so w = z' / p32 - w' p02 / p32; this is the second
    // term.
    inverse.m[3][3] = -p.m[0][2] / p.m[3][2];
    out = inverse;
}

void QuatFromAxisAngle_d(const SDouble3& axis, double angle, SDouble4& out) {
    double s, c;
    // Half the angle, since a quaternion acts twice in a rotation. A quarter turn about Z gives
    // (0, 0, 0.7071, 0.7071). The axis must be a unit vector for a unit quaternion.
    SinCosD(angle / 2, s, c);
    out = {axis.x * s, axis.y * s, axis.z * s, c};
}

void QuatFromMatrix_d(const SDouble4x4& matrix, SDouble4& out) {
    const auto& m = matrix.m;
    // For a rotation matrix the trace plus 1 is 4 w^2, so s below is 2 w and k is 1 / (4 w); m12 -
    // m21 = 4 w x then yields x.
    Ext t = (Ext)m[0][0] + m[1][1] + m[2][2] + 1;
    // A small w would make a poor divisor, so the other branches divide by the largest of x, y and
    // z instead.
    if (t > 0.01L) {
        Ext s = std::sqrt(t), k = 0.5L / s;
        out = {double((m[1][2] - (Ext)m[2][1]) * k), double((m[2][0] - (Ext)m[0][2]) * k),
               double((m[0][1] - (Ext)m[1][0]) * k), double(s / 2)};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        // The root is 2 |x|, so s is 4 |x|, and m10 + m01 = 4 x y gives y. A half turn about X has
        // the diagonal (1, -1, -1): t = 0, s = 4, x = 1.
        Ext s = 2 * std::sqrt(1 + (Ext)m[0][0] - m[1][1] - m[2][2]), k = 1 / s;
        out = {double(s / 4), double((m[1][0] + (Ext)m[0][1]) * k), double((m[2][0] + (Ext)m[0][2]) * k),
               double((m[1][2] - (Ext)m[2][1]) * k)};
    } else if (m[1][1] > m[2][2]) {
        Ext s = 2 * std::sqrt(1 + (Ext)m[1][1] - m[0][0] - m[2][2]), k = 1 / s;
        out = {double((m[1][0] + (Ext)m[0][1]) * k), double(s / 4), double((m[2][1] + (Ext)m[1][2]) * k),
               double((m[2][0] - (Ext)m[0][2]) * k)};
    } else {
        Ext s = 2 * std::sqrt(1 + (Ext)m[2][2] - m[0][0] - m[1][1]), k = 1 / s;
        out = {double((m[2][0] + (Ext)m[0][2]) * k), double((m[2][1] + (Ext)m[1][2]) * k), double(s / 4),
               double((m[0][1] - (Ext)m[1][0]) * k)};
    }
}

void QuatSlerp_d(const SDouble4& a, const SDouble4& b, double t, SDouble4& out) {
    Ext ax = a.x, ay = a.y, az = a.z, aw = a.w;
    Ext cosine = ax * b.x + ay * b.y + az * b.z + aw * b.w;
    // q and -q are the same rotation; negating a picks the shorter arc. At t = 0 the result may
    // therefore be -a.
    if (cosine < 0) {
        ax = -ax, ay = -ay, az = -az, aw = -aw;
        cosine = -cosine;
    }
    Ext wa, wb;
    // The sine goes to 0 here and would be a useless divisor below.
    if (cosine > 0.9999999999996192L) {
        wa = 1 - (Ext)t;
        wb = t;
    } else {
        Ext sine = std::sqrt(1 - cosine * cosine);
        // The weights are for unit quaternions. At 90 degrees apart and t = 0.5 both are sin 45 /
        // 1 = 0.7071.
        Ext angle = std::atan2(sine, cosine);
        wa = std::sin((1 - (Ext)t) * angle) / sine;
        wb = std::sin((Ext)t * angle) / sine;
    }
    out = {double(wa * ax + wb * b.x), double(wa * ay + wb * b.y), double(wa * az + wb * b.z),
           double(wa * aw + wb * b.w)};
}

void QuatToAxisAngle_d(const SDouble4& q, SFloat3& axis, float& angle) {
    // Near w = 1 or -1 the vector part vanishes and gives no direction to divide out.
    if (std::fabs(q.w) > 0.9999999999999988) {
        axis = {1, 0, 0};
        angle = 0;
        return;
    }
    Ext s = std::sqrt(1 - (Ext)q.w * q.w);
    // The angle runs from 0 to 2 pi, beyond pi when w is negative: w = -0.5 gives 4 pi / 3.
    angle = float(2 * std::atan2(s, (Ext)q.w));
    axis = {float(q.x / s), float(q.y / s), float(q.z / s)};
}

void QuatToMatrix_d(const SDouble4& q, SDouble4x4& out) {
    // The formulas need a unit quaternion; nothing is normalised here.
    Ext x = q.x, y = q.y, z = q.z, w = q.w;
    out.m[0][0] = double(1 - 2 * y * y - 2 * z * z);
    out.m[0][1] = double(2 * x * y + 2 * w * z);
    out.m[0][2] = double(2 * x * z - 2 * w * y);
    out.m[1][0] = double(2 * x * y - 2 * w * z);
    out.m[1][1] = double(1 - 2 * x * x - 2 * z * z);
    out.m[1][2] = double(2 * y * z + 2 * w * x);
    out.m[2][0] = double(2 * x * z + 2 * w * y);
    out.m[2][1] = double(2 * y * z - 2 * w * x);
    out.m[2][2] = double(1 - 2 * x * x - 2 * y * y);
    ClearTranslation(out);
    SetAffineColumn(out);
}
