// The user's locale (from the environment, through ICU's data), calendar names, clock dates and GUIDs.
#pragma once

#include <cstdint>

namespace platform {

// Separator texts of at most 3 UTF-16 units and a terminator; empty when the locale gives none.
struct NumberSeparators {
    char16_t decimal[4];
    char16_t list[4];
};

// The separators of the user's locale as LC_ALL, LC_NUMERIC or LANG name it (in that order). The
// process locale is left alone. False when no locale is named or ICU does not know it.
bool UserNumberSeparators(NumberSeparators& out);

inline constexpr int kCalendarNameCapacity = 64; // UTF-16 units with the terminator

// Stand-alone month and weekday names; weekday 0 is Sunday. An entry that ICU does not deliver (or
// that does not fit) is empty.
struct CalendarNames {
    char16_t shortMonth[12][kCalendarNameCapacity];
    char16_t longMonth[12][kCalendarNameCapacity];
    char16_t shortDay[7][kCalendarNameCapacity];
    char16_t longDay[7][kCalendarNameCapacity];
};

// `localeTag` is a BCP 47 tag such as "nl-NL". False when ICU has no calendar data for it.
bool LocaleCalendarNames(const char* localeTag, CalendarNames& out);

struct CalendarDate {
    int32_t year;
    int32_t month; // 1 to 12
    int32_t day;   // 1 to 31
};

CalendarDate UtcDateNow();
CalendarDate LocalDateNow();

// 16 random bytes of a version 4 UUID in its text order (big-endian fields). False when the
// generator failed.
bool GuidGenerate(uint8_t bytes[16]);

} // namespace platform
