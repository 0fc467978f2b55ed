// A library thread runs with floating-point traps: a division by zero there becomes an exception
// record of that thread, while the same division in a masked section gives infinity.
#include "foundation/core/Exception.h"
#include "foundation/core/ExceptionGuard.h"
#include "foundation/maths/Numeric.h"
#include "platform/LibraryThread.h"
#include "platform/ThreadStack.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using LibraryThreadFault = StartedLibrary;

// Filled in by the library thread and read by the test only after the join, so it needs no lock. A
// faulting division leaves quotient at 0.
struct Outcome {
    uint32_t threadId = 0;
    bool returnedNormally = true;
    double quotient = 0;
    bool masked = false;
};

// Runs on the library thread. The id is taken before the guarded part, so it is known even when
// the division faults, and the test can look up the record with it.
void Divide(void* context) {
    auto* outcome = static_cast<Outcome*>(context);
    outcome->threadId = platform::CurrentThreadId();
    outcome->returnedNormally = ExceptionGuardRun(
        [](void* c) {
            auto* o = static_cast<Outcome*>(c);
            volatile double one = 1.0, zero = 0.0;
            if (o->masked) {
                // The section must be alive during the division; its scope ends right after, so
                // only this one statement runs masked.
                FPUMaskedSection section;
                o->quotient = one / zero;
            } else {
                o->quotient = one / zero;
            }
        },
        outcome);
}

Outcome RunOnLibraryThread(bool masked) {
    Outcome outcome;
    outcome.masked = masked;
    // The thread writes into this function's local variable, so the join has to come before the
    // return.
    platform::LibraryThread* thread = platform::LibraryThreadStart(Divide, &outcome);
    EXPECT_NE(thread, nullptr);
    platform::LibraryThreadJoin(thread);
    return outcome;
}

TEST_F(LibraryThreadFault, DivisionByZeroIsRecordedAsTheFloatingPointDivideFault) {
    CExceptionHandler* handler = ExceptionHandlerInstance();
    ASSERT_NE(handler, nullptr);
    // The test checks the difference, so it does not depend on faults counted earlier.
    uint32_t hardwareBefore = handler->GetHardwareCount();
    Outcome outcome = RunOnLibraryThread(false);
    EXPECT_FALSE(outcome.returnedNormally);
    CExceptionInfo* record = handler->FindByThread(outcome.threadId);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::u16string(record->GetTypeName()), u"Floating point divide by zero");
    EXPECT_EQ(handler->GetHardwareCount(), hardwareBefore + 1);
    // The record outlives its thread, as the lookup after the join shows, so the test removes it
    // by the thread's id.
    handler->RemoveByThread(outcome.threadId);
}

TEST_F(LibraryThreadFault, MaskedDivisionGivesInfinity) {
    Outcome outcome = RunOnLibraryThread(true);
    EXPECT_TRUE(outcome.returnedNormally);
    EXPECT_EQ(outcome.quotient, INFINITY);
    EXPECT_EQ(ExceptionHandlerInstance()->FindByThread(outcome.threadId), nullptr);
}

} // namespace
