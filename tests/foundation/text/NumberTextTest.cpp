// Number text: formatting against exact decimal references, scanners and whole-text conversions.
#include "foundation/text/NumberText.h"

#include "foundation/core/Exception.h"
#include "foundation/text/LocaleSettings.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using NumberTextTest = StartedLibrary;

// Compares number formatting with a reference built from exact decimal expansions, and checks the
// scanners with tables. ReferenceFixed and ReferenceDigits let std::to_chars write out the exact
// value and then round the digit string themselves through IncrementDigits, so they share no
// arithmetic with the formatter under test. TestDoubles feeds both comparisons with values that
// are hard to round. Results go through NumberTextNarrow, which turns non-ASCII characters into
// question marks so that texts can be compared and printed. The scanners are tested in two forms:
// those that move a cursor and stop at the first foreign character, and those that demand the
// whole text.
std::string NumberTextNarrow(const StrW& s) {
    std::string out;
    for (int32_t i = 0; i < s.length; ++i)
        out.push_back(s.chars[i] < 0x80 ? char(s.chars[i]) : '?');
    return out;
}

// Widens char by char, which is right for the ASCII texts used here.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// ---- Independent reference: exact digits from the standard library, rounded here ----------------

// Adds one unit in the last place of a digit string; returns true when a new leading "1" is needed.
bool IncrementDigits(std::string& digits) {
    // Works from the last digit to the first; the test before the decrement ends the unsigned
    // index at zero without wrapping. "199" becomes "200" and returns false. "99" becomes "00" and
    // returns true, and the caller has to put the 1 in front.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

// |x| with d decimals, an exact half away from zero, as "int.frac" (frac omitted for d = 0).
std::string ReferenceFixed(double x, int d) {
    static char buffer[2000];
    // The smallest double is 2^-1074, so 1074 decimals write any double exactly and nothing is
    // rounded yet. With at most 309 digits before the point the text fits the buffer.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::fixed, 1074);
    std::string exact(buffer, result.ptr);
    size_t point = exact.find('.');
    std::string whole = exact.substr(0, point);
    std::string fraction = exact.substr(point + 1);
    std::string kept = whole + fraction.substr(0, size_t(d));
    // The expansion is exact, so the first dropped digit decides: 5 or more means at least half.
    // 0.125 with two decimals keeps "012", sees a 5 and becomes "013", or 0.13. This reads one
    // digit past the kept ones, so d must stay below 1074.
    if (fraction[size_t(d)] >= '5' && IncrementDigits(kept))
        kept.insert(kept.begin(), '1');
    // Counted from the right, so that a carried 1 falls into the whole part: 99.999 with two
    // decimals goes from "9999" to "10000", and three whole digits give 100.00.
    size_t wholeDigits = kept.size() - size_t(d);
    std::string text = kept.substr(0, wholeDigits);
    size_t firstNonZero = text.find_first_not_of('0');
    text = firstNonZero == std::string::npos ? "0" : text.substr(firstNonZero);
    if (d > 0)
        text += "." + kept.substr(wholeDigits);
    bool allZero = kept.find_first_not_of('0') == std::string::npos;
    (void)allZero;
    // The sign stays when a negative value rounds to zero, so -0.004 gives -0.00. Negative zero is
    // not below zero and gets no sign.
    return (x < 0 ? "-" : "") + text;
}

// n significant digits by the rules of the digits formatter, from the exact scientific expansion.
std::string ReferenceDigits(double x, int n) {
    if (x == 0)
        return "0";
    static char buffer[2000];
    // A double has at most 767 significant digits, so 800 decimals are exact as well.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific, 800);
    std::string exact(buffer, result.ptr);
    size_t e = exact.find('e');
    // The position of the decimal point, counted from the first digit: 1200 is 1.2e3 and gives 4,
    // while 0.001 gives -2.
    int p = std::stoi(exact.substr(e + 1)) + 1;
    std::string all = exact.substr(0, 1) + exact.substr(2, e - 2);
    std::string digits = all.substr(0, size_t(n));
    // A carry out of the front adds a digit, so the last one is dropped and the point moves. 999.6
    // with three digits goes from "999" over "1000" to "100", and p rises from 3 to 4.
    if (all[size_t(n)] >= '5' && IncrementDigits(digits)) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++p;
    }
    int last = n;
    if (digits[size_t(n - 1)] == '0') {
        // Zeros before the decimal point carry value and must stay. 1200 with six digits is
        // "120000" with p = 4, so trimming stops at "1200"; in the other notations it may go down
        // to one digit.
        int floor = p >= 1 && p <= n ? p : 1;
        while (last > floor && digits[size_t(last - 1)] == '0')
            --last;
    }
    digits.resize(size_t(last));
    std::string text = x < 0 ? "-" : "";
    // Values below 0.001 and those with more whole digits than n get an exponent. 0.001 has p = -2
    // and stays 0.001, while 0.0001 has p = -3 and becomes 1E-4.
    if (p < -2 || p > n) {
        text += digits.substr(0, 1);
        if (last > 1)
            text += "." + digits.substr(1);
        text += "E" + std::to_string(p - 1);
    } else if (p < 1) {
        // For 0.00123, p is -2, so two zeros go between the point and the digits.
        text += "0." + std::string(size_t(-p), '0') + digits;
    } else {
        text += digits.substr(0, size_t(p));
        if (last > p)
            text += "." + digits.substr(size_t(p));
    }
    return text;
}

// Doubles that exercise rounding: random bit patterns, decimal-looking values and exact binary halves.
std::vector<double> TestDoubles(size_t count) {
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 random(20240613);
    std::vector<double> values = {0.05, 2.5, 0.5, 1.5, -2.5, 0.125, 0.375, 1e-7, 9.995, 99.95, 0.0005, 1e19};
    while (values.size() < count) {
        switch (random() % 4) {
        case 0: { // any finite double of moderate size
            double v = std::bit_cast<double>(random());
            // A pattern outside these limits adds nothing and the loop draws again. The upper
            // limit keeps the whole part within 19 digits.
            if (std::isfinite(v) && std::fabs(v) < 1e19 && std::fabs(v) > 1e-30)
                values.push_back(v);
            break;
        }
        case 1: // k / 10^j: the decimals people type
            values.push_back(double(int64_t(random() % 2000000) - 1000000) / std::pow(10.0, double(random() % 9)));
            break;
        case 2: // k / 2^j: exact halves and quarters at every scale
            // Dividing by a power of two is exact here, so many of these values lie precisely
            // halfway between two decimals.
            values.push_back(std::ldexp(double(int64_t(random() % 100000) - 50000), -int(random() % 20)));
            break;
        default: // subnormals and tiny values
            // The exponents go down to -1073, still above the smallest step of a double, so the
            // products are exact although many are subnormal.
            values.push_back(std::ldexp(double(random() % 1000000 + 1), -int(1000 + random() % 74)));
            break;
        }
    }
    return values;
}

void ExpectText(const StrW& actual, const std::string& expected, const std::string& what) {
    EXPECT_EQ(NumberTextNarrow(actual), expected) << what;
}

// ---- Formatting ---------------------------------------------------------------------------------------

TEST_F(NumberTextTest, DecimalsExamples) {
    // m limits the digits before the point and d sets the decimals; zero or less for m sets no
    // limit. 1234.5 has four whole digits, more than m = 2, so it changes to an exponent. 9.5 with
    // m = 1 and d = 0 rounds to 10, which no longer fits and becomes 1E+1.
    struct Case {
        int32_t m, d;
        double x;
        const char* expected;
    };
    // 0.95 and 1.005 are stored slightly below their written values, so they round down, while
    // 0.25 is an exact half and rounds away from zero. Decimals stop at 20 even when 25 are asked
    // for. The NaNs are given as bit patterns because their texts depend on the sign and quiet
    // bits.
    const Case cases[] = {
        {0, 3, 0.05, "0.050"},         {0, 0, 2.5, "3"},          {0, 0, -2.5, "-3"},
        {2, 1, 1234.5, "1.23E+3"},     {3, 2, 123456.789, "1.2345E+5"}, {0, 2, 0.004, "0.00"},
        {0, 2, -0.004, "-0.00"},       {0, 0, 0.4, "0"},          {0, 2, 0.005, "0.01"},
        {0, 2, 99.999, "100.00"},      {0, 1, 0.95, "0.9"},       {0, 1, 0.25, "0.3"},
        {0, 2, 1.005, "1.00"},         {0, 3, 0, "0.000"},        {0, 25, 1.0, "1.00000000000000000000"},
        {-5, 0, 1e19, "10000000000000000000"}, {1, 0, 9.5, "1E+1"},
        {0, 2, std::numeric_limits<double>::infinity(), "INF"},
        {0, 2, -std::numeric_limits<double>::infinity(), "-INF"},
        {0, 2, std::bit_cast<double>(0xFFF8000000000000ull), "QNANIND"},
        {0, 2, std::bit_cast<double>(0x7FF8000000000000ull), "QNAN"},
        {0, 2, std::bit_cast<double>(0x7FF0000000000001ull), "SNAN"},
    };
    for (const Case& c : cases)
        ExpectText(FloatToStrDecimals(c.m, c.d, kLocaleFixed, c.x), c.expected,
                   "m=" + std::to_string(c.m) + " d=" + std::to_string(c.d) + " x=" + std::to_string(c.x));
}

TEST_F(NumberTextTest, DigitsExamples) {
    struct Case {
        int32_t n;
        double x;
        const char* expected;
    };
    // The exponent carries no plus sign here, unlike in the decimals format. 0.9996 with three
    // digits carries to "100", and its zeros after the point are trimmed to leave 1.
    const Case cases[] = {
        {6, 1200, "1200"},       {6, 0.001, "0.001"},   {6, 0.0001, "1E-4"},   {6, 1e7, "1E7"},
        {6, 0.000123, "1.23E-4"}, {15, 1.5e20, "1.5E20"}, {6, 0.00123, "0.00123"}, {6, -0.0, "0"},
        {3, 999.6, "1E3"},       {3, 0.9996, "1"},      {6, -12.5, "-12.5"},   {2, 2.5, "2.5"},
        {1, 2.5, "3"},           {17, 0.1, "0.10000000000000001"},
    };
    for (const Case& c : cases)
        ExpectText(FloatToStrDigits(c.n, c.x), c.expected, "n=" + std::to_string(c.n) + " x=" + std::to_string(c.x));
}

TEST_F(NumberTextTest, DecimalsMatchExactReferenceOnThousandsOfDoubles) {
    std::mt19937 random(7);
    for (double x : TestDoubles(4000)) {
        int d = int(random() % 21);
        // With m = 20 no test value changes to an exponent: the largest, 1e19, has exactly 20
        // whole digits.
        ExpectText(FloatToStrDecimals(20, d, kLocaleFixed, x), ReferenceFixed(x, d),
                   "d=" + std::to_string(d) + " bits=" + std::to_string(std::bit_cast<uint64_t>(x)));
    }
}

TEST_F(NumberTextTest, DigitsMatchExactReferenceAndRoundTrip) {
    std::mt19937 random(11);
    for (double x : TestDoubles(4000)) {
        int n = int(1 + random() % 20);
        std::string bits = " bits=" + std::to_string(std::bit_cast<uint64_t>(x));
        ExpectText(FloatToStrDigits(n, x), ReferenceDigits(x, n), "n=" + std::to_string(n) + bits);
        double back = 0;
        // Seventeen significant digits identify any double, so reading them back must restore the
        // same bits. The test values contain no negative zero, whose sign the text "0" would lose.
        StrW text = FloatToStrDigits(17, x);
        ASSERT_TRUE(StrToDoubleTry(text.chars, back)) << NumberTextNarrow(text);
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x))
            << NumberTextNarrow(text) << bits;
    }
}

TEST_F(NumberTextTest, IntegerHexAndVersionText) {
    // Decimal text shows the sign; hexadecimal and binary show the two's complement bits, so -255
    // is ffffff01.
    ExpectText(IntToStr(-255, 16), "ffffff01", "hex of -255");
    ExpectText(IntToStr(-255), "-255", "decimal -255");
    // The smallest value has no positive counterpart in its own type, so a plain negation before
    // writing the digits would overflow.
    ExpectText(IntToStr(std::numeric_limits<int32_t>::min()), "-2147483648", "int min");
    ExpectText(Int64ToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808", "int64 min");
    ExpectText(Int64ToStr(-1, 2), std::string(64, '1'), "int64 -1 binary");
    ExpectText(UIntToStr(35, 36), "z", "radix 36");
    ExpectText(UInt64ToStr(18446744073709551615ull), "18446744073709551615", "uint64 max");
    // The second argument is a minimum width: short values are padded, longer ones are written in
    // full.
    ExpectText(IntToHexStr(0xABC, 6), "000abc", "padded hex");
    ExpectText(IntToHexStr(0x12345678, 2), "12345678", "hex never cut");
    // The highest byte is the first part, and the second argument sets how many parts are written.
    ExpectText(VersionToStr(0x01020304, 4), "1.2.3.4", "four parts");
    ExpectText(VersionToStr(0x05000000, 1), "5", "one part");
}

TEST_F(NumberTextTest, SpecialKindNames) {
    for (int32_t kind = 0; kind <= 5; ++kind) {
        StrW name = FloatSpecialKindToStr(kind);
        const char16_t* cursor = name.chars;
        FloatSpecialKind parsed;
        ASSERT_TRUE(ParseFloatSpecialKind(cursor, parsed)) << NumberTextNarrow(name);
        EXPECT_EQ(parsed, kind) << NumberTextNarrow(name);
        // The cursor must reach the terminator, so a name that begins with another name cannot be
        // accepted halfway.
        EXPECT_EQ(*cursor, 0);
    }
    EXPECT_THROW(FloatSpecialKindToStr(6), CException);
    const char16_t* bad = u"NAN";
    FloatSpecialKind kind;
    EXPECT_FALSE(ParseFloatSpecialKind(bad, kind));
}

TEST_F(NumberTextTest, UnknownLocaleKindThrows) {
    try {
        FloatToStrDecimals(0, 1, 2, 1.0);
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"GetLocaleSettings: unhandled case");
    }
}

TEST_F(NumberTextTest, FormatWithWideText) {
    // In this format %s takes wide text and %hs narrow text, where the byte E9 becomes the letter
    // U+00E9. %I64d reads a 64-bit argument; 2^40 would not survive a 32-bit one.
    StrW text = StrWFormat(u"%s=%d [%5.2f] %-4s| %03x %hs %c %I64d %%", u"ab", -7, 3.14159, u"x", 10, "n\xE9",
                           int(u'\u00B0'), int64_t(1) << 40);
    EXPECT_EQ(std::u16string(text.chars), u"ab=-7 [ 3.14] x   | 00a n\u00E9 \u00B0 1099511627776 %");
    std::u16string longText(3000, u'w');
    StrW grown = StrWFormat(u"<%s>", longText.c_str());
    // 3000 characters and the two brackets: a long result is neither cut nor miscounted.
    EXPECT_EQ(grown.length, 3002);
}

// ---- Scanning -----------------------------------------------------------------------------------------

TEST_F(NumberTextTest, ParseNumberParts) {
    // The number is the mantissa times ten to the exponent, so 1.5e3 is 15 and 2. Flag 1 allows a
    // sign and flag 2 an exponent. The last field is how far the cursor moves, which is zero on
    // failure.
    struct Case {
        const char* text;
        uint32_t flags;
        bool ok;
        int64_t mantissa;
        int32_t exponent;
        bool separator;
        int consumed;
    };
    // An e without digits is consumed when exponents are allowed, but changes nothing. The
    // mantissa keeps 19 digits: for a 23-digit integer the four dropped ones raise the exponent to
    // 4, while dropped decimals leave it at -19. Ten decimals and an exponent of -2147483639 add
    // up to -2147483649, one below the 32-bit range.
    const Case cases[] = {
        {"1.5e3", 3, true, 15, 2, true, 5},
        {"-.5", 3, true, -5, -1, true, 3},
        {".", 3, false, 0, 0, false, 0},
        {"-", 3, false, 0, 0, false, 0},
        {"5.", 0, true, 5, 0, true, 2},
        {"-5", 0, false, 0, 0, false, 0},
        {"2e", 2, true, 2, 0, false, 2},
        {"2e", 0, true, 2, 0, false, 1},
        {"7E-2x", 3, true, 7, -2, false, 4},
        {"12345678901234567890123", 0, true, 1234567890123456789, 4, false, 23},
        {"0.12345678901234567890123", 0, true, 1234567890123456789, -19, true, 25},
        {"1e2147483639", 2, true, 1, 2147483639, false, 12},
        {"0.0000000001e-2147483639", 2, false, 0, 0, false, 0}, // the sum leaves the 32-bit range
        {"1e2147483640", 2, false, 0, 0, false, 0},   // refused by the accumulation
        {"1e-2147483639", 2, true, 1, -2147483639, false, 13},
    };
    for (const Case& c : cases) {
        std::u16string text = Wide(c.text);
        const char16_t* cursor = text.c_str();
        // Marker values that no row expects, to show that a failed scan writes nothing.
        NumberParts parts{99, 99, false};
        bool ok = ParseNumber(cursor, parts, c.flags, kLocaleFixed);
        ASSERT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(cursor - text.c_str(), c.consumed) << c.text;
        if (!ok) {
            EXPECT_EQ(parts.mantissa, 99) << "outputs untouched on failure: " << c.text;
            continue;
        }
        EXPECT_EQ(parts.mantissa, c.mantissa) << c.text;
        EXPECT_EQ(parts.exponent, c.exponent) << c.text;
        EXPECT_EQ(parts.sawSeparator, c.separator) << c.text;
    }
}

TEST_F(NumberTextTest, WholeTextIntegers) {
    struct Case {
        const char16_t* text;
        bool ok;
        int64_t value;
    };
    // Leading spaces are accepted, trailing ones are not. 4294967296 is 2^32, which would look
    // like a valid 0 if the value wrapped at 32 bits.
    const Case ints[] = {{u"  42", true, 42},      {u"42 ", false, 0},          {u"+7", true, 7},
                         {u"-2147483648", true, -2147483648LL}, {u"2147483648", false, 0},
                         {u"4294967296", false, 0}, {u"99999999999", false, 0}, {u"", false, 0},
                         {u"-", false, 0},         {u"1-", false, 0}};
    for (const Case& c : ints) {
        int32_t value = -1;
        EXPECT_EQ(StrToIntTry(c.text, value), c.ok) << NumberTextNarrow(StrW(c.text));
        EXPECT_EQ(value, c.ok ? c.value : -1) << NumberTextNarrow(StrW(c.text));
    }
    int64_t big = 0;
    EXPECT_TRUE(StrToInt64Try(u"-9223372036854775808", big));
    EXPECT_EQ(big, std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(StrToInt64Try(u"9223372036854775808", big));

    uint32_t hex = 0;
    // Leading zeros do not count against the eight digits that fit in 32 bits. 100000000 has nine
    // digits that do count and is refused.
    EXPECT_TRUE(StrToHexTry(u"0000000FFFFFFFF", hex));
    EXPECT_EQ(hex, 0xFFFFFFFFu);
    EXPECT_FALSE(StrToHexTry(u"100000000", hex));
    EXPECT_FALSE(StrToHexTry(u" ", hex));
    EXPECT_TRUE(StrToHexTry(u" aB", hex));
    EXPECT_EQ(hex, 0xABu);
}

TEST_F(NumberTextTest, CursorIntegersStopAtTheFirstOtherCharacter) {
    const char16_t* text = u"-12,ff";
    const char16_t* cursor = text;
    int32_t value = 0;
    ASSERT_TRUE(ParseInt(cursor, value));
    EXPECT_EQ(value, -12);
    // The cursor stops on the comma, ready for the caller to go on. After an overflow it stays at
    // the start, so the caller can try another reading.
    EXPECT_EQ(cursor, text + 3);
    const char16_t* overflow = u"3000000000";
    const char16_t* start = overflow;
    EXPECT_FALSE(ParseInt(start, value));
    EXPECT_EQ(start, overflow);
    const char16_t* hexText = u"ffZ";
    uint32_t hex = 0;
    ASSERT_TRUE(ParseHex(hexText, hex));
    EXPECT_EQ(hex, 0xFFu);
    EXPECT_EQ(*hexText, u'Z');
}

TEST_F(NumberTextTest, WholeTextDoublesAndFloats) {
    double value = 0;
    // Unlike the integer conversions, this one also accepts trailing spaces.
    EXPECT_TRUE(StrToDoubleTry(u"  2.5  ", value));
    EXPECT_EQ(value, 2.5);
    EXPECT_FALSE(StrToDoubleTry(u"1e400", value));
    EXPECT_FALSE(StrToDoubleTry(u"2,5", value));
    // Too small a number becomes zero and succeeds, whereas 1e400, too large, is refused.
    EXPECT_TRUE(StrToDoubleTry(u"1e-400", value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(StrToDoubleTry(u"0.1", value));
    EXPECT_EQ(value, 0.1) << "correctly rounded";
    // This lies just below the smallest normal double, where a rounding error would change the
    // result.
    EXPECT_TRUE(StrToDoubleTry(u"2.2250738585072011e-308", value));
    EXPECT_EQ(value, 2.2250738585072011e-308);
    float f = 0;
    EXPECT_TRUE(StrToFloatTry(u"0.1", f));
    EXPECT_EQ(f, 0.1f);
    // 1e39 is a valid double but exceeds the largest float, about 3.4e38.
    EXPECT_FALSE(StrToFloatTry(u"1e39", f));
    bool separator = false;
    EXPECT_FALSE(StrToFloatNoExpTry(u"1e3", f, separator));
    EXPECT_TRUE(StrToFloatNoExpTry(u"-3.", f, separator));
    EXPECT_EQ(f, -3.0f);
    EXPECT_TRUE(separator);
    EXPECT_TRUE(StrToDoubleFlagsTry(u"12", value, separator, 0));
    EXPECT_FALSE(separator);
}

TEST_F(NumberTextTest, Versions) {
    struct Case {
        const char16_t* text;
        bool ok;
        uint32_t value;
    };
    // Each part fills one byte from the top, and parts left out are zero, so 1.2 becomes
    // 0x01020000. A comma with a space separates as well as a point. 256 does not fit a byte, and
    // a fifth part has no place.
    const Case cases[] = {{u"1.2", true, 0x01020000},        {u"1, 2, 3, 4", true, 0x01020304},
                          {u"1.256", false, 0},               {u"1.2x", false, 0},
                          {u" 1.2", false, 0},                {u"1.2.3.4.5", false, 0},
                          {u"1.", false, 0},                  {u"255.255.255.255", true, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        // The 7 must survive a refused text, so a partly read version such as the 1 of "1.256" may
        // not leak out.
        uint32_t version = 7;
        EXPECT_EQ(StrToVersionTry(c.text, version), c.ok) << NumberTextNarrow(StrW(c.text));
        EXPECT_EQ(version, c.ok ? c.value : 7u) << NumberTextNarrow(StrW(c.text));
    }
}

} // namespace
