// Timers on the creating thread's event loop and the strictly increasing high-resolution counter.
#include "foundation/system/Timer.h"

#include "foundation/core/Exception.h"
#include "platform/EventLoop.h"
#include "platform/ThreadStack.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

namespace {

using TimerTest = StartedLibrary;

// Checks timers through the event loop and the high-resolution counter through its replaceable
// source. A timer gets a tick function and a context number that is really the address of a local
// Ticks; RunLoopUntil drives the loop, and the tick function records its count and thread there,
// throwing if told to. Each Ticks is declared before its timer, so it outlives the timer that
// points at it. The counter tests need no loop: they draw values on one thread or on eight and
// compare them.
struct Ticks {
    int count = 0;
    uint32_t thread = 0;
    bool fail = false;
    static void OnTick(uintptr_t context, CTimer*) {
        auto* self = reinterpret_cast<Ticks*>(context);
        ++self->count;
        self->thread = platform::CurrentThreadId();
        if (self->fail)
            throw CException(u"tick failed");
    }
};

// The count is taken by reference because the ticks raise it while the loop runs. After 100 rounds
// it gives up, so a timer that does not fire ends in a failed expectation instead of a hang.
void RunLoopUntil(const int& count, int wanted) {
    for (int round = 0; round < 100 && count < wanted; ++round)
        platform::EventLoopRun(50);
}

TEST_F(TimerTest, ATimerRunsOnlyWithIntervalEnabledAndCallback) {
    Ticks ticks;
    CTimer timer;
    EXPECT_FALSE(timer.IsRunning()); // no callback yet
    timer.SetInterval(0);
    timer.SetOnTimer(Ticks::OnTick, uintptr_t(&ticks));
    EXPECT_FALSE(timer.IsRunning());
    timer.SetEnabled(false);
    timer.SetInterval(5);
    EXPECT_FALSE(timer.IsRunning());
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.IsRunning());
    RunLoopUntil(ticks.count, 2);
    EXPECT_GE(ticks.count, 2);
    EXPECT_EQ(ticks.thread, platform::CurrentThreadId());
}

TEST_F(TimerTest, AFailingCallbackIsShownAndTheTimerKeepsRunning) {
    std::vector<std::string> shown;
    ExceptionHandlerInstance()->SetReaction(
        [](uintptr_t context, CExceptionInfo* info) {
            reinterpret_cast<std::vector<std::string>*>(context)->push_back(
                std::string(info->GetMessage(), info->GetMessage() + StrWLengthOf(info->GetMessage())));
        },
        uintptr_t(&shown));
    Ticks ticks;
    ticks.fail = true;
    CTimer timer;
    timer.SetInterval(5);
    timer.SetOnTimer(Ticks::OnTick, uintptr_t(&ticks));
    RunLoopUntil(ticks.count, 2);
    EXPECT_GE(ticks.count, 2);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "tick failed");
}

TEST_F(TimerTest, ADestroyedTimerLeavesNothingInTheLoop) {
    Ticks ticks;
    {
        // The sleep outlasts the 1 ms interval without running the loop, so a tick can already be
        // due when the block's end destroys the timer. The loop must then find nothing to handle.
        CTimer timer;
        timer.SetInterval(1);
        timer.SetOnTimer(Ticks::OnTick, uintptr_t(&ticks));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(platform::EventLoopRun(20), 0);
    EXPECT_EQ(ticks.count, 0);
}

int64_t stuckCounter() {
    return 1000;
}

TEST_F(TimerTest, AStandingCounterStillGivesIncreasingValues) {
    PerfClockSetSource(stuckCounter);
    int64_t a, b, c;
    PerfCounterGet(&a);
    PerfCounterGet(&b);
    PerfCounterGet(&c);
    PerfClockSetSource(nullptr);
    // Earlier draws may already have passed 1000, so the first value has only a lower bound. The
    // source stands still, so the two steps of one after it come from the counter itself.
    EXPECT_GE(a, 1000);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
}

TEST_F(TimerTest, FrequencyTicksAreOneSecond) {
    ASSERT_GT(PerfClockFrequency(), 0);
    EXPECT_DOUBLE_EQ(double(PerfClockFrequency()) * PerfClockSecondsPerTick(), 1.0);
}

// Eight threads draw a million values each: every thread sees its values rise, and no value is
// handed out twice.
TEST_F(TimerTest, CounterValuesNeverRepeatAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kCalls = 1000000;
    std::vector<std::vector<int64_t>> values(kThreads, std::vector<int64_t>(kCalls));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&values, t] {
            // Each thread writes just its own list, whose size is fixed beforehand, so no lock is
            // needed.
            for (int64_t& v : values[t])
                PerfCounterGet(&v);
        });
    for (std::thread& thread : threads)
        thread.join();
    // A merge of the eight rising lists must rise strictly as a whole.
    std::vector<size_t> next(kThreads, 0);
    int64_t previous = INT64_MIN;
    bool repeated = false;
    for (int64_t n = 0; n < int64_t(kThreads) * kCalls; ++n) {
        int pick = -1;
        // Picks the smallest value at the head of the lists not yet used up. Lists 1, 4 and 2, 4
        // merge to 1, 2, 4, 4, where the second 4 is not above the previous value and sets the
        // flag; a list that falls, such as 5, 3, sets it too.
        for (int t = 0; t < kThreads; ++t)
            if (next[t] < values[t].size() && (pick < 0 || values[t][next[t]] < values[pick][next[pick]]))
                pick = t;
        int64_t value = values[pick][next[pick]++];
        repeated = repeated || value <= previous;
        previous = value;
    }
    EXPECT_FALSE(repeated);
}

} // namespace
