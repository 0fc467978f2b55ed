// Angles (radians) as degree, minute and second text with hemisphere letters, and back.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

inline constexpr int32_t kAngleFormatDeg = 0;
inline constexpr int32_t kAngleFormatDegMin = 1;
inline constexpr int32_t kAngleFormatDegMinSec = 2;

inline constexpr int32_t kAngleRangeNone = 0;
inline constexpr int32_t kAngleRangeLatitude = 1;  // clamped to -90..90 degrees
inline constexpr int32_t kAngleRangeLongitude = 2; // -180..180 degrees
inline constexpr int32_t kAngleRangeDirection = 3; // 0..360 degrees

inline constexpr uint32_t kAngleErrorOverflow = 0x50;     // degrees beyond ±9.223372036854775e18
inline constexpr uint32_t kAngleErrorInvalidFloat = 0x51; // the angle is not finite

// Default decimals of formats 0, 1 and 2.
const int32_t* DefaultAngleDecimals();

struct AngleParts {
    StrW degrees;
    StrW minutes;
    StrW seconds;
    char16_t letter = 0;
    uint32_t error = 0; // 0, kAngleErrorOverflow or kAngleErrorInvalidFloat; no texts when set
};

// Decimals apply to the last part and are limited to 0..9.
AngleParts AngleToStrDeg(int32_t decimals, char16_t positive, char16_t negative, int32_t rangeKind,
                         int32_t localeKind, double angle);
AngleParts AngleToStrDegMin(int32_t decimals, char16_t positive, char16_t negative, int32_t rangeKind,
                            int32_t localeKind, double angle);
AngleParts AngleToStrDegMinSec(int32_t decimals, char16_t positive, char16_t negative, int32_t rangeKind,
                               int32_t localeKind, double angle);
// Throws CException "GeoToStr: Unhandled case" for a format other than 0, 1 or 2.
StrW GeoToStr(int32_t decimals, char16_t positive, char16_t negative, int32_t format, int32_t rangeKind,
              int32_t localeKind, double angle);
// Signed decimal degrees without a degree sign.
StrW AngleToStrSigned(double angle, int32_t decimals, int32_t rangeKind, int32_t localeKind);
// True and the angle in radians when the whole text is an angle; `angle` unchanged otherwise.
bool StrToAngleTry(double& angle, const char16_t* text, char16_t positive, char16_t negative, int32_t rangeKind,
                   int32_t localeKind);

