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
