/* Physical units: conversion, names and display text. A unit code holds the quantity in bits 16 to 31;
 * bit 15 marks an SI unit with its prefix index in bits 0 to 7 (11 = none), otherwise bits 0 to 15
 * index the quantity's other units. The metre is 0x0006800B, the nautical mile 0x00060006. */
#pragma once

#include "korvanel/Export.h"
#include "korvanel/foundation/Strings.h"

KORVANEL_BEGIN_DECLS

/* A unit code outside the table (a quantity above 20, a prefix index above 21, a unit index beyond
 * the quantity's list) throws "<function>: unknown unit code $<code in hexadecimal>". */

/* Units of different quantities (other than Hz and rad/s) throw "GetQuantityFactor: quantities do
 * not match". */
KORVANEL_API double UnitConvert(double value, uint32_t fromUnit, uint32_t toUnit);
/* Source and destination may be the same array. */
KORVANEL_API void UnitConvertD(const double* source, double* dest, int32_t count, uint32_t fromUnit, uint32_t toUnit);
KORVANEL_API void UnitConvertF(const float* source, float* dest, int32_t count, uint32_t fromUnit, uint32_t toUnit);
/* Exact, case-sensitive names ("km", "nmile", "sq ft"); an unknown name throws
 * "StrToUnit: unknown unit '<name>'". */
KORVANEL_API uint32_t StrToUnit(const StrW* text);
/* Outputs are records made by StrWCreate. */
KORVANEL_API void _UnitToStr(StrW* out, uint32_t unit);
KORVANEL_API void GetDisplayValue(StrW* out, double value, int32_t decimals, uint32_t fromUnit, uint32_t toUnit);
/* Returns the unit used: the display unit, or the small unit for short distances. */
KORVANEL_API uint32_t FormatDistance(double metres, uint32_t displayUnit, uint32_t smallUnit, StrW* valueText, StrW* unitText);

KORVANEL_END_DECLS
