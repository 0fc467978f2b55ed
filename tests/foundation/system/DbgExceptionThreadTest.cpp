// The debug exception thread: requests now, on the creating thread's timer and on its own thread.
#include "foundation/system/DbgExceptionThread.h"

#include "foundation/core/Exception.h"
#include "platform/EventLoop.h"
#include "platform/ThreadStack.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sends requests to a debug exception thread at each of its three places: at once on the caller,
// on the creating thread's timer, and on the object's own thread. Callback notes value and thread
// id in `calls` under `callsLock`, and the fixture's reaction notes shown exceptions in `shown`,
// so a test can tell what ran and on which thread. Timer requests come through only while the
// creating thread runs its event loop, which Serve does. Thread requests are awaited by sleeping
// and polling.
std::mutex callsLock;
std::vector<std::pair<int32_t, uint32_t>> calls; // value, thread

void Callback(int32_t value) {
    std::lock_guard<std::mutex> guard(callsLock);
    calls.emplace_back(value, platform::CurrentThreadId());
}

size_t CallCount() {
    std::lock_guard<std::mutex> guard(callsLock);
    return calls.size();
}

struct Shown {
    std::vector<std::string> types;
    std::vector<uint32_t> threads;
};

class DbgExceptionThreadTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        // `calls` outlives the fixture, so entries of an earlier test would spoil the counts.
        calls.clear();
        // The reaction captures nothing; it reaches `shown` through the integer context, cast back
        // to a pointer inside.
        ExceptionHandlerInstance()->SetReaction(
            [](uintptr_t context, CExceptionInfo* info) {
                auto* self = reinterpret_cast<Shown*>(context);
                std::string type;
                for (const char16_t* c = info->GetTypeName(); *c; ++c)
                    type += char(*c);
                self->types.push_back(type);
                self->threads.push_back(platform::CurrentThreadId());
            },
            uintptr_t(&shown));
    }
    // Serves this thread's event loop (the timer) until `done` or about two seconds.
    template <typename Done> void Serve(Done done) {
        // Gives up silently after 40 rounds of 50 ms, so callers check the outcome themselves.
        for (int round = 0; round < 40 && !done(); ++round)
            platform::EventLoopRun(50);
    }
    Shown shown;
};

TEST_F(DbgExceptionThreadTest, ARequestForNowThrowsOnTheCallingThread) {
    CDbgExceptionThread* thread = sys::DbgExceptionThreadCreate(Callback);
    ASSERT_NE(thread, nullptr);
    try {
        thread->RaiseDebugError(kDbgRequestThrow, kDbgPlaceNow);
        ADD_FAILURE() << "nothing thrown";
    } catch (const CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"Debug error");
    }
    delete thread;
}

TEST_F(DbgExceptionThreadTest, TimerRequestsRunOnTheCreatingThread) {
    CDbgExceptionThread* thread = sys::DbgExceptionThreadCreate(Callback);
    thread->RaiseDebugError(kDbgRequestCallback1, kDbgPlaceTimer);
    Serve([] { return CallCount() > 0; });
    ASSERT_EQ(CallCount(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(1, platform::CurrentThreadId()));
    // A throw in the timer is shown at once on this thread, and the timer goes on.
    thread->RaiseDebugError(kDbgRequestThrow, kDbgPlaceTimer);
    Serve([this] { return !shown.types.empty(); });
    ASSERT_EQ(shown.types, std::vector<std::string>{"CException"});
    // Sent after the throw to prove that the timer still delivers.
    thread->RaiseDebugError(kDbgRequestCallback0, kDbgPlaceTimer);
    Serve([] { return CallCount() > 1; });
    EXPECT_EQ(CallCount(), 2u);
    delete thread;
}

TEST_F(DbgExceptionThreadTest, OnlyTheLatestThreadRequestRunsAndUnknownCodesDoNothing) {
    CDbgExceptionThread* thread = sys::DbgExceptionThreadCreate(Callback);
    thread->RaiseDebugError(kDbgRequestCallback0, kDbgPlaceThread);
    // Posted back to back, so this request replaces the pending one and only value 1 is recorded.
    thread->RaiseDebugError(kDbgRequestCallback1, kDbgPlaceThread);
    for (int i = 0; i < 40 && CallCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    thread->RaiseDebugError(5, kDbgPlaceThread);
    // A request that does nothing gives no signal to wait for; the fixed pause leaves a wrong
    // callback time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_EQ(CallCount(), 1u);
    EXPECT_EQ(calls[0].first, 1);
    EXPECT_NE(calls[0].second, platform::CurrentThreadId());
    delete thread;
    // Checked after the delete, because a failure of the thread would be shown during it.
    EXPECT_TRUE(shown.types.empty());
}

TEST_F(DbgExceptionThreadTest, AnAccessViolationOnTheTestThreadIsShownOnTheCreator) {
    CDbgExceptionThread* thread = sys::DbgExceptionThreadCreate(Callback);
    thread->RaiseDebugError(kDbgRequestAccessViolation, kDbgPlaceThread);
    for (int i = 0; i < 80 && !thread->IsFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(thread->IsFinished());
    EXPECT_EQ(thread->Result(), 1);
    delete thread; // delivers the termination notice here
    ASSERT_EQ(shown.types, std::vector<std::string>{"Access violation"});
    // The fault happened on the object's thread, but the reaction ran on this one.
    EXPECT_EQ(shown.threads[0], platform::CurrentThreadId());
}

TEST_F(DbgExceptionThreadTest, APendingTimerRequestDiesWithTheObject) {
    CDbgExceptionThread* thread = sys::DbgExceptionThreadCreate(Callback);
    thread->RaiseDebugError(kDbgRequestCallback0, kDbgPlaceTimer);
    delete thread;
    // Long enough for a leftover timer to fire if the delete had not cancelled it.
    platform::EventLoopRun(150);
    EXPECT_EQ(CallCount(), 0u);
}

// A plain TEST without the StartedLibrary fixture, so creation has to answer with null.
TEST(DbgExceptionThreadOutsideTest, NothingIsCreatedOutsideTheStartedLibrary) {
    EXPECT_EQ(sys::DbgExceptionThreadCreate(Callback), nullptr);
}

} // namespace
