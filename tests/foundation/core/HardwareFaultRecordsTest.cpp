// Hardware faults inside guarded blocks become exception records of the thread. Each case runs in a
// child process, which prints what was recorded, so that a fault the handler misses cannot take the
// test program down.
#include "foundation/core/Exception.h"
#include "foundation/core/ExceptionGuard.h"
#include "platform/ThreadStack.h"
#include "support/Faults.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Keeps just the low byte of every UTF-16 unit, which is enough for the ASCII type names and
// messages compared here. The text must be non-null and end in a zero.
std::string HardwareFaultRecordsNarrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

class HardwareFaultRecords : public StartedLibrary {
protected:
    // The library starts before the handler, and TearDown undoes the two in reverse order. The
    // handler is therefore already running when the child of a death test executes its statement.
    void SetUp() override {
        StartedLibrary::SetUp();
        ExceptionHandlerStart();
    }
    void TearDown() override {
        ExceptionHandlerStop();
        StartedLibrary::TearDown();
    }
};

// In the child: runs `fault` guarded, prints the thread's record and ends the child.
template <typename Fault> [[noreturn]] void RecordAndReport(Fault fault) {
    CExceptionHandler* handler = ExceptionHandlerInstance();
    bool completed = ExceptionGuarded(fault);
    // Records are looked up by thread id, so this has to run on the same thread that ran the
    // guarded block.
    CExceptionInfo* info = handler->FindByThread(platform::CurrentThreadId());
    if (!info) {
        std::fprintf(stderr, "completed=%d nothing recorded\n", int(completed));
        // The tests expect exit code 0, so a missing record fails them whatever was printed.
        std::_Exit(2);
    }
    // EXPECT_EXIT matches its pattern against this stderr line, so the field names and their order
    // are part of every pattern in the tests that use this helper. stack=1 needs both a non-zero
    // count and a copy of the stack; full=1 needs the full context flags and non-zero rsp and rip.
    std::fprintf(stderr, "completed=%d type=%s message=%s code=%08x flags=%u hw=%u sw=%u stack=%d full=%d\n",
                 int(completed), HardwareFaultRecordsNarrow(info->GetTypeName()).c_str(),
                 HardwareFaultRecordsNarrow(info->GetMessage()).c_str(), unsigned(info->exceptionRecord.code),
                 unsigned(info->GetFlags()), unsigned(handler->GetHardwareCount()),
                 unsigned(handler->GetSoftwareCount()),
                 int(info->GetStackCount() > 0 && info->GetStackCopy()),
                 int(info->context.contextFlags == platform::kContextFull && info->context.rsp != 0 &&
                     info->context.rip != 0));
    // _Exit leaves without static destructors or the fixture's TearDown; stderr is unbuffered, so
    // the line above still gets out.
    std::_Exit(0);
}

TEST_F(HardwareFaultRecords, ReadingAddress0x10) {
    // The dollar sign is escaped because it is an anchor in a regular expression. The message
    // shows the address as eight hex digits, so 0x10 becomes $00000010.
    EXPECT_EXIT(RecordAndReport(faults::ReadAt0x10), testing::ExitedWithCode(0),
                "completed=0 type=Access violation message=Access violation reading at \\$00000010 "
                "code=c0000005 flags=3 hw=1 sw=0 stack=1 full=1");
}

TEST_F(HardwareFaultRecords, WritingAddress0x20) {
    EXPECT_EXIT(RecordAndReport([] { faults::WriteAt(0x20); }), testing::ExitedWithCode(0),
                "message=Access violation writing at \\$00000020 code=c0000005");
}

TEST_F(HardwareFaultRecords, FloatingPointDivideByZeroWithTraps) {
    // Floating-point traps are off by default, and the division would then quietly give infinity.
    // They are enabled inside the statement, so only the child's floating-point environment
    // changes.
    EXPECT_EXIT(
        {
            feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
            RecordAndReport([] {
                // volatile keeps the compiler from folding the division away at compile time,
                // which would leave nothing to trap.
                volatile double one = 1.0, zero = 0.0;
                volatile double result = one / zero;
                (void)result;
            });
        },
        testing::ExitedWithCode(0), "type=Floating point divide by zero .*code=c000008e flags=3 hw=1");
}

TEST_F(HardwareFaultRecords, IntegerDivideByZero) {
    EXPECT_EXIT(RecordAndReport(faults::IntegerDivideByZero), testing::ExitedWithCode(0),
                "type=Integer divide by zero message=Integer divide by zero code=c0000094");
}

TEST_F(HardwareFaultRecords, TwoFaultsOnOneThreadKeepTheLaterAndCountTwo) {
    // The first fault's result is ignored; it only leaves a record behind. The lookup then finds
    // the divide record, while hw=2 shows that the counter still includes the read fault.
    EXPECT_EXIT(
        {
            ExceptionGuarded(faults::ReadAt0x10);
            RecordAndReport(faults::IntegerDivideByZero);
        },
        testing::ExitedWithCode(0), "type=Integer divide by zero .* hw=2 sw=0");
}

// After a fault the thread goes on: the guard can be used again and the trap setting of the entry
// is back.
TEST_F(HardwareFaultRecords, ThreadGoesOnAfterAFault) {
    // The fault makes the first guard return false. The trap mask is read between the two guards,
    // so a guard that left the division trap masked would print traps=0. The empty second block
    // completes and gives 1.
    EXPECT_EXIT(
        {
            feenableexcept(FE_DIVBYZERO);
            bool first = ExceptionGuarded([] {
                volatile double one = 1.0, zero = 0.0;
                volatile double result = one / zero;
                (void)result;
            });
            int traps = fegetexcept();
            bool second = ExceptionGuarded([] {});
            std::fprintf(stderr, "first=%d traps=%d second=%d\n", int(first),
                         int((traps & FE_DIVBYZERO) != 0), int(second));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "first=0 traps=1 second=1");
}

TEST_F(HardwareFaultRecords, GuardedAndShownReportsTheFault) {
    // The shown message must come directly before the child's own line. left=0 means the lookup
    // finds no record any more, unlike after a plain ExceptionGuarded, where the record stays for
    // the caller.
    EXPECT_EXIT(
        {
            bool completed = ExceptionGuardedAndShown(faults::ReadAt0x10);
            CExceptionHandler* handler = ExceptionHandlerInstance();
            std::fprintf(stderr, "completed=%d left=%d\n", int(completed),
                         int(handler->FindByThread(platform::CurrentThreadId()) != nullptr));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "Exception: Access violation reading at \\$00000010\ncompleted=0 left=0");
}

} // namespace
