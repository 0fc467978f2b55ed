// The geodetic catalogue: ellipsoids, datums, old names and the globals made at the library start.
#include "geodesy/Geodetics.h"

#include "geodesy/GeodeticRef.h"
#include "geodesy/GeodeticTables.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/maths/Matrix.h"

#include <cmath>

namespace {

// Fills static tables of built-in ellipsoids and datums from constant rows at the library start,
// then hands out pointers to those records by code, by old name or by exact values.
// GeodeticsCreateGlobals makes one CGeodetics, whose datum table builds the ellipsoid table first,
// because each datum record points to an ellipsoid and is tested against the WGS 84 one. Code
// lookups are binary searches of tables that no longer change, so they take no lock. Custom and
// shifted records are made on demand, reused on exact equality and guarded by one mutex in the
// ellipsoid table. The series functions evaluate coefficients that GeodeticEllipsoidInit stored in
// the record.
CGeodetics* globals = nullptr;
SGeodeticEllipsoid* wgs84Ellipsoid = nullptr;
SGeodeticDatum* wgs84Datum = nullptr;
SGeodeticDatum* rdOldDatum = nullptr;
// Points at the member inside the CGeodetics object, so it is valid just as long as that object.
GeodeticRef* defaultRef = nullptr;

// The built-in records and rows, filled once at the start and only read afterwards.
SGeodeticEllipsoid builtInEllipsoids[kGeodeticEllipsoidRowCount];
SGeodeticDatum builtInDatums[kGeodeticDatumRowCount];

// One arc-second in radians.
constexpr double kArcSecond = 4.84813681109536e-06;

// Deleting null is harmless, so this also works when creation failed and left the global null.
void GeodeticsFreeGlobals() {
    delete globals;
    globals = nullptr;
}

// The direction of the fold fixes the sort order the tables must have: an underscore (0x5F) comes
// before the letters here, but would come after them if letters were folded to upper case.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// Ordinal over UTF-16 units with only A-Z folded to a-z.
int32_t CompareNoCase(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        char16_t x = Fold(*a), y = Fold(*b);
        if (x != y)
            return x < y ? -1 : 1;
        // Both strings end here, since x equals y. When one is a prefix of the other, its
        // terminator is the smaller unit and it sorts first: "RD" against "RD-OLD" gives -1 at the
        // third unit.
        if (x == 0)
            return 0;
    }
}

bool IsEmpty(const char16_t* text) { return !text || !*text; }

// Binary search of a sorted table by a key function; -1 when absent.
template <typename Table, typename Compare>
int32_t BinarySearch(int32_t count, Table table, Compare compare) {
    // The table must be sorted ascending in the order compare uses, or existing entries are
    // missed. The compare function receives the entry, not the index, and returns a negative value
    // when the entry lies before the sought key.
    int32_t low = 0, high = count - 1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        int32_t c = compare(table(mid));
        if (c == 0)
            return mid;
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

} // namespace

// Packs from the top byte so that comparing keys as numbers orders codes like strings: "WE"
// becomes 0x5745, then 0x57450000 after the shift by 16. Case matters, and only the low byte of
// each unit is kept.
uint32_t GeodeticEllipsoidCodeToKey(const char16_t* code) {
    uint32_t key = 0;
    int32_t n = 0;
    for (; n < 4 && code[n]; ++n)
        key = (key << 8) | uint32_t(code[n] & 0xff);
    // The empty code needs its own branch, because a shift by 32 is undefined for a 32-bit value.
    return n == 0 ? 0 : key << (8 * (4 - n));
}

// The key is not set here; the catalogue constructor assigns it separately. The text pointers are
// stored without copying, so the strings must outlive the record. invF must not be zero, as f is
// its reciprocal.
void GeodeticEllipsoidInit(SGeodeticEllipsoid& e, const char16_t* name, const char16_t* region,
                           const char16_t* citation, int32_t origin, uint8_t level, double a, double invF) {
    e.name = name ? name : u"";
    e.region = region ? region : u"";
    e.citation = citation ? citation : u"";
    e.origin = origin;
    e.level = level;
    e.a = a;
    e.invF = invF;
    e.f = 1.0 / invF;
    // With a = 6000000 and invF = 300, f is 0.003333, b is 5980000 and e2 is about 0.0066556.
    e.b = a - e.f * a;
    e.e2 = 2 * e.f - e.f * e.f;
    e.e = std::sqrt(e.e2);
    e.ep2 = e.e2 / (1 - e.e2);
    const double e2 = e.e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
    // The signs of the conformal series are part of the stored coefficients, so ConformalLatitude
    // simply adds its terms.
    e.conformal[0] = -(e2 / 2 + 5 * e4 / 24 + 3 * e6 / 32 + 281 * e8 / 5760);
    e.conformal[1] = 5 * e4 / 48 + 7 * e6 / 80 + 697 * e8 / 11520;
    e.conformal[2] = -(13 * e6 / 480 + 461 * e8 / 13440);
    e.conformal[3] = 1237 * e8 / 161280;
    e.geodetic[0] = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
    e.geodetic[1] = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
    e.geodetic[2] = 7 * e6 / 120 + 81 * e8 / 1120;
    e.geodetic[3] = 4279 * e8 / 161280;
    const double root = std::sqrt(1 - e2);
    // The footpoint series runs in powers of e1, which is much smaller than e, so it converges
    // quickly.
    const double e1 = (1 - root) / (1 + root), e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
    e.footpoint[0] = 3 * e1 / 2 - 27 * e1_3 / 32;
    e.footpoint[1] = 21 * e1_2 / 16 - 55 * e1_4 / 32;
    e.footpoint[2] = 151 * e1_3 / 96;
    e.footpoint[3] = 1097 * e1_4 / 512;
    // These coefficients are stored as positive values, unlike the conformal ones; MeridianArc
    // applies the alternating signs itself.
    e.arc[0] = 1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256;
    e.arc[1] = 3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024;
    e.arc[2] = 15 * e4 / 256 + 45 * e6 / 1024;
    e.arc[3] = 35 * e6 / 3072;
    // A meridian distance times this factor is the rectifying latitude mu that FootpointLatitude
    // takes, so the division is done once per ellipsoid.
    e.invArcScale = 1 / (a * e.arc[0]);
}

void GeodeticDatumInit(SGeodeticDatum& d, const char16_t* code, const char16_t* name, const char16_t* region,
                       const char16_t* citation, int32_t origin, uint8_t level, SGeodeticEllipsoid* ellipsoid,
                       double dX, double dY, double dZ, double rX, double rY, double rZ, double scale,
                       const SDouble2& refPosition, const SDouble2& refOffset) {
    d.code = code ? code : u"";
    d.name = name ? name : u"";
    d.region = region ? region : u"";
    d.citation = citation ? citation : u"";
    d.ellipsoid = ellipsoid;
    d.origin = origin;
    d.level = level;
    d.dX = dX, d.dY = dY, d.dZ = dZ;
    d.rX = rX, d.rY = rY, d.rZ = rZ;
    d.scale = scale;
    d.refPosition = refPosition;
    d.refOffset = refOffset;
    // Compares the ellipsoid by address, not by its values: a custom ellipsoid with the same a and
    // invF does not count as WGS 84. The pointer test also keeps a null ellipsoid from matching a
    // null wgs84Ellipsoid. For this to work, the ellipsoid table must be built before any datum.
    d.isWGS84 = ellipsoid == wgs84Ellipsoid && ellipsoid && dX == 0.0 && dY == 0.0 && dZ == 0.0 && rX == 0.0 &&
                rY == 0.0 && rZ == 0.0 && scale == 1.0;
    if (d.isWGS84) {
        // Exact identities avoid rounding from a computed matrix and its inverse.
        MatrixIdentity_d4x4(d.toWGS84);
        MatrixIdentity_d4x4(d.fromWGS84);
        return;
    }
    // Exact rotations about X, then Y, then Z (row vectors), not the small-angle form.
    SDouble4x4 x, y, z, xy;
    MatrixRotationX_d4x4(std::cos(-rX), std::sin(-rX), x);
    MatrixRotationY_d4x4(std::cos(-rY), std::sin(-rY), y);
    MatrixRotationZ_d4x4(std::cos(-rZ), std::sin(-rZ), z);
    MatrixMultiply_d4x4(x, y, xy);
    MatrixMultiply_d4x4(xy, z, d.toWGS84);
    // Scales the rotation part before the shift is written, so dX, dY and dZ stay in metres and
    // are not multiplied by the factor.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            d.toWGS84.m[row][col] *= scale;
    // With row vectors the shift belongs in the last row, and the last column must be 0, 0, 0, 1
    // for the matrix to stay affine.
    d.toWGS84.m[3][0] = dX, d.toWGS84.m[3][1] = dY, d.toWGS84.m[3][2] = dZ;
    for (int row = 0; row < 4; ++row)
        d.toWGS84.m[row][3] = row == 3 ? 1.0 : 0.0;
    // Inverting the finished matrix makes the way back undo the same shift, rotation and scale,
    // rather than negating the parameters, which would be only approximate.
    MatrixInvert_d4x4(d.toWGS84, d.fromWGS84);
}

// Takes and returns radians. At 45 degrees on WGS 84 the first sine is 1, so the result is about
// 0.00336 rad (0.19 degrees) smaller; at the equator and the poles the terms vanish and the
// latitude is unchanged.
double ConformalLatitude(const SGeodeticEllipsoid& e, double phi) {
    const double* c = e.conformal;
    return phi + c[0] * std::sin(2 * phi) + c[1] * std::sin(4 * phi) + c[2] * std::sin(6 * phi) +
           c[3] * std::sin(8 * phi);
}

// Inverse of ConformalLatitude as a direct series, so no iteration is needed.
double GeodeticLatitude(const SGeodeticEllipsoid& e, double chi) {
    const double* c = e.geodetic;
    return chi + c[0] * std::sin(2 * chi) + c[1] * std::sin(4 * chi) + c[2] * std::sin(6 * chi) +
           c[3] * std::sin(8 * chi);
}

// Turns the rectifying latitude, which grows evenly with distance along the meridian, back into
// geodetic latitude; together with invArcScale it inverts MeridianArc.
double FootpointLatitude(const SGeodeticEllipsoid& e, double mu) {
    const double* c = e.footpoint;
    return mu + c[0] * std::sin(2 * mu) + c[1] * std::sin(4 * mu) + c[2] * std::sin(6 * mu) + c[3] * std::sin(8 * mu);
}

// Distance along the meridian from the equator in the unit of a, for a latitude in radians. It is
// negative for southern latitudes, since every term is odd in phi.
double MeridianArc(const SGeodeticEllipsoid& e, double phi) {
    const double* c = e.arc;
    return e.a * (c[0] * phi - c[1] * std::sin(2 * phi) + c[2] * std::sin(4 * phi) - c[3] * std::sin(6 * phi));
}

// ---- ellipsoids ----

CGeodeticEllipsoids::CGeodeticEllipsoids() {
    custom.ownsItems = true;
    for (int32_t i = 0; i < kGeodeticEllipsoidRowCount; ++i) {
        const SGeodeticEllipsoidRow& row = kGeodeticEllipsoidRows[i];
        SGeodeticEllipsoid& e = builtInEllipsoids[i];
        // FindByCode searches by these keys, so the rows must be in ascending key order.
        e.key = GeodeticEllipsoidCodeToKey(row.code);
        GeodeticEllipsoidInit(e, row.name, row.region, u"", 0, row.level, row.a, row.invF);
    }
    int32_t error;
    SGeodeticEllipsoid* we = FindByCode(u"WE", 0xff, &error);
    // A missing row, or one at level 2 or above, leaves the pointer null, and then no datum is
    // marked as WGS 84.
    wgs84Ellipsoid = we && we->level < 2 ? we : nullptr;
}

CGeodeticEllipsoids::~CGeodeticEllipsoids() {
    wgs84Ellipsoid = nullptr;
    custom.Clear();
}

SGeodeticEllipsoid* CGeodeticEllipsoids::FindByCode(const char16_t* code, uint8_t maxLevel, int32_t* error) {
    int32_t index = -1;
    if (!IsEmpty(code)) {
        uint32_t key = GeodeticEllipsoidCodeToKey(code);
        index = BinarySearch(
            kGeodeticEllipsoidRowCount, [](int32_t i) { return builtInEllipsoids[i].key; },
            [key](uint32_t k) { return k == key ? 0 : (k < key ? -1 : 1); });
    }
    // A record above maxLevel is reported exactly like an unknown code, so callers cannot tell the
    // two apart.
    if (index < 0 || builtInEllipsoids[index].level > maxLevel) {
        if (error)
            *error = kErrGeoUnknownEllipsoid;
        return nullptr;
    }
    if (error)
        *error = 0;
    return &builtInEllipsoids[index];
}

// Values are matched bit-close with no tolerance, so an invF that differs in its last digit makes
// a new record. Each record sits in its own heap item, so returned pointers stay valid while the
// list grows.
SGeodeticEllipsoid* CGeodeticEllipsoids::GetCustom(double a, double invF) {
    std::lock_guard<std::mutex> guard(lock);
    for (int32_t i = custom.count - 1; i >= 0; --i) {
        SGeodeticEllipsoid& e = custom[i]->record;
        if (e.a == a && e.invF == invF)
            return &e;
    }
    auto* item = new SGeodeticEllipsoidItem;
    GeodeticEllipsoidInit(item->record, u"", u"", u"", 1, 0, a, invF);
    try {
        custom.Append(item);
    } catch (...) {
        // The list has not taken the item over when Append throws, so it is freed here.
        delete item;
        throw;
    }
    return &item->record;
}

// Counts built-in records only. Callers can size the array for GetAll with it, provided both calls
// use the same maxLevel.
int32_t CGeodeticEllipsoids::GetCount(uint8_t maxLevel) {
    int32_t n = 0;
    for (const SGeodeticEllipsoid& e : builtInEllipsoids)
        n += e.level <= maxLevel;
    return n;
}

// Writes no terminator and checks no size; out needs room for GetCount(maxLevel) pointers.
void CGeodeticEllipsoids::GetAll(SGeodeticEllipsoid** out, uint8_t maxLevel) {
    for (SGeodeticEllipsoid& e : builtInEllipsoids)
        if (e.level <= maxLevel)
            *out++ = &e;
}

// ---- datums ----

CGeodeticDatums::CGeodeticDatums() {
    shifted.ownsItems = true;
    custom.ownsItems = true;
    // Must come before the loop: it fills the ellipsoid records and sets wgs84Ellipsoid, which
    // GeodeticDatumInit compares against.
    ellipsoids = new CGeodeticEllipsoids;
    const SDouble2 zero{0, 0};
    for (int32_t i = 0; i < kGeodeticDatumRowCount; ++i) {
        // Reversing Y flips the sign of dY and of the turns about X and Z, while the turn about Y
        // keeps its sign. An rX of 2 arc-seconds is stored as about -9.696e-06 rad, and a ppm of 2
        // as the factor 1.000002.
        const SGeodeticDatumRow& row = kGeodeticDatumRows[i];
        int32_t error;
        // Searches at the datum's own level, so a datum may not refer to an ellipsoid of a higher
        // level than itself.
        SGeodeticEllipsoid* e = ellipsoids->FindByCode(row.ellipsoidCode, row.level, &error);
        assert(e && "every datum row names a known ellipsoid");
        // The table's conventional frame turned into the engine's, whose Y axis is reversed.
        GeodeticDatumInit(builtInDatums[i], row.code, row.name, row.region, row.citation, 0, row.level, e, row.dX,
                          -row.dY, row.dZ, -row.rX * kArcSecond, row.rY * kArcSecond, -row.rZ * kArcSecond,
                          1 + row.ppm * 1e-06, zero, zero);
    }
    int32_t error;
    wgs84Datum = FindByCode(u"WGE", 0xff, &error);
    rdOldDatum = FindByCode(u"RD-OLD", 0xff, &error);
}

CGeodeticDatums::~CGeodeticDatums() {
    wgs84Datum = nullptr;
    rdOldDatum = nullptr;
    // The datum lists are cleared before the ellipsoid table is deleted, because their records
    // point to ellipsoids it owns.
    CGeodeticEllipsoids* owned = ellipsoids;
    ellipsoids = nullptr;
    custom.Clear();
    shifted.Clear();
    delete owned;
}

SGeodeticDatum* CGeodeticDatums::FindByCode(const char16_t* code, uint8_t maxLevel, int32_t* error) {
    int32_t index = -1;
    if (!IsEmpty(code))
        index = BinarySearch(
            kGeodeticDatumRowCount, [](int32_t i) { return builtInDatums[i].code; },
            [code](const char16_t* c) { return CompareNoCase(c, code); });
    if (index < 0 || builtInDatums[index].level > maxLevel) {
        if (error)
            *error = kErrGeoUnknownDatum;
        return nullptr;
    }
    if (error)
        *error = 0;
    return &builtInDatums[index];
}

SGeodeticDatum* CGeodeticDatums::GetCustom(SGeodeticEllipsoid* ellipsoid, double dX, double dY, double dZ, double rX,
                                           double rY, double rZ, double scale) {
    // The mutex is not recursive, so code under it must not call GetCustom, GetShifted or IsKnown
    // again.
    std::lock_guard<std::mutex> guard(ellipsoids->lock);
    for (int32_t i = custom.count - 1; i >= 0; --i) {
        SGeodeticDatum& d = custom[i]->row;
        // The ellipsoid is matched by address, so two records with equal values give two datums.
        if (d.ellipsoid == ellipsoid && d.dX == dX && d.dY == dY && d.dZ == dZ && d.rX == rX && d.rY == rY &&
            d.rZ == rZ && d.scale == scale)
            return &d;
    }
    auto* item = new SGeodeticDatumItem;
    const SDouble2 zero{0, 0};
    GeodeticDatumInit(item->row, u"", u"", u"", u"", 2, 0, ellipsoid, dX, dY, dZ, rX, rY, rZ, scale, zero, zero);
    try {
        custom.Append(item);
    } catch (...) {
        delete item;
        throw;
    }
    return &item->row;
}

SGeodeticDatum* CGeodeticDatums::GetShifted(const SDouble2* position, const SDouble2* offset) {
    std::lock_guard<std::mutex> guard(ellipsoids->lock);
    for (int32_t i = shifted.count - 1; i >= 0; --i) {
        SGeodeticDatum& d = shifted[i]->row;
        if (d.refPosition.x == position->x && d.refPosition.y == position->y && d.refOffset.x == offset->x &&
            d.refOffset.y == offset->y)
            return &d;
    }
    // The shift is the global position of the moved point minus that of the original. Adding it to
    // position's global coordinates lands on position + offset, so the datum maps one onto the
    // other exactly at that point; elsewhere the offset in degrees or radians varies. A zero
    // offset yields a datum marked as WGS 84.
    SDouble3 p, q;
    const SDouble2 moved{position->x + offset->x, position->y + offset->y};
    GeoToGlobal2(&p, position, wgs84Ellipsoid);
    GeoToGlobal2(&q, &moved, wgs84Ellipsoid);
    auto* item = new SGeodeticDatumItem;
    GeodeticDatumInit(item->row, u"", u"", u"", u"", 1, 0, wgs84Ellipsoid, q.x - p.x, q.y - p.y, q.z - p.z, 0, 0, 0,
                      1.0, *position, *offset);
    try {
        shifted.Append(item);
    } catch (...) {
        delete item;
        throw;
    }
    return &item->row;
}

// Leaves out custom and shifted rows, as GetAll does, so the two agree for the same maxLevel.
int32_t CGeodeticDatums::GetCount(uint8_t maxLevel) {
    int32_t n = 0;
    for (const SGeodeticDatum& d : builtInDatums)
        n += d.level <= maxLevel;
    return n;
}

void CGeodeticDatums::GetAll(SGeodeticDatum** out, uint8_t maxLevel) {
    for (SGeodeticDatum& d : builtInDatums)
        if (d.level <= maxLevel)
            *out++ = &d;
}

bool CGeodeticDatums::IsKnown(const SGeodeticDatum* datum) {
    if (!datum)
        return false;
    int32_t error;
    // Built-in rows are recognised by code, so a copy of such a record also passes. Custom and
    // shifted rows have an empty code, which never matches, and are found by address below.
    if (FindByCode(datum->code, 0xff, &error))
        return true;
    std::lock_guard<std::mutex> guard(ellipsoids->lock);
    for (int32_t i = 0; i < shifted.count; ++i)
        if (&shifted[i]->row == datum)
            return true;
    for (int32_t i = 0; i < custom.count; ++i)
        if (&custom[i]->row == datum)
            return true;
    return false;
}

// ---- old names ----

SGeodeticDatum* CGeodeticDatumsOld::FindByOldName(const char16_t* oldName, int32_t* error) {
    // The old-name table must be sorted by old name in CompareNoCase order.
    int32_t index = IsEmpty(oldName) ? -1
                                     : BinarySearch(
                                           kGeodeticOldNameCount, [](int32_t i) { return kGeodeticOldNames[i].oldName; },
                                           [oldName](const char16_t* n) { return CompareNoCase(n, oldName); });
    if (index < 0) {
        if (error)
            *error = kErrGeoUnknownDatum;
        return nullptr;
    }
    // This second lookup sets the error, so an old name whose datum is above level 1 also ends as
    // unknown.
    return datums->FindByCode(kGeodeticOldNames[index].code, 1, error);
}

void CGeodeticDatumsOld::GetOldName(const SGeodeticDatum* datum, const char16_t** oldName, int32_t* error) {
    // The table is sorted by old name, not by code, so this is a linear scan. A null datum skips
    // it and takes the failure path.
    for (int32_t i = kGeodeticOldNameCount - 1; datum && i >= 0; --i) {
        if (CompareNoCase(kGeodeticOldNames[i].code, datum->code) == 0) {
            *oldName = kGeodeticOldNames[i].oldName;
            if (error)
                *error = 0;
            return;
        }
    }
    *oldName = nullptr;
    if (error)
        *error = kErrGeoInvalidDatum;
}

// ---- globals ----

CGeodetics::CGeodetics() {
    datums = new CGeodeticDatums;
    try {
        datumsOld = new CGeodeticDatumsOld(datums);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the datum table is freed by
        // hand.
        delete datums;
        throw;
    }
    // Needs wgs84Datum, which the datum table's constructor has set by now.
    GeodeticRefInitGeo(&defaultRef, wgs84Datum);
    ::defaultRef = &defaultRef;
}

CGeodetics::~CGeodetics() {
    ::defaultRef = nullptr;
    // The old-name table goes first because it keeps an unowned pointer to the datum table.
    delete datumsOld;
    delete datums;
}

CGeodeticDatums* CGeodetics::GetDatums() { return datums; }
CGeodeticDatums* CGeodetics::GetDatumsBSB() { throw CException(u"GetDatumsBSB not supported"); }
CGeodeticDatums* CGeodetics::GetDatumsNKF() { throw CException(u"GetDatumsNKF not supported"); }
CGeodeticDatumsOld* CGeodetics::GetDatumsOld() { return datumsOld; }
CGeodeticDatums* CGeodetics::GetDatumsKeldor3() { throw CException(u"GetDatumsKeldor3 not supported"); }
// The ellipsoid table belongs to the datum table, so it must not be deleted by the caller.
CGeodeticEllipsoids* CGeodetics::GetEllipsoids() { return datums->Ellipsoids(); }

void GeodeticsCreateGlobals() {
    LibFinalizerAdd(GeodeticsFreeGlobals);
    // An exhausted heap leaves the global null instead of failing the start.
    try {
        globals = ObjectCreate<CGeodetics>();
    } catch (...) {
        globals = nullptr;
    }
}

CGeodetics* GeodeticsGetGlobals() { return globals; }
SGeodeticEllipsoid* GeodeticsWGS84Ellipsoid() { return wgs84Ellipsoid; }
SGeodeticDatum* GeodeticsWGS84Datum() { return wgs84Datum; }
SGeodeticDatum* GeodeticsRDOldDatum() { return rdOldDatum; }
GeodeticRef* GeodeticsDefaultRef() { return defaultRef; }
