// Map projections on the ellipsoid of a reference's datum, and their dispatch by projection kind.
// Formulas: J. P. Snyder, Map Projections: A Working Manual, USGS Professional Paper 1395 (1987):
// Mercator eqs. 7-7 and 7-13; transverse Mercator eqs. 8-9 to 8-25 (the series to A^6 and D^6,
// within about a millimetre up to 4 degrees from the central meridian); Lambert conformal conic
// eqs. 15-1 to 15-11; oblique stereographic eqs. 21-24 to 21-38 (Snyder's conformal-sphere form);
// polar stereographic eqs. 21-33 and 21-34 with the scale k0 at the pole.
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"

#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Angles.h"
#include "korvanel/foundation/Angles.h"

#include <cmath>

namespace {

// Converts latitude and longitude in radians to plane coordinates and back, on the ellipsoid
// reached through the reference's datum, which must be set. Geographic pairs hold latitude in x
// and longitude in y; plane pairs hold easting, then northing. GeoToProj and ProjToGeo choose a
// forward and inverse pair from a table by the reference's projection number. The formulas read
// constants such as the cone factors and the origin's arc from ref->derived, so these must be
// computed before any conversion. A null argument leaves the output untouched.
const SGeodeticEllipsoid& Ellipsoid(const GeodeticRef* ref) { return *ref->datum->ellipsoid; }

} // namespace

// Easting is counted from longitude 0, as Long0 and k0 take no part in either direction. The
// northing is infinite at the poles, where one factor of the logarithm's argument becomes zero or
// its divisor does.
void GeoToMercator(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    const double s = std::sin(in->x), es = e.e * s;
    const double y = e.a / 2 * std::log(((1 + s) / (1 - s)) * std::pow((1 - es) / (1 + es), e.e));
    *out = {e.a * in->y, y};
}

void MercatorToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    // This is the conformal latitude, which GeodeticLatitude then turns into the geodetic one. A
    // northing of 0 gives pi/2 - 2 * atan(1) = 0, the equator.
    const double chi = kPiD / 2 - 2 * std::atan(std::exp(-in->y / e.a));
    *out = {GeodeticLatitude(e, chi), in->x / e.a};
}

void GeoToTransverseMercator(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    const double phi = in->x, s = std::sin(phi), c = std::cos(phi), t = std::tan(phi);
    const double N = e.a / std::sqrt(1 - e.e2 * s * s), T = t * t, C = e.ep2 * c * c;
    // The longitude difference is not wrapped, so the input must lie on the same turn as Long0.
    // With Long0 at -177 degrees, 181 would count as 358 degrees away instead of 2 degrees west.
    const double A = (in->y - ref->Long0) * c, A2 = A * A;
    const double M = MeridianArc(e, phi);
    const double x = ref->k0 * N *
                     (A + (1 - T + C) * A2 * A / 6 + (5 - 18 * T + T * T + 72 * C - 58 * e.ep2) * A2 * A2 * A / 120);
    // Subtracting the stored M0 puts the zero northing at the origin's latitude. The scale
    // multiplies the whole difference, so the inverse has to divide by k0 before it adds M0 back.
    const double y = ref->k0 * (M - ref->derived[kDerivedM0] +
                                N * t *
                                    (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A2 * A2 / 24 +
                                     (61 - 58 * T + T * T + 600 * C - 330 * e.ep2) * A2 * A2 * A2 / 720));
    *out = {x, y};
}

void TransverseMercatorToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    const double mu = (ref->derived[kDerivedM0] + in->y / ref->k0) * e.invArcScale;
    // The footpoint is the latitude on the central meridian with the same arc length as the
    // point's northing. All the terms below are evaluated there and then corrected by powers of D,
    // the scaled easting.
    const double phi1 = FootpointLatitude(e, mu);
    const double s = std::sin(phi1), c = std::cos(phi1), t = std::tan(phi1);
    const double C1 = e.ep2 * c * c, T1 = t * t, w = 1 - e.e2 * s * s;
    // N1 is the radius of curvature across the meridian and R1 the one along it, both at the
    // footpoint.
    const double N1 = e.a / std::sqrt(w), R1 = e.a * (1 - e.e2) / (w * std::sqrt(w));
    const double D = in->x / (N1 * ref->k0), D2 = D * D;
    const double phi =
        phi1 - (N1 * t / R1) *
                   (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * e.ep2) * D2 * D2 / 24 +
                    (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * e.ep2 - 3 * C1 * C1) * D2 * D2 * D2 / 720);
    const double lam = ref->Long0 + (D - (1 + 2 * T1 + C1) * D2 * D / 6 +
                                     (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * e.ep2 + 24 * T1 * T1) * D2 * D2 * D / 120) /
                                        c;
    *out = {phi, lam};
}

// The point scale factor, from a series in the same A as the forward projection. On the central
// meridian A is 0 and the result is k0. With k0 = 0.9996, a point on the equator 3 degrees away
// gives about 1.00098 on an earth-sized ellipsoid. Null arguments give 0.
double GeoToTransverseMercatorScale(const SDouble2* geo, const GeodeticRef* ref) {
    if (AnyNull(geo, ref))
        return 0;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    const double c = std::cos(geo->x), t = std::tan(geo->x);
    const double T = t * t, C = e.ep2 * c * c, A = (geo->y - ref->Long0) * c, A2 = A * A;
    return ref->k0 * (1 + (1 + C) * A2 / 2 + (5 - 4 * T + 42 * C + 13 * C * C - 28 * e.ep2) * A2 * A2 / 24 +
                      (61 - 148 * T + 16 * T * T) * A2 * A2 * A2 / 720);
}

void GeoToEquidistantCylindrical(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const double a = Ellipsoid(ref).a;
    double dLam = in->y - ref->Long0;
    // Bounded so that a non-finite longitude cannot loop.
    for (int i = 0; dLam < -kPiD && i < 64; ++i)
        dLam += 2 * kPiD;
    // Together the loops bring the difference into -pi up to but not including pi. With Long0 at
    // 170 degrees, a longitude of -175 starts as -345 and becomes 15 degrees east.
    for (int i = 0; dLam >= kPiD && i < 64; ++i)
        dLam -= 2 * kPiD;
    *out = {a * dLam * ref->derived[kDerivedCosLat1], a * in->x};
}

// The longitude is not reduced after Long0 is added, so it can pass pi: 15 degrees east of a Long0
// of 170 comes back as 185 degrees.
void EquidistantCylindricalToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const double a = Ellipsoid(ref).a;
    *out = {in->y / a, in->x / (a * ref->derived[kDerivedCosLat1]) + ref->Long0};
}

void GeoToLambertConformalConic(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    const double n = ref->derived[kDerivedLambertN], F = ref->derived[kDerivedLambertF];
    const double s = std::sin(in->x);
    // t is the tangent of half the conformal colatitude: 1 at the equator and 0 at the north pole,
    // which for a positive n puts the pole at the cone's apex.
    const double t = std::sqrt(((1 - s) / (1 + s)) * std::pow((1 + e.e * s) / (1 - e.e * s), e.e));
    const double rho = e.a * F * std::pow(t, n), theta = n * (in->y - ref->Long0);
    *out = {rho * std::sin(theta), ref->derived[kDerivedLambertRho0] - rho * std::cos(theta)};
}

void LambertConformalConicToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    const double n = ref->derived[kDerivedLambertN], F = ref->derived[kDerivedLambertF];
    const double rho0 = ref->derived[kDerivedLambertRho0], dy = rho0 - in->y;
    double rho = std::sqrt(in->x * in->x + dy * dy);
    // A negative n belongs to a cone opening over the southern hemisphere. F must carry the same
    // sign as n, so that rho / (a * F) stays positive and the fractional power below is defined.
    if (n < 0)
        rho = -rho;
    const double t = std::pow(rho / (e.a * F), 1 / n);
    // The single-argument arctangent: theta stays within -pi/2..pi/2. The cone's apex (the pole)
    // would give 0/0; its longitude is taken as Long0.
    const double theta = in->x == 0 && dy == 0 ? 0.0 : std::atan(in->x / dy);
    *out = {GeodeticLatitude(e, kPiD / 2 - 2 * std::atan(t)), theta / n + ref->Long0};
}

void GeoToOrthographic(SDouble2*, const SDouble2*, const GeodeticRef*) {
    throw CException(u"GeoToOrthographic: not implemented");
}

void OrthographicToGeo(SDouble2*, const SDouble2*, const GeodeticRef*) {
    throw CException(u"OrthographicToGeo: not implemented");
}

void GeoToObliqueStereographic(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    const double sin1 = ref->derived[kDerivedSinChi1], cos1 = ref->derived[kDerivedCosChi1];
    // The point is first moved to the conformal sphere, where the spherical stereographic formulas
    // hold.
    const double chi = ConformalLatitude(e, in->x), sc = std::sin(chi), cc = std::cos(chi);
    const double dLam = in->y - ref->Long0, cl = std::cos(dLam);
    // The bracket falls to zero at the point opposite the projection centre, which has no image.
    // At the centre itself dLam is 0 and chi equals chi1, so both coordinates vanish.
    const double A = 2 * e.a * ref->k0 * ref->derived[kDerivedM1] / (cos1 * (1 + sin1 * sc + cos1 * cc * cl));
    *out = {A * cc * std::sin(dLam), A * (cos1 * sc - sin1 * cc * cl)};
}

void ObliqueStereographicToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    const double sin1 = ref->derived[kDerivedSinChi1], cos1 = ref->derived[kDerivedCosChi1];
    const double x = in->x, y = in->y, rho = std::sqrt(x * x + y * y);
    // The formulas below divide by rho, so a point this close to the origin returns the projection
    // centre directly.
    if (rho <= 1e-06) {
        *out = {GeodeticLatitude(e, ref->derived[kDerivedChi1]), ref->Long0};
        return;
    }
    // c is the angular distance from the centre on the conformal sphere.
    const double c = 2 * std::atan(rho * cos1 / (2 * e.a * ref->k0 * ref->derived[kDerivedM1]));
    const double sc = std::sin(c), cc = std::cos(c);
    const double chi = std::asin(cc * sin1 + y * sc * cos1 / rho);
    const double lam = ReduceAngleD(ref->Long0 + std::atan(x * sc / (rho * cos1 * cc - y * sin1 * sc)));
    *out = {GeodeticLatitude(e, chi), lam};
}

void GeoToPolarStereographic(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    // The sign s mirrors the southern case onto the northern formulas: latitude and longitude
    // difference are multiplied by it on the way in and both coordinates on the way out. On the
    // Long0 meridian a point therefore has negative y in the north aspect and positive y in the
    // south.
    const double s = GeodeticRefPoleSign(*ref);
    const double sigma = std::sin(s * in->x), es = e.e * sigma;
    const double t = std::sqrt(((1 - sigma) / (1 + sigma)) * std::pow((1 + es) / (1 - es), e.e));
    const double rho = ref->derived[kDerivedPolarScale] * t, dLam = s * (in->y - ref->Long0);
    *out = {s * rho * std::sin(dLam), -s * rho * std::cos(dLam)};
}

void PolarStereographicToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref) {
    if (AnyNull(out, in, ref))
        return;
    const SGeodeticEllipsoid& e = Ellipsoid(ref);
    const double s = GeodeticRefPoleSign(*ref);
    // The same mirroring as in the forward direction. The two-argument arctangent below then
    // resolves the longitude in all four quadrants.
    const double x = s * in->x, y = s * in->y;
    const double t = std::sqrt(x * x + y * y) / ref->derived[kDerivedPolarScale];
    *out = {s * GeodeticLatitude(e, kPiD / 2 - 2 * std::atan(t)), ReduceAngleD(s * std::atan2(x, -y) + ref->Long0)};
}

namespace {

using ProjectionFunc = void (*)(SDouble2*, const SDouble2*, const GeodeticRef*);

struct ProjectionPair {
    ProjectionFunc forward, inverse;
};

// The position in this table is the projection number, so the order must not change. Slot 0 is a
// placeholder that keeps the numbering starting at 1.
const ProjectionPair kProjections[] = {
    {nullptr, nullptr},
    {GeoToMercator, MercatorToGeo},
    {GeoToTransverseMercator, TransverseMercatorToGeo},
    {GeoToEquidistantCylindrical, EquidistantCylindricalToGeo},
    {GeoToLambertConformalConic, LambertConformalConicToGeo},
    {GeoToOrthographic, OrthographicToGeo},
    {GeoToObliqueStereographic, ObliqueStereographicToGeo},
    {GeoToRD, RDToGeo},
    {GeoToPolarStereographic, PolarStereographicToGeo},
};

// Returns null for a reference that is not a projection or whose number is outside 1 to 8, which
// also keeps the null slot 0 from being called. A new table row needs the upper limit raised with
// it.
const ProjectionPair* PairOf(const GeodeticRef* ref) {
    if (ref->kind != kGeodeticKindProjection || ref->projection < 1 || ref->projection > 8)
        return nullptr;
    return &kProjections[ref->projection];
}

} // namespace

// When the reference has no pair, out keeps its old value and nothing is reported, so a caller
// that needs to know must check the reference first.
void GeoToProj(SDouble2* out, const SDouble2* geo, const GeodeticRef* ref) {
    if (AnyNull(out, geo, ref))
        return;
    if (const ProjectionPair* pair = PairOf(ref))
        pair->forward(out, geo, ref);
}

// Follows the same rules as GeoToProj, with latitude and longitude in radians as the result.
void ProjToGeo(SDouble2* out, const SDouble2* projected, const GeodeticRef* ref) {
    if (AnyNull(out, projected, ref))
        return;
    if (const ProjectionPair* pair = PairOf(ref))
        pair->inverse(out, projected, ref);
}
