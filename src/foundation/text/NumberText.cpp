// Number formatting and scanning. Digits of doubles come from an exact decimal expansion of the binary
// value, so rounding is decided on the true value, never on a shortened one.
#include "foundation/text/NumberText.h"

#include "foundation/core/Exception.h"
#include "foundation/text/LocaleSettings.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// ---- Exact decimal expansion ------------------------------------------------------------------

// A double is m × 2^e with m < 2^53. For e < 0 its digits are those of m × 5^-e with the point -e
// places from the right; the largest such product (a subnormal) has 767 digits, 2^1024 has 309.
constexpr int kLimbBase = 1000000000;
// 90 limbs hold 810 digits, more than the 767 of the longest expansion. MultiplySmall does not
// check the bound, so it rests on this size.
constexpr int kMaxLimbs = 90;
constexpr int kMaxDigits = kMaxLimbs * 9;

// An unsigned big integer with just the operations the expansion needs. Limbs at count and above
// are not initialised.
struct BigDecimal {
    uint32_t limbs[kMaxLimbs]; // base 10^9, least significant first
    int count;

    void MultiplySmall(uint32_t factor) {
        uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            // A limb below 10^9 times a 32-bit factor plus the carry stays under 4.3 × 10^18, so
            // 64 bits are enough.
            uint64_t product = uint64_t(limbs[i]) * factor + carry;
            limbs[i] = uint32_t(product % kLimbBase);
            carry = product / kLimbBase;
        }
        // A loop, because the carry can exceed one limb when the factor is above 10^9, as 5^13 is.
        while (carry) {
            limbs[count++] = uint32_t(carry % kLimbBase);
            carry /= kLimbBase;
        }
    }
};

// Digits of a non-negative value: value = 0.d1 d2 ... × 10^point, no leading or trailing zeros;
// count 0 for zero. Digits past `count` are zeros.
struct NumberTextDigits {
    char digit[kMaxDigits + 2];
    int count;
    // 123.45 is stored as digits 12345 with point 3, and 0.00123 as digits 123 with point -2.
    int point;

    // Lets the formatters pad with zeros simply by reading past the stored digits.
    char At(int index) const { return index >= 0 && index < count ? digit[index] : '0'; }
};

void ExpandExactly(double magnitude, NumberTextDigits& out) {
    out.count = 0;
    out.point = 0;
    if (magnitude == 0)
        return;
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    // The mask also drops the sign bit, although callers pass magnitudes.
    int biased = int(bits >> 52) & 0x7FF;
    uint64_t m = bits & 0x000FFFFFFFFFFFFFull;
    int e;
    // Subnormals have no implicit leading bit and share the exponent of the smallest normal
    // numbers. For the others, 1075 is the exponent bias 1023 plus the 52 fraction bits.
    if (biased == 0) {
        e = -1074;
    } else {
        m |= 1ull << 52;
        e = biased - 1075;
    }
    BigDecimal big;
    big.count = 0;
    for (uint64_t rest = m; rest; rest /= kLimbBase)
        big.limbs[big.count++] = uint32_t(rest % kLimbBase);
    if (e >= 0) {
        // The power of two is applied in steps of at most 29 bits, so that each factor fits 32
        // bits.
        for (int left = e; left > 0; left -= 29)
            big.MultiplySmall(1u << (left < 29 ? left : 29));
    } else {
        // 5^13 is the largest power of five that fits 32 bits. What remains is at most 5^12,
        // applied as one more factor.
        constexpr uint32_t kFivePow13 = 1220703125;
        int left = -e;
        for (; left >= 13; left -= 13)
            big.MultiplySmall(kFivePow13);
        uint32_t rest = 1;
        for (; left > 0; --left)
            rest *= 5;
        big.MultiplySmall(rest);
    }
    int n = 0;
    char group[10];
    for (int i = big.count - 1; i >= 0; --i) {
        uint32_t limb = big.limbs[i];
        for (int k = 8; k >= 0; --k) {
            group[k] = char('0' + limb % 10);
            limb /= 10;
        }
        int start = 0;
        // Leading zeros are dropped from the top limb alone; in lower limbs they are real digits
        // of the number.
        if (i == big.count - 1)
            while (start < 8 && group[start] == '0')
                ++start;
        for (int k = start; k < 9; ++k)
            out.digit[n++] = group[k];
    }
    // The point is taken while n still counts the trailing zeros. For 0.5, m is 2^52 and e is -53:
    // the product is 5 followed by 52 zeros, n is 53 and the point is 0, which leaves the single
    // digit 5.
    out.point = e >= 0 ? n : n + e;
    while (n > 0 && out.digit[n - 1] == '0')
        --n;
    out.count = n;
}

// Rounds to `keep` leading digits, an exact half away from zero. Zero when keep < 0 or when
// keep == 0 and the value is below one half of the unit.
void RoundToDigits(NumberTextDigits& d, int keep) {
    if (d.count == 0 || keep >= d.count)
        return;
    if (keep < 0) {
        d.count = 0;
        return;
    }
    // One digit is enough to decide, because the digits are exact: 5 or more means at least half a
    // unit, whatever follows.
    bool up = d.digit[keep] >= '5';
    d.count = keep;
    if (!up) {
        // Restores the rule that no trailing zeros are stored: 1204 kept to three digits becomes
        // 12, not 120.
        while (d.count > 0 && d.digit[d.count - 1] == '0')
            --d.count;
        return;
    }
    // Nines before the cut turn into zeros, which are not stored. 1298 kept to three digits
    // becomes 13.
    int i = keep - 1;
    while (i >= 0 && d.digit[i] == '9')
        --i;
    // All kept digits were nines, or none were kept: 9996 with point 1 cut to three digits becomes
    // 1 with point 2, which is 10. In the same way 0.6 rounded to no decimals becomes 1.
    if (i < 0) {
        d.digit[0] = '1';
        d.count = 1;
        ++d.point;
        return;
    }
    ++d.digit[i];
    d.count = i + 1;
}

// ---- Output buffer ------------------------------------------------------------------------

struct TextBuffer {
    char16_t text[96];
    int length = 0;

    // Text beyond the array is dropped, so a long result is cut and memory behind the buffer stays
    // untouched.
    void Add(char16_t c) {
        if (length < int(sizeof text / sizeof text[0]))
            text[length++] = c;
    }
    void AddAscii(const char* s) {
        while (*s)
            Add(char16_t(*s++));
    }
    void AddWide(const char16_t* s) {
        while (*s)
            Add(*s++);
    }
    void AddInt(int32_t value) {
        // The longest value, -2147483648, takes 11 characters, which leaves room for the
        // terminator that to_chars does not write.
        char digits[16];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        *result.ptr = 0;
        AddAscii(digits);
    }
    StrW ToStr() const { return StrW(text, length); }
};

// Indexed by FloatSpecialKind for both writing and parsing, so the order has to match the values
// of that enumeration.
constexpr const char16_t* kSpecialNames[6] = {u"FINITE", u"-INF", u"INF", u"SNAN", u"QNAN", u"QNANIND"};

constexpr char kRadixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Digits are written from the end of the buffer backwards; 72 units hold 64 binary digits and a
// sign. The do loop runs once even for 0 and gives "0".
StrW UnsignedToStr(uint64_t value, int32_t radix, bool negative) {
    if (radix < 2 || radix > 36)
        radix = 10;
    char16_t buffer[72];
    int n = 72;
    do {
        buffer[--n] = char16_t(kRadixDigits[value % uint64_t(radix)]);
        value /= uint64_t(radix);
    } while (value);
    if (negative)
        buffer[--n] = u'-';
    return StrW(buffer + n, 72 - n);
}

bool NumberTextIsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Skips spaces but not tabs or line breaks.
const char16_t* NumberTextSkipBlanks(const char16_t* p) {
    while (*p == u' ')
        ++p;
    return p;
}

// Decimal digits with an optional sign in [begin, end), the whole range; overflow fails.
bool SignedRangeToInt64(const char16_t* begin, const char16_t* end, int64_t minimum, int64_t maximum,
                        int64_t& value) {
    bool negative = false;
    if (begin < end && (*begin == u'+' || *begin == u'-'))
        negative = *begin++ == u'-';
    if (begin == end)
        return false;
    // Accumulate towards the sign so that the minimum itself fits.
    int64_t result = 0;
    for (; begin < end; ++begin) {
        if (!NumberTextIsDigit(*begin))
            return false;
        int digit = *begin - u'0';
        if (negative) {
            // Tests before multiplying, so the arithmetic itself cannot overflow. With the 32-bit
            // minimum and result -214748364, digit 8 gives the bound -214748364 and passes, while
            // digit 9 gives -214748363 and fails.
            if (result < (minimum + digit) / 10)
                return false;
            result = result * 10 - digit;
        } else {
            if (result > (maximum - digit) / 10)
                return false;
            result = result * 10 + digit;
        }
    }
    value = result;
    return true;
}

// Returns the start when no digit follows, so callers recognise a lone sign by end == cursor.
const char16_t* ScanSignedDigits(const char16_t* p) {
    const char16_t* start = p;
    if (*p == u'+' || *p == u'-')
        ++p;
    const char16_t* digits = p;
    while (NumberTextIsDigit(*p))
        ++p;
    return p == digits ? start : p;
}

// The cursor moves on a full match. Input that ends early fails at its terminator, because that
// differs from the next character of the text.
bool MatchText(const char16_t*& cursor, const char16_t* text) {
    const char16_t* p = cursor;
    for (; *text; ++text, ++p)
        if (*p != *text)
            return false;
    cursor = p;
    return true;
}

// Above this the next digit could overflow a 64-bit mantissa; further digits are dropped.
constexpr int64_t kNumberTextMantissaLimit = 922337203685477579;
// The exponent accumulation refuses a digit once its value exceeds this.
constexpr int32_t kNumberTextExponentLimit = 214748363;

} // namespace

// The terminator gives -1 too, which is what stops the digit loop in ParseHex at the end of a
// text.
int32_t HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// ---- Formatting --------------------------------------------------------------------------------

StrW FloatSpecialKindToStr(int32_t kind) {
    if (kind < 0 || kind > 5)
        throw CException(u"Unknown case.");
    return StrW(kSpecialNames[kind]);
}

StrW FloatToStrDecimals(int32_t maxIntDigits, int32_t decimals, int32_t localeKind, double value) {
    FloatSpecialKind special = GetFloatSpecialKind(value);
    if (special != kFloatFinite)
        return FloatSpecialKindToStr(special);
    const char16_t* separator = LocaleDecimalSeparator(localeKind);
    // Limits decimals to 0..20; fewer than one integer digit selects 20 for the switch to exponent
    // form.
    int d = decimals < 0 ? 0 : decimals > 20 ? 20 : decimals;
    int m = maxIntDigits < 1 ? 20 : maxIntDigits;
    NumberTextDigits digits;
    // Below 10^-21 every value rounds to zero at 20 decimals; tiny values skip the long expansion.
    if (std::fabs(value) < 1e-21)
        digits.count = digits.point = 0;
    else
        ExpandExactly(std::fabs(value), digits);
    // The digits before the point plus d decimals are kept. 0.05 with one decimal has point -1, so
    // keep is 0; its first digit is 5, and it rounds up to 0.1.
    RoundToDigits(digits, digits.point + d);
    // Read after rounding, which can move the point; a value rounded to zero is treated as 0 with
    // d zero decimals.
    int p = digits.count == 0 ? 0 : digits.point;
    int total = p + d; // length of the fixed-point digit string
    TextBuffer out;
    if (value < 0)
        out.Add(u'-');
    if (p < 1) {
        out.Add(u'0');
        if (d > 0) {
            out.AddWide(separator);
            // 0.00123 with four decimals is rounded to the digits 12 with point -2, so two zeros
            // come first and then two digits: 0.0012.
            for (int i = 0; i < (-p < d ? -p : d); ++i)
                out.Add(u'0');
            for (int i = 0; i < total; ++i)
                out.Add(char16_t(digits.At(i)));
        }
    } else if (p <= m) {
        for (int i = 0; i < p; ++i)
            out.Add(char16_t(digits.At(i)));
        if (total > p) {
            out.AddWide(separator);
            for (int i = p; i < total; ++i)
                out.Add(char16_t(digits.At(i)));
        }
    } else {
        // More integer digits than m switches to exponent form with at most m + d digits. For
        // 123456.789 with m 3 and d 2, kept is 5 and the text is 1.2345E+5.
        int kept = total < m + d ? total : m + d;
        out.Add(char16_t(digits.At(0)));
        if (kept > 1) {
            out.AddWide(separator);
            for (int i = 1; i < kept; ++i)
                out.Add(char16_t(digits.At(i)));
        }
        out.AddAscii("E+");
        // p is above m, which is at least 1, so the exponent is positive and the fixed plus sign
        // is right.
        out.AddInt(p - 1);
    }
    return out.ToStr();
}

StrW FloatToStrDigits(int32_t digitCount, double value) {
    FloatSpecialKind special = GetFloatSpecialKind(value);
    if (special != kFloatFinite)
        return FloatSpecialKindToStr(special);
    // Zero has no digits, and the code below would write it as "0.0".
    if (value == 0)
        return StrW(u"0");
    int n = digitCount < 1 ? 1 : digitCount > 31 ? 31 : digitCount;
    NumberTextDigits digits;
    ExpandExactly(std::fabs(value), digits);
    RoundToDigits(digits, n);
    int p = digits.point;
    int last = n;
    if (digits.At(n - 1) == '0') {
        // Trailing zeros are cut, but not those of the integer part: 1200 at six digits has p 4,
        // so last stops at 4 and the text stays "1200".
        int floor = p >= 1 && p <= n ? p : 1;
        while (last > floor && digits.At(last - 1) == '0')
            --last;
    }
    TextBuffer out;
    if (value < 0)
        out.Add(u'-');
    // Plain notation covers p from -2 to n. 0.001 has p -2 and stays as it is, 0.0001 becomes
    // 1E-4, and 1234567 at six digits becomes 1.23457E6.
    if (p < -2 || p > n) {
        out.Add(char16_t(digits.At(0)));
        if (last > 1) {
            out.Add(u'.');
            for (int i = 1; i < last; ++i)
                out.Add(char16_t(digits.At(i)));
        }
        out.Add(u'E');
        out.AddInt(p - 1);
    } else if (p < 1) {
        out.AddAscii("0.");
        for (int i = 0; i < -p; ++i)
            out.Add(u'0');
        for (int i = 0; i < last; ++i)
            out.Add(char16_t(digits.At(i)));
    } else {
        for (int i = 0; i < p; ++i)
            out.Add(char16_t(digits.At(i)));
        if (last > p) {
            out.Add(u'.');
            for (int i = p; i < last; ++i)
                out.Add(char16_t(digits.At(i)));
        }
    }
    return out.ToStr();
}

StrW IntToStr(int32_t value, int32_t radix) {
    // Widening before the negation keeps -2147483648 in range. In radix 16 a negative value shows
    // its 32-bit pattern instead, so -1 gives "ffffffff".
    if (radix == 10 && value < 0)
        return UnsignedToStr(uint64_t(-int64_t(value)), 10, true);
    return UnsignedToStr(uint32_t(value), radix, false);
}

StrW UIntToStr(uint32_t value, int32_t radix) { return UnsignedToStr(value, radix, false); }

StrW Int64ToStr(int64_t value, int32_t radix) {
    // Unsigned subtraction gives the magnitude of the 64-bit minimum too, where negating the
    // signed value would overflow.
    if (radix == 10 && value < 0)
        return UnsignedToStr(uint64_t(0) - uint64_t(value), 10, true);
    return UnsignedToStr(uint64_t(value), radix, false);
}

StrW UInt64ToStr(uint64_t value) { return UnsignedToStr(value, 10, false); }

// The width is a minimum and longer values are not cut: 0x1F with width 4 gives "001f". Its limit
// of 32 keeps the padding inside the buffer.
StrW IntToHexStr(uint32_t value, int32_t minWidth) {
    char16_t buffer[40];
    int width = minWidth > 32 ? 32 : minWidth;
    int n = 40;
    do {
        buffer[--n] = char16_t(kRadixDigits[value & 15]);
        value >>= 4;
    } while (value);
    while (40 - n < width)
        buffer[--n] = u'0';
    return StrW(buffer + n, 40 - n);
}

StrW VersionToStr(uint32_t version, int32_t parts) {
    int count = parts < 1 ? 1 : parts > 4 ? 4 : parts;
    TextBuffer out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out.Add(u'.');
        // The highest byte comes first, so 0x01020304 with three parts gives "1.2.3".
        out.AddInt(int32_t((version >> (24 - 8 * i)) & 0xFF));
    }
    return out.ToStr();
}

// ---- Scanning ----------------------------------------------------------------------------------

bool SkipDecimalSeparator(const char16_t*& cursor, int32_t localeKind) {
    const char16_t* separator = LocaleDecimalSeparator(localeKind);
    // The first test is needed because MatchText reports success for an empty text.
    return *separator && MatchText(cursor, separator);
}

// Collects the number as an integer and a power of ten, so "12.5" becomes 125 and -1; rounding is
// left to PartsToValue. The cursor and parts change only on success.
bool ParseNumber(const char16_t*& cursor, NumberParts& parts, uint32_t flags, int32_t localeKind) {
    const char16_t* p = cursor;
    bool negative = false;
    if ((flags & kParseSign) && (*p == u'+' || *p == u'-'))
        negative = *p++ == u'-';
    int64_t mantissa = 0;
    int64_t exponent = 0;
    bool intDigits = false;
    for (; NumberTextIsDigit(*p); ++p) {
        intDigits = true;
        // Once the mantissa is full, an integer digit that is dropped still has to count as a
        // factor of ten.
        if (mantissa < kNumberTextMantissaLimit)
            mantissa = mantissa * 10 + (*p - u'0');
        else
            ++exponent;
    }
    bool separator = SkipDecimalSeparator(p, localeKind);
    if (!intDigits && !separator)
        return false;
    bool fractionDigits = false;
    for (; NumberTextIsDigit(*p); ++p) {
        fractionDigits = true;
        // Dropped fraction digits need no such correction, since they only add precision the
        // mantissa cannot hold.
        if (mantissa < kNumberTextMantissaLimit) {
            mantissa = mantissa * 10 + (*p - u'0');
            --exponent;
        }
    }
    // ".5" and "5." are numbers, a separator alone is not.
    if (!intDigits && !fractionDigits)
        return false;
    if (negative)
        mantissa = -mantissa;
    if ((flags & kParseExponent) && (*p == u'E' || *p == u'e')) {
        ++p;
        bool expNegative = false;
        if (*p == u'+' || *p == u'-')
            expNegative = *p++ == u'-';
        int32_t value = 0;
        for (; NumberTextIsDigit(*p); ++p) {
            if (value > kNumberTextExponentLimit)
                return false;
            value = value * 10 + (*p - u'0');
        }
        exponent += expNegative ? -int64_t(value) : int64_t(value);
    }
    // The sum is kept in 64 bits because the digit counts and the written exponent together can
    // leave the 32-bit range.
    if (exponent < std::numeric_limits<int32_t>::min() || exponent > std::numeric_limits<int32_t>::max())
        return false;
    parts = {mantissa, int32_t(exponent), separator};
    cursor = p;
    return true;
}

namespace {

// Correctly rounded mantissa × 10^exponent; underflow gives a signed zero, overflow fails.
template <typename T>
bool PartsToValue(const NumberParts& parts, T& value) {
    // Zero is settled first, so that a huge exponent after it is not taken for overflow. An
    // integer mantissa has no negative zero, so "-0" gives plain 0.
    if (parts.mantissa == 0) {
        value = 0;
        return true;
    }
    // At most 20 characters of mantissa, the e and 11 of exponent fit in the 48.
    char text[48];
    auto end = std::to_chars(text, text + 24, parts.mantissa).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, parts.exponent).ptr;
    T result;
    auto [ptr, error] = std::from_chars(text, end, result);
    if (error == std::errc::result_out_of_range) {
        // Out of range is overflow when the decimal exponent is positive, else underflow.
        int64_t digits = 0;
        for (int64_t m = parts.mantissa; m; m /= 10)
            ++digits;
        // Mantissa 12345 with exponent 400 gives 405 and fails as overflow; mantissa 1 with
        // exponent -400 gives -399 and becomes zero.
        if (digits + parts.exponent > 0)
            return false;
        value = parts.mantissa < 0 ? -T(0) : T(0);
        return true;
    }
    if (error != std::errc() || ptr != end || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

} // namespace

bool NumberPartsToDouble(const NumberParts& parts, double& value) { return PartsToValue(parts, value); }
// Converts straight from decimal to float, since going through double could round twice.
bool NumberPartsToFloat(const NumberParts& parts, float& value) { return PartsToValue(parts, value); }

namespace {

// The cursor and `value` move only on success.
template <typename T>
bool NumberTextParseReal(const char16_t*& cursor, T& value, bool& sawSeparator, uint32_t flags,
                         int32_t localeKind) {
    // Works on a copy, because ParseNumber may succeed and move it before the value turns out to
    // overflow.
    const char16_t* p = cursor;
    NumberParts parts;
    T result;
    if (!ParseNumber(p, parts, flags, localeKind) || !PartsToValue(parts, result))
        return false;
    value = result;
    sawSeparator = parts.sawSeparator;
    cursor = p;
    return true;
}

} // namespace

bool ParseDoubleEx(const char16_t*& cursor, double& value, bool& sawSeparator, uint32_t flags,
                   int32_t localeKind) {
    return NumberTextParseReal(cursor, value, sawSeparator, flags, localeKind);
}

// Uses the fixed locale, so "1.5" reads the same whatever separator the user has.
bool ParseDouble(const char16_t*& cursor, double& value) {
    bool separator;
    return ParseDoubleEx(cursor, value, separator, kParseSign | kParseExponent, kLocaleFixed);
}

bool ParseFloat(const char16_t*& cursor, float& value) {
    bool separator;
    return NumberTextParseReal(cursor, value, separator, kParseSign | kParseExponent, kLocaleFixed);
}

// Without the exponent flag, "2e3" gives 2 and leaves the cursor at the e.
bool ParseFloatNoExp(const char16_t*& cursor, float& value, bool& sawSeparator) {
    return NumberTextParseReal(cursor, value, sawSeparator, kParseSign, kLocaleFixed);
}

bool ParseInt64(const char16_t*& cursor, int64_t& value) {
    // The run of digits is measured first and converted as a whole, so a number too large fails
    // with the cursor unmoved and is not read in part.
    const char16_t* end = ScanSignedDigits(cursor);
    int64_t result;
    if (end == cursor || !SignedRangeToInt64(cursor, end, std::numeric_limits<int64_t>::min(),
                                             std::numeric_limits<int64_t>::max(), result))
        return false;
    value = result;
    cursor = end;
    return true;
}

// The 32-bit limits are applied during the scan, which makes the cast below lossless.
bool ParseInt(const char16_t*& cursor, int32_t& value) {
    const char16_t* end = ScanSignedDigits(cursor);
    int64_t result;
    if (end == cursor || !SignedRangeToInt64(cursor, end, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max(), result))
        return false;
    value = int32_t(result);
    cursor = end;
    return true;
}

namespace {

// Hexadecimal digits in [begin, end): leading zeros skipped, at most 8 significant ones.
bool HexRangeToU32(const char16_t* begin, const char16_t* end, uint32_t& value) {
    // Checked before zeros are skipped, so an empty range fails while "0", which leaves no digits
    // afterwards, gives 0.
    if (begin == end)
        return false;
    while (begin < end && *begin == u'0')
        ++begin;
    if (end - begin > 8)
        return false;
    uint32_t result = 0;
    for (; begin < end; ++begin) {
        int digit = HexDigitValue(*begin);
        // Needed for StrToHexTry, which passes its text unfiltered; ParseHex hands over
        // hexadecimal digits alone.
        if (digit < 0)
            return false;
        result = result << 4 | uint32_t(digit);
    }
    value = result;
    return true;
}

} // namespace

bool ParseHex(const char16_t*& cursor, uint32_t& value) {
    const char16_t* end = cursor;
    // There is no prefix handling: "0x1F" gives 0 and stops at the x.
    while (HexDigitValue(*end) >= 0)
        ++end;
    uint32_t result;
    if (!HexRangeToU32(cursor, end, result))
        return false;
    value = result;
    cursor = end;
    return true;
}

bool ParseFloatSpecialKind(const char16_t*& cursor, FloatSpecialKind& kind) {
    // The order matters because QNAN is the beginning of QNANIND. Tried first, it would match and
    // leave "IND" behind.
    static constexpr FloatSpecialKind kOrder[] = {kFloatFinite,        kFloatPlusInfinity, kFloatMinusInfinity,
                                                  kFloatIndefiniteNaN, kFloatQuietNaN,     kFloatSignallingNaN};
    for (FloatSpecialKind candidate : kOrder) {
        if (MatchText(cursor, kSpecialNames[candidate])) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

// ---- Whole-text conversions --------------------------------------------------------------------

bool StrToInt64Try(const char16_t* text, int64_t& value) {
    const char16_t* begin = NumberTextSkipBlanks(text);
    // The range runs to the terminator, so leading blanks are accepted but "12 " is refused,
    // unlike in the floating-point conversions below.
    return SignedRangeToInt64(begin, begin + StrWLengthOf(begin), std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max(), value);
}

bool StrToIntTry(const char16_t* text, int32_t& value) {
    const char16_t* begin = NumberTextSkipBlanks(text);
    int64_t result;
    if (!SignedRangeToInt64(begin, begin + StrWLengthOf(begin), std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max(), result))
        return false;
    value = int32_t(result);
    return true;
}

bool StrToHexTry(const char16_t* text, uint32_t& value) {
    const char16_t* begin = NumberTextSkipBlanks(text);
    return HexRangeToU32(begin, begin + StrWLengthOf(begin), value);
}

bool StrToDoubleFlagsTry(const char16_t* text, double& value, bool& sawSeparator, uint32_t flags) {
    const char16_t* p = NumberTextSkipBlanks(text);
    double result;
    bool separator;
    // After optional trailing blanks the text must end, so "1.5x" fails and both outputs keep
    // their values.
    if (!ParseDoubleEx(p, result, separator, flags, kLocaleFixed) || *NumberTextSkipBlanks(p) != 0)
        return false;
    value = result;
    sawSeparator = separator;
    return true;
}

bool StrToDoubleTry(const char16_t* text, double& value) {
    bool separator;
    return StrToDoubleFlagsTry(text, value, separator, kParseSign | kParseExponent);
}

bool StrToFloatTry(const char16_t* text, float& value) {
    const char16_t* p = NumberTextSkipBlanks(text);
    float result;
    if (!ParseFloat(p, result) || *NumberTextSkipBlanks(p) != 0)
        return false;
    value = result;
    return true;
}

// An exponent is left unread and then fails the end test, so "2e3" is refused as a whole.
bool StrToFloatNoExpTry(const char16_t* text, float& value, bool& sawSeparator) {
    const char16_t* p = NumberTextSkipBlanks(text);
    float result;
    bool separator;
    if (!ParseFloatNoExp(p, result, separator) || *NumberTextSkipBlanks(p) != 0)
        return false;
    value = result;
    sawSeparator = separator;
    return true;
}

bool StrToVersionTry(const char16_t* text, uint32_t& version) {
    const char16_t* p = text;
    if (!NumberTextIsDigit(*p))
        return false;
    uint32_t result = 0;
    for (int group = 0;; ++group) {
        // Refuses a fifth group and a separator without a number after it, as in "1.2.".
        if (group == 4 || !NumberTextIsDigit(*p))
            return false;
        uint32_t value = 0;
        for (; NumberTextIsDigit(*p); ++p) {
            value = value * 10 + uint32_t(*p - u'0');
            // Tested after each digit, so a long run of digits cannot overflow the sum.
            if (value > 255)
                return false;
        }
        // The first group fills the highest byte and absent groups stay 0: "1.2" gives 0x01020000.
        result |= value << (24 - 8 * group);
        if (*p == 0)
            break;
        if (*p != u'.' && *p != u',')
            return false;
        ++p;
        // Blanks are allowed after a separator but not before it, so "1, 2" is accepted. The range
        // starts at 1 so that the loop stops at the terminator.
        while ((*p >= 1 && *p <= 0x20) || *p == 0x2028 || *p == 0x2029)
            ++p;
    }
    version = result;
    return true;
}
