// Shared pieces of the text body: white space, identifiers and the special floating-point values.
#pragma once

#include "foundation/maths/FloatKind.h"

#include <cstdint>

// U+0001 to U+0020 and the line and paragraph separators; a zero unit ends the body.
inline bool KDQIsWhiteSpace(char16_t c) { return (c >= 1 && c <= 0x20) || c == 0x2028 || c == 0x2029; }
inline bool KDQIsIdentStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
inline bool KDQIsIdentChar(char16_t c) { return KDQIsIdentStart(c) || (c >= u'0' && c <= u'9'); }

// An integer type's range and its text in the out-of-range message; int64 has no text (no check).
struct KDQIntRange {
    int64_t min;
    int64_t max;
    const char16_t* text;
};

// The value of a special name, keeping the signalling kind apart from the quiet one so that a text
// body read and written again names the same kind.
double KDQSpecialDouble(FloatSpecialKind kind);
float KDQSpecialFloat(FloatSpecialKind kind);
// The kind of a float from its own bits (widening to double would quiet a signalling NaN).
FloatSpecialKind KDQFloatKind(float value);
