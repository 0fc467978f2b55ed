// The Dutch national grid (RD) and the UTM zone helpers.
// RD series: F. H. Schreutelkamp and G. L. Strang van Hees, "Benaderingsformules voor de
// transformatie tussen RD- en WGS84-kaartcoördinaten", NGT Geodesia 43 (2001), on Bessel
// coordinates; the exact form is the double projection of the grid's definition (Gauss conformal
// sphere, then oblique stereographic; H. J. Heuvelink, 1918), with the constants below.
#include "geodesy/Geodetics.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/NullArgs.h"
#include "foundation/maths/Angles.h"

#include <cmath>

namespace {

// Converts Bessel latitude and longitude in radians to the Dutch RD grid and back, both by
// polynomial series and by the exact double projection, and handles UTM zones, bands and false
// offsets. The RD routines share one origin, given here on the grid and below as angles, so
// forward and inverse agree only while both use the same constants. For UTM, UTMGeoToZone picks
// the zone and band letter, UTMZoneToLong0 gives the central meridian to project about, and the
// letter decides the false northing that the last two functions add and remove.
constexpr double kX0 = 155000, kY0 = 463000;
// 52°09'22.178", as the sphere's b0 has it: the tenth digit of the often-quoted 0.9102967269708094
// puts the exact projection's own origin half a millimetre north.
constexpr double kPhi0 = 0.9102967268932393, kLam0 = 0.0940320375215393;
constexpr double kSeriesUnit = 20.626480624709636; // radians to units of 10000"
constexpr double kRDAndUTMArcSecond = 4.84813681109536e-06;
// kHalfE is half of kE, so the two must change together.
constexpr double kE = 0.081696831222, kHalfE = 0.040848415611;
// These map the ellipsoid to the sphere: the isometric latitude becomes kN * q + kM and longitude
// differences are multiplied by kN.
constexpr double kN = 1.00047585668, kM = 0.003773953832;
constexpr double kB0 = 0.9096847567472088;
constexpr double kTwoRK0 = 12764113.458870022; // 2 R k0, R = 6382644.571 m, k0 = 0.9999079

// The position gives the band, in steps of 8 degrees from -80: C is 0 and N, the first northern
// band, is 10. UTMZoneToGeo relies on the terminating zero.
constexpr char16_t kBandLetters[] = u"CDEFGHJKLMNPQRSTUVWX";

constexpr uint8_t kAllZones[60] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                   21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                   41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};
// Band X has no zones 32, 34 and 36.
constexpr uint8_t kZonesX[57] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 33, 35, 37, 38, 39, 40, 41,
                                 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};

} // namespace

// The reference is not read, since the grid has fixed constants; the parameter only fits the
// projection table's signature.
void GeoToRD(SDouble2* out, const SDouble2* geo, const GeodeticRef*) {
    if (AnyNull(out, geo))
        return;
    // One degree of latitude is 0.36 in these units, so a point one degree due north of the origin
    // lands about 111259.6 m above kY0.
    const double p = (geo->x - kPhi0) * kSeriesUnit, l = (geo->y - kLam0) * kSeriesUnit;
    const double p2 = p * p, p3 = p2 * p, p4 = p3 * p, l2 = l * l, l3 = l2 * l, l4 = l3 * l, l5 = l4 * l;
    const double x = kX0 + 190066.98903 * l - 11830.85831 * p * l - 114.19754 * p2 * l - 32.3836 * l3 -
                     2.34078 * p3 * l - 0.60639 * p * l3 + 0.15774 * p2 * l3 - 0.04158 * p4 * l - 0.00661 * l5;
    const double y = kY0 + 309020.3181 * p + 3638.36193 * l2 - 157.95222 * p * l2 + 72.97141 * p2 + 59.79734 * p3 -
                     6.43481 * p2 * l2 + 0.09351 * l4 - 0.07379 * p3 * l2 - 0.03444 * p4 - 0.05419 * p * l4;
    *out = {x, y};
}

void RDToGeo(SDouble2* out, const SDouble2* rd, const GeodeticRef*) {
    if (AnyNull(out, rd))
        return;
    // The offsets are in units of 100 km and the series give arc seconds. A point 100 km due east
    // has x = 1, y = 0 and a longitude difference of about 5260.48 arc seconds.
    const double x = (rd->x - kX0) * 1e-05, y = (rd->y - kY0) * 1e-05;
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x;
    const double y2 = y * y, y3 = y2 * y, y4 = y3 * y, y5 = y4 * y;
    const double phi = 3236.0331637 * y - 32.5915821 * x2 - 0.2472814 * y2 - 0.8501341 * x2 * y - 0.0655238 * y3 +
                       0.0052771 * x4 - 0.0171137 * x2 * y2 + 0.0003314 * x4 * y - 0.0003859 * x2 * y3 +
                       1.43e-05 * x4 * y2 + 3.71e-05 * y4 - 9e-06 * x2 * y4;
    const double lam = 5261.3028966 * x + 105.9780241 * x * y + 2.4576469 * x * y2 + 0.0560089 * x * y3 +
                       0.001277 * x * y4 + 2.91e-05 * x * y5 - 0.8192156 * x3 - 0.0560092 * x3 * y -
                       0.0025614 * x3 * y2 - 9.73e-05 * x3 * y3 + 0.0002574 * x5 + 2.93e-05 * x5 * y;
    *out = {kPhi0 + phi * kRDAndUTMArcSecond, kLam0 + lam * kRDAndUTMArcSecond};
}

void GeoToRDExact(SDouble2* out, const SDouble2* geo) {
    if (AnyNull(out, geo))
        return;
    // The sphere's constants carry 12 digits: the origin itself would land 0.03 mm off.
    if (geo->x == kPhi0 && geo->y == kLam0) {
        *out = {kX0, kY0};
        return;
    }
    const double sp = std::sin(geo->x);
    // The isometric latitude on the ellipsoid; the second logarithm is the correction for its
    // flattening.
    const double q = 0.5 * std::log((1 + sp) / (1 - sp)) - kHalfE * std::log((1 + kE * sp) / (1 - kE * sp));
    const double b = 2 * std::atan(std::exp(kN * q + kM)) - kPiD / 2;
    const double dl = kN * (geo->y - kLam0);
    // Sines of half differences keep their precision near the origin, where computing the distance
    // from its cosine would lose digits.
    const double sHalfB = std::sin((b - kB0) / 2), sHalfL = std::sin(dl / 2);
    const double cb = std::cos(b), cb0 = std::cos(kB0), sb0 = std::sin(kB0);
    const double s2 = sHalfB * sHalfB + sHalfL * sHalfL * cb * cb0; // sin^2(psi/2)
    if (s2 <= 0) {
        *out = {kX0, kY0}; // the grid origin, where the azimuth has no meaning
        return;
    }
    const double sHalf = std::sqrt(s2), cHalf = std::sqrt(1 - s2);
    const double sinPsi = 2 * sHalf * cHalf, cosPsi = 1 - 2 * s2;
    // The stereographic radius 2 R k0 tan(psi/2), where psi is the angular distance from the
    // origin on the sphere.
    const double r = kTwoRK0 * sHalf / cHalf;
    // The direction from the origin follows from the spherical sine and cosine rules. Using both
    // its sine and its cosine settles the quadrant without an arctangent.
    const double sinA = std::sin(dl) * cb / sinPsi;
    const double cosA = (std::sin(b) - cosPsi * sb0) / (cb0 * sinPsi);
    *out = {kX0 + r * sinA, kY0 + r * cosA};
}

// Undoes the exact projection in reverse order: plane to sphere, then sphere to ellipsoid.
void RDToGeoExact(SDouble2* out, const SDouble2* rd) {
    if (AnyNull(out, rd))
        return;
    const double dx = rd->x - kX0, dy = rd->y - kY0, r = std::sqrt(dx * dx + dy * dy);
    if (r == 0) {
        *out = {kPhi0, kLam0}; // the grid origin, where the azimuth has no meaning
        return;
    }
    const double sinA = dx / r, cosA = dy / r;
    const double psi = 2 * std::atan(r / kTwoRK0);
    const double sPsi = std::sin(psi), cPsi = std::cos(psi);
    const double sinB = cosA * sPsi * std::cos(kB0) + cPsi * std::sin(kB0);
    const double b = std::asin(sinB), cb = std::sqrt(1 - sinB * sinB);
    const double lam = std::asin(sinA * sPsi / cb) / kN + kLam0;
    const double q = (std::log(std::tan(b / 2 + kPiD / 4)) - kM) / kN;
    double phi = 2 * std::atan(std::exp(q)) - kPiD / 2;
    // The latitude appears on both sides of the equation, so it is found by repeated substitution,
    // starting from the value without flattening. Each round shrinks the error to at most about kE
    // squared, 0.0067, of what it was.
    for (int i = 0; i < 5; ++i) {
        const double s = std::sin(phi);
        phi = 2 * std::atan(std::exp(q + kHalfE * std::log((1 + kE * s) / (1 - kE * s)))) - kPiD / 2;
    }
    *out = {phi, lam};
}

double RDCalcDistance(const SDouble2* p1, const SDouble2* p2) {
    if (AnyNull(p1, p2))
        return 0;
    auto corrected = [](const SDouble2* p) {
        const double dx = p->x - kX0, dy = p->y - kY0, r2 = dx * dx + dy * dy;
        // The grid's scale grows with the squared distance from the origin: 0.9999079 there and
        // 0.99996925 at 100 km. Dividing each point's offset by its own scale brings the plane
        // distance closer to the true one.
        const double k = 0.9999079 + 6.135e-15 * r2;
        return SDouble2{dx / k, dy / k};
    };
    const SDouble2 a = corrected(p1), b = corrected(p2);
    return std::hypot(a.x - b.x, a.y - b.y);
}

void UTMGeoToZone(uint8_t* zone, char16_t* letter, const SDouble2* geo, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (AnyNull(zone, letter, geo)) {
        *error = kErrorInvalidParameter;
        return;
    }
    *error = 0;
    // Floor, not truncation, so that -0.5 degrees belongs to -1. It also means that latitudes up
    // to just below 85 degrees pass the check below.
    const double latDeg = std::floor(geo->x * 180 / kPiD), lonDeg = std::floor(geo->y * 180 / kPiD);
    // Out-of-range and non-finite latitudes fail before any integer conversion.
    if (!(latDeg >= -80 && latDeg <= 84)) {
        *zone = 0;
        *letter = 0;
        *error = kErrGeoLatitudeRange;
        return;
    }
    const int32_t L = int32_t(latDeg);
    // A non-finite or huge longitude counts as 0, which gives zone 31 in most bands, because
    // converting it to an integer would be undefined.
    int32_t G = std::isfinite(lonDeg) && std::fabs(lonDeg) < 1e6 ? int32_t(lonDeg) : 0;
    // Both values just outside the range fold to zone 1. Longitudes further out are not wrapped,
    // so the caller must reduce them.
    if (G == -181 || G == 180)
        G = -180;
    // Adding 186 joins the shift by 180 with the numbering from 1: G = 5 gives 191 / 6 = 31.
    const int32_t ordinary = (G + 186) / 6;
    if (L < 56) {
        *letter = kBandLetters[(L + 80) / 8];
        *zone = uint8_t(ordinary);
    } else if (L < 64) {
        *letter = u'V';
        *zone = uint8_t(G >= 3 && G < 12 ? 32 : ordinary);
    } else if (L < 72) {
        *letter = u'W';
        *zone = uint8_t(ordinary);
    } else {
        *letter = u'X';
        // Between 0 and 42 degrees east the odd zones 31 to 37 take over the space of the missing
        // ones: G = 10 would ordinarily be zone 32 and becomes 33.
        int32_t z = ordinary;
        if (G >= 0)
            z = G < 9 ? 31 : G < 21 ? 33 : G < 33 ? 35 : G < 42 ? 37 : ordinary;
        *zone = uint8_t(z);
    }
}

const char16_t* UTMGetZoneLetters() { return kBandLetters; }

// The caller receives a pointer to a static table and must not free it. Any letter other than a
// capital X gets all sixty zones.
void UTMGetZoneNumbers(const uint8_t** numbers, int32_t* count, char16_t letter) {
    if (AnyNull(numbers, count))
        return;
    if (letter == u'X') {
        *numbers = kZonesX;
        *count = 57;
    } else {
        *numbers = kAllZones;
        *count = 60;
    }
}

// Zone 1 is centred on -177 degrees and zone 31 on 3. The zone number is not checked.
double UTMZoneToLong0(uint8_t zone) { return (zone * 6.0 - 183.0) * kPiD / 180; }

void UTMZoneToGeo(SDouble2* out, uint8_t zone, char16_t letter) {
    if (AnyNull(out))
        return;
    // Centre latitudes in degrees; I and O are not bands, and any other character is treated alike.
    double lat = -99;
    // Bands are 8 degrees tall, so C is centred on -76 and N on 4. X spans 72 to 84 and needs its
    // own centre of 78. An unknown letter leaves -99 degrees, outside the range of latitudes.
    for (int32_t i = 0; kBandLetters[i]; ++i)
        if (kBandLetters[i] == letter)
            lat = letter == u'X' ? 78 : -76 + 8 * i;
    *out = {lat * kPiD / 180, UTMZoneToLong0(zone)};
}

// Expects a northing measured from the equator, with the scale already applied. Letters before N
// are southern and gain 10000000 m, which keeps their northings positive.
void TransverseMercatorToUTM(SDouble2* out, char16_t letter, const SDouble2* tm) {
    if (AnyNull(out, tm))
        return;
    *out = {tm->x + 500000, tm->y + (letter < u'N' ? 10000000 : 0)};
}

// Needs the same letter that was used to add the offsets, or the northing is wrong by 10000000 m.
void UTMToTransverseMercator(SDouble2* out, char16_t letter, const SDouble2* utm) {
    if (AnyNull(out, utm))
        return;
    *out = {utm->x - 500000, utm->y - (letter < u'N' ? 10000000 : 0)};
}
