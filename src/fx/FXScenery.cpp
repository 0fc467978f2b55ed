// The scenery's terrain, map and tree effects.
#include "fx/FXScenery.h"

#include "Sim/Frame/SimLinks.h"
#include "fx/FXEffectSources.h"
#include "fx/FXLighting.h"
#include "fx/FXParams.h"
#include "fx/FXPrograms.h"

namespace {

// Draws the scenery with three effects: the terrain of tiles, the top-down map and the instanced
// trees. Each constructor registers the shader programs, creates its vertex declarations and then
// its effect; parameter and technique handles are kept as members for the drawing calls. For
// terrain, SetFrameParams and SetRenderPass must come first, because the draws combine the stored
// projection with each object's matrix and the base picks its technique by the stored pass. Trees
// are set up by SetFrameParams and BeginTrees, then drawn by DrawTrees. The draws bind a
// declaration but no vertex or index buffers, so the caller has those bound beforehand.
constexpr D3DVERTEXELEMENT9 kBaseElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 36, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 1},
    D3DDECL_END,
};

// The base layout without its texture coordinates, so the two weights move from offsets 32 and 36
// to 24 and 28 and a vertex takes 32 bytes instead of 40. The offsets must match the detail vertex
// buffer byte for byte.
constexpr D3DVERTEXELEMENT9 kDetailElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 28, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 1},
    D3DDECL_END,
};

constexpr D3DVERTEXELEMENT9 kTileElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    D3DDECL_END,
};

constexpr D3DVERTEXELEMENT9 kLineElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 8, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END,
};

// The position reads only bytes 0 to 7, while the first texture coordinate starts at 12, so bytes
// 8 to 11 of a vertex are skipped. Closing that gap here without changing the vertex data would
// shift both texture coordinates.
constexpr D3DVERTEXELEMENT9 kObjectElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END,
};

// Stream 0 holds the shared tree shape at 20 bytes a vertex; stream 1 holds the data of one tree
// in 60 bytes: three four-float vectors, a two-float vector and a colour. Stream 1 has to advance
// once per tree, not per vertex, which is set up by whoever binds the streams.
constexpr D3DVERTEXELEMENT9 kTreeElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
    {1, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
    {1, 32, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 3},
    {1, 48, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 4},
    {1, 56, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END,
};

// Colour is mixed by source alpha: a texel of alpha 0.25 gives a quarter of its own colour over
// three quarters of what is already in the target. The alpha channel is simply summed.
constexpr SBlendMode kTreeEdgeBlend = {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                       D3DBLENDOP_ADD, D3DBLEND_ONE,      D3DBLEND_ONE};

} // namespace

// --- CFXScenery ---

CFXScenery::CFXScenery(CSimManager* manager, int32_t anisotropy)
    : CFX(manager->GetDevice()), anisotropy(anisotropy), manager(manager) {
    // All three constructors make this call, so none of the effects depends on another having been
    // built first. Repeated calls must therefore stay harmless.
    FXRegisterSceneryPrograms();
    baseDeclaration = device->CreateVertexDeclaration(kBaseElements);
    detailDeclaration = device->CreateVertexDeclaration(kDetailElements);
    flatNormalTexture = FXMakeTexel(device, 0xFF7F7FFF);
    greyTexture = FXMakeTexel(device, 0xFF7F7F7F);
    // When a constructor throws, its own destructor does not run, so the declarations and textures
    // made above have to be given back here before the exception goes on.
    try {
        CreateEffect(kFXEffectFXScenery, kFXSceneryId, kFXEffectFXScenerySize, kFXEffectFXSceneryStamp);
    } catch (...) {
        Release();
        throw;
    }
}

CFXScenery::~CFXScenery() {
    Release();
}

void CFXScenery::Release() {
    device->DeleteVertexDeclaration(baseDeclaration);
    device->DeleteVertexDeclaration(detailDeclaration);
    baseDeclaration = detailDeclaration = nullptr;
    // The textures go back to the texture manager rather than being deleted, and the null check
    // covers one that was never made.
    if (flatNormalTexture)
        device->GetTextureManager()->ReleaseTexture(flatNormalTexture);
    if (greyTexture)
        device->GetTextureManager()->ReleaseTexture(greyTexture);
    flatNormalTexture = greyTexture = nullptr;
}

void CFXScenery::AddDefines(SEffectSource& source) {
    FXAddAnisotropy(source, anisotropy);
}

void CFXScenery::GetHandles() {
    baseMatSpecularLevel = Parameter("gBaseMatSpecularLevel");
    baseMatGlossiness = Parameter("gBaseMatGlossiness");
    baseTextureDiffuse = Parameter("gBaseTextureDiffuse");
    baseTextureNormal = Parameter("gBaseTextureNormal");
    cameraPos = Parameter("gCameraPos");
    // The shared scene handles are fetched through a lambda because the handle struct is a
    // separate base that knows nothing of this effect's Parameter method.
    FetchSceneHandles([this](const char* name) { return Parameter(name); });
    detaildSize = Parameter("gDetaildSize");
    detailFadePixelSize = Parameter("gDetailFadePixelSize");
    detail1DMatSpecularLevel = Parameter("gDetail1DMatSpecularLevel");
    detail1DMatGlossiness = Parameter("gDetail1DMatGlossiness");
    detail1DTextureDiffuse = Parameter("gDetail1DTextureDiffuse");
    detail1DTextureNormal = Parameter("gDetail1DTextureNormal");
    detail3DMatSpecularLevel = Parameter("gDetail3DMatSpecularLevel");
    detail3DMatGlossiness = Parameter("gDetail3DMatGlossiness");
    // Index 0, 1 and 2 stand for X, Y and Z here and in the material's axes array.
    // SetDetailMaterial3D pairs the two by index, so reordering one side alone would put textures
    // on the wrong axis.
    detail3DTextureDiffuse[0] = Parameter("gDetail3DXTextureDiffuse");
    detail3DTextureNormal[0] = Parameter("gDetail3DXTextureNormal");
    detail3DTextureDiffuse[1] = Parameter("gDetail3DYTextureDiffuse");
    detail3DTextureNormal[1] = Parameter("gDetail3DYTextureNormal");
    detail3DTextureDiffuse[2] = Parameter("gDetail3DZTextureDiffuse");
    detail3DTextureNormal[2] = Parameter("gDetail3DZTextureNormal");
    dirFromLight = Parameter("gDirFromLight");
    sizeInPixelsFactor = Parameter("gSizeInPixelsFactor");
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    renderBase = Technique("RenderSceneryBase");
    renderDetail1D = Technique("RenderSceneryDetail1D");
    renderDetail3D = Technique("RenderSceneryDetail3D");
    renderDetail1DNoBump = Technique("RenderSceneryDetail1DNoBump");
    renderDetail3DNoBump = Technique("RenderSceneryDetail3DNoBump");
    renderDist = Technique("RenderSceneryDist");
}

// The projection is only stored here, not sent to the effect; RenderBase and SetObject multiply it
// in for each object. A draw made before this call in a frame would use the previous projection.
void CFXScenery::SetFrameParams(const SDouble4x4& projection, float sizeFactor, const SFloat3& lightDiffuse,
                                const SFloat3& skyLight, const SFloat3& lightSpecular, float fogMax,
                                const SFloat3& fog, CQ3DTexture* waterDist, const SFloat3& water,
                                const SFloat3& waterLuminance, float luminanceDepth,
                                float transparencyDepth) {
    cameraProjection = projection;
    FXSetFloat(Effect(), sizeInPixelsFactor, sizeFactor);
    SetSceneFrame(Effect(), lightDiffuse, skyLight, &lightSpecular, fogMax, fog, waterDist, water, waterLuminance,
                  luminanceDepth, transparencyDepth);
}

void CFXScenery::SetRenderPass(int32_t pass, const SFloat2& size, float factor, float offset) {
    // Kept besides being sent to the effect, because RenderBase chooses its technique by it on the
    // CPU side.
    renderPass = pass;
    SetScenePass(Effect(), pass, size, factor, offset);
}

// The diffuse bit must be set in both the manager's render flags and the material's own, and the
// texture must exist. With the option on but material flags of 0, the grey texel is returned even
// if a texture pointer is present, so the shader has a texture in each case.
CQ3DTexture* CFXScenery::Diffuse(const SFXTerrainMaterial& material) const {
    const uint32_t flags = manager->GetRenderFlags() & material.flags;
    return material.diffuse && (flags & kFXFlagDiffuse) ? material.diffuse : greyTexture;
}

void CFXScenery::SetBaseMaterial(const SFXTerrainMaterial& material) {
    ID3DXEffect* e = Effect();
    FXSetFloat(e, baseMatSpecularLevel, material.specularLevel);
    FXSetFloat(e, baseMatGlossiness, material.glossiness);
    const uint32_t flags = manager->GetRenderFlags() & material.flags;
    FXSetTexture(e, baseTextureDiffuse, Diffuse(material));
    // The base's normal map follows the diffuse bit, as the base has no bump option of its own.
    FXSetTexture(e, baseTextureNormal,
                 material.normal && (flags & kFXFlagDiffuse) ? material.normal : flatNormalTexture);
}

// The effect takes repeats per metre, the inverse of the material's metres per repeat: a detail
// size of 4 becomes 0.25. The size must therefore not be zero.
void CFXScenery::SetDetailSize(const SFXDetailMaterial& material) {
    FXSetFloat(Effect(), detaildSize, 1.0f / material.detailSize);
    FXSetInt(Effect(), detailFadePixelSize, material.fadePixelSize);
}

void CFXScenery::SetDetailMaterial1D(const SFXDetailMaterial& material) {
    ID3DXEffect* e = Effect();
    const SFXTerrainMaterial& m = material.axes[0];
    SetDetailSize(material);
    FXSetFloat(e, detail1DMatSpecularLevel, m.specularLevel);
    FXSetFloat(e, detail1DMatGlossiness, m.glossiness);
    FXSetTexture(e, detail1DTextureDiffuse, Diffuse(m));
    // Without the bump option the normal parameter keeps its earlier value, which does no harm
    // because RenderDetail picks a technique without bump by the same flag. Unlike the diffuse
    // texture, the normal map here is not checked against the material's own flags, only for null.
    if (manager->GetRenderFlags() & kFXFlagBump)
        FXSetTexture(e, detail1DTextureNormal, m.normal ? m.normal : flatNormalTexture);
}

void CFXScenery::SetDetailMaterial3D(const SFXDetailMaterial& material) {
    ID3DXEffect* e = Effect();
    SetDetailSize(material);
    // One component per axis, so the three materials' values travel in a single vector parameter,
    // in the same X, Y, Z order as the textures.
    const SFloat3 specular = {material.axes[0].specularLevel, material.axes[1].specularLevel,
                              material.axes[2].specularLevel};
    const SFloat3 glossiness = {material.axes[0].glossiness, material.axes[1].glossiness,
                                material.axes[2].glossiness};
    FXSetVector3(e, detail3DMatSpecularLevel, specular);
    FXSetVector3(e, detail3DMatGlossiness, glossiness);
    for (int axis = 0; axis < 3; ++axis)
        FXSetTexture(e, detail3DTextureDiffuse[axis], Diffuse(material.axes[axis]));
    if (manager->GetRenderFlags() & kFXFlagBump)
        for (int axis = 0; axis < 3; ++axis)
            FXSetTexture(e, detail3DTextureNormal[axis],
                         material.axes[axis].normal ? material.axes[axis].normal : flatNormalTexture);
}

void CFXScenery::SetObject(const SDouble4x4& objToCamera, const SFloat3& fromLight, const SFloat3& camera) {
    FXSetObjToPrj(Effect(), matrixObjToPrj, objToCamera, cameraProjection);
    FXSetVector3(Effect(), dirFromLight, fromLight);
    FXSetVector3(Effect(), cameraPos, camera);
}

void CFXScenery::RenderBase(const SFXTerrainMaterial& material, const SDouble4x4& objToCamera,
                            const SFloat3& fromLight, const SFloat3& camera, int32_t vertexCount,
                            int32_t triangles) {
    FXSetObjToPrj(Effect(), matrixObjToPrj, objToCamera, cameraProjection);
    SetBaseMaterial(material);
    FXSetVector3(Effect(), dirFromLight, fromLight);
    FXSetVector3(Effect(), cameraPos, camera);
    FXBindDeclaration(device, baseDeclaration);
    // Only the water distance pass has a technique of its own; the reflection, refraction and main
    // passes share the base technique and differ by the values set in SetRenderPass.
    FXUseTechnique(Effect(), renderPass == kFXPassWaterDist ? renderDist : renderBase);
    FXDrawPass(device, Effect(), 0, vertexCount, 0, triangles);
}

void CFXScenery::RenderDetail(const SDouble4x4& objToCamera, const SFloat3& fromLight, const SFloat3& camera,
                              const SFXDetailPart* parts, int32_t partCount) {
    SetObject(objToCamera, fromLight, camera);
    FXBindDeclaration(device, detailDeclaration);
    const bool bump = (manager->GetRenderFlags() & kFXFlagBump) != 0;
    // Going through the parts once per kind means the technique is chosen twice per call, however
    // the kinds are mixed in the list.
    for (const int32_t kind : {kFXDetailOneTexture, kFXDetailThreeAxes}) {
        if (kind == kFXDetailOneTexture)
            FXUseTechnique(Effect(), bump ? renderDetail1D : renderDetail1DNoBump);
        else
            FXUseTechnique(Effect(), bump ? renderDetail3D : renderDetail3DNoBump);
        // Parts of one kind are drawn from the end of the list to its start. With kinds 1, 3, 1
        // the order is part 2, part 0, then part 1. An empty list draws nothing.
        for (int32_t i = partCount - 1; i >= 0; --i) {
            const SFXDetailPart& part = parts[i];
            // A part without a material is skipped in both rounds, and so is one whose kind
            // matches neither value.
            if (!part.material || part.material->kind != kind)
                continue;
            if (kind == kFXDetailOneTexture)
                SetDetailMaterial1D(*part.material);
            else
                SetDetailMaterial3D(*part.material);
            // The material has to be set before this call, as the effect's values are taken up
            // when its pass begins. The count is turned from indices to triangles: 300 indices
            // make 100.
            FXDrawPass(device, Effect(), part.baseVertex, part.vertexCount, part.startIndex,
                       part.indexCount / 3);
        }
    }
}

// --- CFXSceneryMap ---

CFXSceneryMap::CFXSceneryMap(CQ3DDevice* device) : CFX(device) {
    FXRegisterSceneryPrograms();
    tilesDeclaration = device->CreateVertexDeclaration(kTileElements);
    linesDeclaration = device->CreateVertexDeclaration(kLineElements);
    objectsDeclaration = device->CreateVertexDeclaration(kObjectElements);
    try {
        CreateEffect(kFXEffectFXSceneryMap, kFXSceneryMapId, kFXEffectFXSceneryMapSize,
                     kFXEffectFXSceneryMapStamp);
    } catch (...) {
        Release();
        throw;
    }
}

CFXSceneryMap::~CFXSceneryMap() {
    Release();
}

void CFXSceneryMap::Release() {
    device->DeleteVertexDeclaration(tilesDeclaration);
    device->DeleteVertexDeclaration(linesDeclaration);
    device->DeleteVertexDeclaration(objectsDeclaration);
    tilesDeclaration = linesDeclaration = objectsDeclaration = nullptr;
}

void CFXSceneryMap::GetHandles() {
    iconPixSizeInMeters = Parameter("gIconPixSizeInMeters");
    matrixMapToPrj = Parameter("gMatrixMapToPrj");
    matrixObjToMap = Parameter("gMatrixObjToMap");
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    textureSceneryMapObjects = Parameter("gTextureSceneryMapObjects");
    renderMap = Technique("RenderSceneryMap");
    renderMapLines = Technique("RenderSceneryMapLines");
    renderMapObjects = Technique("RenderSceneryMapObjects");
}

// Takes the object-to-projection matrix ready made, whereas RenderObjects passes the way through
// the map in two matrices. The object-to-map parameter is shared by both, so each sets its own
// value before drawing.
void CFXSceneryMap::RenderTiles(const SDouble4x4& objToMap, const SDouble4x4& objToPrj, int32_t vertexCount,
                                int32_t triangles) {
    FXBindDeclaration(device, tilesDeclaration);
    FXUseTechnique(Effect(), renderMap);
    FXSetMatrix(Effect(), matrixObjToMap, objToMap);
    FXSetMatrix(Effect(), matrixObjToPrj, objToPrj);
    FXDrawPass(device, Effect(), 0, vertexCount, 0, triangles);
}

void CFXSceneryMap::RenderLines(const SDouble4x4& mapToPrj, int32_t lineCount) {
    FXBindDeclaration(device, linesDeclaration);
    FXUseTechnique(Effect(), renderMapLines);
    // Set before Begin and BeginPass, since a parameter changed inside an active pass takes effect
    // only after CommitChanges.
    FXSetMatrix(Effect(), matrixMapToPrj, mapToPrj);
    uint32_t passes = 0;
    // The pass is run by hand because the lines have no index buffer. With this flag the effect
    // does not save or restore device state, so what the pass sets stays set after End.
    Effect()->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    Effect()->BeginPass(0);
    // The count is of lines, not vertices: 5 lines read vertices 0 to 9.
    device->Direct3DDevice()->DrawPrimitive(D3DPT_LINELIST, 0, uint32_t(lineCount));
    Effect()->EndPass();
    Effect()->End();
}

void CFXSceneryMap::RenderObjects(const SDouble4x4& objToMap, const SDouble4x4& mapToPrj, CQ3DTexture* icons,
                                  float pixelSize, int32_t vertexCount, int32_t triangles) {
    FXBindDeclaration(device, objectsDeclaration);
    FXUseTechnique(Effect(), renderMapObjects);
    FXSetFloat(Effect(), iconPixSizeInMeters, pixelSize);
    FXSetMatrix(Effect(), matrixObjToMap, objToMap);
    FXSetMatrix(Effect(), matrixMapToPrj, mapToPrj);
    FXSetTexture(Effect(), textureSceneryMapObjects, icons);
    FXDrawPass(device, Effect(), 0, vertexCount, 0, triangles);
}

// --- CFXTrees ---

CFXTrees::CFXTrees(CQ3DDevice* device, int32_t anisotropy) : CFX(device), anisotropy(anisotropy) {
    FXRegisterSceneryPrograms();
    declaration = device->CreateVertexDeclaration(kTreeElements);
    try {
        CreateEffect(kFXEffectFXTrees, kFXTreesId, kFXEffectFXTreesSize, kFXEffectFXTreesStamp);
    } catch (...) {
        // The destructor will not run after a throw here, and the declaration is the only resource
        // this class itself has made by then.
        device->DeleteVertexDeclaration(declaration);
        throw;
    }
}

CFXTrees::~CFXTrees() {
    device->DeleteVertexDeclaration(declaration);
}

void CFXTrees::AddDefines(SEffectSource& source) {
    FXAddAnisotropy(source, anisotropy);
}

void CFXTrees::GetHandles() {
    cameraPos = Parameter("gCameraPos");
    fogColor = Parameter("gFogColor");
    lightDiffuseColor = Parameter("gLightDiffuseColor");
    lightSkyColor = Parameter("gLightSkyColor");
    lightSpecularColor = Parameter("gLightSpecularColor");
    fogMaxDistance = Parameter("gFogMaxDistance");
    treesTexture = Parameter("gTreesTexture");
    matrixSceneryToPrj = Parameter("gMatrixSceneryToPrj");
    renderTrees = Technique("RenderTrees");
    // The technique is chosen once, here, as this effect uses just one. BeginTrees and DrawTrees
    // rely on it and do not select it again.
    FXUseTechnique(Effect(), renderTrees);
}

void CFXTrees::SetFrameParams(const SFloat3& lightDiffuse, const SFloat3& skyLight,
                              const SFloat3& lightSpecular, float fogMax, const SFloat3& fog) {
    ID3DXEffect* e = Effect();
    FXSetVector3(e, lightDiffuseColor, lightDiffuse);
    FXSetVector3(e, lightSkyColor, skyLight);
    FXSetVector3(e, lightSpecularColor, lightSpecular);
    FXSetFloat(e, fogMaxDistance, fogMax);
    FXSetVector3(e, fogColor, fog);
}

// Prepares the effect but draws nothing; all parameters must be in place before DrawTrees begins
// the pass.
void CFXTrees::BeginTrees(const SDouble4x4& sceneryToPrj, CQ3DTexture* texture, const SFloat3& camera) {
    FXBindDeclaration(device, declaration);
    FXSetVector3(Effect(), cameraPos, camera);
    FXSetMatrix(Effect(), matrixSceneryToPrj, sceneryToPrj);
    FXSetTexture(Effect(), treesTexture, texture);
}

// Draws the same geometry twice with opposite alpha tests. As long as the alpha reference stays
// the same, each texel passes exactly one of them. With a reference of 128, a texel of alpha 200
// is drawn solid in the first draw, and one of alpha 60 is blended at about 24 percent in the
// second.
void CFXTrees::DrawTrees() {
    IDirect3DDevice9* d = device->Direct3DDevice();
    uint32_t passes = 0;
    Effect()->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    Effect()->BeginPass(0);
    // Set after BeginPass, so that states applied by the pass itself cannot override it.
    device->EnableAlphaTest(D3DCMP_GREATEREQUAL);
    // One tree is 8 vertices and 4 triangles, 12 indices in all; the number of trees comes from
    // the stream frequency set on the device, not from this call. Depth writes must already be on,
    // as this draw does not enable them.
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 4);
    // Depth writes go off for the soft edges, so a nearly transparent texel does not hide what is
    // drawn behind it later. The look at the cached state saves a redundant device call.
    if (device->renderStates[D3DRS_ZWRITEENABLE] != 0)
        device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->EnableAlphaBlend(kTreeEdgeBlend);
    device->EnableAlphaTest(D3DCMP_LESS);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 4);
    // The effect restores nothing, so the states are put back by hand. They go to fixed values,
    // alpha test and blending off and depth writes on, not to what the caller had before.
    if (device->renderStates[D3DRS_ALPHATESTENABLE] != 0)
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->DisableAlphaBlend();
    if (device->renderStates[D3DRS_ZWRITEENABLE] != 1)
        device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    Effect()->EndPass();
    Effect()->End();
}
