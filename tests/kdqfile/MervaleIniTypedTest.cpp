// INI typed values: the texts written, what the readers accept, defaults for anything else, and
// the arrays' work block.
#include "kdqfile/MervaleIniFile.h"

#include "foundation/text/DateTime.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh file object, made after the base set-up and deleted before the base
// tear-down, and works in the one section S.
class IniTyped : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        file = MervaleIniFileNew(temp.W("typed.ini"), StrW());
    }
    void TearDown() override {
        file->SetFileName(temp.W("typed.ini"));
        delete file;
        FileTest::TearDown();
    }
    // The marker used as default tells an absent item from one stored with an empty text, which
    // the emptyArray row below relies on.
    std::u16string Stored(const char16_t* name) {
        StrW out;
        file->ReadString(StrW(u"S"), StrW(name), out, StrW(u"<none>"));
        return out.chars;
    }
    // Blanks at either end of a text are refused by writes and trimmed by loads: such texts are put
    // in place directly, to see what the readers make of them.
    void Put(const char16_t* name, const char16_t* text) {
        StrW value(text);
        bool blanksAtEnds = value.Trimmed().length != value.length;
        // A text with blanks at its ends first goes in as x, which creates the section and item
        // the usual way; the lines below then swap the text in the item itself.
        file->WriteString(s, StrW(name), blanksAtEnds ? StrW(u"x") : value);
        if (!blanksAtEnds)
            return;
        int32_t index = -1;
        // A failed ASSERT_TRUE here leaves Put only, and the calling test runs on.
        ASSERT_TRUE(file->sections.Find(s, &index));
        CIniSection* section = file->sections.Object(index);
        ASSERT_TRUE(section->values.Find(StrW(name), &index));
        section->values.Object(index)->text = value;
    }

    CMervaleIniFile* file = nullptr;
    const StrW s{u"S"};
};

// A default of 200,000,000 GUIDs once overflowed the byte count in int32; 2^28 + 1 of them wrapped
// to a 16-byte block handed out with the whole count.
TEST_F(IniTyped, ArraysBeyondTheBlocksSizeAreRefusedAndChangeNothing) {
    // The array holds just two elements, far fewer than the counts passed, so the refusal has to
    // come before anything is copied from it.
    GUID few[2] = {};
    for (int32_t defaultCount : {200000000, (1 << 28) + 1}) {
        int32_t count = 7;
        GUID* elements = few;
        EXPECT_THROW(file->ReadGUIDArray(s, StrW(u"missing"), count, elements, defaultCount, few),
                     std::bad_alloc)
            << defaultCount;
        EXPECT_EQ(count, 7);
        EXPECT_EQ(elements, few);
        EXPECT_EQ(file->arrayBufferSize, 0u);
    }
}

TEST_F(IniTyped, WritesStoreTheDocumentedTexts) {
    DateTime when;
    // The 600 past the ninth second is dropped from the stored text, neither written nor rounded
    // up: 14:7:9.
    ASSERT_TRUE(EncodeDateTimeTry(2009, 3, 5, 14, 7, 9, 600, when));
    GUID guid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    double numbers[] = {1, 2.5, 3};
    file->WriteBool(s, StrW(u"bool"), true);
    file->WriteDate(s, StrW(u"date"), EncodeDate(2009, 3, 5));
    file->WriteDateTime(s, StrW(u"datetime"), when);
    // Times are fractions of a day, so 0.5 is noon and is stored as 12:0:0.
    file->WriteTime(s, StrW(u"time"), 0.5);
    file->WriteDouble2(s, StrW(u"double2"), SDouble2{1.5, -2});
    // Floats are stored with up to nine significant digits and doubles with up to 17, enough to
    // read back the same value. That is why 0.1f becomes 0.100000001, while 1.5 stays short.
    file->WriteFloat3(s, StrW(u"float3"), SFloat3{0.1f, 0, -1e30f});
    file->WriteDoubleArray(s, StrW(u"array"), 3, numbers);
    // With a count of 0 the null pointer must not be read; the item is still stored, with an empty
    // text.
    file->WriteDoubleArray(s, StrW(u"emptyArray"), 0, nullptr);
    file->WriteVersion(s, StrW(u"version"), 0x01020304);
    file->WriteGUID(s, StrW(u"guid"), guid);
    file->WriteGUIDArray(s, StrW(u"guids"), 1, &guid);
    file->WriteInt64(s, StrW(u"int64"), std::numeric_limits<int64_t>::min());
    file->WriteDouble(s, StrW(u"double"), 0.1);
    file->WriteFloat(s, StrW(u"float"), 0.1f);

    struct Case {
        const char16_t* name;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"bool", u"1"},
        {u"date", u"5-3-2009"},
        {u"datetime", u"5-3-2009 14:7:9"},
        {u"time", u"12:0:0"},
        {u"double2", u"(1.5, -2)"},
        {u"float3", u"(0.100000001, 0, -1.00000002E30)"},
        {u"array", u"1,2.5,3"},
        {u"emptyArray", u""},
        {u"version", u"1.2.3.4"},
        {u"guid", u"{12345678-9ABC-DEF0-0102-030405060708}"},
        {u"guids", u"{12345678-9ABC-DEF0-0102-030405060708}"},
        {u"int64", u"-9223372036854775808"},
        {u"double", u"0.10000000000000001"},
        {u"float", u"0.100000001"},
    };
    // The message shows the first four characters of the name, so each name in the table needs at
    // least four.
    for (const Case& c : cases)
        EXPECT_EQ(Stored(c.name), std::u16string(c.text)) << std::string(c.name, c.name + 4);
}

TEST_F(IniTyped, ScalarReadsConvertWholeTextsAndKeepTheDefaultOtherwise) {
    struct Case {
        const char16_t* text;
        bool boolOk;
        bool boolValue;
        bool intOk;
        int32_t intValue;
    };
    // Non-zero numbers read as true, -12 included, but yes is no boolean. 3000000000 is above the
    // int32 limit of 2147483647, and 1.5 is refused rather than cut to 1.
    const Case cases[] = {
        {u"7", true, true, true, 7},        {u"0", true, false, true, 0},
        {u" -12", true, true, true, -12},   {u"yes", false, false, false, 0},
        {u"", false, false, false, 0},      {u"3000000000", false, false, false, 0},
        {u"1.5", false, false, false, 0},
    };
    for (const Case& c : cases) {
        Put(u"v", c.text);
        // Starts at the opposite of the default, as i does with 0 against 99, so a read that
        // leaves the output alone fails the refused rows.
        bool b = false;
        file->ReadBool(s, StrW(u"v"), b, true);
        EXPECT_EQ(b, c.boolOk ? c.boolValue : true) << std::u16string(c.text).size();
        int32_t i = 0;
        file->ReadInteger(s, StrW(u"v"), i, 99);
        EXPECT_EQ(i, c.intOk ? c.intValue : 99);
    }
    Put(u"big", u"-9223372036854775808");
    int64_t big = 0;
    file->ReadInt64(s, StrW(u"big"), big, 1);
    EXPECT_EQ(big, std::numeric_limits<int64_t>::min());
    Put(u"version", u"1.2");
    uint32_t version = 0;
    file->ReadVersion(s, StrW(u"version"), version, 9);
    EXPECT_EQ(version, 0x01020000u);
    // Parts left out count as zero, as 1.2 showed, but 256 does not fit in a byte and one bad part
    // turns down the whole text: the result is the default 9.
    Put(u"version", u"1.256");
    file->ReadVersion(s, StrW(u"version"), version, 9);
    EXPECT_EQ(version, 9u);
    double d = 0;
    file->ReadDouble(s, StrW(u"missing"), d, 4.5);
    EXPECT_EQ(d, 4.5);
}

TEST_F(IniTyped, NumbersReadBackToTheValuesWritten) {
    // Includes the largest finite double and the smallest positive one, and the comparisons are
    // exact, so a single lost digit can show.
    const double doubles[] = {0.1, -1e-300, 1.7976931348623157e308, 123456789.123456789, 4.9e-324};
    for (double value : doubles) {
        file->WriteDouble(s, StrW(u"d"), value);
        double back = 0;
        file->ReadDouble(s, StrW(u"d"), back, 0);
        EXPECT_EQ(back, value);
        file->WriteDoubleArray(s, StrW(u"a"), 1, &value);
        int32_t count = 0;
        double* elements = nullptr;
        // A null default is fine with a default count of 0. The elements stay in the file object's
        // block and are not the caller's to free.
        file->ReadDoubleArray(s, StrW(u"a"), count, elements, 0, nullptr);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(elements[0], value);
    }
    const float floats[] = {0.1f, 3.4028235e38f, 1e-45f, -7.25f};
    for (float value : floats) {
        SFloat2 pair{value, -value};
        file->WriteFloat2(s, StrW(u"f"), pair);
        SFloat2 back{0, 0};
        file->ReadFloat2(s, StrW(u"f"), back, SFloat2{9, 9});
        EXPECT_EQ(back.x, value);
        EXPECT_EQ(back.y, -value);
    }
}

TEST_F(IniTyped, VectorTextsAllowWhiteSpaceInsideOnly) {
    struct Case {
        const char16_t* text;
        bool ok;
    };
    // Blanks may stand before the opening parenthesis and around the numbers, but one after the
    // closing parenthesis turns the text down. There must be exactly two numbers, and 1e999 is
    // beyond the range of a double.
    const Case cases[] = {
        {u"(1.5, -2)", true},  {u"(1.5,-2)", true},     {u"( 1.5 , -2 )", true}, {u"  (1.5,-2)", true},
        {u"(1.5, -2) ", false}, {u"(1.5)", false},      {u"(1.5, -2, 3)", false}, {u"1.5, -2", false},
        {u"(1e999, 0)", false}, {u"(1.5, -2", false},
    };
    for (const Case& c : cases) {
        Put(u"v", c.text);
        SDouble2 out{0, 0};
        file->ReadDouble2(s, StrW(u"v"), out, SDouble2{7, 7});
        if (c.ok) {
            EXPECT_EQ(out.x, 1.5) << std::u16string(c.text).size();
            EXPECT_EQ(out.y, -2);
        } else {
            EXPECT_EQ(out.x, 7) << std::u16string(c.text).size();
        }
    }
    Put(u"v3", u"(1, 2, 3)");
    SDouble3 three{0, 0, 0};
    file->ReadPoint3(s, StrW(u"v3"), three, SDouble3{});
    EXPECT_EQ(three.z, 3);
}

TEST_F(IniTyped, DateAndTimeTextsMustFormValidDatesAndTimes) {
    // A DateTime counts days with the time as a fraction, so a date and a time can be added:
    // 14:7:9 is 50829 of 86400 seconds, about 0.5883.
    DateTime march5 = EncodeDate(2009, 3, 5);
    struct Case {
        const char16_t* text;
        int kind; // 0 date, 1 date-time, 2 time
        bool ok;
        DateTime expected;
    };
    DateTime afternoon = EncodeTime(14, 7, 9, 0);
    // Texts run day-month-year. February 29 exists in 2008, hour 24 and minute 60 are refused, and
    // a bare date is not enough for a date-time. The 0 in refused rows is not used.
    const Case cases[] = {
        {u"5-3-2009", 0, true, march5},
        {u"  5-3-2009  ", 0, true, march5},
        {u"31-2-2009", 0, false, 0},
        {u"29-2-2008", 0, true, EncodeDate(2008, 2, 29)},
        {u"5-3-2009 x", 0, false, 0},
        {u"5-3-2009 14:7:9", 1, true, march5 + afternoon},
        {u"5-3-2009 24:0:0", 1, false, 0},
        {u"5-3-2009", 1, false, 0},
        {u"12:0:0", 2, true, 0.5},
        {u"12:60:0", 2, false, 0},
        {u" 14:7:9 ", 2, true, afternoon},
    };
    for (const Case& c : cases) {
        Put(u"v", c.text);
        DateTime out = 0;
        if (c.kind == 0)
            file->ReadDate(s, StrW(u"v"), out, -1);
        else if (c.kind == 1)
            file->ReadDateTime(s, StrW(u"v"), out, -1);
        else
            file->ReadTime(s, StrW(u"v"), out, -1);
        // The tolerance of 1e-9 day, about 86 microseconds, takes in rounding in the sums but not
        // an error of a whole second. Refused texts must give the default of -1.
        EXPECT_NEAR(out, c.ok ? c.expected : -1, 1e-9) << std::u16string(c.text).size();
    }
}

TEST_F(IniTyped, GuidReadsTellMissingEmptyAndBadTextsApart) {
    GUID fallback = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    GUID out;
    file->ReadGUID(s, StrW(u"missing"), out, fallback);
    EXPECT_TRUE(GUIDEquals(out, fallback));
    // An item that is present but empty means the null GUID, not the default; the double arrays
    // below differ, as an empty text there gives the default.
    Put(u"empty", u"");
    file->ReadGUID(s, StrW(u"empty"), out, fallback);
    EXPECT_TRUE(GUIDEquals(out, kGUIDNull));
    Put(u"bad", u"not a guid");
    file->ReadGUID(s, StrW(u"bad"), out, fallback);
    EXPECT_TRUE(GUIDEquals(out, fallback));
    Put(u"x", u"x");
    file->ReadGUID(s, StrW(u"x"), out, fallback);
    EXPECT_TRUE(GUIDEquals(out, fallback));
}

TEST_F(IniTyped, ArraysCollectElementsOrFallBackToTheDefaultInTheWorkBlock) {
    const double fallback[] = {9, 8};
    struct Case {
        const char16_t* text;
        std::vector<double> expected;
    };
    // Commas or blanks separate elements and one trailing comma is allowed, but an empty place
    // between commas is not. One bad element discards the whole list: 1,x gives 9 and 8, not 1.
    const Case cases[] = {
        {u"1,2.5,3", {1, 2.5, 3}},       {u" 1 , 2.5 , 3 ,", {1, 2.5, 3}}, {u"1 2", {1, 2}},
        {u"1,,2", {9, 8}},               {u"1,x", {9, 8}},                {u"1e400", {9, 8}},
        {u"", {9, 8}},                   {u"-1.5E2", {-150}},
    };
    for (const Case& c : cases) {
        Put(u"v", c.text);
        int32_t count = -1;
        double* elements = nullptr;
        file->ReadDoubleArray(s, StrW(u"v"), count, elements, 2, fallback);
        EXPECT_EQ(std::vector<double>(elements, elements + count), c.expected) << std::u16string(c.text).size();
        // The default is copied into the block too, so the caller gets a pointer into the file
        // object's memory and not the fallback array itself.
        EXPECT_EQ(static_cast<void*>(elements), static_cast<void*>(file->arrayBuffer)) << "in the work block";
    }
    // A later, larger read moves the block: the first pointer is no longer to be used.
    std::vector<double> many(50, 1.25);
    // Needs 50 times 8, or 400 bytes, where the rows above needed at most 24.
    file->WriteDoubleArray(s, StrW(u"many"), int32_t(many.size()), many.data());
    int32_t count = 0;
    double* elements = nullptr;
    file->ReadDoubleArray(s, StrW(u"many"), count, elements, 0, nullptr);
    EXPECT_EQ(count, 50);
    EXPECT_GE(file->arrayBufferSize, 400u);

    GUID guids[2] = {{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, {0xffffffff, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}};
    file->WriteGUIDArray(s, StrW(u"g"), 2, guids);
    GUID* gotGuids = nullptr;
    file->ReadGUIDArray(s, StrW(u"g"), count, gotGuids, 0, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE(GUIDEquals(gotGuids[1], guids[1]));
    float floats[] = {0.5f, -3.25f};
    file->WriteFloatArray(s, StrW(u"f"), 2, floats);
    float* gotFloats = nullptr;
    // Shares the one block with the GUID read, so gotGuids must not be used from here on.
    file->ReadFloatArray(s, StrW(u"f"), count, gotFloats, 0, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(gotFloats[1], -3.25f);
}

} // namespace
