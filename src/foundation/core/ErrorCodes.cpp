// Error texts, the translation of Windows error numbers and the source-position message.
#include "foundation/core/ErrorCodes.h"

#include "foundation/core/ErrorCatalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace {

// Turns library error codes into text and Windows error values into library codes. FindText
// searches the catalogue by halving and falls back to kErrorUnspecified; ErrorToStrIn picks the
// language from its result, ErrorToStr supplies the current language, and ErrorToStrFileLine puts
// that text behind a source position. Win32ErrorToError works apart from these on its own table,
// whose order is checked at compile time. Both searches need ascending keys.
const LangText& FindText(int32_t code) {
    const ErrorCatalogueEntry* begin = ErrorCatalogueBegin();
    const ErrorCatalogueEntry* end = ErrorCatalogueEnd();
    const ErrorCatalogueEntry* found =
        std::lower_bound(begin, end, code, [](const ErrorCatalogueEntry& entry, int32_t wanted) {
            return entry.code < wanted;
        });
    // lower_bound stops at the first entry not below the code, which may be the end or a larger
    // code, so both have to be ruled out before its text is used.
    return (found != end && found->code == code) ? found->text : kErrorUnspecified;
}

struct Win32Mapping {
    uint32_t windowsError;
    int32_t code;
};

// Sorted by Windows value. Access denied (5) is handled apart: its code depends on the access kind.
constexpr Win32Mapping kWin32Mappings[] = {
    {2, 0x10000},
    {3, 0x15},
    {6, 0x220002},
    {8, 0x6},
    {13, 0xd},
    {19, 0x10003},
    {21, 0x30006},
    {32, 0x10004},
    {80, 0x10017},
    {87, 0xc},
    {109, 0x230001},
    {112, 0x21},
    {123, 0x14},
    {145, 0x1e},
    {170, 0xf},
    {183, 0x10017},
    {206, 0x10018},
    {234, 0x10},
    {997, 0x28},
    {1051, 0x24001e},
    {1052, 0x24001f},
    {1053, 0x240022},
    {1056, 0x24001c},
    {1057, 0x240017},
    {1059, 0x240014},
    {1060, 0x240019},
    {1061, 0x240020},
    {1062, 0x240021},
    {1063, 0x24001b},
    {1072, 0x24001d},
    {1073, 0x240018},
    {1078, 0x240015},
    {1083, 0x24001a},
    {1115, 0xe},
    {1155, 0x10015},
    {1156, 0x46},
    {1157, 0x10016},
    {1223, 0x2},
    {1235, 0x2},
    // The cryptographic service providers' errors, from bad UID (…01) to system error (…21).
    {0x80090001, 0x220002},
    {0x80090002, 0x220002},
    {0x80090003, 0xc},
    {0x80090004, 0x270007},
    {0x80090005, 0xd},
    {0x80090006, 0x270009},
    {0x80090007, 0x270001},
    {0x80090008, 0x270003},
    {0x80090009, 0xc},
    {0x8009000a, 0xc},
    {0x8009000b, 0x270006},
    {0x8009000c, 0x270004},
    {0x8009000d, 0x27000b},
    {0x8009000e, 0x6},
    {0x8009000f, 0x270002},
    {0x80090010, 0x9},
    {0x80090011, 0x27000a},
    {0x80090012, 0x270000},
    {0x80090013, 0xc},
    {0x80090014, 0xc},
    {0x80090015, 0xc},
    {0x80090016, 0x27000d},
    {0x80090017, 0x270010},
    {0x80090018, 0x270008},
    {0x80090019, 0x27000c},
    {0x8009001a, 0x270005},
    {0x8009001b, 0x27000f},
    {0x8009001c, 0x27000e},
    {0x8009001d, 0x27000e},
    {0x8009001e, 0x10016},
    {0x8009001f, 0xc},
    {0x80090020, 0x270011},
    {0x80090021, 0x270011},
};

// Equal neighbours fail too, so a Windows value can be listed only once and a new row must go in
// at its sorted place or the build stops.
constexpr bool MappingsAscending() {
    for (size_t i = 1; i < std::size(kWin32Mappings); ++i)
        if (kWin32Mappings[i - 1].windowsError >= kWin32Mappings[i].windowsError)
            return false;
    return true;
}
static_assert(MappingsAscending(), "the translation searches the mapping by halving");

constexpr uint32_t kWin32AccessDenied = 5;

// The buffer of the source-position message, as wide characters with the terminator.
constexpr int32_t kFileLineCapacity = 512;
// The most of the error text that takes part in the message.
constexpr int32_t kFileLineTextLimit = 1252;

// Returns a pointer into `path`, not a copy: "src/core/A.cpp" gives "A.cpp", a path without
// separators comes back whole, and one ending in a separator gives an empty name.
const char16_t* FileNameOf(const char16_t* path) {
    const char16_t* name = path;
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'\\' || *p == u'/')
            name = p + 1;
    return name;
}

// Appends up to `limit` units of `text` while room is left; the buffer keeps a terminator slot.
void AppendCut(char16_t* buffer, int32_t& used, const char16_t* text, int32_t limit = INT32_MAX) {
    // `used` stops at 511 at the latest, and further calls then add nothing. No zero is written
    // here; the length travels in `used` alone.
    for (int32_t i = 0; text[i] && i < limit && used < kFileLineCapacity - 1; ++i)
        buffer[used++] = text[i];
}

} // namespace

const char16_t* ErrorToStrIn(int32_t errorCode, Language language) {
    return LangTextChars(FindText(errorCode), language);
}

const char16_t* ErrorToStr(int32_t errorCode) {
    return ErrorToStrIn(errorCode, GetCurrentLanguage());
}

int32_t Win32ErrorToError(uint32_t windowsError, int32_t defaultCode, int32_t accessKind) {
    // Must come before the search: the table has no row for 5, so access denied would otherwise
    // end as `defaultCode`.
    if (windowsError == kWin32AccessDenied) {
        if (accessKind == kAccessRead)
            return kErrorReadAccessDenied;
        return accessKind == kAccessWrite ? kErrorWriteAccessDenied : kErrorAccessDenied;
    }
    const Win32Mapping* begin = std::begin(kWin32Mappings);
    const Win32Mapping* end = std::end(kWin32Mappings);
    const Win32Mapping* found =
        std::lower_bound(begin, end, windowsError,
                         [](const Win32Mapping& m, uint32_t wanted) { return m.windowsError < wanted; });
    // Windows value 2 is found and gives 0x10000; 4 has no row, the search stops at the row of 6,
    // and the comparison turns that into `defaultCode`.
    return (found != end && found->windowsError == windowsError) ? found->code : defaultCode;
}

StrW ErrorToStrFileLine(int32_t errorCode, const StrW& additional, const char16_t* sourcePath, int32_t line) {
    char16_t buffer[kFileLineCapacity];
    int32_t used = 0;
    char lineText[16];
    // Sixteen chars hold even the longest value, "-2147483648" with its terminator.
    std::snprintf(lineText, sizeof lineText, "%d", int(line));
    AppendCut(buffer, used, FileNameOf(sourcePath ? sourcePath : u""));
    AppendCut(buffer, used, u"(");
    for (const char* p = lineText; *p && used < kFileLineCapacity - 1; ++p)
        buffer[used++] = char16_t(*p);
    AppendCut(buffer, used, u"): ");
    AppendCut(buffer, used, ErrorToStr(errorCode), kFileLineTextLimit);
    if (additional.length > 0) {
        AppendCut(buffer, used, u" (");
        AppendCut(buffer, used, additional.chars);
        AppendCut(buffer, used, u")");
    }
    // The length is passed along because the buffer has no terminator.
    return StrW(buffer, used);
}
