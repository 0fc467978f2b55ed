// CException, the one exception type the engine throws, and the process-wide exception handler.
// (Placeholder until the exception handler lands: only the interface the rest of the engine uses.)
#pragma once

#include "foundation/StrW.h"

// Thrown by value, caught only as CException. Its type name is always "CException".
class CException {
public:
    explicit CException(const char16_t* message);
    explicit CException(const StrW& message);
    const char16_t* GetTypeName() const { return u"CException"; }
    const char16_t* GetMessage() const { return message; }

private:
    char16_t message[256]; // at most 255 units of text, zero-terminated
};

class CExceptionHandler;

// Create and delete the process-wide handler; the application record calls them at the library
// start and end.
void ExceptionHandlerStart();
void ExceptionHandlerStop();
// Null outside the started library.
CExceptionHandler* ExceptionHandlerInstance();
