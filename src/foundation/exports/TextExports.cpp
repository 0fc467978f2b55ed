// Exports: code-page conversion, byte sizes, words and trailing numbers.
#include "korvanel/foundation/Text.h"

#include "foundation/core/NullArgs.h"
#include "foundation/text/StrW.h"
#include "foundation/text/TextHelpers.h"

#include <limits>

// Checks the host's pointers and string records, then hands the work to the engine's text
// routines. The conversions pass their arguments straight on, and the two buffer-size exports run
// the same routines with no buffer. The others return 0 or leave the output alone when an argument
// is refused.
int32_t MultiByteToUnicode(char16_t* buffer, int32_t bufferSize, const char* text, int32_t byteLength,
                           uint32_t codePage) {
    return CodePageToUnicode(buffer, bufferSize, text, byteLength, codePage);
}

int32_t MultiByteToUnicode_GetBufSize(const char* text, int32_t byteLength, uint32_t codePage) {
    // Sizing and converting share one routine, so the size fits a later conversion only when text,
    // length and code page are the same in both calls.
    return CodePageToUnicode(nullptr, 0, text, byteLength, codePage);
}

int32_t UnicodeToMultiByte(char* buffer, int32_t bufferSize, bool* usedDefaultChar, const char16_t* text,
                           int32_t length, uint32_t codePage) {
    return UnicodeToCodePage(buffer, bufferSize, usedDefaultChar, text, length, codePage);
}

int32_t UnicodeToMultiByte_GetBufSize(bool* usedDefaultChar, const char16_t* text, int32_t length, uint32_t codePage) {
    return UnicodeToCodePage(nullptr, 0, usedDefaultChar, text, length, codePage);
}

void StrCapitalizeFirstChars(const StrW* source, StrW* dest) {
    if (AnyNull(source) || !StrWIsLibraryRecord(dest))
        return;
    *dest = StrCapitalizeFirstChars(*source);
}

int32_t StrFindTrailingNumber(const StrW* text, int32_t* index) {
    if (AnyNull(text, index))
        return 0;
    int64_t value = StrFindTrailingNumber(*text, *index);
    // The engine counts in 64 bits and the host gets 32, so large values are capped instead of
    // wrapping: 5000000000 comes back as 2147483647.
    return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(value);
}

int32_t StrCompareByTrailingNumber(const StrW* a, const StrW* b) {
    // A missing text compares as equal to anything.
    if (AnyNull(a, b))
        return 0;
    return StrCompareByTrailingNumber(*a, *b);
}

// The unnamed parameters are accepted and ignored; they stay because callers pass them by
// position.
void _SizeToStr1(StrW* out, int32_t, int64_t size, uint32_t unitMask, int32_t decimals, bool showNonZero, int32_t) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = SizeToStr(size, unitMask, decimals, showNonZero);
}

void _SizeToStr2(StrW* out, int64_t size, uint32_t unitMask, int32_t decimals, bool showNonZero, int32_t) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = SizeToStr(size, unitMask, decimals, showNonZero);
}

void _SizeToStr3(StrW* out, int64_t size, int32_t) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = SizeToStr(size, 0, 2, false);
}
