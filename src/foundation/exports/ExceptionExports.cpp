// Exports: the exception handler and the message-box hook.
#include "korvanel/foundation/Desktop.h"
#include "korvanel/foundation/Exceptions.h"

#include "foundation/core/Exception.h"
#include "foundation/exports/Handles.h"
#include "platform/ExceptionRecord.h"
#include "platform/MessageBox.h"

#include <cstddef>

// The host's record is the engine's record field for field.
static_assert(sizeof(KvExceptionRecord) == sizeof(platform::ExceptionRecord));
static_assert(offsetof(KvExceptionRecord, address) == offsetof(platform::ExceptionRecord, address));
static_assert(offsetof(KvExceptionRecord, parameterCount) ==
              offsetof(platform::ExceptionRecord, parameterCount));
static_assert(offsetof(KvExceptionRecord, parameters) == offsetof(platform::ExceptionRecord, parameters));

KvExceptionHandler* ExceptionHandlerGet() {
    return ToHandle(ExceptionHandlerInstance());
}

void ExceptionHandlerShowException(KvExceptionHandler* handler, uint32_t threadId) {
    if (handler)
        ToHandler(handler)->ShowException(threadId);
}

void ExceptionHandlerAddFromSEH(KvExceptionHandler* handler, const KvExceptionRecord* record) {
    if (handler && record)
        ToHandler(handler)->AddFromSEH(reinterpret_cast<const platform::ExceptionRecord*>(record));
}

void ExceptionHandlerAddRecord(KvExceptionHandler* handler, const StrW* typeName, const StrW* message) {
    if (!handler)
        return;
    StrW empty;
    ToHandler(handler)->AddRecord(typeName ? *typeName : empty, message ? *message : empty);
}

void MessageBoxSetHook(KvMessageBoxHook hook, void* context) {
    platform::MessageBoxSetHook(hook, context);
}
