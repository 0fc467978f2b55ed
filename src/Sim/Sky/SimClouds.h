// Cloud layers: up to two sheets at their own heights whose texture offsets drift with the wind and
// stay put over the ground while the camera moves, drawn over the sky on one shared screen grid.
#pragma once

#include "Sim/Scene/SimScene.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/Sim.hpp"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CFXCloud;
class CQ3DIndexBuffer;
class CQ3DTexture;
class CQ3DVertexBuffer;
class CSimClouds;

class CSimCloudLayer : public CObject {
public:
    // Loads the record's texture from the owner's data folder when the owner has a device; a missing
    // file leaves the layer without texture, and such a layer is not drawn.
    CSimCloudLayer(const SCloudLayerSettings& settings, CSimClouds* owner, float u, float v);
    ~CSimCloudLayer() override;
    CSimCloudLayer(const CSimCloudLayer&) = delete;
    CSimCloudLayer& operator=(const CSimCloudLayer&) = delete;

    // Once per step: wind in m/s and radians, the camera's global position.
    void Update(const SSimStep* step, const SDouble3& cameraPosition, float windSpeed, float windDirection);
    // The same with the scene's wind and the camera's position.
    void Update(const SSimStep* step, CSimCamera* camera);
    // The owner has set its grid on the device.
    void Render(const SViewDrawContext* context);

    SFloat3 grey;
    SFloat3 white;
    float cover;
    CSimClouds* clouds;
    float sharpness;
    float height;
    SDouble4x4 glbToHor = {};
    SDouble4x4 horToGlb = {}; // zero until the first update
    CSimScene* scene;
    CQ3DTexture* texture = nullptr; // null without a device or without the file
    float offset[2];                // texture offset u, v, within (-1, 1)
};

// Heights ascending.
int32_t CompareCloudLayerHeight(const CSimCloudLayer* a, const CSimCloudLayer* b);

class CSimClouds : public CObject {
public:
    static constexpr float kTextureSize = 20000.0f; // metres of the layer one texture covers

    // The generator starts from the low 32 bits of a counter reading. The effect and the grid's
    // buffers only for a manager with a device; without one the layers are the drift model alone.
    explicit CSimClouds(CSimManager* manager = nullptr, CSimScene* scene = nullptr, const StrW* dataFolder = nullptr);
    ~CSimClouds() override;
    CSimClouds(const CSimClouds&) = delete;
    CSimClouds& operator=(const CSimClouds&) = delete;

    // Both records, first to second; a record with cover at most 0 gives no layer. New random offsets.
    void Generate(const SCloudLayerSettings settings[2]);
    // The grid once, then every layer from the last to the first (the highest first). Nothing
    // without layers.
    void Render(const SViewDrawContext* context);
    // Tests pin the generator.
    void SetRandomState(uint32_t state) { randomState = state; }
    // x = x 214013 + 2531011 modulo 2^32; x / 2^32.
    float NextRandom();

    CPtrList<CSimCloudLayer> layers;      // owning
    CFXCloud* effect = nullptr;            // owned; null without a device
    CQ3DIndexBuffer* indexBuffer = nullptr; // the device's buffer manager releases it
    int32_t indexCount = 9900;
    uint32_t randomState;
    CSimManager* manager;
    CSimScene* scene;
    StrW dataFolder;
    CQ3DVertexBuffer* vertexBuffer = nullptr; // 8-byte vertices, the sky's screen grid
    int32_t vertexCount = 1734;

private:
    void ReleaseDevice();
};
