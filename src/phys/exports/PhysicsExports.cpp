// Exports: profile polars and wave-making resistance.
#include "korvanel/Physics.h"

#include "foundation/core/NullArgs.h"
#include "phys/ProfilePolars.h"
#include "phys/WaveResistance.h"

// Plain-argument entry points over the foil polar, the sail polar and the wave-making resistance,
// which are computed elsewhere. The polar functions pack their arguments into a parameter list,
// then copy the result out through the caller's pointers. The unnamed float between camber and
// aspectRatio is ignored.
void ProfilePolarHydroFoilCalcCoefficients(float* cl, float* cd, float* cm, float* breakpoints, float alpha,
                                           float camber, float, float aspectRatio, float cd0, float cl90) {
    if (AnyNull(cl, cd, cm))
        return;
    SFoilPolar polar = ProfilePolarFoil({alpha, camber, aspectRatio, cd0, cl90});
    *cl = polar.cl;
    *cd = polar.cd;
    *cm = polar.cm;
    if (breakpoints)
        for (int i = 0; i < 3; ++i)
            breakpoints[i] = polar.breakpoints[i];
}

void ProfilePolarSailCalcCoefficients(float* cl, float* cd, float* cm, float* luff, float* backwind, float* t1,
                                      float* t2, float* t3, float* t4, float* breakpoints, float alpha, float camber,
                                      float, float aspectRatio, float cd0, float cl90, float lowAngleBlend,
                                      uint8_t altMoment, uint8_t oneSided) {
    // One missing output makes the call return with no output written; breakpoints is not in this
    // test because it may be null.
    if (AnyNull(cl, cd, cm, luff, backwind, t1, t2, t3, t4))
        return;
    // The byte flags count as set for any nonzero value.
    SSailPolar polar =
        ProfilePolarSail({alpha, camber, aspectRatio, cd0, cl90}, lowAngleBlend, altMoment != 0, oneSided != 0);
    *cl = polar.cl;
    *cd = polar.cd;
    *cm = polar.cm;
    *luff = polar.luff;
    *backwind = polar.backwind;
    *t1 = polar.telltales[0];
    *t2 = polar.telltales[1];
    *t3 = polar.telltales[2];
    *t4 = polar.telltales[3];
    // A sail has four breakpoints where the foil has three, so the caller's array must hold four
    // floats.
    if (breakpoints)
        for (int i = 0; i < 4; ++i)
            breakpoints[i] = polar.breakpoints[i];
}

float CalcWaveMakingResistance(float coefficient, float length, float scale, float flow) {
    return WaveMakingResistance(coefficient, length, scale, flow);
}
