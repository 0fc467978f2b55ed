// The waypoint navigator (route, arrival, callbacks, cross-track sign, time to go) and the history ring.
#include "phys/BoatNavigator.h"

#include "foundation/maths/Matrix.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the waypoint navigator and the boat history one update at a time and checks the state and
// callbacks that result. For the navigator, Route loads the waypoints, Update moves the boat
// together with its horizontal frame, and a callback appends the active index to calls. The
// history tests feed positions with a speed or wind at a fixed step and look at the averaged
// entries that come out. Both fixtures empty their object while the library is still started.
class Navigator : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        MatrixIdentity_d4x4(horizontal); // the horizontal frame is the global one, the boat at its origin
        BoatNavigatorCreate(nav, &gps);
        // The index is read during the call, when the navigator has already moved on: arriving at
        // waypoint 0 records 1, and the end of the route records -1.
        nav.onWaypoint = [](void* context, SBoatNavigator* n) {
            static_cast<Navigator*>(context)->calls.push_back(n->activeIndex);
        };
        nav.onWaypointContext = this;
    }
    void TearDown() override {
        nav.waypoints.Clear();
        StartedLibrary::TearDown();
    }
    // The boat at `at`, the horizontal frame centred on it.
    void Update(SDouble3 at) {
        // Row 3 carries the translation, so a global point p becomes p - at: with the boat at (90,
        // 0, 0), the waypoint (100, 0, 0) lies at (10, 0, 0).
        horizontal.m[3][0] = -at.x;
        horizontal.m[3][1] = -at.y;
        horizontal.m[3][2] = -at.z;
        BoatNavigatorUpdate(nav, at, horizontal);
    }
    // Appends to what the list already holds, so a second route needs a Clear first. A test of a
    // later leg sets activeIndex after this call, which resets it.
    void Route(std::vector<SDouble3>& points, bool looping) {
        for (SDouble3& p : points)
            nav.waypoints.Add(&p);
        nav.looping = looping;
        nav.activeIndex = 0;
    }

    SBoatGPS gps;
    SBoatNavigator nav;
    SDouble4x4 horizontal;
    std::vector<int32_t> calls;
};

TEST_F(Navigator, RouteWithoutLoopingEndsAfterTheLastWaypoint) {
    std::vector<SDouble3> route = {{100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    Route(route, false);
    Update({0, 0, 0});
    EXPECT_EQ(nav.distance, 100.0f);
    EXPECT_EQ(nav.bearing, 0.0f);
    EXPECT_TRUE(calls.empty());
    // These three stops lie 10, 10 and 5 m from the waypoint active at the time, so each completes
    // a leg.
    Update({90, 0, 0});
    Update({100, 90, 0});
    Update({5, 100, 0});
    EXPECT_EQ(calls, (std::vector<int32_t>{1, 2, -1})) << "the last arrival calls once more";
    Update({5, 100, 0});
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_FALSE(nav.distanceValid || nav.bearingValid || nav.vmgValid || nav.timeToGoValid || nav.crossTrackValid);
    EXPECT_EQ(nav.distance, kNavigatorInvalid);
    SDouble3 start;
    EXPECT_FALSE(BoatNavigatorLegStart(nav, start));
}

TEST_F(Navigator, LoopingRouteStartsItsFirstLegAtTheLastWaypoint) {
    std::vector<SDouble3> route = {{100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    Route(route, true);
    nav.activeIndex = 2;
    Update({5, 100, 0});
    EXPECT_EQ(calls, (std::vector<int32_t>{0}));
    SDouble3 start;
    ASSERT_TRUE(BoatNavigatorLegStart(nav, start));
    EXPECT_EQ(start.x, 0.0);
    EXPECT_EQ(start.y, 100.0);
    // Without looping, the first leg starts where the boat was when it began.
    nav.looping = false;
    // With legStart at zero, the next update stores the boat's position there, and leg 0 no longer
    // starts at waypoint 2.
    nav.legStart = {0, 0, 0};
    Update({-50, -50, 0});
    ASSERT_TRUE(BoatNavigatorLegStart(nav, start));
    EXPECT_EQ(start.x, -50.0);
    EXPECT_EQ(start.y, -50.0);
}

TEST_F(Navigator, CrossTrackErrorSignFollowsTheSideOfTheLeg) {
    // Legs along +x at y = -10, 0 and +10: the boat lies on the +y side of the first.
    for (auto [y, expected] : {std::pair{-10.0, 10.0f}, std::pair{0.0, 0.0f}, std::pair{10.0, -10.0f}}) {
        std::vector<SDouble3> route = {{-100, y, 0}, {100, y, 0}};
        nav.waypoints.Clear();
        Route(route, false);
        // Index 1 makes waypoint 0 the start of the leg. The boat is about 100 m from the end, too
        // far to arrive and change legs.
        nav.activeIndex = 1;
        Update({0, 0, 0});
        ASSERT_TRUE(nav.crossTrackValid) << y;
        EXPECT_NEAR(nav.crossTrack, expected, 1e-4) << y;
    }
    // A leg of no length has no cross-track error.
    std::vector<SDouble3> route = {{100, 0, 0}, {100, 0, 0}};
    nav.waypoints.Clear();
    Route(route, false);
    nav.activeIndex = 1;
    Update({0, 0, 0});
    EXPECT_FALSE(nav.crossTrackValid);
}

TEST_F(Navigator, TimeToGoOnlyWhileClosingIn) {
    std::vector<SDouble3> route = {{0, 125, 0}};
    Route(route, false);
    gps.speedOverGround = 5;
    gps.velocityX = 3;
    gps.velocityY = 4; // 4 m/s towards the waypoint
    // Only the velocity along +y closes the distance: 4 of (3, 4), so (125 - 25) / 4 gives 25 s.
    Update({0, 0, 0});
    ASSERT_TRUE(nav.vmgValid && nav.timeToGoValid);
    EXPECT_FLOAT_EQ(nav.vmg, 4);
    EXPECT_FLOAT_EQ(nav.timeToGo, (125 - 25) / 4.0f);
    gps.velocityY = -4;
    Update({0, 0, 0});
    EXPECT_TRUE(nav.vmgValid);
    EXPECT_FALSE(nav.timeToGoValid);
    EXPECT_EQ(nav.timeToGo, kNavigatorInvalid);
    // The velocity stays at (3, -4), so the zero shows that the limit applies to speedOverGround.
    gps.speedOverGround = 0.005f;
    Update({0, 0, 0});
    EXPECT_EQ(nav.vmg, 0.0f) << "below 0.01 m/s the boat is not moving";
}

class History : public StartedLibrary {
protected:
    void TearDown() override {
        BoatHistoryDestroy(history);
        StartedLibrary::TearDown();
    }
    SBoatHistory history;
};

TEST_F(History, WindowsAverageAndRestartFromTheirLastSample) {
    SBoatLog log;
    BoatHistoryCreate(history, nullptr, &log);
    std::vector<SBoatHistoryEntry> entries;
    history.onEntry = [](void* context, SBoatHistoryEntry* e) {
        static_cast<std::vector<SBoatHistoryEntry>*>(context)->push_back(*e);
    };
    history.onEntryContext = &entries;
    const SSimStep step{0, 0.5f, 0.5f, 0.5f, 2.0f, 1, 0, false};
    // Four updates at 0.5 fill a window, so eight give two entries. Position and speed carry the
    // same number, hence 5.6 for both in the second.
    for (int i = 1; i <= 8; ++i) {
        log.speedX = float(i);
        BoatHistoryUpdate(history, {double(i), 0, 0}, step);
    }
    ASSERT_EQ(entries.size(), 2u);
    // Samples 1 2 3 4, the last replaced by the one before it (no overshoot): 9 / 4. The next window
    // starts from that sample: (3 + 5 + 6 + 7 + 7) / 5.
    EXPECT_FLOAT_EQ(entries[0].speedX, 2.25f);
    EXPECT_FLOAT_EQ(entries[1].speedX, 5.6f);
    EXPECT_DOUBLE_EQ(entries[1].position.x, 5.6);
    EXPECT_EQ(entries[0].windX, 0.0f) << "without a wind sensor the wind is 0";
    EXPECT_EQ(entries[0].windY, 0.0f);
}

TEST_F(History, TheRingKeepsTheNewestThousandEntries) {
    SBoatWindSensor wind;
    wind.windX = 7;
    BoatHistoryCreate(history, &wind, nullptr);
    int added = 0;
    history.onEntry = [](void* context, SBoatHistoryEntry*) { ++*static_cast<int*>(context); };
    history.onEntryContext = &added;
    const SSimStep step{0, 1.0f, 1.0f, 1.0f, 1.0f, 1, 0, false};
    // At a step of 1.0 two updates fill a window, so 2010 updates make 1005 entries, five more
    // than the ring holds.
    for (int i = 0; i < 2 * 1005; ++i)
        BoatHistoryUpdate(history, {double(i), 0, 0}, step);
    EXPECT_EQ(added, 1005);
    EXPECT_EQ(history.count, kBoatHistoryMaxEntries);
    double previous = -1;
    for (int32_t age = 0; age < history.count; ++age) {
        const SBoatHistoryEntry* e = BoatHistoryEntryAt(history, age);
        ASSERT_NE(e, nullptr);
        EXPECT_GT(e->position.x, previous) << "oldest first";
        previous = e->position.x;
        EXPECT_EQ(e->windX, 7.0f);
    }
    EXPECT_EQ(BoatHistoryEntryAt(history, history.count), nullptr);
    // Entry 5 averages 6, 8 and 8, about 7.3; entry 6 averages 8, 10 and 10, about 9.3. The limit
    // of 9 lies between them.
    EXPECT_GT(BoatHistoryEntryAt(history, 0)->position.x, 9.0) << "the oldest five are gone";
}

} // namespace
