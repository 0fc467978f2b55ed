/* A C caller of the geodesy exports. */
#include "korvanel/Korvanel.h"

#include <math.h>

int CHostGeodesy(void) {
    SGeodeticDatum* wgs84 = 0;
    GeodeticRef ref, utm;
    SDouble2 geo = {0.9, 0.08}, xy, back;
    uint8_t zone = 0;
    char16_t letter = 0;
    int32_t error = -1;
    GeodeticsGetGlobals(0, 0, &wgs84, 0, 0);
    if (!wgs84)
        return 0;
    GeodeticRefInitMercator(&ref, 0, wgs84);
    GeoToMercator(&xy, &geo, &ref);
    MercatorToGeo(&back, &xy, &ref);
    UTMGeoToZone(&zone, &letter, &geo, &error);
    GeodeticRefInitTransverseMercator(&utm, 0.9996, 0, UTMZoneToLong0(zone), wgs84);
    GeoToProj(&xy, &geo, &utm);
    return fabs(back.x - geo.x) < 1e-12 && zone == 31 && letter == u'U' && error == 0 && xy.x != 0 &&
           DistAlongGreatCircle(&geo, &geo) == 0;
}

/* The chart codec and a calibration through the library, from C. */
int CHostCharts(void) {
    static uint32_t tile[256 * 256], back[256 * 256];
    static uint8_t encoded[2 + 256 * 832 + 131072];
    uint32_t colourBytes = 0, alphaBytes = 0, decodedColour = 0;
    bool transparent = true, opaque = false;
    SDouble2 p1 = {0, 0}, p2 = {100, 100}, q1 = {1000, 5000}, q2 = {2000, 4000};
    GeodeticRef ref;
    SGeodeticDatum* wgs84 = 0;
    int32_t error = -1, weak;
    int i, ok;
    for (i = 0; i < 256 * 256; ++i)
        tile[i] = 0xFF000000u | (uint32_t)(i % 7) * 0x112233u;
    RVK2TileEncode(tile, 256, 256, encoded, &colourBytes, &alphaBytes);
    ok = RVK2TileDecode(back, 256, 256, 1024, &transparent, &opaque, &decodedColour, encoded, colourBytes + alphaBytes,
                        true) == 0;
    ok = ok && decodedColour == colourBytes && opaque && !transparent && back[12345] == tile[12345];
    ok = ok && RVK2TileDecode(back, 256, 256, 1024, &transparent, &opaque, &decodedColour, encoded, 10, true) != 0;
    GeodeticsGetGlobals(0, 0, &wgs84, 0, 0);
    GeodeticRefInitMercator(&ref, 0, wgs84);
    weak = ValidateCalibration2(&p1, &p2, &q1, &q2, 1000, 200, &ref, &error);
    return ok && error == 0 && weak == 1;
}
