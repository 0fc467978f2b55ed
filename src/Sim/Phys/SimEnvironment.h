// Environment queries and force helpers: the standard atmosphere and the scene's scaled version of
// it, air viscosity, sea temperature with depth, the apparent wind and water flow at a point of a
// moving frame, six-value force records, a rate limiter and the index of a 1024-entry periodic table.
#pragma once

#include "Sim/Frame/SimCollision.h"
#include "Sim/Frame/SimLinks.h"
#include "Sim/Scene/SimStep.h"

#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimWindShadow;

// Metres: the top of the standard atmosphere's seventh layer, a geopotential height (86 km above
// the sea as a geometric height). Values above it are those at it.
inline constexpr float kAtmosphereTop = 84852.0f;

// U.S. Standard Atmosphere 1976 (NOAA/NASA/USAF, 1976), its seven layers up to kAtmosphereTop with
// the height taken as geopotential: temperature in K, pressure in Pa. Single precision.
void SimStandardAtmosphere(float height, float& temperature, float& pressure);
// The standard values scaled by the scene's sea-level factors, blended back to the standard ones
// at 11000 m.
void SimAtmosphereAtHeight(float& pressure, float& temperature, float height, float pressureFactor,
                           float temperatureFactor);
// Pa s, Sutherland's form: 1.827e-5 at 291.15 K, constant 216 K.
float SimAirViscosity(float temperature);
// K: from the surface temperature towards 277.15 K at 1000 m, then slowly colder.
float SimWaterTemperatureAtDepth(float depth, float surfaceTemperature);

// The wind a point of a moving frame feels, in frame axes; also the true wind (global axes), the
// point's height above the water and its global position for the next step. disturbance: the asking
// boat's own wind shadow, left out of the query; null takes every shadow of the scene.
void SimPointGetApparentWind(const SSimStep* step, const SFloat3* point, const SDouble4x4* globalMatrix,
                             const SDouble3* previousPosition, CSimScene* scene, const SFloat3* sceneWind,
                             const SDouble4x4* horToGlb, const SDouble4x4* glbToHor, const SDouble4x4* glbToFrame,
                             SFloat3* apparentWind, SFloat3* trueWind, float* heightAboveWater,
                             SDouble3* currentPosition, CSimWindShadow* disturbance = nullptr);
// The water flow a point of a moving frame feels, in frame axes.
void SimPointGetApparentFlow(const SSimStep* step, const SFloat3* point, const SDouble4x4* globalMatrix,
                             const SDouble3* previousPosition, CSimScene* scene, const SDouble4x4* glbToFrame,
                             const SDouble4x4* horToGlb, const SDouble4x4* glbToHor, SFloat3* apparentFlow,
                             SDouble3* currentPosition);
// SimPointGetApparentFlow in two halves, for a body that queries the water once for several points:
// the point's velocity (returned), its place in the horizontal frame and its new global position;
// then, from the water's velocity there (horizontal axes), the apparent flow in frame axes.
SFloat3 SimPointFlowPlace(const SSimStep* step, const SFloat3* point, const SDouble4x4* globalMatrix,
                          const SDouble3* previousPosition, const SDouble4x4* glbToHor, SFloat3* horizontal,
                          SDouble3* currentPosition);
void SimPointApparentFlowFrom(const SFloat3& water, const SFloat3& pointVelocity, const SDouble4x4* horToGlb,
                              const SDouble4x4* glbToFrame, SFloat3* apparentFlow);

// record force += force; record moment += point x force.
inline void SimForceAddAtPoint(const SFloat3& force, const SFloat3& point, SimForceValues& record) {
    const SFloat3 moment = VecCross_f3(point, force);
    record[0] += force.x;
    record[1] += force.y;
    record[2] += force.z;
    record[3] += moment.x;
    record[4] += moment.y;
    record[5] += moment.z;
}
// Into the matrix's parent coordinates: both vectors rotated, then translation x force added to the
// moment.
inline void SimForceTransform(SimForceValues& record, const SDouble4x4& m) {
    SFloat3 f, moment;
    VecRotate_f3_d4x4({record[0], record[1], record[2]}, m, f);
    VecRotate_f3_d4x4({record[3], record[4], record[5]}, m, moment);
    const SFloat3 t = {float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])};
    const SFloat3 arm = VecCross_f3(t, f);
    record[0] = f.x;
    record[1] = f.y;
    record[2] = f.z;
    record[3] = moment.x + arm.x;
    record[4] = moment.y + arm.y;
    record[5] = moment.z + arm.z;
}
// Moves old towards target by at most maxRate x dt, then clamps to [-maxValue, maxValue]. A step of
// dt <= 0 keeps the old value (clamped): no time passes.
inline float RateLimitF(float old, float target, float maxValue, float maxRate, float dt) {
    float value = target;
    if (!(dt > 0)) {
        value = old;
    } else {
        const float rate = (target - old) / dt;
        if (rate > maxRate)
            value = old + maxRate * dt;
        else if (rate < -maxRate)
            value = old - maxRate * dt;
    }
    if (value > maxValue)
        return maxValue;
    if (value < -maxValue)
        return -maxValue;
    return value;
}
// 1024 x, rounded half to even, modulo 1024 into 0..1023.
int32_t SimPhaseToTableIndex(const float* x);
