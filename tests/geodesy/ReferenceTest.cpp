// Geodetic references: initialisers, comparisons, validation, global and horizontal coordinates
// and datum transforms.
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"
#include "support/Datums.h"
#include "support/StartedLibrary.h"

#include <cmath>

namespace {

// Checks the geodesy layer on rows of the datum catalogue, with Wgs84() lending the WGE row's
// ellipsoid to the coordinate tests. Geographic vectors hold latitude in x and longitude in y,
// both in radians, and height in metres in z. Conversions are tested against known positions as
// well as by round trips, since a round trip alone hides an error that both directions share. The
// comparison and validation tests first fill a reference with an initialiser, then ask whether it
// equals another or which error code it gets.
class Reference : public StartedLibrary {
protected:
    SGeodeticEllipsoid* Wgs84() { return CatalogueDatum(u"WGE")->ellipsoid; }
};

TEST_F(Reference, GlobalCoordinatesOfKeyPositions) {
    struct Case {
        SDouble2 geo;
        SDouble3 global;
    };
    const double b = Wgs84()->b;
    // Longitude pi/2 lands on negative y, so the global y axis runs opposite to the usual
    // earth-centred frame. At the pole cos(pi/2) leaves about 4e-10 m in x, well inside the 1e-8
    // tolerance.
    for (const Case& c : {Case{{0, 0}, {6378137, 0, 0}}, Case{{0, M_PI / 2}, {0, -6378137, 0}},
                          Case{{M_PI / 2, 0}, {0, 0, b}}}) {
        SDouble3 out;
        GeoToGlobal2(&out, &c.geo, Wgs84());
        EXPECT_NEAR(out.x, c.global.x, 1e-8);
        EXPECT_NEAR(out.y, c.global.y, 1e-8);
        EXPECT_NEAR(out.z, c.global.z, 1e-8);
    }
}

TEST_F(Reference, GlobalToGeoInvertsGeoToGlobal) {
    // On the polar axis x and y are both zero and fix no longitude; the inverse must still return
    // exactly pi/2 and 0 there, not NaN.
    const SDouble3 polar{0, 0, 6356752.3142 + 12};
    SDouble3 out;
    GlobalToGeo(&out, &polar, Wgs84());
    EXPECT_EQ(out.x, M_PI / 2);
    EXPECT_EQ(out.y, 0);
    EXPECT_NEAR(out.z, 12, 1e-3);
    for (SDouble3 geo : {SDouble3{0.9, -0.2, 100}, SDouble3{-1.2, 2.9, -50}, SDouble3{0.0001, 3.1, 8000}}) {
        SDouble3 g;
        GeoToGlobal3(&g, &geo, Wgs84());
        GlobalToGeo(&out, &g, Wgs84());
        EXPECT_NEAR(out.x, geo.x, 1e-10);
        EXPECT_NEAR(out.y, geo.y, 1e-12);
        EXPECT_NEAR(out.z, geo.z, 1e-3);
    }
}

TEST_F(Reference, HorizontalFrameHasNorthEastUp) {
    GeodeticRef ref;
    const SDouble3 origin{0.9, 0.1, 20};
    GeodeticRefInitHorizontal(&ref, &origin, CatalogueDatum(u"WGE"));
    // Positions are row vectors: row 2 of the matrix is the up axis and row 3 the translation.
    // That is why the origin's global position is read from m[3].
    const SDouble4x4& m = GeodeticRefHorToGlb(ref);
    // Up is the ellipsoid normal, and the origin maps to its global position.
    SDouble3 g;
    GeoToGlobal3(&g, &origin, Wgs84());
    EXPECT_NEAR(m.m[3][0], g.x, 1e-6);
    EXPECT_NEAR(m.m[3][2], g.z, 1e-6);
    EXPECT_NEAR(m.m[2][2], std::sin(0.9), 1e-15);
    const SDouble4x4& inv = GeodeticRefGlbToHor(ref);
    // Applies the inverse to (g, 1) and takes the third column. The origin's own 20 m are part of
    // the frame, so its up coordinate is 0, not 20.
    double up = g.x * inv.m[0][2] + g.y * inv.m[1][2] + g.z * inv.m[2][2] + inv.m[3][2];
    EXPECT_NEAR(up, 0, 1e-6);
}

TEST_F(Reference, DatumTransformsBetweenIdentityRowsCopyThePosition) {
    const SDouble2 in{0.5, 0.6};
    SDouble3 out{9, 9, 9};
    GeodeticDatumTransform2(&out, CatalogueDatum(u"KGS"), &in, CatalogueDatum(u"WGE"));
    EXPECT_EQ(out.x, 0.5);
    EXPECT_EQ(out.y, 0.6);
    EXPECT_EQ(out.z, 0.0);
    // A row to itself and back: both matrices applied.
    SDouble3 there, back;
    GeodeticDatumTransform2(&there, CatalogueDatum(u"WGE"), &in, CatalogueDatum(u"MGI"));
    const SDouble2 mid{there.x, there.y};
    // Passes the height in there.z along as well, because the first shift changes it; starting
    // again from height 0 would not lead back to the same point.
    GeodeticDatumTransform3(&back, CatalogueDatum(u"MGI"), &there, CatalogueDatum(u"WGE"));
    EXPECT_NEAR(back.x, 0.5, 1e-11);
    EXPECT_NEAR(back.y, 0.6, 1e-11);
    EXPECT_NEAR(back.z, 0, 1e-4);
    EXPECT_GT(std::fabs(mid.x - 0.5), 1e-6); // the row moved the position
}

TEST_F(Reference, Comparisons) {
    GeodeticRef rd1, rd2, m1, m2, geo, glb;
    GeodeticRefInitRD(&rd1);
    GeodeticRefInitRD(&rd2);
    GeodeticRefInitMercator(&m1, 0.1, CatalogueDatum(u"WGE"));
    GeodeticRefInitMercator(&m2, 0.2, CatalogueDatum(u"WGE"));
    GeodeticRefInitGeo(&geo, CatalogueDatum(u"WGE"));
    GeodeticRefInitGlobal(&glb, CatalogueDatum(u"WGE"));
    EXPECT_TRUE(GeodeticRefIsEqualExceptDatum(&rd1, &rd2));
    EXPECT_TRUE(GeodeticRefIsEqual(&rd1, &rd2));
    EXPECT_FALSE(GeodeticRefIsEqualExceptDatum(&m1, &m2));
    EXPECT_FALSE(GeodeticRefIsEqualExceptDatum(&geo, &glb));
    // NaN differs from itself, so two references built from the same NaN argument must not compare
    // equal.
    GeodeticRef nan1, nan2;
    GeodeticRefInitMercator(&nan1, NAN, CatalogueDatum(u"WGE"));
    GeodeticRefInitMercator(&nan2, NAN, CatalogueDatum(u"WGE"));
    EXPECT_FALSE(GeodeticRefIsEqualExceptDatum(&nan1, &nan2));
    GeodeticRef a, b;
    GeodeticRefInitMercator(&a, 0.1, CatalogueDatum(u"NAR-A"));
    GeodeticRefInitMercator(&b, 0.1, CatalogueDatum(u"WGE"));
    // NAR-A and WGE are different rows with the same parameters, which separates the identity
    // comparison from the one by parameters.
    EXPECT_FALSE(GeodeticRefIsEqual(&a, &b));
    EXPECT_TRUE(GeodeticRefIsEqualParams(&a, &b));
    EXPECT_TRUE(GeodeticDatumIsEqualParams(CatalogueDatum(u"NAR-A"), CatalogueDatum(u"WGE")));
    EXPECT_FALSE(GeodeticDatumIsEqualParams(CatalogueDatum(u"NAR-E"), CatalogueDatum(u"WGE")));
}

TEST_F(Reference, Validation) {
    struct Case {
        double k0, long0;
        int32_t error;
    };
    // Both ends of the longitude range, -2 pi and 2 pi, are accepted, and 1e-9 beyond is refused.
    for (const Case& c : {Case{0.0005, 0, 0x90020}, Case{0.9996, 2 * M_PI, 0}, Case{0.9996, 2 * M_PI + 1e-9, 0x90022},
                          Case{1000, -2 * M_PI, 0}}) {
        GeodeticRef tm;
        GeodeticRefInitTransverseMercator(&tm, c.k0, 0, c.long0, CatalogueDatum(u"WGE"));
        int32_t error = -1;
        GeodeticRefValidate(&tm, &error);
        EXPECT_EQ(error, c.error) << c.k0 << " " << c.long0;
    }
    int32_t error = -1;
    GeodeticRef rd;
    GeodeticRefInitRD(&rd);
    GeodeticRefValidate(&rd, &error);
    EXPECT_EQ(error, 0);
    rd.datum = CatalogueDatum(u"RD");
    GeodeticRefValidate(&rd, &error);
    EXPECT_EQ(error, 0x90015);
    GeodeticRef geo;
    GeodeticRefInitGeo(&geo, CatalogueDatum(u"WGE"));
    GeodeticRefValidate(&geo, &error);
    EXPECT_EQ(error, 0x90000);
    GeodeticRef lcc;
    GeodeticRefInitLambertConformalConic(&lcc, 0.5, 4, 9, 0, CatalogueDatum(u"WGE"));
    GeodeticRefValidate(&lcc, &error);
    EXPECT_EQ(error, 0x90024); // Lat2 is checked before Lat0
    // The two bad latitudes are still set, so getting 0x9001e shows that the projection number is
    // checked before them.
    lcc.projection = 12;
    GeodeticRefValidate(&lcc, &error);
    EXPECT_EQ(error, 0x9001e);
    // Works on a copy, because changing the code through the pointer would alter the catalogue row
    // that other tests use.
    SGeodeticDatum unknown = *CatalogueDatum(u"WGE");
    unknown.code = u"";
    GeodeticRef m;
    GeodeticRefInitMercator(&m, 0, &unknown);
    GeodeticRefValidate(&m, &error);
    EXPECT_EQ(error, 0x90015);
    EXPECT_EQ(std::u16string(GeodeticProjectionName(6)), u"Oblique Stereographic");
    EXPECT_EQ(std::u16string(GeodeticProjectionName(9)), u"Invalid");
}

} // namespace
