// The values of a mesh material that the lit effects read: one record, which the run-time mesh
// material carries as its base so that both read the same fields.
#pragma once

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DTexture;

struct SFXMaterial {
    SFloat3 ambient{};
    SFloat4 diffuse{}; // r, g, b, opacity
    SFloat3 emissive{};
    float glossiness = 0;
    float heightFactor = 0;
    uint32_t textureFlags = 0; // 1 diffuse texture, 2 bump map, 4 light map: the textures the material names
    SFloat3 specular{};
    float specularLevel = 0;
    CQ3DTexture* bumpTexture = nullptr;    // each null when none; held by the owner
    CQ3DTexture* diffuseTexture = nullptr;
    CQ3DTexture* lightTexture = nullptr;
};
