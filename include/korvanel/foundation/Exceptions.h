/* The process-wide exception handler, as a host program feeds its own exceptions into it. The
 * exception a C++ host catches is declared in korvanel/Exception.hpp. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* The handler: owned by the library, from MvLibInitialize to MvLibFinalize; never free it. */
typedef struct KvExceptionHandler KvExceptionHandler;

/* An exception record as the Windows structured exceptions have it, in the x86-64 layout (152 bytes).
 * For an access violation (code 0xC0000005) parameter 0 is 0 for a read and non-zero for a write,
 * parameter 1 the address. */
typedef struct KvExceptionRecord {
    uint32_t code;
    uint32_t flags;                   /* 1 = noncontinuable */
    struct KvExceptionRecord* nested; /* ignored; the handler keeps none */
    void* address;
    uint32_t parameterCount; /* 0 to 15 */
    uintptr_t parameters[15];
} KvExceptionRecord;

/* The x86-64 registers an exception record carries. A context captured by the library itself holds
 * only rsp, rbp and rip and has contextFlags 0; one from the system has every register (0x0010000B). */
typedef struct KvProcessorContext {
    uint32_t contextFlags;
    uint32_t mxcsr;
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    uint64_t rflags;
    uint64_t errorCode; /* the page-fault error code of a fault; 0 otherwise */
    uint64_t trapNumber;
} KvProcessorContext;

/* Threads are named by the kernel's thread id (what gettid() answers). */

KORVANEL_BEGIN_DECLS

/* The handler; null before the library start and after its end. */
KORVANEL_API KvExceptionHandler* ExceptionHandlerGet(void);
/* Reports and deletes the recorded exception of the thread: through the reaction the program
 * installed, else in a message box captioned "Exception". Nothing for a null handler, for a thread
 * without a recorded exception, or while a report is running. */
KORVANEL_API void ExceptionHandlerShowException(KvExceptionHandler* handler, uint32_t threadId);
/* Records a structured exception of the calling thread (a later one replaces the earlier one). The
 * record is copied; the caller keeps it. Nothing for a null handler or record. */
KORVANEL_API void ExceptionHandlerAddFromSEH(KvExceptionHandler* handler, const KvExceptionRecord* record);
/* Records a software exception of the calling thread with the class name and message of the host's
 * exception object (texts copied and cut to 63 and 255 units; null means empty). */
KORVANEL_API void ExceptionHandlerAddRecord(KvExceptionHandler* handler, const StrW* typeName,
                                            const StrW* message);

KORVANEL_END_DECLS
