// Exports: unit conversion, names and display text.
#include "korvanel/foundation/Units.h"

#include "foundation/text/StrW.h"
#include "foundation/text/Units.h"

double UnitConvert(double value, uint32_t fromUnit, uint32_t toUnit) { return ConvertUnit(value, fromUnit, toUnit); }

void UnitConvertD(const double* source, double* dest, int32_t count, uint32_t fromUnit, uint32_t toUnit) {
    ConvertUnitsD(source, dest, count, fromUnit, toUnit);
}

void UnitConvertF(const float* source, float* dest, int32_t count, uint32_t fromUnit, uint32_t toUnit) {
    ConvertUnitsF(source, dest, count, fromUnit, toUnit);
}

uint32_t StrToUnit(const StrW* text) { return StrToUnit(text->chars); }

void _UnitToStr(StrW* out, uint32_t unit) { *out = UnitToStr(unit); }

void GetDisplayValue(StrW* out, double value, int32_t decimals, uint32_t fromUnit, uint32_t toUnit) {
    *out = GetDisplayValue(value, decimals, fromUnit, toUnit);
}

uint32_t FormatDistance(double metres, uint32_t displayUnit, uint32_t smallUnit, StrW* valueText, StrW* unitText) {
    return FormatDistance(metres, displayUnit, smallUnit, *valueText, *unitText);
}
