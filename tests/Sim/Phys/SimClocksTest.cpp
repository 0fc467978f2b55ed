// The frame clock and the simulation clock on injected time.
#include "Sim/Phys/SimClocks.h"

#include "korvanel/Sim.h"
#include "Sim/support/SimDoubles.h"

#include <vector>

namespace {

// Ticks of one microsecond; sleeping advances the time by what was asked.
struct FakeTicks {
    // Starting at one second instead of zero keeps a clock that ignores its first reading from
    // passing unnoticed.
    uint64_t now = 1000000;
    std::vector<uint32_t> sleeps;
    // The source carries a pointer to this object, so a FakeTicks must stay where it is and
    // outlive the clocks reading from it; a copy's source would still drive the original.
    SSimTickSource source = {Read, Sleep, [](void*) { return 1e-6; }, this};
    static uint64_t Read(void* self) { return static_cast<FakeTicks*>(self)->now; }
    static void Sleep(void* self, uint32_t ms) {
        auto* t = static_cast<FakeTicks*>(self);
        t->sleeps.push_back(ms);
        t->now += uint64_t(ms) * 1000;
    }
    // Adding 0.5 rounds to the nearest tick, since a product such as 0.4 * 1e6 could otherwise be
    // truncated one tick short.
    void Pass(double seconds) { now += uint64_t(seconds * 1e6 + 0.5); }
};

class SimClocksTest : public StartedLibrary {};

TEST_F(SimClocksTest, NewFrameClockRecord) {
    FakeTicks ticks;
    CFrameClock clock(0, &ticks.source);
    // Before the first Update the history is filled with 0.05 s frames, giving a rate of 1 / 0.05
    // = 20, while the averaged rate is still 0 because no frame has been measured.
    const SFrameTime* r = clock.GetFrameTime();
    EXPECT_EQ(r->ticks, ticks.now);
    EXPECT_EQ(r->dt[0], 0.05f);
    EXPECT_EQ(r->dt[2], 0.05f);
    EXPECT_EQ(r->rate, 20.0f);
    EXPECT_EQ(clock.GetFrameRate(), 0.0f);
}

TEST_F(SimClocksTest, LongFramesAreCappedInTheHistoryButNotInTheAverage) {
    FakeTicks ticks;
    CFrameClock clock(0, &ticks.source);
    SFrameTime out;
    ticks.Pass(0.4);
    clock.Update(&out);
    // The 0.4 s frame enters the history as 0.25 s, and the rate of 4 is taken from that capped
    // value. The running time and the accumulated sum keep the full 0.4 s.
    EXPECT_EQ(out.dt[0], 0.25f);
    EXPECT_EQ(out.dt[1], 0.05f);
    EXPECT_EQ(out.rate, 4.0f);
    EXPECT_NEAR(out.time, 0.4, 1e-9);
    EXPECT_NEAR(clock.accumulated, 0.4f, 1e-6f);
    // Nine more frames of 0.1 s: ten frames over 1.3 s.
    for (int i = 0; i < 9; ++i) {
        ticks.Pass(0.1);
        clock.Update(&out);
    }
    // Had the average used the capped frame, it would be 10 / 1.15 instead.
    EXPECT_NEAR(clock.GetFrameRate(), 10 / 1.3f, 1e-4f);
    EXPECT_TRUE(ticks.sleeps.empty()); // no cap: no sleep
}

TEST_F(SimClocksTest, FrameRateCapSleepsTheRestOfTheFrame) {
    FakeTicks ticks;
    CFrameClock clock(50, &ticks.source);
    SFrameTime out;
    ticks.Pass(0.005);
    clock.Update(&out);
    ASSERT_EQ(ticks.sleeps.size(), 1u);
    // A cap of 50 allows 20 ms a frame, of which 5 ms have passed. The sleep counts towards the
    // frame, so dt is 0.02 s.
    EXPECT_EQ(ticks.sleeps[0], 15u);
    EXPECT_NEAR(out.dt[0], 0.02f, 1e-6f);
    ticks.Pass(0.025);
    clock.Update(&out);
    EXPECT_EQ(ticks.sleeps[1], 0u); // late: only the time slice is given up
}

TEST_F(SimClocksTest, RepeatedReadingGivesNoRateInsteadOfADivisionByZero) {
    FakeTicks ticks;
    // This sleep leaves the time alone, so the clock sees the same reading twice even if it does
    // sleep.
    ticks.source.sleep = [](void*, uint32_t) {};
    CFrameClock clock(0, &ticks.source);
    SFrameTime out;
    clock.Update(&out);
    EXPECT_EQ(out.dt[0], 0.0f);
    EXPECT_EQ(out.rate, 0.0f);
}

TEST_F(SimClocksTest, SimulationTimeAndDate) {
    FakeTicks ticks;
    CSimClock clock(&ticks.source);
    EXPECT_FALSE(clock.IsPaused());
    EXPECT_EQ(clock.GetTimeScale(), 1.0f);
    EXPECT_DOUBLE_EQ(clock.GetTime(2500000), 2.5);
    clock.SetDate(40000.0, false);
    // 43200000000 ticks are 43200 s, half a day, and dates count in days. Frozen, the date ignores
    // the reading.
    EXPECT_DOUBLE_EQ(clock.GetDate(43200000000), 40000.5);
    clock.SetDate(40000.0, true);
    EXPECT_TRUE(clock.IsDateFrozen());
    EXPECT_EQ(clock.GetDate(43200000000), 40000.0);
    // Pauses nest: two calls need two Resumes before the clock runs again.
    clock.Pause();
    clock.Pause();
    clock.Resume();
    EXPECT_TRUE(clock.IsPaused());
    clock.Resume();
    EXPECT_FALSE(clock.IsPaused());
    // Restart ties reading 1000000 to time 10, so one second later the time is 11.
    clock.Restart(1000000, 10);
    EXPECT_DOUBLE_EQ(clock.GetTime(2000000), 11.0);
}

TEST_F(SimClocksTest, ExportedClocksRunOnThePerformanceCounter) {
    KvFrameClock* handle = FrameClockCreate(0);
    ASSERT_NE(handle, nullptr);
    // The handle is a CObject pointer in disguise, so it is turned back into that first and only
    // then cast down to the clock.
    auto* clock = static_cast<CFrameClock*>(reinterpret_cast<CObject*>(handle));
    SFrameTime a, b;
    clock->Update(&a);
    clock->Update(&b);
    // The performance counter must have advanced between the two updates; equal readings would
    // give a rate of 0.
    EXPECT_GT(b.ticks, a.ticks);
    EXPECT_GT(b.rate, 0.0f);
    delete clock;
    KvSimClock* sim = SimClockCreate();
    ASSERT_NE(sim, nullptr);
    delete reinterpret_cast<CObject*>(sim);
}

} // namespace
