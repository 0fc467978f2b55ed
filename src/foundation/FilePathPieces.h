// Small path pieces the file layer needs (a private subset of the text helpers).
#pragma once

#include "foundation/StrW.h"

#include <cstdint>

namespace files {

inline bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Index of the extension's dot: the last "." after the last separator or ":"; -1 when none.
inline int32_t PathExtStart(const StrW& path) {
    for (int32_t i = path.length - 1; i >= 0; --i) {
        char16_t c = path.chars[i];
        if (c == u'.')
            return i;
        if (IsSeparator(c) || c == u':')
            return -1;
    }
    return -1;
}

// With one trailing separator ("\" added when it ends in neither form).
inline StrW PathWithSeparator(const StrW& path) {
    if (path.length > 0 && IsSeparator(path.chars[path.length - 1]))
        return path;
    return path + u'\\';
}

// Without one trailing separator.
inline StrW PathWithoutSeparator(const StrW& path) {
    if (path.length > 0 && IsSeparator(path.chars[path.length - 1]))
        return path.Left(path.length - 1);
    return path;
}

// Decimal text of an unsigned value.
inline StrW UnsignedToStr(uint64_t value) {
    char16_t digits[24];
    int32_t at = 24;
    do {
        digits[--at] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value);
    return StrW(digits + at, 24 - at);
}

// Exactly eight lower-case hexadecimal digits.
inline StrW Hex8ToStr(uint32_t value) {
    char16_t digits[8];
    for (int i = 7; i >= 0; --i, value >>= 4)
        digits[i] = u"0123456789abcdef"[value & 0xF];
    return StrW(digits, 8);
}

// Candidate n of the first-free-name rule: stem + " (n)" + extension; n = 0 is the name itself.
inline StrW UniqueCandidate(const StrW& stem, const StrW& extension, uint64_t n) {
    if (n == 0)
        return stem + extension;
    return stem + u" (" + UnsignedToStr(n) + u")" + extension;
}

} // namespace files
