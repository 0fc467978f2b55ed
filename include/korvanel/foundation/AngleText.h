/* Angles (radians) as degree text and back. Formats: 0 degrees, 1 degrees and minutes, 2 degrees,
 * minutes and seconds. Range kinds: 0 none, 1 latitude, 2 longitude, 3 direction. Locale kinds: 0 the
 * fixed settings ("."), 1 the user's. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

KORVANEL_BEGIN_DECLS

/* `out` is a record made by StrWCreate. */
KORVANEL_API void _AngleToStr1(StrW* out, double angle, int32_t decimals, char16_t positiveLetter, char16_t negativeLetter, int32_t format, int32_t rangeKind, int32_t localeKind);
/* Signed decimal degrees without a degree sign. */
KORVANEL_API void _AngleToStr2(StrW* out, double angle, int32_t decimals, int32_t rangeKind, int32_t localeKind);
/* Three values: the default decimals of formats 0, 1 and 2; owned by the library. */
KORVANEL_API const int32_t* GetDefAngleDecimals(void);
/* True and *angle (radians) when the whole zero-terminated text is an angle. */
KORVANEL_API bool StrToAngleTry(double* angle, const char16_t* text, char16_t positiveLetter, char16_t negativeLetter, int32_t rangeKind, int32_t localeKind);

KORVANEL_END_DECLS
