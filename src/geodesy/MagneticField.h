// The World Magnetic Model's spherical-harmonic synthesis, in single precision as the published
// model software computes it (NOAA/NGA WMM technical reports 2000, 2005, 2010; geomag routine).
#pragma once

#include "geodesy/MagneticModelTables.h"

// The prepared set for a date (days since 1899-12-30) and the years since its epoch; null when the
// set cannot be allocated.
SMagneticModelSet* GeoMagneticModelForDate(double date, float* years);
SMagneticModelSet* GeoMagneticModelPrepare(const SMagneticCoefficient* table, SMagneticModelSet* set);
// (north, east, radial outward) in tesla at geocentric colatitude theta and longitude lambda.
void GeoMagneticSynthesis(const SMagneticModelSet* set, float out[3], float cosTheta, float sinTheta, float sinLambda,
                          float cosLambda, float radius, float years);
// (north, east, up) to the engine's global frame; out may be in.
void GeoMagneticToGlobal(const float in[3], float out[3], float cosTheta, float sinTheta, float sinLambda,
                         float cosLambda);
