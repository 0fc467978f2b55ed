// Projections and datum transforms side by side with PROJ (cct), on thousands of random points.
#include "geodesy/GeodeticRef.h"
#include "geodesy/GeodeticTables.h"
#include "geodesy/Geodetics.h"
#include "support/Datums.h"
#include "support/StartedLibrary.h"
#include "OracleTools.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

// Holds the library's projections and datum transforms against PROJ, run through cct as a separate
// program. Each projection test sets up our side and a PROJ string with the same parameters and
// hands both, with a domain and two lambdas, to Compare, which checks forward and inverse. The
// inverse is fed PROJ's point, not our own, so errors that would cancel in a round trip still
// show. The datum test bypasses Compare and runs each catalogue row as a PROJ pipeline. Library
// points are latitude, longitude in radians; PROJ gets longitude, latitude in degrees.
constexpr double kProjectionOracleDeg = M_PI / 180;
// Agreement asked of every projection inside its domain, metres.
constexpr double kProjectionTolerance = 1e-3;
constexpr int kPoints = 2000;

using Forward = std::function<SDouble2(double lat, double lon)>;
using Inverse = std::function<SDouble2(double x, double y)>;

// Bounds of the random points. Longitudes may run past 180, as when a zone of 3 degrees either
// side is centred near the date line; Compare takes whole turns out of the differences.
struct Domain {
    double latLow, latHigh, lonLow, lonHigh; // degrees
};

class ProjectionOracle : public StartedLibrary {
protected:
    // Starts with a space because it is appended straight to a projection string. The axis and
    // flattening come from the library's own datum, so both sides compute on the same figure.
    static std::string Ellipsoid(const SGeodeticDatum* d) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, " +a=%.10f +rf=%.12g", d->ellipsoid->a, d->ellipsoid->invF);
        return buffer;
    }

    // Random positions in the domain; PROJ projects them; our forward must land on PROJ's point
    // and our inverse of PROJ's point on the position.
    void Compare(const std::string& proj, const Domain& domain, const Forward& forward, const Inverse& inverse,
                 double a, uint64_t seed) {
        // The fixed seed gives the same points on each run, so a failure can be repeated.
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> lat(domain.latLow, domain.latHigh), lon(domain.lonLow, domain.lonHigh);
        std::vector<std::pair<double, double>> geo;
        for (int i = 0; i < kPoints; ++i)
            geo.push_back({lon(random), lat(random)});
        // One cct process projects all the points; the rows come back in input order, so row i
        // belongs to geo[i].
        auto projected = oracle::Cct(proj, geo);
        ASSERT_EQ(projected.size(), geo.size());
        double worstForward = 0, worstInverse = 0;
        for (size_t i = 0; i < geo.size(); ++i) {
            ASSERT_GE(projected[i].size(), 2u) << proj;
            const double phi = geo[i].second * kProjectionOracleDeg,
                         lam = geo[i].first * kProjectionOracleDeg;
            const SDouble2 ours = forward(phi, lam);
            const double df = std::hypot(ours.x - projected[i][0], ours.y - projected[i][1]);
            const SDouble2 back = inverse(projected[i][0], projected[i][1]);
            // Longitudes of 179.9999 and -179.9999 degrees are neighbours: remainder brings their
            // difference of nearly 2 pi back to a small angle.
            const double dLam = std::remainder(back.y - lam, 2 * M_PI);
            // Angles become metres on a sphere of radius a. The cosine shrinks the longitude part
            // with the parallels, so near a pole a large longitude error weighs little.
            const double di = a * std::hypot(back.x - phi, dLam * std::cos(phi));
            worstForward = std::max(worstForward, df);
            worstInverse = std::max(worstInverse, di);
            // Each point is asserted, not just the worst one: a NaN fails here, while std::max
            // above drops it. A failure ends this Compare call, but not a caller's loop over
            // further cases.
            ASSERT_LT(df, kProjectionTolerance) << proj << " forward at " << geo[i].second << ", " << geo[i].first;
            ASSERT_LT(di, kProjectionTolerance) << proj << " inverse at " << geo[i].second << ", " << geo[i].first;
        }
        // A key recorded again replaces the earlier value, so after several Compare calls in one
        // test the report holds the figures of the last.
        RecordProperty("worst_forward_m", std::to_string(worstForward));
        RecordProperty("worst_inverse_m", std::to_string(worstInverse));
    }
};

TEST_F(ProjectionOracle, MercatorAgreesWithProj) {
    for (const char16_t* code : {u"WGE", u"EUR-A", u"TOY-A"}) {
        GeodeticRef ref;
        SGeodeticDatum* d = CatalogueDatum(code);
        // The 0.7 rad is left out of the PROJ string on purpose of the comparison: a forward that
        // subtracted it would miss by 0.7 * a, about 4465 km.
        GeodeticRefInitMercator(&ref, 0.7, d); // Long0 does not enter the formulas
        Compare(
            "+proj=merc" + Ellipsoid(d), {-80, 80, -180, 180},
            [&](double phi, double lam) { SDouble2 in{phi, lam}, out; GeoToMercator(&out, &in, &ref); return out; },
            [&](double x, double y) { SDouble2 in{x, y}, out; MercatorToGeo(&out, &in, &ref); return out; },
            d->ellipsoid->a, 11);
    }
}

TEST_F(ProjectionOracle, TransverseMercatorAgreesWithProjWithinThreeDegreesOfTheMeridian) {
    // This generator draws the projection's parameters only; the points come from Compare's own,
    // seeded with 22.
    std::mt19937_64 random(21);
    // The series' domain: the zone of 3 degrees either side of the meridian that grid systems use, with
    // their scale factors, within 40 degrees of the origin's latitude (the series' error grows with
    // k0, with the distance from the meridian and, through the meridian arc, from Lat0).
    std::uniform_real_distribution<double> lat0(-50, 50), long0(-180, 180), k0(0.9996, 1.0);
    for (const char16_t* code : {u"WGE", u"OGB-A", u"NAS-C"}) {
        SGeodeticDatum* d = CatalogueDatum(code);
        const double Lat0 = lat0(random), Long0 = long0(random), K0 = k0(random);
        GeodeticRef ref;
        GeodeticRefInitTransverseMercator(&ref, K0, Lat0 * kProjectionOracleDeg, Long0 * kProjectionOracleDeg,
                                          d);
        char proj[160];
        std::snprintf(proj, sizeof proj, "+proj=tmerc +lat_0=%.15g +lon_0=%.15g +k_0=%.15g", Lat0, Long0, K0);
        // For an origin at latitude 45 the points span 5 to 80 degrees: the upper limit of 85 is
        // cut to 80. Longitudes are not wrapped, so they stay within 3 degrees of Long0 as plain
        // numbers too.
        Compare(
            proj + Ellipsoid(d), {std::max(-80.0, Lat0 - 40), std::min(80.0, Lat0 + 40), Long0 - 3, Long0 + 3},
            [&](double phi, double lam) {
                SDouble2 in{phi, lam}, out;
                GeoToTransverseMercator(&out, &in, &ref);
                return out;
            },
            [&](double x, double y) {
                SDouble2 in{x, y}, out;
                TransverseMercatorToGeo(&out, &in, &ref);
                return out;
            },
            d->ellipsoid->a, 22);
    }
}

TEST_F(ProjectionOracle, UtmAgreesWithProj) {
    SGeodeticDatum* wgs84 = CatalogueDatum(u"WGE");
    std::mt19937_64 random(33);
    std::uniform_real_distribution<double> lat(-80, 84), lon(-180, 180);
    for (int zoneCase = 0; zoneCase < 6; ++zoneCase) {
        // A random position names the zone; the points are spread over its 6 degrees.
        SDouble2 seed{lat(random) * kProjectionOracleDeg, lon(random) * kProjectionOracleDeg};
        uint8_t zone;
        char16_t letter;
        int32_t error;
        // The seed's latitude stays within -80 to 84, where each position has a zone, so an error
        // here is a failure.
        UTMGeoToZone(&zone, &letter, &seed, &error);
        ASSERT_EQ(error, 0);
        const double long0 = UTMZoneToLong0(zone) / kProjectionOracleDeg;
        // Band letters run from C in the south to X in the north, and N is the first above the
        // equator, so a plain comparison finds the hemisphere.
        const bool south = letter < u'N';
        GeodeticRef ref;
        GeodeticRefInitTransverseMercator(&ref, 0.9996, 0, long0 * kProjectionOracleDeg, wgs84);
        char proj[96];
        std::snprintf(proj, sizeof proj, "+proj=utm +zone=%d%s +ellps=WGS84", zone, south ? " +south" : "");
        // The points cover the zone's whole hemisphere, not just the seed's band, so the one
        // letter must serve for every band on its side of the equator.
        Compare(
            proj, {south ? -80.0 : 0.0, south ? 0.0 : 84.0, long0 - 3, long0 + 3},
            [&](double phi, double lam) {
                SDouble2 in{phi, lam}, tm, out;
                GeoToTransverseMercator(&tm, &in, &ref);
                // The projection counts from the central meridian and the equator; this step adds
                // the false easting and northing that PROJ's utm already includes.
                TransverseMercatorToUTM(&out, letter, &tm);
                return out;
            },
            [&](double x, double y) {
                SDouble2 in{x, y}, tm, out;
                // The false origin has to come off before the inverse projection, the reverse of
                // the forward's order.
                UTMToTransverseMercator(&tm, letter, &in);
                TransverseMercatorToGeo(&out, &tm, &ref);
                return out;
            },
            wgs84->ellipsoid->a, 34 + zoneCase);
    }
}

TEST_F(ProjectionOracle, EquidistantCylindricalAgreesWithProj) {
    SGeodeticDatum* d = CatalogueDatum(u"WGE");
    GeodeticRef ref;
    GeodeticRefInitEquidistantCylindrical(&ref, 35 * kProjectionOracleDeg, 20 * kProjectionOracleDeg, d);
    // The longitudes are 20 plus or minus 179.9 degrees. They stop short of the seam opposite
    // Long0, where a tiny change of longitude moves the point across the full width of the map.
    Compare(
        "+proj=eqc +lat_ts=35 +lon_0=20" + Ellipsoid(d), {-89, 89, -159.9, 199.9},
        [&](double phi, double lam) {
            SDouble2 in{phi, lam}, out;
            GeoToEquidistantCylindrical(&out, &in, &ref);
            return out;
        },
        [&](double x, double y) {
            SDouble2 in{x, y}, out;
            EquidistantCylindricalToGeo(&out, &in, &ref);
            return out;
        },
        d->ellipsoid->a, 44);
}

TEST_F(ProjectionOracle, LambertConformalConicAgreesWithProj) {
    struct Case {
        double lat1, lat2, lat0, long0;
    };
    SGeodeticDatum* d = CatalogueDatum(u"NAR-C");
    // Two parallels in the north, a single one (the cone touches the ellipsoid instead of cutting
    // it), and two in the south, where the cone opens the other way and its constant n is
    // negative.
    for (const Case& c : {Case{33, 45, 23, -96}, Case{49, 49, 46.5, 3}, Case{-30, -10, -20, 130}}) {
        GeodeticRef ref;
        GeodeticRefInitLambertConformalConic(&ref, c.lat1 * kProjectionOracleDeg,
                                             c.lat2 * kProjectionOracleDeg, c.lat0 * kProjectionOracleDeg,
                                             c.long0 * kProjectionOracleDeg, d);
        char proj[160];
        std::snprintf(proj, sizeof proj, "+proj=lcc +lat_1=%g +lat_2=%g +lat_0=%g +lon_0=%g", c.lat1, c.lat2, c.lat0,
                      c.long0);
        // The band is centred on the parallels, 14 to 64 degrees for the first case and -45 to 5
        // for the last. This keeps the points away from the pole opposite the apex, where the
        // radius grows without bound.
        const double mid = (c.lat1 + c.lat2) / 2;
        Compare(
            proj + Ellipsoid(d), {mid - 25, mid + 25, c.long0 - 40, c.long0 + 40},
            [&](double phi, double lam) {
                SDouble2 in{phi, lam}, out;
                GeoToLambertConformalConic(&out, &in, &ref);
                return out;
            },
            [&](double x, double y) {
                SDouble2 in{x, y}, out;
                LambertConformalConicToGeo(&out, &in, &ref);
                return out;
            },
            d->ellipsoid->a, 55);
    }
}

TEST_F(ProjectionOracle, ObliqueStereographicAgreesWithProjsEllipsoidalStereographic) {
    SGeodeticDatum* d = CatalogueDatum(u"EUR-A");
    GeodeticRef ref;
    // The scale and origin stand again in the PROJ string below, so the two must change together.
    GeodeticRefInitObliqueStereographic(&ref, 0.9999, 46 * kProjectionOracleDeg, 8 * kProjectionOracleDeg, d);
    // PROJ's stere with an oblique origin is the same conformal-sphere form.
    Compare(
        "+proj=stere +lat_0=46 +lon_0=8 +k_0=0.9999" + Ellipsoid(d), {36, 56, -7, 23},
        [&](double phi, double lam) {
            SDouble2 in{phi, lam}, out;
            GeoToObliqueStereographic(&out, &in, &ref);
            return out;
        },
        [&](double x, double y) {
            SDouble2 in{x, y}, out;
            ObliqueStereographicToGeo(&out, &in, &ref);
            return out;
        },
        d->ellipsoid->a, 66);
}

TEST_F(ProjectionOracle, PolarStereographicAgreesWithProjInBothAspects) {
    SGeodeticDatum* d = CatalogueDatum(u"WGE");
    // Only the sign of lat1 reaches the PROJ string, as the choice of pole; the scale there is
    // k_0. The comparison therefore also requires that the 71 degrees do not alter our scale.
    for (double lat1 : {71.0, -71.0}) {
        GeodeticRef ref;
        GeodeticRefInitPolarStereographic(&ref, 0.994, lat1 * kProjectionOracleDeg,
                                          -45 * kProjectionOracleDeg, d);
        const bool north = lat1 > 0;
        std::string proj = std::string("+proj=stere +lat_0=") + (north ? "90" : "-90") + " +lon_0=-45 +k_0=0.994";
        // The domain ends 0.1 degree short of the pole, where all longitudes meet in one point and
        // the inverse has none to recover.
        Compare(
            proj + Ellipsoid(d), {north ? 55.0 : -89.9, north ? 89.9 : -55.0, -180, 180},
            [&](double phi, double lam) {
                SDouble2 in{phi, lam}, out;
                GeoToPolarStereographic(&out, &in, &ref);
                return out;
            },
            [&](double x, double y) {
                SDouble2 in{x, y}, out;
                PolarStereographicToGeo(&out, &in, &ref);
                return out;
            },
            d->ellipsoid->a, 77);
    }
}

// The grid's definition: oblique stereographic on the Gauss conformal sphere of Bessel 1841.
const char* const kRDProj =
    "+proj=sterea +lat_0=52.15616055555555 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 "
    "+ellps=bessel";
// The Netherlands with its coastal waters, where the series is defined.
const Domain kNetherlands{50.7, 53.7, 3.2, 7.3};

TEST_F(ProjectionOracle, RDExactAgreesWithProj) {
    // The last argument but one is the semi-major axis of Bessel 1841, given as a number because
    // no datum is at hand. Compare uses it only to turn the inverse's error into metres.
    Compare(
        kRDProj, kNetherlands,
        [](double phi, double lam) { SDouble2 in{phi, lam}, out; GeoToRDExact(&out, &in); return out; },
        [](double x, double y) { SDouble2 in{x, y}, out; RDToGeoExact(&out, &in); return out; }, 6377397.155, 88);
}

TEST_F(ProjectionOracle, RDSeriesAgreesWithProj) {
    GeodeticRef ref;
    GeodeticRefInitRD(&ref);
    // Goes through GeoToProj and ProjToGeo instead of calling the series directly, so the dispatch
    // for this kind of reference is covered too. The tolerance is the same millimetre as for the
    // exact form.
    Compare(
        kRDProj, kNetherlands,
        [&](double phi, double lam) { SDouble2 in{phi, lam}, out; GeoToProj(&out, &in, &ref); return out; },
        [&](double x, double y) { SDouble2 in{x, y}, out; ProjToGeo(&out, &in, &ref); return out; }, 6377397.155, 99);
}

// The datum rows take one cct run each: they come in groups, so that the test's shards share them.
constexpr int32_t kHelmertRowGroups = 8;

// Adds a parameter, the number of a group of rows, to the fixture; each group becomes a test of
// its own.
class HelmertRowsOracle : public ProjectionOracle, public testing::WithParamInterface<int32_t> {};

// Datum rows to WGS 84 (geographic with height 0 on the row's datum) beside PROJ. PROJ applies the
// same exact rotations when given one axis per step, in the row's order (X, then Y, then Z),
// in the coordinate-frame convention that the tables use.
TEST_P(HelmertRowsOracle, AgreeWithProj) {
    constexpr double kDatumTolerance = 5e-3; // metres
    SGeodeticDatum* wgs84 = CatalogueDatum(u"WGE");
    const int32_t group = GetParam();
    std::mt19937_64 random(5 + group);
    std::uniform_real_distribution<double> dLat(-10, 10), dLon(-10, 10);
    // The end of one group is the start of the next, so each row is tested once even when the
    // count does not divide by 8. With 100 rows, group 3 would take rows 37 to 49 and group 4
    // would start at 50.
    const int32_t first = kGeodeticDatumRowCount * group / kHelmertRowGroups;
    const int32_t last = kGeodeticDatumRowCount * (group + 1) / kHelmertRowGroups;
    for (int32_t i = first; i < last; ++i) {
        const SGeodeticDatumRow& row = kGeodeticDatumRows[i];
        SGeodeticDatum* d = CatalogueDatum(row.code);
        ASSERT_NE(d, nullptr);
        // Around the middle of the datum's region of use is enough; the transform is global anyway.
        const double lat0 = 45, lon0 = 10;
        char proj[640];
        // The steps go from geographic to geocentric coordinates, through the three rotations, and
        // back to geographic on WGS 84. Shift and scale belong in the last rotation step: a shift
        // added earlier would itself be rotated. PROJ reads the angles in arc seconds and the
        // scale in parts per million, so the row's values go in unconverted.
        std::snprintf(proj, sizeof proj,
                      "+proj=pipeline +step +proj=cart +a=%.10f +rf=%.12g "
                      "+step +proj=helmert +rx=%.12g +exact +convention=coordinate_frame "
                      "+step +proj=helmert +ry=%.12g +exact +convention=coordinate_frame "
                      "+step +proj=helmert +rz=%.12g +x=%.12g +y=%.12g +z=%.12g +s=%.12g +exact "
                      "+convention=coordinate_frame +step +inv +proj=cart +ellps=WGS84",
                      d->ellipsoid->a, d->ellipsoid->invF, row.rX, row.rY, row.rZ, row.dX, row.dY, row.dZ, row.ppm);
        std::vector<std::pair<double, double>> geo;
        for (int k = 0; k < 20; ++k)
            geo.push_back({lon0 + dLon(random), lat0 + dLat(random)});
        auto expected = oracle::Cct(proj, geo);
        ASSERT_EQ(expected.size(), geo.size());
        for (size_t k = 0; k < geo.size(); ++k) {
            SDouble2 in{geo[k].second * kProjectionOracleDeg, geo[k].first * kProjectionOracleDeg};
            SDouble3 out;
            // The input has no height, but the output does: changing the ellipsoid moves the point
            // off its surface, and that height is compared as well.
            GeodeticDatumTransform2(&out, wgs84, &in, d);
            const double a = wgs84->ellipsoid->a;
            // PROJ's row is longitude, latitude, height, so column 1 goes with out.x. The 5 mm
            // tolerance is about 7.8e-10 rad of latitude.
            const double dn = a * (out.x - expected[k][1] * kProjectionOracleDeg);
            const double de = a * std::cos(out.x) * (out.y - expected[k][0] * kProjectionOracleDeg);
            const double dh = out.z - expected[k][2];
            // An expectation, not an assertion, so one bad row does not hide the rows after it;
            // the message names the row's code.
            EXPECT_LT(std::sqrt(dn * dn + de * de + dh * dh), kDatumTolerance)
                << std::string(row.code, row.code + std::char_traits<char16_t>::length(row.code)).c_str();
        }
    }
}

// The end of Range is excluded, so the groups are 0 to 7.
INSTANTIATE_TEST_SUITE_P(DatumRowGroups, HelmertRowsOracle, testing::Range(0, kHelmertRowGroups));

} // namespace
