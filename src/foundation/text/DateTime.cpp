// Date and time arithmetic on DateTime values.
#include "foundation/text/DateTime.h"

#include "foundation/core/Exception.h"
#include "platform/LocaleInfo.h"

#include <cmath>

// Packs dates and times into one double and takes them apart again. Encoding counts days with
// 0001-01-01 as day 1 and subtracts kDaysBeforeEpoch; decoding adds it back and peels off blocks
// of 400, 100, 4 and 1 years. The Try functions return false for bad fields and leave the result
// alone, and their throwing partners turn that into a CException. SetCurrentYearAndCentury has to
// run before ExpandTwoDigitYear, which reads both globals and finds 0 in them until then.
int16_t CurrentYear = 0;
int16_t CurrentCentury = 0;

namespace {

constexpr int32_t kDaysBeforeEpoch = 693594; // days from 0000-12-31 to 1899-12-30
constexpr double kMillisecondsPerDay = 86400000.0;

constexpr uint8_t kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

} // namespace

void SetCurrentYearAndCentury() {
    platform::CalendarDate today = platform::UtcDateNow();
    CurrentYear = int16_t(today.year);
    CurrentCentury = int16_t(today.year - today.year % 100);
}

// With CurrentYear 2024, 74 stays 2074 but 75 becomes 2075, is past the window and drops to 1975.
// The other branch matters late in a century: in 2080, 10 gives 2010, which is before 2031, so it
// becomes 2110.
int32_t ExpandTwoDigitYear(int32_t twoDigitYear) {
    int32_t year = CurrentCentury + twoDigitYear;
    if (year > CurrentYear + 50)
        year -= 100;
    else if (year < CurrentYear - 49)
        year += 100;
    return year;
}

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool EncodeDateTry(uint16_t year, uint16_t month, uint16_t day, DateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const uint8_t* days = kMonthDays[IsLeapYear(year)];
    if (day > days[month - 1])
        return false;
    int32_t n = day;
    for (int i = 0; i < month - 1; ++i)
        n += days[i];
    // Leap days are counted over the completed years, and this year's own is already in n through
    // the month table. For 2024-03-01, n is 61 and y is 2023: 738395 + 505 - 20 + 5 + 61 - 693594
    // = 45352.
    int32_t y = year - 1;
    result = double(y * 365 + y / 4 - y / 100 + y / 400 + n - kDaysBeforeEpoch);
    return true;
}

DateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    DateTime result;
    if (!EncodeDateTry(year, month, day, result))
        throw CException(u"EncodeDate: error encoding date");
    return result;
}

bool EncodeTimeTry(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond, DateTime& result) {
    if (hour >= 24 || minute >= 60 || second >= 60 || millisecond >= 1000)
        return false;
    result = double(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMillisecondsPerDay;
    return true;
}

DateTime EncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond) {
    DateTime result;
    if (!EncodeTimeTry(hour, minute, second, millisecond, result))
        throw CException(u"EncodeTime: error encoding time");
    return result;
}

bool EncodeDateTimeTry(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                       uint16_t second, uint16_t millisecond, DateTime& result) {
    DateTime date, time;
    if (!EncodeDateTry(year, month, day, date) || !EncodeTimeTry(hour, minute, second, millisecond, time))
        return false;
    // 06:00 on day -1 is -1.25, not -0.75, so that truncation towards zero still finds the day.
    result = date >= 0 ? date + time : date - time;
    return true;
}

// Out-of-range fields end in the exceptions of EncodeDate or EncodeTime, among them a leap second
// given as second 60.
DateTime SystemTimeToDateTime(const SystemTime& time) {
    DateTime date = EncodeDate(time.year, time.month, time.day);
    DateTime fraction = EncodeTime(time.hour, time.minute, time.second, time.milliseconds);
    return date >= 0 ? date + fraction : date - fraction;
}

DateTime Today() {
    platform::CalendarDate today = platform::LocalDateNow();
    return EncodeDate(uint16_t(today.year), uint16_t(today.month), uint16_t(today.day));
}

bool DecodeDateAndWeekday(DateTime value, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday) {
    year = month = day = weekday = 0;
    // Beyond the calendar's range (also NaN) there is no date to give.
    if (!(value > -double(kDaysBeforeEpoch + 1) && value < 2958466.0))
        return false;
    int32_t t = int32_t(std::trunc(value)) + kDaysBeforeEpoch;
    if (t <= 0)
        return false;
    // Day 1, 0001-01-01, was a Monday, so it gives weekday 2.
    weekday = uint16_t(t % 7 + 1);
    int32_t rest = t - 1;
    int32_t y = 1 + 400 * (rest / 146097);
    rest %= 146097;
    int32_t centuries = rest / 36524;
    if (centuries == 4) // the last day of a 400-year cycle
        centuries = 3;
    rest -= centuries * 36524;
    y += 100 * centuries;
    y += 4 * (rest / 1461);
    rest %= 1461;
    // The last day of a leap year has 1460 days before it in its 4-year block, and 1460 / 365 is
    // 4. Without the correction to 3, 2024-12-31 would be taken for a day of 2025.
    int32_t years = rest / 365;
    if (years == 4)
        years = 3;
    rest -= years * 365;
    y += years;
    bool leap = IsLeapYear(y);
    int32_t m = 0;
    while (rest >= kMonthDays[leap][m])
        rest -= kMonthDays[leap][m++];
    year = uint16_t(y);
    month = uint16_t(m + 1);
    day = uint16_t(rest + 1);
    return leap;
}

void DecodeTime(DateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& millisecond) {
    double magnitude = std::fabs(value);
    // The fraction counts away from zero, so -1.25 gives 0.25, which is 06:00. Infinities and NaN
    // are read as midnight, because converting them to an integer is undefined.
    double fraction = std::isfinite(magnitude) ? magnitude - std::trunc(magnitude) : 0;
    int64_t ms = int64_t(std::floor(fraction * kMillisecondsPerDay + 0.5));
    hour = uint16_t(ms / 3600000);
    minute = uint16_t(ms / 60000 % 60);
    second = uint16_t(ms / 1000 % 60);
    millisecond = uint16_t(ms % 1000);
}

// For reference 100.1 and time 0.9, day 99 is nearer (99.9) than day 100 (100.9). For reference
// 100.9 and time 0.1 it is day 101.
double CalcDateNear(double timeOfDay, DateTime reference) {
    double whole = std::trunc(reference);
    double fraction = reference - whole;
    if (fraction < 0.5)
        return timeOfDay > fraction + 0.5 ? whole - 1 : whole;
    return timeOfDay < fraction - 0.5 ? whole + 1 : whole;
}

// The first date letter found decides alone: "dd/MM/yyyy" gives 2 and "yyyy-MM-dd" gives 3. E
// counts as a year letter.
int32_t GetDateOrder(const char16_t* format, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
        switch (format[i] & 0xFF) {
        case 'D': case 'd': return 2;
        case 'M': case 'm': return 1;
        case 'E': case 'e': case 'Y': case 'y': return 3;
        default: break;
        }
    }
    return 0;
}
