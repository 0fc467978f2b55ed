// The time-zone list: building from a zone source, the nautical zones, the order, yearly rules, and
// the system's list.
#include "foundation/time/TimeZones.h"

#include "foundation/core/Exception.h"
#include "foundation/core/Languages.h"
#include "foundation/text/DateTime.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// 44-byte TZI with a bias and no daylight-saving time.
struct Tzi {
    uint8_t bytes[44] = {};
    // The bias fills the first four bytes. The zeros left behind include the months of both change
    // dates, which is how a TZI says that there are no changes.
    explicit Tzi(int32_t bias = 0) { std::memcpy(bytes, &bias, 4); }
};

// A zone source from memory.
class FakeSource : public CTimeZoneSource {
public:
    struct Zone {
        std::map<std::u16string, std::u16string> texts;
        bool hasTZI = true;
        int32_t bias = 0;
        // The default range is empty, last being below first, and makes ReadDynamicInt fail: such
        // a zone has no yearly rules.
        int32_t first = 0, last = -1;
        // A year inside first to last that is absent here makes ReadDynamicTZI fail for that year
        // alone.
        std::map<int32_t, int32_t> yearBias;
    };
    std::map<std::u16string, Zone> zones;
    bool failNames = false;

    bool GetZoneNames(CStrWList<void>& names, int32_t* error) override {
        if (failNames) {
            *error = 0x20002;
            return false;
        }
        for (const auto& [name, zone] : zones)
            names.Add(name.c_str(), int32_t(name.size()), nullptr);
        return true;
    }
    bool ReadText(const StrW& zone, const char16_t* valueName, StrW& out) override {
        // An unknown zone throws from at(), so the readers accept only keys present in the map.
        const Zone& z = zones.at(zone.chars);
        auto found = z.texts.find(valueName);
        if (found == z.texts.end())
            return false;
        out = found->second.c_str();
        return true;
    }
    bool ReadTZI(const StrW& zone, uint8_t tzi[44]) override {
        const Zone& z = zones.at(zone.chars);
        // The bytes are written even when the zone is marked as having no TZI; only the return
        // value tells the builder to reject it.
        std::memcpy(tzi, Tzi(z.bias).bytes, 44);
        return z.hasTZI;
    }
    bool ReadDynamicInt(const StrW& zone, const char16_t* valueName, int32_t& value) override {
        const Zone& z = zones.at(zone.chars);
        if (z.last < z.first)
            return false;
        // Any value name other than FirstEntry is answered with the last year.
        value = std::u16string(valueName) == u"FirstEntry" ? z.first : z.last;
        return true;
    }
    bool ReadDynamicTZI(const StrW& zone, int32_t year, uint8_t tzi[44]) override {
        const Zone& z = zones.at(zone.chars);
        auto found = z.yearBias.find(year);
        if (found == z.yearBias.end())
            return false;
        std::memcpy(tzi, Tzi(found->second).bytes, 44);
        return true;
    }

    void Add(const std::u16string& key, const std::u16string& display, int32_t bias) {
        Zone zone;
        zone.texts = {{u"Display", display}, {u"Dlt", key + u" daylight"}, {u"Std", key}};
        zone.bias = bias;
        zones[key] = zone;
    }
};

class TimeZoneList : public StartedLibrary {
protected:
    // Builds a list from `source`; the list is freed by TearDown.
    STimeZoneList& Build(CTimeZoneSource& source) {
        // The pointer is stored before the build, so TearDown can free the list even when
        // TimeZoneListBuild throws. A test may call Build once: a second call would overwrite the
        // only pointer to the first list.
        list = static_cast<STimeZoneList*>(MemMgrHeapAllocOrThrow(sizeof(STimeZoneList)));
        new (list) STimeZoneList();
        TimeZoneListBuild(*list, source);
        return *list;
    }
    void TearDown() override {
        // The list was constructed in place on the library's heap, so destroying it and freeing it
        // are separate steps, both taken before the base class tears down.
        if (list) {
            list->~STimeZoneList();
            MemMgrHeapFree(list);
        }
        StartedLibrary::TearDown();
    }
    STimeZoneList* list = nullptr;
};

TEST_F(TimeZoneList, WithoutSystemZonesTheNauticalZonesStandInIndexOrder) {
    FakeSource empty;
    STimeZoneList& zones = Build(empty);
    ASSERT_EQ(zones.zones.count, kNauticalZoneCount);
    for (int32_t k = 0; k < kNauticalZoneCount; ++k) {
        EXPECT_EQ(zones.zones[k], zones.nautical[k]);
        // The biases fall from west to east: index 0 gives 720 (UTC-12), index 12 gives 0, index
        // 24 gives -720 (UTC+12). This is also the list's sort order, so both arrays agree index
        // by index.
        EXPECT_EQ(zones.nautical[k]->bias, 720 - 60 * k);
        EXPECT_EQ(zones.nautical[k]->builtIn, 1);
    }
    const STimeZone& utc = *zones.nautical[12];
    EXPECT_EQ(utc.keyName, u"UTC");
    EXPECT_EQ(utc.displayName, u"(UTC) Nautical time zone Z");
    EXPECT_EQ(zones.nautical[0]->displayName, u"(UTC-12:00) Nautical time zone Y");
    EXPECT_EQ(zones.nautical[0]->standardName, u"Nautical time zone Y");
    EXPECT_EQ(zones.nautical[0]->daylightName, u"Nautical time zone Y");
    // 720 - 60 * 21 is -540, nine hours east. Key names leave out the colon that display names
    // have.
    EXPECT_EQ(zones.nautical[21]->keyName, u"UTC+0900");
    EXPECT_EQ(zones.nautical[22]->displayName, u"(UTC+10:00) Nautical time zone K");
}

TEST_F(TimeZoneList, NauticalNamesTakeTheLanguageOfTheMoment) {
    SetAvailableLanguages(0xFF);
    SetCurrentLanguage(kLanguageDutch);
    FakeSource empty;
    STimeZoneList& zones = Build(empty);
    EXPECT_EQ(zones.nautical[24]->displayName, u"(UTC+12:00) Nautische tijdzone M");
    SetCurrentLanguage(kLanguageGerman);
    EXPECT_EQ(zones.nautical[24]->standardName, u"Nautische tijdzone M") << "kept as built";
    // The language is not part of the fixture, so it is put back for the tests that follow.
    SetCurrentLanguage(kLanguageEnglish);
}

// The lower-case "coordinated" is what tests the case rule: by plain character codes it would sort
// after both "Nautical" and "Zulu", but it must come first among the zones with bias 0.
TEST_F(TimeZoneList, EqualBiasesSortByDisplayNameWithoutRegardToCase) {
    FakeSource source;
    source.Add(u"Coordinated", u"(UTC) coordinated Universal Time", 0);
    source.Add(u"West", u"(UTC-01:00) West", 60);
    source.Add(u"Zulu", u"(UTC) Zulu", 0);
    source.Add(u"East", u"(UTC+05:30) East", -330);
    STimeZoneList& zones = Build(source);
    ASSERT_EQ(zones.zones.count, kNauticalZoneCount + 4);
    std::vector<std::u16string> around;
    // Only the two biases shared by several zones are gathered, since only there does the display
    // name decide the order.
    for (int32_t i = 0; i < zones.zones.count; ++i)
        if (zones.zones[i]->bias == 0 || zones.zones[i]->bias == 60)
            around.push_back(zones.zones[i]->displayName.chars);
    EXPECT_EQ(around, (std::vector<std::u16string>{u"(UTC-01:00) Nautical time zone N", u"(UTC-01:00) West",
                                                    u"(UTC) coordinated Universal Time", u"(UTC) Nautical time zone Z",
                                                    u"(UTC) Zulu"}));
    for (int32_t i = 1; i < zones.zones.count; ++i)
        EXPECT_LE(TimeZoneCompare(zones.zones[i - 1], zones.zones[i]), 0) << i;
}

TEST_F(TimeZoneList, IncompleteZonesAreLeftOutAndMissingYearsOnlyLoseTheirRule) {
    FakeSource source;
    source.Add(u"Ruled", u"(UTC+01:00) Ruled", -60);
    source.zones[u"Ruled"].first = 2006;
    source.zones[u"Ruled"].last = 2010;
    source.zones[u"Ruled"].yearBias = {{2006, -60}, {2007, -60}, {2009, -120}, {2010, -120}};
    source.Add(u"NoDlt", u"(UTC+02:00) NoDlt", -120);
    source.zones[u"NoDlt"].texts.erase(u"Dlt");
    source.Add(u"NoTZI", u"(UTC+03:00) NoTZI", -180);
    source.zones[u"NoTZI"].hasTZI = false;
    STimeZoneList& zones = Build(source);
    // One of the three added zones survives: NoDlt lacks a text and NoTZI its record, and either
    // is enough to drop a zone.
    ASSERT_EQ(zones.zones.count, kNauticalZoneCount + 1);
    const STimeZone* ruled = nullptr;
    for (int32_t i = 0; i < zones.zones.count; ++i)
        if (zones.zones[i]->keyName == u"Ruled")
            ruled = zones.zones[i];
    ASSERT_NE(ruled, nullptr);
    // The range 2006 to 2010 spans five years, but 2008 cannot be read, which leaves four rules.
    ASSERT_EQ(ruled->rules.count, 4);
    std::vector<int> years;
    for (int32_t i = 0; i < ruled->rules.count; ++i)
        years.push_back(ruled->rules[i]->year);
    EXPECT_EQ(years, (std::vector<int>{2006, 2007, 2009, 2010}));
    STimeZoneRule rule;
    TimeZoneRuleForYear(*ruled, 2008, rule);
    EXPECT_EQ(rule.year, 2007) << "a missing year takes the one before";
    // Years outside the range take the nearest end: 1990 gets the first rule, and 2030 below gets
    // the last, with its bias of -120.
    TimeZoneRuleForYear(*ruled, 1990, rule);
    EXPECT_EQ(rule.year, 2006);
    TimeZoneRuleForYear(*ruled, 2030, rule);
    EXPECT_EQ(rule.bias, -120);
}

TEST_F(TimeZoneList, UnreadableZoneNamesStopTheBuildWithTheSourceAndLine) {
    FakeSource failing;
    failing.failNames = true;
    try {
        Build(failing);
        FAIL() << "no exception";
    } catch (CException& e) {
        std::u16string message = e.GetMessage();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check.
        EXPECT_EQ(message.rfind(u"MvTimeZones(168): ", 0), 0u) << std::string(message.begin(), message.end());
        EXPECT_NE(message.find(u"(Could not read time zone information)"), std::u16string::npos);
    }
}

TEST_F(TimeZoneList, TheLibraryStartBuildsTheSystemListInOrder) {
    ASSERT_NE(TimeZones, nullptr);
    const STimeZoneList& zones = *TimeZones;
    EXPECT_GT(zones.zones.count, kNauticalZoneCount + 100) << "the system's zones are there";
    for (int32_t i = 1; i < zones.zones.count; ++i)
        ASSERT_LE(TimeZoneCompare(zones.zones[i - 1], zones.zones[i]), 0) << i;
    const STimeZone* berlin = nullptr;
    for (int32_t i = 0; i < zones.zones.count; ++i)
        if (zones.zones[i]->keyName == u"W. Europe Standard Time")
            berlin = zones.zones[i];
    ASSERT_NE(berlin, nullptr);
    EXPECT_EQ(berlin->bias, -60);
    EXPECT_EQ(berlin->daylightBias, -60);
    EXPECT_EQ(berlin->standardDate.month, 10);
    EXPECT_EQ(berlin->standardDate.day, 5) << "the last Sunday";
    EXPECT_EQ(berlin->daylightDate.month, 3);
    EXPECT_EQ(berlin->daylightDate.hour, 2);
    EXPECT_EQ(std::u16string(berlin->displayName.chars).rfind(u"(UTC+01:00) ", 0), 0u);
    // A DateTime counts days, so 0.5 is noon and 2.0 / 24 is two hours: in July the bias and the
    // daylight bias of -60 each add up to 120 minutes east.
    DateTime summerNoon = EncodeDate(2020, 7, 1) + 0.5;
    EXPECT_NEAR(TimeZoneUtcToLocal(*berlin, summerNoon), summerNoon + 2.0 / 24, 1e-9);
    DateTime winterNoon = EncodeDate(2020, 1, 15) + 0.5;
    EXPECT_NEAR(TimeZoneUtcToLocal(*berlin, winterNoon), winterNoon + 1.0 / 24, 1e-9);
    // Ending the library frees the list, so `zones` and `berlin` must not be used from here on. It
    // is started again because the fixture's TearDown expects a running library.
    LibEnd();
    EXPECT_EQ(TimeZones, nullptr);
    LibStart();
}

} // namespace
