// Exports: unit conversion, names and display text. Unit codes from a host are checked here: the
// engine's own callers pass valid ones and the table is indexed without a check.
#include "korvanel/foundation/Units.h"

#include "foundation/core/NullArgs.h"
#include "foundation/text/StrW.h"
#include "foundation/text/Units.h"

namespace {

// Hands back no result, so its callers go straight on to the table; stopping a bad code is left to
// UnitCodeCheck. The operation text tells that check which export was called.
void CheckUnits(UnitCode from, UnitCode to, const char16_t* operation) {
    UnitCodeCheck(from, operation);
    UnitCodeCheck(to, operation);
}

} // namespace

double UnitConvert(double value, uint32_t fromUnit, uint32_t toUnit) {
    CheckUnits(fromUnit, toUnit, u"UnitConvert");
    return ConvertUnit(value, fromUnit, toUnit);
}

void UnitConvertD(const double* source, double* dest, int32_t count, uint32_t fromUnit, uint32_t toUnit) {
    // One check covers the whole array, before the first element is converted.
    CheckUnits(fromUnit, toUnit, u"UnitConvertD");
    ConvertUnitsD(source, dest, count, fromUnit, toUnit);
}

void UnitConvertF(const float* source, float* dest, int32_t count, uint32_t fromUnit, uint32_t toUnit) {
    CheckUnits(fromUnit, toUnit, u"UnitConvertF");
    ConvertUnitsF(source, dest, count, fromUnit, toUnit);
}

uint32_t StrToUnit(const StrW* text) {
    if (AnyNull(text))
        return 0;
    // Passing the characters picks the engine's overload; passing the record pointer would call
    // this function again without end.
    return StrToUnit(text->chars);
}

void _UnitToStr(StrW* out, uint32_t unit) {
    // The unit is checked before the output record, so a bad code is noticed even when there is
    // nowhere to write the text.
    UnitCodeCheck(unit, u"UnitToStr");
    if (!StrWIsLibraryRecord(out))
        return;
    *out = UnitToStr(unit);
}

void GetDisplayValue(StrW* out, double value, int32_t decimals, uint32_t fromUnit, uint32_t toUnit) {
    CheckUnits(fromUnit, toUnit, u"GetDisplayValue");
    if (!StrWIsLibraryRecord(out))
        return;
    *out = GetDisplayValue(value, decimals, fromUnit, toUnit);
}

uint32_t FormatDistance(double metres, uint32_t displayUnit, uint32_t smallUnit, StrW* valueText, StrW* unitText) {
    CheckUnits(displayUnit, smallUnit, u"FormatDistance");
    // Both records must pass before either is written, so a refused call returns 0 and leaves both
    // texts as they were.
    if (!StrWIsLibraryRecord(valueText) || !StrWIsLibraryRecord(unitText))
        return 0;
    return FormatDistance(metres, displayUnit, smallUnit, *valueText, *unitText);
}
