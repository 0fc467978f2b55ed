// Units: conversions of the table, names both ways, display values and distance text.
#include "foundation/text/Units.h"
#include "korvanel/foundation/Units.h"

#include "foundation/core/Exception.h"
#include "foundation/text/LocaleSettings.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace {

using UnitsTest = StartedLibrary;

std::u16string UnitsText(const StrW& s) {
    return std::u16string(s.chars, size_t(s.length));
}

// StrToUnit throws for an unknown name, so a misspelt unit in a table stops the test and never
// converts with a wrong code.
UnitCode U(const char16_t* name) { return StrToUnit(name); }

std::u16string UnitsSep() {
    return GetLocaleSettings(kLocaleUser).decimalSeparator;
}

TEST_F(UnitsTest, Conversions) {
    struct Case {
        double value;
        const char16_t* from;
        const char16_t* to;
        double expected;
        double tolerance; // relative (absolute below 1); rounding of the chained factors
    };
    constexpr double kTight = 1e-15;
    // The bft cases follow steps and not a factor: 5.4 m/s is exactly 3 and 40 m/s exactly 12.
    // Input off the scale still gives a speed, so -2 becomes 0.15 m/s.
    const Case cases[] = {
        {1, u"nmile", u"m", 1852, 0},
        {1, u"km", u"nmile", 1000.0 / 1852, kTight},
        {100, u"\u00B0C", u"\u00B0F", 212, 1e-13},
        {0, u"K", u"\u00B0C", -273.15, 0},
        {32, u"\u00B0F", u"\u00B0C", 0, 1e-12},
        {1, u"Hz", u"rad/s", 2 * std::numbers::pi, kTight},
        {2 * std::numbers::pi, u"rad/s", u"rpm", 60, kTight},
        {5, u"bft", u"kn", 9.4 / (1852.0 / 3600), kTight},
        {5.4, u"m/s", u"bft", 3, 0},
        {-2, u"bft", u"m/s", 0.15, 0},
        {12.4, u"bft", u"m/s", 35.0, 0},
        {40, u"m/s", u"bft", 12, 0},
        {1, u"km\u00B2", u"m\u00B2", 1e6, kTight},
        {1, u"cm\u00B3", u"l", 1e-3, 1e-14},
        {1, u"m", u"ft", 1 / 0.30479999999999996, kTight},
        {1, u"gal", u"cu in", 231, 1e-14},
        {1, u"kg", u"lb", 1000 / 453.59237, kTight},
        {1, u"bar", u"kPa", 100, kTight},
        {90, u"deg", u"rad", std::numbers::pi / 2, kTight},
        {1, u"years", u"d", 365.25, kTight},
    };
    for (const Case& c : cases) {
        double result = ConvertUnit(c.value, U(c.from), U(c.to));
        // The allowed error scales with the expected value: 212 * 1e-13 is about 2e-11. The floor
        // of 1 keeps a usable bound when 0 is expected, and a tolerance of 0 demands an exact
        // match.
        EXPECT_NEAR(result, c.expected, std::fmax(1.0, std::fabs(c.expected)) * c.tolerance)
            << "from unit " << std::hex << U(c.from) << " to " << U(c.to) << std::dec << " of " << c.value;
    }
}

TEST_F(UnitsTest, ArraysConvertInPlaceAndAgreeWithSingleValues) {
    double values[4] = {1, 2.5, -3, 100};
    double expected[4];
    for (int i = 0; i < 4; ++i)
        expected[i] = ConvertUnit(values[i], U(u"\u00B0C"), U(u"\u00B0F"));
    ConvertUnitsD(values, values, 4, U(u"\u00B0C"), U(u"\u00B0F"));
    // Compared without tolerance, so the array and single-value conversions must round
    // identically.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values[i], expected[i]);
    float lengths[3] = {1, 2, 3};
    ConvertUnitsF(lengths, lengths, 3, U(u"nmile"), U(u"km"));
    // 3 * 1852 m is 5.556 km, and the result must be the very float nearest to it.
    EXPECT_EQ(lengths[2], 5.556f);
}

TEST_F(UnitsTest, MismatchedQuantitiesThrow) {
    try {
        ConvertUnit(1, U(u"Hz"), U(u"m"));
        FAIL() << "no exception";
    } catch (const CException& e) {
        // The text names GetQuantityFactor, not the ConvertUnit that was called, so moving the
        // check elsewhere would change this message.
        EXPECT_EQ(std::u16string(e.GetMessage()), u"GetQuantityFactor: quantities do not match");
    }
}

// The exports indexed the table with a host's code unchecked: _UnitToStr(0x00158000), quantity 21,
// crashed, and a prefix index above 21 read past the prefix table.
TEST_F(UnitsTest, ExportsRefuseCodesOutsideTheTable) {
    struct Case {
        UnitCode code;
        bool valid;
    };
    // The high half of a code is the quantity. The low half is an index into that quantity's list
    // or, with 0x8000 set, a prefix index. The valid codes sit on the limits: 0x15 is prefix 21
    // and 0x16 is one too many. A high half of 0xFFFF would turn into -1 if it were taken as
    // signed.
    const Case cases[] = {
        {0x00158000, false}, {0x00150000, false}, {0xFFFF800B, false}, // quantity beyond 20
        {0x000680FF, false}, {0x00068016, false},                     // prefix index beyond 21
        {0x00060007, false}, {0x00050000, false},                     // beyond the quantity's list
        {0x00068015, true},  {0x00068000, true},  {0x00060006, true},  {0x00148000 | 11, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitCodeValid(c.code), c.valid) << std::hex << c.code;
        StrW out(u"old");
        double value = 1;
        float single = 1;
        StrW unitText;
        // The conversions use the code as both source and target, so the quantities agree and a
        // mismatch cannot be the cause of an exception. The lambdas capture by reference and must
        // run within this pass of the loop.
        const std::function<void()> calls[] = {
            [&] { _UnitToStr(&out, c.code); },
            [&] { UnitConvert(1, c.code, c.code); },
            [&] { UnitConvertD(&value, &value, 1, c.code, c.code); },
            [&] { UnitConvertF(&single, &single, 1, c.code, c.code); },
            [&] { GetDisplayValue(&out, 1, 2, c.code, c.code); },
            [&] { FormatDistance(1, kUnitMetre, c.code, &out, &unitText); },
        };
        for (const auto& call : calls) {
            if (c.valid) {
                EXPECT_NO_THROW(call()) << std::hex << c.code;
                continue;
            }
            try {
                call();
                ADD_FAILURE() << "accepted " << std::hex << c.code;
            } catch (const CException& e) {
                std::u16string message = e.GetMessage();
                // Only the shared part is searched for, since the text before the colon names the
                // function and differs between calls.
                EXPECT_NE(message.find(u": unknown unit code $"), std::u16string::npos);
            }
        }
    }
    try {
        // With a null target the unit exception is still expected, so the code must be checked
        // before anything is written. The number is padded to eight hex digits.
        _UnitToStr(nullptr, 0x00158000);
        ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"UnitToStr: unknown unit code $00158000");
    }
}

TEST_F(UnitsTest, NamesBothWays) {
    struct Case {
        const char16_t* name;
        UnitCode code;
    };
    // Each pair must hold in both directions, so the name has to be the one that UnitToStr
    // produces. mm and mm² share prefix index 8 and differ only in the quantity, 6 and 7.
    const Case cases[] = {{u"m", kUnitMetre},      {u"km", kUnitKilometre}, {u"mm", 0x00068008},
                          {u"nmile", kUnitNauticalMile}, {u"min", 0x00010000}, {u"dam", 0x0006800C},
                          {u"kg", 0x000B800E},     {u"Pa", 0x000E800B},     {u"sq ft", 0x00070002},
                          {u"\u00B5m", 0x00068007}, {u"kWh", 0x000F0000},   {u"mm\u00B2", 0x00078008},
                          {u"-", 0x00000000},      {u"Ohm", 0x0014800B},    {u"bft", 0x00090005}};
    for (const Case& c : cases) {
        // Starts at a value that no case expects. Zero would not do, as it is the code of the unit
        // named "-".
        UnitCode code = 0xFFFFFFFF;
        ASSERT_TRUE(StrToUnitTry(c.name, code)) << "code " << std::hex << c.code;
        EXPECT_EQ(code, c.code) << std::hex << c.code;
        EXPECT_EQ(UnitsText(UnitToStr(c.code)), c.name);
    }
    try {
        // Names are case-sensitive: km is found above, KM is not.
        StrToUnit(u"KM");
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(std::u16string(e.GetMessage()), u"StrToUnit: unknown unit 'KM'");
    }
}

TEST_F(UnitsTest, DisplayValueAndDistances) {
    EXPECT_EQ(UnitsText(GetDisplayValue(1, 2, kUnitMetre, U(u"ft"))), u"3" + UnitsSep() + u"28 ft");
    struct Case {
        double metres;
        UnitCode display, small;
        std::u16string value;
        UnitCode used;
    };
    // Values show three significant digits: 1.50, 15.0, 123. 99.96 km would round to 100.0 at one
    // decimal, yet 100 is expected, so the rounded value sets the decimals. The change to the
    // small unit depends on the display unit: 500 m stays in metres for km but becomes 0.270 for
    // nmile.
    const Case cases[] = {
        {1500, kUnitKilometre, kUnitMetre, u"1" + UnitsSep() + u"50", kUnitKilometre},
        {500, kUnitKilometre, kUnitMetre, u"500", kUnitMetre},
        {123456, kUnitKilometre, kUnitMetre, u"123", kUnitKilometre},
        {99960, kUnitKilometre, kUnitMetre, u"100", kUnitKilometre},
        {50, kUnitNauticalMile, kUnitMetre, u"50", kUnitMetre},
        {500, kUnitNauticalMile, kUnitMetre, u"0" + UnitsSep() + u"270", kUnitNauticalMile},
        {15000, kUnitKilometre, kUnitMetre, u"15" + UnitsSep() + u"0", kUnitKilometre},
    };
    for (const Case& c : cases) {
        StrW value, unit;
        // The return value is the unit really used, which the unit text must match.
        EXPECT_EQ(FormatDistance(c.metres, c.display, c.small, value, unit), c.used) << c.metres;
        EXPECT_EQ(UnitsText(value), c.value) << c.metres;
        EXPECT_EQ(UnitsText(unit), UnitsText(UnitToStr(c.used)));
    }
}

TEST_F(UnitsTest, TableIsGoneAfterTheEnd) {
    // Stops here on null, because the next line indexes the table.
    ASSERT_NE(GetUnitTable(), nullptr);
    // Fixes the number of units in entry 8, so extending that list means changing this count.
    EXPECT_EQ(GetUnitTable()[8].unitCount, 13);
    LibEnd();
    EXPECT_EQ(GetUnitTable(), nullptr);
    // Started again so that what runs next is not left without the unit table.
    LibStart();
}

} // namespace
