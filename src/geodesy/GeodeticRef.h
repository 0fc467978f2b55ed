// Geodetic references and the conversions between geographic, global and horizontal coordinates
// and between datums.
#pragma once

#include "korvanel/Geodesy.h"

#include <cstdint>

// Derived constants of a reference, by kind (indices into GeodeticRef::derived).
constexpr int kDerivedCosLat1 = 0;   // equidistant cylindrical
constexpr int kDerivedM0 = 0;        // transverse Mercator
constexpr int kDerivedLambertN = 0;  // Lambert: n, F, rho0
constexpr int kDerivedLambertF = 1;
constexpr int kDerivedLambertRho0 = 2;
constexpr int kDerivedChi1 = 0;      // oblique stereographic: chi1, sin chi1, cos chi1, m1
constexpr int kDerivedSinChi1 = 1;
constexpr int kDerivedCosChi1 = 2;
constexpr int kDerivedM1 = 3;
constexpr int kDerivedPolarScale = 0; // polar stereographic; the pole sign is an int32 in slot 1

int32_t GeodeticRefPoleSign(const GeodeticRef& ref);
const SDouble4x4& GeodeticRefHorToGlb(const GeodeticRef& ref);
const SDouble4x4& GeodeticRefGlbToHor(const GeodeticRef& ref);

// Rows north, east, up and the origin's global position.
void GeodeticMatrixHorToGlb(const SDouble3* origin, const SGeodeticEllipsoid* ellipsoid, SDouble4x4* out);
// 0 when a projection reference may be used for a calibration, else the first failing check's code.
void GeodeticRefValidate(const GeodeticRef* ref, int32_t* error);
// The parameters a projection's initialiser stores, in its argument order (the order the grid files
// write them); RD and other kinds have none. Returns how many.
int32_t GeodeticRefProjectionParams(const GeodeticRef& ref, double out[4]);
// "Mercator", "RD", ...; "Invalid" outside 0 to 8.
const char16_t* GeodeticProjectionName(int32_t projection);
