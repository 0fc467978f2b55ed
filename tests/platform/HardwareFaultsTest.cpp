// The fault signal handler: records, contexts and guarded blocks, each case in a child process.
#include "platform/HardwareFaults.h"
#include "platform/ThreadStack.h"
#include "support/Faults.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>

namespace {

struct Seen {
    uint32_t code;
    uintptr_t parameter0, parameter1;
    uint32_t parameterCount;
    bool fullContext;
    int64_t stackCount;
    bool stackMatches;
};

void Receive(void* context, const platform::ExceptionPointers& fault) {
    Seen& seen = *static_cast<Seen*>(context);
    seen.code = fault.record->code;
    seen.parameter0 = fault.record->parameters[0];
    seen.parameter1 = fault.record->parameters[1];
    seen.parameterCount = fault.record->parameterCount;
    seen.fullContext = fault.context->contextFlags == platform::kContextFull && fault.context->rsp != 0 &&
                       fault.context->rip == uint64_t(uintptr_t(fault.record->address));
    seen.stackCount = fault.stackCount;
    seen.stackMatches = fault.stackTop == platform::CurrentThreadStack().top &&
                        uint64_t(fault.stackCount) <= (fault.stackTop - fault.context->rsp) / 8;
}

// In the child: installs the handler, runs the body guarded with `traps` enabled, prints what
// arrived and ends.
[[noreturn]] void Report(void (*body)(void*), int traps = 0) {
    platform::HardwareFaultsInstall();
    if (traps)
        feenableexcept(traps);
    Seen seen{};
    bool completed = platform::RunGuarded(body, nullptr, Receive, &seen);
    std::fprintf(stderr, "completed=%d code=%08x p0=%lx p1=%lx n=%u full=%d stack=%d\n", int(completed),
                 unsigned(seen.code), (unsigned long)seen.parameter0, (unsigned long)seen.parameter1,
                 unsigned(seen.parameterCount), int(seen.fullContext),
                 int(seen.stackCount > 0 && seen.stackMatches));
    std::_Exit(0);
}

void Divide(double a, double b) {
    volatile double x = a, y = b;
    volatile double result = x / y;
    (void)result;
}

struct SignalCase {
    const char* name;
    void (*body)(void*);
    int traps;
    const char* expected;
};

const SignalCase kSignalCases[] = {
    {"read", [](void*) { faults::ReadAt0x10(); }, 0,
     "completed=0 code=c0000005 p0=0 p1=10 n=2 full=1 stack=1"},
    {"write", [](void*) { faults::WriteAt(0x28); }, 0, "code=c0000005 p0=1 p1=28 n=2"},
    {"execute", [](void*) { reinterpret_cast<void (*)()>(0x30)(); }, 0, "code=c0000005 p0=8 p1=30"},
    {"float divide", [](void*) { Divide(1.0, 0.0); }, FE_DIVBYZERO, "code=c000008e"},
    {"float invalid", [](void*) { Divide(0.0, 0.0); }, FE_INVALID, "code=c0000090"},
    {"float overflow", [](void*) { Divide(DBL_MAX, 1e-300); }, FE_OVERFLOW, "code=c0000091"},
    {"integer divide", [](void*) { faults::IntegerDivideByZero(); }, 0, "code=c0000094"},
    {"illegal instruction", [](void*) { faults::IllegalInstruction(); }, 0, "code=c000001d"},
    {"breakpoint", [](void*) { faults::Breakpoint(); }, 0, "code=80000003"},
};

TEST(HardwareFaults, EachSignalBecomesItsExceptionCode) {
    for (const SignalCase& c : kSignalCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(Report(c.body, c.traps), testing::ExitedWithCode(0), c.expected);
    }
}

// Without traps the same division only sets a flag.
TEST(HardwareFaults, MaskedFloatingPointNeedsNoGuard) {
    EXPECT_EXIT(Report([](void*) { Divide(1.0, 0.0); }), testing::ExitedWithCode(0),
                "completed=1 code=00000000");
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = char(depth);
    return Recurse(depth + 1) + frame[0];
}

TEST(HardwareFaults, StackOverflowInTheGuardArea) {
    EXPECT_EXIT(Report([](void*) { Recurse(0); }), testing::ExitedWithCode(0),
                "completed=0 code=c00000fd p0=1");
}

Seen innerSeen{};
bool innerCompleted = true;

void InnerGuard(void*) {
    innerCompleted = platform::RunGuarded([](void*) { faults::ReadAt0x10(); }, nullptr, Receive, &innerSeen);
}

[[noreturn]] void ReportNested() {
    platform::HardwareFaultsInstall();
    Seen outer{};
    bool outerCompleted = platform::RunGuarded(InnerGuard, nullptr, Receive, &outer);
    std::fprintf(stderr, "inner=%d/%08x outer=%d/%08x\n", int(innerCompleted), unsigned(innerSeen.code),
                 int(outerCompleted), unsigned(outer.code));
    std::_Exit(0);
}

TEST(HardwareFaults, InnermostGuardCatchesAndOuterGoesOn) {
    EXPECT_EXIT(ReportNested(), testing::ExitedWithCode(0), "inner=0/c0000005 outer=1/00000000");
}

[[noreturn]] void ReportFromOtherThread() {
    platform::HardwareFaultsInstall();
    Seen seen{};
    bool completed = true;
    uint32_t mainThread = platform::CurrentThreadId(), faultThread = 0;
    std::thread([&] {
        faultThread = platform::CurrentThreadId();
        completed = platform::RunGuarded([](void*) { faults::ReadAt0x10(); }, nullptr, Receive, &seen);
    }).join();
    std::fprintf(stderr, "completed=%d code=%08x full=%d stack=%d own=%d\n", int(completed),
                 unsigned(seen.code), int(seen.fullContext), int(seen.stackCount > 0 && seen.stackMatches),
                 int(faultThread != mainThread && faultThread != 0));
    std::_Exit(0);
}

// Each thread has its own fault storage and alternate stack, made on its first guarded block.
TEST(HardwareFaults, GuardOnAnotherThread) {
    EXPECT_EXIT(ReportFromOtherThread(), testing::ExitedWithCode(0),
                "completed=0 code=c0000005 full=1 stack=1 own=1");
}

// A thread that comes with a small alternate stack (the address checker gives each thread one of a
// few pages, which the crash writer overflowed) gets one large enough for the handler, and its own
// back when it ends.
void* altStackAtEnd = nullptr;

TEST(HardwareFaults, ASmallAlternateStackIsReplacedAndGivenBack) {
    platform::HardwareFaultsInstall(); // makes the library's thread key before the test's below
    pthread_key_t late;
    ASSERT_EQ(pthread_key_create(&late, [](void*) {
                  stack_t now{};
                  sigaltstack(nullptr, &now);
                  altStackAtEnd = now.ss_sp;
              }),
              0);
    // Mapped: the address checker unmaps whatever alternate stack a thread ends with.
    constexpr size_t kSmall = 16384;
    void* small = mmap(nullptr, kSmall, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(small, MAP_FAILED);
    stack_t during{};
    std::thread([&] {
        stack_t own{};
        own.ss_sp = small;
        own.ss_size = kSmall;
        ASSERT_EQ(sigaltstack(&own, nullptr), 0);
        pthread_setspecific(late, &own);
        Seen seen{};
        platform::RunGuarded([](void*) {}, nullptr, Receive, &seen);
        sigaltstack(nullptr, &during);
    }).join();
    pthread_key_delete(late);
    EXPECT_NE(during.ss_sp, small);
    EXPECT_GE(during.ss_size, size_t(64 * 1024));
    EXPECT_EQ(altStackAtEnd, small) << "the thread's own stack is given back";
    platform::HardwareFaultsRemove();
#if !defined(__SANITIZE_ADDRESS__)
    munmap(small, kSmall); // the address checker has unmapped it with the thread
#endif
}

TEST(HardwareFaults, CppExceptionsPassThroughTheGuard) {
    platform::HardwareFaultsInstall();
    Seen seen{};
    EXPECT_THROW(platform::RunGuarded([](void*) { throw 7; }, nullptr, Receive, &seen), int);
    // The guard was popped: a later unguarded region is not caught by a stale frame.
    EXPECT_TRUE(platform::RunGuarded([](void*) {}, nullptr, Receive, &seen));
    platform::HardwareFaultsRemove();
}

// Outside any guarded block a fault goes on to the action that was there before (the address
// checker's report under the sanitizers, else the system's default): the process ends.
TEST(HardwareFaults, UnguardedFaultEndsTheProcess) {
    EXPECT_DEATH(
        {
            platform::HardwareFaultsInstall();
            faults::ReadAt0x10();
        },
        "");
    EXPECT_DEATH(
        {
            platform::HardwareFaultsInstall();
            faults::IllegalInstruction();
        },
        "");
}

TEST(HardwareFaults, RemoveRestoresThePreviousAction) {
    struct sigaction before {
    }, after{};
    sigaction(SIGSEGV, nullptr, &before);
    ASSERT_TRUE(platform::HardwareFaultsInstall());
    EXPECT_TRUE(platform::HardwareFaultsInstalled());
    platform::HardwareFaultsRemove();
    EXPECT_FALSE(platform::HardwareFaultsInstalled());
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
}

} // namespace
