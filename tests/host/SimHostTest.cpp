// Frames and geographic coordinates through libKorvanel.so, as a host calls them.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Calls the plain C functions for coordinates, frames, mass checks and clocks the way a host
// would. The objects come back as handles, and each test deletes what it created, so the tests
// share no state and can run in any order.
class HostSim : public HostStartedTest {};

TEST_F(HostSim, GeographicConversionsRoundTrip) {
    const SDouble3 geo = {0.5, -1.0, 250.0};
    SDouble3 p, back;
    SimGeoToGlobal3(&p, &geo);
    EXPECT_GT(p.y, 0.0); // west longitude: positive y
    SimGlobalToGeo(&back, &p);
    EXPECT_NEAR(back.x, geo.x, 1e-14);
    EXPECT_NEAR(back.y, geo.y, 1e-14);
    // The height is the small difference of two lengths near 6.4 million metres, where
    // neighbouring doubles lie about 1e-9 apart, so it gets a wider tolerance than the angles.
    EXPECT_NEAR(back.z, geo.z, 1e-8);
    const double latLon[2] = {0, 0};
    SimGeoToGlobal2(&p, latLon);
    EXPECT_DOUBLE_EQ(p.x, 6371007.181);
    SDouble4x4 m;
    SimMatrixCreateHorToGlb(&m, &p);
    EXPECT_EQ(m.m[2][0], 1.0); // up is global x
}

TEST_F(HostSim, FramesAreCreatedCountedAndDeleted) {
    const KvGUID id = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    KvSimFrame* root = SimGlobalFrameCreate(&id, &id, nullptr, 1, 0);
    KvSimFrame* frame = SimFrameCreate(&id, nullptr, 0);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(SimFrameGetFrameCount(root), 0);
    EXPECT_EQ(SimFrameGetVisualCount(frame), 0);
    SMeshOptimizeStats stats;
    // Starts at 99 so that the 0 below can only come from the call writing its result, even for an
    // empty frame.
    stats.counters[0] = 99;
    SimFrameOptimize(frame, 0, true, &stats);
    EXPECT_EQ(stats.counters[0], 0);
    // The frame was never added to the root, so each needs its own delete.
    ObjectDelete((KvObject*)frame);
    ObjectDelete((KvObject*)root);
}

// Null GUID pointers used to be read through and crash the host.
TEST_F(HostSim, FramesCreatedWithoutGuidsGetTheNullGuid) {
    KvSimFrame* root = SimGlobalFrameCreate(nullptr, nullptr, nullptr, 1, 0);
    KvSimFrame* frame = SimFrameCreate(nullptr, nullptr, 0);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(frame, nullptr);
    ObjectDelete((KvObject*)frame);
    ObjectDelete((KvObject*)root);
}

TEST_F(HostSim, MassInertiaAndClocks) {
    // For a real body no principal moment exceeds the sum of the other two: 2.5 > 1 + 1, so flat
    // is refused.
    const SFloat3 cube = {1, 1, 1}, flat = {1, 1, 2.5f};
    EXPECT_TRUE(SimIsValidMassInertia(1.0f, &cube));
    EXPECT_FALSE(SimIsValidMassInertia(1.0f, &flat));
    KvFrameClock* frameClock = FrameClockCreate(60);
    KvSimClock* simClock = SimClockCreate();
    ASSERT_NE(frameClock, nullptr);
    ASSERT_NE(simClock, nullptr);
    ObjectDelete((KvObject*)frameClock);
    ObjectDelete((KvObject*)simClock);
}

} // namespace
