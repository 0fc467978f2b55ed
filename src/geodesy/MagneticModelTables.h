// The magnetic-field model's coefficient tables and the prepared sets made from them on first use,
// freed at the library end.
#pragma once

#include <cstdint>

struct SMagneticCoefficient {
    int16_t n, m;
    float g, h;       // nT; h is 0 for m = 0
    float gDot, hDot; // nT per year
};

constexpr int32_t kMagneticCoefficientRows = 90;
extern const SMagneticCoefficient kWMM2000[];
extern const SMagneticCoefficient kWMM2005[];
extern const SMagneticCoefficient kWMM2010[];

// Schmidt-normalised coefficients indexed [m][n] (h terms at [n][m - 1]), their secular variation,
// and the Legendre recursion factors.
struct SMagneticModelSet {
    float c[13][13];
    float cd[13][13];
    float k[13][13];
};

// Library-heap sets of WMM2000, WMM2005 and WMM2010; all null until the field model first runs.
extern SMagneticModelSet* MagneticModelTables[3];

// Frees each set that is made and clears the pointers.
void MagneticModelTablesFree();
