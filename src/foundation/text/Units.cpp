// The unit table and conversions between units.
#include "foundation/text/Units.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "foundation/text/LocaleSettings.h"
#include "foundation/core/MemMgr.h"
#include "foundation/text/NumberText.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace {

// Keeps a heap table of quantities and their units and converts, parses and prints values by
// packed unit codes. A code holds the quantity in its upper 16 bits; below, it has either
// kUnitSIFlag with a prefix index in the low byte or the position in that quantity's unit list. A
// conversion goes from the source unit to the base unit of its quantity and from there to the
// target. CreateUnitTable must run first, as the lookups read this pointer, which is null before
// it and again after DestroyUnitTable.
Quantity* unitTable = nullptr;

struct PrefixDef {
    const char16_t* symbol;
    double factor;
};

// Index 0 is no prefix at all (factor 0); 11 is the bare unit.
constexpr PrefixDef kPrefixes[22] = {
    {u"", 0},       {u"y", 1e-24}, {u"z", 1e-21}, {u"a", 1e-18},  {u"f", 1e-15}, {u"p", 1e-12},
    {u"n", 1e-9},   {u"\u00B5", 1e-6}, {u"m", 1e-3}, {u"c", 1e-2}, {u"d", 1e-1}, {u"", 1},
    {u"da", 1e1},   {u"h", 1e2},   {u"k", 1e3},   {u"M", 1e6},    {u"G", 1e9},   {u"T", 1e12},
    {u"P", 1e15},   {u"E", 1e18},  {u"Z", 1e21},  {u"Y", 1e24}};

double CelsiusToKelvin(double x) { return x + 273.15; }
double KelvinToCelsius(double x) { return x - 273.15; }
// The base unit is the kelvin: 32 °F gives 491.67 * 5/9 = 273.15.
double FahrenheitToKelvin(double x) { return (x + 459.67) * 0.5555555555555556; }
double KelvinToFahrenheit(double x) { return x * 1.8 - 459.67; }

// Middle wind speed of each Beaufort force (m/s).
constexpr double kBeaufortSpeeds[13] = {0.15, 0.95, 2.5,   4.45, 6.75, 9.4, 12.35,
                                        15.55, 19.0, 22.65, 26.5, 30.6, 35.0};
// Upper wind speed of forces 0 to 11 (m/s).
constexpr double kBeaufortLimits[12] = {0.3, 1.6, 3.4, 5.5, 8.0, 10.8, 13.9, 17.2, 20.8, 24.5, 28.5, 32.7};

// Rounds to the nearest whole force, so 3.6 gives the speed of force 4, 6.75. The negated test
// also catches NaN, which must not reach the cast to an index; forces from 12 up share the last
// entry.
double BeaufortToSpeed(double force) {
    double rounded = std::floor(force + 0.5);
    if (!(rounded > 0))
        return kBeaufortSpeeds[0];
    return rounded >= 12 ? kBeaufortSpeeds[12] : kBeaufortSpeeds[int(rounded)];
}

// A limit belongs to the next force: exactly 0.3 is force 1. The middle speeds map back to their
// own force, such as 5 to 9.4 to 5, but other speeds lose their exact value.
double SpeedToBeaufort(double speed) {
    for (int force = 0; force < 12; ++force)
        if (speed < kBeaufortLimits[force])
            return force;
    return 12;
}

// The imperial factors are products of double arithmetic on the inch, kept as their exact doubles.
constexpr double kFoot = 0.30479999999999996;
// Serves torque, energy and power alike, as their base units Nm, J and W per second of work share
// this factor.
constexpr double kLbFt = 1.3558179483314001;
constexpr double kPi = std::numbers::pi;

// A unit that converts by its factor alone.
constexpr UnitDef U(const char16_t* name, double factor) { return {name, nullptr, nullptr, factor}; }

// In this and the following lists the factor is base units per unit. The position of an entry is
// the low part of its unit code, so inserting or reordering entries changes what existing codes
// mean.
constexpr UnitDef kNumberUnits[] = {U(u"-", 1)};
// The year has 365.25 days: 365.25 * 86400 = 31557600 seconds.
constexpr UnitDef kTimeUnits[] = {U(u"min", 60), U(u"h", 3600), U(u"d", 86400), U(u"years", 31557600)};
constexpr UnitDef kFrequencyUnits[] = {U(u"rpm", 1.0 / 60)};
constexpr UnitDef kAngleUnits[] = {U(u"deg", kPi / 180), U(u"arcmin", kPi / 10800),
                                   U(u"arcsec", kPi / 648000)};
constexpr UnitDef kAngularSpeedUnits[] = {U(u"deg/s", kPi / 180), U(u"deg/min", kPi / 10800)};
constexpr UnitDef kLengthUnits[] = {U(u"mil", 2.54e-5),
                                    U(u"in", 0.0254),
                                    U(u"ft", kFoot),
                                    U(u"yd", 0.9143999999999999),
                                    U(u"fath", 1.8287999999999998),
                                    U(u"mile", 1609.3439999999998),
                                    U(u"nmile", 1852)};
constexpr UnitDef kAreaUnits[] = {U(u"ha", 10000),
                                  U(u"sq in", 0.00064516),
                                  U(u"sq ft", 0.09290303999999998),
                                  U(u"sq yd", 0.8361273599999998),
                                  U(u"sq mi", 2589988.1103359996),
                                  U(u"acre", 4046.8726098742513)};
constexpr UnitDef kVolumeUnits[] = {U(u"ml", 1e-6),
                                    U(u"cl", 1e-5),
                                    U(u"dl", 1e-4),
                                    U(u"l", 0.001),
                                    U(u"cu in", 1.6387064e-5),
                                    U(u"cu ft", 0.02831684659199999),
                                    U(u"cu yd", 0.7645548579839997),
                                    U(u"fl oz", 2.9573529562499998e-5),
                                    U(u"gi", 0.00011829411824999999),
                                    U(u"cp", 0.00023658823649999998),
                                    U(u"pt", 0.00047317647299999996),
                                    U(u"qt", 0.0009463529459999999),
                                    U(u"gal", 0.0037854117839999997)};
// "bft" goes by a table and not by a factor; its factor 1 is not used, since ConvertUnit prefers
// the functions.
constexpr UnitDef kSpeedUnits[] = {U(u"km/h", 1 / 3.6),     U(u"in/s", 0.0254),
                                   U(u"ft/s", kFoot),       U(u"mph", 0.44703999999999994),
                                   U(u"kn", 1852.0 / 3600), {u"bft", BeaufortToSpeed, SpeedToBeaufort, 1}};
constexpr UnitDef kAccelerationUnits[] = {U(u"in/s\u00B2", 0.0254), U(u"ft/s\u00B2", kFoot)};
// The base is the gram and not the kilogram, because "kg" is formed as prefix "k" plus "g". A
// tonne is therefore 1e6.
constexpr UnitDef kMassUnits[] = {U(u"t", 1e6), U(u"oz", 28.349523125), U(u"lb", 453.59237),
                                  U(u"short ton", 907184.74), U(u"long ton", 1016046.9088000001)};
constexpr UnitDef kForceUnits[] = {U(u"lbf", 4.4482216152605)};
constexpr UnitDef kTorqueUnits[] = {U(u"lb-ft", kLbFt)};
constexpr UnitDef kPressureUnits[] = {U(u"mbar", 100),   U(u"cbar", 1000),    U(u"dbar", 10000),
                                      U(u"bar", 100000), U(u"mmHg", 133.322), U(u"inHg", 3386.3788),
                                      U(u"psi", 6894.76)};
constexpr UnitDef kEnergyUnits[] = {U(u"kWh", 3600000), U(u"cal", 4.1868), U(u"kcal", 4186.8),
                                    U(u"ft-lb", kLbFt)};
constexpr UnitDef kPowerUnits[] = {U(u"ft-lb/s", kLbFt), U(u"ft-lb/min", kLbFt / 60)};
// These scales have a shifted zero point, which a factor cannot express, so both directions need a
// function.
constexpr UnitDef kTemperatureUnits[] = {{u"\u00B0C", CelsiusToKelvin, KelvinToCelsius, 1},
                                         {u"\u00B0F", FahrenheitToKelvin, KelvinToFahrenheit, 1}};

// Compile-time form of a table row. The power tells how often a prefix factor applies: 2 for
// areas, 3 for volumes, 1 otherwise.
struct QuantitySource {
    const char16_t* symbol;
    int32_t power;
    const UnitDef* units;
    int32_t unitCount;
};

// Takes the count from the array type, so it cannot differ from the list. Quantities without
// listed units are written out by hand, since there is no array to pass.
template <size_t N>
constexpr QuantitySource Q(const char16_t* symbol, int32_t power, const UnitDef (&units)[N]) {
    return {symbol, power, units, int32_t(N)};
}

// The row number is the quantity number in the upper half of a unit code. kQuantityHz and
// kQuantityRadPerSecond below must follow any change of the order.
constexpr QuantitySource kQuantities[] = {
    Q(u"", 1, kNumberUnits),
    Q(u"s", 1, kTimeUnits),
    Q(u"Hz", 1, kFrequencyUnits),
    Q(u"rad", 1, kAngleUnits),
    Q(u"rad/s", 1, kAngularSpeedUnits),
    {u"rad/s\u00B2", 1, nullptr, 0},
    Q(u"m", 1, kLengthUnits),
    Q(u"m\u00B2", 2, kAreaUnits),
    Q(u"m\u00B3", 3, kVolumeUnits),
    Q(u"m/s", 1, kSpeedUnits),
    Q(u"m/s\u00B2", 1, kAccelerationUnits),
    Q(u"g", 1, kMassUnits),
    Q(u"N", 1, kForceUnits),
    Q(u"Nm", 1, kTorqueUnits),
    Q(u"Pa", 1, kPressureUnits),
    Q(u"J", 1, kEnergyUnits),
    Q(u"W", 1, kPowerUnits),
    Q(u"K", 1, kTemperatureUnits),
    {u"A", 1, nullptr, 0},
    {u"V", 1, nullptr, 0},
    {u"Ohm", 1, nullptr, 0},
};
// CreateUnitTable reads kQuantityCount rows from this array, so both must agree.
static_assert(sizeof kQuantities / sizeof kQuantities[0] == kQuantityCount);

constexpr int32_t kQuantityHz = 2;
constexpr int32_t kQuantityRadPerSecond = 4;

// Frees the unit lists before the table that points to them. The null check covers a start that
// failed before the table was published, and clearing the pointer makes a second call do nothing.
void DestroyUnitTable() {
    if (!unitTable)
        return;
    for (int32_t i = 0; i < kQuantityCount; ++i)
        MemMgrHeapFree(unitTable[i].units);
    MemMgrHeapFree(unitTable);
    unitTable = nullptr;
}

int32_t QuantityOf(UnitCode unit) { return int32_t(unit >> 16); }
bool IsSI(UnitCode unit) { return (unit & kUnitSIFlag) != 0; }

// Does not check the quantity number; the code must be valid, which UnitCodeValid can tell
// beforehand.
const Quantity& QuantityRecord(UnitCode unit) {
    assert(unitTable && "unit table used outside the started library");
    return unitTable[QuantityOf(unit)];
}

// Returns null for SI codes, whose low part is a prefix and not a list index. Callers use that
// null to tell the two kinds apart.
const UnitDef* ListedUnit(UnitCode unit) {
    if (IsSI(unit))
        return nullptr;
    const Quantity& quantity = QuantityRecord(unit);
    uint32_t index = unit & 0xFFFF;
    assert(int32_t(index) < quantity.unitCount && "unit index out of range");
    return &quantity.units[index];
}

// Looks at toBase alone, so a unit must have either both functions or neither.
bool HasFunctions(UnitCode unit) {
    const UnitDef* def = ListedUnit(unit);
    return def && def->toBase;
}

// Base units per unit.
double UnitFactor(UnitCode unit) {
    if (const UnitDef* def = ListedUnit(unit))
        return def->factor;
    // The prefix belongs to the length and is raised with it: for "km²" 1000 is multiplied once
    // more to 1e6, for "mm³" 1e-3 becomes 1e-9.
    double prefix = kPrefixes[unit & 0xFF].factor;
    double factor = prefix;
    for (int32_t i = 1; i < QuantityRecord(unit).power; ++i)
        factor *= prefix;
    return factor;
}

// Value is the stored type, Compute the type of the arithmetic. Running from the last element to
// the first allows dest to be source itself or to overlap it from a higher address. Quantities
// that do not match throw before an element is written.
template <typename Value, typename Compute>
void ConvertArray(const Value* source, Value* dest, int32_t count, UnitCode from, UnitCode to) {
    if (!HasFunctions(from) && !HasFunctions(to)) {
        // One factor serves the whole array: from "ft" to "in" it is 0.3048 * 1 / 0.0254, about
        // 12.
        Compute factor = Compute(UnitFactor(from)) * Compute(GetQuantityFactor(from, to)) *
                         (Compute(1) / Compute(UnitFactor(to)));
        for (int32_t i = count - 1; i >= 0; --i)
            dest[i] = Value(Compute(source[i]) * factor);
        return;
    }
    // Functions such as the temperature shifts are not plain factors, so each element takes the
    // full way through ConvertUnit.
    for (int32_t i = count - 1; i >= 0; --i)
        dest[i] = Value(ConvertUnit(double(source[i]), from, to));
}

bool Equals(const char16_t* a, const char16_t* b) { return StrWCompareUnits(a, b) == 0; }

// Returns the text after the prefix, or null. The empty prefix returns the text itself, which is
// how StrToUnitTry finds units without a prefix.
const char16_t* StartsWith(const char16_t* text, const char16_t* prefix) {
    for (; *prefix; ++prefix, ++text)
        if (*text != *prefix)
            return nullptr;
    return text;
}

} // namespace

void CreateUnitTable() {
    LibFinalizerAdd(DestroyUnitTable);
    auto* table = MemMgrAllocArray<Quantity>(kQuantityCount);
    // Every row gets a null list and count 0 before the table is published, so that the finalizer
    // can walk it even if a later allocation throws.
    for (int32_t i = 0; i < kQuantityCount; ++i)
        table[i] = {kQuantities[i].symbol, kQuantities[i].power, 0, nullptr};
    unitTable = table; // from here on the finalizer frees what has been built
    for (int32_t i = 0; i < kQuantityCount; ++i) {
        const QuantitySource& source = kQuantities[i];
        if (source.unitCount == 0)
            continue;
        table[i].units = MemMgrAllocArray<UnitDef>(size_t(source.unitCount));
        for (int32_t k = 0; k < source.unitCount; ++k)
            table[i].units[k] = source.units[k];
        // The count is set after the entries have been copied, so it does not cover unfilled ones.
        table[i].unitCount = source.unitCount;
    }
}

// The table stays owned by this module; the pointer ends with DestroyUnitTable.
const Quantity* GetUnitTable() { return unitTable; }

double GetQuantityFactor(UnitCode from, UnitCode to) {
    int32_t a = QuantityOf(from), b = QuantityOf(to);
    if (a == b)
        return 1;
    // The one pair of different quantities that converts, since one turn is 2 pi rad: 60 rpm are 1
    // Hz and so about 6.283 rad/s.
    if (a == kQuantityHz && b == kQuantityRadPerSecond)
        return 2 * kPi;
    if (a == kQuantityRadPerSecond && b == kQuantityHz)
        return 1 / (2 * kPi);
    throw CException(u"GetQuantityFactor: quantities do not match");
}

double ConvertUnit(double value, UnitCode from, UnitCode to) {
    // Comes first so that a mismatch throws before any value is computed.
    double q = GetQuantityFactor(from, to);
    const UnitDef* fromDef = ListedUnit(from);
    const UnitDef* toDef = ListedUnit(to);
    // Each side uses its function if it has one, else its factor. From 68 °F to °C: 527.67 * 5/9 =
    // 293.15 K, minus 273.15 gives 20.
    double base = fromDef && fromDef->toBase ? fromDef->toBase(value) : value * UnitFactor(from);
    if (toDef && toDef->fromBase)
        return toDef->fromBase(base * q);
    return base * q * (1 / UnitFactor(to));
}

void ConvertUnitsD(const double* source, double* dest, int32_t count, UnitCode from, UnitCode to) {
    ConvertArray<double, double>(source, dest, count, from, to);
}

// The factor path computes in long double and rounds to float only on storing. Units with
// functions go through double.
void ConvertUnitsF(const float* source, float* dest, int32_t count, UnitCode from, UnitCode to) {
    ConvertArray<float, long double>(source, dest, count, from, to);
}

bool UnitCodeValid(UnitCode unit) {
    assert(unitTable && "unit table used outside the started library");
    // Must come first, as the number is used as a table index below.
    if (QuantityOf(unit) >= kQuantityCount)
        return false;
    if (IsSI(unit))
        return (unit & 0xFF) < sizeof kPrefixes / sizeof kPrefixes[0];
    return int32_t(unit & 0xFFFF) < unitTable[QuantityOf(unit)].unitCount;
}

// The operation name opens the message, so the exception shows which caller was given the code.
void UnitCodeCheck(UnitCode unit, const char16_t* operation) {
    if (!UnitCodeValid(unit))
        throw CException(StrW(operation) + u": unknown unit code $" + IntToHexStr(unit, 8));
}

bool StrToUnitTry(const char16_t* text, UnitCode& unit) {
    assert(unitTable && "unit table used outside the started library");
    // SI names are tried before the listed ones, with every prefix, since one start can fit
    // several: "dam" fails as "d" + "am" and matches as "da" + "m".
    for (int32_t prefix = 1; prefix <= 21; ++prefix) {
        const char16_t* rest = StartsWith(text, kPrefixes[prefix].symbol);
        if (!rest)
            continue;
        // Stops at 1 because quantity 0 has an empty symbol. With it, "m" would be read as prefix
        // "m" on a plain number, before the bare unit at prefix 11 finds the metre.
        for (int32_t q = kQuantityCount - 1; q >= 1; --q) {
            if (Equals(rest, unitTable[q].symbol)) {
                unit = UnitCode(q) << 16 | kUnitSIFlag | UnitCode(prefix);
                return true;
            }
        }
    }
    // Names such as "min" or "ft" get here because what follows their possible prefix, "in" or
    // "t", is no SI symbol. Quantity 0 is included for its "-". On failure unit is left as it was.
    for (int32_t q = 0; q < kQuantityCount; ++q) {
        for (int32_t k = unitTable[q].unitCount - 1; k >= 0; --k) {
            if (Equals(text, unitTable[q].units[k].name)) {
                unit = UnitCode(q) << 16 | UnitCode(k);
                return true;
            }
        }
    }
    return false;
}

UnitCode StrToUnit(const char16_t* text) {
    UnitCode unit;
    if (!StrToUnitTry(text, unit))
        throw CException(StrW(u"StrToUnit: unknown unit '") + text + u"'");
    return unit;
}

StrW UnitToStr(UnitCode unit) {
    if (const UnitDef* def = ListedUnit(unit))
        return StrW(def->name);
    // The reverse of StrToUnitTry: quantity 6 with prefix 14 gives "k" + "m".
    return StrW(kPrefixes[unit & 0xFF].symbol) + QuantityRecord(unit).symbol;
}

// Here decimals applies to the converted value: 1500 from metres to kilometres is formatted as
// 1.5, followed by a blank and "km".
StrW GetDisplayValue(double value, int32_t decimals, UnitCode from, UnitCode to) {
    StrW text = FloatToStrDecimals(0, decimals, kLocaleUser, ConvertUnit(value, from, to));
    text += u' ';
    text += UnitToStr(to);
    return text;
}

UnitCode FormatDistance(double metres, UnitCode displayUnit, UnitCode smallUnit, StrW& valueText, StrW& unitText) {
    double v = ConvertUnit(metres, kUnitMetre, displayUnit);
    UnitCode used = displayUnit;
    // The limits lie half a step below 100, 10 and 1, so that rounding cannot add a digit: 9.997
    // would become 10.00 with two decimals and is therefore shown with one, as 10.0.
    if (v >= 99.95) {
        valueText = FloatToStrDecimals(6, 0, kLocaleUser, v);
    } else if (v >= 9.995) {
        valueText = FloatToStrDecimals(5, 1, kLocaleUser, v);
    } else if (v >= 0.9995) {
        valueText = FloatToStrDecimals(4, 2, kLocaleUser, v);
    } else if (displayUnit == kUnitKilometre && smallUnit == kUnitMetre) {
        // Below about 1 km the distance is shown in metres, which is the unit of the input, so no
        // conversion is needed.
        valueText = FloatToStrDecimals(6, 0, kLocaleUser, metres);
        used = smallUnit;
    } else if (v < 0.09995) {
        // For other unit pairs the switch comes later, below about 0.1: 100 m are 0.062 miles and
        // appear as 328 ft.
        valueText = FloatToStrDecimals(6, 0, kLocaleUser, ConvertUnit(metres, kUnitMetre, smallUnit));
        used = smallUnit;
    } else {
        // The range from about 0.1 to 1 stays in the display unit with three decimals, such as
        // 0.500 miles.
        valueText = FloatToStrDecimals(3, 3, kLocaleUser, v);
    }
    // The text must name the unit really used, which may be smallUnit; the same code is returned
    // to the caller.
    unitText = UnitToStr(used);
    return used;
}
