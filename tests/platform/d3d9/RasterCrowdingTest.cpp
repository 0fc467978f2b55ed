// When the raster pool counts a crowded machine as freed again.
#include "platform/d3d9/SoftRasterCrowding.h"

#include <gtest/gtest.h>

namespace {

using d3d9::CrowdingJudge;
using Clock = CrowdingJudge::Clock;
using std::chrono::milliseconds;

// Looks 20 ms apart, as the pool takes them; each returns the judgement and becomes the last one.
struct Looks {
    CrowdingJudge judge;
    Clock::time_point now{};
    bool crowded = false;
    bool Look(bool found) {
        now += milliseconds(20);
        crowded = judge.Look(found, crowded, now);
        return crowded;
    }
    // Free looks until the machine counts as freed; how many it took.
    uint32_t FreeLooksUntilFreed() {
        uint32_t looks = 0;
        while (Look(false))
            ++looks;
        return looks + 1;
    }
};

TEST(RasterCrowding, ACrowdedMachineIsFreedAfterFourFreeLooksInARow) {
    Looks l;
    EXPECT_FALSE(l.Look(false));
    EXPECT_TRUE(l.Look(true));
    EXPECT_TRUE(l.Look(false));
    EXPECT_TRUE(l.Look(false));
    EXPECT_TRUE(l.Look(true)); // a crowded look starts the count again
    EXPECT_EQ(l.FreeLooksUntilFreed(), 4u);
    EXPECT_FALSE(l.Look(false));
}

TEST(RasterCrowding, ALoadThatStaysNeedsLongerFreeSpellsUpToASecond) {
    Looks l;
    l.Look(true);
    const uint32_t expected[] = {4, 8, 16, 32, 64, 64};
    for (uint32_t looks : expected) {
        EXPECT_EQ(l.FreeLooksUntilFreed(), looks);
        // Found crowded again two frames after being counted freed.
        l.Look(false);
        EXPECT_TRUE(l.Look(true));
    }
}

TEST(RasterCrowding, AMachineFreeForASecondIsFreedSoonAgain) {
    Looks l;
    l.Look(true);
    l.FreeLooksUntilFreed();
    l.Look(true);
    EXPECT_EQ(l.FreeLooksUntilFreed(), 8u);
    for (int i = 0; i < 50; ++i)
        ASSERT_FALSE(l.Look(false));
    EXPECT_TRUE(l.Look(true));
    EXPECT_EQ(l.FreeLooksUntilFreed(), 4u);
}

} // namespace

TEST(RasterCrowding, AFreeLookCountsOnlyWhereOthersKeepUnderHalfTheProcessorsBusy) {
    const struct {
        uint32_t busy, processors;
        bool counts;
    } cases[] = {{0, 8, true}, {3, 8, true}, {4, 8, false}, {8, 8, false}, {0, 1, true}, {1, 2, false}, {2, 5, true}};
    for (const auto& c : cases)
        EXPECT_EQ(d3d9::FreeLookCounts(c.busy, c.processors), c.counts) << c.busy << " busy of " << c.processors;
}
