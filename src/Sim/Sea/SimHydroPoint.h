// SHydroPoint: one distinct point of a hydrodynamic mesh with its water state. The hydrodynamic
// helper owns the arrays; the wave engine fills the water fields, the scenery the ground fields.
#pragma once

#include "korvanel/Sim.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

// Train slots of a point: the sea never holds more than four trains.
inline constexpr int kSimWaveTrainSlots = 4;

struct SHydroPoint {
    SDouble3 globalPosition;
    SDouble3 previousPosition;
    SFloat3 meshPosition; // frame coordinates
    // In the frame of the water query (the wave engine reads it).
    SFloat3 position;
    SSceneryGridCell cell;
    float waterHeight; // m, along the query frame's z axis
    float depth;       // m: water height - position z; positive under water
    int32_t side;      // 1 under the surface, 0 on it, -1 above it (or no surface found)
    SFloat3 waterVelocity;    // m/s, horizontal axes
    float pressureCorrection; // m^2/s^2: the dynamic pressure term of the waves
    float trainFactor[kSimWaveTrainSlots];
    uint16_t trainIndex[kSimWaveTrainSlots];
    SFloat3 relativeFlow; // m/s, frame axes: water velocity - point velocity
    float pressure;       // Pa
};
