/* Geodesy: the datum and ellipsoid catalogue, geodetic references, datum transforms, map
 * projections, the Dutch national grid and UTM zones, distances and headings, the datum finder and
 * the magnetic field. Angles are radians, lengths metres; positions are (latitude, longitude). */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"
#include "korvanel/foundation/Vectors.h"

/* The geodetic globals and the datum finder; the finder is freed with ObjectDelete. */
typedef struct KvGeodetics KvGeodetics;
typedef struct KvGeodeticDatumFinder KvGeodeticDatumFinder;
/* A chart calibration (pixels to projected coordinates); freed with ObjectDelete. */
typedef struct KvGeodeticCalibration KvGeodeticCalibration;

/* One reference ellipsoid. Rows of the catalogue and custom records live until the library ends. */
typedef struct SGeodeticEllipsoid {
    uint32_t key;           /* packed code; 0 in custom records */
    const char16_t* name;   /* never null; empty in custom records */
    const char16_t* region; /* never null; may be empty */
    const char16_t* citation;
    int32_t origin; /* 0 built-in, 1 custom */
    uint8_t level;  /* lowest lookup level that sees the record; 0 in custom records */
    double a;       /* semi-major axis */
    double b;       /* a - f a */
    double e;       /* first eccentricity */
    double ep2;     /* second eccentricity squared */
    double e2;      /* first eccentricity squared */
    double f;       /* flattening */
    double invF;    /* inverse flattening as given */
    double conformal[4];
    double geodetic[4];
    double footpoint[4];
    double arc[4];
    double invArcScale; /* 1 / (a arc[0]) */
} SGeodeticEllipsoid;

/* One datum row: its ellipsoid and the similarity transform between its earth-centred coordinates
 * and those of WGS 84, in the engine's global frame (the conventional one with Y reversed). */
typedef struct SGeodeticDatum {
    const char16_t* code; /* never null; empty in custom and shifted rows */
    const char16_t* region;
    const char16_t* name;
    const char16_t* citation;
    SGeodeticEllipsoid* ellipsoid;
    int32_t origin; /* 0 built-in, 1 shifted, 2 custom */
    bool isWGS84;   /* the transform is the identity */
    uint8_t level;  /* 1 to 3 in the catalogue, 0 in custom and shifted rows */
    double dX, dY, dZ;
    double rX, rY, rZ; /* radians */
    double scale;      /* 1 + ppm 1e-6 */
    SDouble4x4 fromWGS84;
    SDouble4x4 toWGS84;
    SDouble2 refPosition; /* the position and offset that made a shifted row; zero otherwise */
    SDouble2 refOffset;
} SGeodeticDatum;

/* Coordinate-system kinds and projection kinds of a reference. */
enum {
    kGeodeticKindGeographic = 0,
    kGeodeticKindGlobal = 1,
    kGeodeticKindHorizontal = 2,
    kGeodeticKindProjection = 3
};
enum {
    kProjectionUnknown = 0,
    kProjectionMercator = 1,
    kProjectionTransverseMercator = 2,
    kProjectionEquidistantCylindrical = 3,
    kProjectionLambertConformalConic = 4,
    kProjectionOrthographic = 5,
    kProjectionObliqueStereographic = 6,
    kProjectionRD = 7,
    kProjectionPolarStereographic = 8
};

/* A coordinate system: made only by the initialisers below, copied by value. */
typedef struct GeodeticRef {
    int32_t kind;
    int32_t projection; /* 0 unless kind is Projection */
    SGeodeticDatum* datum;
    double k0, Lat0, Long0, Lat1, Lat2, height;
    double derived[32]; /* constants of the kind, computed by the initialiser */
} GeodeticRef;

/* One match of the datum finder. */
typedef struct SGeodeticDatumMatch {
    SGeodeticDatum* datum;
    int32_t exact;   /* query words equal to a word of the row */
    int32_t partial; /* word pairs of different lengths where the shorter lies inside the longer */
} SGeodeticDatumMatch;

KORVANEL_BEGIN_DECLS

/* The tables and their globals (any argument may be null); all null outside the started library. */
KORVANEL_API void GeodeticsGetGlobals(KvGeodetics** geodetics, SGeodeticEllipsoid** wgs84Ellipsoid,
                                      SGeodeticDatum** wgs84Datum, SGeodeticDatum** rdOldDatum,
                                      GeodeticRef** defaultRef);
/* The code of a packed ellipsoid key into `out` (made by StrWCreate). */
KORVANEL_API void GeodeticEllipsoidCodeToStr(StrW* out, uint32_t key);

/* Reference initialisers: the record first, the datum row last. */
KORVANEL_API void GeodeticRefInitGeo(GeodeticRef* ref, SGeodeticDatum* datum);
KORVANEL_API void GeodeticRefInitGlobal(GeodeticRef* ref, SGeodeticDatum* datum);
KORVANEL_API void GeodeticRefInitHorizontal(GeodeticRef* ref, const SDouble3* origin, SGeodeticDatum* datum);
KORVANEL_API void GeodeticRefInitMercator(GeodeticRef* ref, double Long0, SGeodeticDatum* datum);
KORVANEL_API void GeodeticRefInitTransverseMercator(GeodeticRef* ref, double k0, double Lat0, double Long0,
                                                    SGeodeticDatum* datum);
KORVANEL_API void GeodeticRefInitEquidistantCylindrical(GeodeticRef* ref, double Lat1, double Long0,
                                                        SGeodeticDatum* datum);
KORVANEL_API void GeodeticRefInitLambertConformalConic(GeodeticRef* ref, double Lat1, double Lat2, double Lat0,
                                                       double Long0, SGeodeticDatum* datum);
KORVANEL_API void GeodeticRefInitOrthographic(GeodeticRef* ref, double Lat1, double Long0, SGeodeticDatum* datum);
KORVANEL_API void GeodeticRefInitObliqueStereographic(GeodeticRef* ref, double k0, double Lat1, double Long0,
                                                      SGeodeticDatum* datum);
/* Always on the RD-OLD datum row. */
KORVANEL_API void GeodeticRefInitRD(GeodeticRef* ref);
KORVANEL_API void GeodeticRefInitPolarStereographic(GeodeticRef* ref, double k0, double Lat1, double Long0,
                                                    SGeodeticDatum* datum);

/* False when either record is null. */
KORVANEL_API bool GeodeticRefIsEqual(const GeodeticRef* a, const GeodeticRef* b);
KORVANEL_API bool GeodeticRefIsEqualExceptDatum(const GeodeticRef* a, const GeodeticRef* b);
KORVANEL_API bool GeodeticRefIsEqualParams(const GeodeticRef* a, const GeodeticRef* b);
KORVANEL_API bool GeodeticDatumIsEqualParams(const SGeodeticDatum* a, const SGeodeticDatum* b);

KORVANEL_API void GeoToGlobal2(SDouble3* out, const SDouble2* geo, const SGeodeticEllipsoid* ellipsoid);
KORVANEL_API void GeoToGlobal3(SDouble3* out, const SDouble3* geo, const SGeodeticEllipsoid* ellipsoid);
KORVANEL_API void GlobalToGeo(SDouble3* out, const SDouble3* global, const SGeodeticEllipsoid* ellipsoid);
/* Global coordinates from one datum to another; out may be in. */
KORVANEL_API void GeodeticDatumTransform(SDouble3* out, const SGeodeticDatum* toDatum, const SDouble3* in,
                                         const SGeodeticDatum* fromDatum);
/* Geographic position (height 0, or with a height) to latitude, longitude and height on toDatum. */
KORVANEL_API void GeodeticDatumTransform2(SDouble3* out, const SGeodeticDatum* toDatum, const SDouble2* in,
                                          const SGeodeticDatum* fromDatum);
KORVANEL_API void GeodeticDatumTransform3(SDouble3* out, const SGeodeticDatum* toDatum, const SDouble3* in,
                                          const SGeodeticDatum* fromDatum);

/* Projections: geographic (latitude, longitude) to (easting, northing) and back. The orthographic
 * pair always throws. */
KORVANEL_API void GeoToMercator(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void MercatorToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void GeoToTransverseMercator(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void TransverseMercatorToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API double GeoToTransverseMercatorScale(const SDouble2* geo, const GeodeticRef* ref);
KORVANEL_API void GeoToEquidistantCylindrical(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void EquidistantCylindricalToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void GeoToLambertConformalConic(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void LambertConformalConicToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void GeoToOrthographic(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void OrthographicToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void GeoToObliqueStereographic(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void ObliqueStereographicToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void GeoToPolarStereographic(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
KORVANEL_API void PolarStereographicToGeo(SDouble2* out, const SDouble2* in, const GeodeticRef* ref);
/* By the reference's projection kind. A reference that is no projection, or of a kind outside 1 to
 * 8, leaves out unchanged. */
KORVANEL_API void GeoToProj(SDouble2* out, const SDouble2* geo, const GeodeticRef* ref);
KORVANEL_API void ProjToGeo(SDouble2* out, const SDouble2* projected, const GeodeticRef* ref);

/* Dutch national grid on Bessel (RD-OLD) coordinates: the polynomial series (ref is not read) and
 * the exact double projection, and a grid distance corrected for the grid's scale. */
KORVANEL_API void GeoToRD(SDouble2* out, const SDouble2* geo, const GeodeticRef* ref);
KORVANEL_API void RDToGeo(SDouble2* out, const SDouble2* rd, const GeodeticRef* ref);
KORVANEL_API void GeoToRDExact(SDouble2* out, const SDouble2* geo);
KORVANEL_API void RDToGeoExact(SDouble2* out, const SDouble2* rd);
KORVANEL_API double RDCalcDistance(const SDouble2* p1, const SDouble2* p2);

/* UTM zones and latitude bands. */
KORVANEL_API void UTMGeoToZone(uint8_t* zone, char16_t* letter, const SDouble2* geo, int32_t* error);
KORVANEL_API const char16_t* UTMGetZoneLetters(void);
KORVANEL_API void UTMGetZoneNumbers(const uint8_t** numbers, int32_t* count, char16_t letter);
KORVANEL_API double UTMZoneToLong0(uint8_t zone);
KORVANEL_API void UTMZoneToGeo(SDouble2* out, uint8_t zone, char16_t letter);
KORVANEL_API void TransverseMercatorToUTM(SDouble2* out, char16_t letter, const SDouble2* tm);
KORVANEL_API void UTMToTransverseMercator(SDouble2* out, char16_t letter, const SDouble2* utm);

/* Great-circle distance on the sphere of radius 6371007.181 m, and the straight-line distance and
 * heading (radians from north towards east) on an ellipsoid. */
KORVANEL_API double DistAlongGreatCircle(const SDouble2* p1, const SDouble2* p2);
KORVANEL_API double DistAlongGreatCircle1(const SDouble3* u1, const SDouble3* u2);
KORVANEL_API SDouble3* GeoToGreatCirclePoint(SDouble3* out, const SDouble2* geo);
KORVANEL_API void GreatCirclePointToGeo(SDouble2* out, const SDouble3* u);
KORVANEL_API double HeadingAlongLine(const SDouble2* from, const SDouble2* to, const SGeodeticEllipsoid* ellipsoid);
KORVANEL_API void DistAndHeadingAlongLine(double* distance, double* heading, const SDouble2* from,
                                          const SDouble2* to, const SGeodeticEllipsoid* ellipsoid);

/* A finder over the catalogue rows visible at maxLevel; null when the memory is exhausted. */
KORVANEL_API KvGeodeticDatumFinder* GeodeticDatumFinderCreate(uint8_t maxLevel);
/* Ranks the rows by the words they share with the query; true when any row matched. */
KORVANEL_API bool GeodeticDatumFinderFind(KvGeodeticDatumFinder* finder, const StrW* query);
KORVANEL_API int32_t GeodeticDatumFinderGetCount(KvGeodeticDatumFinder* finder);
/* Owned by the finder until its next search; null for an index outside 0 to count - 1. */
KORVANEL_API const SGeodeticDatumMatch* GeodeticDatumFinderGetResult(KvGeodeticDatumFinder* finder, int32_t index);

/* A new, uncalibrated calibration (status 0x90028); null when the memory is exhausted. */
KORVANEL_API KvGeodeticCalibration* GeodeticCalibrationCreate(void);
/* Checks two or three reference points (pixels and projected coordinates of ref) for an image of
 * width x height pixels: *error 0 or the first failing check; 1 only for points that passed but are
 * weak. */
KORVANEL_API int32_t ValidateCalibration2(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* proj1,
                                          const SDouble2* proj2, int32_t width, int32_t height,
                                          const GeodeticRef* ref, int32_t* error);
KORVANEL_API int32_t ValidateCalibration3(const SDouble2* pixel1, const SDouble2* pixel2, const SDouble2* pixel3,
                                          const SDouble2* proj1, const SDouble2* proj2, const SDouble2* proj3,
                                          int32_t width, int32_t height, const GeodeticRef* ref, int32_t* error);
/* A pixel of calibration `from` to the pixel of the same place in calibration `to`; integer pixels
 * round to the nearest, halves up. */
KORVANEL_API void PixTransform(SDouble2* out, KvGeodeticCalibration* to, const SDouble2* in,
                               KvGeodeticCalibration* from);
KORVANEL_API void PixTransform1(int32_t out[2], KvGeodeticCalibration* to, const int32_t in[2],
                                KvGeodeticCalibration* from);
KORVANEL_API void PixTransform2(int32_t out[2], KvGeodeticCalibration* to, const SDouble2* in,
                                KvGeodeticCalibration* from);
KORVANEL_API void PixTransform3(SDouble2* out, KvGeodeticCalibration* to, const int32_t in[2],
                                KvGeodeticCalibration* from);

/* The magnetic field (tesla, global frame) at a global position (metres) on a date (days since
 * 1899-12-30), by the World Magnetic Model of the date's epoch. */
KORVANEL_API void GeoMagneticField(double date, const double position[3], float out[3]);

KORVANEL_END_DECLS
