// Path pieces, code-page conversion, byte sizes, words, trailing numbers and cursor scanners.
#include "foundation/text/TextHelpers.h"

#include "foundation/text/LocaleSettings.h"
#include "foundation/text/NumberText.h"
#include "platform/CodePage.h"

#include <cmath>
#include <limits>

namespace {

// Paths keep whichever separator they were built with, so "/" ends a folder part as "\\" does.
bool IsFolderEnd(char16_t c) { return c == u'\\' || c == u'/' || c == u':'; }
// Leaves out ":", so PathAddBackslash turns "C:" into "C:\".
bool IsSeparatorUnit(char16_t c) { return c == u'\\' || c == u'/'; }

// The result -1 fits the callers' arithmetic: without a folder part, PathGetFileName takes length
// + 1 - 1 units, the whole path, and PathGetDir takes none.
int32_t LastFolderEnd(const StrW& path) {
    for (int32_t i = path.length - 1; i >= 0; --i)
        if (IsFolderEnd(path.chars[i]))
            return i;
    return -1;
}

// Index of the extension's "." after the last folder end, -1 when none; `firstCounts` says whether
// a "." in the first position of the whole path is an extension.
int32_t ExtensionStart(const StrW& path, bool firstCounts) {
    int32_t folderEnd = LastFolderEnd(path);
    // Stopping at the folder end keeps a "." in a folder name from counting: "a.b/c" has no
    // extension.
    for (int32_t i = path.length - 1; i > folderEnd; --i) {
        // Only index 0 of the whole path is special. ".profile" has no extension when firstCounts
        // is false, but in "dir/.profile" the "." is at index 4 and counts either way.
        if (path.chars[i] == u'.')
            return i == 0 && !firstCounts ? -1 : i;
    }
    return -1;
}

bool TextHelpersIsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

char16_t ToUpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }
char16_t ToLowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Orders by the plain value of the units, so case matters. Both texts must hold at least count
// units, as no terminator is looked for.
int32_t TextHelpersCompareUnits(const char16_t* a, const char16_t* b, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

bool IsIdentifierStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }

} // namespace

// ---- Paths ---------------------------------------------------------------------------------------

StrW PathGetExt(const StrW& path) {
    // The result includes the "." and starts at the last one: "a.tar.gz" gives ".gz".
    int32_t start = ExtensionStart(path, false);
    return start < 0 ? StrW() : path.Right(path.length - start);
}

StrW PathChangeExt(const StrW& path, const StrW& extension) {
    // Here a leading "." does count, so ".profile" with ".txt" becomes ".txt". The new extension
    // must bring its own ".", and an empty one removes the old.
    int32_t start = ExtensionStart(path, true);
    return (start < 0 ? path : path.Left(start)) + extension;
}

// Together with PathGetDir this splits a path without loss: in "C:\dir\a.txt" the last folder end
// is index 6, which gives "a.txt" here and "C:\dir\" there.
StrW PathGetFileName(const StrW& path) { return path.Right(path.length - LastFolderEnd(path) - 1); }

StrW PathGetDir(const StrW& path) { return path.Left(LastFolderEnd(path) + 1); }

StrW PathAddBackslash(const StrW& path) {
    // An empty path stays empty; adding a separator would turn it into the root folder.
    if (path.length == 0 || IsSeparatorUnit(path.chars[path.length - 1]))
        return path;
    return path + u'\\';
}

// Removes one separator at most and leaves a final ":" alone, so "C:\" becomes "C:".
StrW PathRemoveBackslash(const StrW& path) {
    if (path.length > 0 && IsSeparatorUnit(path.chars[path.length - 1]))
        return path.Left(path.length - 1);
    return path;
}

// ---- Code pages ----------------------------------------------------------------------------------

int32_t CodePageToUnicode(char16_t* dest, int32_t destSize, const char* source, int32_t sourceLength,
                          uint32_t codePage) {
    if (sourceLength == 0)
        return 0;
    // Without a buffer the size must be 0, which makes the call a query for the needed size
    // whatever destSize was passed.
    if (!dest)
        destSize = 0;
    return platform::MultiByteToWide(codePage, source, sourceLength, dest, destSize).count;
}

int32_t UnicodeToCodePage(char* dest, int32_t destSize, bool* usedDefaultChar, const char16_t* source,
                          int32_t sourceLength, uint32_t codePage) {
    // Done before the early return, so the caller's flag is defined even for empty input.
    if (usedDefaultChar)
        *usedDefaultChar = false;
    if (sourceLength == 0)
        return 0;
    if (!dest)
        destSize = 0;
    // The platform converter never substitutes a best-fit character, so the system's "no best fit"
    // flag has nothing to switch here; UTF-7 and UTF-8 give no default-character report.
    bool report = codePage != 65000 && codePage != 65001;
    // When no report is wanted, null goes in place of usedDefaultChar and the flag keeps the false
    // set above.
    return platform::WideToMultiByte(codePage, source, sourceLength, dest, destSize, nullptr,
                                     report ? usedDefaultChar : nullptr)
        .count;
}

// ---- Sizes ---------------------------------------------------------------------------------------

StrW SizeToStr(int64_t size, uint32_t unitMask, int32_t decimals, bool showNonZero) {
    struct Unit {
        uint32_t bit;
        double divisor;
        const char16_t* suffix;
    };
    // Ordered by size, with bit equal to 1 << index; both searches below rely on this.
    static constexpr Unit kUnits[5] = {{1, 1.0, u" Bytes"},
                                       {2, 1024.0, u" KB"},
                                       {4, 1048576.0, u" MB"},
                                       {8, 1073741824.0, u" GB"},
                                       {16, 1099511627776.0, u" TB"}};
    uint32_t mask = unitMask == 0 ? 31 : unitMask;
    int unit = 0;
    // Starts with the smallest allowed unit, which remains when the size is below all allowed
    // ones: 500 with mask 12 (MB and GB) is shown in MB. Zero and negative sizes end up here too.
    while (unit < 4 && !(mask & kUnits[unit].bit))
        ++unit;
    // Picks the largest allowed unit in which the value is at least 1: 1536 with all units gives
    // 1.5 KB.
    for (int i = 4; i >= 0; --i) {
        if ((mask & kUnits[i].bit) && double(size) >= kUnits[i].divisor) {
            unit = i;
            break;
        }
    }
    // Bytes are printed as a whole number; decimals has no effect on them.
    if (unit == 0)
        return Int64ToStr(size) + kUnits[0].suffix;
    double value = double(size) / kUnits[unit].divisor;
    // Raises a small size to the least value the decimals can show: 1 byte in KB with 2 decimals
    // is 0.00098 and becomes 0.01. Negative decimals count as 0 here, which makes the least value
    // 1.
    if (showNonZero && size > 0) {
        double smallest = std::pow(10.0, -double(decimals < 0 ? 0 : decimals));
        if (value < smallest)
            value = smallest;
    }
    return FloatToStrDecimals(0, decimals, kLocaleUser, value) + kUnits[unit].suffix;
}

// ---- Words and trailing numbers ------------------------------------------------------------------

StrW StrCapitalizeFirstChars(const StrW& source) {
    StrW result;
    result.SetLength(source.length, false);
    bool wordStart = true;
    for (int32_t i = 0; i < source.length; ++i) {
        char16_t c = source.chars[i];
        // Words are split just by blanks and control characters, so "o'NEIL" becomes "O'neil". A
        // digit uses up the word start: "3D" becomes "3d".
        if (c <= 0x20) {
            wordStart = true;
            result.chars[i] = c;
            continue;
        }
        result.chars[i] = wordStart ? ToUpperAscii(c) : ToLowerAscii(c);
        wordStart = false;
    }
    return result;
}

int64_t StrFindTrailingNumber(const StrW& text, int32_t& index) {
    int32_t end = text.length;
    // Skips blanks only, no tabs. In "Layer 12  " the end moves back to 8 and the start to 6,
    // giving index 6 and value 12. A "-" before the digits is not read as a sign.
    while (end > 0 && text.chars[end - 1] == u' ')
        --end;
    int32_t start = end;
    while (start > 0 && TextHelpersIsDigit(text.chars[start - 1]))
        --start;
    if (start == end) {
        index = -1;
        return 0;
    }
    index = start;
    int64_t value = 0;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    for (int32_t i = start; i < end; ++i) {
        int digit = text.chars[i] - u'0';
        // The test comes before the multiplication, so the product cannot overflow. Once at kMax
        // the value stays there, as kMax is above the limit for any digit.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

int32_t StrCompareByTrailingNumber(const StrW& a, const StrW& b) {
    int32_t indexA, indexB;
    int64_t valueA = StrFindTrailingNumber(a, indexA);
    int64_t valueB = StrFindTrailingNumber(b, indexB);
    // Numbers are compared only if they start at the same index after equal prefixes: "file9"
    // comes before "file10". The result can be 0 for different texts, such as "a01" and "a1".
    if (indexA >= 0 && indexA == indexB) {
        int32_t prefix = TextHelpersCompareUnits(a.chars, b.chars, indexA);
        if (prefix != 0)
            return prefix;
        return valueA < valueB ? -1 : valueA > valueB ? 1 : 0;
    }
    // All other pairs are ordered unit by unit, and a text that is the beginning of the other
    // comes first.
    int32_t shorter = a.length < b.length ? a.length : b.length;
    int32_t common = TextHelpersCompareUnits(a.chars, b.chars, shorter);
    if (common != 0)
        return common;
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// ---- Cursor scanners -----------------------------------------------------------------------------

bool IsWhiteSpaceChar(char16_t c) { return (c >= 1 && c <= 0x20) || c == 0x2028 || c == 0x2029; }

// Line breaks are skipped too. The result tells whether the cursor moved.
bool SkipWhiteSpace(const char16_t*& cursor) {
    const char16_t* start = cursor;
    while (IsWhiteSpaceChar(*cursor))
        ++cursor;
    return cursor != start;
}

// Matches a plain prefix with case and without a word check, so "end" matches at the start of
// "ending". The cursor moves only after a full match, and the test for 0 stops at the end of the
// text even if the searched units contain a zero.
bool MatchChars(const char16_t*& cursor, const char16_t* text, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (cursor[i] != text[i] || cursor[i] == 0)
            return false;
    cursor += count;
    return true;
}

bool ParseLine(StrW& line, const char16_t*& cursor) {
    // False means the end of the text. An empty line returns true with an empty result, and a
    // final line break does not produce another line.
    if (*cursor == 0)
        return false;
    const char16_t* end = cursor;
    while (*end && *end != u'\r' && *end != u'\n' && *end != 0x2028 && *end != 0x2029)
        ++end;
    line.Assign(cursor, int32_t(end - cursor));
    // CR LF counts as one break, any other break as one unit. At the terminator the cursor stays
    // on it, so the next call returns false.
    if (*end == u'\r' && end[1] == u'\n')
        end += 2;
    else if (*end)
        ++end;
    cursor = end;
    return true;
}

// Ends at CR or LF only; U+2028 and U+2029 are passed over as part of the line, unlike in
// ParseLine.
void SkipLine(const char16_t*& cursor) {
    while (*cursor && *cursor != u'\r' && *cursor != u'\n')
        ++cursor;
    if (*cursor == u'\r' && cursor[1] == u'\n')
        cursor += 2;
    else if (*cursor)
        ++cursor;
}

bool ParseIdentifier(StrW& identifier, const char16_t*& cursor) {
    if (!IsIdentifierStart(*cursor))
        return false;
    // The first unit has been checked without digits, the rest may contain them: "x1-y" gives "x1"
    // and leaves the cursor on "-". On failure the identifier is not touched.
    const char16_t* end = cursor + 1;
    while (IsIdentifierStart(*end) || TextHelpersIsDigit(*end))
        ++end;
    identifier.Assign(cursor, int32_t(end - cursor));
    cursor = end;
    return true;
}
