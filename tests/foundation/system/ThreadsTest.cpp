// The thread manager, event queues and worker threads.
#include "foundation/system/Threads.h"

#include "foundation/core/Exception.h"
#include "platform/EventLoop.h"
#include "platform/ThreadStack.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Narrows each UTF-16 unit to one char, which is right only for the ASCII names used here. A null
// text gives an empty string.
std::string Utf8(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

// What the exception handler reported, and on which thread.
struct ThreadsReports {
    // The two lists grow together: entry i of each describes the same report.
    std::vector<std::string> types;
    std::vector<uint32_t> threads;
    static void React(uintptr_t context, CExceptionInfo* info) {
        auto* self = reinterpret_cast<ThreadsReports*>(context);
        self->types.push_back(Utf8(info->GetTypeName()));
        self->threads.push_back(platform::CurrentThreadId());
    }
};

class ThreadsTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        // The context is this fixture's own record. The test framework builds a new fixture for
        // each test, so the reports start empty every time.
        ExceptionHandlerInstance()->SetReaction(ThreadsReports::React, uintptr_t(&reports));
    }
    CThreadManager& Manager() { return *ThreadManagerGet(); }
    ThreadsReports reports;
};

// Event callbacks receive just two integers, so they record into a global. It outlives each test,
// and a test that uses it must clear it first.
std::vector<int> ran;
// Only the context is recorded; the second argument is what RemoveByArgument matches.
void ThreadsRecord(uintptr_t context, uintptr_t) {
    ran.push_back(int(context));
}

TEST_F(ThreadsTest, TheStartingThreadIsTheMainThreadAndUnknownIdsHaveNoName) {
    StrW name;
    Manager().GetThreadName(platform::CurrentThreadId(), name);
    EXPECT_EQ(Utf8(name.chars), "main thread");
    // The string still holds "main thread" from the call before, so length 0 shows that an unknown
    // id clears it.
    Manager().GetThreadName(0x7FFFFFF0, name);
    EXPECT_EQ(name.length, 0);
}

TEST_F(ThreadsTest, AQueueLivesWhileItHasReferencesAndKeepsItsFirstName) {
    // The id needs no running thread behind it. The second acquire only adds a reference and its
    // name is ignored.
    CThreadEventQueue* first = Manager().AcquireQueue(4242, StrW(u"first"));
    CThreadEventQueue* second = Manager().AcquireQueue(4242, StrW(u"second"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->references, 2);
    first->Post(ThreadsRecord, 1, 0); // a waiting event is freed with the queue, never run
    StrW name;
    Manager().ReleaseQueue(first);
    Manager().GetThreadName(4242, name);
    EXPECT_EQ(Utf8(name.chars), "first");
    // This drops the last reference, so neither pointer may be used from here on.
    Manager().ReleaseQueue(second);
    Manager().GetThreadName(4242, name);
    EXPECT_EQ(name.length, 0);
}

TEST_F(ThreadsTest, EventsRunInPostingOrderOneAtATime) {
    ran.clear();
    CThreadEventQueue* queue = Manager().AcquireQueue(77, StrW(u"worker"));
    for (int i = 1; i <= 3; ++i)
        queue->Post(ThreadsRecord, uintptr_t(i), 0);
    // The result tells whether more events wait, not whether one ran: the third call runs event 3
    // and already returns false.
    EXPECT_TRUE(queue->DispatchOne());
    EXPECT_TRUE(queue->DispatchOne());
    EXPECT_FALSE(queue->DispatchOne());
    EXPECT_FALSE(queue->DispatchOne());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    Manager().ReleaseQueue(queue);
}

CThreadEventQueue* reentered = nullptr;
// Starts as true, so that false can only come from the nested call.
bool nestedResult = true;
void DispatchAgain(uintptr_t, uintptr_t) {
    nestedResult = reentered->DispatchOne();
}

TEST_F(ThreadsTest, ACallbackThatDispatchesItsOwnQueueRunsNothing) {
    ran.clear();
    reentered = Manager().AcquireQueue(78, StrW(u"worker"));
    reentered->Post(DispatchAgain, 0, 0);
    reentered->Post(ThreadsRecord, 9, 0);
    // Runs DispatchAgain, whose nested call is refused and leaves event 9 in the queue. The next
    // call from outside runs it.
    reentered->DispatchOne();
    EXPECT_FALSE(nestedResult);
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(reentered->DispatchOne());
    EXPECT_EQ(ran, std::vector<int>{9});
    Manager().ReleaseQueue(reentered);
}

TEST_F(ThreadsTest, RemovingByArgumentLeavesTheOthers) {
    ran.clear();
    CThreadEventQueue* queue = Manager().AcquireQueue(79, StrW(u"worker"));
    queue->Post(ThreadsRecord, 1, 0xA);
    queue->Post(ThreadsRecord, 2, 0xB);
    queue->Post(ThreadsRecord, 3, 0xA);
    queue->RemoveByArgument(0xA);
    // One event is left, so the first call runs it and returns false, and the loop body is never
    // entered.
    while (queue->DispatchOne()) {
    }
    EXPECT_EQ(ran, std::vector<int>{2});
    Manager().ReleaseQueue(queue);
}

void Throw(uintptr_t, uintptr_t) {
    throw CException(u"event failed");
}

TEST_F(ThreadsTest, OnlyTheMainQueueGetsAWindowAndItsEventsRunFromTheEventLoop) {
    ran.clear();
    CThreadEventQueue* other = Manager().AcquireQueue(80, StrW(u"worker"));
    // Asking for a window on another queue has no effect, but the request is still paired with a
    // release.
    other->AddWindowUser();
    EXPECT_FALSE(other->HasWindow());
    other->ReleaseWindowUser();
    Manager().ReleaseQueue(other);

    CThreadEventQueue* main = Manager().MainQueue();
    main->AddWindowUser();
    ASSERT_TRUE(main->HasWindow());
    // Posted from another thread; a failing event is shown and the ones behind it still run.
    std::thread([main] {
        main->Post(ThreadsRecord, 1, 0);
        main->Post(Throw, 0, 0);
        main->Post(ThreadsRecord, 2, 0);
    }).join();
    // Once 2 is recorded, the throwing event posted before it has been handled too. The limit of
    // ten rounds keeps a lost event from hanging the test.
    for (int round = 0; round < 10 && ran.size() < 2; ++round)
        platform::EventLoopRun(100);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    ASSERT_EQ(reports.types, std::vector<std::string>{"CException"});
    // The report comes from the thread that runs the event loop, not from the one that posted.
    EXPECT_EQ(reports.threads[0], platform::CurrentThreadId());
    main->ReleaseWindowUser();
    EXPECT_FALSE(main->HasWindow());
}

// A worker whose body the test chooses.
class TestThread : public CThread {
public:
    using Body = void (*)(TestThread* self, int32_t* result);
    TestThread(Body run) : CThread(ThreadManagerGet()->MainQueue(), StrW(u"test worker")), body(run) {}
    // The worker has to be stopped here, while body and the overrides still exist. By the time the
    // base destructor runs, this part of the object is gone.
    ~TestThread() override { TerminateAndWait(0xFFFFFFFFu); }
    void Execute(int32_t* result) override {
        // Set before the body runs, so it is true even when the body throws.
        executed = true;
        body(this, result);
    }
    void OnTerminated(int32_t*, CExceptionInfo* exception, bool* handled) override {
        offered = exception != nullptr;
        *handled = takeInOnTerminated;
    }
    // Resumes and lets the run end by itself: TerminateAndWait right after Resume may stop the thread
    // before its body starts.
    void RunToEnd() {
        Resume();
        while (!IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Written on the worker and read by the test's thread, hence atomic.
    std::atomic<bool> executed{false};
    bool offered = false;
    bool takeInOnTerminated = false;
    Body body;
};

TEST_F(ThreadsTest, AThreadTerminatedBeforeItResumesNeverRuns) {
    TestThread thread([](TestThread*, int32_t*) {});
    thread.Terminate();
    EXPECT_TRUE(thread.TerminateAndWait(0xFFFFFFFFu));
    EXPECT_FALSE(thread.executed);
    EXPECT_TRUE(thread.IsFinished());
}

// Lies outside the object because it is read after the deletion.
std::atomic<bool> bareRan{false};
// Has no destructor of its own, unlike TestThread, so the base class alone must keep the body from
// running.
class Bare : public CThread {
public:
    Bare() : CThread(ThreadManagerGet()->MainQueue(), StrW(u"bare")) {}
    void Execute(int32_t*) override { bareRan = true; }
};

// Regression: a thread deleted without ever being resumed ran its body on the deleted object.
TEST_F(ThreadsTest, AThreadDeletedBeforeItRunsNeverRuns) {
    delete new Bare;
    // Gives a thread that was wrongly let go the time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(bareRan);
}

TEST_F(ThreadsTest, AWorkerIsNamedWhileItLives) {
    uint32_t id;
    {
        // Never resumed: the name is registered by creating the thread, not by running it.
        TestThread thread([](TestThread*, int32_t*) {});
        id = thread.ThreadId();
        StrW name;
        Manager().GetThreadName(id, name);
        EXPECT_EQ(Utf8(name.chars), "test worker");
    }
    StrW name;
    Manager().GetThreadName(id, name);
    EXPECT_EQ(name.length, 0);
}

void DivideByZero(TestThread*, int32_t*) {
    // The volatile values keep the compiler from working out or dropping the division, which has
    // to trap at run time.
    volatile double zero = 0.0;
    volatile double quotient = 1.0 / zero;
    (void)quotient;
}

TEST_F(ThreadsTest, AWorkersDivideByZeroIsShownOnTheCreatorsThread) {
    TestThread thread(DivideByZero);
    thread.RunToEnd();
    EXPECT_TRUE(thread.TerminateAndWait(0xFFFFFFFFu));
    EXPECT_TRUE(thread.executed);
    // The body never wrote a result; 1 is what a run ended by an exception leaves.
    EXPECT_EQ(thread.Result(), 1);
    EXPECT_TRUE(thread.offered);
    ASSERT_EQ(reports.types, std::vector<std::string>{"Floating point divide by zero"});
    EXPECT_EQ(reports.threads[0], platform::CurrentThreadId());
    // Once shown, the exception is no longer kept under the worker's id.
    EXPECT_EQ(ExceptionHandlerInstance()->FindByThread(thread.ThreadId()), nullptr);
}

struct Notice {
    int calls = 0;
    int32_t result = 0;
    bool hadException = false;
    bool take = false;
    uint32_t thread = 0;
    static void Notify(uintptr_t context, IThread*, int32_t result, CExceptionInfo* exception, bool* handled) {
        auto* self = reinterpret_cast<Notice*>(context);
        ++self->calls;
        self->result = result;
        self->hadException = exception != nullptr;
        self->thread = platform::CurrentThreadId();
        // Sets the flag only to take the exception and otherwise leaves it as it came.
        if (self->take)
            *handled = true;
    }
};

void ThrowInWorker(TestThread*, int32_t*) {
    throw CException(u"worker failed");
}

TEST_F(ThreadsTest, AFailureTakenByOnTerminatedOrByTheNoticeIsNotShown) {
    struct Case {
        bool inOnTerminated, inNotice;
        size_t shown;
    } cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        // The list belongs to the whole test, so it is emptied to count this case alone.
        reports.types.clear();
        Notice notice;
        notice.take = c.inNotice;
        {
            TestThread thread(ThrowInWorker);
            // Both ways of taking the failure are set up before the thread is resumed.
            thread.takeInOnTerminated = c.inOnTerminated;
            thread.SetNotify(Notice::Notify, uintptr_t(&notice));
            thread.RunToEnd();
            thread.TerminateAndWait(0xFFFFFFFFu);
            EXPECT_EQ(ExceptionHandlerInstance()->FindByThread(thread.ThreadId()), nullptr);
        }
        EXPECT_EQ(notice.calls, 1);
        EXPECT_EQ(notice.result, 1);
        // OnTerminated is asked first. If it takes the exception, the notice still arrives with
        // result 1 but without the exception.
        EXPECT_EQ(notice.hadException, !c.inOnTerminated);
        EXPECT_EQ(notice.thread, platform::CurrentThreadId());
        EXPECT_EQ(reports.types.size(), c.shown) << c.inOnTerminated << c.inNotice;
    }
}

TEST_F(ThreadsTest, ASuccessfulRunNotifiesWithoutAnException) {
    Notice notice;
    {
        TestThread thread([](TestThread*, int32_t* result) { *result = 0; });
        thread.SetNotify(Notice::Notify, uintptr_t(&notice));
        thread.RunToEnd();
        thread.TerminateAndWait(0xFFFFFFFFu);
    }
    EXPECT_EQ(notice.calls, 1);
    EXPECT_EQ(notice.result, 0);
    EXPECT_FALSE(notice.hadException);
    EXPECT_TRUE(reports.types.empty());
}

TEST_F(ThreadsTest, ANoticeLeftQueuedIsDroppedWhenTheOwnerWaits) {
    Notice notice;
    TestThread* thread = new TestThread([](TestThread*, int32_t*) {});
    thread->SetNotify(Notice::Notify, uintptr_t(&notice));
    thread->RunToEnd();
    // The owner waits and then drains: the notice is delivered once, never after the deletion.
    delete thread;
    // A notice still queued would be delivered here, after the deletion, and raise the count to 2.
    platform::EventLoopRun(0);
    EXPECT_EQ(notice.calls, 1);
}

} // namespace
