// The raster pool's payoff: draws go the way that did more work per wall time lately.
#include "platform/d3d9/RasterPayoff.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t kPayoffFrame = 320 * 240; // pixels of a draw's bounds
constexpr int64_t kPayoffMs = 1'000'000;     // nanoseconds

// A payoff that has seen one draw each way: shared ones doing `sharedWork` pixels in 1 ms, draws
// alone `aloneWork`. Returns the time of the last question.
int64_t PayoffSeenBothWays(d3d9::RasterPayoff& payoff, double sharedWork, double aloneWork, bool crowded = true) {
    int64_t now = 0;
    EXPECT_TRUE(payoff.Shared(kPayoffFrame, crowded, now)) << "the first draw is shared";
    payoff.NoteShared(kPayoffFrame, crowded, sharedWork, double(kPayoffMs));
    now += d3d9::RasterPayoff::kRetryNs - kPayoffMs;
    EXPECT_TRUE(payoff.Shared(kPayoffFrame, crowded, now)) << "so are the draws of the first kRetryNs";
    now += kPayoffMs;
    EXPECT_FALSE(payoff.Shared(kPayoffFrame, crowded, now)) << "then one is drawn alone for a comparison";
    payoff.NoteAlone(kPayoffFrame, crowded, aloneWork, double(kPayoffMs));
    return now;
}

// Between tries of the losing way every draw goes the winning way; on a crowded machine sharing has
// to win by the margin.
TEST(RasterPayoff, DrawsGoTheWayThatDidMore) {
    struct Case {
        double shared, alone;
        bool crowded, sharedWins;
    };
    const Case cases[] = {
        {300, 100, true, true},   // the threads took a third of the time
        {100, 300, true, false},  // they held the draw back
        {110, 100, true, false},  // a tenth more is within the margin
        {110, 100, false, true},  // but is a gain where no other program wants the processors
        {100, 300, false, false},
        {1000, 800, true, true},
    };
    for (const Case& c : cases) {
        d3d9::RasterPayoff payoff;
        int64_t now = PayoffSeenBothWays(payoff, c.shared, c.alone, c.crowded);
        for (int draw = 0; draw < 100; ++draw)
            EXPECT_EQ(payoff.Shared(kPayoffFrame, c.crowded, now += kPayoffMs), c.sharedWins)
                << c.shared << " vs " << c.alone << (c.crowded ? ", crowded" : "");
    }
}

// The losing way is tried again once per kRetryNs, so that a load that lifts is noticed, and more
// rarely where a try costs much.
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
        lifted.NoteShared(kPayoffFrame, true, 1000, double(kPayoffMs));
    EXPECT_TRUE(lifted.Shared(kPayoffFrame, true, now += kPayoffMs));
    // Draws alone at 3 pixels per ms where shared ones do 300: a try of a mean draw (151.5 pixels)
    // costs 50 ms less 0.5, and comes once in kRetryShare times that.
    d3d9::RasterPayoff costly;
    now = PayoffSeenBothWays(costly, 300, 3);
    const int64_t since = now;
    while (costly.Shared(kPayoffFrame, true, now += kPayoffMs)) {
    }
    const double tryCost = (151.5 / 3 - 151.5 / 300) * double(kPayoffMs);
    EXPECT_NEAR(double(now - since), d3d9::RasterPayoff::kRetryShare * tryCost, double(kPayoffMs));
}

// One shared draw that stalled for 100 ms outweighs nine that went fast: the payoff is the work of
// the draws over their time together, not a mean of their rates.
TEST(RasterPayoff, AStalledDrawWeighsByItsStall) {
    d3d9::RasterPayoff payoff;
    int64_t now = PayoffSeenBothWays(payoff, 300, 100);
    for (int draw = 0; draw < 9; ++draw)
        payoff.NoteShared(kPayoffFrame, true, 300, double(kPayoffMs));
    payoff.NoteShared(kPayoffFrame, true, 300, double(100 * kPayoffMs));
    EXPECT_FALSE(payoff.Shared(kPayoffFrame, true, now + kPayoffMs));
}

// Small draws that lose when shared leave large ones shared, and a free machine is judged apart
// from a crowded one: it may count as either many times a second.
TEST(RasterPayoff, SizesAndCrowdingsAreJudgedApart) {
    d3d9::RasterPayoff payoff;
    int64_t now = PayoffSeenBothWays(payoff, 100, 300);
    // Of the next ten small draws on a crowded machine, those shared: at most a try of the loser.
    auto smallShared = [&] {
        int shared = 0;
        for (int draw = 0; draw < 10; ++draw)
            shared += payoff.Shared(kPayoffFrame, true, now += kPayoffMs);
        return shared;
    };
    constexpr uint64_t kLarge = 1280 * 960;
    EXPECT_TRUE(payoff.Shared(kLarge, true, now += kPayoffMs));
    payoff.NoteShared(kLarge, true, 3000, double(kPayoffMs));
    EXPECT_FALSE(payoff.Shared(kLarge, true, now += d3d9::RasterPayoff::kRetryNs));
    payoff.NoteAlone(kLarge, true, 1000, double(kPayoffMs));
    EXPECT_TRUE(payoff.Shared(kLarge, true, now += kPayoffMs));
    EXPECT_LE(smallShared(), 1);

    EXPECT_TRUE(payoff.Shared(kPayoffFrame, false, now += kPayoffMs)) << "nothing seen yet on a free machine";
    payoff.NoteShared(kPayoffFrame, false, 300, double(kPayoffMs));
    EXPECT_FALSE(payoff.Shared(kPayoffFrame, false, now += d3d9::RasterPayoff::kRetryNs));
    payoff.NoteAlone(kPayoffFrame, false, 100, double(kPayoffMs));
    EXPECT_TRUE(payoff.Shared(kPayoffFrame, false, now += kPayoffMs));
    EXPECT_LE(smallShared(), 1) << "the crowded machine's draws are kept";
}

} // namespace
