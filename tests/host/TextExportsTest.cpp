// Text, date, unit and angle exports as a host calls them, with StrWCreate records as outputs.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Fixture for the tests below: an export writes its text into the base's out record, and Out()
// returns that text for comparison.
class TextExports : public HostOutputTest {};

// Owns one StrW record for the length of a test. The length is counted up to the literal's
// terminating null.
struct Input {
    explicit Input(const char16_t* text) : record(StrWCreate(text, int32_t(std::char_traits<char16_t>::length(text)))) {}
    ~Input() { StrWDelete(record); }
    StrW* record;
};

TEST_F(TextExports, SizesAndWords) {
    _SizeToStr3(out, 1023, 1);
    EXPECT_EQ(Out(), u"1023 Bytes");
    _SizeToStr1(out, 0, 100, 4, 2, true, 0);
    // Only the last three characters are compared, so the test pins the unit but not how the zero
    // is printed.
    EXPECT_EQ(Out().substr(Out().size() - 3), u" MB");
    Input words(u"hELLO  wORLD");
    StrCapitalizeFirstChars(words.record, out);
    EXPECT_EQ(Out(), u"Hello  World");
    Input a(u"item9"), b(u"item10");
    // The trailing numbers decide: 9 sorts before 10, although the character '9' sorts after '1'.
    EXPECT_EQ(StrCompareByTrailingNumber(a.record, b.record), -1);
    int32_t index = 0;
    EXPECT_EQ(StrFindTrailingNumber(b.record, &index), 10);
    EXPECT_EQ(index, 4);
}

TEST_F(TextExports, CodePagesReportUnmappableCharacters) {
    const char16_t text[] = u"x\u20ACy\u4E2D";
    bool usedDefault = false;
    // Each of the four characters takes one byte, the unmappable U+4E2D included, because a
    // default character replaces it.
    EXPECT_EQ(UnicodeToMultiByte_GetBufSize(&usedDefault, text, 4, 1252), 4);
    EXPECT_TRUE(usedDefault);
    char bytes[8] = {};
    // Without the fourth character everything maps, and the flag left true above must be reset to
    // false.
    EXPECT_EQ(UnicodeToMultiByte(bytes, 8, &usedDefault, text, 3, 1252), 3);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(std::string(bytes), "x\x80y");
    // Length -1 counts up to and including the null: 3 characters + 1 = 4.
    EXPECT_EQ(MultiByteToUnicode_GetBufSize(bytes, -1, 1252), 4);
    char16_t wide[4];
    EXPECT_EQ(MultiByteToUnicode(wide, 4, bytes, 3, 1252), 3);
    EXPECT_EQ(std::u16string(wide, 3), u"x\u20ACy");
    EXPECT_EQ(MultiByteToUnicode(wide, 4, bytes, 0, 1252), 0);
}

TEST_F(TextExports, DatesUnitsAndAngles) {
    EXPECT_EQ(CalcDate(0.9, 100.2), 99);
    _DayToStr(out, 2);
    EXPECT_EQ(Out(), u"Monday");
    _MonthToStrShort(out, 12);
    EXPECT_EQ(Out(), u"Dec");
    Input format(u"dd/mm/yyyy");
    EXPECT_EQ(GetDateOrder(format.record), 2);

    Input nmile(u"nmile");
    EXPECT_EQ(StrToUnit(nmile.record), 0x00060006u);
    EXPECT_EQ(UnitConvert(1, 0x00060006, 0x0006800B), 1852);
    _UnitToStr(out, 0x0006800E);
    EXPECT_EQ(Out(), u"km");
    StrW* unit = StrWCreate(nullptr, 0);
    EXPECT_EQ(FormatDistance(500, 0x0006800E, 0x0006800B, out, unit), 0x0006800Bu);
    EXPECT_EQ(Out(), u"500");
    StrWDelete(unit);
    double values[2] = {0, 100};
    // Input and output are the same array, so the conversion must work in place: 100 * 9 / 5 + 32
    // = 212.
    UnitConvertD(values, values, 2, 0x00110000, 0x00110001);
    EXPECT_NEAR(values[1], 212, 1e-12);

    _AngleToStr1(out, 52.5 * M_PI / 180, 3, u'N', u'S', 1, 1, 0);
    EXPECT_EQ(Out(), u"52\u00B0 30.000' N");
    _AngleToStr2(out, -12.25 * M_PI / 180, 2, 0, 0);
    EXPECT_EQ(Out(), u"-12.25");
    EXPECT_EQ(GetDefAngleDecimals()[2], 3);
    double angle = 0;
    // 52 degrees and 30 minutes are 52 + 30 / 60 = 52.5 degrees, returned in radians.
    EXPECT_TRUE(StrToAngleTry(&angle, u"52 30 N", u'N', u'S', 1, 0));
    EXPECT_NEAR(angle, 52.5 * M_PI / 180, 1e-15);
}

} // namespace
