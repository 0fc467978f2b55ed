// Angle text: splitting into degrees, minutes and seconds with rounding carries, and reading back.
#include "foundation/text/AngleText.h"

#include "foundation/maths/Angles.h"
#include "foundation/core/Exception.h"
#include "foundation/maths/FloatKind.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/text/NumberText.h"

#include <cmath>
#include <cstring>

namespace {

// Turns angles in radians into degree, minute and second texts and reads such texts back. For
// output, SplitAngle is the common path: PrepareDegrees checks and reduces the angle and picks the
// letter, SplitDecimal rounds the last part, carries move upwards, and ApplyBoundaries corrects
// the range ends. GeoToStr and AngleToStrSigned join the parts or, when the error field is set,
// give an error text instead. For input, StrToAngleTry collects up to three numbers with one sign
// and writes its result only on success.
constexpr int32_t kDefaultDecimals[3] = {7, 5, 3};
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// As a double this lies just below 2^63, so whole degrees up to it can be converted to int64_t.
constexpr double kDegreeLimit = 9.223372036854775e18;
constexpr char16_t kDegreeSign = u'\u00B0';

// Nearest integer, an exact half upwards.
double RoundHalfUp(double x) {
    double n = std::nearbyint(x);
    // In the default rounding mode nearbyint sends halves to the even neighbour: 2.5 gives 2,
    // which is raised to 3 here, while 3.5 gives 4 already.
    return x - n == 0.5 ? n + 1 : n;
}

struct Split {
    int64_t whole;
    int32_t fraction; // d digits
};

// |x| split into a whole part and d fraction digits; a fraction that rounds to 10^d carries.
Split SplitDecimal(double magnitude, int32_t d) {
    // Without fraction digits the whole value is rounded; the path below truncates first and
    // rounds only the fraction.
    if (d == 0)
        return {int64_t(RoundHalfUp(magnitude)), 0};
    int32_t scale = 1;
    for (int32_t i = 0; i < d; ++i)
        scale *= 10;
    int64_t whole = int64_t(magnitude);
    int32_t fraction = int32_t(RoundHalfUp((magnitude - double(whole)) * scale));
    // Keeps the fraction within d digits. 1.9996 with d = 3 splits into 1 and 999.6, which rounds
    // to 1000 and becomes 2 and 0.
    if (fraction >= scale) {
        ++whole;
        fraction = 0;
    }
    return {whole, fraction};
}

// Pads with leading zeros up to `minDigits`. Fractions rely on this: 1.05 with two decimals has
// the fraction 5, which must appear as "05".
StrW WholeText(int64_t value, int32_t minDigits) {
    StrW text = Int64ToStr(value);
    while (text.length < minDigits)
        text = u'0' + text;
    return text;
}

// The last part: its whole digits, and with d > 0 the separator and exactly d fraction digits.
StrW LastPartText(const Split& split, int32_t d, int32_t minDigits, int32_t localeKind) {
    StrW text = WholeText(split.whole, minDigits);
    if (d > 0) {
        text += LocaleDecimalSeparator(localeKind);
        text += WholeText(split.fraction, d);
    }
    return text;
}

// The upper limit of 9 keeps the scale in SplitDecimal, at most 10^9, within int32_t.
int32_t ClampDecimals(int32_t decimals) { return decimals < 0 ? 0 : decimals > 9 ? 9 : decimals; }

// Longitudes into -pi .. pi, directions into 0 .. 2 pi; other kinds as they are.
double ReduceToRange(double angle, int32_t rangeKind) {
    if (rangeKind == kAngleRangeLongitude)
        return ReduceAngleD(angle);
    if (rangeKind == kAngleRangeDirection)
        return ReduceAngle0D(angle);
    return angle;
}

// Checks, range, degrees and the letter, before the degrees are split. False on error.
bool PrepareDegrees(double angle, char16_t positive, char16_t negative, int32_t rangeKind, double& degrees,
                    AngleParts& parts) {
    // Tested first because a NaN would pass the limit comparisons below, which are false for it.
    if (!std::isfinite(angle)) {
        parts.error = kAngleErrorInvalidFloat;
        return false;
    }
    angle = ReduceToRange(angle, rangeKind);
    degrees = angle * kDegreesPerRadian;
    if (rangeKind == kAngleRangeLatitude)
        degrees = degrees < -90 ? -90 : degrees > 90 ? 90 : degrees;
    if (degrees < -kDegreeLimit || degrees > kDegreeLimit) {
        parts.error = kAngleErrorOverflow;
        return false;
    }
    // Taken from the reduced angle, so a longitude beyond pi gets the letter of the side it ends
    // up on. Zero takes the positive letter.
    parts.letter = angle >= 0 ? positive : negative;
    return true;
}

void ApplyBoundaries(int64_t& wholeDegrees, char16_t positive, char16_t negative, int32_t rangeKind,
                     AngleParts& parts) {
    if (rangeKind == kAngleRangeLongitude && wholeDegrees == 180 && parts.letter == positive)
        parts.letter = negative;
    if (rangeKind == kAngleRangeDirection && wholeDegrees == 360)
        wholeDegrees = 0;
}

// The angle in `partCount` parts (degrees; then minutes; then seconds): whole parts above the last,
// which keeps d fraction digits. A part that reaches 60 by rounding carries into the part above.
AngleParts SplitAngle(int32_t partCount, int32_t decimals, char16_t positive, char16_t negative,
                      int32_t rangeKind, int32_t localeKind, double angle) {
    AngleParts parts;
    double degrees;
    if (!PrepareDegrees(angle, positive, negative, rangeKind, degrees, parts))
        return parts;
    int32_t d = ClampDecimals(decimals);
    int64_t whole[3] = {0, 0, 0};
    // From here on only the letter holds the sign.
    double rest = std::fabs(degrees);
    for (int32_t i = 0; i + 1 < partCount; ++i) {
        whole[i] = int64_t(rest);
        rest = (rest - double(whole[i])) * 60;
    }
    Split last = SplitDecimal(rest, d);
    whole[partCount - 1] = last.whole;
    // Goes from the last part upwards so that one carry can cause the next. 12.99999 degrees in
    // three parts without decimals splits into 12, 59 and 59.964; the seconds round to 60, the
    // minutes then reach 60, and the result is 13, 0 and 0.
    for (int32_t i = partCount - 1; i > 0; --i) {
        if (whole[i] >= 60) {
            whole[i] -= 60;
            ++whole[i - 1];
        }
    }
    ApplyBoundaries(whole[0], positive, negative, rangeKind, parts);
    // Brings back what the carry changed or, with a single part, what ApplyBoundaries changed,
    // because LastPartText reads `last`.
    last.whole = whole[partCount - 1];
    // Degrees take as many digits as they need; minutes and seconds always two.
    StrW* texts[3] = {&parts.degrees, &parts.minutes, &parts.seconds};
    for (int32_t i = 0; i + 1 < partCount; ++i)
        *texts[i] = WholeText(whole[i], i == 0 ? 1 : 2);
    *texts[partCount - 1] = LastPartText(last, d, partCount == 1 ? 1 : 2, localeKind);
    return parts;
}

bool SkipBlanks(const char16_t*& p) {
    const char16_t* start = p;
    while (*p == u' ')
        ++p;
    return p != start;
}

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }
bool SameLetter(char16_t a, char16_t b) { return UpperAscii(a) == UpperAscii(b); }

// A sign character at p: 1 for the positive letter (or "+" when `symbols`), -1 for the negative one
// (or "-"), stepping over it; 0 when there is none. The terminator is never a sign, even when a letter
// is 0.
int ReadSign(const char16_t*& p, char16_t positive, char16_t negative, bool symbols) {
    // A caller may pass 0 as a letter, and that would match the terminator and step past the end
    // of the text.
    if (*p == 0)
        return 0;
    int sign = 0;
    if ((symbols && *p == u'+') || SameLetter(*p, positive))
        sign = 1;
    else if ((symbols && *p == u'-') || SameLetter(*p, negative))
        sign = -1;
    if (sign != 0)
        ++p;
    return sign;
}

} // namespace

const int32_t* DefaultAngleDecimals() { return kDefaultDecimals; }

AngleParts AngleToStrDeg(int32_t decimals, char16_t positive, char16_t negative, int32_t rangeKind,
                         int32_t localeKind, double angle) {
    return SplitAngle(1, decimals, positive, negative, rangeKind, localeKind, angle);
}

AngleParts AngleToStrDegMin(int32_t decimals, char16_t positive, char16_t negative, int32_t rangeKind,
                            int32_t localeKind, double angle) {
    return SplitAngle(2, decimals, positive, negative, rangeKind, localeKind, angle);
}

AngleParts AngleToStrDegMinSec(int32_t decimals, char16_t positive, char16_t negative, int32_t rangeKind,
                               int32_t localeKind, double angle) {
    return SplitAngle(3, decimals, positive, negative, rangeKind, localeKind, angle);
}

namespace {

// An overflow is named here, with the sign of the original angle; the other error is a value that
// is not finite, and its text depends on its kind.
StrW ErrorText(const AngleParts& parts, double angle) {
    if (parts.error == kAngleErrorOverflow)
        return StrW(angle >= 0 ? u"OVERFLOW" : u"-OVERFLOW");
    return FloatSpecialKindToStr(GetFloatSpecialKind(angle));
}

} // namespace

StrW GeoToStr(int32_t decimals, char16_t positive, char16_t negative, int32_t format, int32_t rangeKind,
              int32_t localeKind, double angle) {
    AngleParts parts;
    StrW text;
    switch (format) {
    case kAngleFormatDeg:
        parts = AngleToStrDeg(decimals, positive, negative, rangeKind, localeKind, angle);
        if (!parts.error)
            text = parts.degrees + kDegreeSign;
        break;
    case kAngleFormatDegMin:
        parts = AngleToStrDegMin(decimals, positive, negative, rangeKind, localeKind, angle);
        if (!parts.error)
            text = parts.degrees + u"\u00B0 " + parts.minutes + u'\'';
        break;
    case kAngleFormatDegMinSec:
        parts = AngleToStrDegMinSec(decimals, positive, negative, rangeKind, localeKind, angle);
        if (!parts.error)
            text = parts.degrees + u"\u00B0 " + parts.minutes + u"' " + parts.seconds + u'"';
        break;
    default:
        throw CException(u"GeoToStr: Unhandled case");
    }
    if (parts.error)
        return ErrorText(parts, angle);
    // Directions are reduced to 0 .. 2 pi and need no sign or letter.
    if (rangeKind == kAngleRangeDirection)
        return text;
    // With the pair + and - the sign goes in front, and only when negative. Other letters follow
    // after a blank, as in "12.50° S".
    if (positive == u'+' && negative == u'-')
        return parts.letter == u'-' ? u'-' + text : text;
    return text + u' ' + parts.letter;
}

StrW AngleToStrSigned(double angle, int32_t decimals, int32_t rangeKind, int32_t localeKind) {
    AngleParts parts = AngleToStrDeg(decimals, u'+', u'-', rangeKind, localeKind, angle);
    if (parts.error)
        return ErrorText(parts, angle);
    return parts.letter == u'-' ? u'-' + parts.degrees : parts.degrees;
}

// Accepts a sign or letter in front or a letter behind, and one to three numbers with or without
// their marks. "12 30 36 S" gives -(12 + 30/60 + 36/3600) = -12.51 degrees, returned in radians.
// `angle` keeps its old value when the text is refused.
bool StrToAngleTry(double& angle, const char16_t* text, char16_t positive, char16_t negative, int32_t rangeKind,
                   int32_t localeKind) {
    enum Part { kNone = -1, kDegrees = 0, kMinutes = 1, kSeconds = 2 };
    const char16_t* p = text;
    SkipBlanks(p);
    int sign = ReadSign(p, positive, negative, true);
    double values[3] = {0, 0, 0};
    bool seen[3] = {false, false, false};
    int last = kNone;
    bool lastHadFraction = false;
    while (last != kSeconds) {
        SkipBlanks(p);
        NumberParts number;
        if (!ParseNumber(p, number, 0, localeKind))
            break;
        SkipBlanks(p);
        // A number without a mark takes the part after the previous one, degrees at first. A mark
        // overrides this, so parts can be left out and count as 0.
        int part = last + 1;
        if (*p == kDegreeSign) {
            part = kDegrees;
            ++p;
        } else if (*p == u'\'') {
            part = kMinutes;
            ++p;
        } else if (*p == u'"') {
            part = kSeconds;
            ++p;
        }
        // Parts must come in falling order: degrees only as the first number, minutes once at
        // most. Seconds end the loop.
        if (part == kDegrees && last != kNone)
            return false;
        if (part == kMinutes && (seen[kMinutes] || seen[kSeconds]))
            return false;
        // Only the last number may have a fraction, so "12.5 30" is refused.
        if (part != kDegrees && lastHadFraction)
            return false;
        double value;
        if (!NumberPartsToDouble(number, value))
            return false;
        values[part] = value;
        seen[part] = true;
        last = part;
        lastHadFraction = number.sawSeparator && number.exponent < 0;
    }
    if (last == kNone)
        return false;
    SkipBlanks(p);
    // A letter behind is read only when no sign stood in front. In "N 12 S" the S is left over,
    // and the check for the end of the text refuses it.
    if (sign == 0)
        sign = ReadSign(p, positive, negative, false);
    if (*p)
        return false;
    double result = (values[kDegrees] + values[kMinutes] / 60 + values[kSeconds] / 3600) * (sign < 0 ? -1 : 1) *
                    kRadiansPerDegree;
    // Parts near the largest double add up to infinity, which no range reduction can bring back.
    if (!std::isfinite(result))
        return false;
    // Latitudes beyond a right angle are refused here, whereas the output functions clamp them to
    // 90 degrees.
    if (rangeKind == kAngleRangeLatitude && (result < -kPiD / 2 || result > kPiD / 2))
        return false;
    // The other ranges wrap: a direction of -90 degrees comes back as 270 degrees, in radians.
    angle = ReduceToRange(result, rangeKind);
    return true;
}
