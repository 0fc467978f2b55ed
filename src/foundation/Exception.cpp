// CException construction (placeholder until the exception handler lands).
#include "foundation/Exception.h"

namespace {

void CopyCut(char16_t* dest, int capacity, const char16_t* text, int length) {
    int n = length < capacity - 1 ? length : capacity - 1;
    for (int i = 0; i < n; ++i)
        dest[i] = text[i];
    dest[n] = 0;
}

} // namespace

CException::CException(const char16_t* text) { CopyCut(message, 256, text, StrWLengthOf(text)); }

CException::CException(const StrW& text) { CopyCut(message, 256, text.chars, text.length); }

void ExceptionHandlerStart() {}
void ExceptionHandlerStop() {}
CExceptionHandler* ExceptionHandlerInstance() { return nullptr; }
