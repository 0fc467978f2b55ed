// Exports: dates and calendar names.
#include "korvanel/foundation/Dates.h"

#include "foundation/DateTime.h"
#include "foundation/LocaleSettings.h"
#include "foundation/StrW.h"

double CalcDate(double timeOfDay, double reference) { return CalcDateNear(timeOfDay, reference); }

void _DayToStr(StrW* out, int32_t weekday) { *out = DayToStr(weekday, LocaleNamesLanguage(), false); }

void _DayToStrShort(StrW* out, int32_t weekday) { *out = DayToStr(weekday, LocaleNamesLanguage(), true); }

void _MonthToStr(StrW* out, int32_t month) { *out = MonthToStr(month, LocaleNamesLanguage(), false); }

void _MonthToStrShort(StrW* out, int32_t month) { *out = MonthToStr(month, LocaleNamesLanguage(), true); }

int32_t GetDateOrder(const StrW* format) { return GetDateOrder(format->chars, format->length); }
