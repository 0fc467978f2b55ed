// The sail, flag and rope effects.
#include "fx/FXSail.h"

#include "Sim/Frame/SimLinks.h"
#include "fx/FXEffectSources.h"
#include "fx/FXParams.h"
#include "fx/FXPrograms.h"

#include <algorithm>
#include <cmath>

namespace {

// This part of the layout is shared by the gennaker, jib and mainsail declarations. It fills bytes
// 0 to 63 of stream 0: three groups of 12 bytes, two of 8 and three of 4 make 64. The elements
// each sail adds to stream 0 must therefore start at offset 64, and a change of size here moves
// them all. The last element has no comma after it, so each use supplies its own.
#define KORVANEL_FX_CLOTH_STREAM0                                                                            \
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},                                                 \
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 1},                                            \
        {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},                                              \
        {0, 36, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},                                            \
        {0, 44, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},                                            \
        {0, 52, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},                                         \
        {0, 56, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 1}, {                                       \
        0, 60, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 2                                            \
    }

// Everything sits in stream 0. The last element starts at 104 and takes 8 bytes, so a vertex is
// 112 bytes long.
constexpr D3DVERTEXELEMENT9 kGennakerElements[] = {
    KORVANEL_FX_CLOTH_STREAM0,
    {0, 64, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BLENDWEIGHT, 3},
    {0, 76, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BLENDWEIGHT, 4},
    {0, 88, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 5},
    {0, 92, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 6},
    {0, 96, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 100, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 104, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_BLENDWEIGHT, 7},
    D3DDECL_END,
};

// A jib vertex is split over two streams: 76 bytes in stream 0 and 16 in stream 1. Usage indices
// count on across the streams, so blend weights 4 to 7 come from stream 1 and must not be used
// again in stream 0.
constexpr D3DVERTEXELEMENT9 kJibElements[] = {
    KORVANEL_FX_CLOTH_STREAM0,
    {0, 64, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_BLENDWEIGHT, 3},
    {0, 72, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 2},
    {1, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 4},
    {1, 4, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 5},
    {1, 8, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 6},
    {1, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 7},
    D3DDECL_END,
};

// Split like the jib's, with 88 bytes in stream 0 and 24 in stream 1. Blend weight 4 lies in
// stream 0 here but in stream 1 for the jib, so vertex data made for one sail does not fit the
// other.
constexpr D3DVERTEXELEMENT9 kMainsailElements[] = {
    KORVANEL_FX_CLOTH_STREAM0,
    {0, 64, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_BLENDWEIGHT, 3},
    {0, 72, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 76, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BLENDWEIGHT, 4},
    {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_BLENDWEIGHT, 5},
    {1, 8, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 6},
    {1, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 7},
    {1, 16, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 8},
    {1, 20, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 9},
    D3DDECL_END,
};

#undef KORVANEL_FX_CLOTH_STREAM0

// The normal slot carries a single float, which Direct3D expands to (value, 0, 0, 1) for the
// vertex program. A vertex is 12 + 4 + 8 = 24 bytes.
constexpr D3DVERTEXELEMENT9 kFlagElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END,
};

constexpr D3DVERTEXELEMENT9 kRopeElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END,
};

// The grey that stands in for a sail's missing or switched-off diffuse texture; one for the family.
CQ3DTexture* sailGrey = nullptr;
// Counts the living CFXSailLighting objects, whatever their derived type. Neither the count nor
// the pointer is guarded by a lock, so these effects must be created and destroyed on one thread
// or under the caller's own lock.
int32_t sailGreyHolders = 0;

// A negative count becomes 0, so the loops that use the result do not run. The limit itself must
// not be negative, as std::clamp needs ordered bounds.
int32_t Clamp(int32_t count, int32_t limit) {
    return std::clamp(count, 0, limit);
}

// Splits an effect array into one handle per element, so that single elements can be written
// later. Where the effect has no such array, all count entries are set to null rather than left
// unset.
void Elements(ID3DXEffect* effect, D3DXHANDLE array, D3DXHANDLE* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = array ? effect->GetParameterElement(array, uint32_t(i)) : nullptr;
}

} // namespace

// --- CFXSailLighting ---

CFXSailLighting::CFXSailLighting(CSimManager* manager, int32_t anisotropy)
    : CFX(manager->GetDevice()), anisotropy(anisotropy), manager(manager) {
    // Runs before the derived constructor creates its effect, so the programs are registered by
    // then.
    FXRegisterSailPrograms();
    // The first holder makes the texel: opaque, with 127 of 255 in each colour channel. The count
    // goes up only afterwards, so if making the texel throws, no holder is recorded for an object
    // whose destructor will not run.
    if (sailGreyHolders == 0)
        sailGrey = FXMakeTexel(device, 0xFF7F7F7F);
    ++sailGreyHolders;
    greyTexture = sailGrey;
}

// The last holder releases the shared texel and clears the pointer, so that a later first holder
// makes a new one. This also runs when a derived constructor throws, because this base is complete
// by then, which keeps the count balanced.
CFXSailLighting::~CFXSailLighting() {
    if (--sailGreyHolders == 0 && sailGrey) {
        device->GetTextureManager()->ReleaseTexture(sailGrey);
        sailGrey = nullptr;
    }
}

int32_t CFXSailLighting::GreyHolders() {
    return sailGreyHolders;
}

// Called from the derived constructors and not from this one, since the effect data and the
// handles to fetch belong to the derived type.
void CFXSailLighting::Create(const uint8_t* stored, const GUID& id, int32_t size, double stamp) {
    CreateEffect(stored, id, size, stamp);
}

// Looks the names up once, so that the setters can work with handles during drawing. An override
// must call its base version first and then add its own, or the handles used by
// SetObjectAndMaterial stay unset.
void CFXSailLighting::GetHandles() {
    cameraPos = Parameter("gCameraPos");
    dirFromLight = Parameter("gDirFromLight");
    dirFromSky = Parameter("gDirFromSky");
    lightGroundColor = Parameter("gLightGroundColor");
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    matAmbientColor = Parameter("gMatAmbientColor");
    matEmissiveColor = Parameter("gMatEmissiveColor");
    matSpecularColor = Parameter("gMatSpecularColor");
    matDiffuseColor = Parameter("gMatDiffuseColor");
    matGlossiness = Parameter("gMatGlossiness");
    matSpecularLevel = Parameter("gMatSpecularLevel");
    matTranslucency = Parameter("gMatTranslucency");
    textureDiffuse = Parameter("gTextureDiffuse");
    textureLight = Parameter("gTextureLight");
    // The rope effect uses the same fetch for the scene parameters. Passing the lookup as a
    // function lets the shared code search in whichever effect calls it.
    FetchSceneHandles([this](const char* name) { return Parameter(name); });
    renderDiff = Technique("Render_Diff");
    renderDiffLght = Technique("Render_DiffLght");
    renderDist = Technique("Render_Dist");
}

void CFXSailLighting::SetFrameParams(const SDouble4x4& projection, const SFloat3& lightDiffuse,
                                     const SFloat3& skyLight, const SFloat3& lightSpecular, float fogMax,
                                     const SFloat3& fog, CQ3DTexture* waterDist, const SFloat3& water,
                                     const SFloat3& waterLuminance, float luminanceDepth,
                                     float transparencyDepth) {
    // Kept here and not sent, because the effect takes only the product with an object's matrix,
    // which SetObjectAndMaterial forms. This call must therefore come before the first object that
    // uses the projection.
    cameraProjection = projection;
    SetSceneFrame(Effect(), lightDiffuse, skyLight, &lightSpecular, fogMax, fog, waterDist, water, waterLuminance,
                  luminanceDepth, transparencyDepth);
}

// The pass is remembered because the technique is chosen later, when the material is known.
// SetObjectAndMaterial, SetLabels and SetTelltales all read it, so a pass change must come before
// them.
void CFXSailLighting::SetRenderPass(int32_t pass, const SFloat2& size, float factor, float offset) {
    renderPass = pass;
    SetScenePass(Effect(), pass, size, factor, offset);
}

// A texture kind counts only where both the manager and the material allow it. If the manager
// clears the light flag, for example, no material gets its light texture technique.
uint32_t CFXSailLighting::Flags(const SFXMaterial& material) const {
    return manager->GetRenderFlags() & material.textureFlags;
}

// Writes what one object needs and draws nothing. The sail render methods call it first, then add
// their shape values, bind the declaration and draw.
void CFXSailLighting::SetObjectAndMaterial(const SFXMaterial& material, const SDouble4x4& objToCamera,
                                           const SFloat3& fromLight, const SFloat3& fromSky,
                                           const SFloat3& camera, const SFloat3& ground, float translucency,
                                           float opacity) {
    ID3DXEffect* e = Effect();
    const uint32_t flags = Flags(material);
    // The water distance pass ignores the material's flags. Otherwise the diffuse bit is masked
    // out before the test, because a missing diffuse texture is handled by the grey texel and not
    // by another technique. Diffuse and light together, or light alone, give Render_DiffLght;
    // diffuse alone or no flag gives Render_Diff.
    if (renderPass == kFXPassWaterDist)
        FXUseTechnique(e, renderDist);
    else
        FXUseTechnique(e, (flags & ~kFXFlagDiffuse) == kFXFlagLight ? renderDiffLght : renderDiff);
    // The material's texture is used only if it exists and its flag is on. In the other cases the
    // grey texel is bound, so a texture left from the previous object is not used.
    FXSetTexture(e, textureDiffuse,
                 material.diffuseTexture && (flags & kFXFlagDiffuse) ? material.diffuseTexture : greyTexture);
    // Set whatever the flags say, as they only affect the choice of technique above.
    FXSetTexture(e, textureLight, material.lightTexture);
    FXSetVector3(e, matAmbientColor, material.ambient);
    // Opacity scales the alpha alone and leaves the colour as it is: a diffuse alpha of 0.8 with
    // an opacity of 0.5 gives 0.4.
    const SFloat4 diffuse = {material.diffuse.x, material.diffuse.y, material.diffuse.z,
                             material.diffuse.w * opacity};
    FXSetValue(e, matDiffuseColor, &diffuse, sizeof diffuse);
    FXSetVector3(e, matEmissiveColor, material.emissive);
    // A glossiness below kFXGlossinessFloor is raised to it; higher values pass unchanged.
    FXSetFloat(e, matGlossiness, std::max(material.glossiness, kFXGlossinessFloor));
    FXSetFloat(e, matSpecularLevel, material.specularLevel);
    FXSetVector3(e, matSpecularColor, material.specular);
    FXSetFloat(e, matTranslucency, translucency);
    // Joins this object's matrix with the projection kept by SetFrameParams.
    FXSetObjToPrj(e, matrixObjToPrj, objToCamera, cameraProjection);
    FXSetVector3(e, dirFromLight, fromLight);
    FXSetVector3(e, dirFromSky, fromSky);
    FXSetVector3(e, cameraPos, camera);
    FXSetVector3(e, lightGroundColor, ground);
}

// --- CFXFlag ---

CFXFlag::CFXFlag(CSimManager* manager, int32_t anisotropy) : CFXSailLighting(manager, anisotropy) {
    declaration = device->CreateVertexDeclaration(kFlagElements);
    // If the effect cannot be created, ~CFXFlag does not run, because this constructor has not
    // finished. The declaration must be deleted here before the exception goes on; the base
    // destructor still gives up its hold on the grey texel.
    try {
        Create(kFXEffectFXFlag, kFXFlagId, kFXEffectFXFlagSize, kFXEffectFXFlagStamp);
    } catch (...) {
        device->DeleteVertexDeclaration(declaration);
        throw;
    }
}

CFXFlag::~CFXFlag() {
    device->DeleteVertexDeclaration(declaration);
}

// --- CFXSail ---

CFXSail::CFXSail(CSimManager* manager, int32_t anisotropy, const D3DVERTEXELEMENT9* elements)
    : CFXSailLighting(manager, anisotropy) {
    // Only the start of the array is passed on, so it must end with D3DDECL_END.
    declaration = device->CreateVertexDeclaration(elements);
}

CFXSail::~CFXSail() {
    device->DeleteVertexDeclaration(declaration);
}

// Called from the sail types' constructors: when it throws, this class's destructor frees the declaration.
void CFXSail::CreateSail(const uint8_t* stored, const GUID& id, int32_t size, double stamp) {
    Create(stored, id, size, stamp);
}

void CFXSail::GetHandles() {
    CFXSailLighting::GetHandles();
    // Battens, labels and telltales are each split into element handles, so their setters can
    // update the first few elements and leave the rest of the array alone.
    Elements(Effect(), Parameter("gBattens"), battens, kFXBattens);
    battenCount = Parameter("gBattenCount");
    Elements(Effect(), Parameter("gLabels"), labels, kFXLabels);
    Elements(Effect(), Parameter("gTelltales"), telltales, kFXTelltales);
    telltaleSize = Parameter("gTelltaleSize");
    telltaleSizeLeech = Parameter("gTelltaleSizeLeech");
    textureLabels = Parameter("gTextureLabels");
    twistAbs = Parameter("gTwistAbs");
    twistFlutter = Parameter("gTwistFlutter");
    wavePhase = Parameter("gWavePhase");
    wavePoints = Parameter("gWavePoints");
    renderLabelsDiff = Technique("Render_LabelsDiff");
    renderLabelsDiffLight = Technique("Render_LabelsDiffLight");
    renderTelltaleDiff = Technique("Render_TelltaleDiff");
}

// The list must hold at least as many entries as the clamped count. Elements past the count keep
// their older values, so the count is sent as well, even when it is 0.
void CFXSail::SetBattens(const SFXBatten* list, int32_t count) {
    count = Clamp(count, kFXBattens);
    for (int32_t i = count - 1; i >= 0; --i) {
        const SFXBatten& b = list[i];
        // Packed as six floats, 24 bytes, in the order the elements of gBattens expect. The order
        // here and the struct in the effect must change together.
        const float element[6] = {b.p1.x, b.p1.y, b.p2.x, b.p2.y, b.influence, b.influenceRadius};
        FXSetValue(Effect(), battens[i], element, sizeof element);
    }
    FXSetInt(Effect(), battenCount, count);
}

void CFXSail::SetWave(const float* points, float twist, bool flutter, float phase) {
    // Null points keep the wave already stored in the effect, while twist, flutter and phase are
    // still updated. Otherwise points must give kFXWavePoints floats of 4 bytes each.
    if (points)
        FXSetValue(Effect(), wavePoints, points, kFXWavePoints * 4);
    FXSetFloat(Effect(), twistAbs, twist);
    FXSetBool(Effect(), twistFlutter, flutter);
    FXSetFloat(Effect(), wavePhase, phase);
}

void CFXSail::SetLabels(const SFXMaterial& material, const SFXLabel* list, int32_t count,
                        CQ3DTexture* texture) {
    ID3DXEffect* e = Effect();
    // Follows the same rule as SetObjectAndMaterial, with the label techniques in place of the
    // plain ones. The distance pass shares the sail's own technique.
    if (renderPass == kFXPassWaterDist)
        FXUseTechnique(e, renderDist);
    else
        FXUseTechnique(e, (Flags(material) & ~kFXFlagDiffuse) == kFXFlagLight ? renderLabelsDiffLight
                                                                              : renderLabelsDiff);
    // No count goes to the effect here, unlike for the battens, so label elements past the clamped
    // count keep what an earlier call wrote.
    count = Clamp(count, kFXLabels);
    for (int32_t i = count - 1; i >= 0; --i) {
        const float* v = list[i].values;
        // A label has five values; the sixth float is zero padding that fills the element to 24
        // bytes.
        const float element[6] = {v[0], v[1], v[2], v[3], v[4], 0};
        FXSetValue(e, labels[i], element, sizeof element);
    }
    FXSetTexture(e, textureLabels, texture);
}

// Draws with whatever technique, parameters and declaration are current, so those must be set
// first. Note that minIndex comes second here but last in FXDrawPass.
void CFXSail::Draw(int32_t baseVertex, int32_t minIndex, int32_t vertexCount, int32_t startIndex,
                   int32_t triangles) {
    FXDrawPass(device, Effect(), baseVertex, vertexCount, startIndex, triangles, minIndex);
}

// Sets only the label technique, elements and texture. The matrix, lighting, wave and vertex
// declaration are those left by the sail's Render, so this must follow it for the same sail,
// before another object changes them.
void CFXSail::RenderLabels(CQ3DTexture* texture, const SFXLabel* list, int32_t count,
                           const SFXMaterial& material, int32_t baseVertex, int32_t vertexCount,
                           int32_t startIndex, int32_t triangles) {
    SetLabels(material, list, count, texture);
    Draw(baseVertex, 0, vertexCount, startIndex, triangles);
}

void CFXSail::SetTelltales(const SFXTelltale* list, int32_t count, const SFloat2& size,
                           const SFloat2& leechSize) {
    ID3DXEffect* e = Effect();
    FXUseTechnique(e, renderPass == kFXPassWaterDist ? renderDist : renderTelltaleDiff);
    count = Clamp(count, kFXTelltales);
    // Each SFXTelltale is copied as raw bytes, so its memory layout must match an element of
    // gTelltales. Adding or reordering fields means changing the effect too.
    for (int32_t i = count - 1; i >= 0; --i)
        FXSetValue(e, telltales[i], &list[i], sizeof(SFXTelltale));
    // Both sizes are sent as 8 bytes, two floats.
    FXSetValue(e, telltaleSize, &size, 8);
    FXSetValue(e, telltaleSizeLeech, &leechSize, 8);
}

// Common body of the jib's and mainsail's RenderTelltales. Like RenderLabels it binds no
// declaration and sets no matrix, so it relies on the state of the preceding Render.
void CFXSail::RenderTelltalesOf(const SFloat2& size, const SFloat2& leechSize, const SFXTelltale* list,
                                int32_t count, int32_t baseVertex, int32_t minIndex, int32_t vertexCount,
                                int32_t startIndex, int32_t triangles) {
    SetTelltales(list, count, size, leechSize);
    Draw(baseVertex, minIndex, vertexCount, startIndex, triangles);
}

// --- CFXGennaker and CFXSpinnaker ---

CFXGennaker::CFXGennaker(CSimManager* manager, int32_t anisotropy)
    : CFXSail(manager, anisotropy, kGennakerElements) {
    CreateSail(kFXEffectFXGennaker, kFXGennakerId, kFXEffectFXGennakerSize, kFXEffectFXGennakerStamp);
}

// The spinnaker's own constructor runs the set-up, so that its handles are fetched too.
CFXGennaker::CFXGennaker(CSimManager* manager, int32_t anisotropy, bool)
    : CFXSail(manager, anisotropy, kGennakerElements) {}

void CFXGennaker::GetHandles() {
    CFXSail::GetHandles();
    collapseSize = Parameter("gCollapseSize");
    mirrorSign = Parameter("gMirrorSign");
    reefLen = Parameter("gReefLen");
    scaleSheet = Parameter("gScaleSheet");
    reefPos = Parameter("gReefPos");
    segments = Parameter("gSegments");
}

// A null block leaves the stored segments unchanged; any other must have kFXSegmentBytes readable
// bytes. Render does not touch the segments, so they last until the next call here.
void CFXGennaker::SetSegments(const void* block) {
    if (block)
        FXSetValue(Effect(), segments, block, kFXSegmentBytes);
}

// Shared by the gennaker and the spinnaker. It stops short of binding and drawing so that the
// spinnaker can set its extra parameter in between.
void CFXGennaker::SetShape(const SDouble4x4& objToCamera, const SFXMaterial& material,
                           const SFXGennakerShape& shape, const SFXSailLight& light) {
    SetObjectAndMaterial(material, objToCamera, light.dirFromLight, light.dirFromSky, light.cameraPos,
                         light.groundLight, light.translucency, light.opacity);
    // SFXGennakerShape is used here without twist or flutter, so both are switched off explicitly.
    SetWave(shape.wavePoints, 0, false, shape.wavePhase);
    ID3DXEffect* e = Effect();
    FXSetFloat(e, mirrorSign, shape.mirrorSign);
    FXSetFloat(e, collapseSize, shape.collapseSize);
    FXSetValue(e, scaleSheet, &shape.scaleSheet, 8);
    FXSetFloat(e, reefLen, shape.reefLen);
    FXSetVector3(e, reefPos, shape.reefPos);
}

void CFXGennaker::Render(const SDouble4x4& objToCamera, const SFXMaterial& material,
                         const SFXGennakerShape& shape, const SFXSailLight& light, int32_t baseVertex,
                         int32_t vertexCount, int32_t startIndex, int32_t triangles) {
    SetShape(objToCamera, material, shape, light);
    FXBindDeclaration(device, declaration);
    Draw(baseVertex, 0, vertexCount, startIndex, triangles);
}

CFXSpinnaker::CFXSpinnaker(CSimManager* manager, int32_t anisotropy)
    : CFXGennaker(manager, anisotropy, true) {
    // The base was built through the constructor that creates no effect. A virtual call made
    // during construction reaches only the classes built so far, so the set-up has to start here
    // for this class's GetHandles to be the one that runs.
    CreateSail(kFXEffectFXSpinnaker, kFXSpinnakerId, kFXEffectFXSpinnakerSize, kFXEffectFXSpinnakerStamp);
}

void CFXSpinnaker::GetHandles() {
    CFXGennaker::GetHandles();
    spinnakerTanRy = Parameter("gSpinnakerTanRy");
}

void CFXSpinnaker::Render(const SDouble4x4& objToCamera, const SFXMaterial& material,
                          const SFXGennakerShape& shape, float angle, const SFXSailLight& light,
                          int32_t baseVertex, int32_t vertexCount, int32_t startIndex, int32_t triangles) {
    SetShape(objToCamera, material, shape, light);
    // The angle is in radians and the effect receives its tangent: 0 gives 0 and a quarter of pi
    // gives 1. The value grows without limit towards half of pi, so the angle should stay well
    // inside that.
    FXSetFloat(Effect(), spinnakerTanRy, std::tan(angle));
    FXBindDeclaration(device, declaration);
    Draw(baseVertex, 0, vertexCount, startIndex, triangles);
}

// --- CFXJib ---

CFXJib::CFXJib(CSimManager* manager, int32_t anisotropy) : CFXSail(manager, anisotropy, kJibElements) {
    CreateSail(kFXEffectFXJib, kFXJibId, kFXEffectFXJibSize, kFXEffectFXJibStamp);
}

void CFXJib::GetHandles() {
    CFXSail::GetHandles();
    curveCenter = Parameter("gCurveCenter");
    curveChordFactor = Parameter("gCurveChordFactor");
    curveCirc = Parameter("gCurveCirc");
    curveRadius = Parameter("gCurveRadius");
    curveStartAngle = Parameter("gCurveStartAngle");
    height0 = Parameter("gHeight0");
    twistOrigin = Parameter("gTwistOrigin");
}

// The order matters at two points: the object and material step picks the technique, and the
// declaration must be bound before the draw. The shape values between them are independent of each
// other. No vertex buffer is passed, so the caller must have both streams of kJibElements set.
void CFXJib::Render(const SDouble4x4& objToCamera, const SFXMaterial& material, const SFXJibShape& shape,
                    const SFXSailLight& light, int32_t baseVertex, int32_t vertexCount, int32_t startIndex,
                    int32_t triangles) {
    SetObjectAndMaterial(material, objToCamera, light.dirFromLight, light.dirFromSky, light.cameraPos,
                         light.groundLight, light.translucency, light.opacity);
    SetWave(shape.wavePoints, shape.twist, shape.flutter, shape.wavePhase);
    ID3DXEffect* e = Effect();
    FXSetValue(e, curveCenter, &shape.curveCenter, 8);
    FXSetFloat(e, curveChordFactor, shape.curveChordFactor);
    FXSetFloat(e, curveCirc, shape.curveCirc);
    FXSetFloat(e, curveRadius, shape.curveRadius);
    FXSetFloat(e, curveStartAngle, shape.curveStartAngle);
    FXSetFloat(e, height0, shape.height0);
    FXSetFloat(e, twistOrigin, shape.twistOrigin);
    FXBindDeclaration(device, declaration);
    Draw(baseVertex, 0, vertexCount, startIndex, triangles);
}

void CFXJib::RenderTelltales(const SFloat2& size, const SFloat2& leechSize, const SFXTelltale* list,
                             int32_t count, int32_t baseVertex, int32_t minIndex, int32_t vertexCount,
                             int32_t startIndex, int32_t triangles) {
    RenderTelltalesOf(size, leechSize, list, count, baseVertex, minIndex, vertexCount, startIndex, triangles);
}

// --- CFXMainsail ---

CFXMainsail::CFXMainsail(CSimManager* manager, int32_t anisotropy)
    : CFXSail(manager, anisotropy, kMainsailElements) {
    CreateSail(kFXEffectFXMainsail, kFXMainsailId, kFXEffectFXMainsailSize, kFXEffectFXMainsailStamp);
}

void CFXMainsail::GetHandles() {
    CFXSail::GetHandles();
    bendFactor = Parameter("gBendFactor");
    boomCosRy = Parameter("gBoomCosRy");
    boomSinRy = Parameter("gBoomSinRy");
    boomTanRy = Parameter("gBoomTanRy");
    height0 = Parameter("gHeight0");
    shroudSign = Parameter("gShroudSign");
    bendParams = Parameter("gBendParams");
    // The effect numbers its three shroud positions from 1 as separate parameters, while the array
    // counts from 0, so shroudPos[0] belongs to gShroudPos1.
    shroudPos[0] = Parameter("gShroudPos1");
    shroudPos[1] = Parameter("gShroudPos2");
    shroudPos[2] = Parameter("gShroudPos3");
    matrixSailToMast0 = Parameter("gMatrixSailToMast0");
    matrixMastToSail = Parameter("gMatrixMastToSail");
    matrixToAttachSailToGaff = Parameter("gMatrixToAttachSailToGaff");
}

// Follows the same sequence as the jib's Render and likewise needs both vertex streams set by the
// caller.
void CFXMainsail::Render(const SDouble4x4& objToCamera, const SFXMaterial& material,
                         const SFXMainsailShape& shape, const SFXSailLight& light, int32_t baseVertex,
                         int32_t vertexCount, int32_t startIndex, int32_t triangles) {
    SetObjectAndMaterial(material, objToCamera, light.dirFromLight, light.dirFromSky, light.cameraPos,
                         light.groundLight, light.translucency, light.opacity);
    SetWave(shape.wavePoints, shape.twist, shape.flutter, shape.wavePhase);
    ID3DXEffect* e = Effect();
    FXSetFloat(e, bendFactor, shape.bendFactor);
    FXSetVector3(e, bendParams, shape.bendParams);
    FXSetMatrix(e, matrixSailToMast0, shape.sailToMast0);
    FXSetMatrix(e, matrixMastToSail, shape.mastToSail);
    FXSetMatrix(e, matrixToAttachSailToGaff, shape.attachSailToGaff);
    // Sine, cosine and tangent arrive ready made and are not checked against each other, so the
    // caller must derive all three from the same boom angle.
    FXSetFloat(e, boomSinRy, shape.boomSinRy);
    FXSetFloat(e, boomCosRy, shape.boomCosRy);
    FXSetFloat(e, boomTanRy, shape.boomTanRy);
    FXSetFloat(e, height0, shape.height0);
    FXSetVector3(e, shroudPos[0], shape.shroudPos1);
    FXSetVector3(e, shroudPos[1], shape.shroudPos2);
    FXSetVector3(e, shroudPos[2], shape.shroudPos3);
    FXSetFloat(e, shroudSign, shape.shroudSign);
    FXBindDeclaration(device, declaration);
    Draw(baseVertex, 0, vertexCount, startIndex, triangles);
}

void CFXMainsail::RenderTelltales(const SFloat2& size, const SFloat2& leechSize, const SFXTelltale* list,
                                  int32_t count, int32_t baseVertex, int32_t minIndex, int32_t vertexCount,
                                  int32_t startIndex, int32_t triangles) {
    RenderTelltalesOf(size, leechSize, list, count, baseVertex, minIndex, vertexCount, startIndex, triangles);
}

// --- CFXRope ---

CFXRope::CFXRope(CQ3DDevice* device, int32_t anisotropy) : CFX(device), anisotropy(anisotropy) {
    FXRegisterSailPrograms();
    declaration = device->CreateVertexDeclaration(kRopeElements);
    // As for the flag, a throw here skips ~CFXRope, so the declaration has to be deleted before
    // the exception goes on.
    try {
        CreateEffect(kFXEffectFXRope, kFXRopeId, kFXEffectFXRopeSize, kFXEffectFXRopeStamp);
    } catch (...) {
        device->DeleteVertexDeclaration(declaration);
        throw;
    }
}

CFXRope::~CFXRope() {
    device->DeleteVertexDeclaration(declaration);
}

void CFXRope::GetHandles() {
    alpha = Parameter("gAlpha");
    cameraPosHandle = Parameter("gCameraPos");
    dirFromLightHandle = Parameter("gDirFromLight");
    dirFromSkyHandle = Parameter("gDirFromSky");
    lightGroundColor = Parameter("gLightGroundColor");
    matrixObjToPrj = Parameter("gMatrixObjToPrj");
    textureHandle = Parameter("gTexture");
    FetchSceneHandles([this](const char* name) { return Parameter(name); });
    renderRope = Technique("RenderRope");
    renderDistHandle = Technique("RenderDist");
}

void CFXRope::SetFrameParams(const SDouble4x4& projection, const SFloat3& lightDiffuse,
                             const SFloat3& skyLight, float fogMax, const SFloat3& fog,
                             CQ3DTexture* waterDist, const SFloat3& water, const SFloat3& waterLuminance,
                             float luminanceDepth, float transparencyDepth) {
    // Kept for Render, which multiplies it with each rope's matrix; a rope drawn before this call
    // would use an older projection.
    cameraProjection = projection;
    // The null pointer stands where the sails pass their specular light: the rope supplies none.
    SetSceneFrame(Effect(), lightDiffuse, skyLight, nullptr, fogMax, fog, waterDist, water, waterLuminance,
                  luminanceDepth, transparencyDepth);
}

// The technique depends on the pass alone, as a rope has no material flags, so it is chosen here
// once and not for each rope. Render does not select one, so this must be called before it.
void CFXRope::SetRenderPass(int32_t pass, const SFloat2& size, float factor, float offset) {
    ID3DXEffect* e = Effect();
    FXUseTechnique(e, pass == kFXPassWaterDist ? renderDistHandle : renderRope);
    SetScenePass(e, pass, size, factor, offset);
}

// Sets the values that change from rope to rope and draws at once. Opacity has its own parameter
// here, where the sails fold it into the diffuse alpha.
void CFXRope::Render(const SDouble4x4& objToCamera, CQ3DTexture* texture, const SFloat3& fromLight,
                     const SFloat3& fromSky, const SFloat3& camera, const SFloat3& ground, float opacity,
                     int32_t vertexCount, int32_t triangles) {
    ID3DXEffect* e = Effect();
    FXSetObjToPrj(e, matrixObjToPrj, objToCamera, cameraProjection);
    FXSetTexture(e, textureHandle, texture);
    FXSetFloat(e, alpha, opacity);
    FXSetVector3(e, dirFromLightHandle, fromLight);
    FXSetVector3(e, dirFromSkyHandle, fromSky);
    FXSetVector3(e, cameraPosHandle, camera);
    FXSetVector3(e, lightGroundColor, ground);
    FXBindDeclaration(device, declaration);
    // Vertices and indices both start at 0, so the buffers set by the caller must begin with this
    // rope's data.
    FXDrawPass(device, e, 0, vertexCount, 0, triangles);
}
