// The time-zone list: built from a zone source at the library start, nautical zones added, sorted.
#include "foundation/time/TimeZones.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/Languages.h"
#include "foundation/core/LibInit.h"
#include "foundation/core/MemMgr.h"
#include "foundation/text/NumberText.h"
#include "platform/TimeZoneData.h"

#include <cmath>
#include <cstring>
#include <new>

// Keeps one process-wide list of time zones and works out the bias, in minutes, that a zone has at
// a given instant. TimeZoneListBuild pulls registry-shaped records from a CTimeZoneSource, decodes
// them into heap records that the list owns and appends the nautical zones. A query takes a zone,
// picks the rule of the local year, turns the transition dates into UTC instants and compares.
// Queries read just the zone passed in; the list itself hangs on a global pointer that
// TimeZoneListCreate sets and TimeZoneListDestroy clears.
STimeZoneList* TimeZones = nullptr;

namespace {

const LangText kNauticalWord = {{u"Nautical time zone", u"Nautische tijdzone", u"", u"", u"", u"", u"", u""}};

// The bias has the opposite sign of the offset in the texts: 720 goes with UTC-12:00, because the
// bias is what local time needs to reach UTC.
struct NauticalZone {
    int32_t bias;
    const char16_t* keyName;
    const char16_t* offsetText;
    const char16_t* letter;
};

// Row k has the bias 720 - 60 * k, so row 0 is UTC-12, row 12 is UTC and row 24 is UTC+12. The
// build uses the row number as the index into list.nautical, so the rows must keep this order. The
// blanks after the offset text and before the letter separate the parts of the joined names.
constexpr NauticalZone kNautical[kNauticalZoneCount] = {
    {720, u"UTC-1200", u"(UTC-12:00) ", u" Y"},  {660, u"UTC-1100", u"(UTC-11:00) ", u" X"},
    {600, u"UTC-1000", u"(UTC-10:00) ", u" W"},  {540, u"UTC-0900", u"(UTC-09:00) ", u" V"},
    {480, u"UTC-0800", u"(UTC-08:00) ", u" U"},  {420, u"UTC-0700", u"(UTC-07:00) ", u" T"},
    {360, u"UTC-0600", u"(UTC-06:00) ", u" S"},  {300, u"UTC-0500", u"(UTC-05:00) ", u" R"},
    {240, u"UTC-0400", u"(UTC-04:00) ", u" Q"},  {180, u"UTC-0300", u"(UTC-03:00) ", u" P"},
    {120, u"UTC-0200", u"(UTC-02:00) ", u" O"},  {60, u"UTC-0100", u"(UTC-01:00) ", u" N"},
    {0, u"UTC", u"(UTC) ", u" Z"},               {-60, u"UTC+0100", u"(UTC+01:00) ", u" A"},
    {-120, u"UTC+0200", u"(UTC+02:00) ", u" B"}, {-180, u"UTC+0300", u"(UTC+03:00) ", u" C"},
    {-240, u"UTC+0400", u"(UTC+04:00) ", u" D"}, {-300, u"UTC+0500", u"(UTC+05:00) ", u" E"},
    {-360, u"UTC+0600", u"(UTC+06:00) ", u" F"}, {-420, u"UTC+0700", u"(UTC+07:00) ", u" G"},
    {-480, u"UTC+0800", u"(UTC+08:00) ", u" H"}, {-540, u"UTC+0900", u"(UTC+09:00) ", u" I"},
    {-600, u"UTC+1000", u"(UTC+10:00) ", u" K"}, {-660, u"UTC+1100", u"(UTC+11:00) ", u" L"},
    {-720, u"UTC+1200", u"(UTC+12:00) ", u" M"},
};

// Plain records on the library heap; the owning lists destroy and free them.
template <typename T>
T* NewRecord() {
    // Allocation and construction are separate steps, so a record made here must go back through
    // MemMgrHeapFree and not through delete.
    void* block = MemMgrHeapAllocOrThrow(sizeof(T));
    return ::new (block) T();
}

// The explicit destructor call releases the names and the owned rules before the block returns to
// the heap.
void FreeZone(STimeZone* zone) {
    zone->~STimeZone();
    MemMgrHeapFree(zone);
}

// Little-endian whatever the host's byte order. The bytes are widened to unsigned first, so
// shifting the top byte by 24 cannot overflow a signed int; C4 FF FF FF becomes 0xFFFFFFC4, which
// is -60.
int32_t Get32(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// The eight 16-bit fields are handed over in stored order, so the members of SystemTime must be
// declared in that same order.
SystemTime GetSystemTime(const uint8_t* at) {
    uint16_t f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = uint16_t(at[2 * i] | at[2 * i + 1] << 8);
    return SystemTime{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

// TZI: bias, standard bias, daylight bias, standard date, daylight date.
template <typename Record>
void DecodeTZI(const uint8_t tzi[44], Record& record) {
    // The stored form puts the standard values before the daylight ones, while the records declare
    // daylight first, so the fields are assigned by name. Three 4-byte numbers fill bytes 0 to 11,
    // and two 16-byte dates start at 12 and 28, which makes 44.
    record.bias = Get32(tzi);
    record.standardBias = Get32(tzi + 4);
    record.daylightBias = Get32(tzi + 8);
    record.standardDate = GetSystemTime(tzi + 12);
    record.daylightDate = GetSystemTime(tzi + 28);
}

void ReadYearlyRules(CTimeZoneSource& source, const StrW& key, STimeZone& zone) {
    int32_t first, last;
    // Without both ends of the range the zone keeps no yearly rules, and TimeZoneRuleForYear falls
    // back on the zone's own values.
    if (!source.ReadDynamicInt(key, u"FirstEntry", first) || !source.ReadDynamicInt(key, u"LastEntry", last))
        return;
    // Years beyond the 16-bit field could not be told apart; such a key is damaged.
    if (first < 0 || last > 0xFFFF)
        return;
    // Ascending years keep zone.rules in the order that the search in TimeZoneRuleForYear depends
    // on.
    for (int32_t year = first; year <= last; ++year) {
        uint8_t tzi[44];
        // A missing year leaves a gap, which the lookup fills with the rule before it.
        if (!source.ReadDynamicTZI(key, year, tzi))
            continue;
        STimeZoneRule* rule = NewRecord<STimeZoneRule>();
        DecodeTZI(tzi, *rule);
        rule->year = uint16_t(year);
        try {
            zone.rules.Append(rule);
        } catch (...) {
            // Until Append succeeds the rule has no owner. It holds plain numbers, so freeing the
            // block is enough.
            MemMgrHeapFree(rule);
            throw;
        }
    }
}

// Appends a zone that the list owns from then on; freed here when the append fails.
void AppendZone(STimeZoneList& list, STimeZone* zone) {
    try {
        list.zones.Add(zone);
    } catch (...) {
        FreeZone(zone);
        throw;
    }
}

[[noreturn]] void ThrowZoneError(int32_t error, const char16_t* text, int32_t line) {
    throw CException(error, ErrorToStrFileLine(error, StrW(text), u"MvTimeZones", line));
}

char16_t LowerAZ(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// A string that has ended counts as character 0, so a prefix sorts before the longer text, and two
// strings that end together are equal. Letters outside A to Z compare by their code.
int32_t CompareIgnoringAZ(const StrW& a, const StrW& b) {
    for (int32_t i = 0;; ++i) {
        char16_t x = i < a.length ? LowerAZ(a.chars[i]) : 0;
        char16_t y = i < b.length ? LowerAZ(b.chars[i]) : 0;
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// ----------------------------------------------------------------- conversion

constexpr int64_t kSecondsPerDay = 86400;
// DateTime 0 is 1899-12-30, 25569 days before 1970-01-01.
constexpr int64_t kDateTimeUnixDays = 25569;

using platform::DaysFromCivil;

int32_t YearOfDays(int64_t z) {
    int32_t y;
    unsigned m, d;
    platform::CivilFromDays(z, y, m, d);
    return y;
}

// Division in C++ truncates towards zero, which would put instants before 1970 on the wrong day.
// One second before 1970 gives -1 / 86400 = 0, corrected here to day -1, thus 1969.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

int32_t YearOfSeconds(int64_t seconds) { return YearOfDays(FloorDiv(seconds, kSecondsPerDay)); }

// Local seconds since 1970 of a transition date in `year`; false for a date that names none.
bool TransitionSeconds(const SystemTime& date, int32_t year, int64_t& seconds) {
    // Month 0 marks a zone without daylight-saving time.
    if (date.month < 1 || date.month > 12)
        return false;
    int64_t day;
    // With a year in the date, the day is a fixed day of the month; the year passed in still
    // decides which year is meant.
    if (date.year != 0) {
        day = DaysFromCivil(year, date.month, date.day);
    } else {
        // Finds the first wanted weekday of the month and adds whole weeks. For the last Sunday of
        // March 2021 (weekday 0, week 5), the 1st is a Monday, so the first Sunday is 6 days
        // later, on the 7th. Four more weeks lead to 4 April, past the month, and one step back
        // gives 28 March.
        int64_t first = DaysFromCivil(year, date.month, 1);
        int64_t next = date.month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, date.month + 1, 1);
        int32_t weekdayOfFirst = int32_t(((first % 7) + 11) % 7); // 1970-01-01 was a Thursday
        int32_t week = date.day < 1 ? 1 : date.day > 5 ? 5 : date.day;
        day = first + (int32_t(date.dayOfWeek % 7) - weekdayOfFirst + 7) % 7 + int64_t(week - 1) * 7;
        while (day >= next)
            day -= 7;
    }
    seconds = day * kSecondsPerDay + int64_t(date.hour) * 3600 + int64_t(date.minute) * 60 + date.second;
    return true;
}

// Both transitions become UTC instants, so the test does not depend on the clock that each date is
// written in. With bias -60 and daylight bias -60, a start at 02:00 standard time and an end at
// 03:00 daylight time both fall at 01:00 UTC, and between them the result is -120.
int32_t BiasInRule(const STimeZoneRule& rule, int32_t year, int64_t utc) {
    int64_t daylightLocal, standardLocal;
    if (!TransitionSeconds(rule.daylightDate, year, daylightLocal) ||
        !TransitionSeconds(rule.standardDate, year, standardLocal))
        return rule.bias + rule.standardBias;
    // The daylight date is given in standard time, the standard date in daylight time.
    int64_t daylightStart = daylightLocal + int64_t(rule.bias + rule.standardBias) * 60;
    int64_t standardStart = standardLocal + int64_t(rule.bias + rule.daylightBias) * 60;
    // In the southern hemisphere daylight time starts late in the year and ends early in it, so
    // there it covers the two outer parts of the year instead of the middle.
    bool daylight = daylightStart < standardStart ? utc >= daylightStart && utc < standardStart
                                                  : utc >= daylightStart || utc < standardStart;
    return rule.bias + (daylight ? rule.daylightBias : rule.standardBias);
}

} // namespace

STimeZone::STimeZone()
    : bias(0), daylightBias(0), standardBias(0), daylightDate{}, standardDate{}, builtIn(0) {
    rules.ownsItems = true;
}

// The owning and sorting settings must be in place before the first zone is added. Two zones can
// share a bias and a display name and then compare as equal, hence duplicates are allowed.
STimeZoneList::STimeZoneList() : nautical{} {
    zones.ownsItems = true;
    zones.sorted = true;
    zones.allowDuplicates = true;
    zones.compare = TimeZoneCompare;
}

// Bias and display name are the sort key, so neither may change while a zone is in the list.
int32_t TimeZoneCompare(const STimeZone* a, const STimeZone* b) {
    if (a->bias > b->bias)
        return -1;
    if (a->bias < b->bias)
        return 1;
    return CompareIgnoringAZ(a->displayName, b->displayName);
}

void TimeZoneListBuild(STimeZoneList& list, CTimeZoneSource& source) {
    CStrWList<void> names;
    int32_t error = 0;
    // A source that fails without a code of its own is reported as 0x20000.
    if (!source.GetZoneNames(names, &error))
        ThrowZoneError(error ? error : 0x20000, u"Could not read time zone information", 168);
    list.zones.BeginUpdate();
    for (int32_t i = names.count - 1; i >= 0; --i) {
        const StrW& key = names.Name(i);
        StrW display, daylight, standard;
        uint8_t tzi[44];
        // A zone with an unreadable text or TZI is left out, and the build goes on with the
        // others.
        if (!source.ReadText(key, u"Display", display) || !source.ReadText(key, u"Dlt", daylight) ||
            !source.ReadText(key, u"Std", standard) || !source.ReadTZI(key, tzi))
            continue;
        STimeZone* zone = NewRecord<STimeZone>();
        // The zone is filled completely before AppendZone, because the list sorts by its bias and
        // display name. Until then this function owns it and frees it on failure.
        try {
            DecodeTZI(tzi, *zone);
            zone->keyName = key;
            zone->displayName = display;
            zone->daylightName = daylight;
            zone->standardName = standard;
            ReadYearlyRules(source, key, *zone);
        } catch (...) {
            FreeZone(zone);
            throw;
        }
        AppendZone(list, zone);
    }
    // Read once per build, so the nautical names stay in the language that was current at that
    // time.
    StrW word = LangTextToStrCurrent(kNauticalWord);
    for (int32_t k = 0; k < kNauticalZoneCount; ++k) {
        const NauticalZone& n = kNautical[k];
        STimeZone* zone = NewRecord<STimeZone>();
        try {
            zone->bias = n.bias;
            zone->keyName = n.keyName;
            zone->standardName = word + n.letter;
            zone->daylightName = zone->standardName;
            // Row 0 becomes "(UTC-12:00) Nautical time zone Y" in English. These zones get no
            // rules and keep zero dates, so their bias is the same all year.
            zone->displayName = n.offsetText + zone->standardName;
            zone->builtIn = 1;
        } catch (...) {
            FreeZone(zone);
            throw;
        }
        AppendZone(list, zone);
        // A second, borrowed pointer; list.zones owns the record.
        list.nautical[k] = zone;
    }
    list.zones.EndUpdate(&error);
    if (error)
        ThrowZoneError(error, u"Error unlocking time zone list", 231);
}

void TimeZoneListDestroy() {
    if (!TimeZones)
        return;
    // Destroying the list also frees the zones it owns, so pointers to zones become invalid here.
    TimeZones->~STimeZoneList();
    MemMgrHeapFree(TimeZones);
    TimeZones = nullptr;
}

void TimeZoneListCreate() {
    // The finalizer is registered first and the pointer set before the build, so a build that
    // throws still leaves a list that TimeZoneListDestroy can free. Without a list the finalizer
    // does nothing.
    LibFinalizerAdd(TimeZoneListDestroy);
    TimeZones = NewRecord<STimeZoneList>();
    TimeZoneListBuild(*TimeZones, TimeZoneSystemSource());
}

void TimeZoneRuleForYear(const STimeZone& zone, int32_t year, STimeZoneRule& rule) {
    if (zone.rules.count == 0) {
        rule = STimeZoneRule{zone.bias,         zone.daylightBias, zone.standardBias,
                             zone.daylightDate, zone.standardDate, uint16_t(year)};
        return;
    }
    // Starting with the first rule covers years before the range; the loop then moves on to the
    // last rule not later than the year. With rules for 2007, 2008 and 2010, 2005 gives 2007, 2009
    // gives 2008 and 2020 gives 2010. The copied rule keeps its own year, so callers must carry
    // the wanted year separately.
    const STimeZoneRule* chosen = zone.rules[0];
    for (int32_t i = 0; i < zone.rules.count && zone.rules[i]->year <= year; ++i)
        chosen = zone.rules[i];
    rule = *chosen;
}

int32_t TimeZoneBiasAt(const STimeZone& zone, int64_t utcSeconds) {
    // The rule of the local year: near the new year, the year of the UTC instant may be the other.
    STimeZoneRule rule;
    TimeZoneRuleForYear(zone, YearOfSeconds(utcSeconds), rule);
    // The base bias moves the instant to local time. At UTC+12 (bias -720), 31 December 13:00 UTC
    // is already 1 January 01:00, so the next year's rule and transition dates apply.
    int32_t year = YearOfSeconds(utcSeconds - int64_t(rule.bias) * 60);
    if (year != YearOfSeconds(utcSeconds))
        TimeZoneRuleForYear(zone, year, rule);
    return BiasInRule(rule, year, utcSeconds);
}

DateTime TimeZoneUtcToLocal(const STimeZone& zone, DateTime utc) {
    // Rounds to the nearest second, since a day fraction in a double rarely hits a whole second
    // exactly. The rounded value just selects the bias; the result is computed from the unrounded
    // time.
    double seconds = std::floor((utc - double(kDateTimeUnixDays)) * double(kSecondsPerDay) + 0.5);
    int32_t bias = TimeZoneBiasAt(zone, int64_t(seconds));
    return utc - double(bias) / 1440.0;
}

namespace {

// The platform's records answered as registry reads.
class CSystemZoneSource : public CTimeZoneSource {
public:
    bool GetZoneNames(CStrWList<void>& names, int32_t* error) override {
        *error = 0;
        for (const platform::TimeZoneRecord& record : platform::TimeZoneRecords())
            names.Add(record.keyName.c_str(), int32_t(record.keyName.size()), nullptr);
        return true;
    }
    bool ReadText(const StrW& zone, const char16_t* valueName, StrW& out) override {
        const platform::TimeZoneRecord* record = Find(zone);
        if (!record)
            return false;
        // Names other than "Display" and "Dlt" answer with the standard name.
        const std::u16string& text = std::u16string(valueName) == u"Display" ? record->display
                                     : std::u16string(valueName) == u"Dlt"   ? record->daylightName
                                                                             : record->standardName;
        out = StrW(text.c_str(), int32_t(text.size()));
        return true;
    }
    bool ReadTZI(const StrW& zone, uint8_t tzi[44]) override {
        const platform::TimeZoneRecord* record = Find(zone);
        if (!record)
            return false;
        std::memcpy(tzi, record->tzi.data(), 44);
        return true;
    }
    bool ReadDynamicInt(const StrW& zone, const char16_t* valueName, int32_t& value) override {
        const platform::TimeZoneRecord* record = Find(zone);
        if (!record || record->years.empty())
            return false;
        // A value name other than "FirstEntry" answers with the last year.
        value = std::u16string(valueName) == u"FirstEntry" ? record->years.front().year : record->years.back().year;
        return true;
    }
    bool ReadDynamicTZI(const StrW& zone, int32_t year, uint8_t tzi[44]) override {
        const platform::TimeZoneRecord* record = Find(zone);
        if (!record || record->years.empty())
            return false;
        // The position follows from the distance to the first year, which relies on the years
        // being stored without gaps. The 64-bit difference cannot overflow for far-off years.
        int64_t index = int64_t(year) - record->years.front().year;
        if (index < 0 || index >= int64_t(record->years.size()))
            return false;
        std::memcpy(tzi, record->years[size_t(index)].tzi.data(), 44);
        return true;
    }

private:
    // The builder walks the names in reverse order, so the last hit is remembered.
    const platform::TimeZoneRecord* Find(const StrW& zone) {
        const std::vector<platform::TimeZoneRecord>& records = platform::TimeZoneRecords();
        // The build asks for several values of one zone in a row, so just the first of them needs
        // the search. The bounds check covers an empty record set.
        if (last < records.size() && Matches(records[last], zone))
            return &records[last];
        for (size_t i = 0; i < records.size(); ++i)
            if (Matches(records[i], zone)) {
                last = i;
                return &records[i];
            }
        return nullptr;
    }
    static bool Matches(const platform::TimeZoneRecord& record, const StrW& zone) {
        return record.keyName.size() == size_t(zone.length) &&
               std::memcmp(record.keyName.data(), zone.chars, size_t(zone.length) * 2) == 0;
    }
    size_t last = 0;
};

} // namespace

CTimeZoneSource& TimeZoneSystemSource() {
    static CSystemZoneSource source;
    return source;
}
