// The standard atmosphere, water temperature, apparent wind and flow, force records, rate limits
// and table indexes.
#include "Sim/Phys/SimEnvironment.h"

#include "Sim/Phys/SimWindShadow.h"

#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include <bit>
#include <memory>
#include <cstdint>

namespace {

// Velocity of a point from its last two global positions, and the new position.
SFloat3 PointVelocity(const SSimStep* step, const SFloat3* point, const SDouble4x4* globalMatrix,
                      const SDouble3* previous, SDouble3* current) {
    SDouble3 p;
    VecTransform_f3_d4x4_d3(*point, *globalMatrix, p);
    const double k = step->dtInverse;
    const SFloat3 v = {float((p.x - previous->x) * k), float((p.y - previous->y) * k), float((p.z - previous->z) * k)};
    *current = p;
    return v;
}

// The troposphere's pressure depends on the temperature alone, and bodies near the sea meet the same
// few hundred float temperatures step after step: a small table per thread keeps the last value of
// each slot, keyed by the temperature's bits. The table lives on the heap: the library's own
// thread-local block must stay small, or a host that loads it at run time finds no room for it.
float TroposphericPressure(float T) {
    struct Slot {
        uint32_t bits;
        float pressure;
    };
    static thread_local std::unique_ptr<Slot[]> table;
    if (!table)
        table = std::make_unique<Slot[]>(1024); // value-initialised: every slot empty
    Slot* slots = table.get();
    const uint32_t bits = std::bit_cast<uint32_t>(T);
    Slot& slot = slots[(bits ^ (bits >> 10)) & 1023];
    // Bits 0 (T = +0) would be found in an empty slot: that temperature is always computed.
    if (slot.bits == bits && bits != 0)
        return slot.pressure;
    const float p = 101325.0f * PowF(288.15f / T, -5.25578f);
    slot = {bits, p};
    return p;
}

} // namespace

void SimStandardAtmosphere(float h, float& T, float& p) {
    if (h < 11000.0f) {
        T = 288.15f - 0.0065f * h;
        p = TroposphericPressure(T);
    } else if (h < 20000.0f) {
        T = 216.65f;
        p = 22632.1f * ExpF(-0.000157685528f * (h - 11000.0f));
    } else if (h < 32000.0f) {
        T = 216.65f + 0.001f * (h - 20000.0f);
        p = 5474.89f * PowF(216.65f / T, 34.16257f);
    } else if (h < 47000.0f) {
        T = 228.65f + 0.0028f * (h - 32000.0f);
        p = 868.019f * PowF(228.65f / T, 12.200918f);
    } else if (h < 51000.0f) {
        T = 270.65f;
        p = 110.906f * ExpF(-0.000126224171f * (h - 47000.0f));
    } else if (h < 71000.0f) {
        T = 270.65f - 0.0028f * (h - 51000.0f);
        p = 66.9389f * PowF(270.65f / T, -12.200918f);
    } else {
        const float top = h < kAtmosphereTop ? h : kAtmosphereTop;
        T = 214.65f - 0.002f * (top - 71000.0f);
        p = 3.95642f * PowF(214.65f / T, -17.081285f);
    }
}

void SimAtmosphereAtHeight(float& p, float& T, float h, float kp, float kT) {
    float T0, p0;
    SimStandardAtmosphere(h, T0, p0);
    if (h < 11000.0f) {
        const float w = (11000.0f - h) / 11000.0f;
        p = p0 * (1.0f + (kp - 1.0f) * w);
        T = T0 * (1.0f + (kT - 1.0f) * w);
        return;
    }
    p = p0;
    T = T0;
}

float SimAirViscosity(float T) { return 0.0092656305f * PowF(T / 291.15f, 1.5f) / (T + 216.0f); }

float SimWaterTemperatureAtDepth(float d, float Ts) {
    const float deep = 277.15f;
    const float Td = Ts + (deep - Ts) * 0.1f;
    if (d < 500.0f)
        return Ts + (Td - Ts) * d / 500.0f;
    if (d < 1000.0f)
        return Td + (d - 500.0f) / 500.0f * (deep - Td);
    return deep - 2.0f * (d - 1000.0f) / 10000.0f;
}

void SimPointGetApparentWind(const SSimStep* step, const SFloat3* point, const SDouble4x4* globalMatrix,
                             const SDouble3* previousPosition, CSimScene* scene, const SFloat3* sceneWind,
                             const SDouble4x4* horToGlb, const SDouble4x4* glbToHor, const SDouble4x4* glbToFrame,
                             SFloat3* apparentWind, SFloat3* trueWind, float* heightAboveWater,
                             SDouble3* currentPosition, CSimWindShadow* disturbance) {
    const SFloat3 v = PointVelocity(step, point, globalMatrix, previousPosition, currentPosition);
    SFloat3 horizontal;
    VecTransform_d3_d4x4_f3(*currentPosition, *glbToHor, horizontal);
    if (disturbance)
        disturbance->excluded = true;
    scene->GetWindAt(trueWind, heightAboveWater, sceneWind, horToGlb, &horizontal, true);
    if (disturbance)
        disturbance->excluded = false;
    const SFloat3 relative = {trueWind->x - v.x, trueWind->y - v.y, trueWind->z - v.z};
    VecRotate_f3_d4x4(relative, *glbToFrame, *apparentWind);
}

SFloat3 SimPointFlowPlace(const SSimStep* step, const SFloat3* point, const SDouble4x4* globalMatrix,
                          const SDouble3* previousPosition, const SDouble4x4* glbToHor, SFloat3* horizontal,
                          SDouble3* currentPosition) {
    const SFloat3 v = PointVelocity(step, point, globalMatrix, previousPosition, currentPosition);
    VecTransform_d3_d4x4_f3(*currentPosition, *glbToHor, *horizontal);
    return v;
}

void SimPointApparentFlowFrom(const SFloat3& water, const SFloat3& pointVelocity, const SDouble4x4* horToGlb,
                              const SDouble4x4* glbToFrame, SFloat3* apparentFlow) {
    SFloat3 global;
    VecRotate_f3_d4x4(water, *horToGlb, global);
    const SFloat3 relative = {global.x - pointVelocity.x, global.y - pointVelocity.y, global.z - pointVelocity.z};
    VecRotate_f3_d4x4(relative, *glbToFrame, *apparentFlow);
}

void SimPointGetApparentFlow(const SSimStep* step, const SFloat3* point, const SDouble4x4* globalMatrix,
                             const SDouble3* previousPosition, CSimScene* scene, const SDouble4x4* glbToFrame,
                             const SDouble4x4* horToGlb, const SDouble4x4* glbToHor, SFloat3* apparentFlow,
                             SDouble3* currentPosition) {
    SFloat3 horizontal, water;
    const SFloat3 v = SimPointFlowPlace(step, point, globalMatrix, previousPosition, glbToHor, &horizontal,
                                        currentPosition);
    scene->GetWaveEngine()->GetWaterVelocity(horToGlb, &horizontal, &water);
    SimPointApparentFlowFrom(water, v, horToGlb, glbToFrame, apparentFlow);
}

int32_t SimPhaseToTableIndex(const float* x) {
    // Through 64 bits so that large phases wrap instead of overflowing.
    const int64_t n = int64_t(RoundEvenFToU32(*x * 1024.0f));
    return int32_t(n & 1023);
}
