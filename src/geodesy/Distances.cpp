// Great-circle distances on a sphere and straight-line distances and headings on an ellipsoid.
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"

#include "foundation/maths/Matrix.h"

#include <cmath>

namespace {

// Mean radius of the WGS 84 ellipsoid, metres; half its circumference.
constexpr double kSphereRadius = 6371007.181;
constexpr double kHalfCircumference = 20015109.355797417;
// Cosine of the angle that spans 1000 m on the sphere: below that, the chord avoids the loss of
// precision of the arc cosine near 1 (the chord is shorter than the arc by 1e-9 relative at 1 km).
constexpr double kChordCosine = 0.9999999876816139;

} // namespace

double DistAlongGreatCircle1(const SDouble3* u1, const SDouble3* u2) {
    const double c = u1->x * u2->x + u1->y * u2->y + u1->z * u2->z;
    if (c >= kChordCosine) {
        const double dx = u1->x - u2->x, dy = u1->y - u2->y, dz = u1->z - u2->z;
        return std::sqrt(dx * dx + dy * dy + dz * dz) * kSphereRadius;
    }
    if (c <= -1)
        return kHalfCircumference;
    return std::acos(c) * kSphereRadius;
}

SDouble3* GeoToGreatCirclePoint(SDouble3* out, const SDouble2* geo) {
    const double cp = std::cos(geo->x);
    *out = {cp * std::cos(geo->y), cp * std::sin(geo->y), std::sin(geo->x)};
    return out;
}

double DistAlongGreatCircle(const SDouble2* p1, const SDouble2* p2) {
    SDouble3 u1, u2;
    return DistAlongGreatCircle1(GeoToGreatCirclePoint(&u1, p1), GeoToGreatCirclePoint(&u2, p2));
}

void GreatCirclePointToGeo(SDouble2* out, const SDouble3* u) {
    *out = {std::atan2(u->z, std::sqrt(u->x * u->x + u->y * u->y)), std::atan2(u->y, u->x)};
}

void DistAndHeadingAlongLine(double* distance, double* heading, const SDouble2* from, const SDouble2* to,
                             const SGeodeticEllipsoid* ellipsoid) {
    SDouble3 g2;
    GeoToGlobal2(&g2, to, ellipsoid);
    const SDouble3 origin{from->x, from->y, 0};
    SDouble4x4 horToGlb, glbToHor;
    GeodeticMatrixHorToGlb(&origin, ellipsoid, &horToGlb);
    MatrixInvert_d4x4(horToGlb, glbToHor);
    const SDouble4x4& m = glbToHor;
    const double north = g2.x * m.m[0][0] + g2.y * m.m[1][0] + g2.z * m.m[2][0] + m.m[3][0];
    const double east = g2.x * m.m[0][1] + g2.y * m.m[1][1] + g2.z * m.m[2][1] + m.m[3][1];
    const double up = g2.x * m.m[0][2] + g2.y * m.m[1][2] + g2.z * m.m[2][2] + m.m[3][2];
    *heading = std::atan2(east, north);
    *distance = std::sqrt(north * north + east * east + up * up);
}

double HeadingAlongLine(const SDouble2* from, const SDouble2* to, const SGeodeticEllipsoid* ellipsoid) {
    double distance, heading;
    DistAndHeadingAlongLine(&distance, &heading, from, to, ellipsoid);
    return heading;
}
