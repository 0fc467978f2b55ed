// Windows-shaped zone records from ICU: identifiers, English names and per-year transition rules.
#include "platform/TimeZoneData.h"

#include <unicode/basictz.h>
#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>

namespace platform {

// H. Hinnant, "chrono-Compatible Low-Level Date Algorithms".
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int32_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int32_t(yy + (m <= 2));
}

namespace {

constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerDay = 86400000.0;

struct Period {
    int32_t total; // minutes east of UTC
    int32_t dst;   // minutes of daylight saving within total
};

struct Transition {
    double at; // UTC, ms since 1970
    Period before;
    Period after;
};

unsigned DaysInMonth(int32_t y, unsigned m) {
    return unsigned(DaysFromCivil(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) - DaysFromCivil(y, m, 1));
}

Period PeriodAt(const icu::TimeZone& zone, double at) {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(at, false, raw, dst, status);
    return {int32_t((raw + dst) / kMsPerMinute), int32_t(dst / kMsPerMinute)};
}

void Put32(uint8_t* at, int32_t value) {
    uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(bits >> (8 * i));
}

void Put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// A SYSTEMTIME in the transition form: year 0, month, weekday (0 Sunday), week 1 to 5 (5 the last
// such weekday of the month), time of day. `wallMs` is the local wall-clock time, ms since 1970.
void PutTransitionDate(uint8_t* at, double wallMs) {
    int64_t day = int64_t(wallMs / kMsPerDay);
    if (day * kMsPerDay > wallMs)
        --day;
    int64_t msOfDay = int64_t(wallMs - double(day) * kMsPerDay);
    int32_t y;
    unsigned m, d;
    CivilFromDays(day, y, m, d);
    unsigned weekday = unsigned(((day % 7) + 11) % 7); // 1970-01-01 was a Thursday (4)
    unsigned week = d + 7 > DaysInMonth(y, m) ? 5 : (d - 1) / 7 + 1;
    Put16(at, 0);
    Put16(at + 2, uint16_t(m));
    Put16(at + 4, uint16_t(weekday));
    Put16(at + 6, uint16_t(week));
    Put16(at + 8, uint16_t(msOfDay / 3600000));
    Put16(at + 10, uint16_t(msOfDay / 60000 % 60));
    Put16(at + 12, uint16_t(msOfDay / 1000 % 60));
    Put16(at + 14, uint16_t(msOfDay % 1000));
}

TimeZoneTZI MakeTZI(int32_t bias, int32_t daylightBias, double standardWall, double daylightWall) {
    TimeZoneTZI tzi{};
    Put32(&tzi[0], bias);
    Put32(&tzi[4], 0);
    Put32(&tzi[8], daylightBias);
    if (standardWall == standardWall) // NaN: no daylight-saving time
        PutTransitionDate(&tzi[12], standardWall);
    if (daylightWall == daylightWall)
        PutTransitionDate(&tzi[28], daylightWall);
    return tzi;
}

// The changes whose wall-clock time before the change falls within local year `year`.
std::vector<Transition> TransitionsOf(const icu::BasicTimeZone& zone, int32_t year) {
    std::vector<Transition> found;
    double from = double(DaysFromCivil(year, 1, 1) - 2) * kMsPerDay;
    double to = double(DaysFromCivil(year + 1, 1, 1) + 2) * kMsPerDay;
    icu::TimeZoneTransition transition;
    double base = from;
    while (zone.getNextTransition(base, false, transition)) {
        double at = transition.getTime();
        if (at >= to)
            break;
        base = at;
        Period before = PeriodAt(zone, at - 1);
        Period after = PeriodAt(zone, at);
        if (before.total == after.total)
            continue; // a change of name or daylight flag only
        double wall = at + before.total * kMsPerMinute;
        int32_t y;
        unsigned m, d;
        CivilFromDays(int64_t(wall / kMsPerDay) - (wall < 0 ? 1 : 0), y, m, d);
        if (y == year)
            found.push_back({at, before, after});
    }
    return found;
}

constexpr double kNone = __builtin_nan("");

TimeZoneTZI RuleOfYear(const icu::BasicTimeZone& zone, int32_t year) {
    std::vector<Transition> changes = TransitionsOf(zone, year);
    if (changes.empty()) {
        Period steady = PeriodAt(zone, double(DaysFromCivil(year, 7, 1)) * kMsPerDay);
        return MakeTZI(-steady.total, 0, kNone, kNone);
    }
    const Transition& first = changes[0];
    double firstWall = first.at + first.before.total * kMsPerMinute;
    if (changes.size() == 1) {
        // One change: the offset before it counts as daylight time from the year's start.
        double yearStart = double(DaysFromCivil(year, 1, 1)) * kMsPerDay;
        return MakeTZI(-first.after.total, first.after.total - first.before.total, firstWall, yearStart);
    }
    const Transition& second = changes[1];
    double secondWall = second.at + second.before.total * kMsPerMinute;
    bool middleIsDaylight = first.after.dst != 0 || (first.before.dst == 0 && second.after.dst == 0);
    if (middleIsDaylight) // northern: daylight between the two changes
        return MakeTZI(-first.before.total, first.before.total - first.after.total, secondWall, firstWall);
    // southern: standard time between the two changes
    return MakeTZI(-first.after.total, first.after.total - first.before.total, firstWall, secondWall);
}

std::u16string ToU16(const icu::UnicodeString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), size_t(text.length()));
}

std::u16string OffsetText(int32_t minutesEast) {
    if (minutesEast == 0)
        return u"(UTC) ";
    char text[32];
    int32_t magnitude = minutesEast < 0 ? -minutesEast : minutesEast;
    std::snprintf(text, sizeof text, "(UTC%c%02d:%02d) ", minutesEast < 0 ? '-' : '+', int(magnitude / 60),
                  int(magnitude % 60));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

bool Build(const icu::UnicodeString& windowsId, int32_t currentYear, TimeZoneRecord& record) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString iana;
    icu::TimeZone::getIDForWindowsID(windowsId, "001", iana, status);
    if (U_FAILURE(status) || iana.isEmpty())
        return false;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(iana));
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    if (!basic || *zone == icu::TimeZone::getUnknown())
        return false;
    record.keyName = ToU16(windowsId);
    std::string ianaUtf8;
    iana.toUTF8String(ianaUtf8);
    record.ianaName = ianaUtf8;
    icu::UnicodeString name;
    zone->getDisplayName(false, icu::TimeZone::LONG, icu::Locale::getEnglish(), name);
    record.standardName = ToU16(name);
    zone->getDisplayName(true, icu::TimeZone::LONG, icu::Locale::getEnglish(), name);
    record.daylightName = ToU16(name);
    zone->getDisplayName(false, icu::TimeZone::LONG_GENERIC, icu::Locale::getEnglish(), name);
    std::u16string generic = ToU16(name);
    if (generic.rfind(u"GMT", 0) == 0 || generic.empty())
        generic = record.keyName;
    record.display = OffsetText(zone->getRawOffset() / 60000) + generic;

    std::vector<TimeZoneTZI> rules;
    for (int32_t year = kTimeZoneFirstYear; year <= kTimeZoneLastYear; ++year)
        rules.push_back(RuleOfYear(*basic, year));
    int32_t clamped = currentYear < kTimeZoneFirstYear ? kTimeZoneFirstYear
                      : currentYear > kTimeZoneLastYear ? kTimeZoneLastYear
                                                        : currentYear;
    record.tzi = rules[size_t(clamped - kTimeZoneFirstYear)];
    size_t lo = 0, hi = rules.size() - 1;
    while (lo < hi && rules[lo] == rules[lo + 1])
        ++lo;
    while (hi > lo && rules[hi] == rules[hi - 1])
        --hi;
    if (lo < hi)
        for (size_t i = lo; i <= hi; ++i)
            record.years.push_back({int32_t(kTimeZoneFirstYear + i), rules[i]});
    return true;
}

std::vector<TimeZoneRecord> BuildAll() {
    std::vector<TimeZoneRecord> records;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> ids(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, nullptr, nullptr, status));
    if (U_FAILURE(status) || !ids)
        return records;
    std::set<icu::UnicodeString> windowsIds;
    while (const icu::UnicodeString* id = ids->snext(status)) {
        if (U_FAILURE(status))
            break;
        icu::UnicodeString windowsId;
        UErrorCode mapped = U_ZERO_ERROR;
        icu::TimeZone::getWindowsID(*id, windowsId, mapped);
        if (U_SUCCESS(mapped) && !windowsId.isEmpty())
            windowsIds.insert(windowsId);
    }
    time_t now = time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    for (const icu::UnicodeString& windowsId : windowsIds) {
        TimeZoneRecord record;
        if (Build(windowsId, parts.tm_year + 1900, record))
            records.push_back(std::move(record));
    }
    return records;
}

} // namespace

const std::vector<TimeZoneRecord>& TimeZoneRecords() {
    static std::once_flag once;
    static std::vector<TimeZoneRecord>* records = nullptr;
    std::call_once(once, [] { records = new std::vector<TimeZoneRecord>(BuildAll()); });
    return *records;
}

} // namespace platform
