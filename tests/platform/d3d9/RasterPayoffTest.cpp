// The raster pool's payoff: on a crowded machine draws go the way that did more work per wall time.
#include "platform/d3d9/RasterPayoff.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t kPayoffFrame = 320 * 240; // pixels of a draw's bounds
constexpr int64_t kPayoffMs = 1'000'000;     // nanoseconds

// A crowded payoff that has seen one draw each way: shared ones doing `sharedWork` pixels in 1 ms,
// draws alone `aloneWork`. Returns the time of the last question.
int64_t PayoffSeenBothWays(d3d9::RasterPayoff& payoff, double sharedWork, double aloneWork) {
    int64_t now = 0;
    EXPECT_TRUE(payoff.Shared(kPayoffFrame, true, now)) << "the first draw is shared";
    payoff.NoteShared(kPayoffFrame, sharedWork, double(kPayoffMs));
    now += kPayoffMs;
    EXPECT_FALSE(payoff.Shared(kPayoffFrame, true, now)) << "the next one is drawn alone for a comparison";
    payoff.NoteAlone(kPayoffFrame, aloneWork, double(kPayoffMs));
    return now;
}

TEST(RasterPayoff, AFreeMachineSharesEveryDraw) {
    d3d9::RasterPayoff payoff;
    int64_t now = PayoffSeenBothWays(payoff, 100, 1000);
    for (int draw = 0; draw < 50; ++draw)
        EXPECT_TRUE(payoff.Shared(kPayoffFrame, false, now += kPayoffMs));
}

// Between tries of the losing way every draw goes the winning way; sharing has to win by the margin.
TEST(RasterPayoff, ACrowdedMachineDrawsTheWayThatDidMore) {
    struct Case {
        double shared, alone;
        bool sharedWins;
    };
    const Case cases[] = {
        {300, 100, true},   // the threads took a third of the time
        {100, 300, false},  // they held the draw back
        {110, 100, false},  // a tenth more is within the margin
        {1000, 800, true},
    };
    for (const Case& c : cases) {
        d3d9::RasterPayoff payoff;
        int64_t now = PayoffSeenBothWays(payoff, c.shared, c.alone);
        for (int draw = 0; draw < 100; ++draw)
            EXPECT_EQ(payoff.Shared(kPayoffFrame, true, now += kPayoffMs), c.sharedWins) << c.shared << " vs " << c.alone;
    }
}

// The losing way is tried again once per kRetryNs, so that a load that lifts is noticed.
TEST(RasterPayoff, TheLosingWayIsTriedAgainNowAndThen) {
    d3d9::RasterPayoff payoff;
    int64_t now = PayoffSeenBothWays(payoff, 100, 300);
    int tries = 0;
    const int64_t end = now + 10 * d3d9::RasterPayoff::kRetryNs;
    for (now += kPayoffMs; now <= end; now += kPayoffMs)
        tries += payoff.Shared(kPayoffFrame, true, now);
    EXPECT_EQ(tries, 10);
    // The tries tell it that sharing now pays, and it shares from then on.
    d3d9::RasterPayoff lifted;
    now = PayoffSeenBothWays(lifted, 100, 300);
    while (!lifted.Shared(kPayoffFrame, true, now += kPayoffMs)) {
    }
    for (int draw = 0; draw < 40; ++draw)
        lifted.NoteShared(kPayoffFrame, 1000, double(kPayoffMs));
    EXPECT_TRUE(lifted.Shared(kPayoffFrame, true, now += kPayoffMs));
}

// One shared draw that stalled for 100 ms outweighs nine that went fast: the payoff is the work of
// the draws over their time together, not a mean of their rates.
TEST(RasterPayoff, AStalledDrawWeighsByItsStall) {
    d3d9::RasterPayoff payoff;
    int64_t now = PayoffSeenBothWays(payoff, 300, 100);
    for (int draw = 0; draw < 9; ++draw)
        payoff.NoteShared(kPayoffFrame, 300, double(kPayoffMs));
    payoff.NoteShared(kPayoffFrame, 300, double(100 * kPayoffMs));
    EXPECT_FALSE(payoff.Shared(kPayoffFrame, true, now + kPayoffMs));
}

// Small draws that lose when shared leave large ones shared, and a new crowding starts afresh.
TEST(RasterPayoff, SizesAndCrowdingsAreJudgedApart) {
    d3d9::RasterPayoff payoff;
    int64_t now = PayoffSeenBothWays(payoff, 100, 300);
    constexpr uint64_t kLarge = 1280 * 960;
    EXPECT_TRUE(payoff.Shared(kLarge, true, now += kPayoffMs));
    payoff.NoteShared(kLarge, 3000, double(kPayoffMs));
    EXPECT_FALSE(payoff.Shared(kLarge, true, now += kPayoffMs));
    payoff.NoteAlone(kLarge, 1000, double(kPayoffMs));
    EXPECT_TRUE(payoff.Shared(kLarge, true, now += kPayoffMs));
    EXPECT_FALSE(payoff.Shared(kPayoffFrame, true, now += kPayoffMs));

    EXPECT_TRUE(payoff.Shared(kPayoffFrame, false, now += kPayoffMs));
    EXPECT_TRUE(payoff.Shared(kPayoffFrame, true, now += kPayoffMs)) << "what the last crowding saw is gone";
}

} // namespace
