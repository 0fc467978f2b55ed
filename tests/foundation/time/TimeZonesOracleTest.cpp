// Local times of zones with daylight-saving rules over 2000 to 2030, checked against ICU's own
// conversion and against Python's zoneinfo (the system's zone database).
#include "foundation/time/TimeZones.h"

#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/basictz.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compares the offsets of the library's zone list with two independent references, minute for
// minute. For each zone key the test finds the library's zone, has ICU translate the Windows id to
// an IANA id, gathers random instants plus some around each change, and hands the whole list to
// one Python process. The three answers are matched by index, so the order of the instants must
// survive from the list through the file to the pipe. FindZone reads the global list, which the
// fixture's library start must have built first.
constexpr int64_t kFrom = 946684800;  // 2000-01-01 00:00 UTC
constexpr int64_t kTo = 1924992000;   // 2031-01-01 00:00 UTC

// Zones whose rules stayed the same in ICU's data and the system's newer database over these years.
const char16_t* const kZones[] = {
    u"Eastern Standard Time",        u"Pacific Standard Time",          u"W. Europe Standard Time",
    u"GMT Standard Time",            u"GTB Standard Time",              u"AUS Eastern Standard Time",
    u"New Zealand Standard Time",    u"Israel Standard Time",           u"Iran Standard Time",
    u"Newfoundland Standard Time",   u"E. South America Standard Time", u"Lord Howe Standard Time",
    u"Cuba Standard Time",           u"Pacific SA Standard Time",
};

// The pointer belongs to the global list and holds only while the library is started. An unknown
// key gives null, which the test asserts against before using the zone.
const STimeZone* FindZone(const char16_t* key) {
    for (int32_t i = 0; i < TimeZones->zones.count; ++i)
        if (TimeZones->zones[i]->keyName == key)
            return TimeZones->zones[i];
    return nullptr;
}

// Minutes east of UTC at each instant, by Python's zoneinfo; empty when Python failed.
std::vector<int32_t> PythonOffsets(const TempFolder& temp, const std::string& zone, const std::vector<int64_t>& times) {
    temp.Write("offsets.py", "import sys, zoneinfo, datetime\n"
                             "tz = zoneinfo.ZoneInfo(sys.argv[1])\n"
                             "for line in open(sys.argv[2]):\n"
                             "    d = datetime.datetime.fromtimestamp(int(line), tz)\n"
                             "    print(int(d.utcoffset().total_seconds()) // 60)\n");
    std::ostringstream list;
    for (int64_t t : times)
        list << t << "\n";
    temp.Write("times.txt", list.str());
    std::string command = "python3 " + temp.Path("offsets.py") + " " + zone + " " + temp.Path("times.txt");
    std::vector<int32_t> offsets;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return offsets;
    int value;
    // Reading stops at the end of the output or at the first thing that is not an integer.
    while (fscanf(pipe, "%d", &value) == 1)
        offsets.push_back(value);
    // A nonzero exit discards what was printed before the failure, so the caller's size check
    // fails instead of comparing a partial list.
    if (pclose(pipe) != 0)
        offsets.clear();
    return offsets;
}

class TimeZonesOracle : public StartedLibrary {
protected:
    TempFolder temp;
};

TEST_F(TimeZonesOracle, LocalTimesAgreeWithIcuAndZoneinfo) {
    // The fixed seed gives the same instants on each run, so a mismatch can be reproduced.
    std::mt19937_64 random(20090305);
    for (const char16_t* key : kZones) {
        std::string name(key, key + std::char_traits<char16_t>::length(key));
        SCOPED_TRACE(name);
        const STimeZone* zone = FindZone(key);
        ASSERT_NE(zone, nullptr);
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString iana;
        // Region "001" is the world, which makes ICU pick the default IANA zone for the Windows
        // id.
        icu::TimeZone::getIDForWindowsID(icu::UnicodeString(reinterpret_cast<const UChar*>(key)), "001", iana, status);
        ASSERT_TRUE(U_SUCCESS(status) && !iana.isEmpty());
        std::unique_ptr<icu::TimeZone> icuZone(icu::TimeZone::createTimeZone(iana));
        // Transitions can be walked only through BasicTimeZone; icuZone stays the owner.
        auto* basic = dynamic_cast<icu::BasicTimeZone*>(icuZone.get());
        ASSERT_NE(basic, nullptr);

        // Random instants, and a minute on either side of every change.
        std::vector<int64_t> times;
        for (int i = 0; i < 400; ++i)
            times.push_back(kFrom + int64_t(random() % uint64_t(kTo - kFrom)));
        icu::TimeZoneTransition transition;
        double base = double(kFrom) * 1000;
        // ICU counts in milliseconds. The false leaves out a change exactly at the base; with true
        // the loop would find the same change forever.
        while (basic->getNextTransition(base, false, transition) && transition.getTime() < double(kTo) * 1000) {
            base = transition.getTime();
            int64_t at = int64_t(base / 1000);
            // The first two instants still have the old offset, the last two the new one, so a
            // change placed one second off is caught.
            times.insert(times.end(), {at - 60, at - 1, at, at + 60});
        }
        std::string ianaUtf8;
        iana.toUTF8String(ianaUtf8);
        std::vector<int32_t> python = PythonOffsets(temp, ianaUtf8, times);
        ASSERT_EQ(python.size(), times.size()) << "python3 with zoneinfo is needed";

        int mismatches = 0;
        for (size_t i = 0; i < times.size() && mismatches < 5; ++i) {
            // A bias counts minutes west of UTC, so its sign is turned: -60 becomes 60 east.
            int32_t ours = -TimeZoneBiasAt(*zone, times[i]);
            int32_t raw = 0, dst = 0;
            UErrorCode offsetStatus = U_ZERO_ERROR;
            icuZone->getOffset(double(times[i]) * 1000, false, raw, dst, offsetStatus);
            // Both parts are milliseconds: 3600000 + 3600000 gives 120 minutes.
            int32_t icu = (raw + dst) / 60000;
            if (ours != icu || ours != python[i]) {
                ++mismatches;
                ADD_FAILURE() << "at " << times[i] << ": ours " << ours << ", ICU " << icu << ", zoneinfo " << python[i];
            }
        }
    }
}

} // namespace
