// Exports: wide strings.
#include "korvanel/foundation/Strings.h"

#include "foundation/text/StrW.h"

#include <new>

StrW* StrWCreate(const char16_t* text, int32_t count) {
    if (count < 0 || (count > 0 && !text))
        return nullptr;
    try {
        return StrWNew(text, count);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void StrWDelete(StrW* string) { StrWFree(string); }
