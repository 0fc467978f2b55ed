// Angle text: formats, letters, rounding carries, error texts and reading back.
#include "foundation/text/AngleText.h"

#include "foundation/core/Exception.h"
#include "foundation/text/LocaleSettings.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using AngleTextTest = StartedLibrary;

// Checks angle text in both directions: radians to degrees, minutes and seconds with letters or
// signs, and text back to radians. The tables hold degrees because they are easier to read, and
// this factor converts them on the way in and for the comparison on the way out. The last test
// joins both directions, formatting an angle and reading the text again with the same letters and
// range. All calls use the fixed locale, so the expected texts do not depend on the user's
// settings.
constexpr double kRad = std::numbers::pi / 180;

// Builds from the stored length rather than up to a terminator, so a wrong length shows as a wrong
// text.
std::u16string AngleTextText(const StrW& s) {
    return std::u16string(s.chars, size_t(s.length));
}

TEST_F(AngleTextTest, Formats) {
    struct Case {
        double degrees;
        int32_t decimals;
        char16_t positive, negative;
        // Format 0 writes degrees, 1 degrees and minutes, 2 also seconds; the decimals belong to
        // the last unit. Range 0 leaves the angle as it is, 1 limits it to 90 (95 becomes 90), 2
        // wraps it to a longitude (-190 becomes 170 E) and 3 wraps it to a full circle from 0 (-90
        // becomes 270).
        int32_t format, range;
        std::u16string expected;
    };
    // Several rows test the carry. 179.99999 degrees has 59.9994 minutes, which round to 60.0 and
    // must give 180 degrees 00.0, not 179 degrees 60.0. With range 3, 359.9999 rounds up to 360.00
    // and has to come out as 0.00. The sign letters + and - behave differently from N and S: a
    // minus goes in front and a plus is left out.
    const Case cases[] = {
        {52.5, 3, u'N', u'S', 1, 1, u"52\u00B0 30.000' N"},
        {-4.25, 0, u'E', u'W', 2, 2, u"4\u00B0 15' 00\" W"},
        {179.99999, 1, u'E', u'W', 1, 2, u"180\u00B0 00.0' W"},
        {359.9999, 2, u'N', u'S', 0, 3, u"0.00\u00B0"},
        {-12.5, 1, u'+', u'-', 0, 0, u"-12.5\u00B0"},
        {0, 1, u'+', u'-', 0, 0, u"0.0\u00B0"},
        {12.5, 1, u'+', u'-', 0, 0, u"12.5\u00B0"},
        {10.999999, 2, u'N', u'S', 2, 1, u"11\u00B0 00' 00.00\" N"},
        {5.0 + 59.0 / 60 + 59.9999 / 3600, 0, u'N', u'S', 2, 0, u"6\u00B0 00' 00\" N"},
        {95, 0, u'N', u'S', 0, 1, u"90\u00B0 N"},
        {-190, 0, u'E', u'W', 0, 2, u"170\u00B0 E"},
        {-90, 0, u'N', u'S', 0, 3, u"270\u00B0"},
        {1.0 / 3, 7, u'N', u'S', 0, 0, u"0.3333333\u00B0 N"},
    };
    for (const Case& c : cases) {
        StrW text = GeoToStr(c.decimals, c.positive, c.negative, c.format, c.range, kLocaleFixed, c.degrees * kRad);
        EXPECT_EQ(AngleTextText(text), c.expected) << c.degrees << " format " << c.format;
    }
}

TEST_F(AngleTextTest, ErrorTextsAndSignedDegrees) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(AngleTextText(GeoToStr(2, u'N', u'S', 1, 0, kLocaleFixed, inf)), u"INF");
    EXPECT_EQ(AngleTextText(GeoToStr(2, u'N', u'S', 1, 0, kLocaleFixed, -inf)), u"-INF");
    EXPECT_EQ(AngleTextText(GeoToStr(2, u'N', u'S', 1, 1, kLocaleFixed, std::nan(""))), u"QNAN");
    EXPECT_EQ(AngleTextText(GeoToStr(2, u'N', u'S', 0, 0, kLocaleFixed, 1e30)), u"OVERFLOW");
    EXPECT_EQ(AngleTextText(GeoToStr(2, u'N', u'S', 0, 0, kLocaleFixed, -1e30)), u"-OVERFLOW");
    EXPECT_EQ(AngleTextText(GeoToStr(2, u'N', u'S', 0, 2, kLocaleFixed, 1e30)).find(u"OVERFLOW"),
              std::u16string::npos)
        << "a longitude is reduced first";
    EXPECT_EQ(AngleTextText(AngleToStrSigned(-12.25 * kRad, 2, 0, kLocaleFixed)), u"-12.25");
    EXPECT_EQ(AngleTextText(AngleToStrSigned(12.25 * kRad, 2, 0, kLocaleFixed)), u"12.25");
    EXPECT_EQ(AngleTextText(AngleToStrSigned(1e30, 2, 0, kLocaleFixed)), u"OVERFLOW");
    EXPECT_THROW(GeoToStr(2, u'N', u'S', 3, 0, kLocaleFixed, 0), CException);
    // Indexed by format. The finer the last unit, the fewer decimals it needs for a similar
    // precision.
    const int32_t* defaults = DefaultAngleDecimals();
    EXPECT_TRUE(defaults[0] == 7 && defaults[1] == 5 && defaults[2] == 3);
    AngleParts parts = AngleToStrDegMinSec(0, u'N', u'S', 0, kLocaleFixed, inf);
    EXPECT_EQ(parts.error, kAngleErrorInvalidFloat);
    EXPECT_EQ(parts.degrees.length, 0);
}

TEST_F(AngleTextTest, Reading) {
    struct Case {
        const char16_t* text;
        int32_t range;
        bool ok;
        double degrees;
    };
    // A letter may stand before or after the numbers and in either case; leading spaces are
    // accepted, a space after the closing letter is not. Unmarked numbers count as degrees,
    // minutes, seconds in turn. A marked unit may be skipped, so 10 degrees 36 seconds is 10 +
    // 36/3600 = 10.01, but units may not repeat or go back up, and a fraction may not be followed
    // by another number. Range 1 refuses 91 here, whereas formatting limits it to 90.
    const Case cases[] = {
        {u"52 30 N", 0, true, 52.5},
        {u"52\u00B030'N", 0, true, 52.5},
        {u"N 52 30.5", 0, true, 52 + 30.5 / 60},
        {u"-4.5", 0, true, -4.5},
        {u"  s 10\u00B0 30' 36\"", 0, true, -(10 + 30.0 / 60 + 36.0 / 3600)},
        {u"10\u00B0 36\"", 0, true, 10.01},
        {u"52.5 30", 0, false, 0},
        {u"30' 52\u00B0", 0, false, 0},
        {u"52 N ", 0, false, 0},
        {u"30' 20'", 0, false, 0},
        {u"1 2 3 4", 0, false, 0},
        {u"N", 0, false, 0},
        {u"", 0, false, 0},
        {u"91", 1, false, 0},
        {u"90 S", 1, true, -90},
        {u"270", 2, true, -90},
        {u"-90", 3, true, 270},
        {u"5 +", 0, false, 0},
    };
    for (const Case& c : cases) {
        double angle = 1234;
        bool ok = StrToAngleTry(angle, c.text, u'N', u'S', c.range, kLocaleFixed);
        EXPECT_EQ(ok, c.ok) << "case " << &c - cases;
        if (ok)
            EXPECT_NEAR(angle, c.degrees * kRad, 1e-12) << "case " << &c - cases;
        else
            EXPECT_EQ(angle, 1234) << "output untouched on failure";
    }
    double angle = 0;
    // The minus works as the negative letter here, so it may follow the number. With N and S as
    // letters, the table above refuses a sign in that place.
    EXPECT_TRUE(StrToAngleTry(angle, u"5 -", u'+', u'-', 0, kLocaleFixed));
    EXPECT_NEAR(angle, -5 * kRad, 1e-15);
    // Regression: with no letters (0) the terminator of an empty text was taken for a sign and read past.
    const std::vector<char16_t> empty(1, 0); // on the heap, so that reading past it is caught
    EXPECT_FALSE(StrToAngleTry(angle, empty.data(), 0, 0, 3, kLocaleFixed));
    EXPECT_TRUE(StrToAngleTry(angle, u"12", 0, 0, 0, kLocaleFixed));
    EXPECT_NEAR(angle, 12 * kRad, 1e-15);
}

TEST_F(AngleTextTest, TextReadsBackToTheAngle) {
    // Start and step are whole quarters, which a double holds exactly, so the loop does not drift.
    // The last value is 175.5, so the wrap at 180, where east and west meet, is not touched.
    for (double degrees = -179.75; degrees <= 180; degrees += 7.25) {
        for (int32_t format = 0; format <= 2; ++format) {
            StrW text = GeoToStr(DefaultAngleDecimals()[format], u'E', u'W', format, 2, kLocaleFixed, degrees * kRad);
            double angle = 0;
            ASSERT_TRUE(StrToAngleTry(angle, text.chars, u'E', u'W', 2, kLocaleFixed)) << degrees << " " << format;
            // The coarsest rounding, half a thousandth of a second, is about 2.4e-9 radians, well
            // inside this tolerance.
            EXPECT_NEAR(angle, degrees * kRad, 1e-7) << degrees << " " << format;
        }
    }
}

} // namespace
