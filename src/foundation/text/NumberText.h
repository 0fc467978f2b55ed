// Numbers as text and back: the formatters, the cursor scanners and the whole-text conversions.
#pragma once

#include "foundation/maths/FloatKind.h"
#include "foundation/text/StrW.h"

#include <cstdarg>
#include <cstdint>

// Formatters. A locale kind other than 0 or 1 throws CException "GetLocaleSettings: unhandled case".
// maxIntDigits below 1 means 20; decimals are limited to 0..20.
StrW FloatToStrDecimals(int32_t maxIntDigits, int32_t decimals, int32_t localeKind, double value);
// digits is limited to 1..31; the separator is always ".".
StrW FloatToStrDigits(int32_t digits, double value);
// Radix 2 to 36; digits after 9 are lower-case letters.
StrW IntToStr(int32_t value, int32_t radix = 10);
StrW UIntToStr(uint32_t value, int32_t radix = 10);
StrW Int64ToStr(int64_t value, int32_t radix = 10);
StrW UInt64ToStr(uint64_t value);
// 0 to 15 for a hexadecimal digit of either case, -1 for any other unit.
int32_t HexDigitValue(char16_t c);
// Lower-case digits, padded with "0" to at least minWidth (at most 32 is honoured).
StrW IntToHexStr(uint32_t value, int32_t minWidth);
// Packed version: major in the top byte, then minor, release and build; parts 1 to 4.
StrW VersionToStr(uint32_t version, int32_t parts);
// Throws CException "Unknown case." outside 0..5.
StrW FloatSpecialKindToStr(int32_t kind);
// printf-style over UTF-16: "%s" and "%ls" take a char16_t text, "%hs" and "%S" an 8-bit one
// (code page 1252); "%c" a UTF-16 unit. "%n" is not supported and writes nothing.
StrW StrWFormat(const char16_t* format, ...);
StrW StrWFormatV(const char16_t* format, va_list args);

struct NumberParts {
    int64_t mantissa;
    int32_t exponent; // power of ten
    bool sawSeparator;
};

// ParseNumber flags.
inline constexpr uint32_t kParseSign = 1;
inline constexpr uint32_t kParseExponent = 2;

// Scanners at a text cursor: true and the cursor advanced on success; outputs and cursor unchanged
// on failure.
bool ParseNumber(const char16_t*& cursor, NumberParts& parts, uint32_t flags, int32_t localeKind);
bool ParseDouble(const char16_t*& cursor, double& value);
bool ParseDoubleEx(const char16_t*& cursor, double& value, bool& sawSeparator, uint32_t flags, int32_t localeKind);
bool ParseFloat(const char16_t*& cursor, float& value);
bool ParseFloatNoExp(const char16_t*& cursor, float& value, bool& sawSeparator);
bool ParseInt(const char16_t*& cursor, int32_t& value);
bool ParseInt64(const char16_t*& cursor, int64_t& value);
bool ParseHex(const char16_t*& cursor, uint32_t& value);
bool ParseFloatSpecialKind(const char16_t*& cursor, FloatSpecialKind& kind);
bool SkipDecimalSeparator(const char16_t*& cursor, int32_t localeKind);

// The number as a double, correctly rounded; false when it is infinite.
bool NumberPartsToDouble(const NumberParts& parts, double& value);
bool NumberPartsToFloat(const NumberParts& parts, float& value);

// Whole-text conversions of a zero-terminated text: true when it holds the number and nothing else.
bool StrToIntTry(const char16_t* text, int32_t& value);
bool StrToInt64Try(const char16_t* text, int64_t& value);
bool StrToHexTry(const char16_t* text, uint32_t& value);
bool StrToDoubleTry(const char16_t* text, double& value);
bool StrToDoubleFlagsTry(const char16_t* text, double& value, bool& sawSeparator, uint32_t flags);
bool StrToFloatTry(const char16_t* text, float& value);
bool StrToFloatNoExpTry(const char16_t* text, float& value, bool& sawSeparator);
bool StrToVersionTry(const char16_t* text, uint32_t& version);
