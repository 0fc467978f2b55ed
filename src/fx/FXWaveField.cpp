// The water surface effects.
#include "fx/FXWaveField.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DEffects.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/maths/Matrix.h"
#include "fx/FXEffectSources.h"
#include "fx/FXLighting.h"
#include "fx/FXWaterPrograms.h"

#include <algorithm>

namespace {

// Offsets must follow SFXWaterVertex field by field: x, y and height fill bytes 0 to 11, the four
// source flags start at 12 and the four train factors at 12 + 16 = 28, which ends the vertex at 28
// + 16 = 44. A field moved in the struct has to move here too; the header's size assertion does
// not notice two fields changing places.
constexpr D3DVERTEXELEMENT9 kWaterElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 28, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 1},
    D3DDECL_END,
};

constexpr D3DVERTEXELEMENT9 kClipMeshElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    D3DDECL_END,
};

// With a limit of 4, a count of 7 becomes 4 and -1 becomes 0. The results bound loops over fixed
// handle arrays and give the byte sizes of uploads, so a raw count could run past both.
int32_t Clamped(int32_t count, int32_t most) { return std::clamp(count, 0, most); }

// D3DXFX_DONOTSAVESTATE means that End does not restore the device states the pass has set, so a
// caller must put back whatever later draws rely on, as the clip mesh's Render does with colour
// writes. Pass 0 is the one that runs, whatever count Begin reports.
void BeginPass(ID3DXEffect* effect) {
    uint32_t passes = 0;
    effect->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    effect->BeginPass(0);
}

void EndPass(ID3DXEffect* effect) {
    effect->EndPass();
    effect->End();
}

// Draws from the vertex stream and index buffer that are bound to the device at this moment;
// nothing here binds them, so the caller must have done it. Base vertex, lowest index and start
// index are 0, so the indices count from the start of the bound stream.
void DrawList(CQ3DDevice* device, int32_t vertexCount, int32_t triangleCount) {
    device->Direct3DDevice()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(vertexCount), 0,
                                                   uint32_t(triangleCount));
}

// The matrices are multiplied in double and narrowed once at the end, so the rounding to float
// happens in the finished product and not in each factor.
SFloat4x4 ObjectToProjection(const SDouble4x4& objToCamera, const SDouble4x4& projection) {
    SDouble4x4 product;
    MatrixMultiply_d4x4(objToCamera, projection, product);
    SFloat4x4 out;
    MatrixToFloat_d4x4(product, out);
    return out;
}

} // namespace

// --- CFXWaveField ---

CFXWaveField::CFXWaveField(CQ3DDevice* device, bool bowWaveLighting, int32_t anisotropy, int32_t waveTrains)
    : CFX(device), bowWaveLighting(bowWaveLighting), waveTrainCount(Clamped(waveTrains, kFXWaveTrains)),
      anisotropy(anisotropy) {
    FXRegisterWaterPrograms();
    declaration = device->CreateVertexDeclaration(kWaterElements);
    // A constructor that throws never gets its own destructor run, so the declaration would leak
    // if the effect could not be created. It is freed here and the exception goes on to the
    // caller.
    try {
        // The members that SetLiterals and AddDefines read (lighting flag, train count,
        // anisotropy) must hold their values before the effect is built, which is why they are set
        // in the initialiser list.
        CreateEffect(kFXEffectFXWaveField, kFXWaveFieldId, kFXEffectFXWaveFieldSize, kFXEffectFXWaveFieldStamp);
    } catch (...) {
        device->DeleteVertexDeclaration(declaration);
        throw;
    }
}

CFXWaveField::~CFXWaveField() { device->DeleteVertexDeclaration(declaration); }

void CFXWaveField::AddDefines(SEffectSource& source) { FXAddAnisotropy(source, anisotropy); }

// Literals are fixed when the effect is built, so changing bowWaveLighting on a finished object
// does not switch the lighting. The train count passed here is the one already clamped by the
// constructor.
void CFXWaveField::SetLiterals(SEffectSource& source) {
    Q3DEffectSetLiteralBool(source, StrW(u"lBWLighting"), bowWaveLighting);
    Q3DEffectSetLiteralBool(source, StrW(u"lBWRenderGrad"), false);
    Q3DEffectSetLiteralDWord(source, StrW(u"lDWCount"), uint32_t(waveTrainCount));
}

// Looks each name up once, so that the setters and Render can work with handles. A handle may be
// null: Value, SetTexture and the technique choices test for it and skip the step, so an effect
// without a given parameter can still be drawn.
void CFXWaveField::GetHandles() {
    breakingCondition = Parameter("gBreakingCondition");
    breakersCosRz = Parameter("gBreakersCosRz");
    breakersSinRz = Parameter("gBreakersSinRz");
    breakersdTextureSize = Parameter("gBreakersdTextureSize");
    breakersTextureOffset = Parameter("gBreakersTextureOffset");
    bumpCosRz = Parameter("gBumpCosRz");
    bumpSinRz = Parameter("gBumpSinRz");
    bumpdTextureSize = Parameter("gBumpdTextureSize");
    bumpHeightFactor = Parameter("gBumpHeightFactor");
    bumpMorphOffset = Parameter("gBumpMorphOffset");
    bumpTextureOffset = Parameter("gBumpTextureOffset");
    bwActive = Parameter("gBWActive");
    bwCosAlpha = Parameter("gBWCosAlpha");
    bwSinAlpha = Parameter("gBWSinAlpha");
    bwTanAlphaInv = Parameter("gBWTanAlphaInv");
    // SetBowWaves writes the fade factors one element at a time, so each element gets its own
    // handle. Without the array parameter there is nothing to ask for elements, and the four
    // handles become null.
    const D3DXHANDLE fade = Parameter("gBWFadeFactor");
    for (uint32_t i = 0; i < uint32_t(kFXBowWaves); ++i)
        bwFadeFactor[i] = fade ? Effect()->GetParameterElement(fade, i) : nullptr;
    bwXv = Parameter("gBWXv");
    bwXw = Parameter("gBWXw");
    bwYv = Parameter("gBWYv");
    bwYw = Parameter("gBWYw");
    bwLen = Parameter("gBWLen");
    bwAmplitudeTotal = Parameter("gBWAmplitudeTotal");
    bwXFront = Parameter("gBWXFront");
    bwMatrixObjToBowWave = Parameter("gBWMatrixObjToBowWave");
    bwMatrixBowWaveToObj = Parameter("gBWMatrixBowWaveToObj");
    cameraPos = Parameter("gCameraPos");
    dirFromLight = Parameter("gDirFromLight");
    dwCosRz = Parameter("gDWCosRz");
    dwSinRz = Parameter("gDWSinRz");
    dwdWaveLen = Parameter("gDWdWaveLen");
    dwPhaseBase1 = Parameter("gDWPhaseBase1");
    foamCosRz = Parameter("gFoamCosRz");
    foamSinRz = Parameter("gFoamSinRz");
    foamdTextureSize = Parameter("gFoamdTextureSize");
    foamFactor = Parameter("gFoamFactor");
    foamTextureOffset = Parameter("gFoamTextureOffset");
    fogColor = Parameter("gFogColor");
    fogMaxDistance = Parameter("gFogMaxDistance");
    lightAmbientColor = Parameter("gLightAmbientColor");
    lightDiffuseColor = Parameter("gLightDiffuseColor");
    lightSpecularColor = Parameter("gLightSpecularColor");
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    rtSize = Parameter("gRTSize");
    reflection = Parameter("gReflection");
    refraction = Parameter("gRefraction");
    static const char* const kBowWaveTextures[] = {"gTextureBWProperties0", "gTextureBWProperties1",
                                                   "gTextureBWProperties2", "gTextureBWProperties3"};
    static const char* const kTrainTextures[] = {"gTextureDWProperties0", "gTextureDWProperties1",
                                                 "gTextureDWProperties2", "gTextureDWProperties3"};
    for (int32_t i = 0; i < kFXBowWaves; ++i)
        textureBWProperties[i] = Parameter(kBowWaveTextures[i]);
    for (int32_t i = 0; i < kFXWaveTrains; ++i)
        textureDWProperties[i] = Parameter(kTrainTextures[i]);
    textureObjDistanceMap = Parameter("gTextureObjDistanceMap");
    textureReflectionMap = Parameter("gTextureReflectionMap");
    textureRefractionMap = Parameter("gTextureRefractionMap");
    textureSky = Parameter("gTextureSky");
    waterColor = Parameter("gWaterColor");
    waterSpecularPower = Parameter("gWaterSpecularPower");
    waterTransparencyDepth = Parameter("gWaterTransparencyDepth");
    textureBump = Parameter("gTextureBump");
    textureFoam = Parameter("gTextureFoam");
    textureBreakers = Parameter("gTextureBreakers");
    textureFresnelMap = Parameter("gTextureFresnelMap");
    render = Technique("Render");
    renderReflRefr = Technique("RenderReflRefr");
    renderWaterDist = Technique("RenderWaterDist");
}

// Leaves the effect's former value in place when the parameter is missing or the array is empty.
// With a count of 0 the data pointer is therefore not used. Byte counts are exact: 4 for a float,
// 8 for an SFloat2, 12 for an SFloat3, and 4 times the count for float arrays.
void CFXWaveField::Value(D3DXHANDLE parameter, const void* data, uint32_t bytes) {
    if (parameter && bytes > 0)
        Effect()->SetValue(parameter, data, bytes);
}

void CFXWaveField::SetTexture(D3DXHANDLE parameter, CQ3DBaseTexture* texture) {
    if (parameter)
        Q3DEffectSetTexture(texture, parameter, entry);
}

// Combines the object's matrix with the projection kept by SetFrameParams, so that call must have
// been made for the current view before Render or RenderSurfaceOnly.
void CFXWaveField::SetObjectMatrix(const SDouble4x4& objToCamera) {
    const SFloat4x4 m = ObjectToProjection(objToCamera, cameraProjection);
    Value(matrixObjToPrj, &m, sizeof m);
}

// Technique, parameters and vertex declaration must be in place before this call. D3DX hands
// parameters to the device in BeginPass, and a value set after that would not reach the draw
// without CommitChanges.
void CFXWaveField::Draw(int32_t vertexCount, int32_t triangleCount) {
    BeginPass(Effect());
    DrawList(device, vertexCount, triangleCount);
    EndPass(Effect());
}

// The colours and the depth go straight into the effect and stay there until the next call. The
// projection is kept in the object instead, because the effect takes it multiplied with each
// object's own matrix.
void CFXWaveField::SetFrameParams(const SDouble4x4& projection, const SFloat3& lightDiffuse, const SFloat3& skyLight,
                                  const SFloat3& lightSpecular, const SFloat3& water, float transparencyDepth) {
    cameraProjection = projection;
    Value(lightDiffuseColor, &lightDiffuse, 12);
    Value(lightAmbientColor, &skyLight, 12);
    Value(lightSpecularColor, &lightSpecular, 12);
    Value(waterColor, &water, 12);
    Value(waterTransparencyDepth, &transparencyDepth, 4);
}

// The clamped count is remembered because Render sizes the phase bases by it. A count of 2 sends 8
// bytes of each array and binds textures 0 and 1; the texture slots above keep what they held.
void CFXWaveField::InitWaveTrains(int32_t count, const float* sines, const float* cosines,
                                  const float* reciprocalLengths, CQ3DBaseTexture* const* textures) {
    waveTrainCount = Clamped(count, kFXWaveTrains);
    const uint32_t bytes = uint32_t(waveTrainCount) * 4;
    Value(dwSinRz, sines, bytes);
    Value(dwCosRz, cosines, bytes);
    Value(dwdWaveLen, reciprocalLengths, bytes);
    for (int32_t i = 0; i < waveTrainCount; ++i)
        SetTexture(textureDWProperties[i], textures[i]);
}

void CFXWaveField::SetWaveParams(float bumpCos, float bumpSin, float bumpHeight, float bumpScale, float foamCos,
                                 float foamSin, float foamScale, float foam, float breakersCos, float breakersSin,
                                 float breakersScale, float breaking, float smoothness) {
    Value(bumpCosRz, &bumpCos, 4);
    Value(bumpSinRz, &bumpSin, 4);
    Value(bumpHeightFactor, &bumpHeight, 4);
    Value(bumpdTextureSize, &bumpScale, 4);
    Value(foamCosRz, &foamCos, 4);
    Value(foamSinRz, &foamSin, 4);
    Value(foamdTextureSize, &foamScale, 4);
    Value(foamFactor, &foam, 4);
    Value(breakersCosRz, &breakersCos, 4);
    Value(breakersSinRz, &breakersSin, 4);
    Value(breakersdTextureSize, &breakersScale, 4);
    Value(breakingCondition, &breaking, 4);
    // Turns smoothness into the specular exponent: 0 gives 1, 0.5 gives 100 * 0.25 + 1 = 26 and 1
    // gives 101. Adding 1 keeps the exponent from falling below 1.
    const double s = smoothness;
    const float power = float(100.0 * s * s + 1.0);
    Value(waterSpecularPower, &power, 4);
}

// Sets the bow-wave count that Render later uses for its own arrays, so the arrays given there
// must hold at least this many elements. Calling it with 0 leaves the old per-wave values in the
// effect but marks each wave as inactive.
void CFXWaveField::SetBowWaves(int32_t count, float sinAlpha, float cosAlpha, float tanAlphaInv,
                               const SFloat2* fadeFactors, const float* xv, const float* xw, const float* yv,
                               const float* yw) {
    bowWaveCount = Clamped(count, kFXBowWaves);
    for (int32_t i = bowWaveCount - 1; i >= 0; --i)
        Value(bwFadeFactor[i], &fadeFactors[i], 8);
    const uint32_t bytes = uint32_t(bowWaveCount) * 4;
    Value(bwXv, xv, bytes);
    Value(bwXw, xw, bytes);
    Value(bwYv, yv, bytes);
    Value(bwYw, yw, bytes);
    // The flags are sent for all four slots, not just for the used ones, so that waves from an
    // earlier, larger count are switched off. A count of 2 gives 1, 1, 0, 0.
    int32_t active[kFXBowWaves];
    for (int32_t i = 0; i < kFXBowWaves; ++i)
        active[i] = i < bowWaveCount ? 1 : 0;
    Value(bwActive, active, sizeof active);
    Value(bwSinAlpha, &sinAlpha, 4);
    Value(bwCosAlpha, &cosAlpha, 4);
    Value(bwTanAlphaInv, &tanAlphaInv, 4);
}

// Sends the values that change per draw and then draws. The array lengths are not passed in: they
// are the counts remembered by InitWaveTrains and SetBowWaves, so those calls and SetFrameParams
// must come first.
void CFXWaveField::Render(CQ3DBaseTexture* reflectionMap, const SDouble4x4& objToCamera, CQ3DBaseTexture* sky,
                          CQ3DBaseTexture* refractionMap, CQ3DBaseTexture* objDistanceMap, float fogMax,
                          const SFloat3& fog, float morphOffset, const float* phaseBases, const float* bowWaveLengths,
                          const float* bowWaveAmplitudes, const SDouble4x4* objToBowWave,
                          const SDouble4x4* bowWaveToObj, const float* bowWaveFronts,
                          CQ3DBaseTexture* const bowWaveTextures[kFXBowWaves], const SFloat2& bumpOffset,
                          const SFloat2& foamOffset, const SFloat2& breakersOffset, const SFloat3& fromLight,
                          const SFloat3& camera, int32_t vertexCount, int32_t triangleCount,
                          const SFloat2& renderTargetSize) {
    // By name, as the effect's flags for the two maps.
    Effect()->SetBool("gRefraction", 1);
    Effect()->SetBool("gReflection", 1);
    // One map alone is not enough for the combined technique; both must be there, otherwise the
    // plain one is chosen. A null technique handle leaves the effect's current technique selected.
    const D3DXHANDLE technique = reflectionMap && refractionMap ? renderReflRefr : render;
    if (technique)
        Effect()->SetTechnique(technique);
    device->Direct3DDevice()->SetVertexDeclaration(declaration->declaration->declaration);
    SetTexture(textureReflectionMap, reflectionMap);
    SetTexture(textureRefractionMap, refractionMap);
    SetTexture(textureObjDistanceMap, objDistanceMap);
    SetTexture(textureSky, sky);
    SetObjectMatrix(objToCamera);
    Value(fogColor, &fog, 12);
    Value(fogMaxDistance, &fogMax, 4);
    Value(rtSize, &renderTargetSize, 8);
    Value(bumpMorphOffset, &morphOffset, 4);
    Value(bumpTextureOffset, &bumpOffset, 8);
    Value(foamTextureOffset, &foamOffset, 8);
    Value(breakersTextureOffset, &breakersOffset, 8);
    Value(dirFromLight, &fromLight, 12);
    Value(cameraPos, &camera, 12);
    Value(dwPhaseBase1, phaseBases, uint32_t(waveTrainCount) * 4);
    const uint32_t bytes = uint32_t(bowWaveCount) * 4;
    Value(bwAmplitudeTotal, bowWaveAmplitudes, bytes);
    // The matrix arrays go through their own helper and not through Value, so the test for a
    // missing parameter has to be made here.
    if (bwMatrixObjToBowWave)
        Q3DEffectSetMatrixArrayD(entry, bwMatrixObjToBowWave, bowWaveCount, objToBowWave);
    if (bwMatrixBowWaveToObj)
        Q3DEffectSetMatrixArrayD(entry, bwMatrixBowWaveToObj, bowWaveCount, bowWaveToObj);
    Value(bwXFront, bowWaveFronts, bytes);
    Value(bwLen, bowWaveLengths, bytes);
    for (int32_t i = 0; i < bowWaveCount; ++i)
        SetTexture(textureBWProperties[i], bowWaveTextures[i]);
    // The maps, the sky strip and the bow waves' textures live in the device's default pool, and an
    // effect's texture holds a reference: let go of them after the draw, so that none outlives a lost
    // device here and keeps the device from its reset.
    struct LetGo {
        CFXWaveField* fx;
        // Runs when Render is left, which is after Draw because the object is declared just before
        // it, and also when Draw throws. It empties the four bow-wave slots whatever the current
        // count is.
        ~LetGo() {
            for (D3DXHANDLE map : {fx->textureReflectionMap, fx->textureRefractionMap, fx->textureObjDistanceMap,
                                   fx->textureSky})
                fx->SetTexture(map, nullptr);
            for (D3DXHANDLE bowWave : fx->textureBWProperties)
                fx->SetTexture(bowWave, nullptr);
        }
    } letGo{this};
    Draw(vertexCount, triangleCount);
}

// Needs the same vertex declaration and projection as Render but sends just the object matrix and
// the camera position; other parameters keep their last values. The caller must have bound the
// render target, since none is set here.
void CFXWaveField::RenderSurfaceOnly(const SDouble4x4& objToCamera, const SFloat3& camera, int32_t vertexCount,
                                     int32_t triangleCount) {
    if (renderWaterDist)
        Effect()->SetTechnique(renderWaterDist);
    device->Direct3DDevice()->SetVertexDeclaration(declaration->declaration->declaration);
    SetObjectMatrix(objToCamera);
    Value(cameraPos, &camera, 12);
    Draw(vertexCount, triangleCount);
}

// --- CFXWaveFieldClipMesh ---

CFXWaveFieldClipMesh::CFXWaveFieldClipMesh(CQ3DDevice* device) : CFX(device) {
    FXRegisterWaterPrograms();
    declaration = device->CreateVertexDeclaration(kClipMeshElements);
    // The same guard as in CFXWaveField: the destructor will not run if the effect cannot be
    // created, so the declaration is freed by hand.
    try {
        CreateEffect(kFXEffectFXWaveFieldClipMesh, kFXWaveFieldClipMeshId, kFXEffectFXWaveFieldClipMeshSize,
                     kFXEffectFXWaveFieldClipMeshStamp);
    } catch (...) {
        device->DeleteVertexDeclaration(declaration);
        throw;
    }
}

CFXWaveFieldClipMesh::~CFXWaveFieldClipMesh() { device->DeleteVertexDeclaration(declaration); }

void CFXWaveFieldClipMesh::GetHandles() {
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    renderWaveFieldClipMesh = Technique("RenderWaveFieldClipMesh");
}

// Needs the projection from SetFrameParams and a bound stream whose vertices begin with three
// position floats. Unlike CFXWaveField it sends a single parameter, so it writes it directly and
// makes the null test itself.
void CFXWaveFieldClipMesh::Render(const SDouble4x4& objToCamera, int32_t vertexCount, int32_t triangleCount) {
    if (renderWaveFieldClipMesh)
        Effect()->SetTechnique(renderWaveFieldClipMesh);
    if (matrixObjToPrj) {
        const SFloat4x4 m = ObjectToProjection(objToCamera, cameraProjection);
        Effect()->SetValue(matrixObjToPrj, &m, sizeof m);
    }
    device->Direct3DDevice()->SetVertexDeclaration(declaration->declaration->declaration);
    BeginPass(Effect());
    DrawList(device, vertexCount, triangleCount);
    EndPass(Effect());
    // The pass writes depth only; later draws expect colour writes back.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
}
