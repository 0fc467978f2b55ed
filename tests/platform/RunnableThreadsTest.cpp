// The system's count of runnable threads, read from /proc/loadavg.
#include "platform/SystemFacts.h"

#include <gtest/gtest.h>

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

} // namespace
