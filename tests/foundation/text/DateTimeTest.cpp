// Dates and locale settings: every calendar day both ways, times, names and the user's separators.
#include "foundation/text/DateTime.h"

#include "foundation/core/Exception.h"
#include "foundation/core/Languages.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/text/NumberText.h"
#include "korvanel/foundation/Dates.h"
#include "support/ScopedEnv.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

using DateTimeTest = StartedLibrary;

// Checks dates as day numbers, times as fractions of a day, and the names and separators that
// depend on language or locale. The calendar test walks each day from year 1 to 9999 and compares
// encoding and decoding with std::chrono and with a plain running count. Names are asked for by
// language number or through exports that follow the global current language, which the test must
// restore. The locale tests restart the library under another environment, because the user's
// settings are expected to follow the locale in force when it starts.
std::u16string DateTimeText(const StrW& s) {
    return std::u16string(s.chars, size_t(s.length));
}

TEST_F(DateTimeTest, EveryDateEncodesAndDecodesToItself) {
    using namespace std::chrono;
    const sys_days epoch = sys_days{year{1899} / December / 30};
    // The number of 0001-01-01, counted from day 0 on 1899-12-30. It goes up by one per day
    // without using chrono, so a gap or a repeat at a month or year boundary would show. After the
    // loop it stands one past 9999-12-31, which is 2958465.
    int64_t expectedDay = -693593;
    for (int y = 1; y <= 9999; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            unsigned monthDays = unsigned(year_month_day_last{year{y} / month{m} / last}.day());
            for (unsigned d = 1; d <= monthDays; ++d, ++expectedDay) {
                // A value no date has, so an encoder that reports success without writing is
                // noticed.
                DateTime value = -1e9;
                ASSERT_TRUE(EncodeDateTry(uint16_t(y), uint16_t(m), uint16_t(d), value)) << y << "-" << m << "-" << d;
                const year_month_day date{year{y}, month{m}, day{d}};
                int64_t chronoDay = (sys_days{date} - epoch).count();
                ASSERT_EQ(int64_t(value), chronoDay) << y << "-" << m << "-" << d;
                ASSERT_EQ(int64_t(value), expectedDay);
                uint16_t yy, mm, dd, wd;
                bool leap = DecodeDateAndWeekday(value, yy, mm, dd, wd);
                ASSERT_TRUE(yy == y && mm == m && dd == d) << y << "-" << m << "-" << d;
                ASSERT_EQ(leap, year{y}.is_leap());
                ASSERT_EQ(wd, weekday{sys_days{date}}.c_encoding() + 1) << "weekday 1 is Sunday";
            }
        }
    }
    EXPECT_EQ(expectedDay, 2958466);
}

TEST_F(DateTimeTest, EncodeDateExamplesAndInvalidDates) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    // 1900-01-01 is day 2, and 31 + 28 days later it is day 61. The sum would be 62 if 1900 were
    // taken for a leap year.
    EXPECT_EQ(EncodeDate(1900, 3, 1), 61);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    DateTime value;
    EXPECT_TRUE(EncodeDateTry(2000, 2, 29, value));
    // A leap day in a century year that is not a leap year, years on both sides of 1 to 9999, a
    // month past 12, a day past the end of April and day 0.
    const uint16_t invalid[][3] = {{1900, 2, 29}, {0, 1, 1}, {10000, 1, 1}, {2001, 13, 1}, {2001, 4, 31}, {2001, 1, 0}};
    for (const auto& date : invalid)
        EXPECT_FALSE(EncodeDateTry(date[0], date[1], date[2], value)) << date[0] << "-" << date[1] << "-" << date[2];
    try {
        EncodeDate(1900, 2, 29);
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"EncodeDate: error encoding date");
    }
}

TEST_F(DateTimeTest, TimesAndDatesBeforeTheEpoch) {
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    DateTime value;
    EXPECT_FALSE(EncodeTimeTry(0, 60, 0, 0, value));
    EXPECT_FALSE(EncodeTimeTry(24, 0, 0, 0, value));
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), CException);
    // The day is the fourth value, 29; the third is not part of the date given here. Before the
    // epoch the time moves the number away from zero: 29 December is day -1, and 6:00 makes it
    // -1.25, not -0.75.
    EXPECT_EQ(SystemTimeToDateTime({1899, 12, 0, 29, 6, 0, 0, 0}), -1.25);
    ASSERT_TRUE(EncodeDateTimeTry(1899, 12, 29, 18, 0, 0, 0, value));
    EXPECT_EQ(value, -1.75);

    uint16_t h, m, s, ms;
    // The size of the fraction gives the time, also for negative values: 0.25 of a day is 6:00,
    // written here as 60000.
    DecodeTime(-1.25, h, m, s, ms);
    EXPECT_EQ(h * 10000 + m * 100 + s, 60000);
    DecodeTime(EncodeTime(23, 59, 59, 999), h, m, s, ms);
    EXPECT_TRUE(h == 23 && m == 59 && s == 59 && ms == 999);
    DecodeTime(std::numeric_limits<double>::quiet_NaN(), h, m, s, ms);
    EXPECT_EQ(h + m + s + ms, 0);
    // 1e-10 of a day is about 0.009 ms, so rounding to whole milliseconds reaches the full day.
    // The hour is then 24 and the date does not move on; callers must be ready for that hour.
    DecodeTime(1 - 1e-10, h, m, s, ms);
    EXPECT_TRUE(h == 24 && m == 0) << "within half a millisecond of a whole day";

    uint16_t y, mo, d, weekday;
    EXPECT_FALSE(DecodeDateAndWeekday(0, y, mo, d, weekday));
    EXPECT_TRUE(y == 1899 && mo == 12 && d == 30 && weekday == 7);
    // One day before the first encodable date. Outside the calendar the outputs are zeros, not an
    // exception.
    DecodeDateAndWeekday(-693594, y, mo, d, weekday);
    EXPECT_EQ(y + mo + d + weekday, 0) << "before 0001-01-01";
    DecodeDateAndWeekday(1e300, y, mo, d, weekday);
    EXPECT_EQ(y, 0) << "beyond the calendar";
}

TEST_F(DateTimeTest, CalcDateAndDateOrder) {
    // Finds the day that brings the given time of day closest to the reference. For 0.9 near 100.2
    // the candidates are 99.9, at a distance of 0.3, and 100.9, at 0.7, so day 99 wins. For 0.1
    // near 100.95, 101.1 is closer than 100.1.
    EXPECT_EQ(CalcDateNear(0.9, 100.2), 99);
    EXPECT_EQ(CalcDateNear(0.1, 100.95), 101);
    EXPECT_EQ(CalcDateNear(0.5, 100.5), 100);
    // The result tells which part comes first: 1 month, 2 day, 3 year, 0 for an empty pattern.
    // Upper and lower case m both count as the month.
    EXPECT_EQ(GetDateOrder(u"dd/mm/yyyy", 10), 2);
    EXPECT_EQ(GetDateOrder(u"yyyy-MM-dd", 10), 3);
    EXPECT_EQ(GetDateOrder(u"M/d/yy", 6), 1);
    EXPECT_EQ(GetDateOrder(u"", 0), 0);
}

TEST_F(DateTimeTest, CurrentYearAndCentury) {
    EXPECT_GE(CurrentYear, 2024);
    // The century is the year it starts with, so 2024 gives 2000.
    EXPECT_EQ(CurrentCentury, CurrentYear - CurrentYear % 100);
    EXPECT_EQ(Today(), std::floor(Today()));
    for (int32_t yy = 0; yy < 100; ++yy) {
        int32_t year = ExpandTwoDigitYear(yy);
        EXPECT_EQ(year % 100, yy);
        // The window is exactly 100 years wide, so each two-digit year fits once. With 2024 as the
        // current year it runs from 1975 to 2074: 74 becomes 2074 and 75 becomes 1975.
        EXPECT_TRUE(year >= CurrentYear - 49 && year <= CurrentYear + 50) << yy << " -> " << year;
    }
}

TEST_F(DateTimeTest, NamesInEachLanguage) {
    // Days count from Sunday as 1, so 2 is Monday. The second argument is the language and the
    // third asks for the short form. A day or month out of range gives an empty text, not an
    // exception.
    EXPECT_EQ(DateTimeText(DayToStr(2, 1, false)), u"Monday");
    EXPECT_EQ(DateTimeText(DayToStr(2, 2, false)), u"maandag");
    EXPECT_EQ(DateTimeText(MonthToStr(3, 3, false)), u"M\u00E4rz");
    EXPECT_EQ(DateTimeText(DayToStr(1, 4, false)), u"dimanche");
    EXPECT_EQ(DateTimeText(DayToStr(0, 2, false)), u"");
    EXPECT_EQ(DateTimeText(MonthToStr(13, 2, true)), u"");
    const LocaleSettings& fixed = GetLocaleSettings(kLocaleFixed);
    EXPECT_EQ(DateTimeText(fixed.longDayNames[2][2]), u"Monday") << "the fixed record is English everywhere";
    // The first index is the month, counted from 1, and the second the language, so this is
    // September in language 8.
    EXPECT_EQ(DateTimeText(fixed.shortMonthNames[9][8]), u"Sep");
    for (int32_t language = 1; language <= 8; ++language)
        for (int32_t month = 1; month <= 12; ++month)
            EXPECT_GT(MonthToStr(month, language, true).length, 0) << language << " " << month;
    EXPECT_THROW(GetLocaleSettings(2), CException);
}

// The language globals outlive the library, so the test puts them back as it found them.
TEST_F(DateTimeTest, NameExportsFollowTheCurrentLanguage) {
    const LanguageSet savedSet = GetAvailableLanguages();
    const Language savedLanguage = GetCurrentLanguage();
    SetAvailableLanguages(0xFF);
    StrW out;
    SetCurrentLanguage(kLanguageEnglish);
    _DayToStr(&out, 2);
    EXPECT_EQ(DateTimeText(out), u"Monday");
    SetCurrentLanguage(kLanguageDutch);
    _DayToStr(&out, 2);
    EXPECT_EQ(DateTimeText(out), u"maandag");
    _DayToStrShort(&out, 2);
    EXPECT_EQ(DateTimeText(out), DateTimeText(DayToStr(2, kLanguageDutch, true)));
    SetCurrentLanguage(kLanguageGerman);
    _MonthToStr(&out, 3);
    EXPECT_EQ(DateTimeText(out), u"M\u00E4rz");
    _MonthToStrShort(&out, 3);
    EXPECT_EQ(DateTimeText(out), DateTimeText(MonthToStr(3, kLanguageGerman, true)));
    _MonthToStr(&out, 0);
    EXPECT_EQ(DateTimeText(out), u"");
    // The language goes back while the wide set is still in force. The last check shows that
    // restoring the set does not change it again.
    SetCurrentLanguage(savedLanguage);
    SetAvailableLanguages(savedSet);
    EXPECT_EQ(GetCurrentLanguage(), savedLanguage);
}

// Runs the library again under another environment locale and restores the environment after.
class UserLocaleTest : public StartedLibrary {
protected:
    // The library is stopped before the environment changes and started after it, so that the
    // start sees the new locale. The old setting is dropped first, which keeps a second restart
    // from saving an already changed value as the one to restore.
    void Restart(const char* locale) {
        LibEnd();
        localeSetting.reset();
        localeSetting.emplace("LC_ALL", locale);
        LibStart();
    }
    void TearDown() override {
        // The environment is restored before the base class does its own teardown.
        localeSetting.reset();
        StartedLibrary::TearDown();
    }

private:
    // Empty until the first restart, then holds the changed variable for the rest of the test.
    std::optional<ScopedEnv> localeSetting;
};

TEST_F(UserLocaleTest, GermanUserHasCommaFixedKeepsPoint) {
    Restart("de_DE.UTF-8");
    EXPECT_EQ(std::u16string(GetLocaleSettings(kLocaleUser).decimalSeparator), u",");
    // The list separator cannot be a comma here, since the comma already separates decimals.
    EXPECT_EQ(std::u16string(GetLocaleSettings(kLocaleUser).listSeparator), u";");
    EXPECT_EQ(std::u16string(GetLocaleSettings(kLocaleFixed).decimalSeparator), u".");
    EXPECT_EQ(DateTimeText(FloatToStrDecimals(0, 2, kLocaleUser, 1.5)), u"1,50");
    EXPECT_EQ(DateTimeText(FloatToStrDecimals(0, 2, kLocaleFixed, 1.5)), u"1.50");
    const char16_t* text = u"2,5";
    NumberParts parts;
    ASSERT_TRUE(ParseNumber(text, parts, 0, kLocaleUser));
    // The separator is not part of the mantissa: 2,5 is stored as 25 with a decimal exponent of
    // -1.
    EXPECT_EQ(parts.mantissa, 25);
}

TEST_F(UserLocaleTest, PosixLocaleGivesDefaults) {
    Restart("C");
    EXPECT_EQ(std::u16string(GetLocaleSettings(kLocaleUser).decimalSeparator), u".");
    EXPECT_EQ(std::u16string(GetLocaleSettings(kLocaleUser).listSeparator), u",");
}

} // namespace
