// Chart calibrations and the datum finder driven through their C++ interfaces over libKorvanel.so.
#include "HostSupport.h"

#include "korvanel/Geodesy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives calibrations and a datum finder through C++ interface pointers taken from export handles.
// The fixture first builds a Mercator reference on the library's WGS 84 datum, which the
// calibration tests pass on with two pixel points and their projected counterparts. An interface
// pointer is a view of its handle's object, so deleting the handle ends both.
constexpr int32_t kUncalibrated = 0x90028;

class HostGeodesyInterface : public HostStartedTest {
protected:
    // The base set-up comes first because the datum pointer is null until the library has started.
    void SetUp() override {
        HostStartedTest::SetUp();
        SGeodeticDatum* wgs84 = nullptr;
        GeodeticsGetGlobals(nullptr, nullptr, &wgs84, nullptr, nullptr);
        ASSERT_NE(wgs84, nullptr);
        GeodeticRefInitMercator(&ref, 0.1, wgs84);
    }
    GeodeticRef ref{};
};

TEST_F(HostGeodesyInterface, CalibrationThroughTheInterface) {
    KvGeodeticCalibration* handle = GeodeticCalibrationCreate();
    ASSERT_NE(handle, nullptr);
    IGeodeticCalibration* cal = KvInterfaceOf<IGeodeticCalibration>(handle);
    EXPECT_EQ(cal->GetStatus(), kUncalibrated);

    // North up, 10 metres a pixel: pixel rows grow southwards.
    const SDouble2 pixel1 = {0, 0}, pixel2 = {100, 100};
    const SDouble2 proj1 = {0, 1000}, proj2 = {1000, 0};
    int32_t error = -1;
    EXPECT_EQ(cal->SetCalibration2(&pixel1, &pixel2, &proj1, &proj2, 200, 150, &ref, &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(cal->GetStatus(), 0);
    EXPECT_EQ(cal->GetPointCount(), 2);
    EXPECT_EQ(cal->GetWidth(), 200);
    EXPECT_EQ(cal->GetHeight(), 150);
    EXPECT_NEAR(cal->GetAngle(), 0, 1e-12);
    EXPECT_EQ(cal->GetGeodeticRef()->projection, kProjectionMercator);

    const SDouble2 pixel = {50, 25};
    SDouble2 proj, back, geo;
    // The scale is 10 a pixel on both axes: x = 50 * 10 = 500 and y = 1000 - 25 * 10 = 750.
    cal->PixelToProj(&proj, &pixel);
    EXPECT_NEAR(proj.x, 500, 1e-9);
    EXPECT_NEAR(proj.y, 750, 1e-9);
    cal->ProjToPixel(&back, &proj);
    EXPECT_NEAR(back.x, pixel.x, 1e-9);
    EXPECT_NEAR(back.y, pixel.y, 1e-9);
    cal->PixelToGeo(&geo, &pixel);
    cal->GeoToPixel(&back, &geo);
    // This round trip also passes through the projection and its inverse, hence a wider tolerance
    // than for the linear mapping above.
    EXPECT_NEAR(back.x, pixel.x, 1e-6);
    EXPECT_NEAR(back.y, pixel.y, 1e-6);

    double rect[4];
    cal->GetPixelRect(rect);
    // Whole numbers are pixel centres, so the edges lie half a pixel out: 200 columns run from
    // -0.5 to 199.5 and 150 rows from -0.5 to 149.5.
    EXPECT_EQ(rect[2], 199.5);
    EXPECT_EQ(rect[3], 149.5);
    SDouble2 corner;
    cal->GetTopRight(&corner);
    EXPECT_EQ(corner.x, 199.5);
    EXPECT_EQ(corner.y, -0.5);

    // A copy equals its source until the source is reset.
    KvGeodeticCalibration* copyHandle = GeodeticCalibrationCreate();
    ASSERT_NE(copyHandle, nullptr);
    IGeodeticCalibration* copy = KvInterfaceOf<IGeodeticCalibration>(copyHandle);
    EXPECT_FALSE(copy->IsEqual(cal));
    copy->Assign(cal);
    EXPECT_TRUE(copy->IsEqual(cal));
    // If the copy shared the source's state, the two would still compare equal after this.
    cal->Reset();
    EXPECT_EQ(cal->GetStatus(), kUncalibrated);
    EXPECT_FALSE(copy->IsEqual(cal));

    StrW* text = StrWCreate(nullptr, 0);
    cal->GetStatusText(text);
    EXPECT_GT(text->length, 0);
    StrWDelete(text);

    ObjectDelete(reinterpret_cast<KvObject*>(copyHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

TEST_F(HostGeodesyInterface, MirroredPointsAreRefused) {
    KvGeodeticCalibration* handle = GeodeticCalibrationCreate();
    ASSERT_NE(handle, nullptr);
    IGeodeticCalibration* cal = KvInterfaceOf<IGeodeticCalibration>(handle);
    const SDouble2 pixel1 = {0, 0}, pixel2 = {100, 100};
    const SDouble2 proj1 = {1000, 1000}, proj2 = {0, 0}; // east to the left
    // Starts at 0 so that a nonzero value can only come from the call.
    int32_t error = 0;
    cal->SetCalibration2(&pixel1, &pixel2, &proj1, &proj2, 200, 150, &ref, &error);
    EXPECT_NE(error, 0);
    EXPECT_NE(cal->GetStatus(), 0);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

TEST_F(HostGeodesyInterface, DatumFinderThroughTheInterface) {
    KvGeodeticDatumFinder* handle = GeodeticDatumFinderCreate(1);
    ASSERT_NE(handle, nullptr);
    IGeodeticDatumFinder* finder = KvInterfaceOf<IGeodeticDatumFinder>(handle);
    EXPECT_EQ(finder->GetCount(), 0);
    StrW query{6, const_cast<char16_t*>(u"wgs 84")};
    EXPECT_TRUE(finder->Find(&query));
    ASSERT_EQ(finder->GetCount(), 2);
    EXPECT_EQ(std::u16string(finder->GetResult(0)->datum->code), u"WGE");
    StrW nothing{5, const_cast<char16_t*>(u"qqqzz")};
    // A search without a match also drops the two results of the search before.
    EXPECT_FALSE(finder->Find(&nothing));
    EXPECT_EQ(finder->GetCount(), 0);
    ObjectDelete(reinterpret_cast<KvObject*>(handle));
}

} // namespace
