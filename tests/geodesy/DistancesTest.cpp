// Great-circle distances (beside GeographicLib's GeodSolve on the same sphere) and line distances
// and headings on the ellipsoid.
#include "geodesy/Geodetics.h"
#include "support/StartedLibrary.h"
#include "OracleTools.h"

#include <cmath>
#include <random>

namespace {

// Checks two families of distance functions: arcs on a sphere of radius kRadius, and straight
// lines between points on the WGS 84 ellipsoid. Sphere results are held against closed-form values
// and then against 3000 random pairs solved in one GeodSolve run. Line results are held against
// known headings and the chord between the global coordinates. Points are latitude, then
// longitude, in radians, so degrees pass through kDeg first.
constexpr double kDeg = M_PI / 180;
constexpr double kRadius = 6371007.181;

TEST(GreatCircle, SpecialDistances) {
    const SDouble2 p{0.3, 0.4}, antipode{-0.3, 0.4 - M_PI}, eastQuarter{0, M_PI / 2}, origin{0, 0};
    EXPECT_EQ(DistAlongGreatCircle(&p, &p), 0);
    EXPECT_EQ(DistAlongGreatCircle(&p, &antipode), 20015109.355797417);
    EXPECT_NEAR(DistAlongGreatCircle(&origin, &eastQuarter), M_PI * kRadius / 2, 1e-6);
    // 500 m (chord) and 2 km (arc cosine) both agree with the arc length well below a millimetre.
    for (double metres : {500.0, 2000.0}) {
        const SDouble2 q{metres / kRadius, 0};
        EXPECT_NEAR(DistAlongGreatCircle(&origin, &q), metres, 1e-4) << metres;
    }
    SDouble3 u;
    SDouble2 back;
    // The longitude lies beyond -pi/2, so the way back needs the quadrant: a single-argument
    // arctangent would give -2.5 + pi, about 0.64.
    const SDouble2 geo{0.9, -2.5};
    GreatCirclePointToGeo(&back, GeoToGreatCirclePoint(&u, &geo));
    EXPECT_NEAR(back.x, 0.9, 1e-15);
    EXPECT_NEAR(back.y, -2.5, 1e-15);
}

TEST(GreatCircleOracle, AgreesWithGeodSolveOnTheSphere) {
    // GeodSolve solves the geodesic on an ellipsoid of flattening 0, which is the sphere exactly.
    constexpr double kRelative = 1e-9;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180);
    std::vector<std::string> lines;
    std::vector<std::pair<SDouble2, SDouble2>> pairs;
    for (int i = 0; i < 3000; ++i) {
        const double a = lat(random), b = lon(random), c = lat(random), d = lon(random);
        char buffer[128];
        // 17 digits carry a double through text unchanged, so GeodSolve gets the same degrees that
        // are turned into radians for our side.
        std::snprintf(buffer, sizeof buffer, "%.17g %.17g %.17g %.17g", a, b, c, d);
        lines.push_back(buffer);
        pairs.push_back({{a * kDeg, b * kDeg}, {c * kDeg, d * kDeg}});
    }
    auto rows = oracle::Run("GeodSolve -i -e 6371007.181 0 -p 9", lines);
    ASSERT_EQ(rows.size(), pairs.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 3u);
        // An inverse solution prints two azimuths and then the distance, hence index 2.
        const double expected = rows[i][2];
        EXPECT_NEAR(DistAlongGreatCircle(&pairs[i].first, &pairs[i].second), expected, expected * kRelative)
            << lines[i];
    }
}

class LineDistance : public StartedLibrary {
protected:
    SGeodeticEllipsoid* Wgs84() { return GeodeticsWGS84Ellipsoid(); }
};

TEST_F(LineDistance, HeadingsAndChord) {
    struct Case {
        SDouble2 from, to;
        double heading, tolerance;
    };
    const double lat = 52 * kDeg;
    // Over one degree of longitude at latitude 52 the direction of north turns by sin(52) degree,
    // about 0.0138 rad. The line leaves half of that north of east: pi/2 - 0.0069 = 1.5639.
    for (const Case& c : {Case{{lat, 0}, {lat, 1 * kDeg}, 1.5639, 1e-4}, Case{{lat, 0}, {lat + 0.01, 0}, 0, 1e-12},
                          Case{{lat, 0}, {lat - 0.01, 0}, M_PI, 1e-12}, Case{{lat, 0}, {lat, 0}, 0, 0}}) {
        const double h = HeadingAlongLine(&c.from, &c.to, Wgs84());
        // South may come out as pi or as -pi, so only the size of the heading is compared.
        EXPECT_NEAR(std::fabs(h), c.heading, c.tolerance) << c.to.x << " " << c.to.y;
    }
    double distance, heading;
    const SDouble2 a{lat, 0}, b{lat, 1 * kDeg};
    DistAndHeadingAlongLine(&distance, &heading, &a, &b, Wgs84());
    SDouble3 ga, gb;
    GeoToGlobal2(&ga, &a, Wgs84());
    GeoToGlobal2(&gb, &b, Wgs84());
    EXPECT_NEAR(distance, std::hypot(ga.x - gb.x, ga.y - gb.y, ga.z - gb.z), 1e-6);
    EXPECT_LT(heading, M_PI / 2); // the chord cuts inside the parallel
}

} // namespace
