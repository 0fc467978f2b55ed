// The magnetic field model: epoch choice by date, the polar cap, and the published WMM2010 test
// values.
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"
#include "geodesy/MagneticField.h"
#include "support/StartedLibrary.h"

#include <cmath>

namespace {

constexpr double kMagneticFieldDeg = M_PI / 180;
constexpr double kDay2010 = 40179;

class MagneticField : public StartedLibrary {
protected:
    // Declination in degrees at a geodetic position (WGS 84), from the field in the global frame
    // projected on the local north and east axes (the published values are geodetic).
    double Declination(double date, double latDeg, double lonDeg, double height) {
        const SDouble3 geo{latDeg * kMagneticFieldDeg, lonDeg * kMagneticFieldDeg, height};
        SDouble3 g;
        GeoToGlobal3(&g, &geo, GeodeticsWGS84Ellipsoid());
        const double position[3] = {g.x, g.y, g.z};
        float field[3];
        GeoMagneticField(date, position, field);
        SDouble4x4 frame;
        GeodeticMatrixHorToGlb(&geo, GeodeticsWGS84Ellipsoid(), &frame);
        auto along = [&](int row) {
            return field[0] * frame.m[row][0] + field[1] * frame.m[row][1] + field[2] * frame.m[row][2];
        };
        return std::atan2(along(1), along(0)) / kMagneticFieldDeg;
    }
};

TEST(MagneticTables, FirstRowsMatchThePublishedSets) {
    struct Case {
        const SMagneticCoefficient* table;
        float g10, gDot10, g11, h11, gDot11, hDot11, g20, gDot20;
    };
    for (const Case& c : {Case{kWMM2000, -29616.0f, 14.7f, -1722.7f, 5194.5f, 11.1f, -20.4f, -2266.7f, -13.6f},
                          Case{kWMM2005, -29556.8f, 8.0f, -1671.7f, 5079.8f, 10.6f, -20.9f, -2340.6f, -15.1f},
                          Case{kWMM2010, -29496.6f, 11.6f, -1586.3f, 4944.4f, 16.5f, -25.9f, -2396.6f, -12.1f}}) {
        EXPECT_EQ(c.table[0].g, c.g10);
        EXPECT_EQ(c.table[0].gDot, c.gDot10);
        EXPECT_EQ(c.table[1].g, c.g11);
        EXPECT_EQ(c.table[1].h, c.h11);
        EXPECT_EQ(c.table[1].gDot, c.gDot11);
        EXPECT_EQ(c.table[1].hDot, c.hDot11);
        EXPECT_EQ(c.table[2].g, c.g20);
        EXPECT_EQ(c.table[2].gDot, c.gDot20);
        EXPECT_EQ(c.table[89].n, 12);
        EXPECT_EQ(c.table[89].m, 12);
    }
}

TEST_F(MagneticField, EpochAndYearsByDate) {
    struct Case {
        double date;
        int set;
        float years;
    };
    const double yearOf2005 = 0.002738225629791895, yearOf2000 = 0.002736726874657909;
    for (const Case& c : {Case{40179.0, 2, 0}, Case{40178.9, 1, float((40178.9 - 38353) * yearOf2005)},
                          Case{38352.0, 0, float(1826 * yearOf2000)}, Case{36312.0, 0, 0}, Case{42736.0, 2, 6.0f},
                          Case{42370.0, 2, float(2191 * yearOf2005)}}) {
        float years = -1;
        SMagneticModelSet* set = GeoMagneticModelForDate(c.date, &years);
        EXPECT_EQ(set, MagneticModelTables[c.set]) << c.date;
        EXPECT_FLOAT_EQ(years, c.years) << c.date;
    }
    float years;
    GeoMagneticModelForDate(42370.0, &years);
    EXPECT_NEAR(years, 5.99945f, 1e-5f);
    GeoMagneticModelForDate(38352.0, &years);
    EXPECT_NEAR(years, 4.9973f, 1e-4f);
}

TEST_F(MagneticField, Wmm2010TestValues) {
    // The WMM2010 report's test values (NOAA technical report "The US/UK World Magnetic Model for
    // 2010-2015", table of test values): date, height km, latitude, longitude and the declination in
    // degrees, published to 0.01 degree.
    struct Case {
        double year, heightKm, lat, lon, declination;
    };
    const Case cases[] = {
        {2010.0, 0, 80, 0, -6.13},    {2010.0, 0, 0, 120, 0.97},    {2010.0, 0, -80, 240, 70.21},
        {2010.0, 100, 80, 0, -6.57},  {2010.0, 100, 0, 120, 0.94},  {2010.0, 100, -80, 240, 69.62},
        {2012.5, 0, 80, 0, -5.21},    {2012.5, 0, 0, 120, 0.88},    {2012.5, 0, -80, 240, 70.04},
        {2012.5, 100, 80, 0, -5.63},  {2012.5, 100, 0, 120, 0.86},  {2012.5, 100, -80, 240, 69.45},
    };
    for (const Case& c : cases) {
        // 2012.5 is half a model year of 365.2 days after the epoch.
        const double date = kDay2010 + (c.year - 2010.0) * 365.2;
        EXPECT_NEAR(Declination(date, c.lat, c.lon, c.heightKm * 1000), c.declination, 0.01) << c.year << " " << c.heightKm << " " << c.lat << " " << c.lon;
    }
}

TEST_F(MagneticField, PolarAxisIsTheMeanOfTwoCapEvaluations) {
    const double position[3] = {0, 0, 6356752.3142};
    float onAxis[3];
    GeoMagneticField(kDay2010, position, onAxis);
    // The cap's edge at longitudes 0 and 180 degrees, at the same radius.
    const float r = 6356752.3142f, s = 0.0017453284235671163f, c = 0.9999984502792358f;
    const double at0[3] = {r * s, 0, r * c}, at180[3] = {-r * s, 0, r * c};
    float g1[3], g2[3];
    GeoMagneticField(kDay2010, at0, g1);
    GeoMagneticField(kDay2010, at180, g2);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(onAxis[k], (g1[k] + g2[k]) / 2, 1e-9f) << k;
    const double centre[3] = {0, 0, 0};
    float none[3] = {1, 1, 1};
    GeoMagneticField(kDay2010, centre, none);
    EXPECT_EQ(none[0], 0.0f);
}

} // namespace
