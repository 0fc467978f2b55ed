// Exports: dates and calendar names.
#include "korvanel/foundation/Dates.h"

#include "foundation/core/NullArgs.h"
#include "foundation/text/DateTime.h"
#include "foundation/core/Languages.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/text/StrW.h"

double CalcDate(double timeOfDay, double reference) { return CalcDateNear(timeOfDay, reference); }

void _DayToStr(StrW* out, int32_t weekday) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = DayToStr(weekday, GetCurrentLanguage(), false);
}

void _DayToStrShort(StrW* out, int32_t weekday) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = DayToStr(weekday, GetCurrentLanguage(), true);
}

void _MonthToStr(StrW* out, int32_t month) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = MonthToStr(month, GetCurrentLanguage(), false);
}

void _MonthToStrShort(StrW* out, int32_t month) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = MonthToStr(month, GetCurrentLanguage(), true);
}

int32_t GetDateOrder(const StrW* format) {
    if (AnyNull(format))
        return 0;
    return GetDateOrder(format->chars, format->length);
}
