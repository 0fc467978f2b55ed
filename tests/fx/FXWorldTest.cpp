// The scenery, sky and cloth effects: every name resolves, the technique and texture rules, the
// element arrays and their limits, the detail parts' draws, and closed forms: a flat tile's detail
// fade, the sky against the single-scattering atmosphere written out here, clouds without cover.
#include "fx/FXScenery.h"
#include "fx/FXSail.h"
#include "fx/FXSky.h"
#include "Sim/Sky/SimSkyDome.h"

#include "Q3D/OverlayFixture.h"

#include "Q3D/MeshBuilder.h"
#include "Q3D/Q3DTextures.h"
#include "Sim/Frame/SimLinks.h"
#include "fx/FXParams.h"
#include "fx/FXQuadMath.h"
#include "platform/d3d9/D3D9Control.h"
#include "support/GlReference.h"
#include "support/TerrainReference.h"
#include "support/EffectScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Side of the square render target, and the row stride used to find a pixel, as in pixels[y * 256
// + x]. The tests also hold literal positions such as (230, 20) and the size {256, 256} given to
// SetRenderPass, so a new value here means going through those too.
constexpr int kFXWorldSize = 256;

using WorldManager = EffectManager;

// The textures a pass hands to the device, by stage, as the effect's state manager receives them.
class TextureRecorder : public ID3DXEffectStateManager {
public:
    HRESULT QueryInterface(const D3DGUID&, void**) override { return E_NOINTERFACE_RESULT; }
    // The tests keep a recorder on the stack, so the reference counts are constants and Release
    // destroys nothing. An effect declared before the recorder outlives it, which is why each test
    // calls SetStateManager(nullptr) before it ends.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // While a state manager is set, D3DX sends a pass's states to it instead of to the device.
    // These overrides report success and forward nothing, so no state of the pass reaches the
    // device through the recorder.
    HRESULT SetTransform(int32_t, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetMaterial(const void*) override { return D3D_OK; }
    HRESULT SetLight(uint32_t, const void*) override { return D3D_OK; }
    HRESULT LightEnable(uint32_t, int32_t) override { return D3D_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, uint32_t) override { return D3D_OK; }
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override {
        // Direct3D 9 numbers its displacement and vertex texture samplers from 256 up, so a stage
        // number can lie far outside the array. Such calls still succeed but are not recorded.
        if (stage < 16)
            stages[stage] = texture;
        return D3D_OK;
    }
    HRESULT SetTextureStageState(uint32_t, int32_t, uint32_t) override { return D3D_OK; }
    HRESULT SetSamplerState(uint32_t, D3DSAMPLERSTATETYPE, uint32_t) override { return D3D_OK; }
    HRESULT SetNPatchMode(float) override { return D3D_OK; }
    HRESULT SetFVF(uint32_t) override { return D3D_OK; }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantF(uint32_t, const float*, uint32_t) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantI(uint32_t, const int32_t*, uint32_t) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantB(uint32_t, const int32_t*, uint32_t) override { return D3D_OK; }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantF(uint32_t, const float*, uint32_t) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantI(uint32_t, const int32_t*, uint32_t) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantB(uint32_t, const int32_t*, uint32_t) override { return D3D_OK; }
    // The last texture set on each stage, kept as a bare pointer without a reference and used for
    // comparison alone. Nothing clears the array between passes, so a stage that a pass doesn't
    // set still shows the texture of an earlier pass.
    IDirect3DBaseTexture9* stages[16] = {};
};

// Left-handed perspective along +z: depth 0 at z = 1, 1 at z = 1000; 0.8 rad vertical field.
constexpr double kFocal = 1.0 / 0.42279321873816178; // 1 / tan(0.4)
SDouble4x4 FXWorldProjection() {
    return PerspectiveLH(kFocal, 1, 1.0, 1000.0);
}

// The inverse of FXWorldProjection(), written out.
SDouble4x4 InverseProjection() {
    // The forward matrix gives clip z = q (z - zn) and clip w = z, with q = 1000 / 999. Going
    // back, camera z is clip w, and the new w is -(z - zn) / zn + z / zn = 1. For z = 5, clip z is
    // 4.004 and the result is z = 5 with w = -4 + 5 = 1.
    const double zn = 1.0, zf = 1000.0, q = zf / (zf - zn);
    SDouble4x4 m{};
    m.m[0][0] = 1 / kFocal;
    m.m[1][1] = 1 / kFocal;
    m.m[2][3] = -1 / (q * zn);
    m.m[3][2] = 1;
    m.m[3][3] = 1 / zn;
    return m;
}

// The camera-space direction through the centre of pixel (x, y).
std::array<double, 3> PixelRay(int x, int y) {
    // Rows count downward while camera y points up, so y is mirrored. The ray keeps z = 1 and is
    // not normalised: a parameter t along it is the camera depth, and the distance is t times the
    // ray's length.
    const double nx = (x + 0.5) / kFXWorldSize * 2 - 1, ny = 1 - (y + 0.5) / kFXWorldSize * 2;
    return {nx / kFocal, ny / kFocal, 1};
}

// Splits an ARGB word and drops alpha, so 0xFF204060 becomes {32, 64, 96}. The channels are signed
// ints, so differences between them can go below zero without wrapping.
std::array<int, 3> FXWorldRgb(uint32_t pixel) {
    return {int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)};
}

// The fixture owns one vertex buffer, one index buffer and a list of textures. A test fills them
// through Upload() and Texel(), binds them inside the Frame callback and then reads the returned
// pixels. Objects a test makes outside these members are its own to release.
class FXWorldTest : public OverlayFixture {
protected:
    void SetUp() override {
        // The base fixture has to be set up first. The manager then takes the device pointer,
        // which the effects built from &manager rather than from the device need.
        OverlayFixture::SetUp();
        Make(kFXWorldSize, kFXWorldSize);
        manager.device = device;
    }
    // The textures go back through the device's texture manager, so this has to run while the
    // device still exists. The buffer pointers are cleared after their release so that no stale
    // pointer stays behind, and either may be null when a test never called Upload().
    void BeforeDeviceEnd() override {
        if (vertexBuffer)
            vertexBuffer->Release();
        if (indexBuffer)
            indexBuffer->Release();
        vertexBuffer = nullptr;
        indexBuffer = nullptr;
        for (CQ3DTexture* t : textures)
            device->GetTextureManager()->ReleaseTexture(t);
        textures.clear();
    }

public:
    // Creates both buffers and overwrites the members without releasing what they held. A test
    // that needs a second vertex buffer must first move vertexBuffer out and release indexBuffer.
    // It is public because the free function ScreenQuad() calls it. A failed ASSERT returns from
    // this function alone, so the calling test goes on.
    void Upload(const void* vertices, uint32_t bytes, const std::vector<uint16_t>& indices) {
        IDirect3DDevice9* d = device->Direct3DDevice();
        // Indices are 16 bits wide, two bytes each: the six indices of a quad take 12 bytes. A
        // mesh can therefore address vertices up to 65535.
        const uint32_t ib = uint32_t(indices.size() * 2);
        ASSERT_EQ(d->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &vertexBuffer, nullptr), D3D_OK);
        ASSERT_EQ(d->CreateIndexBuffer(ib, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer, nullptr),
                  D3D_OK);
        void* p = nullptr;
        vertexBuffer->Lock(0, bytes, &p, 0);
        std::memcpy(p, vertices, bytes);
        vertexBuffer->Unlock();
        indexBuffer->Lock(0, ib, &p, 0);
        std::memcpy(p, indices.data(), ib);
        indexBuffer->Unlock();
    }

protected:
    void Bind(uint32_t stride) {
        IDirect3DDevice9* d = device->Direct3DDevice();
        // Clears depth and leaves the colour of the frame alone. Depth 1 is the far plane, so the
        // first surface drawn isn't hidden by values from an earlier frame. The stride must equal
        // the size of the vertex struct that was uploaded, for instance 8 for the two floats of
        // ScreenQuad().
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d->SetStreamSource(0, vertexBuffer, 0, stride);
        d->SetIndices(indexBuffer);
    }
    CQ3DTexture* Texel(uint32_t argb) {
        CQ3DTexture* t = FXMakeTexel(device, argb);
        // The fixture keeps the texture and releases it in BeforeDeviceEnd(), so callers may put
        // the pointer into several materials but must not release it themselves.
        textures.push_back(t);
        return t;
    }
    static void SaveIfAsked(const char* name, const std::vector<uint32_t>& pixels) {
        // Writes nothing unless the environment variable is set, so ordinary runs leave no files.
        // A second call with the same name writes to the same path, as happens when a test calls
        // it in a loop over materials.
        if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES"))
            SavePng(std::string(folder) + "/" + name + ".png", pixels, kFXWorldSize, kFXWorldSize);
    }

    // Tests write manager.flags before the call whose behaviour they check, because the effects
    // made from this manager follow its flags when they choose techniques and textures.
    WorldManager manager;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::vector<CQ3DTexture*> textures;
};

// D3DX returns a null handle for a name the effect doesn't contain, so a null here means a
// parameter or technique name that did not resolve. EXPECT is used rather than ASSERT, so one
// missing name doesn't hide the others in the list.
void ExpectAll(std::initializer_list<D3DXHANDLE> handles, const char* what) {
    int i = 0;
    for (D3DXHANDLE h : handles)
        EXPECT_NE(h, nullptr) << what << " handle " << i++;
}

TEST_F(FXWorldTest, EveryNameResolvesToAHandle) {
    CFXScenery s(&manager, 4);
    ExpectAll({s.baseMatSpecularLevel,
               s.baseMatGlossiness,
               s.baseTextureDiffuse,
               s.baseTextureNormal,
               s.cameraPos,
               s.clipFactor,
               s.clipOffset,
               s.detaildSize,
               s.detailFadePixelSize,
               s.detail1DMatSpecularLevel,
               s.detail1DMatGlossiness,
               s.detail1DTextureDiffuse,
               s.detail1DTextureNormal,
               s.detail3DMatSpecularLevel,
               s.detail3DMatGlossiness,
               s.detail3DTextureDiffuse[0],
               s.detail3DTextureDiffuse[1],
               s.detail3DTextureDiffuse[2],
               s.detail3DTextureNormal[0],
               s.detail3DTextureNormal[1],
               s.detail3DTextureNormal[2],
               s.dirFromLight,
               s.fogColor,
               s.fogMaxDistance,
               s.lightDiffuseColor,
               s.lightSkyColor,
               s.lightSpecularColor,
               s.sizeInPixelsFactor,
               s.textureWaterDist,
               s.waterColor,
               s.waterLuminanceColor,
               s.waterLuminanceDepth,
               s.waterTransparencyDepth,
               s.matrixObjToPrj,
               s.reflPass,
               s.refrPass,
               s.rtSize,
               s.renderBase,
               s.renderDetail1D,
               s.renderDetail3D,
               s.renderDetail1DNoBump,
               s.renderDetail3DNoBump,
               s.renderDist},
              "scenery");
    CFXSceneryMap m(device);
    ExpectAll({m.iconPixSizeInMeters, m.matrixMapToPrj, m.matrixObjToMap, m.matrixObjToPrj,
               m.textureSceneryMapObjects, m.renderMap, m.renderMapLines, m.renderMapObjects},
              "map");
    CFXTrees t(device, 4);
    ExpectAll({t.cameraPos, t.fogColor, t.lightDiffuseColor, t.lightSkyColor, t.lightSpecularColor,
               t.fogMaxDistance, t.treesTexture, t.matrixSceneryToPrj, t.renderTrees},
              "trees");
    CFXSkyDome sky(device);
    ExpectAll({sky.cameraDistHandle, sky.cameraPosGlobal, sky.dirToMoonGlobal, sky.dirToSunGlobal,
               sky.eMoonHandle, sky.eSunHandle, sky.krMoonHandle, sky.krSunHandle, sky.kmMoonHandle,
               sky.kmSunHandle, sky.gmMoonHandle, sky.gmSunHandle, sky.exposureHandle, sky.matrixCamToGlb,
               sky.matrixPrjToCam, sky.renderSkyDome},
              "sky");
    CFXCloud c(device, 4);
    ExpectAll({c.cameraPosGlb, c.dirFromLightGlb, c.cloudColorWhite, c.cloudColorGrey, c.fogColor,
               c.lightAmbientColor, c.lightDiffuseColor, c.cloudHeight, c.cloudCover, c.cloudSharpness,
               c.fogMaxDistance, c.textureSize, c.textureCloudOffset, c.textureCloud, c.matrixCamToGlb,
               c.matrixPrjToCam, c.matrixGlbToHor, c.renderCloud},
              "cloud");
    CFXMoon moon(device, 4);
    ExpectAll({moon.colorMoon, moon.dirFromSunHandle, moon.radiusMoon, moon.matrixObjToPrj,
               moon.textureHandle, moon.renderMoon},
              "moon");
    CFXSpray spray(device, 4);
    ExpectAll({spray.cameraPos, spray.fogColor, spray.lightDiffuseColor, spray.lightSkyColor,
               spray.fogMaxDistance, spray.matrixObjToPrj, spray.textureHandle, spray.renderSpray},
              "spray");
    CFXFlag flag(&manager, 4);
    CFXGennaker gennaker(&manager, 4);
    CFXSpinnaker spinnaker(&manager, 4);
    CFXJib jib(&manager, 4);
    CFXMainsail mainsail(&manager, 4);
    // The five cloth effects share the CFXSailLighting base, so one list of handles is checked
    // through base pointers. The parameters of a single cloth type follow in separate lists below.
    for (CFXSailLighting* l :
         std::initializer_list<CFXSailLighting*>{&flag, &gennaker, &spinnaker, &jib, &mainsail})
        ExpectAll({l->cameraPos,
                   l->dirFromLight,
                   l->dirFromSky,
                   l->lightGroundColor,
                   l->matrixObjToPrj,
                   l->matAmbientColor,
                   l->matEmissiveColor,
                   l->matSpecularColor,
                   l->matDiffuseColor,
                   l->matGlossiness,
                   l->matSpecularLevel,
                   l->matTranslucency,
                   l->textureDiffuse,
                   l->textureLight,
                   l->clipFactor,
                   l->clipOffset,
                   l->reflPass,
                   l->refrPass,
                   l->rtSize,
                   l->fogColor,
                   l->fogMaxDistance,
                   l->lightDiffuseColor,
                   l->lightSkyColor,
                   l->lightSpecularColor,
                   l->textureWaterDist,
                   l->waterColor,
                   l->waterLuminanceColor,
                   l->waterLuminanceDepth,
                   l->waterTransparencyDepth,
                   l->renderDiff,
                   l->renderDiffLght,
                   l->renderDist},
                  "sail lighting");
    for (CFXSail* s2 : std::initializer_list<CFXSail*>{&gennaker, &spinnaker, &jib, &mainsail}) {
        // For the arrays the last elements are looked up: batten 9, label 5 and telltale 19, which
        // means 10, 6 and 20 elements. SailArraysFillTheirElementsWithinTheirLimits reads back
        // blocks of the same sizes.
        ExpectAll({s2->battenCount, s2->telltaleSize, s2->telltaleSizeLeech, s2->textureLabels, s2->twistAbs,
                   s2->twistFlutter, s2->wavePhase, s2->wavePoints, s2->renderLabelsDiff,
                   s2->renderLabelsDiffLight, s2->renderTelltaleDiff, s2->battens[9], s2->labels[5],
                   s2->telltales[19]},
                  "sail");
        // Two non-null handles could still be the same one. This shows that the index selects a
        // different array element.
        EXPECT_NE(s2->battens[0], s2->battens[9]);
    }
    // The spinnaker is also a gennaker, so it must resolve the whole gennaker set as well as its
    // own tangent parameter.
    for (CFXGennaker* g : {static_cast<CFXGennaker*>(&gennaker), static_cast<CFXGennaker*>(&spinnaker)})
        ExpectAll({g->collapseSize, g->mirrorSign, g->reefLen, g->scaleSheet, g->reefPos, g->segments},
                  "gennaker");
    ExpectAll({spinnaker.spinnakerTanRy}, "spinnaker");
    ExpectAll({jib.curveCenter, jib.curveChordFactor, jib.curveCirc, jib.curveRadius, jib.curveStartAngle,
               jib.height0, jib.twistOrigin},
              "jib");
    ExpectAll({mainsail.bendFactor, mainsail.boomCosRy, mainsail.boomSinRy, mainsail.boomTanRy,
               mainsail.height0, mainsail.shroudSign, mainsail.bendParams, mainsail.shroudPos[0],
               mainsail.shroudPos[1], mainsail.shroudPos[2], mainsail.matrixSailToMast0,
               mainsail.matrixMastToSail, mainsail.matrixToAttachSailToGaff},
              "mainsail");
    CFXRope rope(device, 4);
    ExpectAll({rope.alpha,
               rope.cameraPosHandle,
               rope.dirFromLightHandle,
               rope.dirFromSkyHandle,
               rope.lightGroundColor,
               rope.matrixObjToPrj,
               rope.textureHandle,
               rope.clipFactor,
               rope.clipOffset,
               rope.fogColor,
               rope.fogMaxDistance,
               rope.lightDiffuseColor,
               rope.lightSkyColor,
               rope.reflPass,
               rope.refrPass,
               rope.rtSize,
               rope.textureWaterDist,
               rope.waterColor,
               rope.waterLuminanceColor,
               rope.waterLuminanceDepth,
               rope.waterTransparencyDepth,
               rope.renderRope,
               rope.renderDistHandle},
              "rope");
}

// Terrain vertices: base (40 bytes) and detail (32 bytes), the detail factor before the layer's weight.
struct BaseVertex {
    // Twelve + twelve + eight + four + four bytes, with no padding since the members are all
    // floats. The tests pass sizeof as the stream stride, so a reordered or added member would
    // shift what the vertex program reads.
    float p[3], n[3], uv[2], detail, weight;
};
struct DetailVertex {
    // The same as BaseVertex without texture coordinates: a detail layer takes them from the
    // position divided by its detail size, as the reference shader in TerrainTileWithDetail writes
    // out.
    float p[3], n[3], detail, weight;
};

IDirect3DBaseTexture9* Base(CQ3DTexture* t) {
    // The recorder sees Direct3D textures while the tests hold CQ3DTexture objects, so both sides
    // of a comparison are brought to the Direct3D pointer. Null stays null.
    return t ? t->GetBaseTexture() : nullptr;
}

// Which technique and textures the base layer draws with, by pass, render flags and the material's.
TEST_F(FXWorldTest, TheTerrainBaseFollowsPassAndFlags) {
    CFXScenery fx(&manager, 0);
    CQ3DTexture* diffuse = Texel(0xFF336699);
    CQ3DTexture* normal = Texel(0xFF8080FF);
    TextureRecorder recorder;
    fx.Effect()->SetStateManager(&recorder);
    struct Case {
        int32_t pass;
        uint32_t renderFlags, materialFlags;
        bool hasTextures;
        const char* technique;
        bool ownTextures;
    };
    // Bit 1 has to be set in both the render flags and the material flags before the material's
    // own pair is used. Render flags 6 with material flags 7 share just 6, so the grey and flat
    // textures are expected; 1 with 1 gives both own textures, the normal map included. A material
    // without textures also falls back to the pair.
    const Case cases[] = {
        {3, 7, 7, true, "RenderSceneryBase", true},  {3, 6, 7, true, "RenderSceneryBase", false},
        {3, 7, 6, true, "RenderSceneryBase", false}, {3, 7, 7, false, "RenderSceneryBase", false},
        {0, 7, 7, true, "RenderSceneryDist", true},  {1, 1, 1, true, "RenderSceneryBase", true},
    };
    for (const Case& c : cases) {
        manager.flags = c.renderFlags;
        fx.SetRenderPass(c.pass, {256, 256}, 1, 0);
        SFXTerrainMaterial m;
        m.flags = c.materialFlags;
        if (c.hasTextures) {
            m.diffuse = diffuse;
            m.normal = normal;
        }
        // Zero vertices and zero triangles: the call is made for the technique it selects and the
        // textures its pass sets, so no buffers are needed.
        fx.RenderBase(m, Identity(), {0, 0, -1}, {0, 0, 10}, 0, 0);
        EXPECT_EQ(fx.Effect()->GetCurrentTechnique(), fx.Effect()->GetTechniqueByName(c.technique))
            << c.technique;
        // The recorder isn't cleared between cases, so after a pass that may not set these stages
        // they could still hold the textures of the case before. For pass 0 the technique alone is
        // compared.
        if (c.pass != 0) {
            EXPECT_EQ(recorder.stages[0], Base(c.ownTextures ? diffuse : fx.greyTexture)) << c.renderFlags;
            EXPECT_EQ(recorder.stages[1], Base(c.ownTextures ? normal : fx.flatNormalTexture))
                << c.renderFlags;
        }
    }
    fx.Effect()->SetStateManager(nullptr);
}

// Detail layers use the bump techniques only with render flag 2, leave the normal maps alone
// without it, and use the detail techniques in the water-distance pass too.
TEST_F(FXWorldTest, DetailLayersFollowTheBumpFlag) {
    CFXScenery fx(&manager, 0);
    CQ3DTexture* normal = Texel(0xFF8080FF);
    CQ3DTexture* other = Texel(0xFF7070FF);
    SFXDetailMaterial one;
    one.axes[0].normal = normal;
    SFXDetailMaterial three;
    three.kind = kFXDetailThreeAxes;
    for (auto& axis : three.axes)
        axis.normal = normal;
    // The flags include bit 2 here so that both normal maps really reach the effect. The later
    // checks need these known values to see whether a second call replaces them.
    manager.flags = 7;
    fx.SetDetailMaterial1D(one);
    fx.SetDetailMaterial3D(three);
    TextureRecorder recorder;
    fx.Effect()->SetStateManager(&recorder);
    // The normal maps were set with bump maps on; without the bit they stay whatever the material says.
    one.axes[0].normal = other;
    three.axes[2].normal = other;
    manager.flags = 5;
    // The same bump-free techniques are expected in the ordinary pass 3 and in pass 0, although
    // the base layer switches to its distance technique in pass 0.
    for (int32_t pass : {3, 0}) {
        fx.SetRenderPass(pass, {256, 256}, 1, 0);
        const SFXDetailPart parts[] = {{3, 0, 3, 0, &one}};
        // The one part is a one-texture part, yet the technique left selected is the three-axis
        // one. RenderDetail therefore selects the technique of its second loop even when no part
        // belongs to it.
        fx.RenderDetail(Identity(), {0, 0, -1}, {0, 0, 10}, parts, 1);
        EXPECT_EQ(fx.Effect()->GetCurrentTechnique(), fx.renderDetail3DNoBump) << "the last loop's technique";
    }
    // Both materials now name the other normal map, but bit 2 is off. The calls are expected to
    // leave the effect's normal map parameters as they were set under flags 7.
    fx.SetDetailMaterial1D(one);
    fx.SetDetailMaterial3D(three);
    // Rendering with flags 5 would use the techniques without normal maps, which tell nothing
    // about those parameters. A bump technique is therefore run by hand: BeginPass applies the
    // effect's current values and the recorder sees which texture arrives on the stage.
    fx.Effect()->SetTechnique(fx.renderDetail1D);
    uint32_t passes = 0;
    fx.Effect()->Begin(&passes, 0);
    fx.Effect()->BeginPass(0);
    EXPECT_EQ(recorder.stages[1], Base(normal)) << "the one-texture normal map was left alone";
    fx.Effect()->EndPass();
    fx.Effect()->End();
    fx.Effect()->SetTechnique(fx.renderDetail3D);
    fx.Effect()->Begin(&passes, 0);
    fx.Effect()->BeginPass(0);
    EXPECT_EQ(recorder.stages[5], Base(normal)) << "the Z normal map was left alone";
    fx.Effect()->EndPass();
    fx.Effect()->End();
    fx.Effect()->SetStateManager(nullptr);
    // Neither material sets a detail size, so the value read back is the default of the material
    // set last, 1.
    float size = 0;
    fx.Effect()->GetValue(fx.detaildSize, &size, 4);
    EXPECT_FLOAT_EQ(size, 1.0f);
}

// Three triangles side by side; a part of 7 indices draws the first two, a three-axis part is skipped
// in the one-texture loop and drawn in its own, a part of neither kind never.
TEST_F(FXWorldTest, DetailPartsDrawWholeTrianglesOfTheirKind) {
    CFXScenery fx(&manager, 0);
    // Columns x in [-3, -1], [-1, 1], [1, 3] at z = 5 (object = camera), each a triangle over the row.
    std::vector<DetailVertex> v;
    for (int i = 0; i < 3; ++i) {
        const float x0 = -3.0f + 2 * float(i), x1 = x0 + 2;
        // The normal faces the camera and the light travels along +z, so the lighting is full. The
        // detail factor 100 with the frame factor 10 gives 10 * 100 / 5 = 200 at depth 5, clamped
        // to 1, so the fade cannot make a drawn column look empty.
        v.push_back({{x0, -1, 5}, {0, 0, -1}, 100, 1});
        v.push_back({{x1, -1, 5}, {0, 0, -1}, 100, 1});
        v.push_back({{x0 + 1, 1, 5}, {0, 0, -1}, 100, 1});
    }
    // Each triangle goes bottom left, top, bottom right, which is clockwise as the camera sees it
    // and so front-facing by Direct3D's default rule.
    Upload(v.data(), uint32_t(v.size() * sizeof(DetailVertex)), {0, 2, 1, 3, 5, 4, 6, 8, 7});
    SFXDetailMaterial one, other;
    one.axes[0].diffuse = Texel(0xFFFFFFFF);
    one.axes[0].flags = 1;
    other.kind = 2;
    manager.flags = 1;
    struct Case {
        std::vector<SFXDetailPart> parts;
        std::array<bool, 3> lit;
    };
    // A part holds index count, first index, vertex count, base vertex and material. Seven indices
    // give 7 / 3 = 2 whole triangles. In the second case the part at index 6 has the unknown kind
    // and leaves the right column black. In the third, indices 0, 2, 1 plus base vertex 6 become
    // 6, 8, 7, the right triangle.
    const Case cases[] = {
        {{{7, 0, 9, 0, &one}}, {true, true, false}},
        {{{3, 6, 9, 0, &other}, {3, 3, 9, 0, &one}}, {false, true, false}},
        {{{3, 0, 3, 6, &one}}, {false, false, true}}, // base vertex 6 moves the first triangle's indices
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
            fx.SetFrameParams(FXWorldProjection(), 10, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}, nullptr,
                              {}, {}, 0, 0);
            Bind(sizeof(DetailVertex));
            fx.RenderDetail(Identity(), {0, 0, 1}, {0, 0, 0}, c.parts.data(), int32_t(c.parts.size()));
        });
        for (int i = 0; i < 3; ++i) {
            // The centre of column i on screen: x = -2 + 2 i at depth 5, y = 0.
            const double sx = (-2.0 + 2 * i) / 5 * kFocal;
            // The three columns fall on pixels 6, 128 and 249. The row is 10 below the middle,
            // well within a triangle that spans rows of about 67 to 188, so neither the tip nor an
            // edge decides the result.
            const int px = int((sx + 1) / 2 * kFXWorldSize), py = kFXWorldSize / 2 + 10;
            EXPECT_EQ((pixels[size_t(py) * kFXWorldSize + size_t(px)] & 0xFF) != 0, c.lit[size_t(i)])
                << "column " << i;
        }
    }
}

// A flat tile seen from above at an angle: the detail fade is clamp(S f / distance, 0, 1), so the
// base (grey, weight 0.5) darkens toward the camera where a black detail layer takes half of it.
// Each row of the centre column is predicted from the ray through its pixel.
TEST_F(FXWorldTest, AFlatTileFadesItsDetailAtThePredictedDistance) {
    CFXScenery fx(&manager, 0);
    constexpr float kFactor = 40, kDetail = 1;
    // Object: the ground plane z = 0 in front of the camera; the camera 6 m up, looking down 30 degrees.
    std::vector<BaseVertex> base;
    std::vector<DetailVertex> detail;
    for (float y : {0.0f, 400.0f})
        for (float x : {-400.0f, 400.0f}) {
            base.push_back({{x, y, 0}, {0, 0, 1}, {0, 0}, kDetail, 0.5f});
            detail.push_back({{x, y, 0}, {0, 0, 1}, kDetail, 0.5f});
        }
    std::vector<uint8_t> bytes(base.size() * sizeof(BaseVertex) + detail.size() * sizeof(DetailVertex));
    std::memcpy(bytes.data(), base.data(), base.size() * sizeof(BaseVertex));
    Upload(bytes.data(), uint32_t(base.size() * sizeof(BaseVertex)), {0, 1, 2, 2, 1, 3});
    // Upload() fills the members, so the base buffer is moved to a local before the second call,
    // and the index buffer is released because the same indices are uploaded again. Setting
    // vertexBuffer to null leaves a single owner for the base buffer; the test releases it at the
    // end.
    IDirect3DVertexBuffer9* baseBuffer = vertexBuffer;
    vertexBuffer = nullptr;
    indexBuffer->Release();
    indexBuffer = nullptr;
    Upload(detail.data(), uint32_t(detail.size() * sizeof(DetailVertex)), {0, 1, 2, 2, 1, 3});
    const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
    // Object to camera: object y (ahead) and z (up) into camera z (ahead) and y (up), tilted down by 30
    // degrees.
    SDouble4x4 objToCamera{};
    // Each row is the camera-space image of one object axis: y goes to (0, s, c) and z to (0, c,
    // -s). The determinant is -1, because the object space, with x right, y ahead and z up, is
    // right-handed and the camera space left-handed.
    objToCamera.m[0][0] = 1;
    objToCamera.m[1][1] = s;
    objToCamera.m[1][2] = c;
    objToCamera.m[2][1] = c;
    objToCamera.m[2][2] = -s;
    // The translation is minus the camera height times the z row, so the camera's own position
    // maps to the origin: (0, 0, 6) gives 6c - 6c = 0 and -6s + 6s = 0.
    objToCamera.m[3][1] = -6 * c;
    objToCamera.m[3][2] = 6 * s;
    objToCamera.m[3][3] = 1;
    // A black one-texture layer, and a three-axis layer whose Z projection (the only one a flat tile
    // shows) is black while X and Y are white.
    SFXDetailMaterial black, axes;
    black.axes[0].diffuse = Texel(0xFF000000);
    black.axes[0].flags = 1;
    axes.kind = kFXDetailThreeAxes;
    // White on X and Y makes a wrong projection visible: any share of these textures would lift
    // the result above the prediction, which counts the layer as black.
    axes.axes[0].diffuse = axes.axes[1].diffuse = Texel(0xFFFFFFFF);
    axes.axes[2].diffuse = black.axes[0].diffuse;
    for (auto& axis : axes.axes)
        axis.flags = 1;
    manager.flags = 1;
    const SFloat3 camera = {0, 0, 6};
    for (const SFXDetailMaterial* material : {&black, &axes}) {
        const SFXDetailPart part = {6, 0, 4, 0, material};
        const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
            fx.SetFrameParams(FXWorldProjection(), kFactor, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0},
                              nullptr, {}, {}, 0, 0);
            fx.SetRenderPass(3, {256, 256}, 1, 0);
            // Bind() would bind the fixture's detail buffer and clear depth again, so the states
            // are set by hand: one clear, the base from its own buffer, then the detail layer over
            // it with the same indices.
            IDirect3DDevice9* d = device->Direct3DDevice();
            d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            d->SetStreamSource(0, baseBuffer, 0, sizeof(BaseVertex));
            d->SetIndices(indexBuffer);
            // A default material has no textures, so the grey texture is used, which is the 127 /
            // 255 of the prediction. The light comes straight down on an upward normal at full
            // white with no sky light, so the lighting factor is 1.
            fx.RenderBase(SFXTerrainMaterial{}, objToCamera, {0, 0, -1}, camera, 4, 2);
            d->SetStreamSource(0, vertexBuffer, 0, sizeof(DetailVertex));
            fx.RenderDetail(objToCamera, {0, 0, -1}, camera, &part, 1);
        });
        SaveIfAsked("fx_terrain_fade", pixels);
        int rows = 0, nearRows = 0;
        for (int y = kFXWorldSize / 2 + 2; y < kFXWorldSize; ++y) {
            const auto r = PixelRay(kFXWorldSize / 2, y);
            // Camera ray to object: direction (x, y c + z s ... ) by the transpose of the rotation.
            const double oy = r[1] * s + r[2] * c, oz = r[1] * c - r[2] * s;
            if (oz >= 0)
                continue;
            const double t = 6 / -oz;
            const double distance = t * std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            // The tile ends at y = 400. Rays that land near or beyond its far edge show the edge
            // or the background and are left out.
            if (t * oy > 399)
                continue;
            // The base keeps 1 - fade * (1 - weight) and the black layer adds nothing. At 12 m, 40
            // / 12 is clamped to 1, so the expected value is 127 * 0.5 = 63.5. The tolerance of 2
            // levels covers rounding in the frame's 8-bit channels.
            const double fade = std::clamp(kFactor * kDetail / distance, 0.0, 1.0);
            const double expected = 127.0 / 255.0 * (1 - fade * 0.5) * 255;
            EXPECT_NEAR(FXWorldRgb(pixels[size_t(y) * kFXWorldSize + kFXWorldSize / 2])[0], expected, 2.0)
                << "row " << y;
            ++rows;
            nearRows += distance < kFactor * kDetail;
        }
        EXPECT_GT(rows, 50);
        EXPECT_GT(nearRows, 5) << "the boundary lies inside the picture";
    }
    baseBuffer->Release();
}

// --- Sky ---

// O'Neil's atmosphere (GPU Gems 2, chapter 16) as the sky dome's scattering model states it, with
// the phase factors: Rayleigh 3/4 (1 + cos^2), Mie 1.5 (1 - g^2)(1 + cos^2) / ((2 + g^2)(1 + g^2 -
// 2 g cos)^1.5), the angle between the light and the ray back toward the camera.
struct SkyLight {
    // dir points from the planet toward the light. e scales the light's intensity, kr and km are
    // the Rayleigh and Mie strengths, and g is the Mie asymmetry, whose magnitude must stay below
    // 1 or the phase factor in SkyColour() divides by zero at its peak.
    std::array<double, 3> dir;
    double e, kr, km, g;
};

double Scale(double cosine) {
    // A fit for the optical depth toward a given angle above the local horizon. Straight up, x = 0
    // and the result is 0.25 * exp(-0.00287) = 0.249. Level, x = 1 and it is about 3.86, some
    // fifteen times as much air.
    const double x = 1 - cosine;
    return 0.25 * std::exp(-0.00287 + x * (0.459 + x * (3.83 + x * (-6.80 + x * 5.25))));
}

double FXWorldDot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<double, 3> SkyColour(const std::array<double, 3>& c, const std::array<double, 3>& d,
                                const SkyLight lights[2], double exposure) {
    // The radii are in metres, the outer one held squared. scale is 1 over the thickness of the
    // atmosphere, and scaleOverDepth is that divided by the mean depth 0.25, so the density falls
    // by a factor e about every 39.8 km. The four constants belong together.
    const double inner = 6371007.0, outer2 = 42644587675648.0, scale = 6.278442e-06,
                 scaleOverDepth = 2.5113768e-05;
    const double invwl4[3] = {5.6020455, 9.473284, 19.643803}, fourPi = 12.566371;
    const double height = std::sqrt(FXWorldDot(c, c));
    // Solves for the point where the ray leaves the outer sphere. The formula has no factor for
    // the length of d, so d must be a unit vector. Clamping the discriminant at 0 keeps the square
    // root defined for a ray that misses the sphere.
    const double b = -FXWorldDot(d, c), disc = std::max(0.0, b * b - (FXWorldDot(c, c) - outer2));
    const double far = b + std::sqrt(disc);
    const double offset = std::exp((inner - height) * scaleOverDepth) * Scale(FXWorldDot(d, c) / height);
    const double l = far / 2, scaled = l * scale;
    double front[2][3] = {};
    for (int sIndex = 0; sIndex < 2; ++sIndex) {
        // Two samples, each in the middle of its half of the ray, at 1/4 and 3/4 of the way out.
        // Looking straight up the path is about 159 km, so they lie near 40 and 119 km.
        const double t = l / 2 + l * sIndex;
        const std::array<double, 3> q = {c[0] + d[0] * t, c[1] + d[1] * t, c[2] + d[2] * t};
        const double h = std::sqrt(FXWorldDot(q, q)), e = std::exp((inner - h) * scaleOverDepth);
        for (int k = 0; k < 2; ++k) {
            // Optical depth from the light to the sample and on to the camera. The view-ray part
            // is a difference: the depth from the camera outward, in offset, minus the depth from
            // the sample outward, weighted by the density e there.
            const double scatter =
                offset + e * (Scale(FXWorldDot(lights[k].dir, q) / h) - Scale(FXWorldDot(d, q) / h));
            for (int ch = 0; ch < 3; ++ch)
                front[k][ch] +=
                    std::exp(-scatter * (invwl4[ch] * lights[k].kr * fourPi + lights[k].km * fourPi)) * e *
                    scaled;
        }
    }
    std::array<double, 3> out{};
    for (int ch = 0; ch < 3; ++ch) {
        double sum = 0;
        for (int k = 0; k < 2; ++k) {
            // The sign makes the cosine -1 when looking straight at the light. The asymmetries
            // used are negative, so the peak falls there: for g = -0.995 the base of the power is
            // 1 + g^2 - 2 g cos = 0.005^2 = 0.000025, and the Mie term becomes very large around
            // the sun.
            const double cosine = -FXWorldDot(lights[k].dir, d), g = lights[k].g;
            const double rayleigh = 0.75 * (1 + cosine * cosine);
            const double mie = 1.5 * (1 - g * g) * (1 + cosine * cosine) /
                               ((2 + g * g) * std::pow(1 + g * g - 2 * g * cosine, 1.5));
            sum += front[k][ch] * invwl4[ch] * lights[k].kr * lights[k].e * rayleigh +
                   front[k][ch] * lights[k].km * lights[k].e * mie;
        }
        // The contributions of both lights are added before the exposure curve, which keeps any
        // non-negative sum from 0 up to 1. Applying the curve per light and adding afterwards
        // would give another colour and could pass 1.
        out[size_t(ch)] = 1 - std::exp(-exposure * sum);
    }
    return out;
}

// A quad over the whole screen in clip coordinates: the sky's and the clouds' grid.
void ScreenQuad(FXWorldTest& t) {
    // Two floats per corner, which is the stride of 8 given to Bind(). The corners lie slightly
    // outside the range -1 to 1, so the pixels on the frame's border are covered as well.
    const float v[8] = {-1.02f, 1.04f, 1.02f, 1.04f, -1.02f, -1.04f, 1.02f, -1.04f};
    t.Upload(v, sizeof v, {0, 1, 2, 2, 1, 3});
}

// Camera-to-global rotations: camera z to the looking direction, camera y to its up.
SDouble4x4 Looking(const std::array<double, 3>& x, const std::array<double, 3>& y,
                   const std::array<double, 3>& z) {
    // The matrix is for row vectors, so row k is the global direction of camera axis k and the
    // translation stays zero. The three axes must be perpendicular and of unit length, because the
    // tests multiply view rays by it as a pure rotation.
    SDouble4x4 m = Identity();
    for (int k = 0; k < 3; ++k) {
        m.m[0][k] = x[size_t(k)];
        m.m[1][k] = y[size_t(k)];
        m.m[2][k] = z[size_t(k)];
    }
    return m;
}

// The terrain's quad programs draw the bytes of its pixel programs: a lit, fogged hill tile with its
// base, two mip-mapped one-texture detail layers and a three-axis one, with bump maps and without,
// drawn by the general loop and by the quad path with either sampler.
TEST_F(FXWorldTest, TerrainQuadProgramsDrawThePixelProgramsBytes) {
    CQ3DTexture* texture = UploadRasterSceneTexture(device);
    textures.push_back(texture);
    constexpr int kGrid = 12;
    std::vector<BaseVertex> base;
    std::vector<DetailVertex> detail;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            const float x = -8 + 16.0f * float(i) / kGrid, y = 2 + 40.0f * float(j) / kGrid;
            const float z = 0.5f * std::sin(0.7f * x) * std::cos(0.5f * y);
            // The normal is (-dz/dx, -dz/dy, 1) of the height on the line above: the x slope of
            // 0.5 sin(0.7x) cos(0.5y) is 0.35 cos(0.7x) cos(0.5y). It is left unnormalised, and
            // its length changes from vertex to vertex.
            const float n[3] = {-0.35f * std::cos(0.7f * x) * std::cos(0.5f * y),
                                0.25f * std::sin(0.7f * x) * std::sin(0.5f * y), 1};
            const float w = 0.5f + 0.4f * std::sin(0.3f * x + 0.2f * y);
            base.push_back({{x, y, z}, {n[0], n[1], n[2]}, {x / 16 + 0.5f, y / 40}, 1, w});
            detail.push_back({{x, y, z}, {n[0], n[1], n[2]}, 1, w});
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // v is the lower corner of a cell in rows of 13 vertices. The cell becomes the
            // triangles v, v + 1, v + 13 and v + 13, v + 1, v + 14, which share a diagonal and
            // keep the same turning direction.
            const uint16_t v = uint16_t(j * (kGrid + 1) + i);
            for (uint16_t k : {v, uint16_t(v + 1), uint16_t(v + kGrid + 1), uint16_t(v + kGrid + 1),
                               uint16_t(v + 1), uint16_t(v + kGrid + 2)})
                indices.push_back(k);
        }
    Upload(base.data(), uint32_t(base.size() * sizeof(BaseVertex)), indices);
    IDirect3DVertexBuffer9* baseBuffer = vertexBuffer;
    vertexBuffer = nullptr;
    indexBuffer->Release();
    indexBuffer = nullptr;
    Upload(detail.data(), uint32_t(detail.size() * sizeof(DetailVertex)), indices);
    const double c = std::cos(0.5), s = std::sin(0.5);
    SDouble4x4 objToCamera{};
    objToCamera.m[0][0] = 1;
    objToCamera.m[1][1] = s;
    objToCamera.m[1][2] = c;
    objToCamera.m[2][1] = c;
    objToCamera.m[2][2] = -s;
    objToCamera.m[3][1] = -6 * c;
    objToCamera.m[3][2] = 6 * s;
    objToCamera.m[3][3] = 1;
    const SFloat3 camera = {0, 0, 6}, fromLight = {-0.4f, 0.5f, -0.75f};
    // Normal maps unlike the diffuse texture, of its shape (sampled with it) and of another.
    auto pattern = [&](uint32_t size) {
        CQ3DTexture* t =
            device->GetTextureManager()->CreateTexture(size, size, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
        textures.push_back(t);
        int32_t pitch = 0;
        auto* bits = static_cast<uint8_t*>(t->LockRect(nullptr, &pitch));
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                // The multiplication mixes the coordinates, with the unsigned overflow being part
                // of it, so neighbouring texels have little to do with each other. On such a
                // texture a sampler that is off by one texel or by a small weight changes the
                // output bytes, which a smooth texture might hide.
                const uint32_t word = (x * 0x2F1u + y * 0x1C3u) * 2654435761u;
                // Rows are placed by the pitch returned from the lock, since a row may be longer
                // than size * 4 bytes.
                std::memcpy(bits + y * uint32_t(pitch) + x * 4, &word, 4);
            }
        t->UnlockRect();
        return t;
    };
    CQ3DTexture* const normals = pattern(64);
    CQ3DTexture* const smallNormals = pattern(32);
    const SFXTerrainMaterial baseMaterial{0.4f, 0.5f, 3, texture, normals};
    SFXDetailMaterial near, far, axes;
    near.detailSize = 2;
    // The layers differ in how the two maps relate: here the normal map is 32 wide beside a
    // 64-wide diffuse texture, the far layer uses one texture for both, and the base and the
    // three-axis layer use two textures of equal shape.
    near.axes[0] = {0.2f, 0.3f, 3, texture, smallNormals};
    far.detailSize = 7;
    far.axes[0] = {0.7f, 0.9f, 3, texture, texture};
    axes.kind = kFXDetailThreeAxes;
    axes.detailSize = 3;
    for (int i = 0; i < 3; ++i)
        axes.axes[i] = {0.2f * float(i + 1), 0.25f * float(i + 1), 3, texture, normals};
    const SFXDetailPart parts[3] = {{int32_t(indices.size()), 0, int32_t(detail.size()), 0, &near},
                                    {int32_t(indices.size()), 0, int32_t(detail.size()), 0, &far},
                                    {int32_t(indices.size()), 0, int32_t(detail.size()), 0, &axes}};
    CFXScenery fx(&manager, 4);
    for (uint32_t flags : {7u, 5u}) { // bump maps on and off
        manager.flags = flags;
        // The general loop, then the quad programs with the SSE2 samplers and with the best ones.
        const d3d9::RasterPixelPath paths[3] = {d3d9::RasterPixelPath::kGeneral, d3d9::RasterPixelPath::kSse2,
                                                d3d9::RasterPixelPath::kBest};
        std::vector<uint32_t> frames[3];
        for (int i = 0; i < 3; ++i) {
            // The path is a setting of the whole rasteriser, not of this effect, so it stays in
            // force for whatever is drawn next. It is put back to kBest after the loop so that
            // later tests don't run on a slower path.
            d3d9::SetRasterPixelPath(paths[i]);
            frames[i] = OverlayFixture::Frame(0xFF000000, [&] {
                fx.SetFrameParams(FXWorldProjection(), 30, {0.9f, 0.85f, 0.8f}, {0.3f, 0.35f, 0.4f},
                                  {1, 1, 1}, 60, {0.6f, 0.65f, 0.7f}, nullptr, {}, {}, 0, 0);
                IDirect3DDevice9* d = device->Direct3DDevice();
                d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
                d->SetStreamSource(0, baseBuffer, 0, sizeof(BaseVertex));
                d->SetIndices(indexBuffer);
                fx.RenderBase(baseMaterial, objToCamera, fromLight, camera, int32_t(base.size()),
                              int32_t(indices.size() / 3));
                d->SetStreamSource(0, vertexBuffer, 0, sizeof(DetailVertex));
                fx.RenderDetail(objToCamera, fromLight, camera, parts, 3);
            });
        }
        d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
        SaveIfAsked(flags == 7 ? "fx_terrain_quads" : "fx_terrain_quads_nobump", frames[2]);
        // Some pixels turn white before the last layer, which the quad path then leaves out.
        int lit = 0, white = 0;
        for (uint32_t pixel : frames[0]) {
            lit += (pixel & 0xFFFFFF) != 0;
            white += pixel == 0xFFFFFFFF;
        }
        // Guards against a comparison that passes on nothing: more than a quarter of the frame
        // must be drawn, and at least one pixel must be fully white for the white-pixel case to be
        // covered at all.
        EXPECT_GT(lit, kFXWorldSize * kFXWorldSize / 4);
        EXPECT_GT(white, 0);
        for (int path = 1; path < 3; ++path) {
            ASSERT_EQ(frames[0].size(), frames[path].size());
            int differing = 0;
            // Whole words are compared with no tolerance, alpha included. Frame 0, from the
            // general loop, is the reference for both others, so a rounding difference in a single
            // channel fails the test.
            for (size_t i = 0; i < frames[0].size(); ++i)
                differing += frames[0][i] != frames[path][i];
            EXPECT_EQ(differing, 0) << "flags " << flags << ", path " << path;
        }
    }
    baseBuffer->Release();
}

// The terrain's specular power: close to std::pow over the glossiness range, 0 where it underflows,
// and the same bits in a quad's lanes as in the pixel program.
TEST(FXProgramMath, PowPositiveFollowsPowAndItsLanesGiveTheScalarBits) {
    const float bases[] = {1.0f, 0.99999994f, 0.9999f, 0.97f, 0.7071f, 0.5f, 0.3f, 1e-3f, 1.0000001f, 1e-38f};
    const float exponents[] = {1.0f, 1.81f, 26.0f, 101.0f};
    for (float e : exponents)
        for (size_t i = 0; i < std::size(bases); i += 4) {
            float x[4];
            // There are ten bases in groups of four, so the last group is filled up by repeating
            // the final base: indices 8, 9, 9, 9.
            for (size_t l = 0; l < 4; ++l)
                x[l] = bases[std::min(i + l, std::size(bases) - 1)];
            fxquad::F4 lanes;
            std::memcpy(&lanes, x, sizeof lanes);
            const fxquad::F4 quad = fxquad::PowPositive(lanes, fxquad::Splat(e));
            for (size_t l = 0; l < 4; ++l) {
                const float scalar = fxmath::PowPositive(x[l], e);
                const double expected = std::pow(double(x[l]), double(e));
                SCOPED_TRACE(testing::Message() << x[l] << "^" << e);
                // Compared as bytes rather than as values, so that even a different sign of zero
                // fails. A quad path that draws the same pixels as the scalar program depends on
                // this.
                EXPECT_EQ(std::memcmp(&scalar, &quad[l], 4), 0);
                // Below the smallest normal float the function may return 0 or anything up to that
                // limit: 0.001 to the 26th is 1e-78 and takes this branch. 0.5 to the 101st is
                // 2^-101, still a normal number, and takes the other branch, where the absolute
                // 1e-9 decides.
                if (expected < 0x1p-126)
                    EXPECT_LE(scalar, 0x1p-126f);
                else
                    EXPECT_NEAR(scalar, expected, 2e-6 * expected + 1e-9); // far below a colour step
            }
        }
    // A zero, a negative number and a NaN each give 0 while the fourth lane still gets 0.5 squared
    // = 0.25. The choice is thus made lane by lane and one bad lane doesn't spoil its neighbours.
    const fxquad::F4 notPositive = fxquad::PowPositive(fxquad::F4{0.0f, -0.5f, NAN, 0.5f}, fxquad::Splat(2));
    EXPECT_EQ(notPositive[0], 0.0f);
    EXPECT_EQ(notPositive[1], 0.0f);
    EXPECT_EQ(notPositive[2], 0.0f);
    EXPECT_FLOAT_EQ(notPositive[3], 0.25f);
}

TEST_F(FXWorldTest, TheSkyMatchesTheScatteringModelAtZenithHorizonAndSideways) {
    CFXSkyDome sky(device);
    ScreenQuad(*this);
    const double r = 6371007.0 + 20;
    const std::array<double, 3> camera = {0, 0, r};
    const double h = std::sqrt(0.5);
    // The first entry is the moon and the second the sun. The same numbers go to Render() below,
    // where each pair of arguments also comes moon first, so a change to one list must be made in
    // the other.
    const SkyLight lights[2] = {{{0, -1, 0}, 1.0, 0.0035, 0.001, -0.9},
                                {{h, 0, h}, 20.0, 0.0045, 0.001, -0.995}};
    struct View {
        const char* name;
        SDouble4x4 camToGlobal;
    };
    const View views[] = {
        {"zenith", Looking({1, 0, 0}, {0, 1, 0}, {0, 0, 1})},
        {"horizon toward the sun", Looking({0, -1, 0}, {0, 0, 1}, {1, 0, 0})},
        {"horizon 90 degrees from the sun", Looking({1, 0, 0}, {0, 0, 1}, {0, 1, 0})},
    };
    for (const View& view : views) {
        const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
            Bind(8);
            sky.Render(view.camToGlobal, InverseProjection(), {0, 0, float(r)}, float(r), {0, -1, 0},
                       {float(h), 0, float(h)}, 1.0f, 20.0f, 0.0035f, 0.0045f, 0.001f, 0.001f, -0.9f, -0.995f,
                       4.0f, 4, 2);
        });
        SaveIfAsked(view.name[0] == 'z' ? "fx_sky_zenith" : "fx_sky_horizon", pixels);
        for (const auto& [px, py] :
             std::initializer_list<std::pair<int, int>>{{128, 128}, {40, 200}, {230, 20}}) {
            const auto ray = PixelRay(px, py);
            std::array<double, 3> d{};
            // Turns the pixel's camera ray into a global direction with the same matrix the effect
            // receives. SkyColour() needs a unit vector, hence the division by the length
            // afterwards.
            for (int k = 0; k < 3; ++k)
                d[size_t(k)] = ray[0] * view.camToGlobal.m[0][k] + ray[1] * view.camToGlobal.m[1][k] +
                               ray[2] * view.camToGlobal.m[2][k];
            const double length = std::sqrt(FXWorldDot(d, d));
            for (double& x : d)
                x /= length;
            const auto expected = SkyColour(camera, d, lights, 4.0);
            const auto got = FXWorldRgb(pixels[size_t(py) * kFXWorldSize + size_t(px)]);
            // The effect's 8-bit output is held against the model computed in double precision,
            // and 2 levels of 255 are left for rounding and for the difference in precision.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(got[size_t(ch)], expected[size_t(ch)] * 255, 2.0)
                    << view.name << " pixel " << px << "," << py << " channel " << ch;
        }
    }
}

// Clouds: without cover nothing covers the sky; full cover of a white texture gives the grey colour
// lit by the ambient light alone.
TEST_F(FXWorldTest, CloudsWithoutCoverLeaveTheSkyAlone) {
    CFXCloud clouds(device, 0);
    ScreenQuad(*this);
    CQ3DTexture* white = Texel(0xFFFFFFFF);
    const double r = 6371007.0 + 2;
    for (float cover : {0.0f, 1.0f}) {
        const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF204060, [&] {
            // The sun's colour is black and the second colour, the ambient light, is white, so a
            // cloud shows its own grey colour: 0.5, 0.25 and 0.125 times 255 are 127.5, 63.75 and
            // 31.9.
            clouds.SetFrameParams({0, 0, 0}, {1, 1, 1}, 0, {0, 0, 0});
            Bind(8);
            clouds.Render(InverseProjection(), Looking({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), Identity(),
                          {0, 0, float(r)}, {0, 0, -1}, 1000, cover, 1, {1, 1, 1}, {0.5f, 0.25f, 0.125f}, 500,
                          {0, 0}, white, 4, 2);
        });
        const auto centre = FXWorldRgb(pixels[size_t(kFXWorldSize / 2) * kFXWorldSize + kFXWorldSize / 2]);
        if (cover == 0) {
            // Compared exactly: with no cover the blend has to give back the background bytes
            // unchanged, not merely something close to them.
            EXPECT_EQ(centre, (std::array<int, 3>{0x20, 0x40, 0x60}));
        } else {
            EXPECT_NEAR(centre[0], 127.5, 1.0);
            EXPECT_NEAR(centre[1], 63.75, 1.0);
            EXPECT_NEAR(centre[2], 31.9, 1.0);
        }
    }
}

// The map: tiles coloured by height (deep water below 50 m), lines in their vertex colour over
// them, icons a fixed number of pixels large around their object's map position.
TEST_F(FXWorldTest, TheMapDrawsTilesLinesAndIcons) {
    CFXSceneryMap map(device);
    struct Line {
        float p[2];
        uint32_t colour;
    };
    struct Icon {
        float p[2], pad, offset[2], uv[2];
    };
    static_assert(sizeof(Icon) == 28, "the objects layout reads to byte 28");
    // Tiles: a quad over the left half at -100 m; lines: one red vertical line at x = 0.5; icons: one
    // 20-pixel icon at (0.5, -0.5) from a white texture.
    const float tile[4][3] = {{-1, 1, -100}, {0, 1, -100}, {-1, -1, -100}, {0, -1, -100}};
    const Line lines[2] = {{{0.5f, 1}, 0xFFFF0000}, {{0.5f, -1}, 0xFFFF0000}};
    const Icon icons[4] = {{{0.5f, -0.5f}, 0, {-10, 10}, {0, 0}},
                           {{0.5f, -0.5f}, 0, {10, 10}, {1, 0}},
                           {{0.5f, -0.5f}, 0, {-10, -10}, {0, 1}},
                           {{0.5f, -0.5f}, 0, {10, -10}, {1, 1}}};
    IDirect3DDevice9* d = device->Direct3DDevice();
    // The fixture holds a single vertex buffer, already taken by the tiles, so the lines and icons
    // get buffers of their own. The caller owns each returned buffer and releases it after the
    // frame.
    auto buffer = [&](const void* data, uint32_t bytes) {
        IDirect3DVertexBuffer9* b = nullptr;
        d->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &b, nullptr);
        void* p = nullptr;
        b->Lock(0, bytes, &p, 0);
        std::memcpy(p, data, bytes);
        b->Unlock();
        return b;
    };
    Upload(tile, sizeof tile, {0, 1, 2, 2, 1, 3});
    IDirect3DVertexBuffer9* lineBuffer = buffer(lines, sizeof lines);
    IDirect3DVertexBuffer9* iconBuffer = buffer(icons, sizeof icons);
    CQ3DTexture* white = Texel(0xFFFFFFFF);
    // The frame is 2 map units wide, so one pixel is 2 / 256 = 0.0078 units. The icon corners are
    // given in pixels, 10 to each side of the centre, and this factor turns them into 20 pixels on
    // the screen.
    const float pixel = 2.0f / kFXWorldSize; // map units per pixel with the identity projection
    SDouble4x4 flat = Identity();     // top down: heights to the middle of the depth range
    // With a plain identity the tile's height of -100 would become its depth and be clipped.
    // Zeroing the z term and adding 0.5 puts any height at depth 0.5.
    flat.m[2][2] = 0;
    flat.m[3][2] = 0.5;
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        d->SetIndices(indexBuffer);
        d->SetStreamSource(0, vertexBuffer, 0, 12);
        map.RenderTiles(Identity(), flat, 4, 2);
        d->SetStreamSource(0, lineBuffer, 0, sizeof(Line));
        map.RenderLines(Identity(), 1);
        d->SetStreamSource(0, iconBuffer, 0, sizeof(Icon));
        map.RenderObjects(Identity(), Identity(), white, pixel, 4, 2);
    });
    lineBuffer->Release();
    iconBuffer->Release();
    SaveIfAsked("fx_map", pixels);
    auto at = [&](int x, int y) { return FXWorldRgb(pixels[size_t(y) * kFXWorldSize + size_t(x)]); };
    EXPECT_EQ(at(64, 64), (std::array<int, 3>{51, 102, 179})) << "deep water";
    EXPECT_EQ(at(200, 64), (std::array<int, 3>{0, 0, 0})) << "no tile on the right";
    // x = 0.5 maps to (0.5 + 1) / 2 * 256 = 192, exactly on the border between columns 191 and
    // 192. Either column may hold the line, so the check accepts both. Row 40 is far above the
    // icon, which spans rows 182 to 202.
    const int lineX = int(0.75 * kFXWorldSize);
    EXPECT_TRUE(at(lineX, 40) == (std::array<int, 3>{255, 0, 0}) ||
                at(lineX - 1, 40) == (std::array<int, 3>{255, 0, 0}))
        << "the line in its vertex colour";
    // The icon is centred on column 192 and reaches 10 pixels to each side. Column 197 is
    // therefore inside it and column 207 outside.
    EXPECT_EQ(at(lineX + 5, 192), (std::array<int, 3>{255, 255, 255})) << "inside the icon";
    EXPECT_EQ(at(lineX + 15, 192), (std::array<int, 3>{0, 0, 0})) << "outside the 20-pixel icon";
}

// Spray: a white quad 5 m ahead with vertex alpha 0.5 over a black background gives half the sky
// plus diffuse light, faded to the fog colour by the distance.
TEST_F(FXWorldTest, SprayIsLitFoggedAndAsOpaqueAsItsVertices) {
    CFXSpray spray(device, 0);
    struct SprayVertex {
        float p[3], alpha, uv[2];
    };
    static_assert(sizeof(SprayVertex) == 24, "the spray layout");
    const SprayVertex quad[4] = {{{-1, 1, 0}, 0.5f, {0, 0}},
                                 {{1, 1, 0}, 0.5f, {1, 0}},
                                 {{-1, -1, 0}, 0.5f, {0, 1}},
                                 {{1, -1, 0}, 0.5f, {1, 1}}};
    Upload(quad, sizeof quad, {0, 1, 2, 2, 1, 3});
    CQ3DTexture* white = Texel(0xFFFFFFFF);
    SDouble4x4 objToCamera = Identity();
    objToCamera.m[3][2] = 5; // the object's origin 5 m ahead
    const SFloat3 diffuse = {0.3f, 0.2f, 0.1f}, sky = {0.2f, 0.3f, 0.4f}, fog = {1, 1, 1};
    const float fogMax = 20;
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        spray.SetFrameParams(FXWorldProjection(), diffuse, sky, fogMax, fog);
        Bind(sizeof(SprayVertex));
        // The camera position is given in the object's coordinates. With the object 5 m ahead that
        // is (0, 0, -5), and it has to agree with objToCamera because the fog distance is measured
        // from it.
        spray.Render(objToCamera, white, {0, 0, -5}, 4, 2);
    });
    // At the centre the distance to the camera is 5: fog 0.25.
    const double lit[3] = {0.5, 0.5, 0.5}, f = 5.0 / fogMax;
    const auto centre = FXWorldRgb(pixels[size_t(kFXWorldSize / 2) * kFXWorldSize + kFXWorldSize / 2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(centre[size_t(i)], 0.5 * (lit[i] * (1 - f) + 1.0 * f) * 255, 1.5) << "channel " << i;
    EXPECT_EQ(FXWorldRgb(pixels[0]), (std::array<int, 3>{0, 0, 0})) << "outside the quad";
}

float FXWorldFloatOf(CFX& fx, D3DXHANDLE h) {
    // Starts at -1 so that a read that stores nothing is not mistaken for a parameter whose value
    // is 0.
    float value = -1;
    fx.Effect()->GetValue(h, &value, 4);
    return value;
}

TEST_F(FXWorldTest, FrameValuesGoToTheirParameters) {
    CFXCloud clouds(device, 0);
    clouds.SetFrameParams({0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, 77, {0.7f, 0.8f, 0.9f});
    float ambient[3] = {};
    clouds.Effect()->GetValue(clouds.lightAmbientColor, ambient, 12);
    EXPECT_FLOAT_EQ(ambient[1], 0.5f) << "the sky light is the clouds' ambient light";
    CFXMoon moon(device, 0);
    SDouble4x4 m = Identity();
    m.m[3][0] = 3;
    // Null texture, no vertices and no triangles: the call is made for the parameters it stores,
    // which are then read back from the effect.
    moon.Render(nullptr, m, {0, 0, -1}, {1, 1, 1}, 2, 0, 0);
    float matrix[16] = {};
    moon.Effect()->GetValue(moon.matrixObjToPrj, matrix, 64);
    // The values come back in row order, so element 12 is m[3][0]. Element 0 is still 1 although
    // the radius is 2: the radius is not multiplied into the matrix.
    EXPECT_EQ(matrix[12], 3.0f) << "the moon's matrix goes as given";
    EXPECT_EQ(matrix[0], 1.0f);
}

// --- Cloth ---

SFXMaterial ClothMaterial(uint32_t flags) {
    SFXMaterial m;
    m.ambient = {1, 1, 1};
    m.diffuse = {0.9f, 0.85f, 0.8f, 1};
    m.textureFlags = flags;
    return m;
}

TEST_F(FXWorldTest, ClothTechniquesFollowPassAndFlags) {
    CFXJib jib(&manager, 0);
    CFXRope rope(device, 0);
    struct Case {
        int32_t pass;
        uint32_t flags;
        const char* sail;
        const char* labels;
        const char* telltales;
        const char* rope;
    };
    // Pass 0 selects the distance technique for cloth, labels, telltales and rope alike. In the
    // other passes the rope has one technique, while the sail and its labels use the Diff form in
    // the pass 3 rows and the DiffLght form in the rows for passes 1 and 2. The telltales have no
    // light form.
    const Case cases[] = {
        {3, 7, "Render_Diff", "Render_LabelsDiff", "Render_TelltaleDiff", "RenderRope"},
        {3, 6, "Render_Diff", "Render_LabelsDiff", "Render_TelltaleDiff", "RenderRope"},
        {2, 4, "Render_DiffLght", "Render_LabelsDiffLight", "Render_TelltaleDiff", "RenderRope"},
        {1, 5, "Render_DiffLght", "Render_LabelsDiffLight", "Render_TelltaleDiff", "RenderRope"},
        {0, 5, "Render_Dist", "Render_Dist", "Render_Dist", "RenderDist"},
    };
    const SFXTelltale telltale{};
    const SFXLabel label{};
    for (const Case& c : cases) {
        manager.flags = c.flags;
        // Pass and flags have to be set before the object, because the choice of technique depends
        // on them. SetObjectAndMaterial, SetLabels and SetTelltales each select a technique of
        // their own on the same effect, so each is checked directly after its call.
        jib.SetRenderPass(c.pass, {256, 256}, 1, 0);
        rope.SetRenderPass(c.pass, {256, 256}, 1, 0);
        const SFXMaterial m = ClothMaterial(7);
        jib.SetObjectAndMaterial(m, Identity(), {0, 0, -1}, {0, 0, -1}, {}, {}, 0, 1);
        EXPECT_EQ(jib.Effect()->GetCurrentTechnique(), jib.Effect()->GetTechniqueByName(c.sail)) << c.flags;
        jib.SetLabels(m, &label, 1, nullptr);
        EXPECT_EQ(jib.Effect()->GetCurrentTechnique(), jib.Effect()->GetTechniqueByName(c.labels)) << c.flags;
        jib.SetTelltales(&telltale, 1, {1, 1}, {2, 2});
        EXPECT_EQ(jib.Effect()->GetCurrentTechnique(), jib.Effect()->GetTechniqueByName(c.telltales))
            << c.flags;
        EXPECT_EQ(rope.Effect()->GetCurrentTechnique(), rope.Effect()->GetTechniqueByName(c.rope)) << c.pass;
    }
}

// Battens, labels and telltales fill their elements and stop at the effect's limits; the gennaker
// family sends no twist and no flutter; the spinnaker's angle arrives as its tangent.
TEST_F(FXWorldTest, SailArraysFillTheirElementsWithinTheirLimits) {
    CFXSpinnaker spinnaker(&manager, 0);
    std::vector<SFXBatten> battens(12);
    for (size_t i = 0; i < battens.size(); ++i)
        battens[i] = {{float(i), 1}, {2, 3}, 4, 5, true};
    spinnaker.SetBattens(battens.data(), 3);
    // Ten battens of six floats are 60 words or 240 bytes. The buffer starts at -1, so the 0
    // expected in element 3 is really read from the effect. Element 2 starts at word 2 * 6 = 12,
    // and word 17 is its last value.
    std::vector<float> words(60, -1);
    spinnaker.Effect()->GetValue(spinnaker.Effect()->GetParameterByName(nullptr, "gBattens"), words.data(),
                                 240);
    EXPECT_EQ(words[12], 2.0f) << "element 2 is the third batten";
    EXPECT_EQ(words[17], 5.0f);
    EXPECT_EQ(words[18], 0.0f) << "element 3 untouched";
    int32_t count = 0;
    spinnaker.Effect()->GetValue(spinnaker.battenCount, &count, 4);
    EXPECT_EQ(count, 3);
    // Twelve battens are offered and the count the effect receives is 10, the size of its array.
    // The count is clamped together with the copying, so the shader doesn't loop past the last
    // element.
    spinnaker.SetBattens(battens.data(), 12);
    spinnaker.Effect()->GetValue(spinnaker.battenCount, &count, 4);
    EXPECT_EQ(count, 10);

    std::vector<SFXLabel> labels(8);
    for (size_t i = 0; i < labels.size(); ++i)
        for (int k = 0; k < 5; ++k)
            labels[i].values[k] = float(10 * i + size_t(k) + 1);
    spinnaker.SetLabels(ClothMaterial(1), labels.data(), 8, nullptr);
    // Six labels of six floats, while a label supplies five values. Element 5 starts at word 30
    // with 10 * 5 + 0 + 1 = 51, and word 35 is the padding after its fifth value. Labels 6 and 7
    // have no place in the array.
    std::vector<float> label(36, -1);
    spinnaker.Effect()->GetValue(spinnaker.Effect()->GetParameterByName(nullptr, "gLabels"), label.data(),
                                 144);
    EXPECT_EQ(label[30], 51.0f);
    EXPECT_EQ(label[35], 0.0f) << "the sixth value is 0";

    std::vector<SFXTelltale> tells(25);
    for (size_t i = 0; i < tells.size(); ++i)
        tells[i] = {{float(i), 0, 0}, 1, 2, 3, int32_t(i)};
    spinnaker.SetTelltales(tells.data(), 25, {1, 2}, {3, 4});
    // Twenty telltales of seven words, read as integers because the last word of each is an
    // integer flag. Word 19 * 7 + 6 = 139 is the final one, and the value 19 shows that the five
    // telltales beyond the limit did not overwrite it.
    std::vector<int32_t> block(140, -1);
    spinnaker.Effect()->GetValue(spinnaker.Effect()->GetParameterByName(nullptr, "gTelltales"), block.data(),
                                 560);
    EXPECT_EQ(block[19 * 7 + 6], 19) << "the last telltale's flag";

    std::vector<float> wave(160, 0.25f);
    SFXGennakerShape shape;
    shape.wavePoints = wave.data();
    shape.wavePhase = 0.75f;
    // A twist of 2 and flutter are asked for on purpose: after Render() both read back as 0 for
    // this sail, so the request has to be overridden and not merely left unset.
    spinnaker.SetWave(wave.data(), 2, true, 0);
    spinnaker.Render(Identity(), ClothMaterial(1), shape, 0.5f, SFXSailLight{}, 0, 0, 0, 0);
    // The angle passed to Render() is 0.5 rad and tan(0.5) = 0.5463. The phase read further below
    // is the 0.75 of the shape.
    EXPECT_NEAR(FXWorldFloatOf(spinnaker, spinnaker.spinnakerTanRy), 0.5463, 5e-5);
    EXPECT_EQ(FXWorldFloatOf(spinnaker, spinnaker.twistAbs), 0.0f);
    int32_t flutter = -1;
    spinnaker.Effect()->GetValue(spinnaker.twistFlutter, &flutter, 4);
    EXPECT_EQ(flutter, 0);
    EXPECT_EQ(FXWorldFloatOf(spinnaker, spinnaker.wavePhase), 0.75f);
}

TEST_F(FXWorldTest, SailsShareTheirOwnGreyTexture) {
    // The count is compared with its value at the start rather than with 0, so effects alive
    // elsewhere don't matter. The two objects are created with new so that one can be deleted
    // while the other still uses the shared texture, which must live until its last holder goes.
    const int32_t before = CFXSailLighting::GreyHolders();
    auto* flag = new CFXFlag(&manager, 0);
    auto* main = new CFXMainsail(&manager, 0);
    EXPECT_EQ(CFXSailLighting::GreyHolders(), before + 2);
    EXPECT_EQ(flag->greyTexture, main->greyTexture);
    delete flag;
    EXPECT_NE(main->greyTexture->GetBaseTexture(), nullptr);
    delete main;
    EXPECT_EQ(CFXSailLighting::GreyHolders(), before);
}

// --- Pictures against llvmpipe running the same models as GLSL ---

// The GLSL vertex program: position in aColor, texture coordinates in aUv, the row-vector matrix,
// OpenGL's depth range; `extra` computes more varyings from p.
std::string VertexGlsl(const SDouble4x4& objToPrj, const std::string& extra = "", double scale = 1) {
    std::ostringstream vs;
    // A glref::Vertex has three attributes, so the position travels in aColor and aPos stays free
    // for other data, such as the highlight of the trees. The text in extra is placed after p, n
    // and w have their defaults and before the position is scaled, so it sees the unscaled p.
    vs << "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
          "varying vec3 vP; varying vec3 vN; varying vec2 vUv; varying float vW;\n"
          "void main() {\n  vec3 p = aColor.xyz; vec3 n = vec3(0.0); float w = 1.0;\n"
       << extra << "  vec4 q = vec4(p * " << terrainref::F(scale) << ", 1.0);\n  vec4 clip = ";
    // Writes the row-vector product as a sum, q.x times row 0 up to q.w times row 3, with the
    // numbers placed in the source text. This avoids the question of how a uniform matrix would be
    // laid out.
    for (int r = 0; r < 4; ++r)
        vs << (r ? " + " : "") << "q."
           << "xyzw"[r] << " * vec4(" << terrainref::F(objToPrj.m[r][0]) << ", "
           << terrainref::F(objToPrj.m[r][1]) << ", " << terrainref::F(objToPrj.m[r][2]) << ", "
           << terrainref::F(objToPrj.m[r][3]) << ")";
    // Direct3D depth runs from 0 to w and OpenGL's from -w to w. 2z - w maps z = 0 to -w and z = w
    // to w, so both renderers clip at the same planes.
    vs << ";\n  gl_Position = vec4(clip.x, clip.y, 2.0 * clip.z - clip.w, clip.w);\n"
          "  vP = p; vN = n; vUv = aUv; vW = w;\n}\n";
    return vs.str();
}

class FXWorldOracle : public FXWorldTest {
protected:
    // The smooth 64 x 64 test texture, one level.
    CQ3DTexture* TestTexture() {
        // The pixels are also kept in the member because Compare() hands them to the reference
        // renderer. A test must therefore call TestTexture() before Compare(), or the reference
        // has no texture data.
        rgba = rasterscene::Texture();
        CQ3DTexture* t =
            device->GetTextureManager()->CreateTexture(64, 64, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
        textures.push_back(t);
        int32_t pitch = 0;
        auto* bits = static_cast<uint8_t*>(t->LockRect(nullptr, &pitch));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* from = &rgba[size_t(y * 64 + x) * 4];
                uint8_t* to = bits + y * pitch + x * 4;
                // The source is in red, green, blue, alpha order, while D3DFMT_A8R8G8B8 lies in
                // memory as blue, green, red, alpha. Red and blue change places.
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
        t->UnlockRect();
        return t;
    }
    // The device's projection: the reference's, moved by half a pixel to the same pixel centres.
    static SDouble4x4 DeviceProjection() {
        // Direct3D 9 puts pixel centres on whole coordinates and OpenGL on halves. A pixel is 2 /
        // 256 wide in clip units, so half of one is 1 / 256, moved left and up. The shift is
        // multiplied in after the projection, so it scales with w and is the same on screen at any
        // depth.
        SDouble4x4 half = Identity();
        half.m[3][0] = -1.0 / kFXWorldSize;
        half.m[3][1] = 1.0 / kFXWorldSize;
        return Times(FXWorldProjection(), half);
    }
    void Compare(const char* name, const std::vector<uint32_t>& pixels, const std::string& vs,
                 const std::string& fs, const std::vector<glref::Batch>& batches, unsigned wrap = 0x2901) {
        glref::Scene scene;
        scene.wrap = wrap;
        scene.width = scene.height = kFXWorldSize;
        scene.textureSize = 64;
        scene.levels = {rgba};
        scene.minFilter = scene.magFilter = 0x2601; // LINEAR
        scene.vertexSource = vs;
        scene.fragmentSource = fs;
        scene.samplers = 1;
        scene.batches = batches;
        std::vector<uint32_t> reference;
        std::string error;
        // Compare() is a void function, so this ASSERT ends it but not the test that called it.
        // The renderer's own error text goes into the failure message.
        ASSERT_TRUE(glref::RenderSceneInChild(scene, reference, error)) << error;
        SaveIfAsked(name, pixels);
        SaveIfAsked((std::string(name) + "_llvmpipe").c_str(), reference);
        int differing = 0, worst = 0, lit = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            // A pixel's difference is the largest of its three colour channels; alpha is ignored.
            // Up to 2 levels count as equal, and 65536 / 200 = 327 pixels may differ by more,
            // which leaves room for edges that the two rasterisers decide differently.
            int diff = 0;
            for (int shift : {16, 8, 0})
                diff = std::max(
                    diff, std::abs(int((pixels[i] >> shift) & 255) - int((reference[i] >> shift) & 255)));
            worst = std::max(worst, diff);
            differing += diff > 2;
            lit += (reference[i] & 0xFFFFFF) != 0;
        }
        // Two black pictures would agree perfectly, so the reference must have more than an eighth
        // of its pixels lit.
        EXPECT_GT(lit, kFXWorldSize * kFXWorldSize / 8);
        EXPECT_LE(differing, int(pixels.size() / 200)) << "worst difference " << worst;
    }
    void CompareClamped(const char* name, const std::vector<uint32_t>& pixels, const std::string& vs,
                        const std::string& fs, const std::vector<glref::Batch>& batches) {
        Compare(name, pixels, vs, fs, batches, 0x812F); // CLAMP_TO_EDGE
    }
    static glref::Vertex GlVertex(const float p[3], const float uv[2]) {
        // The first attribute is a neutral (0, 0, 0, 1) that the tree test overwrites with a
        // highlight. The position goes into the second, where VertexGlsl() reads it.
        return {{0, 0, 0, 1}, {p[0], p[1], p[2], 1}, {uv[0], uv[1]}};
    }

    std::vector<uint8_t> rgba;
};

TEST_F(FXWorldOracle, MoonLitBySun) {
    CQ3DTexture* texture = TestTexture();
    CQ3DMeshBuilder builder;
    builder.BuildSphere(1, -1.5707963f, 1.5707963f, -3.1415927f, 3.1415927f, 24, false, true);
    const int32_t n = builder.GetVertexCount();
    std::vector<float> data(size_t(n) * 6);
    std::vector<uint16_t> indices(size_t(builder.GetFaceCount()) * 3);
    double bounds[6];
    builder.GetMeshData(data.data(), indices.data(), bounds);
    struct MoonVertex {
        float p[3], n[3], uv[2];
    };
    // Texture coordinates stay off the edges, where the effect's clamping and the reference's
    // repeating differ.
    std::vector<MoonVertex> vertices;
    for (int32_t i = 0; i < n; ++i) {
        const float* d = &data[size_t(i) * 6];
        // On a unit sphere the position is also the normal, so the first three of the six floats
        // per vertex serve for both. The texture coordinates stay between 0.05 and 0.95.
        vertices.push_back(
            {{d[0], d[1], d[2]}, {d[0], d[1], d[2]}, {0.5f + 0.45f * d[1], 0.5f - 0.45f * d[2]}});
    }
    Upload(vertices.data(), uint32_t(vertices.size() * sizeof(MoonVertex)), indices);
    SDouble4x4 objToCamera = Identity();
    objToCamera.m[3][2] = 6;
    const SFloat3 fromSun = {-0.6f, -0.3f, 0.5f}, colour = {1.0f, 0.9f, 0.8f};
    const float radius = 1.5f;
    CFXMoon moon(device, 4);
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        Bind(sizeof(MoonVertex));
        moon.Render(texture, Times(objToCamera, DeviceProjection()), fromSun, colour, radius, n,
                    int32_t(indices.size() / 3));
    });
    const std::string fs = "precision highp float;\nuniform sampler2D uTex0;\n"
                           "varying vec3 vP; varying vec3 vN; varying vec2 vUv; varying float vW;\n"
                           "void main() {\n  vec4 T = texture2D(uTex0, vUv);\n"
                           "  float l = max(dot(normalize(vN), normalize(-" +
                           terrainref::V3(fromSun) +
                           ")), 0.0);\n"
                           "  gl_FragColor = vec4(T.rgb * " +
                           terrainref::V3(colour) + " * l, T.a);\n}\n";
    glref::Batch batch;
    batch.blend = true;
    batch.depthFunc = 0x0207; // ALWAYS: the moon draws without depth, its far side culled
    // The mesh has radius 1 and is scaled by 1.5 in the vertex program, so the camera distance of
    // 6 becomes 6 / 1.5 = 4 in mesh units. The test for the near side below works on the unscaled
    // vertices.
    const float eye[3] = {0, 0, -6 / radius}; // the camera in the unit sphere's coordinates
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const float* a = vertices[indices[t]].p;
        const float* b = vertices[indices[t + 1]].p;
        const float* c = vertices[indices[t + 2]].p;
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // The sign tells whether the computed normal points away from the sphere's centre,
        // whatever the triangle's winding. A triangle faces the camera when its normal points
        // outward and toward the eye together, or inward and away together. The others are
        // dropped, since this batch has no depth test to hide the far side.
        const float outward = n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]);
        const float toEye = n[0] * (eye[0] - a[0]) + n[1] * (eye[1] - a[1]) + n[2] * (eye[2] - a[2]);
        if ((outward > 0) != (toEye > 0))
            continue;
        for (size_t k = t; k < t + 3; ++k)
            batch.vertices.push_back(GlVertex(vertices[indices[k]].p, vertices[indices[k]].uv));
    }
    Compare("fx_moon", pixels, VertexGlsl(Times(objToCamera, FXWorldProjection()), "  n = p;\n", radius), fs,
            {batch});
}

// An undulating tile with a one-texture detail layer, bump maps on, fog and the detail fade.
TEST_F(FXWorldOracle, TerrainTileWithDetail) {
    CQ3DTexture* texture = TestTexture();
    constexpr int kGrid = 24;
    constexpr float kFactor = 30, kDetailSize = 4;
    auto height = [](float x, float y) { return 0.5f * std::sin(0.7f * x) * std::cos(0.5f * y); };
    std::vector<BaseVertex> base;
    std::vector<DetailVertex> detail;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            const float x = -8 + 16.0f * float(i) / kGrid, y = 2 + 24.0f * float(j) / kGrid, z = height(x, y);
            float nn[3] = {-0.35f * std::cos(0.7f * x) * std::cos(0.5f * y),
                           0.25f * std::sin(0.7f * x) * std::sin(0.5f * y), 1};
            const float w = 0.5f + 0.4f * std::sin(0.3f * x + 0.2f * y);
            base.push_back({{x, y, z}, {nn[0], nn[1], nn[2]}, {x / 16 + 0.5f, y / 24}, 1, w});
            detail.push_back({{x, y, z}, {nn[0], nn[1], nn[2]}, 1, w});
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const uint16_t v = uint16_t(j * (kGrid + 1) + i);
            for (uint16_t k : {v, uint16_t(v + 1), uint16_t(v + kGrid + 1), uint16_t(v + kGrid + 1),
                               uint16_t(v + 1), uint16_t(v + kGrid + 2)})
                indices.push_back(k);
        }
    Upload(base.data(), uint32_t(base.size() * sizeof(BaseVertex)), indices);
    IDirect3DVertexBuffer9* baseBuffer = vertexBuffer;
    vertexBuffer = nullptr;
    indexBuffer->Release();
    indexBuffer = nullptr;
    Upload(detail.data(), uint32_t(detail.size() * sizeof(DetailVertex)), indices);
    // 6 m up, looking down 0.6 rad: no hill hides another, so no grazing silhouettes.
    const double c = std::cos(0.6), s = std::sin(0.6);
    SDouble4x4 objToCamera{};
    objToCamera.m[0][0] = 1;
    objToCamera.m[1][1] = s;
    objToCamera.m[1][2] = c;
    objToCamera.m[2][1] = c;
    objToCamera.m[2][2] = -s;
    objToCamera.m[3][1] = -6 * c;
    objToCamera.m[3][2] = 6 * s;
    objToCamera.m[3][3] = 1;
    const SFloat3 camera = {0, 0, 6}, fromLight = {-0.4f, 0.5f, -0.75f};
    const SFloat3 diffuse = {0.9f, 0.85f, 0.8f}, sky = {0.3f, 0.35f, 0.4f}, specular = {1, 1, 1},
                  fog = {0.6f, 0.65f, 0.7f};
    const float fogMax = 80;
    SFXTerrainMaterial baseMaterial{0.4f, 0.5f, 3, texture, texture};
    SFXDetailMaterial layer;
    layer.detailSize = kDetailSize;
    layer.axes[0] = {0.2f, 0.3f, 3, texture, texture};
    manager.flags = 7;
    const SFXDetailPart part = {int32_t(indices.size()), 0, int32_t(detail.size()), 0, &layer};
    CFXScenery fx(&manager, 4);
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        fx.SetFrameParams(DeviceProjection(), kFactor, diffuse, sky, specular, fogMax, fog, nullptr, {}, {},
                          0, 0);
        IDirect3DDevice9* d = device->Direct3DDevice();
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d->SetStreamSource(0, baseBuffer, 0, sizeof(BaseVertex));
        d->SetIndices(indexBuffer);
        fx.RenderBase(baseMaterial, objToCamera, fromLight, camera, int32_t(base.size()),
                      int32_t(indices.size() / 3));
        d->SetStreamSource(0, vertexBuffer, 0, sizeof(DetailVertex));
        fx.RenderDetail(objToCamera, fromLight, camera, &part, 1);
    });
    baseBuffer->Release();
    // The reference computes normal and weight again from the position. These formulas repeat the
    // ones used to fill the vertices above, so the two must be changed together.
    const std::string extra =
        "  n = vec3(-0.35 * cos(0.7 * p.x) * cos(0.5 * p.y), 0.25 * sin(0.7 * p.x) * sin(0.5 * p.y), 1.0);\n"
        "  w = 0.5 + 0.4 * sin(0.3 * p.x + 0.2 * p.y);\n";
    const terrainref::Light light = {camera, fromLight, diffuse, sky, specular, fog, fogMax};
    // The reference draws in one pass what the effect draws in two. With fade 0 the base shows
    // alone whatever the weight; with fade 1 and weight 0.5 each layer gives half. The detail
    // coordinates are the position divided by 4, so they leave the range 0 to 1 and need the
    // repeating wrap mode.
    const std::string fs =
        terrainref::TerrainFragment(light, "varying float vW;\n",
                                    "  float fade = " + terrainref::Fade(kFactor, "1.0") +
                                        ";\n"
                                        "  vec3 b = shade(vUv, 0.5, 0.4) * (1.0 - fade * (1.0 - vW));\n"
                                        "  vec3 d = shade(vP.xy / " +
                                        terrainref::F(kDetailSize) + ", 0.3, 0.2) * vW * fade;\n");
    glref::Batch batch;
    for (uint16_t i : indices)
        batch.vertices.push_back(GlVertex(base[i].p, base[i].uv));
    Compare("fx_terrain", pixels, VertexGlsl(Times(objToCamera, FXWorldProjection()), extra), fs, {batch});
}

// A curved sail lit from behind: what shows on the near side is the light shining through.
TEST_F(FXWorldOracle, TranslucentSail) {
    CQ3DTexture* texture = TestTexture();
    constexpr int kGrid = 16;
    struct ClothVertex {
        float p[3], p1[3], n[3], uv[2], uv1[2], rest[15];
    };
    static_assert(sizeof(ClothVertex) == 112, "the gennaker layout");
    std::vector<ClothVertex> vertices;
    const double pi = 3.14159265358979;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            const float u = float(i) / kGrid, v = float(j) / kGrid;
            ClothVertex c{};
            c.p[0] = 3 * (u - 0.5f);
            c.p[1] = 0.6f * float(std::sin(pi * u));
            c.p[2] = 3 * (v - 0.5f);
            // The cloth follows y = 0.6 sin(pi u) with x = 3 (u - 0.5). Its slope is 0.6 pi cos(pi
            // u) / 3, so (0.6 pi cos(pi u), -3) is perpendicular to it and points to -y, where the
            // camera stands.
            float nn[3] = {0.6f * float(pi * std::cos(pi * u)), -3, 0};
            const float length = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1]);
            c.n[0] = nn[0] / length;
            c.n[1] = nn[1] / length;
            c.uv[0] = u;
            c.uv[1] = v;
            c.rest[13] = 1; // wholly in the first band
            vertices.push_back(c);
        }
    std::vector<uint16_t> indices;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const uint16_t v = uint16_t(j * (kGrid + 1) + i);
            for (uint16_t k : {v, uint16_t(v + 1), uint16_t(v + kGrid + 1), uint16_t(v + kGrid + 1),
                               uint16_t(v + 1), uint16_t(v + kGrid + 2)})
                indices.push_back(k);
        }
    Upload(vertices.data(), uint32_t(vertices.size() * sizeof(ClothVertex)), indices);
    // Object y becomes camera depth and object z becomes up, with the object 5 m ahead. That puts
    // the camera at (0, -5, 0) in object space, the value given in light.cameraPos.
    SDouble4x4 objToCamera{};
    objToCamera.m[0][0] = 1;
    objToCamera.m[1][2] = 1;
    objToCamera.m[2][1] = 1;
    objToCamera.m[3][2] = 5;
    objToCamera.m[3][3] = 1;
    SFXMaterial m;
    m.ambient = {1, 1, 1};
    m.diffuse = {0.9f, 0.85f, 0.8f, 1};
    m.specular = {0.4f, 0.4f, 0.4f};
    m.specularLevel = 0.5f;
    m.glossiness = 0.3f;
    m.diffuseTexture = texture;
    m.textureFlags = 1;
    manager.flags = 1;
    SFXSailLight light;
    // The light travels toward -y, that is, toward the camera, so on the visible side the normal
    // points away from the light. The direct term is then 0 there and what remains is the 0.6 of
    // translucency times the cosine.
    light.dirFromLight = {0.2f, -0.9f, -0.3f}; // from behind the sail
    light.dirFromSky = {0, 0, -1};
    light.cameraPos = {0, -5, 0};
    light.groundLight = {0.2f, 0.15f, 0.1f};
    light.translucency = 0.6f;
    const SFloat3 diffuse = {0.9f, 0.85f, 0.8f}, sky = {0.3f, 0.35f, 0.4f}, specular = {1, 1, 1},
                  fog = {0.6f, 0.65f, 0.7f};
    const float fogMax = 60;
    CFXGennaker sail(&manager, 4);
    std::vector<float> wave(160, 0);
    SFXGennakerShape shape;
    shape.wavePoints = wave.data();
    // Bands full, unscaled and on their side, nothing gathered: the cloth keeps its modelled shape.
    shape.collapseSize = 10;
    shape.scaleSheet = {1, 1};
    const float segments[5][7] = {{10, -10, 1, 0, 1, 1, 1}, {10, -10, 1, 0, 1, 1, 1}, {10, -10, 1, 0, 1, 1, 1},
                                  {10, -10, 1, 0, 1, 1, 1}, {10, -10, 1, 0, 1, 1, 1}};
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        sail.SetFrameParams(DeviceProjection(), diffuse, sky, specular, fogMax, fog, nullptr, {}, {}, 0, 0);
        sail.SetRenderPass(3, {256, 256}, 1, 0);
        sail.SetSegments(segments);
        Bind(sizeof(ClothVertex));
        sail.Render(objToCamera, m, shape, light, 0, int32_t(vertices.size()), 0,
                    int32_t(indices.size() / 3));
    });
    std::ostringstream fs;
    // The normal is turned toward the viewer first, so the sign of dot(n, L) says whether the
    // light is on the viewer's side. A positive value lights directly and a negative one shines
    // through. The glossiness 0.3 gives the specular power 100 * 0.09 + 1 = 10.
    fs << "precision highp float;\nuniform sampler2D uTex0;\n"
          "varying vec3 vP; varying vec3 vN; varying vec2 vUv; varying float vW;\n"
          "void main() {\n"
          "  vec3 V = normalize("
       << terrainref::V3(light.cameraPos)
       << " - vP);\n"
          "  vec3 n = normalize(vN); if (dot(n, V) < 0.0) n = -n;\n"
          "  vec3 L = normalize(-"
       << terrainref::V3(light.dirFromLight) << "); vec3 U = normalize(-" << terrainref::V3(light.dirFromSky)
       << ");\n"
          "  vec3 H = normalize(L + V);\n"
          "  float h = (1.0 + dot(n, U)) * 0.5;\n"
          "  vec4 T = texture2D(uTex0, vUv);\n"
          "  vec3 ambient = h * "
       << terrainref::V3(sky) << " + (1.0 - h) * " << terrainref::V3(light.groundLight)
       << ";\n"
          "  float lit = max(dot(n, L), 0.0) + "
       << terrainref::F(light.translucency)
       << " * max(-dot(n, L), 0.0);\n"
          "  float s = pow(max(dot(n, H), 0.0), 100.0 * "
       << terrainref::F(m.glossiness) << " * " << terrainref::F(m.glossiness)
       << " + 1.0);\n"
          "  vec3 rgb = T.rgb * "
       << terrainref::V3(m.diffuse.x, m.diffuse.y, m.diffuse.z) << " * (ambient + lit * "
       << terrainref::V3(diffuse) << ") + " << terrainref::V3(m.specular) << " * "
       << terrainref::F(m.specularLevel) << " * " << terrainref::V3(specular)
       << " * s;\n"
          "  float f = min(1.0, length("
       << terrainref::V3(light.cameraPos) << " - vP) / " << terrainref::F(fogMax)
       << ");\n"
          "  gl_FragColor = vec4(mix(rgb, "
       << terrainref::V3(fog) << ", f), T.a);\n}\n";
    // u is recovered from x as x / 3 + 0.5, the inverse of the way the vertices were placed, and
    // the normal follows from the same curve.
    const std::string extra = "  float u = p.x / 3.0 + 0.5;\n"
                              "  n = normalize(vec3(0.6 * 3.14159265 * cos(3.14159265 * u), -3.0, 0.0));\n";
    glref::Batch batch;
    batch.blend = true;
    for (uint16_t i : indices)
        batch.vertices.push_back(GlVertex(vertices[i].p, vertices[i].uv));
    Compare("fx_translucent_sail", pixels, VertexGlsl(Times(objToCamera, FXWorldProjection()), extra),
            fs.str(), {batch});
}

// Three trees of two crossed quads each, placed by their matrix rows, from two atlas cells, tinted,
// lit from above and fogged; their texels are all opaque enough for the first of the two draws.
TEST_F(FXWorldOracle, InstancedTrees) {
    CQ3DTexture* texture = TestTexture();
    struct ShapeVertex {
        float p[3], uv[2];
    };
    // Two upright quads of unit width and height, one along x and one along y. The texture
    // coordinates span 0.4 across, one atlas cell, and the cell offset of a tree is added to them.
    const ShapeVertex shape[8] = {{{-0.5f, 0, 0}, {0, 1}}, {{0.5f, 0, 0}, {0.4f, 1}},
                                  {{-0.5f, 0, 1}, {0, 0}}, {{0.5f, 0, 1}, {0.4f, 0}},
                                  {{0, -0.5f, 0}, {0, 1}}, {{0, 0.5f, 0}, {0.4f, 1}},
                                  {{0, -0.5f, 1}, {0, 0}}, {{0, 0.5f, 1}, {0.4f, 0}}};
    const std::vector<uint16_t> indices = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
    struct TreeRecord {
        // Three rows of an affine matrix, the texture offset of the atlas cell and a colour word:
        // 48 + 8 + 4 = 60 bytes, which is also the stride of the second stream. Each row
        // multiplies (x, y, z, 1), so the place sits in the fourth column.
        float rows[3][4], cell[2];
        uint32_t colour;
    };
    static_assert(sizeof(TreeRecord) == 60, "one record per tree");
    // The middle tree highlighted as a selected design tree is, the others plain (colour word 0).
    const uint32_t words[3] = {0, 0x3FFF00FF, 0};
    std::vector<TreeRecord> trees;
    // x, y, turn, height; both quads turned well away from edge-on, where a pixel spans many texels.
    const float places[3][4] = {{-2, 9, 0.7f, 3}, {1.5f, 12, 0.85f, 4.5f}, {0, 7, 2.4f, 2.5f}};
    for (int i = 0; i < 3; ++i) {
        const float* t = places[i];
        // The factor 2 is the tree's width, applied together with the turn about the vertical
        // axis. The height enters separately through the third row.
        const float c = std::cos(t[2]) * 2, s = std::sin(t[2]) * 2;
        trees.push_back(
            {{{c, -s, 0, t[0]}, {s, c, 0, t[1]}, {0, 0, t[3], 0}}, {i == 1 ? 0.4f : 0.0f, 0}, words[i]});
    }
    Upload(shape, sizeof shape, indices);
    IDirect3DDevice9* d = device->Direct3DDevice();
    IDirect3DVertexBuffer9* instances = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(uint32_t(trees.size() * 60), 0, 0, D3DPOOL_MANAGED, &instances, nullptr),
              D3D_OK);
    void* p = nullptr;
    instances->Lock(0, uint32_t(trees.size() * 60), &p, 0);
    std::memcpy(p, trees.data(), trees.size() * 60);
    instances->Unlock();
    const double c = std::cos(0.1), s = std::sin(0.1);
    SDouble4x4 sceneryToCamera{};
    sceneryToCamera.m[0][0] = 1;
    sceneryToCamera.m[1][1] = s;
    sceneryToCamera.m[1][2] = c;
    sceneryToCamera.m[2][1] = c;
    sceneryToCamera.m[2][2] = -s;
    sceneryToCamera.m[3][1] = -2 * c;
    sceneryToCamera.m[3][2] = 2 * s;
    sceneryToCamera.m[3][3] = 1;
    const SFloat3 camera = {0, 0, 2}, diffuse = {0.7f, 0.65f, 0.6f}, sky = {0.3f, 0.35f, 0.4f},
                  fog = {0.6f, 0.65f, 0.7f};
    const float fogMax = 40;
    CFXTrees fx(device, 4);
    // The crossed quads hide each other: the frame gets a depth buffer.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(d->CreateDepthStencilSurface(kFXWorldSize, kFXWorldSize, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0,
                                           true, &depth, nullptr),
              D3D_OK);
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        // This has to come before Bind(), because Bind() clears the depth of the surface that is
        // bound at that moment. In the other order the new surface would be used with undefined
        // contents.
        d->SetDepthStencilSurface(depth);
        fx.SetFrameParams(diffuse, sky, {1, 1, 1}, fogMax, fog);
        Bind(sizeof(ShapeVertex));
        fx.BeginTrees(Times(sceneryToCamera, DeviceProjection()), texture, camera);
        d->SetStreamSource(1, instances, 0, 60);
        // Bit 30 marks stream 0 as indexed geometry drawn once per tree, three times here. The
        // value 2 << 30 marks stream 1 as instance data, moving on by one record for each
        // instance.
        d->SetStreamSourceFreq(0, (1u << 30) | uint32_t(trees.size()));
        d->SetStreamSourceFreq(1, (2u << 30) | 1);
        fx.DrawTrees();
        // Stream frequencies are device state. Left as they are, later ordinary draws would still
        // be instanced, so both go back to 1. The instance buffer and the depth surface are
        // detached too, before they are released below.
        d->SetStreamSourceFreq(0, 1);
        d->SetStreamSourceFreq(1, 1);
        d->SetStreamSource(1, nullptr, 0, 0);
        d->SetDepthStencilSurface(nullptr);
    });
    depth->Release();
    instances->Release();
    // The reference takes each tree's highlight (red, green, blue, alpha) in aPos.
    const std::string fs =
        "precision highp float;\nuniform sampler2D uTex0;\n"
        "varying vec3 vP; varying vec3 vN; varying vec2 vUv; varying float vW; varying vec4 vH;\n"
        "void main() {\n  vec4 T = texture2D(uTex0, vUv);\n"
        "  if (T.a < 200.0 / 255.0) discard;\n"
        "  vec3 rgb = " +
        terrainref::TreeRgb({camera, {}, diffuse, sky, {}, fog, fogMax}, "vH") +
        ";\n"
        "  gl_FragColor = vec4(mix(rgb, " +
        terrainref::V3(fog) + ", min(1.0, vW / " + terrainref::F(fogMax) + ")), T.a);\n}\n";
    const std::string extra = "  w = length(" + terrainref::V3(camera) + " - p); vH = aPos;\n";
    glref::Batch batch;
    // The reference has no instancing, so each tree is expanded here: the shape's vertices go
    // through the tree's rows and cell offset, and the highlight is repeated for each vertex.
    for (const TreeRecord& t : trees)
        for (uint16_t i : indices) {
            const ShapeVertex& v = shape[i];
            float q[3], uv[2] = {v.uv[0] + t.cell[0], v.uv[1] + t.cell[1]};
            for (int r = 0; r < 3; ++r)
                q[r] = t.rows[r][0] * v.p[0] + t.rows[r][1] * v.p[1] + t.rows[r][2] * v.p[2] + t.rows[r][3];
            glref::Vertex g = GlVertex(q, uv);
            terrainref::Highlight(t.colour, g.position);
            batch.vertices.push_back(g);
        }
    // The texture's v coordinate runs over the full range 0 to 1, where repeating would blend the
    // bottom row of texels into the top one. The clamping variant avoids that.
    CompareClamped("fx_trees", pixels,
                   "varying vec4 vH;\n" + VertexGlsl(Times(sceneryToCamera, FXWorldProjection()), extra), fs,
                   {batch});
}

// The sky dome's own screen grid drawn with the sky effect from 2 m above the sea, looking towards
// the sun 20 degrees above the horizon, with the sun 30 and 3 degrees high and 10 degrees below the
// horizon. The pictures go to KORVANEL_Q3D_IMAGES when it is set.
TEST_F(FXWorldTest, TheSkyDomeGridShowsDayDuskAndNight) {
    std::vector<float> grid(2 * CSimSkyDome::kVertexCount);
    std::vector<uint16_t> indices(CSimSkyDome::kIndexCount);
    CSimSkyDome::BuildGrid(grid.data(), indices.data());
    Upload(grid.data(), uint32_t(grid.size() * sizeof(float)), indices);
    CFXSkyDome effect(device);
    const CSimSkyDome model;
    const double r = 6371007.0 + 2, tilt = 20 * 3.141592653589793 / 180;
    // The axes are right, up and forward for a view along +x raised by 20 degrees: forward is (cos
    // 20, 0, sin 20) and up is perpendicular to it. Right is -y, since x points ahead and z up.
    const SDouble4x4 camera = Looking({0, -1, 0}, {-std::sin(tilt), 0, std::cos(tilt)},
                                      {std::cos(tilt), 0, std::sin(tilt)});
    const char* folder = std::getenv("KORVANEL_Q3D_IMAGES");
    const std::string out = folder ? folder : "";
    // SaveIfAsked() expects the folder to be there, while this test creates it and writes its own
    // files, one for each elevation of the sun.
    if (!out.empty())
        std::filesystem::create_directories(out);
    struct Mean {
        // These hold sums over the whole frame and are not divided by the number of pixels. The
        // checks compare channels and frames of equal size, so the missing division changes
        // nothing.
        double r = 0, g = 0, b = 0;
    } means[3];
    int topRow[3][3] = {};
    const double elevations[3] = {30, 3, -10};
    for (int k = 0; k < 3; ++k) {
        const double e = elevations[k] * 3.141592653589793 / 180;
        const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
            Bind(8);
            // The moon's direction is straight down, below the horizon in each of the three
            // pictures, so the differences between them come from the sun's elevation.
            effect.Render(camera, InverseProjection(), {0, 0, float(r)}, float(r), {0, 0, -1},
                          {float(std::cos(e)), 0, float(std::sin(e))}, model.moonIntensity, model.sunIntensity,
                          model.moonRayleigh, model.sunRayleigh, model.moonMie, model.sunMie, model.moonAsymmetry,
                          model.sunAsymmetry, model.exposure, CSimSkyDome::kVertexCount,
                          CSimSkyDome::kIndexCount / 3);
        });
        if (!out.empty())
            SavePng(out + "/fx_sky_dome_sun_" + std::to_string(int(elevations[k])) + ".png", pixels,
                    kFXWorldSize, kFXWorldSize);
        // The first 256 pixels are the top row, the part of the view highest above the horizon.
        // They are summed apart because at night the glow near the horizon would hide whether the
        // upper sky is dark.
        for (int x = 0; x < kFXWorldSize; ++x)
            for (int channel = 0; channel < 3; ++channel)
                topRow[k][channel] += FXWorldRgb(pixels[size_t(x)])[size_t(channel)];
        for (uint32_t p : pixels) {
            const auto c = FXWorldRgb(p);
            means[k].r += c[0];
            means[k].g += c[1];
            means[k].b += c[2];
        }
    }
    // Day: blue over green over red. Dusk: redder than the day. Night: a black sky above a faint glow
    // towards the sun.
    EXPECT_GT(means[0].b, means[0].g);
    EXPECT_GT(means[0].g, means[0].r);
    // The ratio of red to blue is compared rather than red itself, so the lower brightness at dusk
    // plays no part in the result.
    EXPECT_GT(means[1].r / means[1].b, means[0].r / means[0].b);
    EXPECT_LT(means[2].r + means[2].g + means[2].b, 0.25 * (means[0].r + means[0].g + means[0].b));
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_LT(topRow[2][channel], 25 * kFXWorldSize) << channel;
}

} // namespace
