// Exports: angle text.
#include "korvanel/foundation/AngleText.h"

#include "foundation/core/NullArgs.h"
#include "foundation/text/AngleText.h"
#include "foundation/text/StrW.h"

void _AngleToStr1(StrW* out, double angle, int32_t decimals, char16_t positiveLetter, char16_t negativeLetter,
                  int32_t format, int32_t rangeKind, int32_t localeKind) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = GeoToStr(decimals, positiveLetter, negativeLetter, format, rangeKind, localeKind, angle);
}

void _AngleToStr2(StrW* out, double angle, int32_t decimals, int32_t rangeKind, int32_t localeKind) {
    if (!StrWIsLibraryRecord(out))
        return;
    *out = AngleToStrSigned(angle, decimals, rangeKind, localeKind);
}

const int32_t* GetDefAngleDecimals() { return DefaultAngleDecimals(); }

bool StrToAngleTry(double* angle, const char16_t* text, char16_t positiveLetter, char16_t negativeLetter,
                   int32_t rangeKind, int32_t localeKind) {
    if (AnyNull(angle, text))
        return false;
    return StrToAngleTry(*angle, text, positiveLetter, negativeLetter, rangeKind, localeKind);
}
