// What the process knows of itself.
#include "platform/ProcessInfo.h"
#include "platform/ThreadStack.h"

#include "platform/LibraryThread.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessInfo, ExecutableArgumentsAndLibraryFile) {
    std::string executable = platform::ProcessExecutablePath();
    ASSERT_FALSE(executable.empty());
    EXPECT_EQ(executable.front(), '/');
    EXPECT_NE(executable.find("platform_tests"), std::string::npos) << executable;
    std::vector<std::string> arguments = platform::ProcessArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments[0].find("platform_tests"), std::string::npos);
    // The engine is linked statically into this test, so its code lives in the executable.
    EXPECT_EQ(platform::LibraryModulePath(), executable);
}

void StoreThreadId(void* out) {
    *static_cast<uint32_t*>(out) = platform::CurrentThreadId();
}

TEST(ProcessInfo, ThreadIdsDifferBetweenThreads) {
    uint32_t other = 0;
    platform::LibraryThreadJoin(platform::LibraryThreadStart(StoreThreadId, &other));
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, platform::CurrentThreadId());
}

} // namespace
