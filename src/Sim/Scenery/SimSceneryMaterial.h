// Scenery materials: the base material that covers a whole tile and the one-texture and three-axis
// detail materials of the detail ranges, with the textures they hold through the device's manager.
#pragma once

#include "foundation/core/Object.h"
#include "foundation/text/StrW.h"
#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DTexture;
class CSimManager;

// Bits of the flags words, fixed at construction.
inline constexpr int32_t kSceneryMaterialDiffuse = 1; // the diffuse path is not empty
inline constexpr int32_t kSceneryMaterialNormal = 2;  // the normal-map path is not empty

class CSimSceneryMaterial : public CObject {
public:
    explicit CSimSceneryMaterial(const StrW& name) : Name(name) {}
    ~CSimSceneryMaterial() override = default;
    // Textures of the non-empty paths through the manager's device; owners release before loading again.
    virtual void LoadTextures() = 0;
    // Releases every held texture and clears it.
    virtual void ReleaseTextures() = 0;

    StrW Name;
    CSimManager* manager = nullptr; // set by the owner before the first load; null: never loaded
};

class CSimSceneryBaseMaterial : public CSimSceneryMaterial {
public:
    CSimSceneryBaseMaterial(const StrW& name, float glossiness, float specularLevel, const StrW& normalPath,
                            const StrW& diffusePath);
    ~CSimSceneryBaseMaterial() override;
    void LoadTextures() override;
    void ReleaseTextures() override;

    float Glossiness;
    float SpecularLevel;
    CQ3DTexture* normalTexture = nullptr;
    StrW normalPath;
    CQ3DTexture* diffuseTexture = nullptr;
    StrW diffusePath;
    int32_t flags;
};

class CSimSceneryDetailMaterial : public CSimSceneryMaterial {
public:
    CSimSceneryDetailMaterial(const StrW& name, float detailSize, int32_t fadePixelSize)
        : CSimSceneryMaterial(name), FadePixelSize(fadePixelSize), DetailSize(detailSize) {}

    int32_t FadePixelSize;
    float DetailSize;
};

class CSimSceneryDetailMaterial1D : public CSimSceneryDetailMaterial {
public:
    CSimSceneryDetailMaterial1D(const StrW& name, float detailSize, int32_t fadePixelSize, float glossiness,
                                float specularLevel, const StrW& diffusePath, const StrW& normalPath);
    ~CSimSceneryDetailMaterial1D() override;
    void LoadTextures() override;
    void ReleaseTextures() override;

    float Glossiness;
    int32_t flags;
    float SpecularLevel;
    CQ3DTexture* normalTexture = nullptr;
    StrW normalPath;
    CQ3DTexture* diffuseTexture = nullptr;
    StrW diffusePath;
};

// Axis order X, Y, Z in every triple.
class CSimSceneryDetailMaterial3D : public CSimSceneryDetailMaterial {
public:
    CSimSceneryDetailMaterial3D(const StrW& name, float detailSize, int32_t fadePixelSize, const SFloat3& glossiness,
                                const SFloat3& specularLevel, const StrW& diffuseX, const StrW& diffuseY,
                                const StrW& diffuseZ, const StrW& normalX, const StrW& normalY, const StrW& normalZ);
    ~CSimSceneryDetailMaterial3D() override;
    void LoadTextures() override;
    void ReleaseTextures() override;

    SFloat3 Glossiness;
    int32_t flags[3];
    SFloat3 SpecularLevel;
    CQ3DTexture* normalTextures[3] = {};
    StrW normalPaths[3];
    CQ3DTexture* diffuseTextures[3] = {};
    StrW diffusePaths[3];
};
