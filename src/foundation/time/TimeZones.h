// The library's list of time zones: the system's zones with their yearly daylight-saving rules, and
// the 25 nautical zones, sorted from west to east.
#pragma once

#include "foundation/containers/PtrList.h"
#include "foundation/containers/StrWList.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/StrW.h"

#include <cstdint>

// One year of a zone's rules. UTC = local time + bias (+ daylight bias in daylight-saving time,
// + standard bias otherwise); dates in the transition form (year 0; month; weekday 0 = Sunday; day =
// week 1 to 5, 5 the last; time of day), month 0 when the zone has no daylight-saving time.
struct STimeZoneRule {
    int32_t bias;         // minutes
    int32_t daylightBias; // minutes
    int32_t standardBias; // minutes
    SystemTime daylightDate;
    SystemTime standardDate;
    uint16_t year;
};

struct STimeZone {
    int32_t bias;
    int32_t daylightBias;
    int32_t standardBias;
    SystemTime daylightDate;
    SystemTime standardDate;
    CPtrList<STimeZoneRule> rules; // owning, in year order; empty when the zone has none
    StrW keyName;                  // "UTC-1200" .. "UTC+1200" and "UTC" for the nautical zones
    StrW displayName;
    StrW daylightName;
    StrW standardName;
    uint8_t builtIn; // 1 for the nautical zones

    STimeZone();
};

inline constexpr int32_t kNauticalZoneCount = 25;

struct STimeZoneList {
    CPtrList<STimeZone> zones;               // owning, sorted by TimeZoneCompare, duplicates allowed
    STimeZone* nautical[kNauticalZoneCount]; // index k: UTC offset k - 12 hours; also in zones

    STimeZoneList();
};

// Where the zone records come from, in the shape of the registry's "Time Zones" key: the subkey names
// and, per zone, its texts "Display", "Dlt" and "Std", its 44-byte "TZI" and "Dynamic DST" with
// "FirstEntry", "LastEntry" and one 44-byte value per year. A failed read answers false.
class CTimeZoneSource {
public:
    virtual ~CTimeZoneSource() = default;
    virtual bool GetZoneNames(CStrWList<void>& names, int32_t* error) = 0;
    virtual bool ReadText(const StrW& zone, const char16_t* valueName, StrW& out) = 0;
    virtual bool ReadTZI(const StrW& zone, uint8_t tzi[44]) = 0;
    virtual bool ReadDynamicInt(const StrW& zone, const char16_t* valueName, int32_t& value) = 0;
    virtual bool ReadDynamicTZI(const StrW& zone, int32_t year, uint8_t tzi[44]) = 0;
};

// The system's zones: ICU's zone database under Windows identifiers (platform/TimeZoneData.h).
CTimeZoneSource& TimeZoneSystemSource();

// Null outside the started library.
extern STimeZoneList* TimeZones;

// Library start step: registers TimeZoneListDestroy, then builds the list from the system source.
void TimeZoneListCreate();
void TimeZoneListDestroy();
// Fills an empty list. Throws CException when the zone names cannot be read.
void TimeZoneListBuild(STimeZoneList& list, CTimeZoneSource& source);
// The larger bias first; equal biases by display name without regard to the case of A to Z.
int32_t TimeZoneCompare(const STimeZone* a, const STimeZone* b);

// The rule in force in a year: the zone's own without yearly rules, else that year's, the first one
// before them and the last one after them (a missing year takes the one before it).
void TimeZoneRuleForYear(const STimeZone& zone, int32_t year, STimeZoneRule& rule);
// Minutes to add to local time to get UTC at a UTC instant (seconds since 1970-01-01).
int32_t TimeZoneBiasAt(const STimeZone& zone, int64_t utcSeconds);
// Local time of a UTC instant.
DateTime TimeZoneUtcToLocal(const STimeZone& zone, DateTime utc);
