// The lit mesh effects: every name resolves, a description without some names still draws, the
// family rules (anisotropy macro, shared grey texture, glossiness floor, technique by flags,
// two-pass cut-out draw), and a lit sphere against the shading model worked out by hand.
#include "fx/FXLighting.h"

#include "Q3D/OverlayFixture.h"

#include "Q3D/MeshBuilder.h"
#include "Q3D/Q3DEffectSources.h"
#include "Q3D/Q3DTextures.h"
#include "Sim/Frame/SimLinks.h"
#include "foundation/text/NumberText.h"
#include "platform/d3d9/D3D9Control.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 256;

class TestManager : public CSimManager {
public:
    CSimSound* CreateSound(CSimFrame*) override { return nullptr; }
    CQ3DDevice* GetDevice() override { return device; }
    uint32_t GetRenderFlags() override { return flags; }
    CQ3DDevice* device = nullptr;
    uint32_t flags = 7;
};

struct MeshVertex {
    float position[3], normal[3], uv[2];
};

// A lit effect made from a description given as text: what a source without some names gives.
class TextLighting final : public CFXLighting {
public:
    TextLighting(CSimManager* manager, const std::string& text, const GUID& id)
        : CFXLighting(manager, kPlain, kPlain, 4) {
        std::vector<uint8_t> stored(text.size());
        uint8_t key = kQ3DEffectScrambleStart;
        for (size_t i = 0; i < text.size(); ++i, ++key)
            stored[i] = uint8_t(text[i]) ^ key;
        CreateEffect(stored.data(), id, int32_t(stored.size()), 45000.0);
    }
    void Draw(const SFXMaterial& material, int32_t triangles, int32_t vertices) {
        SelectTechnique(material);
        SetMaterial(material, 1);
        Begin();
        DrawRange(0, vertices, 0, triangles);
        End();
    }
    static constexpr D3DVERTEXELEMENT9 kPlain[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END,
    };
};

SDouble4x4 Identity() {
    SDouble4x4 m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

// Left-handed perspective looking along +z, depth 0 at z = 1 and 1 at z = 20.
SDouble4x4 Projection() {
    const double f = 1.0 / std::tan(0.4), zn = 1.0, zf = 20.0, q = zf / (zf - zn);
    SDouble4x4 m{};
    m.m[0][0] = f;
    m.m[1][1] = f;
    m.m[2][2] = q;
    m.m[2][3] = 1;
    m.m[3][2] = -q * zn;
    return m;
}

// Object x toward the camera, y to the left, z up (no mirroring); the origin 4 units ahead.
SDouble4x4 ObjectToCamera() {
    SDouble4x4 m{};
    m.m[0][2] = -1;
    m.m[1][0] = -1;
    m.m[2][1] = 1;
    m.m[3][2] = 4;
    m.m[3][3] = 1;
    return m;
}

struct Lights {
    SFloat3 diffuse{0.9f, 0.8f, 0.7f}, sky{0.3f, 0.4f, 0.5f}, specular{1, 1, 1}, fog{0.5f, 0.6f, 0.7f};
    float fogMax = 60;
    SFloat3 fromLight{-0.6f, -0.3f, -0.5f}, fromSky{0, 0, -1}, camera{4, 0, 0}, ground{0.2f, 0.1f, 0.05f};
    float emissiveFactor = 0.5f;
};

SFXMaterial TestMaterial() {
    SFXMaterial m;
    m.ambient = {0.4f, 0.5f, 0.6f};
    m.diffuse = {0.8f, 0.6f, 0.4f, 1};
    m.emissive = {0.1f, 0.2f, 0};
    m.glossiness = 0.3f;
    m.heightFactor = 1;
    m.specular = {0.5f, 0.4f, 0.3f};
    m.specularLevel = 0.6f;
    return m;
}

class FXLightingTest : public OverlayFixture {
protected:
    void SetUp() override {
        OverlayFixture::SetUp();
        Make(kSize, kSize);
        manager.device = device;
    }
    void BeforeDeviceEnd() override {
        if (vertexBuffer)
            vertexBuffer->Release();
        if (indexBuffer)
            indexBuffer->Release();
        vertexBuffer = nullptr;
        indexBuffer = nullptr;
    }

    // The builder's unit sphere as 32-byte vertices with texture coordinates from the position.
    void MakeSphere() {
        CQ3DMeshBuilder builder;
        builder.BuildSphere(1, -1.5707963f, 1.5707963f, -3.1415927f, 3.1415927f, 24, false, true);
        const int32_t n = builder.GetVertexCount();
        std::vector<float> data(size_t(n) * 6);
        std::vector<uint16_t> indices(size_t(builder.GetFaceCount()) * 3);
        double bounds[6];
        builder.GetMeshData(data.data(), indices.data(), bounds);
        std::vector<MeshVertex> vertices(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const float* d = &data[size_t(i) * 6];
            vertices[size_t(i)] = {{d[0], d[1], d[2]}, {d[3], d[4], d[5]}, {0.5f + 0.5f * d[1], 0.5f - 0.5f * d[2]}};
        }
        Upload(vertices, indices);
    }

    void Upload(const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices) {
        IDirect3DDevice9* d = device->Direct3DDevice();
        const uint32_t vb = uint32_t(vertices.size() * sizeof(MeshVertex)), ib = uint32_t(indices.size() * 2);
        ASSERT_EQ(d->CreateVertexBuffer(vb, 0, 0, D3DPOOL_MANAGED, &vertexBuffer, nullptr), D3D_OK);
        ASSERT_EQ(d->CreateIndexBuffer(ib, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer, nullptr), D3D_OK);
        void* p = nullptr;
        vertexBuffer->Lock(0, vb, &p, 0);
        std::memcpy(p, vertices.data(), vb);
        vertexBuffer->Unlock();
        indexBuffer->Lock(0, ib, &p, 0);
        std::memcpy(p, indices.data(), ib);
        indexBuffer->Unlock();
        vertexCount = int32_t(vertices.size());
        triangles = int32_t(indices.size() / 3);
    }

    void Bind(SQ3DVertexDeclaration* declaration, uint32_t stride) {
        IDirect3DDevice9* d = device->Direct3DDevice();
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d->SetVertexDeclaration(declaration->declaration->declaration);
        d->SetStreamSource(0, vertexBuffer, 0, stride);
        d->SetIndices(indexBuffer);
    }

    void Frame(CFXLighting& fx, const Lights& l) {
        fx.SetFrameParams(Projection(), l.diffuse, l.sky, l.specular, l.fogMax, l.fog, nullptr, {}, {}, 0, 0);
    }

    static void SaveIfAsked(const char* name, const std::vector<uint32_t>& pixels) {
        if (const char* folder = std::getenv("KORVANEL_Q3D_IMAGES"))
            SavePng(std::string(folder) + "/" + name + ".png", pixels, kSize, kSize);
    }

    TestManager manager;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    int32_t vertexCount = 0, triangles = 0;
};


TEST_F(FXLightingTest, EveryNameResolvesToAHandle) {
    CFXMesh mesh(&manager, 8);
    CFXMeshBlended blended(&manager, 8);
    CFXMast mast(&manager, 8);
    CFXFigures figures(device);
    for (CFXLighting* fx : std::initializer_list<CFXLighting*>{&mesh, &blended, &mast}) {
        const D3DXHANDLE handles[] = {
            fx->cameraPos, fx->dirFromLight, fx->dirFromSky, fx->lightGroundColor, fx->matEmissiveFactor,
            fx->matrixObjToPrj, fx->matAmbientColor, fx->matEmissiveColor, fx->matSpecularColor,
            fx->matDiffuseColor, fx->matGlossiness, fx->matHeightFactor, fx->matSpecularLevel, fx->textureDiffuse,
            fx->textureBump, fx->textureLight, fx->matrixCamToPrj, fx->clipFactor, fx->clipOffset, fx->reflPass,
            fx->refrPass, fx->rtSize, fx->fogColor, fx->fogMaxDistance, fx->lightDiffuseColor, fx->lightSkyColor,
            fx->lightSpecularColor, fx->textureWaterDist, fx->waterColor, fx->waterLuminanceColor,
            fx->waterLuminanceDepth, fx->waterTransparencyDepth, fx->renderDiff, fx->renderDiffBump,
            fx->renderDiffBumpLght, fx->renderDiffLght, fx->renderDist};
        for (size_t i = 0; i < std::size(handles); ++i)
            EXPECT_NE(handles[i], nullptr) << "handle " << i;
    }
    for (D3DXHANDLE h : {mesh.renderIDiff, mesh.renderIDiffBump, mesh.renderIDiffBumpLght, mesh.renderIDiffLght,
                         mesh.renderIDist, mast.bendFactorHandle, mast.bendParamsHandle})
        EXPECT_NE(h, nullptr);
    for (D3DXHANDLE h : blended.blendMatrices)
        EXPECT_NE(h, nullptr);
    EXPECT_NE(blended.blendMatrices[0], blended.blendMatrices[29]);
    for (D3DXHANDLE h : {figures.cameraPos, figures.color1, figures.color2, figures.fogColor, figures.fogMaxDistance,
                         figures.matrixObjToPrj, figures.renderFigures})
        EXPECT_NE(h, nullptr);
}

TEST_F(FXLightingTest, TheGreyTextureIsSharedAndGoesWithItsLastHolder) {
    const int32_t before = CFXLighting::GreyHolders();
    auto* first = new CFXMesh(&manager, 0);
    auto* second = new CFXMeshBlended(&manager, 0);
    EXPECT_EQ(CFXLighting::GreyHolders(), before + 2);
    ASSERT_NE(first->greyTexture, nullptr);
    EXPECT_EQ(first->greyTexture, second->greyTexture);
    delete first;
    EXPECT_NE(second->greyTexture->GetBaseTexture(), nullptr);
    delete second;
    EXPECT_EQ(CFXLighting::GreyHolders(), before);
}

TEST_F(FXLightingTest, TheAnisotropyMacroIsTheLevelInDecimal) {
    for (int32_t level : {16, 0, -3}) {
        SEffectSource source;
        FXAddAnisotropy(source, level);
        ASSERT_EQ(source.defineNames.count, 1);
        EXPECT_EQ(*source.defineNames.items[0].name, StrW(u"MAXANISOTROPIC"));
        EXPECT_EQ(*source.defineValues.items[0].name, IntToStr(level, 10));
    }
}

// Reads back a float parameter of the effect.
float FloatOf(CFX& fx, D3DXHANDLE h) {
    float value = -1;
    fx.Effect()->GetValue(h, &value, 4);
    return value;
}

TEST_F(FXLightingTest, MaterialValuesFollowTheFamilyRules) {
    CFXMesh mesh(&manager, 0);
    SFXMaterial m = TestMaterial();
    m.glossiness = 0;
    m.diffuse.w = 0.8f;
    mesh.SetMaterial(m, 0.5f);
    EXPECT_FLOAT_EQ(FloatOf(mesh, mesh.matGlossiness), 1e-6f);
    float diffuse[4] = {};
    mesh.Effect()->GetValue(mesh.matDiffuseColor, diffuse, 16);
    EXPECT_FLOAT_EQ(diffuse[3], 0.4f);
    EXPECT_FLOAT_EQ(diffuse[0], 0.8f);
}

// The technique chosen for each pass and combination of render and material flags.
TEST_F(FXLightingTest, TechniquesFollowPassAndFlags) {
    CFXMesh mesh(&manager, 0);
    struct Case {
        int32_t pass;
        uint32_t renderFlags, materialFlags;
        const char* technique;
        const char* instanced;
    };
    const Case cases[] = {
        {3, 7, 7, "Render_DiffBumpLght", "RenderI_DiffBumpLght"},
        {3, 1, 7, "Render_Diff", "RenderI_Diff"},
        {3, 3, 7, "Render_DiffBump", "RenderI_DiffBump"},
        {1, 5, 7, "Render_DiffLght", "RenderI_DiffLght"},
        {3, 7, 1, "Render_Diff", "RenderI_Diff"},
        {3, 6, 6, "Render_DiffBumpLght", "RenderI_DiffBumpLght"},
        {0, 7, 7, "Render_Dist", "RenderI_Dist"},
        {0, 0, 0, "Render_Dist", "RenderI_Dist"},
    };
    for (const Case& c : cases) {
        manager.flags = c.renderFlags;
        mesh.SetRenderPass(c.pass, {256, 256}, 1, 0);
        SFXMaterial m = TestMaterial();
        m.textureFlags = c.materialFlags;
        mesh.SelectTechnique(m);
        EXPECT_EQ(mesh.Effect()->GetCurrentTechnique(), mesh.Effect()->GetTechniqueByName(c.technique)) << c.technique;
        mesh.SelectInstancedTechnique(m);
        EXPECT_EQ(mesh.Effect()->GetCurrentTechnique(), mesh.Effect()->GetTechniqueByName(c.instanced)) << c.instanced;
    }
}

// The hemisphere, diffuse, specular, emissive and fog terms at one point, worked out in doubles.
std::array<double, 3> Shade(const SFXMaterial& m, const Lights& l, const double n[3], const double p[3],
                            double texture) {
    auto norm = [](std::array<double, 3> v) {
        const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<double, 3>{v[0] / s, v[1] / s, v[2] / s};
    };
    auto dot = [](const std::array<double, 3>& a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto L = norm({-l.fromLight.x, -l.fromLight.y, -l.fromLight.z});
    const auto U = norm({-l.fromSky.x, -l.fromSky.y, -l.fromSky.z});
    const auto V = norm({l.camera.x - p[0], l.camera.y - p[1], l.camera.z - p[2]});
    const auto H = norm({L[0] + V[0], L[1] + V[1], L[2] + V[2]});
    const double h = (1 + dot(U, n)) / 2, nl = std::max(dot(L, n), 0.0);
    const double spec = std::pow(std::max(dot(H, n), 0.0), 100.0 * m.glossiness * m.glossiness + 1);
    const double distance = std::sqrt((l.camera.x - p[0]) * (l.camera.x - p[0]) + (l.camera.y - p[1]) * (l.camera.y - p[1]) +
                                      (l.camera.z - p[2]) * (l.camera.z - p[2]));
    const double fog = std::min(1.0, distance / l.fogMax);
    const double ka[3] = {m.ambient.x, m.ambient.y, m.ambient.z}, kd[3] = {m.diffuse.x, m.diffuse.y, m.diffuse.z};
    const double ks[3] = {m.specular.x, m.specular.y, m.specular.z}, ke[3] = {m.emissive.x, m.emissive.y, m.emissive.z};
    const double sky[3] = {l.sky.x, l.sky.y, l.sky.z}, ground[3] = {l.ground.x, l.ground.y, l.ground.z};
    const double dif[3] = {l.diffuse.x, l.diffuse.y, l.diffuse.z}, sp[3] = {l.specular.x, l.specular.y, l.specular.z};
    const double fc[3] = {l.fog.x, l.fog.y, l.fog.z};
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const double rgb = texture * kd[i] * (ka[i] * (h * sky[i] + (1 - h) * ground[i]) + nl * dif[i]) +
                           ks[i] * m.specularLevel * sp[i] * spec + ke[i] * l.emissiveFactor;
        out[size_t(i)] = std::clamp(rgb * (1 - fog) + fc[i] * fog, 0.0, 1.0);
    }
    return out;
}

TEST_F(FXLightingTest, ALitSphereHasTheWorkedOutColourAtItsCentre) {
    MakeSphere();
    CFXMesh mesh(&manager, 0);
    manager.flags = 0; // the grey texture
    const Lights l;
    const SFXMaterial m = TestMaterial();
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        Frame(mesh, l);
        Bind(mesh.plainDeclaration, sizeof(MeshVertex));
        mesh.Render(m, 0, ObjectToCamera(), l.fromLight, l.fromSky, l.camera, l.ground, l.emissiveFactor, 1, 0,
                    vertexCount, 0, triangles);
    });
    SaveIfAsked("fx_lit_sphere", pixels);
    const double n[3] = {1, 0, 0}, p[3] = {1, 0, 0};
    const auto expected = Shade(m, l, n, p, 127.0 / 255.0);
    const uint32_t centre = pixels[size_t(kSize / 2) * kSize + kSize / 2];
    const int got[3] = {int((centre >> 16) & 255), int((centre >> 8) & 255), int(centre & 255)};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[size_t(i)] * 255, 1.0) << "channel " << i;
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u);
}

TEST_F(FXLightingTest, ADescriptionWithoutSomeNamesStillDraws) {
    MakeSphere();
    // No specular level, emissive values or bump techniques; the ambient colour keeps its default.
    const std::string text = R"(
float4x4 gMatrixObjToPrj;
float3 gCameraPos;
float3 gDirFromLight;
float3 gDirFromSky;
float3 gLightGroundColor;
float3 gMatAmbientColor = {1, 1, 1};
float4 gMatDiffuseColor;
float3 gMatSpecularColor;
float gMatGlossiness;
texture gTextureDiffuse;
float3 gLightDiffuseColor;
float3 gLightSkyColor;
technique Render_Diff {
    pass P0 {
        VertexShader = fx_mesh;
        PixelShader = fx_lit_diff;
        VertexConstant[0] = gMatrixObjToPrj;
        VertexConstant[4] = gDirFromLight;
        VertexConstant[5] = gDirFromSky;
        VertexConstant[6] = gCameraPos;
        VertexConstant[7] = gLightGroundColor;
        PixelConstant[0] = gLightDiffuseColor;
        PixelConstant[1] = gLightSkyColor;
        PixelConstant[5] = gMatAmbientColor;
        PixelConstant[6] = gMatDiffuseColor;
        Texture[0] = gTextureDiffuse;
        CullMode = CCW;
        ZEnable = True;
    }
}
)";
    const GUID id = {0x5A1F0C33, 0x0B2E, 0x4C11, {0x8E, 0x10, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};
    TextLighting fx(&manager, text, id);
    EXPECT_EQ(fx.matSpecularLevel, nullptr);
    EXPECT_EQ(fx.renderDiffBump, nullptr);
    EXPECT_NE(fx.renderDiff, nullptr);
    const Lights l;
    SFXMaterial m = TestMaterial();
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        Frame(fx, l);
        fx.SetRenderPass(3, {256, 256}, 0, 0);
        fx.SetObject(ObjectToCamera(), l.fromLight, l.fromSky, l.camera, l.ground, 1);
        Bind(fx.plainDeclaration, sizeof(MeshVertex));
        manager.flags = 2; // a bump technique the description lacks: the last technique stays
        m.textureFlags = 2;
        fx.Draw(m, triangles, vertexCount);
    });
    const uint32_t centre = pixels[size_t(kSize / 2) * kSize + kSize / 2];
    EXPECT_NE(centre & 0xFFFFFF, 0u);
}

} // namespace
