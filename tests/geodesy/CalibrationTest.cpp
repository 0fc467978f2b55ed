// Chart calibration: validation, the two- and three-point fits and the conversions.
#include "geodesy/Calibration.h"
#include "geodesy/GeodeticRef.h"
#include "geodesy/Geodetics.h"
#include "support/StartedLibrary.h"

#include "korvanel/foundation/Errors.h"

#include <cmath>

namespace {

class Calibration : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        GeodeticRefInitMercator(&mercator, 0, GeodeticsWGS84Datum());
        calibration = new CGeodeticCalibration;
    }
    void TearDown() override {
        delete calibration;
        StartedLibrary::TearDown();
    }
    GeodeticRef mercator;
    CGeodeticCalibration* calibration = nullptr;
};

TEST_F(Calibration, TwoPointWorkedExample) {
    const SDouble2 p1{0, 0}, p2{100, 100}, q1{1000, 5000}, q2{2000, 4000};
    int32_t error = -1;
    EXPECT_EQ(calibration->SetCalibration2(&p1, &p2, &q1, &q2, 200, 200, &mercator, &error), 0);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(calibration->GetStatus(), 0);
    EXPECT_EQ(calibration->GetScale()->x, 0.1);
    EXPECT_EQ(calibration->GetScale()->y, 0.1);
    EXPECT_EQ(calibration->GetAngle(), 0);
    const SDouble2 q{1500, 4500};
    SDouble2 p, back;
    calibration->ProjToPixel(&p, &q);
    EXPECT_NEAR(p.x, 50, 1e-12);
    EXPECT_NEAR(p.y, 50, 1e-12);
    calibration->PixelToProj(&back, &p);
    EXPECT_NEAR(back.x, 1500, 1e-9);
    EXPECT_NEAR(back.y, 4500, 1e-9);
    // North is straight up everywhere on a Mercator chart.
    for (SDouble2 at : {SDouble2{0, 0}, SDouble2{150, 30}})
        EXPECT_NEAR(calibration->GetNorthAngle(&at), 0, 1e-9);
    StrW text(u"x");
    calibration->GetStatusText(&text);
    EXPECT_EQ(text.length, 0);
}

// Without a calibration there is no reference to find north in: 0, before any calibration and after
// one that failed, as for a null pixel.
TEST_F(Calibration, NorthIsZeroWhileUncalibrated) {
    const SDouble2 at{10, 20};
    EXPECT_EQ(calibration->GetNorthAngle(&at), 0);
    const SDouble2 p1{0, 0}, q1{1000, 5000};
    int32_t error = 0;
    calibration->SetCalibration2(&p1, &p1, &q1, &q1, 200, 200, &mercator, &error);
    ASSERT_NE(error, 0);
    EXPECT_EQ(calibration->GetNorthAngle(&at), 0);
    EXPECT_EQ(calibration->GetNorthAngle(nullptr), 0);
}

// A null point, or a reference without a datum, is refused before anything is taken: the fitted
// calibration stays as it was.
TEST_F(Calibration, ANullPointKeepsTheCalibration) {
    const SDouble2 p1{0, 0}, p2{100, 100}, q1{1000, 5000}, q2{2000, 4000};
    int32_t error = -1;
    calibration->SetCalibration2(&p1, &p2, &q1, &q2, 200, 200, &mercator, &error);
    ASSERT_EQ(error, 0);
    GeodeticRef noDatum = mercator;
    noDatum.datum = nullptr;
    calibration->SetCalibration2(&p1, &p2, &q1, &q2, 300, 300, &noDatum, &error);
    EXPECT_EQ(error, 0xc);
    calibration->SetCalibration3(&p1, &p2, nullptr, &q1, &q2, &q2, 300, 300, &mercator, &error);
    EXPECT_EQ(error, 0xc);
    EXPECT_EQ(calibration->GetStatus(), 0);
    EXPECT_EQ(calibration->GetPointCount(), 2);
    EXPECT_EQ(calibration->GetWidth(), 200);
    SDouble2 second{-1, -1};
    EXPECT_EQ(calibration->GetPixelPoints(nullptr, &second, nullptr), 2);
    EXPECT_EQ(second.x, 100);
}

TEST_F(Calibration, TwoPointValidation) {
    struct Case {
        SDouble2 p2, q2;
        int32_t width;
        int32_t error, weak;
    };
    const SDouble2 p1{0, 0}, q1{1000, 5000};
    for (const Case& c : {Case{{100, 100}, {2000, 4000}, 1000, 0, 1}, Case{{100, 100}, {2000, 4000}, 10000, 0x9002c, 0},
                          Case{{100, 100}, {2000, 6000}, 200, 0x9002f, 0}, Case{{0, 100}, {2000, 6000}, 200, 0x9002d, 0},
                          Case{{100, 100}, {500, 4000}, 200, 0x90030, 0}, Case{{100, 100}, {1000, 4000}, 200, 0x9002e, 0},
                          Case{{100, 100}, {2000, 4000}, 0, 0x90029, 0}}) {
        int32_t error = -1;
        EXPECT_EQ(ValidateCalibrationPoints2(&p1, &c.p2, &q1, &c.q2, c.width, 200, &mercator, &error), c.weak)
            << c.width << " " << c.q2.x << " " << c.q2.y;
        EXPECT_EQ(error, c.error) << c.width << " " << c.q2.x << " " << c.q2.y;
    }
    int32_t error = -1;
    GeodeticRef geo;
    GeodeticRefInitGeo(&geo, GeodeticsWGS84Datum());
    const SDouble2 p2{100, 100}, q2{2000, 4000};
    ValidateCalibrationPoints2(&p1, &p2, &q1, &q2, 200, 200, &geo, &error);
    EXPECT_EQ(error, 0x90000); // the reference is checked first
    // A rejected calibration keeps the points and its error as the status.
    EXPECT_EQ(calibration->SetCalibration2(&p1, &p2, &q1, &q2, 10000, 200, &mercator, &error), 0);
    EXPECT_EQ(calibration->GetStatus(), 0x9002c);
    EXPECT_EQ(calibration->GetWidth(), 10000);
}

TEST_F(Calibration, ThreePointAreaLimits) {
    const SDouble2 q1{0, 0}, q2{10, 0}, q3{0, 10};
    struct Case {
        double legs; // right triangle with two legs of this length in a 512 x 512 image
        int32_t error, weak;
    };
    // 1/512 of 512 x 512 is 512 pixels of area: legs of 32. 1/16 is 16384: legs of 181.02.
    for (const Case& c : {Case{32, 0, 1}, Case{31.9, 0x9002c, 0}, Case{182, 0, 0}, Case{181, 0, 1}}) {
        const SDouble2 p1{10, 10}, p2{10 + c.legs, 10}, p3{10, 10 + c.legs};
        int32_t error = -1;
        EXPECT_EQ(ValidateCalibrationPoints3(&p1, &p2, &p3, &q1, &q2, &q3, 512, 512, &mercator, &error), c.weak)
            << c.legs;
        EXPECT_EQ(error, c.error) << c.legs;
    }
    const SDouble2 p1{10, 10}, p2{100, 10};
    int32_t error = -1;
    ValidateCalibrationPoints3(&p1, &p2, &p1, &q1, &q2, &q3, 512, 512, &mercator, &error);
    EXPECT_EQ(error, 0x9002d);
    const SDouble2 p3{10, 100};
    ValidateCalibrationPoints3(&p1, &p2, &p3, &q1, &q2, &q1, 512, 512, &mercator, &error);
    EXPECT_EQ(error, 0x9002e);
}

TEST_F(Calibration, ThreePointFitRecoversARotatedUnequalScale) {
    const double theta = 0.3, sx = 0.02, sy = 0.025;
    const SDouble2 projOrigin{500000, 6000000};
    // Projected coordinates of a pixel by the model's inverse, with the pixel origin at (0, 0).
    auto toProj = [&](SDouble2 v) {
        return SDouble2{std::cos(theta) / sx * v.x + std::sin(theta) / sy * v.y + projOrigin.x,
                        std::sin(theta) / sx * v.x - std::cos(theta) / sy * v.y + projOrigin.y};
    };
    // The second triangle's centroid lies within a sixth of its shortest side of the y axis, so a
    // reflected triangle is used.
    const SDouble2 triangles[2][3] = {{{100, 100}, {900, 150}, {400, 700}}, {{-300, 100}, {300, 150}, {10, 700}}};
    for (const auto& P : triangles) {
        const SDouble2 Q[3] = {toProj(P[0]), toProj(P[1]), toProj(P[2])};
        int32_t error = -1;
        calibration->SetCalibration3(&P[0], &P[1], &P[2], &Q[0], &Q[1], &Q[2], 1000, 800, &mercator, &error);
        ASSERT_EQ(error, 0);
        EXPECT_NEAR(calibration->GetAngle(), theta, 1e-12);
        EXPECT_NEAR(calibration->GetScale()->x, sx, 1e-14);
        EXPECT_NEAR(calibration->GetScale()->y, sy, 1e-14);
        const SDouble2 somewhere{640, 230}, q = toProj(somewhere);
        SDouble2 p;
        calibration->ProjToPixel(&p, &q);
        EXPECT_NEAR(p.x, 640, 1e-6);
        EXPECT_NEAR(p.y, 230, 1e-6);
    }
}

TEST_F(Calibration, ResetStateAndGeometry) {
    EXPECT_EQ(calibration->GetStatus(), 0x90028);
    StrW text;
    calibration->GetStatusText(&text);
    const std::u16string expected = std::u16string(ErrorToStr(0x90028)) +
                                    u"\r\n\r\nCoordinate system: Geographic\r\nProjection: Unknown";
    EXPECT_EQ(std::u16string(text.chars), expected);
    int32_t error = -1;
    calibration->SetSize(1000, 800, &error);
    EXPECT_EQ(error, 0);
    SDouble2 p;
    calibration->GetCentre(&p);
    EXPECT_EQ(p.x, 499.5);
    EXPECT_EQ(p.y, 399.5);
    calibration->GetTopLeft(&p);
    EXPECT_EQ(p.x, -0.5);
    EXPECT_EQ(p.y, -0.5);
    calibration->GetBottomRight(&p);
    EXPECT_EQ(p.x, 999.5);
    calibration->SetSize(0, 10, &error);
    EXPECT_EQ(error, 0x90029);
    EXPECT_EQ(calibration->GetWidth(), 1000);
    EXPECT_EQ(calibration->GetHeight(), 800);
}

TEST_F(Calibration, GeographicConversionsAndPixelTransforms) {
    // A UTM zone 31 chart of 1 m pixels and the same chart on ED50: WGS 84 and ED50 positions differ
    // by about 100 m, so the two images' pixels for one place differ by the same.
    GeodeticRef utm, utmEd50;
    GeodeticRefInitTransverseMercator(&utm, 0.9996, 0, UTMZoneToLong0(31), GeodeticsWGS84Datum());
    int32_t error;
    GeodeticRefInitTransverseMercator(&utmEd50, 0.9996, 0, UTMZoneToLong0(31),
                                      GeodeticsGetGlobals()->GetDatums()->FindByCode(u"EUR-A", 1, &error));
    const SDouble2 p1{0, 0}, p2{1000, 1000}, q1{-100000, 5800000}, q2{-99000, 5799000};
    CGeodeticCalibration other;
    calibration->SetCalibration2(&p1, &p2, &q1, &q2, 1000, 1000, &utm, &error);
    ASSERT_EQ(error, 0);
    other.SetCalibration2(&p1, &p2, &q1, &q2, 1000, 1000, &utmEd50, &error);
    ASSERT_EQ(error, 0);
    const SDouble2 pixel{400, 600};
    SDouble2 geo, wgs84, back;
    calibration->PixelToGeo(&geo, &pixel);
    calibration->PixelToWGS84(&wgs84, &pixel);
    EXPECT_EQ(geo.x, wgs84.x); // on WGS 84 itself
    calibration->WGS84ToPixel(&back, &wgs84);
    // The transverse Mercator series and its inverse agree to well below a millimetre (a pixel is 1 m).
    EXPECT_NEAR(back.x, 400, 1e-3);
    EXPECT_NEAR(back.y, 600, 1e-3);
    SDouble2 there, same;
    PixTransformPixel(&same, calibration, &pixel, calibration);
    EXPECT_EQ(same.x, 400);
    EXPECT_EQ(same.y, 600);
    PixTransformPixel(&there, &other, &pixel, calibration);
    other.WGS84ToPixel(&back, &wgs84);
    EXPECT_NEAR(there.x, back.x, 1e-3);
    EXPECT_NEAR(there.y, back.y, 1e-3);
    EXPECT_GT(std::hypot(there.x - 400, there.y - 600), 50);
    // One pixel step is one grid metre: on the ground about 1 m, measured on the great-circle sphere,
    // whose radius differs from the ellipsoid's by a few parts per thousand at 52 degrees.
    const double size = calibration->GetPixelGroundSize(&pixel, &p2);
    EXPECT_NEAR(size, 1.0, 5e-3);
    EXPECT_GE(calibration->GetMaxPixelGroundSize(&pixel), size - 1e-9);
    EXPECT_TRUE(calibration->IsEqual(calibration));
    EXPECT_FALSE(calibration->IsEqual(&other));
    other.Assign(calibration);
    EXPECT_TRUE(other.IsEqual(calibration));
}

} // namespace
