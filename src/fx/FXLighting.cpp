// The lit-material effects.
#include "fx/FXLighting.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DTextures.h"
#include "Sim/Frame/SimLinks.h"
#include "foundation/maths/Matrix.h"
#include "foundation/text/NumberText.h"
#include "fx/FXEffectSources.h"
#include "fx/FXPrograms.h"

#include <cstring>

namespace {

// Loads shader parameters and issues the draw calls for lit materials on rigid, instanced, blended
// and bent meshes, and prepares the effect for plain figures. CFXLighting holds the shared
// handles, the projection and the pass; its subclasses add their own parameters. A draw chooses
// the technique, loads material and object values, and then draws between Begin and End.
// SetFrameParams and SetRenderPass must come before the draws, which read the projection and pass
// they store. CFXFigures stands outside this hierarchy and keeps its own handles. The lighting
// effects share one counted grey texture.
constexpr D3DVERTEXELEMENT9 kMeshPlain[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END,
};

// The first 32 bytes match kMeshPlain; tangent and binormal follow and bring the elements to 56
// bytes per vertex.
constexpr D3DVERTEXELEMENT9 kMeshBump[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
    {0, 44, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
    D3DDECL_END,
};

// Four byte indices and four float weights follow the common 32 bytes, so the elements end at byte
// 52.
constexpr D3DVERTEXELEMENT9 kBlendedPlain[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 36, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
    D3DDECL_END,
};

// Tangent and binormal come after the blend data here, at 52 and 64 instead of 32 and 44, so
// vertex data of the unblended bump layout cannot be used with it.
constexpr D3DVERTEXELEMENT9 kBlendedBump[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 36, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 52, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
    {0, 64, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
    D3DDECL_END,
};

// The per-instance data in stream 1, 100 bytes in all. Texture coordinate 0 belongs to the mesh in
// stream 0, so the instance values use the indices 1 to 8.
#define KORVANEL_FX_INSTANCE_STREAM                                                                \
    {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},                                       \
        {1, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},                                  \
        {1, 32, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 3},                                  \
        {1, 48, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 4},                                  \
        {1, 60, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 5},                                  \
        {1, 72, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 6},                                  \
        {1, 84, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 7},                                  \
        {1, 96, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 8}

// Stream 0 repeats kMeshPlain exactly, so the same vertex data can be drawn singly or instanced. A
// change to one layout must be made in the other too.
constexpr D3DVERTEXELEMENT9 kMeshPlainInstanced[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    KORVANEL_FX_INSTANCE_STREAM,
    D3DDECL_END,
};

constexpr D3DVERTEXELEMENT9 kMeshBumpInstanced[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
    {0, 44, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
    KORVANEL_FX_INSTANCE_STREAM,
    D3DDECL_END,
};

#undef KORVANEL_FX_INSTANCE_STREAM

// Sixteen bytes per vertex: the position and one float, passed under the blend-weight semantic.
constexpr D3DVERTEXELEMENT9 kFiguresElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
    D3DDECL_END,
};

// Cut-out edges are blended over what the opaque texels left.
constexpr SBlendMode kCutOutBlend = {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA,
                                     D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE};

// Opacity above which a cut-out part is drawn in two passes.
constexpr float kTwoPassOpacity = 0.998046875f;

// The grey that stands in for a missing or switched-off diffuse texture; one for the process.
CQ3DTexture* sharedGrey = nullptr;
// Counts the CFXLighting objects alive; the grey texture is made when it leaves zero and released
// when it returns there.
int32_t greyHolders = 0;

// Returns null when the texture cannot be created, and SetTexture then binds no texture. A single
// texel needs no use of the pitch.
CQ3DTexture* MakeGrey(CQ3DDevice* device) {
    CQ3DTexture* texture =
        device->GetTextureManager()->CreateTexture(1, 1, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
    if (!texture)
        return nullptr;
    int32_t pitch = 0;
    // Opaque mid-grey: alpha is FF and each colour channel 7F, which is 127 of 255.
    if (void* bits = texture->LockRect(nullptr, &pitch)) {
        const uint32_t grey = 0xFF7F7F7F;
        std::memcpy(bits, &grey, 4);
        texture->UnlockRect();
    }
    return texture;
}

// Matrices are kept and multiplied in double and narrowed here, just before they go to the effect.
SFloat4x4 ToFloat(const SDouble4x4& m) {
    SFloat4x4 out;
    MatrixToFloat_d4x4(m, out);
    return out;
}

// A missing array yields null element handles, which SetMatrix skips.
D3DXHANDLE Element(ID3DXEffect* effect, D3DXHANDLE array, uint32_t index) {
    return array ? effect->GetParameterElement(array, index) : nullptr;
}

} // namespace

// Name and value go into two lists, one entry each per call, so that the lists stay paired. The
// level is written as decimal text: 8 becomes "8".
void FXAddAnisotropy(SEffectSource& source, int32_t level) {
    source.defineNames.Add(StrW(u"MAXANISOTROPIC"), nullptr);
    source.defineValues.Add(IntToStr(level, 10), nullptr);
}

// --- CFXLighting ---

CFXLighting::CFXLighting(CSimManager* manager, const D3DVERTEXELEMENT9* plainElements,
                         const D3DVERTEXELEMENT9* bumpElements, int32_t anisotropy)
    : CFX(manager->GetDevice()), anisotropy(anisotropy), manager(manager) {
    // Registered in the base constructor, so it has happened before a subclass calls CreateEffect.
    FXRegisterLitPrograms();
    plainDeclaration = device->CreateVertexDeclaration(plainElements);
    bumpDeclaration = device->CreateVertexDeclaration(bumpElements);
    // The first holder creates the texture on its device and the last one releases it through its
    // own, so effects that are alive together must share one device.
    if (greyHolders == 0)
        sharedGrey = MakeGrey(device);
    ++greyHolders;
    greyTexture = sharedGrey;
}

// Also runs when a subclass constructor throws, because the base is complete by then. The holder
// count and the two declarations therefore stay balanced when CreateEffect fails.
CFXLighting::~CFXLighting() {
    device->DeleteVertexDeclaration(plainDeclaration);
    device->DeleteVertexDeclaration(bumpDeclaration);
    if (--greyHolders == 0 && sharedGrey) {
        device->GetTextureManager()->ReleaseTexture(sharedGrey);
        sharedGrey = nullptr;
    }
}

int32_t CFXLighting::GreyHolders() { return greyHolders; }

// Handles that come back null are tolerated: the setters and UseTechnique skip them.
void CFXLighting::GetHandles() {
    cameraPos = Parameter("gCameraPos");
    dirFromLight = Parameter("gDirFromLight");
    dirFromSky = Parameter("gDirFromSky");
    lightGroundColor = Parameter("gLightGroundColor");
    matEmissiveFactor = Parameter("gMatEmissiveFactor");
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    matAmbientColor = Parameter("gMatAmbientColor");
    matEmissiveColor = Parameter("gMatEmissiveColor");
    matSpecularColor = Parameter("gMatSpecularColor");
    matDiffuseColor = Parameter("gMatDiffuseColor");
    matGlossiness = Parameter("gMatGlossiness");
    matHeightFactor = Parameter("gMatHeightFactor");
    matSpecularLevel = Parameter("gMatSpecularLevel");
    textureDiffuse = Parameter("gTextureDiffuse");
    textureBump = Parameter("gTextureBump");
    textureLight = Parameter("gTextureLight");
    matrixCamToPrj = Parameter("gMatrixCamToPrj");
    // The lookup is passed in as a function, since the scene part works on an effect given from
    // outside, as SetSceneFrame and SetScenePass do too.
    FetchSceneHandles([this](const char* name) { return Parameter(name); });
    renderDiff = Technique("Render_Diff");
    renderDiffBump = Technique("Render_DiffBump");
    renderDiffBumpLght = Technique("Render_DiffBumpLght");
    renderDiffLght = Technique("Render_DiffLght");
    renderDist = Technique("Render_Dist");
}

// SetValue takes raw bytes, so the three floats must lie in the order the effect's parameter
// expects. SetVector would read four floats, one more than SFloat3 has.
void CFXLighting::SetVector3(D3DXHANDLE parameter, const SFloat3& value) {
    if (parameter)
        Effect()->SetValue(parameter, &value, sizeof value);
}

// The float copy can be a local, because D3DX copies the bytes during the call.
void CFXLighting::SetMatrix(D3DXHANDLE parameter, const SDouble4x4& matrix) {
    if (!parameter)
        return;
    const SFloat4x4 m = ToFloat(matrix);
    Effect()->SetValue(parameter, &m, sizeof m);
}

// A null texture is passed on as null, so the texture of the previous draw does not stay bound.
void CFXLighting::SetTexture(D3DXHANDLE parameter, CQ3DTexture* texture) {
    if (parameter)
        Effect()->SetTexture(parameter, texture ? texture->GetBaseTexture() : nullptr);
}

void CFXLighting::SetBool(D3DXHANDLE parameter, bool value) {
    if (parameter)
        Effect()->SetBool(parameter, value ? 1 : 0);
}

void CFXLighting::Value(D3DXHANDLE parameter, const void* data, uint32_t bytes) {
    if (parameter)
        Effect()->SetValue(parameter, data, bytes);
}

// With a null handle the technique set last stays current.
void CFXLighting::UseTechnique(D3DXHANDLE technique) {
    if (technique)
        Effect()->SetTechnique(technique);
}

void CFXLighting::SetFrameParams(const SDouble4x4& projection, const SFloat3& lightDiffuse, const SFloat3& skyLight,
                                 const SFloat3& lightSpecular, float fogMax, const SFloat3& fog,
                                 CQ3DTexture* waterDistTexture, const SFloat3& water, const SFloat3& waterLuminance,
                                 float luminanceDepth, float transparencyDepth) {
    // Kept in double, because SetObject multiplies it with each object's matrix before narrowing.
    cameraProjection = projection;
    SetSceneFrame(Effect(), lightDiffuse, skyLight, &lightSpecular, fogMax, fog, waterDistTexture, water,
                  waterLuminance, luminanceDepth, transparencyDepth);
}

void CFXLighting::SetRenderPass(int32_t pass, const SFloat2& renderTargetSize, float factor, float offset) {
    // Remembered for the technique choice, which depends on the pass as well as on the material.
    renderPass = pass;
    SetScenePass(Effect(), pass, renderTargetSize, factor, offset);
}

void CFXLighting::SetObject(const SDouble4x4& objToCamera, const SFloat3& fromLight, const SFloat3& fromSky,
                            const SFloat3& camera, const SFloat3& groundLight, float emissiveFactor) {
    SDouble4x4 objToPrj;
    // Object to camera comes first and projection second, and the order matters. The product is
    // formed in double, so rounding to float happens once, on the final matrix.
    MatrixMultiply_d4x4(objToCamera, cameraProjection, objToPrj);
    SetMatrix(matrixObjToPrj, objToPrj);
    SetVector3(dirFromLight, fromLight);
    SetVector3(dirFromSky, fromSky);
    SetVector3(cameraPos, camera);
    SetVector3(lightGroundColor, groundLight);
    Value(matEmissiveFactor, &emissiveFactor, 4);
}

// A texture kind counts when both the manager has it switched on and the material carries it. With
// bump switched off, a material with bump and light textures is drawn with the light map alone.
uint32_t CFXLighting::Flags(const SFXMaterial& material) const {
    return manager->GetRenderFlags() & material.textureFlags;
}

void CFXLighting::SetMaterial(const SFXMaterial& material, float opacity) {
    const uint32_t flags = Flags(material);
    // Grey replaces a diffuse texture that is missing or switched off, so the shaders can sample
    // one in either case and no technique without a diffuse texture is needed.
    SetTexture(textureDiffuse,
               material.diffuseTexture && (flags & kFXFlagDiffuse) ? material.diffuseTexture : greyTexture);
    // Bump and light textures are bound without looking at the flags; SelectTechnique decides
    // whether a technique for them is used.
    SetTexture(textureBump, material.bumpTexture);
    SetTexture(textureLight, material.lightTexture);
    SetVector3(matAmbientColor, material.ambient);
    // Opacity scales just the alpha of the diffuse colour: 0.8 in the material at opacity 0.5
    // gives 0.4.
    const SFloat4 diffuse = {material.diffuse.x, material.diffuse.y, material.diffuse.z, material.diffuse.w * opacity};
    Value(matDiffuseColor, &diffuse, sizeof diffuse);
    SetVector3(matEmissiveColor, material.emissive);
    // Keeps the value from dropping below the floor. Written with >=, the test sends a NaN to the
    // floor as well.
    const float glossiness = material.glossiness >= kFXGlossinessFloor ? material.glossiness : kFXGlossinessFloor;
    Value(matGlossiness, &glossiness, 4);
    Value(matHeightFactor, &material.heightFactor, 4);
    Value(matSpecularLevel, &material.specularLevel, 4);
    SetVector3(matSpecularColor, material.specular);
}

void CFXLighting::SelectTechnique(const SFXMaterial& material) {
    // The water distance pass has a single technique for all materials, so the flags do not matter
    // there.
    if (renderPass == kFXPassWaterDist) {
        UseTechnique(renderDist);
        return;
    }
    // The diffuse bit is masked out because the grey texture covers its absence. The cases match
    // exact values, so a flag other than bump and light would lead to the plain technique.
    switch (Flags(material) & ~kFXFlagDiffuse) {
    case kFXFlagBump: UseTechnique(renderDiffBump); break;
    case kFXFlagLight: UseTechnique(renderDiffLght); break;
    case kFXFlagBump | kFXFlagLight: UseTechnique(renderDiffBumpLght); break;
    default: UseTechnique(renderDiff); break;
    }
}

// Parameters must be set before this call: after BeginPass, D3DX holds changes back until
// CommitChanges, which is not called here. D3DXFX_DONOTSAVESTATE means that End does not restore
// the device states the effect has changed. One pass is begun, whatever count the technique
// reports.
void CFXLighting::Begin() {
    uint32_t passes = 0;
    Effect()->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    Effect()->BeginPass(0);
}

// Must pair with Begin, with the pass closed before the effect.
void CFXLighting::End() {
    Effect()->EndPass();
    Effect()->End();
}

// Indices count from baseVertex and must lie between 0 and vertexCount - 1. startIndex counts
// indices, not triangles, and the call reads three indices per triangle.
void CFXLighting::DrawRange(int32_t baseVertex, int32_t vertexCount, int32_t startIndex, int32_t triangles) {
    device->Direct3DDevice()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, uint32_t(vertexCount),
                                                   uint32_t(startIndex), uint32_t(triangles));
}

// Draws the same triangles twice with opposite alpha tests, so a texel falls into one pass or the
// other. The first keeps the opaque texels and can fill the depth buffer; the second blends the
// rest over them. It runs after Begin, so these device states are set later than those of the
// effect's pass.
void CFXLighting::DrawTwoPass(int32_t baseVertex, int32_t vertexCount, int32_t startIndex, int32_t triangles) {
    device->EnableAlphaTest(D3DCMP_GREATEREQUAL);
    DrawRange(baseVertex, vertexCount, startIndex, triangles);
    // Without this the faint edge texels would write depth and hide what is drawn behind them
    // later. The cached state avoids a needless device call.
    if (device->renderStates[D3DRS_ZWRITEENABLE] != 0)
        device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->EnableAlphaBlend(kCutOutBlend);
    device->EnableAlphaTest(D3DCMP_LESS);
    DrawRange(baseVertex, vertexCount, startIndex, triangles);
    // Leaves alpha test and blending off and depth writes on for the next draw, whatever was set
    // before.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->DisableAlphaBlend();
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
}

// --- CFXMesh ---

CFXMesh::CFXMesh(CSimManager* manager, int32_t anisotropy) : CFXLighting(manager, kMeshPlain, kMeshBump, anisotropy) {
    // These two belong to this class; the base holds and deletes the ones for single objects.
    plainInstancedDeclaration = device->CreateVertexDeclaration(kMeshPlainInstanced);
    bumpInstancedDeclaration = device->CreateVertexDeclaration(kMeshBumpInstanced);
    try {
        CreateEffect(kFXEffectFXMesh, kFXMeshId, kFXEffectFXMeshSize, kFXEffectFXMeshStamp);
    } catch (...) {
        // The base's destructor runs, this one does not.
        device->DeleteVertexDeclaration(plainInstancedDeclaration);
        device->DeleteVertexDeclaration(bumpInstancedDeclaration);
        throw;
    }
}

CFXMesh::~CFXMesh() {
    device->DeleteVertexDeclaration(plainInstancedDeclaration);
    device->DeleteVertexDeclaration(bumpInstancedDeclaration);
}

void CFXMesh::GetHandles() {
    // The base handles come first. The instanced techniques form the same set as the base ones and
    // share the same parameters.
    CFXLighting::GetHandles();
    renderIDiff = Technique("RenderI_Diff");
    renderIDiffBump = Technique("RenderI_DiffBump");
    renderIDiffBumpLght = Technique("RenderI_DiffBumpLght");
    renderIDiffLght = Technique("RenderI_DiffLght");
    renderIDist = Technique("RenderI_Dist");
}

// Follows the same rules as SelectTechnique, so a new flag or pass needs a case in both.
void CFXMesh::SelectInstancedTechnique(const SFXMaterial& material) {
    if (renderPass == kFXPassWaterDist) {
        UseTechnique(renderIDist);
        return;
    }
    switch (Flags(material) & ~kFXFlagDiffuse) {
    case kFXFlagBump: UseTechnique(renderIDiffBump); break;
    case kFXFlagLight: UseTechnique(renderIDiffLght); break;
    case kFXFlagBump | kFXFlagLight: UseTechnique(renderIDiffBumpLght); break;
    default: UseTechnique(renderIDiff); break;
    }
}

void CFXMesh::Render(const SFXMaterial& material, int32_t transparencyType, const SDouble4x4& objToCamera,
                     const SFloat3& fromLight, const SFloat3& fromSky, const SFloat3& camera,
                     const SFloat3& groundLight, float emissiveFactor, float opacity, int32_t baseVertex,
                     int32_t vertexCount, int32_t startIndex, int32_t triangles) {
    SelectTechnique(material);
    SetMaterial(material, opacity);
    SetObject(objToCamera, fromLight, fromSky, camera, groundLight, emissiveFactor);
    Begin();
    // Transparency type 1 takes two passes just at nearly full opacity: 0.999 passes the test,
    // while 0.99 does not. A part faded further is drawn once, with the blend states the caller
    // has set.
    if (transparencyType == 1 && opacity > kTwoPassOpacity)
        DrawTwoPass(baseVertex, vertexCount, startIndex, triangles);
    else
        DrawRange(baseVertex, vertexCount, startIndex, triangles);
    End();
}

// Takes no object matrix, light directions or opacity. The caller must have bound the instance
// stream and its frequencies; what is loaded here applies to all instances of the call.
void CFXMesh::RenderInstanced(const SFXMaterial& material, int32_t transparencyType, int32_t baseVertex,
                              int32_t vertexCount, int32_t startIndex, int32_t triangles) {
    SelectInstancedTechnique(material);
    // Opacity is fixed at 1, so type 1 below goes to two passes without an opacity test.
    SetMaterial(material, 1.0f);
    // The camera-to-projection matrix is loaded alone, since one object-to-projection product
    // could not serve several instances.
    SetMatrix(matrixCamToPrj, cameraProjection);
    Begin();
    if (transparencyType == 1)
        DrawTwoPass(baseVertex, vertexCount, startIndex, triangles);
    else
        DrawRange(baseVertex, vertexCount, startIndex, triangles);
    End();
}

// --- CFXMeshBlended ---

CFXMeshBlended::CFXMeshBlended(CSimManager* manager, int32_t anisotropy)
    : CFXLighting(manager, kBlendedPlain, kBlendedBump, anisotropy) {
    // Needs no try block: this class creates nothing else, and the base destructor cleans up if
    // the effect cannot be created.
    CreateEffect(kFXEffectFXMeshBlended, kFXMeshBlendedId, kFXEffectFXMeshBlendedSize, kFXEffectFXMeshBlendedStamp);
}

void CFXMeshBlended::GetHandles() {
    CFXLighting::GetHandles();
    const D3DXHANDLE array = Parameter("gBlendMatrices");
    // The element handles are fetched once here, so a draw can load its matrices without looking
    // them up.
    for (uint32_t i = 0; i < uint32_t(kFXBlendMatrices); ++i)
        blendMatrices[i] = Element(Effect(), array, i);
}

// There is no transparency type here, so a blended mesh is drawn in one pass at any opacity.
void CFXMeshBlended::Render(const SFXMaterial& material, const SDouble4x4& objToCamera, int32_t blendCount,
                            const SDouble4x4* matrices, const SFloat3& fromLight, const SFloat3& fromSky,
                            const SFloat3& camera, const SFloat3& groundLight, float emissiveFactor, float opacity,
                            int32_t baseVertex, int32_t vertexCount, int32_t startIndex, int32_t triangles) {
    SelectTechnique(material);
    SetMaterial(material, opacity);
    SetObject(objToCamera, fromLight, fromSky, camera, groundLight, emissiveFactor);
    // blendCount must not exceed kFXBlendMatrices, the number of handles filled in GetHandles.
    // Elements from blendCount upwards keep the matrices of an earlier draw, so the vertices must
    // not refer to them. A count of zero loads none.
    for (int32_t i = blendCount - 1; i >= 0; --i)
        SetMatrix(blendMatrices[i], matrices[i]);
    Begin();
    DrawRange(baseVertex, vertexCount, startIndex, triangles);
    End();
}

// --- CFXMast ---

CFXMast::CFXMast(CSimManager* manager, int32_t anisotropy) : CFXLighting(manager, kMeshPlain, kMeshBump, anisotropy) {
    CreateEffect(kFXEffectFXMast, kFXMastId, kFXEffectFXMastSize, kFXEffectFXMastStamp);
}

void CFXMast::GetHandles() {
    CFXLighting::GetHandles();
    bendFactorHandle = Parameter("gBendFactor");
    bendParamsHandle = Parameter("gBendParams");
}

// Follows the same sequence as the other lit draws, with the two bend values loaded before Begin.
// The emissive factor is fixed at 0, and there is a single pass at any opacity.
void CFXMast::Render(const SFXMaterial& material, const SDouble4x4& objToCamera, float bendFactor,
                     const SFloat3& bendParams, const SFloat3& fromLight, const SFloat3& fromSky, const SFloat3& camera,
                     const SFloat3& groundLight, float opacity, int32_t baseVertex, int32_t vertexCount,
                     int32_t startIndex, int32_t triangles) {
    SelectTechnique(material);
    SetMaterial(material, opacity);
    SetObject(objToCamera, fromLight, fromSky, camera, groundLight, 0.0f);
    Value(bendFactorHandle, &bendFactor, 4);
    SetVector3(bendParamsHandle, bendParams);
    Begin();
    DrawRange(baseVertex, vertexCount, startIndex, triangles);
    End();
}

// --- CFXFigures ---

CFXFigures::CFXFigures(CQ3DDevice* device) : CFX(device) {
    // Repeated here because this class does not derive from CFXLighting, whose constructor does
    // the same.
    FXRegisterLitPrograms();
    declaration = device->CreateVertexDeclaration(kFiguresElements);
    // When a constructor throws, its own destructor does not run, so the declaration has to be
    // deleted here.
    try {
        CreateEffect(kFXEffectFXFigures, kFXFiguresId, kFXEffectFXFiguresSize, kFXEffectFXFiguresStamp);
    } catch (...) {
        device->DeleteVertexDeclaration(declaration);
        throw;
    }
}

CFXFigures::~CFXFigures() { device->DeleteVertexDeclaration(declaration); }

void CFXFigures::GetHandles() {
    cameraPos = Parameter("gCameraPos");
    color1 = Parameter("gColor1");
    color2 = Parameter("gColor2");
    fogColor = Parameter("gFogColor");
    fogMaxDistance = Parameter("gFogMaxDistance");
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    renderFigures = Technique("RenderFigures");
    // The effect has one technique to choose from, so it is set once with the handles and not
    // before each draw.
    if (renderFigures)
        Effect()->SetTechnique(renderFigures);
}

// The guarded setters of CFXLighting are not inherited, so null handles are checked here. The
// projection is kept as the other factor of the object-to-projection matrix.
void CFXFigures::SetFrameParams(const SDouble4x4& projection, const SFloat3& fog, float fogMax) {
    cameraProjection = projection;
    if (fogColor)
        Effect()->SetValue(fogColor, &fog, sizeof fog);
    if (fogMaxDistance)
        Effect()->SetFloat(fogMaxDistance, fogMax);
}
