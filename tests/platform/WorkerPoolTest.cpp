// The worker pool: every slice once per run and seen by the caller, whatever the thread counts; the
// floating-point traps off in every slice; workers that slept come back.
#include "platform/WorkerPool.h"

#include "platform/FloatEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Each slice adds one to its own counter and fills its own block of a shared buffer.
struct Tally {
    static constexpr uint32_t kBlock = 4096;
    uint32_t runs[platform::WorkerPool::kMaxSlices] = {};
    uint32_t buffer[platform::WorkerPool::kMaxSlices * kBlock] = {};
    uint32_t round = 0;
    std::thread::id thread[platform::WorkerPool::kMaxSlices];
    int traps[platform::WorkerPool::kMaxSlices] = {};

    static void Slice(void* context, uint32_t slice) {
        auto* t = static_cast<Tally*>(context);
        ++t->runs[slice];
        for (uint32_t i = 0; i < kBlock; ++i)
            t->buffer[slice * kBlock + i] = t->round * 65536 + slice;
        t->thread[slice] = std::this_thread::get_id();
        t->traps[slice] = platform::FloatEnabledTraps();
    }
};

TEST(WorkerPool, EverySliceRunsOnceAndTheCallerSeesItsWrites) {
    struct Case {
        uint32_t workers, slices;
    };
    const Case cases[] = {{0, 1}, {0, 5}, {1, 2}, {3, 1}, {3, 4}, {3, 16}, {7, 3}, {40, 16}};
    for (const Case& c : cases) {
        platform::WorkerPool pool(c.workers);
        EXPECT_LE(pool.Workers(), platform::WorkerPool::kMaxSlices - 1);
        auto tally = std::make_unique<Tally>();
        constexpr uint32_t kRounds = 300;
        for (uint32_t round = 1; round <= kRounds; ++round) {
            tally->round = round;
            pool.Run(c.slices, &Tally::Slice, tally.get());
            for (uint32_t s = 0; s < c.slices; ++s) {
                ASSERT_EQ(tally->runs[s], round) << c.workers << " workers, slice " << s;
                ASSERT_EQ(tally->buffer[s * Tally::kBlock + Tally::kBlock - 1], round * 65536 + s)
                    << c.workers << " workers, slice " << s;
            }
        }
        for (uint32_t s = c.slices; s < platform::WorkerPool::kMaxSlices; ++s)
            EXPECT_EQ(tally->runs[s], 0u);
    }
}

TEST(WorkerPool, SlicesRunWithoutTrapsAndTheCallerGetsItsOwnBack) {
    for (uint32_t workers : {0u, 3u}) {
        platform::WorkerPool pool(workers);
        auto tally = std::make_unique<Tally>();
        const int before = platform::FloatEnabledTraps();
        for (int round = 0; round < 50; ++round)
            pool.Run(4, &Tally::Slice, tally.get());
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(tally->traps[s], 0) << workers << " workers, slice " << s;
        EXPECT_EQ(platform::FloatEnabledTraps(), before);
    }
}

// A worker that has gone to sleep between runs must come back for later ones: the caller alone
// would still finish every run, so the test looks for a slice done on another thread.
TEST(WorkerPool, WorkersThatSleptComeBack) {
    platform::WorkerPool pool(2);
    ASSERT_EQ(pool.Workers(), 2u);
    auto tally = std::make_unique<Tally>();
    pool.Run(3, &Tally::Slice, tally.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // far past the idle spin
    bool helped = false;
    for (int round = 0; round < 20000 && !helped; ++round) {
        pool.Run(3, &Tally::Slice, tally.get());
        for (int s = 0; s < 3; ++s)
            helped = helped || tally->thread[s] != std::this_thread::get_id();
        if (!helped && round % 100 == 99)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(helped);
}

} // namespace
