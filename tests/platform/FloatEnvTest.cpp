// The floating-point environment of library threads and of the host's threads.
#include "platform/FloatEnv.h"

#include "platform/LibraryThread.h"

#include <gtest/gtest.h>

namespace {

struct ThreadView {
    bool libraryThread = false;
    int traps = -1;
    int trapsWhileSuspended = -1;
    int trapsAfterResume = -1;
};

void Look(void* raw) {
    auto* view = static_cast<ThreadView*>(raw);
    view->libraryThread = platform::FloatIsLibraryThread();
    view->traps = platform::FloatEnabledTraps();
    platform::FloatTrapsSuspend();
    platform::FloatTrapsSuspend();
    view->trapsWhileSuspended = platform::FloatEnabledTraps();
    platform::FloatTrapsResume();
    view->trapsAfterResume = platform::FloatEnabledTraps();
    platform::FloatTrapsSuspend(); // left suspended: the thread's end takes the state with it
}

TEST(FloatEnv, LibraryThreadsRunWithTheLibraryTraps) {
    ThreadView view;
    platform::LibraryThread* thread = platform::LibraryThreadStart(Look, &view);
    ASSERT_NE(thread, nullptr);
    platform::LibraryThreadJoin(thread);
    EXPECT_TRUE(view.libraryThread);
    EXPECT_EQ(view.traps, platform::kFloatTrapLibrarySet);
    EXPECT_EQ(view.trapsWhileSuspended, 0);
    EXPECT_EQ(view.trapsAfterResume, platform::kFloatTrapLibrarySet);
}

TEST(FloatEnv, HostThreadGetsBackWhatItHadEvenAfterNestedSuspends) {
    EXPECT_FALSE(platform::FloatIsLibraryThread());
    int before = platform::FloatEnabledTraps();
    platform::FloatTrapsSuspend();
    platform::FloatTrapsSuspend();
    EXPECT_EQ(platform::FloatEnabledTraps(), 0);
    platform::FloatTrapsResume();
    EXPECT_EQ(platform::FloatEnabledTraps(), before);
    platform::FloatTrapsResume(); // a resume outside a section changes nothing
    EXPECT_EQ(platform::FloatEnabledTraps(), before);
}

} // namespace
