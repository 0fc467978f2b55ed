// Library threads' requests to the scheduler.
#include "platform/LibraryThread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <thread>

namespace {

// A host may run the engine niced: asking for short slices must not take that back, whether or not
// the system grants them.
TEST(LibraryThread, ShortSlicesKeepTheThreadsNiceValueAndPolicy) {
    std::thread([] {
        errno = 0;
        const int before = getpriority(PRIO_PROCESS, 0);
        ASSERT_EQ(errno, 0);
        const int niced = before < 16 ? before + 3 : before;
        ASSERT_EQ(setpriority(PRIO_PROCESS, 0, niced), 0);
        const int policy = sched_getscheduler(0);
        platform::ThreadRequestShortSlices(100);
        errno = 0;
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), niced);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(sched_getscheduler(0), policy);
    }).join();
}

} // namespace
