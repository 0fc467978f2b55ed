// Guarded blocks over the platform's fault handling.
#include "foundation/core/ExceptionGuard.h"

#include "foundation/core/Exception.h"
#include "platform/HardwareFaults.h"
#include "platform/ThreadStack.h"

namespace {

// Runs a body in three layers, each calling the one before. The innermost hands hardware faults to
// the exception record filter, the middle one also catches C++ exceptions and files them with the
// handler instance, and the outer one shows what was recorded when the body did not complete.
void FilterFault(void*, const platform::ExceptionPointers& fault) {
    ExceptionRecordFilter(fault);
}

// What a thrown object of a foreign type leaves: the runtime's throw record without a live object.
void RecordForeignThrow(CExceptionHandler& handler) {
    platform::ExceptionRecord record{};
    record.code = platform::kExceptionCppThrow;
    record.flags = platform::kExceptionNoncontinuable;
    record.parameterCount = 3;
    handler.AddFromSEH(&record);
}

} // namespace

bool ExceptionGuardRun(void (*body)(void*), void* context) {
    return platform::RunGuarded(body, context, FilterFault, nullptr);
}

bool ExceptionGuardRunAndRecord(void (*body)(void*), void* context) {
    // Stays false when the body throws, because the assignment in the try block is then never
    // reached.
    bool completed = false;
    try {
        completed = ExceptionGuardRun(body, context);
    } catch (const CException& exception) {
        // Without a handler instance nothing is recorded, and the false result is the caller's
        // sole sign of the exception.
        if (CExceptionHandler* handler = ExceptionHandlerInstance())
            handler->AddException(exception);
    } catch (...) {
        if (CExceptionHandler* handler = ExceptionHandlerInstance())
            RecordForeignThrow(*handler);
    }
    return completed;
}

bool ExceptionGuardRunAndShow(void (*body)(void*), void* context) {
    bool completed = ExceptionGuardRunAndRecord(body, context);
    if (!completed)
        if (CExceptionHandler* handler = ExceptionHandlerInstance())
            handler->ShowException(platform::CurrentThreadId());
    return completed;
}
