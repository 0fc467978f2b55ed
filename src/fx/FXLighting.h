// The lit-material effects of the world's meshes: the common base (lighting, fog and water values,
// per-object and material values, technique choice by render flags), ordinary and instanced meshes,
// skinned meshes, the mast, and the figures effect.
#pragma once

#include "Q3D/Q3DFX.h"
#include "fx/FXMaterial.h"
#include "fx/FXSceneHandles.h"

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DTexture;
class CSimManager;

// Render flags: the user's options and a material's textures, ANDed at draw time.
enum : uint32_t { kFXFlagDiffuse = 1, kFXFlagBump = 2, kFXFlagLight = 4 };

inline constexpr int32_t kFXBlendMatrices = 30;
inline constexpr float kFXGlossinessFloor = 1e-6f;

// Adds "MAXANISOTROPIC" with the level as decimal text.
void FXAddAnisotropy(SEffectSource& source, int32_t level);

class CFXLighting : public CFX, public SFXSceneHandles {
public:
    ~CFXLighting();
    void AddDefines(SEffectSource& source) override { FXAddAnisotropy(source, anisotropy); }
    void GetHandles() override;

    void SetFrameParams(const SDouble4x4& cameraProjection, const SFloat3& lightDiffuse, const SFloat3& skyLight,
                        const SFloat3& lightSpecular, float fogMaxDistance, const SFloat3& fogColor,
                        CQ3DTexture* waterDistTexture, const SFloat3& waterColor, const SFloat3& waterLuminanceColor,
                        float waterLuminanceDepth, float waterTransparencyDepth);
    void SetRenderPass(int32_t pass, const SFloat2& renderTargetSize, float clipFactor, float clipOffset);
    // Vectors in the object's coordinates; the direction from the sky points down.
    void SetObject(const SDouble4x4& objToCamera, const SFloat3& dirFromLight, const SFloat3& dirFromSky,
                   const SFloat3& cameraPos, const SFloat3& groundLight, float emissiveFactor);
    void SetMaterial(const SFXMaterial& material, float opacity);
    void SelectTechnique(const SFXMaterial& material);
    // The user's render flags ANDed with the material's.
    uint32_t Flags(const SFXMaterial& material) const;

    int32_t anisotropy;
    SDouble4x4 cameraProjection{};
    int32_t renderPass = kFXPassMain;
    CSimManager* manager; // not owned
    CQ3DTexture* greyTexture = nullptr; // shared by every lit effect of the process
    SQ3DVertexDeclaration* plainDeclaration = nullptr; // owned
    SQ3DVertexDeclaration* bumpDeclaration = nullptr;  // owned

    D3DXHANDLE cameraPos = nullptr, dirFromLight = nullptr, dirFromSky = nullptr, lightGroundColor = nullptr;
    D3DXHANDLE matEmissiveFactor = nullptr, matrixObjToPrj = nullptr;
    D3DXHANDLE matAmbientColor = nullptr, matEmissiveColor = nullptr, matSpecularColor = nullptr;
    D3DXHANDLE matDiffuseColor = nullptr;
    D3DXHANDLE matGlossiness = nullptr, matHeightFactor = nullptr, matSpecularLevel = nullptr;
    D3DXHANDLE textureDiffuse = nullptr, textureBump = nullptr, textureLight = nullptr;
    D3DXHANDLE matrixCamToPrj = nullptr;
    D3DXHANDLE renderDiff = nullptr, renderDiffBump = nullptr, renderDiffBumpLght = nullptr;
    D3DXHANDLE renderDiffLght = nullptr, renderDist = nullptr;

    // How many lit effects hold the shared grey texture.
    static int32_t GreyHolders();

protected:
    CFXLighting(CSimManager* manager, const D3DVERTEXELEMENT9* plainElements, const D3DVERTEXELEMENT9* bumpElements,
                int32_t anisotropy);
    // Sets a parameter only when the source declared it.
    void SetVector3(D3DXHANDLE parameter, const SFloat3& value);
    void SetMatrix(D3DXHANDLE parameter, const SDouble4x4& matrix);
    void SetTexture(D3DXHANDLE parameter, CQ3DTexture* texture);
    void SetBool(D3DXHANDLE parameter, bool value);
    void Value(D3DXHANDLE parameter, const void* data, uint32_t bytes);
    void UseTechnique(D3DXHANDLE technique);
    void DrawRange(int32_t baseVertex, int32_t vertexCount, int32_t startIndex, int32_t triangles);
    // Cut-out parts: the opaque texels with depth writes, then the blended rest without.
    void DrawTwoPass(int32_t baseVertex, int32_t vertexCount, int32_t startIndex, int32_t triangles);
    void Begin();
    void End();
};

class CFXMesh final : public CFXLighting {
public:
    CFXMesh(CSimManager* manager, int32_t anisotropy);
    ~CFXMesh();
    void GetHandles() override;

    void SelectInstancedTechnique(const SFXMaterial& material);
    void Render(const SFXMaterial& material, int32_t transparencyType, const SDouble4x4& objToCamera,
                const SFloat3& dirFromLight, const SFloat3& dirFromSky, const SFloat3& cameraPos,
                const SFloat3& groundLight, float emissiveFactor, float opacity, int32_t baseVertex,
                int32_t vertexCount, int32_t startIndex, int32_t triangles);
    // The caller has bound the instanced declaration, stream 1 and the stream frequencies.
    void RenderInstanced(const SFXMaterial& material, int32_t transparencyType, int32_t baseVertex,
                         int32_t vertexCount, int32_t startIndex, int32_t triangles);

    SQ3DVertexDeclaration* plainInstancedDeclaration = nullptr; // owned
    SQ3DVertexDeclaration* bumpInstancedDeclaration = nullptr;  // owned
    D3DXHANDLE renderIDiff = nullptr, renderIDiffBump = nullptr, renderIDiffBumpLght = nullptr;
    D3DXHANDLE renderIDiffLght = nullptr, renderIDist = nullptr;
};

class CFXMeshBlended final : public CFXLighting {
public:
    CFXMeshBlended(CSimManager* manager, int32_t anisotropy);
    void GetHandles() override;
    // Matrices last to first, as given (not combined with the object matrix); count at most 30.
    void Render(const SFXMaterial& material, const SDouble4x4& objToCamera, int32_t blendCount,
                const SDouble4x4* blendMatrices, const SFloat3& dirFromLight, const SFloat3& dirFromSky,
                const SFloat3& cameraPos, const SFloat3& groundLight, float emissiveFactor, float opacity,
                int32_t baseVertex, int32_t vertexCount, int32_t startIndex, int32_t triangles);

    D3DXHANDLE blendMatrices[kFXBlendMatrices] = {};
};

class CFXMast final : public CFXLighting {
public:
    CFXMast(CSimManager* manager, int32_t anisotropy);
    void GetHandles() override;
    void Render(const SFXMaterial& material, const SDouble4x4& objToCamera, float bendFactor, const SFloat3& bendParams,
                const SFloat3& dirFromLight, const SFloat3& dirFromSky, const SFloat3& cameraPos,
                const SFloat3& groundLight, float opacity, int32_t baseVertex, int32_t vertexCount, int32_t startIndex,
                int32_t triangles);

    D3DXHANDLE bendFactorHandle = nullptr, bendParamsHandle = nullptr;
};

class CFXFigures final : public CFX {
public:
    explicit CFXFigures(CQ3DDevice* device);
    ~CFXFigures();
    void GetHandles() override;
    void SetFrameParams(const SDouble4x4& cameraProjection, const SFloat3& fogColorValue, float fogMaxDistanceValue);

    SDouble4x4 cameraProjection{};
    SQ3DVertexDeclaration* declaration = nullptr; // owned
    D3DXHANDLE cameraPos = nullptr, color1 = nullptr, color2 = nullptr, fogColor = nullptr;
    D3DXHANDLE fogMaxDistance = nullptr, matrixObjToPrj = nullptr, renderFigures = nullptr;
};
