/* Physics: profile polars of foils and sails and the wave-making resistance of a hull. The
 * functions keep no state and may be called from any thread; results are single precision and the
 * same bit for bit on every run. */
#pragma once

#include "korvanel/Export.h"

KORVANEL_BEGIN_DECLS

/* Lift, drag and moment coefficients of a foil profile at the angle of attack `alpha` (radians,
 * -pi..pi). `breakpoints`, when not null, receives three floats: the stall angle s, pi - s and
 * 3.0815928. `reynolds` is accepted and not used. With any other pointer null nothing is written. */
KORVANEL_API void ProfilePolarHydroFoilCalcCoefficients(float* cl, float* cd, float* cm, float* breakpoints,
                                                        float alpha, float camber, float reynolds,
                                                        float aspectRatio, float cd0, float cl90);
/* The same for a sail segment, with the luffing and backwind fractions and four telltale values.
 * `breakpoints`, when not null, receives four floats: the low angle, the stall angle, the reversal
 * angle and 3.0815928. `altMoment` and `oneSided` are one byte each, non-zero for true. */
KORVANEL_API void ProfilePolarSailCalcCoefficients(float* cl, float* cd, float* cm, float* luff, float* backwind,
                                                   float* t1, float* t2, float* t3, float* t4, float* breakpoints,
                                                   float alpha, float camber, float reynolds, float aspectRatio,
                                                   float cd0, float cl90, float lowAngleBlend, uint8_t altMoment,
                                                   uint8_t oneSided);
/* Wave-making resistance along the hull's x axis (negative for forward motion) for the shape
 * coefficient, the reference length in metres (above 0), a scale factor and the water flow along
 * x in m/s (negative when moving forward). 0 when `scale` or |flow| is 0.001 or less. */
KORVANEL_API float CalcWaveMakingResistance(float coefficient, float length, float scale, float flow);

KORVANEL_END_DECLS
