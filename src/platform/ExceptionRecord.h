// The exception record and the x86-64 processor context that hardware and software exceptions carry.
#pragma once

#include "korvanel/foundation/Exceptions.h"

#include <cstdint>

namespace platform {

inline constexpr uint32_t kExceptionMaximumParameters = 15;
// Flag of a record: execution cannot go on after this exception.
inline constexpr uint32_t kExceptionNoncontinuable = 1;

// Exception codes of the hardware faults and the two language runtimes the engine meets.
inline constexpr uint32_t kExceptionGuardPage = 0x80000001;
inline constexpr uint32_t kExceptionDatatypeMisalignment = 0x80000002;
inline constexpr uint32_t kExceptionBreakpoint = 0x80000003;
inline constexpr uint32_t kExceptionSingleStep = 0x80000004;
inline constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
inline constexpr uint32_t kExceptionInPageError = 0xC0000006;
inline constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kExceptionArrayBoundsExceeded = 0xC000008C;
inline constexpr uint32_t kExceptionFltDenormalOperand = 0xC000008D;
inline constexpr uint32_t kExceptionFltDivideByZero = 0xC000008E;
inline constexpr uint32_t kExceptionFltInexactResult = 0xC000008F;
inline constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090;
inline constexpr uint32_t kExceptionFltOverflow = 0xC0000091;
inline constexpr uint32_t kExceptionFltStackCheck = 0xC0000092;
inline constexpr uint32_t kExceptionFltUnderflow = 0xC0000093;
inline constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
inline constexpr uint32_t kExceptionIntOverflow = 0xC0000095;
inline constexpr uint32_t kExceptionPrivilegedInstruction = 0xC0000096;
inline constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;
inline constexpr uint32_t kExceptionCppThrow = 0xE06D7363;
// Raised by the host program's own language runtime for its exception objects.
inline constexpr uint32_t kExceptionHostRaise = 0x0EEDFADE;

// Same fields as the Windows record; 152 bytes on x86-64. For an access violation parameter 0 is
// 0 (read), 1 (write) or 8 (execute) and parameter 1 the address. Hosts see the same record.
using ExceptionRecord = ::KvExceptionRecord;
static_assert(sizeof(ExceptionRecord) == 152);

// contextFlags: every register below holds the state at the fault, as the system delivered it.
inline constexpr uint32_t kContextFull = 0x0010000B;

// The x86-64 general registers, as hosts see them too.
using ProcessorContext = ::KvProcessorContext;

// Zeroes the context and fills the stack, frame and instruction pointer of the calling point.
__attribute__((always_inline)) inline void CaptureContext(ProcessorContext& context) {
    context = {};
    uint64_t rsp, rbp, rip;
    asm volatile("movq %%rsp, %0\n\tmovq %%rbp, %1\n\tleaq 0(%%rip), %2" : "=r"(rsp), "=r"(rbp), "=r"(rip));
    context.rsp = rsp;
    context.rbp = rbp;
    context.rip = rip;
}

// What a hardware fault leaves for the code that records it. The stack words are a copy taken when
// the fault was caught, from the stack pointer of the fault upwards; after the guarded block has been
// left the live stack below the guard is reused, so this copy is the only one.
struct ExceptionPointers {
    const ExceptionRecord* record;
    const ProcessorContext* context;
    const uint64_t* stackWords; // null when none
    int64_t stackCount;
    uintptr_t stackTop;
};

} // namespace platform
