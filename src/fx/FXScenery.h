// The scenery's effects: the terrain of its tiles (a base layer and one-texture or three-axis detail
// layers that fade in near the camera), the top-down map, and the instanced trees.
#pragma once

#include "Q3D/Q3DFX.h"
#include "fx/FXSceneHandles.h"

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

class CQ3DTexture;
class CSimManager;

// The values of a terrain material that the terrain effect reads; textures may be none.
struct SFXTerrainMaterial {
    float glossiness = 0;
    float specularLevel = 0;
    uint32_t flags = 0; // kFXFlag* bits of the textures it has
    CQ3DTexture* diffuse = nullptr;
    CQ3DTexture* normal = nullptr;
};

enum : int32_t { kFXDetailOneTexture = 1, kFXDetailThreeAxes = 3 };

// A detail material: one texture pair (axis 0 only) or one pair per axis X, Y, Z.
struct SFXDetailMaterial {
    int32_t kind = kFXDetailOneTexture; // kFXDetail*; any other value is drawn by neither loop
    float detailSize = 1;               // metres per texture repeat
    int32_t fadePixelSize = 0;
    SFXTerrainMaterial axes[3];
};

// One detail part of a tile, in the tile's list.
struct SFXDetailPart {
    int32_t indexCount = 0;
    int32_t startIndex = 0;
    int32_t vertexCount = 0;
    int32_t baseVertex = 0;
    const SFXDetailMaterial* material = nullptr;
};

class CFXScenery final : public CFX, public SFXSceneHandles {
public:
    CFXScenery(CSimManager* manager, int32_t anisotropy);
    ~CFXScenery();
    void AddDefines(SEffectSource& source) override;
    void GetHandles() override;

    void SetFrameParams(const SDouble4x4& cameraProjection, float sizeInPixelsFactor,
                        const SFloat3& lightDiffuse, const SFloat3& skyLight, const SFloat3& lightSpecular,
                        float fogMaxDistance, const SFloat3& fogColor, CQ3DTexture* waterDistTexture,
                        const SFloat3& waterColor, const SFloat3& waterLuminanceColor,
                        float waterLuminanceDepth, float waterTransparencyDepth);
    void SetRenderPass(int32_t pass, const SFloat2& renderTargetSize, float clipFactor, float clipOffset);
    void RenderBase(const SFXTerrainMaterial& material, const SDouble4x4& objToCamera,
                    const SFloat3& dirFromLight, const SFloat3& cameraPosition, int32_t vertexCount,
                    int32_t triangles);
    void RenderDetail(const SDouble4x4& objToCamera, const SFloat3& dirFromLight,
                      const SFloat3& cameraPosition, const SFXDetailPart* parts, int32_t partCount);
    void SetBaseMaterial(const SFXTerrainMaterial& material);
    void SetDetailMaterial1D(const SFXDetailMaterial& material);
    void SetDetailMaterial3D(const SFXDetailMaterial& material);

    int32_t anisotropy;
    SDouble4x4 cameraProjection{};
    int32_t renderPass = 3;
    CSimManager* manager;                               // not owned
    CQ3DTexture* flatNormalTexture = nullptr;           // owned
    CQ3DTexture* greyTexture = nullptr;                 // owned
    SQ3DVertexDeclaration* baseDeclaration = nullptr;   // owned
    SQ3DVertexDeclaration* detailDeclaration = nullptr; // owned

    D3DXHANDLE baseMatSpecularLevel = nullptr, baseMatGlossiness = nullptr;
    D3DXHANDLE baseTextureDiffuse = nullptr, baseTextureNormal = nullptr;
    D3DXHANDLE cameraPos = nullptr;
    D3DXHANDLE detaildSize = nullptr, detailFadePixelSize = nullptr;
    D3DXHANDLE detail1DMatSpecularLevel = nullptr, detail1DMatGlossiness = nullptr;
    D3DXHANDLE detail1DTextureDiffuse = nullptr, detail1DTextureNormal = nullptr;
    D3DXHANDLE detail3DMatSpecularLevel = nullptr, detail3DMatGlossiness = nullptr;
    D3DXHANDLE detail3DTextureDiffuse[3] = {}, detail3DTextureNormal[3] = {}; // X, Y, Z
    D3DXHANDLE dirFromLight = nullptr;
    D3DXHANDLE sizeInPixelsFactor = nullptr, matrixObjToPrj = nullptr;
    D3DXHANDLE renderBase = nullptr, renderDetail1D = nullptr, renderDetail3D = nullptr;
    D3DXHANDLE renderDetail1DNoBump = nullptr, renderDetail3DNoBump = nullptr, renderDist = nullptr;

private:
    // The declarations and default textures; the constructor's failure path and the destructor.
    void Release();
    void SetObject(const SDouble4x4& objToCamera, const SFloat3& fromLight, const SFloat3& camera);
    void SetDetailSize(const SFXDetailMaterial& material);
    CQ3DTexture* Diffuse(const SFXTerrainMaterial& material) const;
};

class CFXSceneryMap final : public CFX {
public:
    explicit CFXSceneryMap(CQ3DDevice* device);
    ~CFXSceneryMap();
    void GetHandles() override;

    void RenderTiles(const SDouble4x4& objToMap, const SDouble4x4& objToPrj, int32_t vertexCount,
                     int32_t triangles);
    // A non-indexed line list from vertex 0.
    void RenderLines(const SDouble4x4& mapToPrj, int32_t lineCount);
    void RenderObjects(const SDouble4x4& objToMap, const SDouble4x4& mapToPrj, CQ3DTexture* icons,
                       float iconPixSizeInMeters, int32_t vertexCount, int32_t triangles);

    SQ3DVertexDeclaration* tilesDeclaration = nullptr;   // owned
    SQ3DVertexDeclaration* linesDeclaration = nullptr;   // owned
    SQ3DVertexDeclaration* objectsDeclaration = nullptr; // owned
    D3DXHANDLE iconPixSizeInMeters = nullptr, matrixMapToPrj = nullptr, matrixObjToMap = nullptr;
    D3DXHANDLE matrixObjToPrj = nullptr, textureSceneryMapObjects = nullptr;
    D3DXHANDLE renderMap = nullptr, renderMapLines = nullptr, renderMapObjects = nullptr;

private:
    void Release();
};

class CFXTrees final : public CFX {
public:
    CFXTrees(CQ3DDevice* device, int32_t anisotropy);
    ~CFXTrees();
    void AddDefines(SEffectSource& source) override;
    void GetHandles() override;

    void SetFrameParams(const SFloat3& lightDiffuse, const SFloat3& skyLight, const SFloat3& lightSpecular,
                        float fogMaxDistance, const SFloat3& fogColor);
    void BeginTrees(const SDouble4x4& sceneryToPrj, CQ3DTexture* treesTexture, const SFloat3& cameraPosition);
    // Every tree of the bound per-tree stream, cut-out texels first, then the blended edges.
    void DrawTrees();

    int32_t anisotropy;
    SQ3DVertexDeclaration* declaration = nullptr; // owned
    D3DXHANDLE cameraPos = nullptr, fogColor = nullptr, lightDiffuseColor = nullptr, lightSkyColor = nullptr;
    D3DXHANDLE lightSpecularColor = nullptr, fogMaxDistance = nullptr, treesTexture = nullptr;
    D3DXHANDLE matrixSceneryToPrj = nullptr, renderTrees = nullptr;
};
