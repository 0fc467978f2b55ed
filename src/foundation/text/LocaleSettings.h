// The two locale settings records: fixed (kind 0) and the user's (kind 1), with names in eight languages.
#pragma once

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"

#include <cstdint>

inline constexpr int32_t kLocaleFixed = 0;
inline constexpr int32_t kLocaleUser = 1;
inline constexpr int32_t kLocaleLanguageCount = 8; // language ids 1 (English) to 8 (Swedish)

class LocaleSettings : public CObject {
public:
    char16_t decimalSeparator[4]; // at most 3 units, zero-terminated
    char16_t listSeparator[4];
    // [row][language id]; row 0 and column 0 stay empty.
    StrW shortMonthNames[13][9]; // row = month 1 to 12
    StrW longMonthNames[13][9];
    StrW shortDayNames[8][9]; // row = weekday 1 (Sunday) to 7 (Saturday)
    StrW longDayNames[8][9];

    // The fixed record: ".", "," and the English names in every column.
    LocaleSettings();
};

// Library start step: registers the finalizer, then builds the user record and the fixed record.
void CreateLocaleSettings();
// Throws CException "GetLocaleSettings: unhandled case" for a kind other than 0 or 1.
const LocaleSettings& GetLocaleSettings(int32_t kind);
// The decimal separator text of a kind (throws as GetLocaleSettings).
const char16_t* LocaleDecimalSeparator(int32_t kind);

// Names in a language: weekday 1 (Sunday) to 7, month 1 to 12; index 0 gives an empty text and an
// index beyond the table an empty text too. Out-of-range languages give English.
StrW DayToStr(int32_t weekday, int32_t language, bool shortName);
StrW MonthToStr(int32_t month, int32_t language, bool shortName);
