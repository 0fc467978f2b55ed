// The system's time zones in the shape of the Windows zone records: names, the 44-byte "TZI"
// rule and yearly "Dynamic DST" rules, built from ICU's zone database under Windows identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// bias, standard bias, daylight bias (int32 minutes, UTC = local + bias), then the standard date and
// the daylight date (two 16-byte SYSTEMTIME records), all little-endian.
using TimeZoneTZI = std::array<uint8_t, 44>;

struct TimeZoneYear {
    int32_t year;
    TimeZoneTZI tzi;
};

struct TimeZoneRecord {
    std::u16string keyName;      // the Windows identifier, "W. Europe Standard Time"
    std::u16string display;      // "(UTC+01:00) Central European Time"
    std::u16string daylightName; // English long names of ICU
    std::u16string standardName;
    TimeZoneTZI tzi;                 // the rule of the current year
    std::vector<TimeZoneYear> years; // every year from the first to the last change; empty when none
    std::string ianaName;            // the zone the rules were taken from (the Windows zone's main one)
};

// Years whose rules are looked at; outside them the first and last rules hold.
inline constexpr int32_t kTimeZoneFirstYear = 1970;
inline constexpr int32_t kTimeZoneLastYear = 2037;

// Built once per process; empty when the system has no zone data. Each yearly rule gives the exact
// transitions of its year when the zone changes its offset at most twice that year: daylight-saving
// time, or one change of the standard offset (then taken as daylight time from the year's start). A
// year with more changes keeps its first two.
const std::vector<TimeZoneRecord>& TimeZoneRecords();

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t z, int32_t& y, unsigned& m, unsigned& d);

} // namespace platform
