// The sky, cloud, moon and spray effects.
#include "fx/FXSky.h"

#include "fx/FXEffectSources.h"
#include "fx/FXLighting.h"
#include "fx/FXParams.h"
#include "fx/FXPrograms.h"

namespace {

// Wraps four shader effects, for sky dome, clouds, moon and spray, so that callers pass plain
// values and counts and get a draw. Construction goes through Create, which makes the vertex
// declaration and the effect. GetHandles looks up the parameter handles and selects the technique,
// and Render writes its values through those handles, binds the declaration and draws. Clouds and
// spray split their input: SetFrameParams sets light and fog, which stay in the effect for the
// Render calls that follow, so it has to run first. Render receives counts but no buffers, so the
// geometry must already be set on the device.
constexpr D3DVERTEXELEMENT9 kGridElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
    D3DDECL_END,
};

// Offsets are in bytes and must match the vertices the caller fills: position 0 to 11, normal 12
// to 23, texture coordinates 24 to 31, so 32 bytes of data per vertex.
constexpr D3DVERTEXELEMENT9 kMoonElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END,
};

// Position takes bytes 0 to 11, a single float 12 to 15 and a float pair 16 to 23, 24 bytes in
// all. The single float and the pair use separate texture coordinate sets, 0 and 1.
constexpr D3DVERTEXELEMENT9 kSprayElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END,
};

// Makes the declaration, then the effect; the declaration goes again when the effect fails.
template <class Effect>
void Create(Effect& fx, const D3DVERTEXELEMENT9* elements, const uint8_t* stored, const GUID& id,
            int32_t size, double stamp) {
    // Runs before the effect is created, so the sky programs are already registered by then.
    FXRegisterSkyPrograms();
    // Stays outside the try block: if this call throws, there is no declaration to give back yet.
    fx.declaration = fx.device->CreateVertexDeclaration(elements);
    try {
        fx.CreateEffect(stored, id, size, stamp);
    } catch (...) {
        // Create runs inside the constructors, and C++ does not run the destructor of an object
        // whose constructor throws. The destructor's delete would therefore never happen, and the
        // declaration has to be released here before the exception goes on.
        fx.device->DeleteVertexDeclaration(fx.declaration);
        throw;
    }
}

} // namespace

// --- CFXSkyDome ---

CFXSkyDome::CFXSkyDome(CQ3DDevice* device) : CFX(device) {
    Create(*this, kGridElements, kFXEffectFXSkyDome, kFXSkyDomeId, kFXEffectFXSkyDomeSize,
           kFXEffectFXSkyDomeStamp);
}

// Runs only for a fully constructed object, so the declaration exists. The base class part, which
// holds the device, is destroyed after this body and can still be used here.
CFXSkyDome::~CFXSkyDome() {
    device->DeleteVertexDeclaration(declaration);
}

// Handles belong to the effect they were looked up in, so they have to be fetched again if the
// effect is ever recreated.
void CFXSkyDome::GetHandles() {
    cameraDistHandle = Parameter("gCameraDist");
    cameraPosGlobal = Parameter("gCameraPosGlobal");
    dirToMoonGlobal = Parameter("gDirToMoonGlobal");
    dirToSunGlobal = Parameter("gDirToSunGlobal");
    eMoonHandle = Parameter("gEMoon");
    eSunHandle = Parameter("gESun");
    krMoonHandle = Parameter("gKrMoon");
    krSunHandle = Parameter("gKrSun");
    kmMoonHandle = Parameter("gKmMoon");
    kmSunHandle = Parameter("gKmSun");
    // The names of this parameter and the next start with a double g, unlike the others; the
    // strings must match the effect's own names exactly.
    gmMoonHandle = Parameter("ggmMoon");
    gmSunHandle = Parameter("ggmSun");
    exposureHandle = Parameter("gExposure");
    matrixCamToGlb = Parameter("gMatrixCamToGlb");
    matrixPrjToCam = Parameter("gMatrixPrjToCam");
    renderSkyDome = Technique("RenderSkyDome");
    // The technique stays selected in the effect, which is why Render does not choose one.
    FXUseTechnique(Effect(), renderSkyDome);
}

// Values for moon and sun come in pairs of the same type, moon first, so a swapped pair still
// compiles. The matrices come as camera to global, then projection to camera, the opposite order
// to CFXCloud::Render.
void CFXSkyDome::Render(const SDouble4x4& camToGlobal, const SDouble4x4& prjToCam, const SFloat3& camera,
                        float cameraDist, const SFloat3& toMoon, const SFloat3& toSun, float eMoon,
                        float eSun, float krMoon, float krSun, float kmMoon, float kmSun, float gMoon,
                        float gSun, float exposure, int32_t vertexCount, int32_t triangles) {
    ID3DXEffect* e = Effect();
    FXSetMatrix(e, matrixCamToGlb, camToGlobal);
    FXSetMatrix(e, matrixPrjToCam, prjToCam);
    FXSetVector3(e, cameraPosGlobal, camera);
    FXSetFloat(e, cameraDistHandle, cameraDist);
    FXSetVector3(e, dirToMoonGlobal, toMoon);
    FXSetVector3(e, dirToSunGlobal, toSun);
    FXSetFloat(e, eMoonHandle, eMoon);
    FXSetFloat(e, eSunHandle, eSun);
    FXSetFloat(e, krMoonHandle, krMoon);
    FXSetFloat(e, krSunHandle, krSun);
    FXSetFloat(e, kmMoonHandle, kmMoon);
    FXSetFloat(e, kmSunHandle, kmSun);
    FXSetFloat(e, gmMoonHandle, gMoon);
    FXSetFloat(e, gmSunHandle, gSun);
    FXSetFloat(e, exposureHandle, exposure);
    FXBindDeclaration(device, declaration);
    // Comes after all the setters because D3DX hands parameter values to the device when a pass
    // begins or changes are committed; a value set later would miss this draw.
    FXDrawPass(device, e, 0, vertexCount, 0, triangles);
}

// --- CFXCloud ---

CFXCloud::CFXCloud(CQ3DDevice* device, int32_t anisotropy) : CFX(device), anisotropy(anisotropy) {
    // The initialiser list has already stored anisotropy when this runs, so AddDefines can read it
    // while the effect is being made. The grid layout, two floats per vertex, is shared with the
    // sky dome.
    Create(*this, kGridElements, kFXEffectFXCloud, kFXCloudId, kFXEffectFXCloudSize, kFXEffectFXCloudStamp);
}

CFXCloud::~CFXCloud() {
    device->DeleteVertexDeclaration(declaration);
}

void CFXCloud::AddDefines(SEffectSource& source) {
    FXAddAnisotropy(source, anisotropy);
}

void CFXCloud::GetHandles() {
    cameraPosGlb = Parameter("gCameraPosGlb");
    dirFromLightGlb = Parameter("gDirFromLightGlb");
    cloudColorWhite = Parameter("gCloudColorWhite");
    cloudColorGrey = Parameter("gCloudColorGrey");
    fogColor = Parameter("gFogColor");
    lightAmbientColor = Parameter("gLightAmbientColor");
    lightDiffuseColor = Parameter("gLightDiffuseColor");
    cloudHeight = Parameter("gCloudHeight");
    cloudCover = Parameter("gCloudCover");
    cloudSharpness = Parameter("gCloudSharpness");
    fogMaxDistance = Parameter("gFogMaxDistance");
    textureSize = Parameter("gTextureSize");
    textureCloudOffset = Parameter("gTextureCloudOffset");
    textureCloud = Parameter("gTextureCloud");
    matrixCamToGlb = Parameter("gMatrixCamToGlb");
    matrixPrjToCam = Parameter("gMatrixPrjToCam");
    matrixGlbToHor = Parameter("gMatrixGlbToHor");
    renderCloud = Technique("RenderCloud");
    FXUseTechnique(Effect(), renderCloud);
}

// The sky light goes into the effect's ambient colour parameter. Render touches none of these four
// values, so clouds drawn later use the ones from the latest call.
void CFXCloud::SetFrameParams(const SFloat3& lightDiffuse, const SFloat3& skyLight, float fogMax,
                              const SFloat3& fog) {
    ID3DXEffect* e = Effect();
    FXSetVector3(e, lightDiffuseColor, lightDiffuse);
    FXSetVector3(e, lightAmbientColor, skyLight);
    FXSetFloat(e, fogMaxDistance, fogMax);
    FXSetVector3(e, fogColor, fog);
}

void CFXCloud::Render(const SDouble4x4& prjToCam, const SDouble4x4& camToGlobal,
                      const SDouble4x4& globalToHor, const SFloat3& camera, const SFloat3& fromLight,
                      float height, float cover, float sharpness, const SFloat3& white, const SFloat3& grey,
                      float size, const SFloat2& offset, CQ3DTexture* texture, int32_t vertexCount,
                      int32_t triangles) {
    ID3DXEffect* e = Effect();
    FXSetMatrix(e, matrixPrjToCam, prjToCam);
    FXSetMatrix(e, matrixCamToGlb, camToGlobal);
    FXSetMatrix(e, matrixGlbToHor, globalToHor);
    FXSetVector3(e, cameraPosGlb, camera);
    FXSetVector3(e, dirFromLightGlb, fromLight);
    FXSetFloat(e, cloudHeight, height);
    FXSetFloat(e, cloudCover, cover);
    FXSetFloat(e, cloudSharpness, sharpness);
    FXSetVector3(e, cloudColorWhite, white);
    FXSetVector3(e, cloudColorGrey, grey);
    FXSetFloat(e, textureSize, size);
    // Set as raw bytes: 8 is the size of the offset's two floats.
    FXSetValue(e, textureCloudOffset, &offset, 8);
    FXSetTexture(e, textureCloud, texture);
    FXBindDeclaration(device, declaration);
    FXDrawPass(device, e, 0, vertexCount, 0, triangles);
}

// --- CFXMoon ---

CFXMoon::CFXMoon(CQ3DDevice* device, int32_t anisotropy) : CFX(device), anisotropy(anisotropy) {
    Create(*this, kMoonElements, kFXEffectFXMoon, kFXMoonId, kFXEffectFXMoonSize, kFXEffectFXMoonStamp);
}

CFXMoon::~CFXMoon() {
    device->DeleteVertexDeclaration(declaration);
}

void CFXMoon::AddDefines(SEffectSource& source) {
    FXAddAnisotropy(source, anisotropy);
}

void CFXMoon::GetHandles() {
    colorMoon = Parameter("gColorMoon");
    dirFromSunHandle = Parameter("gDirFromSun");
    radiusMoon = Parameter("gRadiusMoon");
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    textureHandle = Parameter("gTexture");
    renderMoon = Technique("RenderMoon");
    FXUseTechnique(Effect(), renderMoon);
}

// Unlike the spray, the moon takes its object to projection matrix ready made and keeps no state
// between frames, so one call supplies every parameter it uses.
void CFXMoon::Render(CQ3DTexture* texture, const SDouble4x4& objToPrj, const SFloat3& fromSun,
                     const SFloat3& color, float radius, int32_t vertexCount, int32_t triangles) {
    ID3DXEffect* e = Effect();
    FXSetTexture(e, textureHandle, texture);
    FXSetMatrix(e, matrixObjToPrj, objToPrj);
    FXSetVector3(e, dirFromSunHandle, fromSun);
    FXSetVector3(e, colorMoon, color);
    FXSetFloat(e, radiusMoon, radius);
    FXBindDeclaration(device, declaration);
    FXDrawPass(device, e, 0, vertexCount, 0, triangles);
}

// --- CFXSpray ---

CFXSpray::CFXSpray(CQ3DDevice* device, int32_t anisotropy) : CFX(device), anisotropy(anisotropy) {
    Create(*this, kSprayElements, kFXEffectFXSpray, kFXSprayId, kFXEffectFXSpraySize, kFXEffectFXSprayStamp);
}

CFXSpray::~CFXSpray() {
    device->DeleteVertexDeclaration(declaration);
}

void CFXSpray::AddDefines(SEffectSource& source) {
    FXAddAnisotropy(source, anisotropy);
}

void CFXSpray::GetHandles() {
    cameraPos = Parameter("gCameraPos");
    fogColor = Parameter("gFogColor");
    lightDiffuseColor = Parameter("gLightDiffuseColor");
    lightSkyColor = Parameter("gLightSkyColor");
    fogMaxDistance = Parameter("gFogMaxDistance");
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    textureHandle = Parameter("gTexture");
    renderSpray = Technique("RenderSpray");
    FXUseTechnique(Effect(), renderSpray);
}

void CFXSpray::SetFrameParams(const SDouble4x4& projection, const SFloat3& lightDiffuse,
                              const SFloat3& skyLight, float fogMax, const SFloat3& fog) {
    ID3DXEffect* e = Effect();
    // Kept in the object rather than the effect, because the shader needs a matrix that also
    // depends on each draw's objToCamera.
    cameraProjection = projection;
    FXSetVector3(e, lightDiffuseColor, lightDiffuse);
    FXSetVector3(e, lightSkyColor, skyLight);
    FXSetFloat(e, fogMaxDistance, fogMax);
    FXSetVector3(e, fogColor, fog);
}

void CFXSpray::Render(const SDouble4x4& objToCamera, CQ3DTexture* texture, const SFloat3& camera,
                      int32_t vertexCount, int32_t triangles) {
    ID3DXEffect* e = Effect();
    // Joins this draw's objToCamera with the projection kept by SetFrameParams. If the projection
    // changes without a new SetFrameParams call, the spray is still placed with the old one.
    FXSetObjToPrj(e, matrixObjToPrj, objToCamera, cameraProjection);
    FXSetTexture(e, textureHandle, texture);
    FXSetVector3(e, cameraPos, camera);
    FXBindDeclaration(device, declaration);
    FXDrawPass(device, e, 0, vertexCount, 0, triangles);
}
