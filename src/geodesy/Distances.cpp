// Great-circle distances on a sphere and straight-line distances and headings on an ellipsoid.
#include "foundation/core/NullArgs.h"
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"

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
    if (AnyNull(u1, u2))
        return 0;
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
    if (AnyNull(out, geo))
        return nullptr;
    const double cp = std::cos(geo->x);
    *out = {cp * std::cos(geo->y), cp * std::sin(geo->y), std::sin(geo->x)};
    return out;
}

double DistAlongGreatCircle(const SDouble2* p1, const SDouble2* p2) {
    if (AnyNull(p1, p2))
        return 0;
    SDouble3 u1, u2;
    return DistAlongGreatCircle1(GeoToGreatCirclePoint(&u1, p1), GeoToGreatCirclePoint(&u2, p2));
}

void GreatCirclePointToGeo(SDouble2* out, const SDouble3* u) {
    if (AnyNull(out, u))
        return;
    *out = {std::atan2(u->z, std::sqrt(u->x * u->x + u->y * u->y)), std::atan2(u->y, u->x)};
}

void DistAndHeadingAlongLine(double* distance, double* heading, const SDouble2* from, const SDouble2* to,
                             const SGeodeticEllipsoid* ellipsoid) {
    if (AnyNull(distance, heading, from, to, ellipsoid))
        return;
    SDouble3 g2;
    GeoToGlobal2(&g2, to, ellipsoid);
    const SDouble3 origin{from->x, from->y, 0};
    SDouble4x4 horToGlb;
    GeodeticMatrixHorToGlb(&origin, ellipsoid, &horToGlb);
    // The frame's rows are orthonormal, so its inverse applied to G2 is the offset from G1 projected
    // on the rows: equal positions give exactly zero and a heading of atan2(0, 0) = 0.
    const double* p = horToGlb.m[3];
    const double d[3] = {g2.x - p[0], g2.y - p[1], g2.z - p[2]};
    auto along = [&](int row) {
        return d[0] * horToGlb.m[row][0] + d[1] * horToGlb.m[row][1] + d[2] * horToGlb.m[row][2];
    };
    const double north = along(0), east = along(1), up = along(2);
    *heading = std::atan2(east, north);
    *distance = std::sqrt(north * north + east * east + up * up);
}

double HeadingAlongLine(const SDouble2* from, const SDouble2* to, const SGeodeticEllipsoid* ellipsoid) {
    if (AnyNull(from, to, ellipsoid))
        return 0;
    double distance, heading;
    DistAndHeadingAlongLine(&distance, &heading, from, to, ellipsoid);
    return heading;
}
