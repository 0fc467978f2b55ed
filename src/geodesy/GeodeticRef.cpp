// Reference initialisers and comparisons, coordinate conversions and datum transforms.
#include "geodesy/GeodeticRef.h"

#include "foundation/core/NullArgs.h"
#include "geodesy/Geodetics.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"

#include <cmath>
#include <cstring>

namespace {

// Fills geodetic references, compares and checks them, and moves positions between geographic and
// global coordinates and between datums. Each initialiser clears the whole reference, stores the
// parameters and then computes the derived constants that belong to that kind or projection. The
// derived array is shared storage whose layout depends on the kind and projection, so it must be
// read only through the matching accessor or index. Datum changes on latitude and longitude go
// through global coordinates: GeoToGlobal3, the WGS 84 hub in GeodeticDatumTransform, then
// GlobalToGeo. Angles are in radians, latitude in x and longitude in y.
void Clear(GeodeticRef* ref, int32_t kind, int32_t projection, SGeodeticDatum* datum) {
    std::memset(static_cast<void*>(ref), 0, sizeof(GeodeticRef));
    ref->kind = kind;
    ref->projection = projection;
    ref->datum = datum;
}

// Takes the sine of the latitude, not the latitude. At the equator the result is the semi-major
// axis a.
double PrimeVerticalRadius(const SGeodeticEllipsoid& e, double sinPhi) {
    return e.a / std::sqrt(1 - e.e2 * sinPhi * sinPhi);
}

// Lambert's m and t of a latitude (Snyder eqs. 14-15 and 15-9).
double LambertM(const SGeodeticEllipsoid& e, double phi) {
    double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - e.e2 * s * s);
}
double LambertT(const SGeodeticEllipsoid& e, double phi) {
    double s = std::sin(phi);
    // t is 1 at the equator and falls to 0 towards the north pole.
    return std::sqrt(((1 - s) / (1 + s)) * std::pow((1 + e.e * s) / (1 - e.e * s), e.e));
}

void Transform(SDouble3& p, const SDouble4x4& m) {
    // All three inputs are saved first because p is overwritten in place. Points are row vectors,
    // so row 3 of the matrix holds the translation.
    const double x = p.x, y = p.y, z = p.z;
    p.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    p.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    p.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
}

// A NaN fails both comparisons and so counts as out of range, which makes GeodeticRefValidate
// reject it.
bool InRange(double v, double low, double high) { return v >= low && v <= high; }

} // namespace

int32_t GeodeticRefPoleSign(const GeodeticRef& ref) {
    int32_t sign;
    // The sign is an int32_t kept in the bytes of a double slot by
    // GeodeticRefInitPolarStereographic. Reading the slot as a double would not give 1 or -1.
    std::memcpy(&sign, &ref.derived[1], sizeof sign);
    return sign;
}

const SDouble4x4& GeodeticRefHorToGlb(const GeodeticRef& ref) {
    // Valid only for a horizontal reference: its two matrices fill derived[0] to [15] and
    // derived[16] to [31]. Other kinds use the same slots for other values.
    return *reinterpret_cast<const SDouble4x4*>(&ref.derived[0]);
}
const SDouble4x4& GeodeticRefGlbToHor(const GeodeticRef& ref) {
    return *reinterpret_cast<const SDouble4x4*>(&ref.derived[16]);
}

void GeodeticRefInitGeo(GeodeticRef* ref, SGeodeticDatum* datum) {
    // Here and in the initialisers below, a null argument leaves the reference as it was.
    if (AnyNull(ref, datum))
        return;
    Clear(ref, kGeodeticKindGeographic, 0, datum);
}

void GeodeticRefInitGlobal(GeodeticRef* ref, SGeodeticDatum* datum) {
    if (AnyNull(ref, datum))
        return;
    Clear(ref, kGeodeticKindGlobal, 0, datum);
}

void GeodeticRefInitHorizontal(GeodeticRef* ref, const SDouble3* origin, SGeodeticDatum* datum) {
    if (AnyNull(ref, origin, datum))
        return;
    Clear(ref, kGeodeticKindHorizontal, 0, datum);
    // The origin's latitude goes into Lat1, not Lat0, and GeodeticRefIsEqualExceptDatum reads it
    // from there.
    ref->Lat1 = origin->x;
    ref->Long0 = origin->y;
    ref->height = origin->z;
    auto* horToGlb = reinterpret_cast<SDouble4x4*>(&ref->derived[0]);
    auto* glbToHor = reinterpret_cast<SDouble4x4*>(&ref->derived[16]);
    GeodeticMatrixHorToGlb(origin, datum->ellipsoid, horToGlb);
    // Inverts the matrix made on the line before, so the order matters. Both are fixed at this
    // point: a later change to the origin fields needs a new initialisation.
    MatrixInvert_d4x4(*horToGlb, *glbToHor);
}

void GeodeticRefInitMercator(GeodeticRef* ref, double Long0, SGeodeticDatum* datum) {
    if (AnyNull(ref, datum))
        return;
    Clear(ref, kGeodeticKindProjection, kProjectionMercator, datum);
    // The initialisers store parameters unchecked; GeodeticRefValidate tests their ranges.
    ref->Long0 = Long0;
}

void GeodeticRefInitTransverseMercator(GeodeticRef* ref, double k0, double Lat0, double Long0, SGeodeticDatum* datum) {
    if (AnyNull(ref, datum))
        return;
    Clear(ref, kGeodeticKindProjection, kProjectionTransverseMercator, datum);
    ref->k0 = k0;
    ref->Lat0 = Lat0;
    ref->Long0 = Long0;
    // Depends on Lat0 and the ellipsoid, so changing either later without initialising again
    // leaves a stale value.
    ref->derived[kDerivedM0] = MeridianArc(*datum->ellipsoid, Lat0);
}

void GeodeticRefInitEquidistantCylindrical(GeodeticRef* ref, double Lat1, double Long0, SGeodeticDatum* datum) {
    if (AnyNull(ref, datum))
        return;
    Clear(ref, kGeodeticKindProjection, kProjectionEquidistantCylindrical, datum);
    ref->Lat1 = Lat1;
    ref->Long0 = Long0;
    // The cosine is computed from the radian value of Lat1 and must stay in step with it.
    ref->derived[kDerivedCosLat1] = std::cos(Lat1);
}

void GeodeticRefInitLambertConformalConic(GeodeticRef* ref, double Lat1, double Lat2, double Lat0, double Long0,
                                          SGeodeticDatum* datum) {
    if (AnyNull(ref, datum))
        return;
    Clear(ref, kGeodeticKindProjection, kProjectionLambertConformalConic, datum);
    ref->Lat1 = Lat1;
    ref->Lat2 = Lat2;
    ref->Lat0 = Lat0;
    ref->Long0 = Long0;
    const SGeodeticEllipsoid& e = *datum->ellipsoid;
    const double m1 = LambertM(e, Lat1), t1 = LambertT(e, Lat1);
    // With two equal parallels the quotient would be 0/0, so its limit, the sine of the latitude,
    // is used: 30 degrees for both gives n = 0.5.
    const double n = Lat1 == Lat2 ? std::sin(Lat1)
                                  : (std::log(m1) - std::log(LambertM(e, Lat2))) /
                                        (std::log(t1) - std::log(LambertT(e, Lat2)));
    const double F = m1 / (n * std::pow(t1, n));
    ref->derived[kDerivedLambertN] = n;
    ref->derived[kDerivedLambertF] = F;
    // The cone radius at Lat0. If Lat0 equals Lat1 the powers of t cancel and it becomes a * m1 /
    // n.
    ref->derived[kDerivedLambertRho0] = e.a * F * std::pow(LambertT(e, Lat0), n);
}

void GeodeticRefInitOrthographic(GeodeticRef* ref, double Lat1, double Long0, SGeodeticDatum* datum) {
    if (AnyNull(ref, datum))
        return;
    // Stores no derived constants; the two parameters and the datum describe the projection fully.
    Clear(ref, kGeodeticKindProjection, kProjectionOrthographic, datum);
    ref->Lat1 = Lat1;
    ref->Long0 = Long0;
}

void GeodeticRefInitObliqueStereographic(GeodeticRef* ref, double k0, double Lat1, double Long0,
                                         SGeodeticDatum* datum) {
    if (AnyNull(ref, datum))
        return;
    Clear(ref, kGeodeticKindProjection, kProjectionObliqueStereographic, datum);
    ref->k0 = k0;
    ref->Lat1 = Lat1;
    ref->Long0 = Long0;
    const SGeodeticEllipsoid& e = *datum->ellipsoid;
    // The latitude of the origin on the conformal sphere. Its sine and cosine are stored with it,
    // so all three must change together with Lat1 or the ellipsoid.
    const double chi1 = ConformalLatitude(e, Lat1);
    ref->derived[kDerivedChi1] = chi1;
    ref->derived[kDerivedSinChi1] = std::sin(chi1);
    ref->derived[kDerivedCosChi1] = std::cos(chi1);
    ref->derived[kDerivedM1] = LambertM(e, Lat1);
}

void GeodeticRefInitRD(GeodeticRef* ref) {
    if (AnyNull(ref))
        return;
    // RD takes no parameters and is tied to one datum, which GeodeticRefValidate later checks by
    // pointer.
    Clear(ref, kGeodeticKindProjection, kProjectionRD, GeodeticsRDOldDatum());
}

void GeodeticRefInitPolarStereographic(GeodeticRef* ref, double k0, double Lat1, double Long0, SGeodeticDatum* datum) {
    if (AnyNull(ref, datum))
        return;
    Clear(ref, kGeodeticKindProjection, kProjectionPolarStereographic, datum);
    ref->k0 = k0;
    ref->Lat1 = Lat1;
    ref->Long0 = Long0;
    const double e = datum->ellipsoid->e;
    // For a sphere, e = 0, the root is 1 and the scale reduces to 2 * a * k0.
    ref->derived[kDerivedPolarScale] = 2 * datum->ellipsoid->a * k0 / std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e));
    // Only the sign of Lat1 picks the pole; 0 counts as north.
    const int32_t sign = Lat1 >= 0 ? 1 : -1;
    std::memcpy(&ref->derived[1], &sign, sizeof sign);
}

// Compares just the parameters that the kind or projection uses, so leftover values in other
// fields don't matter. The doubles are compared exactly, without a tolerance.
bool GeodeticRefIsEqualExceptDatum(const GeodeticRef* a, const GeodeticRef* b) {
    if (AnyNull(a, b))
        return false;
    if (a->kind != b->kind || a->projection != b->projection)
        return false;
    switch (a->kind) {
    case kGeodeticKindGeographic:
    case kGeodeticKindGlobal:
        return true;
    case kGeodeticKindHorizontal:
        return a->Lat1 == b->Lat1 && a->Long0 == b->Long0 && a->height == b->height;
    default:
        // Projected references go on to the second switch, where the projection decides which
        // parameters count.
        break;
    }
    switch (a->projection) {
    case kProjectionMercator:
        return a->Long0 == b->Long0;
    case kProjectionTransverseMercator:
        return a->k0 == b->k0 && a->Lat0 == b->Lat0 && a->Long0 == b->Long0;
    case kProjectionEquidistantCylindrical:
    case kProjectionOrthographic:
        return a->Lat1 == b->Lat1 && a->Long0 == b->Long0;
    case kProjectionLambertConformalConic:
        return a->Lat1 == b->Lat1 && a->Lat2 == b->Lat2 && a->Lat0 == b->Lat0 && a->Long0 == b->Long0;
    case kProjectionObliqueStereographic:
    case kProjectionPolarStereographic:
        return a->k0 == b->k0 && a->Lat1 == b->Lat1 && a->Long0 == b->Long0;
    default:
        // RD ends here: without parameters, two references of the same projection are equal.
        return true;
    }
}

bool GeodeticRefIsEqual(const GeodeticRef* a, const GeodeticRef* b) {
    if (AnyNull(a, b))
        return false;
    // Datums are compared by address, so two separate records with the same numbers differ here
    // but can be equal in GeodeticRefIsEqualParams.
    return GeodeticRefIsEqualExceptDatum(a, b) && a->datum == b->datum;
}

bool GeodeticRefIsEqualParams(const GeodeticRef* a, const GeodeticRef* b) {
    if (AnyNull(a, b))
        return false;
    return GeodeticRefIsEqualExceptDatum(a, b) && GeodeticDatumIsEqualParams(a->datum, b->datum);
}

bool GeodeticDatumIsEqualParams(const SGeodeticDatum* a, const SGeodeticDatum* b) {
    if (AnyNull(a, b))
        return false;
    // Two datums flagged as WGS 84 are equal whatever their shift values hold.
    if (a == b || (a->isWGS84 && b->isWGS84))
        return true;
    return a->dX == b->dX && a->dY == b->dY && a->dZ == b->dZ && a->rX == b->rX && a->rY == b->rY && a->rZ == b->rZ &&
           a->scale == b->scale;
}

void GeoToGlobal3(SDouble3* out, const SDouble3* geo, const SGeodeticEllipsoid* e) {
    if (AnyNull(out, geo, e))
        return;
    const double sinPhi = std::sin(geo->x), cosPhi = std::cos(geo->x);
    const double sinLam = std::sin(geo->y), cosLam = std::cos(geo->y);
    const double N = PrimeVerticalRadius(*e, sinPhi), h = geo->z;
    out->x = (N + h) * cosPhi * cosLam;
    // Y is negated, so a point on the equator at longitude +90 degrees has Y = -a. GlobalToGeo and
    // the matrix of GeodeticMatrixHorToGlb follow the same sign, and the three must change
    // together.
    out->y = -(N + h) * cosPhi * sinLam;
    // The factor 1 - e2 accounts for the flattening: at a pole with height 0, z comes out as the
    // semi-minor axis.
    out->z = (N * (1 - e->e2) + h) * sinPhi;
}

void GeoToGlobal2(SDouble3* out, const SDouble2* geo, const SGeodeticEllipsoid* e) {
    if (AnyNull(out, geo, e))
        return;
    // The position is taken to lie on the ellipsoid, at height 0.
    const SDouble3 g{geo->x, geo->y, 0};
    GeoToGlobal3(out, &g, e);
}

// Bowring's method in one step (B. R. Bowring, "Transformation from spatial to geographical
// coordinates", Survey Review 23, 1976): errors below 0.1 mm for points within 10 km of the ellipsoid.
void GlobalToGeo(SDouble3* out, const SDouble3* global, const SGeodeticEllipsoid* e) {
    if (AnyNull(out, global, e))
        return;
    // Read into locals before out is written, so out and global may be the same object.
    const double X = global->x, Y = global->y, Z = global->z;
    const double p = std::sqrt(X * X + Y * Y);
    // Near the axis both p and the cosine of the latitude approach 0, and the height formula below
    // would divide by it. The latitude is therefore set to the pole, the longitude, which is
    // undefined there, to 0, and the height is measured from the semi-minor axis.
    if (Z != 0 && std::fabs(p / Z) < 1e-10) {
        *out = {Z > 0 ? kPiD / 2 : -kPiD / 2, 0, std::fabs(Z) - e->b};
        return;
    }
    const double theta = std::atan(e->a * Z / (p * e->b));
    const double s = std::sin(theta), c = std::cos(theta);
    const double lat = std::atan((Z + e->ep2 * e->b * s * s * s) / (p - e->e2 * e->a * c * c * c));
    out->x = lat;
    // Negating Y undoes the sign used in GeoToGlobal3.
    out->y = std::atan2(-Y, X);
    out->z = p / std::cos(lat) - PrimeVerticalRadius(*e, std::sin(lat));
}

// Rows 0 to 2 are unit vectors towards north, increasing longitude and up; row 3 is the origin in
// global coordinates. At latitude 0 and longitude 0 they are (0, 0, 1), (0, -1, 0) and (1, 0, 0).
// The pointers are not tested here, so callers must pass valid ones.
void GeodeticMatrixHorToGlb(const SDouble3* origin, const SGeodeticEllipsoid* ellipsoid, SDouble4x4* out) {
    const double sp = std::sin(origin->x), cp = std::cos(origin->x);
    const double sl = std::sin(origin->y), cl = std::cos(origin->y);
    SDouble3 P;
    GeoToGlobal3(&P, origin, ellipsoid);
    *out = {{{-sp * cl, sp * sl, cp, 0}, {-sl, -cl, 0, 0}, {cp * cl, -cp * sl, sp, 0}, {P.x, P.y, P.z, 1}}};
}

void GeodeticDatumTransform(SDouble3* out, const SGeodeticDatum* toDatum, const SDouble3* in,
                            const SGeodeticDatum* fromDatum) {
    if (AnyNull(out, toDatum, in, fromDatum))
        return;
    // Working on a copy lets out and in be the same object, which GeodeticDatumTransform3 relies
    // on.
    SDouble3 p = *in;
    // WGS 84 is the hub: the point goes to it and then on to the target, and a side that is
    // already WGS 84 skips its step.
    if (!fromDatum->isWGS84)
        Transform(p, fromDatum->toWGS84);
    if (!toDatum->isWGS84)
        Transform(p, toDatum->fromWGS84);
    *out = p;
}

void GeodeticDatumTransform3(SDouble3* out, const SGeodeticDatum* toDatum, const SDouble3* in,
                             const SGeodeticDatum* fromDatum) {
    if (AnyNull(out, toDatum, in, fromDatum))
        return;
    // Returns the input bit for bit instead of sending it through the trigonometry and back. Two
    // equal datums that are not WGS 84 still take the full path.
    if (fromDatum->isWGS84 && toDatum->isWGS84) {
        *out = *in;
        return;
    }
    SDouble3 g;
    // Each conversion needs the ellipsoid of its own datum: the source's on the way in, the
    // target's on the way out.
    GeoToGlobal3(&g, in, fromDatum->ellipsoid);
    GeodeticDatumTransform(&g, toDatum, &g, fromDatum);
    GlobalToGeo(out, &g, toDatum->ellipsoid);
}

void GeodeticDatumTransform2(SDouble3* out, const SGeodeticDatum* toDatum, const SDouble2* in,
                             const SGeodeticDatum* fromDatum) {
    if (AnyNull(out, toDatum, in, fromDatum))
        return;
    // The input height is 0, but the output height can differ from 0 because the ellipsoids and
    // datum origins differ.
    const SDouble3 geo{in->x, in->y, 0};
    GeodeticDatumTransform3(out, toDatum, &geo, fromDatum);
}

// Reports the first problem found, in this order: kind, projection, datum, then parameter ranges.
// Both pointers must be valid.
void GeodeticRefValidate(const GeodeticRef* ref, int32_t* error) {
    *error = 0;
    if (ref->kind != kGeodeticKindProjection) {
        *error = kErrGeoInvalidSystem;
        return;
    }
    struct Check {
        double value, low, high;
        int32_t code;
    };
    // The bounds are inclusive and the angles in radians: a Long0 of 7 fails because 2 pi is about
    // 6.283, and a k0 of 0 fails against 0.001.
    const Check k0{ref->k0, 0.001, 1000, kErrGeoK0};
    const Check lat0{ref->Lat0, -kPiD, kPiD, kErrGeoLat0};
    const Check long0{ref->Long0, -2 * kPiD, 2 * kPiD, kErrGeoLong0};
    const Check lat1{ref->Lat1, -kPiD, kPiD, kErrGeoLat1};
    const Check lat2{ref->Lat2, -kPiD, kPiD, kErrGeoLat2};
    // The parameters each projection uses, in the order they are checked.
    Check checks[4];
    // The array holds four checks, the number Lambert conformal conic uses; a projection with more
    // would need a larger one.
    int32_t n = 0;
    switch (ref->projection) {
    case kProjectionMercator:
        checks[n++] = long0;
        break;
    case kProjectionTransverseMercator:
        checks[n++] = k0, checks[n++] = lat0, checks[n++] = long0;
        break;
    case kProjectionEquidistantCylindrical:
    case kProjectionOrthographic:
        checks[n++] = lat1, checks[n++] = long0;
        break;
    case kProjectionLambertConformalConic:
        checks[n++] = lat1, checks[n++] = lat2, checks[n++] = lat0, checks[n++] = long0;
        break;
    case kProjectionObliqueStereographic:
    case kProjectionPolarStereographic:
        checks[n++] = k0, checks[n++] = lat1, checks[n++] = long0;
        break;
    case kProjectionRD:
        // RD has no ranges to test, so it returns here after comparing its datum with the old RD
        // datum.
        if (ref->datum != GeodeticsRDOldDatum())
            *error = kErrGeoInvalidDatum;
        return;
    default:
        *error = kErrGeoUnknownProjection;
        return;
    }
    CGeodetics* geodetics = GeodeticsGetGlobals();
    // Missing globals give the same error as an unknown datum, since the datum can't be looked up.
    if (!geodetics || !geodetics->GetDatums()->IsKnown(ref->datum)) {
        *error = kErrGeoInvalidDatum;
        return;
    }
    // The order of the checks decides which code is reported when several values are out of range.
    for (int32_t i = 0; i < n; ++i) {
        if (!InRange(checks[i].value, checks[i].low, checks[i].high)) {
            *error = checks[i].code;
            return;
        }
    }
}

const char16_t* GeodeticProjectionName(int32_t projection) {
    static const char16_t* const names[] = {u"Unknown",
                                            u"Mercator",
                                            u"Transverse mercator",
                                            u"Equidistant cylindrical",
                                            u"Lambert conformal conic",
                                            u"Orthographic",
                                            u"Oblique Stereographic",
                                            u"RD",
                                            u"Polar Stereographic"};
    // The table is indexed by the projection's number, so a new projection needs both an entry at
    // its position and a higher bound here. 0 gives "Unknown"; numbers outside the table give
    // "Invalid".
    return projection >= 0 && projection <= 8 ? names[projection] : u"Invalid";
}

// Returns how many values were written, in the order GeodeticRefValidate checks them. Elements of
// out beyond that count keep their old contents.
int32_t GeodeticRefProjectionParams(const GeodeticRef& ref, double out[4]) {
    switch (ref.projection) {
    case kProjectionMercator: out[0] = ref.Long0; return 1;
    case kProjectionTransverseMercator: out[0] = ref.k0; out[1] = ref.Lat0; out[2] = ref.Long0; return 3;
    case kProjectionEquidistantCylindrical: out[0] = ref.Lat1; out[1] = ref.Long0; return 2;
    case kProjectionLambertConformalConic:
        out[0] = ref.Lat1; out[1] = ref.Lat2; out[2] = ref.Lat0; out[3] = ref.Long0; return 4;
    case kProjectionOrthographic: out[0] = ref.Lat1; out[1] = ref.Long0; return 2;
    case kProjectionObliqueStereographic:
    case kProjectionPolarStereographic: out[0] = ref.k0; out[1] = ref.Lat1; out[2] = ref.Long0; return 3;
    // RD and unknown projections write nothing.
    default: return 0;
    }
}
