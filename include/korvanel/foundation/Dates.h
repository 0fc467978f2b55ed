/* Dates (days since 1899-12-30 as a double) and calendar names. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

/* A moment as days since 1899-12-30, the time of day as the fraction. */
typedef double DateTime;

KORVANEL_BEGIN_DECLS

/* The day d for which d + timeOfDay lies within half a day of the reference moment. */
KORVANEL_API double CalcDate(double timeOfDay, double reference);
/* Names in the current language into `out` (made by StrWCreate): weekday 1 (Sunday) to 7, month 1 to
 * 12; any other index gives an empty text. */
KORVANEL_API void _DayToStr(StrW* out, int32_t weekday);
KORVANEL_API void _DayToStrShort(StrW* out, int32_t weekday);
KORVANEL_API void _MonthToStr(StrW* out, int32_t month);
KORVANEL_API void _MonthToStrShort(StrW* out, int32_t month);
/* 1 month first, 2 day first, 3 year first, 0 when the format names none. */
KORVANEL_API int32_t GetDateOrder(const StrW* format);

KORVANEL_END_DECLS
