// The user's locale, calendar names, clock dates and GUIDs over ICU, the C clock and libuuid.
#include "platform/LocaleInfo.h"

#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <uuid/uuid.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {
namespace {

// The locale name of the environment, as POSIX resolves number formatting: "de_DE" from
// "de_DE.UTF-8@euro". False for none, "C" or "POSIX" and for names too long to be one.
bool EnvironmentLocaleName(char (&name)[64]) {
    const char* variables[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        size_t length = std::strcspn(value, ".@");
        if (length >= sizeof name)
            return false;
        std::memcpy(name, value, length);
        name[length] = 0;
        return std::strcmp(name, "C") != 0 && std::strcmp(name, "POSIX") != 0;
    }
    return false;
}

// Copies at most capacity - 1 units; false (and an empty text) when the text does not fit.
bool CopyFitting(const icu::UnicodeString& text, char16_t* dest, int capacity) {
    dest[0] = 0;
    if (text.isBogus() || text.length() >= capacity)
        return false;
    for (int i = 0; i < text.length(); ++i)
        dest[i] = text.charAt(i);
    dest[text.length()] = 0;
    return true;
}

void CopyNames(const icu::UnicodeString* names, int32_t count, int first, int wanted,
               char16_t (*dest)[kCalendarNameCapacity]) {
    for (int i = 0; i < wanted; ++i) {
        dest[i][0] = 0;
        if (names && first + i < count)
            CopyFitting(names[first + i], dest[i], kCalendarNameCapacity);
    }
}

} // namespace

bool UserNumberSeparators(NumberSeparators& out) {
    out.decimal[0] = 0;
    out.list[0] = 0;
    char name[64];
    if (!EnvironmentLocaleName(name))
        return false;
    icu::Locale locale(name);
    if (locale.isBogus() || !*locale.getLanguage())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return false;
    CopyFitting(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol), out.decimal, 4);
    // ICU keeps no list separator; the usual rule of desktop systems is ";" where the comma
    // separates decimals.
    const char16_t* list = out.decimal[0] == u',' && out.decimal[1] == 0 ? u";" : u",";
    std::memcpy(out.list, list, 2 * sizeof(char16_t));
    return true;
}

bool LocaleCalendarNames(const char* localeTag, CalendarNames& out) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(localeTag, status);
    if (U_FAILURE(status))
        return false;
    icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return false;
    using Symbols = icu::DateFormatSymbols;
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getMonths(count, Symbols::STANDALONE, Symbols::ABBREVIATED);
    CopyNames(names, count, 0, 12, out.shortMonth);
    names = symbols.getMonths(count, Symbols::STANDALONE, Symbols::WIDE);
    CopyNames(names, count, 0, 12, out.longMonth);
    // ICU's weekday arrays start with an empty entry; entry 1 is Sunday.
    names = symbols.getWeekdays(count, Symbols::STANDALONE, Symbols::ABBREVIATED);
    CopyNames(names, count, 1, 7, out.shortDay);
    names = symbols.getWeekdays(count, Symbols::STANDALONE, Symbols::WIDE);
    CopyNames(names, count, 1, 7, out.longDay);
    return true;
}

CalendarDate UtcDateNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

CalendarDate LocalDateNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

bool GuidGenerate(uint8_t bytes[16]) {
    uuid_t id;
    uuid_generate_random(id);
    std::memcpy(bytes, id, 16);
    return true;
}

} // namespace platform
