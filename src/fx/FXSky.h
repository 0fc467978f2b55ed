// The effects of the sky and the air above the water: the scattering sky, the cloud layers, the
// moon disc and the boats' spray.
#pragma once

#include "Q3D/Q3DFX.h"

#include "korvanel/foundation/Vectors.h"

#include <cstdint>

// Four effects feed the sky, cloud, moon and spray programs: handles name the effect parameters,
// and Render takes a draw's values with its vertex and triangle counts. The sky and the moon
// receive their lighting in Render itself. Clouds and spray take light and fog through
// SetFrameParams, so it has to come before the Render calls that rely on those values.
class CQ3DTexture;

class CFXSkyDome final : public CFX {
public:
    explicit CFXSkyDome(CQ3DDevice* device);
    ~CFXSkyDome();
    void GetHandles() override;

    // Directions are unit vectors from the earth's centre; the grid's vertices are clip positions.
    void Render(const SDouble4x4& camToGlobal, const SDouble4x4& prjToCam, const SFloat3& cameraPosGlobal,
                float cameraDist, const SFloat3& dirToMoon, const SFloat3& dirToSun, float eMoon, float eSun,
                float krMoon, float krSun, float kmMoon, float kmSun, float gMoon, float gSun, float exposure,
                int32_t vertexCount, int32_t triangles);

    SQ3DVertexDeclaration* declaration = nullptr; // owned
    D3DXHANDLE cameraDistHandle = nullptr, cameraPosGlobal = nullptr, dirToMoonGlobal = nullptr;
    D3DXHANDLE dirToSunGlobal = nullptr, eMoonHandle = nullptr, eSunHandle = nullptr;
    // The program forms extinction as 4 pi (kr / wavelength^4 + km) for each light and colour
    // channel. The wavelength factors run from about 5.6 to 19.6, so a change to kr shifts the
    // sky's hue, while km acts on the channels equally.
    D3DXHANDLE krMoonHandle = nullptr, krSunHandle = nullptr, kmMoonHandle = nullptr, kmSunHandle = nullptr;
    D3DXHANDLE gmMoonHandle = nullptr, gmSunHandle = nullptr, exposureHandle = nullptr;
    D3DXHANDLE matrixCamToGlb = nullptr, matrixPrjToCam = nullptr, renderSkyDome = nullptr;
};

class CFXCloud final : public CFX {
public:
    CFXCloud(CQ3DDevice* device, int32_t anisotropy);
    ~CFXCloud();
    void AddDefines(SEffectSource& source) override;
    void GetHandles() override;

    void SetFrameParams(const SFloat3& lightDiffuse, const SFloat3& skyLight, float fogMaxDistance,
                        const SFloat3& fogColor);
    // The height is in metres above sea level: the program adds it to 6371007, so 2000 puts the
    // layer on a sphere of radius 6373007 about the earth's centre. cameraPosGlobal must therefore
    // be measured from that centre too.
    void Render(const SDouble4x4& prjToCam, const SDouble4x4& camToGlobal,
                const SDouble4x4& globalToHorizontal, const SFloat3& cameraPosGlobal,
                const SFloat3& dirFromLightGlobal, float height, float cover, float sharpness,
                const SFloat3& colorWhite, const SFloat3& colorGrey, float textureSize,
                const SFloat2& textureOffset, CQ3DTexture* texture, int32_t vertexCount, int32_t triangles);

    int32_t anisotropy;
    SQ3DVertexDeclaration* declaration = nullptr; // owned
    D3DXHANDLE cameraPosGlb = nullptr, dirFromLightGlb = nullptr, cloudColorWhite = nullptr;
    D3DXHANDLE cloudColorGrey = nullptr, fogColor = nullptr, lightAmbientColor = nullptr;
    // The program works with 1 - cover, so 0.25 enters its formula as 0.75.
    D3DXHANDLE lightDiffuseColor = nullptr, cloudHeight = nullptr, cloudCover = nullptr;
    // A texture size of 0 is replaced by 1 in the program.
    D3DXHANDLE cloudSharpness = nullptr, fogMaxDistance = nullptr, textureSize = nullptr;
    D3DXHANDLE textureCloudOffset = nullptr, textureCloud = nullptr, matrixCamToGlb = nullptr;
    D3DXHANDLE matrixPrjToCam = nullptr, matrixGlbToHor = nullptr, renderCloud = nullptr;
};

class CFXMoon final : public CFX {
public:
    CFXMoon(CQ3DDevice* device, int32_t anisotropy);
    ~CFXMoon();
    void AddDefines(SEffectSource& source) override;
    void GetHandles() override;

    // The matrix goes to the effect as given.
    void Render(CQ3DTexture* texture, const SDouble4x4& objToPrj, const SFloat3& dirFromSun,
                const SFloat3& color, float radius, int32_t vertexCount, int32_t triangles);

    int32_t anisotropy;
    SQ3DVertexDeclaration* declaration = nullptr; // owned
    // The radius multiplies the mesh's positions before the matrix applies, so a matrix that
    // already holds the radius would scale the disc twice. The program negates and normalises the
    // sun direction, and surfaces turned away from the sun come out black.
    D3DXHANDLE colorMoon = nullptr, dirFromSunHandle = nullptr, radiusMoon = nullptr;
    D3DXHANDLE matrixObjToPrj = nullptr, textureHandle = nullptr, renderMoon = nullptr;
};

class CFXSpray final : public CFX {
public:
    CFXSpray(CQ3DDevice* device, int32_t anisotropy);
    ~CFXSpray();
    void AddDefines(SEffectSource& source) override;
    void GetHandles() override;

    void SetFrameParams(const SDouble4x4& cameraProjection, const SFloat3& lightDiffuse,
                        const SFloat3& skyLight, float fogMaxDistance, const SFloat3& fogColor);
    // cameraPosition belongs in the mesh's own frame, because the program measures fog distance
    // from the untransformed vertex.
    void Render(const SDouble4x4& objToCamera, CQ3DTexture* texture, const SFloat3& cameraPosition,
                int32_t vertexCount, int32_t triangles);

    int32_t anisotropy;
    // Held from SetFrameParams because Render receives only object to camera, while the program
    // needs a single object-to-projection matrix.
    SDouble4x4 cameraProjection{};
    SQ3DVertexDeclaration* declaration = nullptr; // owned
    // Sky and diffuse light are simply added, with no normal involved: a texel of 0.5 under 0.25
    // and 0.5 gives 0.375 before fog.
    D3DXHANDLE cameraPos = nullptr, fogColor = nullptr, lightDiffuseColor = nullptr, lightSkyColor = nullptr;
    D3DXHANDLE fogMaxDistance = nullptr, matrixObjToPrj = nullptr, textureHandle = nullptr,
               renderSpray = nullptr;
};
