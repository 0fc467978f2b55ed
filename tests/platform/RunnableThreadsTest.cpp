// The system's count of runnable threads, read from /proc/loadavg, and a thread's run and wait times.
#include "platform/SystemFacts.h"
#include "platform/ThreadStack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

TEST(RunnableThreads, TheCountFollowsTheThirdAverage) {
    struct Case {
        const char* text;
        uint32_t runnable;
    };
    const Case cases[] = {
        {"0.52 0.58 0.59 3/467 12345\n", 3},
        {"12.00 9.50 7.25 24/1031 998877\n", 24},
        {"0.00 0.00 0.00 0/1 1", 0},
        // Not the form: no count, no slash, too few fields, letters, a count too long to be one.
        {"", 0},
        {"0.52 0.58 0.59", 0},
        {"0.52 0.58 0.59 3", 0},
        {"0.52 0.58 0.59 /467 1", 0},
        {"0.52 0.58 3/467 1", 0},
        {"0.52 0.58 0.59 x3/467 1", 0},
        {"0.52 0.58 0.59 99999999999/467 1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::RunnableOfLoadAverage(c.text, std::strlen(c.text)), c.runnable) << c.text;
    // The length bounds the reading: the count's slash lies beyond it.
    const char* text = "0.52 0.58 0.59 3/467 12345";
    EXPECT_EQ(platform::RunnableOfLoadAverage(text, 16), 0u);
}

TEST(RunnableThreads, TheSystemCountsTheCallingThread) {
    EXPECT_GE(platform::RunnableThreadCount(), 1u);
}

TEST(ThreadSchedTimes, TheTimesAreTheFirstTwoCounts) {
    struct Case {
        const char* text;
        bool read;
        uint64_t ran, waited;
    };
    const Case cases[] = {
        {"11420047 3957000 7\n", true, 11420047, 3957000},
        {"0 0 0", true, 0, 0},
        {"18446744073709551615 1 2", true, 18446744073709551615ull, 1},
        // Not the form: too few counts, no separator, letters, a count past 64 bits.
        {"", false, 0, 0},
        {"11420047", false, 0, 0},
        {"11420047 3957000", false, 0, 0},
        {" 11420047 3957000 7", false, 0, 0},
        {"11420047,3957000 7", false, 0, 0},
        {"1142x047 3957000 7", false, 0, 0},
        {"18446744073709551616 1 2", false, 0, 0},
    };
    for (const Case& c : cases) {
        platform::ThreadSchedTimes times{99, 99};
        ASSERT_EQ(platform::SchedTimesOfText(c.text, std::strlen(c.text), times), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(times.ranNs, c.ran) << c.text;
            EXPECT_EQ(times.waitedNs, c.waited) << c.text;
        }
    }
    // The length bounds the reading: the wait's closing space lies beyond it.
    platform::ThreadSchedTimes cut{};
    EXPECT_FALSE(platform::SchedTimesOfText("11420047 3957000 7", 16, cut));
}

// The calling thread's run time grows as it runs; a thread that is not this process's is not read.
TEST(ThreadSchedTimes, TheCallingThreadsRunTimeGrows) {
    platform::ThreadSchedTimes before{}, after{};
    if (!platform::ThreadSchedTimesOf(platform::CurrentThreadId(), before))
        GTEST_SKIP() << "the system keeps no scheduler statistics";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < until) {
    }
    ASSERT_TRUE(platform::ThreadSchedTimesOf(platform::CurrentThreadId(), after));
    EXPECT_GT(after.ranNs, before.ranNs);
    EXPECT_GE(after.waitedNs, before.waitedNs);
    platform::ThreadSchedTimes none{};
    EXPECT_FALSE(platform::ThreadSchedTimesOf(0xFFFFFFFFu, none));
}

} // namespace
