// The geodesy exports through libKorvanel.so, as a host calls them.
#include "HostSupport.h"

#include <gtest/gtest.h>

// Calls the geodesy exports as bare functions: two routines of C linkage report success by a
// nonzero result, and objects come back as handles that the caller releases through ObjectDelete.
// The last test runs without the started-library fixture.
extern "C" int CHostGeodesy(void);
extern "C" int CHostCharts(void);

namespace {

class GeodesyHost : public HostStartedTest {};

TEST_F(GeodesyHost, CallerWrittenInC) {
    EXPECT_TRUE(CHostGeodesy());
    EXPECT_TRUE(CHostCharts());
}

TEST_F(GeodesyHost, CalibrationObjectCrossesAsAHandle) {
    KvGeodeticCalibration* a = GeodeticCalibrationCreate();
    ASSERT_NE(a, nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(a));
}

TEST_F(GeodesyHost, DatumFinderThroughItsHandle) {
    KvGeodeticDatumFinder* finder = GeodeticDatumFinderCreate(1);
    ASSERT_NE(finder, nullptr);
    // The length counts UTF-16 units without a terminator. The struct borrows the literal, so it
    // is not passed to StrWDelete.
    StrW query{6, const_cast<char16_t*>(u"wgs 84")};
    EXPECT_TRUE(GeodeticDatumFinderFind(finder, &query));
    ASSERT_EQ(GeodeticDatumFinderGetCount(finder), 2);
    EXPECT_EQ(std::u16string(GeodeticDatumFinderGetResult(finder, 0)->datum->code), u"WGE");
    EXPECT_EQ(GeodeticDatumFinderGetResult(finder, 2), nullptr);
    ObjectDelete(reinterpret_cast<KvObject*>(finder));
}

TEST(GeodesyHostStopped, GlobalsAreNullOutsideTheStartedLibrary) {
    // Non-null starting values show that the call itself stores the nulls.
    KvGeodetics* g = reinterpret_cast<KvGeodetics*>(1);
    SGeodeticDatum* d = reinterpret_cast<SGeodeticDatum*>(1);
    GeodeticsGetGlobals(&g, nullptr, &d, nullptr, nullptr);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(d, nullptr);
}

} // namespace
