// Angle text: splitting into degrees, minutes and seconds with rounding carries, and reading back.
#include "foundation/AngleText.h"

#include "foundation/Angles.h"
#include "foundation/Exception.h"
#include "foundation/FloatSpecial.h"
#include "foundation/LocaleSettings.h"
#include "foundation/NumberText.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kDefaultDecimals[3] = {7, 5, 3};
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreeLimit = 9.223372036854775e18;
constexpr char16_t kDegreeSign = u'\u00B0';

// Nearest integer, an exact half upwards.
double RoundHalfUp(double x) {
    double n = std::nearbyint(x);
    return x - n == 0.5 ? n + 1 : n;
}

struct Split {
    int64_t whole;
    int32_t fraction; // d digits
};

// |x| split into a whole part and d fraction digits; a fraction that rounds to 10^d carries.
Split SplitDecimal(double magnitude, int32_t d) {
    if (d == 0)
        return {int64_t(RoundHalfUp(magnitude)), 0};
    int32_t scale = 1;
    for (int32_t i = 0; i < d; ++i)
        scale *= 10;
    int64_t whole = int64_t(magnitude);
    int32_t fraction = int32_t(RoundHalfUp((magnitude - double(whole)) * scale));
    if (fraction >= scale) {
        ++whole;
        fraction = 0;
    }
    return {whole, fraction};
}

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

int32_t ClampDecimals(int32_t decimals) { return decimals < 0 ? 0 : decimals > 9 ? 9 : decimals; }

// Steps shared by the three splitters: checks, range, degrees and the letter. False on error.
bool PrepareDegrees(double angle, char16_t positive, char16_t negative, int32_t rangeKind, double& degrees,
                    AngleParts& parts) {
    if (!std::isfinite(angle)) {
        parts.error = kAngleErrorInvalidFloat;
        return false;
    }
    if (rangeKind == kAngleRangeLongitude)
        angle = ReduceAngleD(angle);
    else if (rangeKind == kAngleRangeDirection)
        angle = ReduceAngle0D(angle);
    degrees = angle * kDegreesPerRadian;
    if (rangeKind == kAngleRangeLatitude)
        degrees = degrees < -90 ? -90 : degrees > 90 ? 90 : degrees;
    if (degrees < -kDegreeLimit || degrees > kDegreeLimit) {
        parts.error = kAngleErrorOverflow;
        return false;
    }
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

bool SkipBlanks(const char16_t*& p) {
    const char16_t* start = p;
    while (*p == u' ')
        ++p;
    return p != start;
}

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }
bool SameLetter(char16_t a, char16_t b) { return UpperAscii(a) == UpperAscii(b); }

} // namespace

const int32_t* DefaultAngleDecimals() { return kDefaultDecimals; }

AngleParts AngleToStrDeg(int32_t decimals, char16_t positive, char16_t negative, int32_t rangeKind,
                         int32_t localeKind, double angle) {
    AngleParts parts;
    double degrees;
    if (!PrepareDegrees(angle, positive, negative, rangeKind, degrees, parts))
        return parts;
    int32_t d = ClampDecimals(decimals);
    Split split = SplitDecimal(std::fabs(degrees), d);
    ApplyBoundaries(split.whole, positive, negative, rangeKind, parts);
    parts.degrees = LastPartText(split, d, 1, localeKind);
    return parts;
}

AngleParts AngleToStrDegMin(int32_t decimals, char16_t positive, char16_t negative, int32_t rangeKind,
                            int32_t localeKind, double angle) {
    AngleParts parts;
    double degrees;
    if (!PrepareDegrees(angle, positive, negative, rangeKind, degrees, parts))
        return parts;
    int32_t d = ClampDecimals(decimals);
    double magnitude = std::fabs(degrees);
    int64_t whole = int64_t(magnitude);
    Split minutes = SplitDecimal((magnitude - double(whole)) * 60, d);
    if (minutes.whole >= 60) {
        minutes.whole -= 60;
        ++whole;
    }
    ApplyBoundaries(whole, positive, negative, rangeKind, parts);
    parts.degrees = WholeText(whole, 1);
    parts.minutes = LastPartText(minutes, d, 2, localeKind);
    return parts;
}

AngleParts AngleToStrDegMinSec(int32_t decimals, char16_t positive, char16_t negative, int32_t rangeKind,
                               int32_t localeKind, double angle) {
    AngleParts parts;
    double degrees;
    if (!PrepareDegrees(angle, positive, negative, rangeKind, degrees, parts))
        return parts;
    int32_t d = ClampDecimals(decimals);
    double magnitude = std::fabs(degrees);
    int64_t whole = int64_t(magnitude);
    double minutesValue = (magnitude - double(whole)) * 60;
    int64_t minutes = int64_t(minutesValue);
    Split seconds = SplitDecimal((minutesValue - double(minutes)) * 60, d);
    if (seconds.whole >= 60) {
        seconds.whole -= 60;
        ++minutes;
    }
    if (minutes >= 60) {
        minutes -= 60;
        ++whole;
    }
    ApplyBoundaries(whole, positive, negative, rangeKind, parts);
    parts.degrees = WholeText(whole, 1);
    parts.minutes = WholeText(minutes, 2);
    parts.seconds = LastPartText(seconds, d, 2, localeKind);
    return parts;
}

namespace {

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
    if (rangeKind == kAngleRangeDirection)
        return text;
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

bool StrToAngleTry(double& angle, const char16_t* text, char16_t positive, char16_t negative, int32_t rangeKind,
                   int32_t localeKind) {
    enum Part { kNone = -1, kDegrees = 0, kMinutes = 1, kSeconds = 2 };
    const char16_t* p = text;
    SkipBlanks(p);
    int sign = 0;
    if (*p == u'+' || SameLetter(*p, positive)) {
        sign = 1;
        ++p;
    } else if (*p == u'-' || SameLetter(*p, negative)) {
        sign = -1;
        ++p;
    }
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
        if (part == kDegrees && last != kNone)
            return false;
        if (part == kMinutes && (seen[kMinutes] || seen[kSeconds]))
            return false;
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
    if (sign == 0 && *p) {
        if (SameLetter(*p, positive)) {
            sign = 1;
            ++p;
        } else if (SameLetter(*p, negative)) {
            sign = -1;
            ++p;
        }
    }
    if (*p)
        return false;
    double result = (values[kDegrees] + values[kMinutes] / 60 + values[kSeconds] / 3600) * (sign < 0 ? -1 : 1) *
                    kRadiansPerDegree;
    if (rangeKind == kAngleRangeLatitude && (result < -kPiD / 2 || result > kPiD / 2))
        return false;
    if (rangeKind == kAngleRangeLongitude)
        result = ReduceAngleD(result);
    else if (rangeKind == kAngleRangeDirection)
        result = ReduceAngle0D(result);
    angle = result;
    return true;
}
