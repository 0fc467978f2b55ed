// The water surface effects: the sea with its wave trains, bow waves, detail layers, reflection and
// refraction maps (CFXWaveField), and the boats' clip meshes that cut the water out of hulls
// (CFXWaveFieldClipMesh).
#pragma once

#include "Q3D/Q3DFX.h"

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DBaseTexture;

// Element handles and texture parameters per kind; larger counts are cut to these.
inline constexpr int32_t kFXBowWaves = 4;
inline constexpr int32_t kFXWaveTrains = 4;

// The water surface vertex (one stream, 44 bytes): grid position with the height in z, the hull
// wave sources' flags and the wave trains' factors.
struct SFXWaterVertex {
    float x, y, height;
    float sourceFlags[4];
    float trainFactors[4];
};
static_assert(sizeof(SFXWaterVertex) == 44);

class CFXWaveField final : public CFX {
public:
    // Counts outside 0 to 4 are clamped: the train count is compiled in as lDWCount.
    CFXWaveField(CQ3DDevice* device, bool bowWaveLighting, int32_t anisotropy, int32_t waveTrains);
    ~CFXWaveField();
    void SetLiterals(SEffectSource& source) override;
    void AddDefines(SEffectSource& source) override;
    void GetHandles() override;

    void SetFrameParams(const SDouble4x4& cameraProjection, const SFloat3& lightDiffuse, const SFloat3& skyLight,
                        const SFloat3& lightSpecular, const SFloat3& waterColor, float waterTransparencyDepth);
    // Count m (clamped to 0..4), the trains' direction sines and cosines, reciprocal wave lengths and
    // profile textures, m of each.
    void InitWaveTrains(int32_t count, const float* sines, const float* cosines, const float* reciprocalLengths,
                        CQ3DBaseTexture* const* textures);
    void SetWaveParams(float bumpCos, float bumpSin, float bumpHeightFactor, float bumpTextureScale, float foamCos,
                       float foamSin, float foamTextureScale, float foamFactor, float breakersCos, float breakersSin,
                       float breakersTextureScale, float breakingCondition, float smoothness);
    // Count n (clamped to 0..4); fade factors and Xv, Xw, Yv, Yw n of each.
    void SetBowWaves(int32_t count, float sinAlpha, float cosAlpha, float tanAlphaInv, const SFloat2* fadeFactors,
                     const float* xv, const float* xw, const float* yv, const float* yw);
    // Arrays hold the wave-train count (phase bases) or the bow-wave count of elements; the maps may
    // be null. "RenderReflRefr" when both maps are given, else "Render".
    void Render(CQ3DBaseTexture* reflectionMap, const SDouble4x4& objToCamera, CQ3DBaseTexture* sky,
                CQ3DBaseTexture* refractionMap, CQ3DBaseTexture* objDistanceMap, float fogMaxDistance,
                const SFloat3& fogColor, float bumpMorphOffset, const float* phaseBases, const float* bowWaveLengths,
                const float* bowWaveAmplitudes, const SDouble4x4* objToBowWave, const SDouble4x4* bowWaveToObj,
                const float* bowWaveFronts, CQ3DBaseTexture* const bowWaveTextures[kFXBowWaves],
                const SFloat2& bumpOffset, const SFloat2& foamOffset, const SFloat2& breakersOffset,
                const SFloat3& dirFromLight, const SFloat3& cameraPos, int32_t vertexCount, int32_t triangleCount,
                const SFloat2& renderTargetSize);
    // The surface alone into the view's water-distance map.
    void RenderSurfaceOnly(const SDouble4x4& objToCamera, const SFloat3& cameraPos, int32_t vertexCount,
                           int32_t triangleCount);

    int32_t bowWaveCount = 0;
    bool bowWaveLighting;
    int32_t waveTrainCount;
    SDouble4x4 cameraProjection{};
    int32_t anisotropy;
    SQ3DVertexDeclaration* declaration = nullptr; // owned

    D3DXHANDLE breakingCondition = nullptr, breakersCosRz = nullptr, breakersSinRz = nullptr;
    D3DXHANDLE breakersdTextureSize = nullptr, breakersTextureOffset = nullptr;
    D3DXHANDLE bumpCosRz = nullptr, bumpSinRz = nullptr, bumpdTextureSize = nullptr, bumpHeightFactor = nullptr;
    D3DXHANDLE bumpMorphOffset = nullptr, bumpTextureOffset = nullptr;
    D3DXHANDLE bwActive = nullptr, bwCosAlpha = nullptr, bwSinAlpha = nullptr, bwTanAlphaInv = nullptr;
    D3DXHANDLE bwFadeFactor[kFXBowWaves] = {};
    D3DXHANDLE bwXv = nullptr, bwXw = nullptr, bwYv = nullptr, bwYw = nullptr;
    D3DXHANDLE bwLen = nullptr, bwAmplitudeTotal = nullptr, bwXFront = nullptr;
    D3DXHANDLE bwMatrixObjToBowWave = nullptr, bwMatrixBowWaveToObj = nullptr;
    D3DXHANDLE cameraPos = nullptr, dirFromLight = nullptr;
    D3DXHANDLE dwCosRz = nullptr, dwSinRz = nullptr, dwdWaveLen = nullptr, dwPhaseBase1 = nullptr;
    D3DXHANDLE foamCosRz = nullptr, foamSinRz = nullptr, foamdTextureSize = nullptr, foamFactor = nullptr;
    D3DXHANDLE foamTextureOffset = nullptr;
    D3DXHANDLE fogColor = nullptr, fogMaxDistance = nullptr;
    D3DXHANDLE lightAmbientColor = nullptr, lightDiffuseColor = nullptr, lightSpecularColor = nullptr;
    D3DXHANDLE matrixObjToPrj = nullptr, rtSize = nullptr;
    D3DXHANDLE reflection = nullptr, refraction = nullptr;
    D3DXHANDLE textureBWProperties[kFXBowWaves] = {};
    D3DXHANDLE textureDWProperties[kFXWaveTrains] = {};
    D3DXHANDLE textureObjDistanceMap = nullptr, textureReflectionMap = nullptr, textureRefractionMap = nullptr;
    D3DXHANDLE textureSky = nullptr;
    D3DXHANDLE waterColor = nullptr, waterSpecularPower = nullptr, waterTransparencyDepth = nullptr;
    // Bound by the water surface itself (Q3DEffectSetTexture).
    D3DXHANDLE textureBump = nullptr, textureFoam = nullptr, textureBreakers = nullptr, textureFresnelMap = nullptr;
    D3DXHANDLE render = nullptr, renderReflRefr = nullptr, renderWaterDist = nullptr;

private:
    void Value(D3DXHANDLE parameter, const void* data, uint32_t bytes);
    void SetTexture(D3DXHANDLE parameter, CQ3DBaseTexture* texture);
    void SetObjectMatrix(const SDouble4x4& objToCamera);
    void Draw(int32_t vertexCount, int32_t triangleCount);
};

class CFXWaveFieldClipMesh final : public CFX {
public:
    explicit CFXWaveFieldClipMesh(CQ3DDevice* device);
    ~CFXWaveFieldClipMesh();
    void GetHandles() override;
    void SetFrameParams(const SDouble4x4& projection) { cameraProjection = projection; }
    void Render(const SDouble4x4& objToCamera, int32_t vertexCount, int32_t triangleCount);

    SDouble4x4 cameraProjection{};
    SQ3DVertexDeclaration* declaration = nullptr; // owned
    D3DXHANDLE matrixObjToPrj = nullptr;
    D3DXHANDLE renderWaveFieldClipMesh = nullptr;
};
