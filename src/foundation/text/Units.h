// Physical units: the table of 21 quantities with SI prefixes, conversion, names and display text.
#pragma once

#include "foundation/text/StrW.h"

#include <cstdint>

// Unit code: bits 16..31 the quantity index (0..20); bit 15 set: an SI unit whose bits 0..7 give the
// prefix index (1..21, 11 = none); bit 15 clear: bits 0..15 index the quantity's other units.
using UnitCode = uint32_t;

inline constexpr int32_t kQuantityCount = 21;
inline constexpr UnitCode kUnitSIFlag = 0x8000;
inline constexpr int32_t kPrefixNone = 11;
inline constexpr UnitCode kUnitMetre = 0x0006800B;
inline constexpr UnitCode kUnitKilometre = 0x0006800E;
inline constexpr UnitCode kUnitNauticalMile = 0x00060006;

using UnitFunction = double (*)(double);

struct UnitDef {
    const char16_t* name;
    UnitFunction toBase;   // null: the factor applies
    UnitFunction fromBase; // null: the factor applies
    double factor;         // base units per unit
};

struct Quantity {
    const char16_t* symbol; // the SI base unit ("" for a plain number)
    int32_t power;          // to which a prefix applies: 2 for area, 3 for volume, else 1
    int32_t unitCount;
    UnitDef* units;         // on the library heap, owned by the table
};

// Library start step: registers the finalizer, then builds the table.
void CreateUnitTable();
// The table of kQuantityCount records; null outside the started library.
const Quantity* GetUnitTable();

// 1 within a quantity, 2π from Hz to rad/s and back 1/(2π); else throws CException
// "GetQuantityFactor: quantities do not match".
double GetQuantityFactor(UnitCode from, UnitCode to);
double ConvertUnit(double value, UnitCode from, UnitCode to);
// Source and destination may be the same array; elements are processed from the last.
void ConvertUnitsD(const double* source, double* dest, int32_t count, UnitCode from, UnitCode to);
void ConvertUnitsF(const float* source, float* dest, int32_t count, UnitCode from, UnitCode to);

// A quantity in the table and, for an SI unit, a prefix index 0 to 21 or, for a listed unit, an index
// within the quantity's list. The operations below take valid codes; the exports check first.
bool UnitCodeValid(UnitCode unit);
// Throws CException "<operation>: unknown unit code $<eight hex digits>" for an invalid code.
void UnitCodeCheck(UnitCode unit, const char16_t* operation);

bool StrToUnitTry(const char16_t* text, UnitCode& unit);
// Throws CException "StrToUnit: unknown unit '<text>'".
UnitCode StrToUnit(const char16_t* text);
StrW UnitToStr(UnitCode unit);
// The converted value with the user's separator, a blank and the unit's name.
StrW GetDisplayValue(double value, int32_t decimals, UnitCode from, UnitCode to);
// Chooses decimals and, for short distances, the small unit; returns the unit used.
UnitCode FormatDistance(double metres, UnitCode displayUnit, UnitCode smallUnit, StrW& valueText, StrW& unitText);
