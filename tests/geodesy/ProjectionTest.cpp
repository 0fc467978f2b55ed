// Projection edge cases and the dispatch by projection kind; accuracy is in ProjectionOracleTest.
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"
#include "support/StartedLibrary.h"

#include "foundation/core/Exception.h"

#include <cmath>

namespace {

// Pins down the points where projection formulas branch or degenerate, and the routing of
// GeoToProj and ProjToGeo by the kind of reference. The Projection tests fill a GeodeticRef with
// an init function, which also stores derived constants that some of them read back, and then
// project chosen points. Many results are compared exactly, so merely reordering the arithmetic of
// a projection can break a test. The grid and zone tests at the end set up no reference and use
// plain TEST, without the fixture.
constexpr double kProjectionDeg = M_PI / 180;

class Projection : public StartedLibrary {
protected:
    SGeodeticDatum* Wgs84() {
        int32_t error;
        return GeodeticsGetGlobals()->GetDatums()->FindByCode(u"WGE", 1, &error);
    }
};

TEST_F(Projection, MercatorIgnoresLong0) {
    GeodeticRef ref;
    GeodeticRefInitMercator(&ref, 1.5, Wgs84());
    const SDouble2 in{0, 3};
    SDouble2 out;
    GeoToMercator(&out, &in, &ref);
    // With Long0 subtracted this would be 1.5 * 6378137 = 9567205.5, half the expected value.
    EXPECT_EQ(out.x, 3 * 6378137.0);
    EXPECT_EQ(out.y, 0);
}

TEST_F(Projection, TransverseMercatorOnItsMeridianAndOrigin) {
    GeodeticRef ref;
    GeodeticRefInitTransverseMercator(&ref, 0.9996, 0.3, 0.2, Wgs84());
    SDouble2 out;
    const SDouble2 origin{0.3, 0.2}, onMeridian{0.8, 0.2};
    GeoToTransverseMercator(&out, &origin, &ref);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    GeoToTransverseMercator(&out, &onMeridian, &ref);
    EXPECT_EQ(out.x, 0);
    // On the central meridian the northing is the arc between latitudes 0.3 and 0.8 times k0.
    // Computing it from MeridianArc ties the projection to that function rather than to a copied
    // number.
    EXPECT_DOUBLE_EQ(out.y, 0.9996 * (MeridianArc(*Wgs84()->ellipsoid, 0.8) - MeridianArc(*Wgs84()->ellipsoid, 0.3)));
    EXPECT_DOUBLE_EQ(GeoToTransverseMercatorScale(&origin, &ref), 0.9996);
}

TEST_F(Projection, EquidistantCylindricalReducesTheLongitude) {
    GeodeticRef ref;
    GeodeticRefInitEquidistantCylindrical(&ref, 0, 0, Wgs84());
    struct Case {
        double lon, reduced;
    };
    // Longitudes are reduced to the half-open range from -pi up to, but not including, pi. That is
    // why pi itself comes out as -pi, and -7 as about -0.717.
    for (const Case& c : {Case{3 * M_PI / 2, -M_PI / 2}, Case{M_PI, -M_PI}, Case{-M_PI, -M_PI}, Case{-7, -7 + 2 * M_PI}}) {
        const SDouble2 in{0.1, c.lon};
        SDouble2 out;
        GeoToEquidistantCylindrical(&out, &in, &ref);
        EXPECT_NEAR(out.x, 6378137.0 * c.reduced, 1e-6) << c.lon;
    }
    // Taking off 2 pi again and again would never bring infinity into range, so a reduction by
    // such a loop would hang here.
    const SDouble2 inf{0, INFINITY};
    SDouble2 out;
    GeoToEquidistantCylindrical(&out, &inf, &ref); // returns, whatever it gives
}

TEST_F(Projection, LambertWithOneStandardParallel) {
    GeodeticRef ref;
    GeodeticRefInitLambertConformalConic(&ref, 0.8, 0.8, 0.7, 0.1, Wgs84());
    // With equal parallels the general formula for n, a quotient of logarithms, becomes 0/0. Its
    // limit is the sine of the parallel, expected here to the last bit.
    EXPECT_EQ(ref.derived[kDerivedLambertN], std::sin(0.8));
    SDouble2 out;
    const SDouble2 origin{0, 0};
    LambertConformalConicToGeo(&out, &origin, &ref);
    EXPECT_NEAR(out.x, 0.7, 1e-12);
    EXPECT_NEAR(out.y, 0.1, 1e-15);
    // (0, rho0) is the cone's apex: the pole, on the meridian Long0 (0/0 gave no longitude).
    const SDouble2 apex{0, ref.derived[kDerivedLambertRho0]};
    LambertConformalConicToGeo(&out, &apex, &ref);
    EXPECT_NEAR(out.x, M_PI / 2, 1e-12);
    EXPECT_EQ(out.y, 0.1);
}

TEST_F(Projection, ObliqueStereographicOriginBranch) {
    GeodeticRef ref;
    GeodeticRefInitObliqueStereographic(&ref, 0.9999, 0.9, 0.1, Wgs84());
    // At the origin the radius is zero and the general inverse would divide by it. The expected
    // latitude is converted back from Chi1, not written as 0.9, since the trip through the
    // conformal latitude need not return the same bits. A point 1e-7 m away must take the same
    // branch.
    const double expected = GeodeticLatitude(*Wgs84()->ellipsoid, ref.derived[kDerivedChi1]);
    for (SDouble2 in : {SDouble2{0, 0}, SDouble2{1e-7, 0}}) {
        SDouble2 out;
        ObliqueStereographicToGeo(&out, &in, &ref);
        EXPECT_EQ(out.x, expected);
        EXPECT_EQ(out.y, 0.1);
    }
}

TEST_F(Projection, InversesUseTheSingleArgumentArctangent) {
    // A point beyond the cone's axis (denominator negative): the longitude lands pi/n away from a
    // two-argument arctangent's answer.
    GeodeticRef ref;
    GeodeticRefInitLambertConformalConic(&ref, 0.8, 0.8, 0.7, 0, Wgs84());
    const double rho0 = ref.derived[kDerivedLambertRho0];
    // Here rho0 - y is -1000, so the quotient is -1 and the angle -pi/4. Divided by n = sin(0.8),
    // about 0.717, that gives -1.095 rad, where a two-argument arctangent would give 3.285.
    const SDouble2 in{1000, rho0 + 1000};
    SDouble2 out;
    LambertConformalConicToGeo(&out, &in, &ref);
    const double n = ref.derived[kDerivedLambertN];
    EXPECT_NEAR(out.y, std::atan(1000.0 / -1000.0) / n, 1e-12);
}

TEST_F(Projection, PolarStereographicSouthAspect) {
    GeodeticRef ref;
    GeodeticRefInitPolarStereographic(&ref, 1, -71 * kProjectionDeg, 0.5, Wgs84());
    EXPECT_EQ(GeodeticRefPoleSign(ref), -1);
    // The longitude differs from Long0 but must not matter, as the pole maps to the origin from
    // any meridian.
    const SDouble2 pole{-M_PI / 2, 0.3};
    SDouble2 out;
    GeoToPolarStereographic(&out, &pole, &ref);
    EXPECT_NEAR(out.x, 0, 1e-9);
    EXPECT_NEAR(out.y, 0, 1e-9);
    const SDouble2 onLong0{-80 * kProjectionDeg, 0.5};
    GeoToPolarStereographic(&out, &onLong0, &ref);
    EXPECT_NEAR(out.x, 0, 1e-9);
    EXPECT_GT(out.y, 0); // the meridian Long0 runs along +y
}

TEST_F(Projection, OrthographicThrowsBothWays) {
    GeodeticRef ref;
    // Setting up the reference has to succeed; the exception comes only when a point is projected,
    // directly or through the dispatch.
    GeodeticRefInitOrthographic(&ref, 0.5, 0.1, Wgs84());
    SDouble2 in{0.5, 0.1}, out;
    EXPECT_THROW(GeoToOrthographic(&out, &in, &ref), CException);
    EXPECT_THROW(OrthographicToGeo(&out, &in, &ref), CException);
    EXPECT_THROW(GeoToProj(&out, &in, &ref), CException);
}

TEST_F(Projection, DispatchCallsTheProjectionOfTheKind) {
    GeodeticRef rd, polar;
    GeodeticRefInitRD(&rd);
    GeodeticRefInitPolarStereographic(&polar, 0.994, 1.2, 0.3, Wgs84());
    const SDouble2 geo{0.91, 0.095};
    SDouble2 viaDispatch, direct;
    GeoToProj(&viaDispatch, &geo, &rd);
    GeoToRD(&direct, &geo, nullptr);
    EXPECT_EQ(viaDispatch.x, direct.x);
    EXPECT_EQ(viaDispatch.y, direct.y);
    ProjToGeo(&viaDispatch, &direct, &rd);
    // This call overwrites its own input, so the dispatch call above, which needs the same grid
    // point, has to come first.
    RDToGeo(&direct, &direct, nullptr);
    EXPECT_EQ(viaDispatch.x, direct.x);
    GeoToProj(&viaDispatch, &geo, &polar);
    GeoToPolarStereographic(&direct, &geo, &polar);
    EXPECT_EQ(viaDispatch.x, direct.x);
    EXPECT_EQ(viaDispatch.y, direct.y);
    // A reference that is no projection leaves the output alone.
    GeodeticRef geoRef;
    GeodeticRefInitGeo(&geoRef, Wgs84());
    // 7 and 8 are marks that no projection of this point would give; they must survive both calls.
    SDouble2 untouched{7, 8};
    GeoToProj(&untouched, &geo, &geoRef);
    ProjToGeo(&untouched, &geo, &geoRef);
    EXPECT_EQ(untouched.x, 7);
    EXPECT_EQ(untouched.y, 8);
}

TEST(RDGrid, OriginAndRoundTrips) {
    // 52 deg 09' 22.178" north, 5 deg 23' 15.5" east.
    const SDouble2 origin{0.9102967268932393, 0.0940320375215393};
    SDouble2 out;
    GeoToRD(&out, &origin, nullptr);
    EXPECT_EQ(out.x, 155000);
    EXPECT_EQ(out.y, 463000);
    const SDouble2 gridOrigin{155000, 463000};
    RDToGeo(&out, &gridOrigin, nullptr);
    EXPECT_EQ(out.x, origin.x);
    EXPECT_EQ(out.y, origin.y);
    // The exact projection of the origin is the grid origin (its northing was 463000.00046).
    GeoToRDExact(&out, &origin);
    EXPECT_EQ(out.x, 155000);
    EXPECT_EQ(out.y, 463000);
    // Next to it the projection goes on within a tenth of a millimetre (1e-9 rad is 6.4 mm north).
    const SDouble2 north{origin.x + 1e-9, origin.y};
    GeoToRDExact(&out, &north);
    EXPECT_NEAR(out.y, 463000.0064, 1e-4);
    RDToGeoExact(&out, &gridOrigin);
    EXPECT_EQ(out.x, origin.x);
    EXPECT_EQ(out.y, origin.y);
    // Both inverses return their forward's input well below a millimetre (1e-10 rad is 0.6 mm).
    for (SDouble2 geo : {SDouble2{0.89, 0.06}, SDouble2{0.93, 0.12}, SDouble2{0.9105, 0.0941}}) {
        SDouble2 rd, back;
        GeoToRD(&rd, &geo, nullptr);
        RDToGeo(&back, &rd, nullptr);
        // 2e-9 rad is about 13 mm on the ground, the allowance for the series pair. The exact pair
        // below gets 1e-11 rad, about 0.06 mm.
        EXPECT_NEAR(back.x, geo.x, 2e-9);
        GeoToRDExact(&rd, &geo);
        RDToGeoExact(&back, &rd);
        EXPECT_NEAR(back.x, geo.x, 1e-11);
        EXPECT_NEAR(back.y, geo.y, 1e-11);
    }
}

TEST(RDGrid, DistanceCorrectsForTheGridScale) {
    // The points lie symmetrically about x = 155000, so both ends have the same squared distance
    // from the origin, 3.4e7, and the same scale. The 10000 m on the grid become about 10000.919
    // m.
    const SDouble2 a{150000, 460000}, b{160000, 460000};
    EXPECT_EQ(RDCalcDistance(&a, &a), 0);
    // Both points lie sqrt(5000^2 + 3000^2) from the origin, where the scale is 0.9999081086.
    EXPECT_NEAR(RDCalcDistance(&a, &b), 10000 / (0.9999079 + 6.135e-15 * 3.4e7), 1e-6);
}

TEST(UtmZones, ZonesAndBands) {
    struct Case {
        double lat, lon;
        uint8_t zone;
        char16_t letter;
        int32_t error;
    };
    // Plain 6-degree zones would give 31 for (60, 5) and 32 for (75, 10); the exceptions of bands
    // V and X make them 32 and 33. Longitude 180 wraps to zone 1 like -180. Band X is accepted up
    // to, but not including, 85 degrees, and a NaN latitude must end in the error case.
    for (const Case& c : {Case{52.1, 4.9, 31, u'U', 0}, Case{60, 5, 32, u'V', 0}, Case{75, 10, 33, u'X', 0},
                          Case{-80.5, 0, 0, 0, 0x90001}, Case{84.9, 0, 31, u'X', 0}, Case{85.0, 0, 0, 0, 0x90001},
                          Case{10, 180, 1, u'P', 0}, Case{10, -180, 1, u'P', 0}, Case{-79.9, -1, 30, u'C', 0},
                          Case{NAN, 0, 0, 0, 0x90001}}) {
        const SDouble2 geo{c.lat * kProjectionDeg, c.lon * kProjectionDeg};
        // Starting values that no case expects, so a result left unwritten shows up. On error the
        // zone and the letter must be set to 0, and on success the error must be cleared.
        uint8_t zone = 99;
        char16_t letter = u'?';
        int32_t error = -1;
        UTMGeoToZone(&zone, &letter, &geo, &error);
        EXPECT_EQ(zone, c.zone) << c.lat << " " << c.lon;
        EXPECT_EQ(letter, c.letter) << c.lat << " " << c.lon;
        EXPECT_EQ(error, c.error) << c.lat << " " << c.lon;
    }
}

TEST(UtmZones, ListsCentresAndFalseNorthing) {
    const uint8_t* numbers;
    int32_t count;
    UTMGetZoneNumbers(&numbers, &count, u'X');
    // Band X lacks zones 32, 34 and 36, which leaves 57 of the 60.
    ASSERT_EQ(count, 57);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_TRUE(numbers[i] != 32 && numbers[i] != 34 && numbers[i] != 36);
    UTMGetZoneNumbers(&numbers, &count, u'C');
    EXPECT_EQ(count, 60);
    EXPECT_EQ(std::u16string(UTMGetZoneLetters()), u"CDEFGHJKLMNPQRSTUVWX");
    SDouble2 geo;
    // Band U spans 48 to 56 degrees and zone 31 spans 0 to 6, so the centre is (52, 3). Band X is
    // 12 degrees high, 72 to 84, which puts its centre at 78.
    UTMZoneToGeo(&geo, 31, u'U');
    EXPECT_DOUBLE_EQ(geo.x, 52 * kProjectionDeg);
    EXPECT_DOUBLE_EQ(geo.y, 3 * kProjectionDeg);
    UTMZoneToGeo(&geo, 1, u'X');
    EXPECT_DOUBLE_EQ(geo.x, 78 * kProjectionDeg);
    // O is not a band letter, being left out like I; the latitude then comes back as -99 degrees,
    // outside the possible range.
    UTMZoneToGeo(&geo, 1, u'O');
    EXPECT_DOUBLE_EQ(geo.x, -99 * kProjectionDeg);
    // For M the easting is 500000 - 1000 and the northing 10000000 - 2000. For N, the first
    // northern band, no false northing is added and the -2000 stays negative.
    const SDouble2 tm{-1000, -2000};
    SDouble2 utm, back;
    TransverseMercatorToUTM(&utm, u'M', &tm);
    EXPECT_EQ(utm.x, 499000);
    EXPECT_EQ(utm.y, 9998000);
    TransverseMercatorToUTM(&utm, u'N', &tm);
    EXPECT_EQ(utm.y, -2000);
    // The letter alone decides, not the sign of the northing: utm.y is still -2000 from the N
    // case, and M takes off another 10000000.
    UTMToTransverseMercator(&back, u'M', &utm);
    EXPECT_EQ(back.y, -10002000);
}

} // namespace
