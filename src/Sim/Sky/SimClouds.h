// Cloud layers: up to two sheets at their own heights whose texture offsets drift with the wind and
// stay put over the ground while the camera moves. The model only; the view draws them.
#pragma once

#include "Sim/Scene/SimScene.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CSimClouds;

class CSimCloudLayer : public CObject {
public:
    CSimCloudLayer(const SCloudLayerSettings& settings, CSimClouds* owner, float u, float v);

    // Once per step: wind in m/s and radians, the camera's global position.
    void Update(const SSimStep* step, const SDouble3& cameraPosition, float windSpeed, float windDirection);

    SFloat3 grey;
    SFloat3 white;
    float cover;
    CSimClouds* clouds;
    float sharpness;
    float height;
    SDouble4x4 glbToHor = {};
    SDouble4x4 horToGlb = {}; // zero until the first update
    float offset[2];          // texture offset u, v, within (-1, 1)
};

// Heights ascending.
int32_t CompareCloudLayerHeight(const CSimCloudLayer* a, const CSimCloudLayer* b);

class CSimClouds : public CObject {
public:
    // The generator starts from the low 32 bits of a counter reading.
    CSimClouds();

    // Both records, first to second; a record with cover at most 0 gives no layer. New random offsets.
    void Generate(const SCloudLayerSettings settings[2]);
    // Tests pin the generator.
    void SetRandomState(uint32_t state) { randomState = state; }
    // x = x 214013 + 2531011 modulo 2^32; x / 2^32.
    float NextRandom();

    CPtrList<CSimCloudLayer> layers; // owning
    uint32_t randomState;
};
