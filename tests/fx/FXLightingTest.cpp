// The lit mesh effects: every name resolves, a description without some names still draws, the
// family rules (anisotropy macro, shared grey texture, glossiness floor, technique by flags,
// two-pass cut-out draw, instancing), a lit sphere against the shading model worked out by hand,
// and pictures against llvmpipe running the same model as GLSL.
#include "fx/FXLighting.h"

#include "Sim/Mesh/SimMesh.h"
#include "Sim/Mesh/SimMeshManager.h"

#include "Q3D/OverlayFixture.h"

#include "Q3D/MeshBuilder.h"
#include "Q3D/Q3DEffectSources.h"
#include "Q3D/Q3DTextures.h"
#include "support/GlReference.h"
#include "Sim/Frame/SimLinks.h"
#include "foundation/text/NumberText.h"
#include "platform/d3d9/D3D9Control.h"
#include "support/EffectScene.h"
#include "support/LitMeshReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using litmeshref::F;
using litmeshref::Vec;
using litmeshref::Vec3;

// Draws meshes through the lighting effects and checks handles, techniques, draw counts, render
// states and pixels. The base fixture owns the vertex and index buffers: a test fills them, then
// inside a frame callback sets the frame values, binds a declaration and renders, and gets the
// picture back as packed 32-bit pixels. The derived oracle fixture also keeps the vertices and
// texels in memory, so that generated GLSL can draw the same scene for comparison. Frame values
// must be set before a draw, and the buffers and textures must be released before the device ends.
constexpr int kSize = 256;

using TestManager = EffectManager;

// The 32 bytes match the plain declaration, with the position at 0, the normal at 12 and the
// texture coordinates at 24. The field order is therefore part of the vertex format.
struct MeshVertex {
    float position[3], normal[3], uv[2];
};

// A lit effect made from a description given as text: what a source without some names gives.
class TextLighting final : public CFXLighting {
public:
    TextLighting(CSimManager* manager, const std::string& text, const GUID& id)
        : CFXLighting(manager, kPlain, kPlain, 4) {
        std::vector<uint8_t> stored(text.size());
        // CreateEffect takes stored sources, in which each byte is XORed with a key that grows by
        // one per byte and wraps after 255. The plain text has to be put in that form first.
        uint8_t key = kQ3DEffectScrambleStart;
        for (size_t i = 0; i < text.size(); ++i, ++key)
            stored[i] = uint8_t(text[i]) ^ key;
        CreateEffect(stored.data(), id, int32_t(stored.size()), 45000.0);
    }
    // Sets only what depends on the material. Frame values, render pass and object values must
    // already be in the effect, and the buffers must be bound.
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

// Left-handed perspective looking along +z, depth 0 at z = 1 and 1 at z = 20.
SDouble4x4 Projection() { return PerspectiveLH(1.0 / std::tan(0.4), 1, 1.0, 20.0); }

// Object x toward the camera, y to the left, z up (no mirroring); the origin 4 units ahead.
SDouble4x4 ObjectToCamera() {
    // Points are row vectors, so each row says where an object axis goes and the last row is the
    // shift. The object point (1, 0, 0) lands at depth 4 - 1 = 3, and (4, 0, 0) lands on the
    // camera itself, which is why Lights puts the camera there.
    SDouble4x4 m{};
    m.m[0][2] = -1;
    m.m[1][0] = -1;
    m.m[2][1] = 1;
    m.m[3][2] = 4;
    m.m[3][3] = 1;
    return m;
}

// The directions, the camera and the ground colour are the per-object values, given in object
// space. The directions point away from their source and are not of unit length, so whoever uses
// them has to turn and normalise them. The camera position must fit ObjectToCamera, or highlights
// and fog would be worked out for another viewpoint than the one drawn.
struct Lights {
    SFloat3 diffuse{0.9f, 0.8f, 0.7f}, sky{0.3f, 0.4f, 0.5f}, specular{1, 1, 1}, fog{0.5f, 0.6f, 0.7f};
    float fogMax = 60;
    SFloat3 fromLight{-0.6f, -0.3f, -0.5f}, fromSky{0, 0, -1}, camera{4, 0, 0}, ground{0.2f, 0.1f, 0.05f};
    float emissiveFactor = 0.5f;
};

litmeshref::FrameLight FrameLightOf(const Lights& l) { return {l.diffuse, l.sky, l.specular, l.fog, l.fogMax}; }

// Texture pointers and texture flags keep their defaults, and tests that need them set them. The
// glossiness of 0.3 gives a specular exponent of 100 * 0.09 + 1 = 10.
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
    // The device exists only after Make, and the effects reach it through the manager, so the
    // manager is filled in last and before a test constructs an effect.
    void SetUp() override {
        OverlayFixture::SetUp();
        Make(kSize, kSize);
        manager.device = device;
    }
    // Runs while the device is still alive. An override in a derived fixture must call this one
    // too, or the buffers would outlive their device.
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
            // The builder delivers six floats per vertex, position and then normal. The texture is
            // laid on from the side the camera sees: (1, 0, 0) gets the middle (0.5, 0.5), and the
            // top at z = 1 gets v = 0.
            vertices[size_t(i)] = {{d[0], d[1], d[2]}, {d[3], d[4], d[5]}, {0.5f + 0.5f * d[1], 0.5f - 0.5f * d[2]}};
        }
        Upload(vertices, indices);
    }

    void Upload(const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices) {
        IDirect3DDevice9* d = device->Direct3DDevice();
        // Indices are 16 bits wide, two bytes each, so a mesh can address at most 65536 vertices.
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

    // Clears the depth to the far end without touching the colour, then sets the declaration,
    // stream and indices directly on the Direct3D device. The stride must be the size of the
    // vertex that the declaration describes. Call it inside a frame and before the draw.
    void Bind(SQ3DVertexDeclaration* declaration, uint32_t stride) {
        IDirect3DDevice9* d = device->Direct3DDevice();
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d->SetVertexDeclaration(declaration->declaration->declaration);
        d->SetStreamSource(0, vertexBuffer, 0, stride);
        d->SetIndices(indexBuffer);
    }

    // This name hides the base fixture's Frame, so the tests call that one with its class name. It
    // must run before the draws that use the light and fog values.
    void Frame(CFXLighting& fx, const Lights& l) {
        fx.SetFrameParams(Projection(), l.diffuse, l.sky, l.specular, l.fogMax, l.fog, nullptr, {}, {}, 0, 0);
    }

    // Does nothing unless the environment variable names a folder, so ordinary runs write no
    // pictures.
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
    // The loop goes through base pointers and so covers the handles that the three effects share;
    // those that belong to one class are checked after it.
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
    // Distinct handles at both ends show that each array element was looked up by itself, and not
    // the array as a whole thirty times.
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
    // With the first effect gone the second still holds the texture, so its Direct3D texture must
    // be alive. Only the second delete may bring the count back to where it began.
    EXPECT_NE(second->greyTexture->GetBaseTexture(), nullptr);
    delete second;
    EXPECT_EQ(CFXLighting::GreyHolders(), before);
}

TEST_F(FXLightingTest, TheAnisotropyMacroIsTheLevelInDecimal) {
    // Zero and negative levels are passed on as they are, without clamping: -3 becomes the text
    // "-3".
    for (int32_t level : {16, 0, -3}) {
        SEffectSource source;
        FXAddAnisotropy(source, level);
        ASSERT_EQ(source.defineNames.count, 1);
        EXPECT_EQ(*source.defineNames.items[0].name, StrW(u"MAXANISOTROPIC"));
        EXPECT_EQ(*source.defineValues.items[0].name, IntToStr(level, 10));
    }
}

// The level reaches the sources as decimal text: a negative one still compiles.
TEST_F(FXLightingTest, EveryLitEffectCompilesForAnyAnisotropyLevel) {
    for (int32_t level : {16, 0, -3}) {
        CFXMesh mesh(&manager, level);
        EXPECT_NE(mesh.Effect(), nullptr) << level;
    }
}

// Reads back a float parameter of the effect.
float FloatOf(CFX& fx, D3DXHANDLE h) {
    // Starts at a value that no test expects, so that a read which writes nothing is noticed.
    float value = -1;
    fx.Effect()->GetValue(h, &value, 4);
    return value;
}

// A glossiness of 0 is raised to 1e-6. The opacity multiplies only the alpha of the diffuse
// colour: 0.8 * 0.5 = 0.4, while red stays at 0.8.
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
    // A map counts only if its bit, 1 for diffuse, 2 for bump and 4 for light, is set in both the
    // render flags and the material flags. So 7 with 1 leaves 1 and gives the plain diffuse
    // technique. Flags 6 with 6 lack the diffuse bit but still give the full technique, since the
    // names have no variant without diffuse. Pass 0 takes the distance technique whatever the
    // flags.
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
        // The pass, the flags and the material are unchanged, so the instanced choice must be the
        // counterpart of the technique just checked.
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
    // The stored directions run from the source to the surface; the model needs them from the
    // surface to the source, at unit length.
    const auto L = norm({-l.fromLight.x, -l.fromLight.y, -l.fromLight.z});
    const auto U = norm({-l.fromSky.x, -l.fromSky.y, -l.fromSky.z});
    const auto V = norm({l.camera.x - p[0], l.camera.y - p[1], l.camera.z - p[2]});
    const auto H = norm({L[0] + V[0], L[1] + V[1], L[2] + V[2]});
    // The hemisphere weight is 1 for a normal facing the sky, 0.5 sideways and 0 facing the
    // ground. The diffuse term is cut at 0, so a surface turned from the light gets none of it.
    const double h = (1 + dot(U, n)) / 2, nl = std::max(dot(L, n), 0.0);
    // The added 1 keeps the exponent at 1 or more, even for a glossiness near zero. The base is
    // cut at 0 because a negative one has no real power for a fractional exponent.
    const double spec = std::pow(std::max(dot(H, n), 0.0), 100.0 * m.glossiness * m.glossiness + 1);
    const double distance = std::sqrt((l.camera.x - p[0]) * (l.camera.x - p[0]) + (l.camera.y - p[1]) * (l.camera.y - p[1]) +
                                      (l.camera.z - p[2]) * (l.camera.z - p[2]));
    // Fog grows linearly with the distance and is full from fogMax on. At the sphere's centre the
    // distance is 3, so the share is 3 / 60 = 0.05.
    const double fog = std::min(1.0, distance / l.fogMax);
    const double ka[3] = {m.ambient.x, m.ambient.y, m.ambient.z}, kd[3] = {m.diffuse.x, m.diffuse.y, m.diffuse.z};
    const double ks[3] = {m.specular.x, m.specular.y, m.specular.z}, ke[3] = {m.emissive.x, m.emissive.y, m.emissive.z};
    const double sky[3] = {l.sky.x, l.sky.y, l.sky.z}, ground[3] = {l.ground.x, l.ground.y, l.ground.z};
    const double dif[3] = {l.diffuse.x, l.diffuse.y, l.diffuse.z}, sp[3] = {l.specular.x, l.specular.y, l.specular.z};
    const double fc[3] = {l.fog.x, l.fog.y, l.fog.z};
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        // The texture scales the ambient and diffuse light but not the specular and emissive
        // parts. For red at the sphere's centre the three parts are about 0.297, 0.140 and 0.050;
        // after mixing in 5 percent of the fog's 0.5 that gives about 0.488, or 124 of 255.
        const double rgb = texture * kd[i] * (ka[i] * (h * sky[i] + (1 - h) * ground[i]) + nl * dif[i]) +
                           ks[i] * m.specularLevel * sp[i] * spec + ke[i] * l.emissiveFactor;
        out[size_t(i)] = std::clamp(rgb * (1 - fog) + fc[i] * fog, 0.0, 1.0);
    }
    return out;
}

TEST_F(FXLightingTest, ALitSphereHasTheWorkedOutColourAtItsCentre) {
    MakeSphere();
    CFXMesh mesh(&manager, 0);
    // A white texture that the render flags switch off: the grey one stands in.
    CQ3DTexture* white = device->GetTextureManager()->CreateTexture(1, 1, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
    ASSERT_NE(white, nullptr);
    int32_t pitch = 0;
    std::memset(white->LockRect(nullptr, &pitch), 0xFF, 4);
    white->UnlockRect();
    // Flags 6 lack the diffuse bit, so the material's white texture must be ignored. If it were
    // used, the texture factor would be 1 instead of 127 / 255 and the centre would come out
    // clearly brighter.
    manager.flags = 6;
    const Lights l;
    SFXMaterial m = TestMaterial();
    m.diffuseTexture = white;
    m.textureFlags = 1;
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        Frame(mesh, l);
        Bind(mesh.plainDeclaration, sizeof(MeshVertex));
        mesh.Render(m, 0, ObjectToCamera(), l.fromLight, l.fromSky, l.camera, l.ground, l.emissiveFactor, 1, 0,
                    vertexCount, 0, triangles);
    });
    SaveIfAsked("fx_lit_sphere", pixels);
    // The frame is finished, so nothing draws with the texture any more; Shade reads only the
    // numbers of the material.
    device->GetTextureManager()->ReleaseTexture(white);
    // The picture's centre shows the sphere's nearest point. On a unit sphere the normal equals
    // the position, and the camera at (4, 0, 0) is 3 units away.
    const double n[3] = {1, 0, 0}, p[3] = {1, 0, 0};
    const auto expected = Shade(m, l, n, p, 127.0 / 255.0);
    // Pixels are packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    const uint32_t centre = pixels[size_t(kSize / 2) * kSize + kSize / 2];
    const int got[3] = {int((centre >> 16) & 255), int((centre >> 8) & 255), int(centre & 255)};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[size_t(i)] * 255, 1.0) << "channel " << i;
    // The corner lies outside the sphere and must keep the black of the clear.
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
    // Names missing from the description give null handles, and the calls below have to get past
    // them without failing.
    EXPECT_EQ(fx.matSpecularLevel, nullptr);
    EXPECT_EQ(fx.renderDiffBump, nullptr);
    EXPECT_NE(fx.renderDiff, nullptr);
    const Lights l;
    SFXMaterial m = TestMaterial();
    const std::vector<uint32_t> pixels = OverlayFixture::Frame(0xFF000000, [&] {
        Frame(fx, l);
        // TextLighting::Draw sets only the technique and the material, so the pass and the object
        // values, which the mesh effects take through Render, are put in by hand here.
        fx.SetRenderPass(3, {256, 256}, 0, 0);
        fx.SetObject(ObjectToCamera(), l.fromLight, l.fromSky, l.camera, l.ground, 1);
        Bind(fx.plainDeclaration, sizeof(MeshVertex));
        manager.flags = 2; // a bump technique the description lacks: the last technique stays
        m.textureFlags = 2;
        fx.Draw(m, triangles, vertexCount);
    });
    const uint32_t centre = pixels[size_t(kSize / 2) * kSize + kSize / 2];
    // The description fixes no exact colour to compare with; a centre that is not black shows that
    // the sphere was drawn.
    EXPECT_NE(centre & 0xFFFFFF, 0u);
}

// A description that does not compile throws out of the constructor and leaves no holder of the
// grey texture behind.
TEST_F(FXLightingTest, ADescriptionThatDoesNotCompileThrows) {
    const int32_t before = CFXLighting::GreyHolders();
    const GUID id = {0x5A1F0C34, 0x0B2E, 0x4C11, {0x8E, 0x10, 0x33, 0x44, 0x55, 0x66, 0x77, 0x89}};
    // The text breaks off in the middle of an assignment. CreateEffect runs in the constructor's
    // body, when the CFXLighting base is complete, so C++ still runs the base destructor as the
    // exception leaves. The unchanged holder count checks that this cleanup is enough.
    EXPECT_ANY_THROW(TextLighting(&manager, "technique Render_Diff { pass P0 { VertexShader = ", id));
    EXPECT_EQ(CFXLighting::GreyHolders(), before);
}

// Cut-out parts fully opaque are drawn twice (opaque texels, then the blended edges); the device's
// alpha and depth-write states are back to normal afterwards.
TEST_F(FXLightingTest, CutOutPartsDrawTwiceOnlyWhenOpaque) {
    MakeSphere();
    CFXMesh mesh(&manager, 0);
    const Lights l;
    const SFXMaterial m = TestMaterial();
    struct Case {
        int32_t type;
        float opacity;
        bool instanced;
        int draws;
    };
    // Only type 1 is drawn twice, and through Render only at full opacity: 0.998 already counts as
    // translucent. RenderInstanced takes no opacity, so there type 1 is drawn twice in any case,
    // and the 0.5 in that row has no effect.
    const Case cases[] = {{1, 1.0f, false, 2}, {1, 0.5f, false, 1}, {1, 0.998f, false, 1},
                          {0, 1.0f, false, 1}, {2, 1.0f, false, 1}, {1, 0.5f, true, 2}, {0, 1.0f, true, 1}};
    for (const Case& c : cases) {
        std::vector<std::string> log;
        OverlayFixture::Frame(0xFF000000, [&] {
            Frame(mesh, l);
            Bind(mesh.plainDeclaration, sizeof(MeshVertex));
            // The log is switched on just around the render call, so it holds the calls of that
            // render and not those of the setup.
            d3d9::CallLogEnable(true);
            if (c.instanced)
                mesh.RenderInstanced(m, c.type, 0, vertexCount, 0, triangles);
            else
                mesh.Render(m, c.type, ObjectToCamera(), l.fromLight, l.fromSky, l.camera, l.ground, 1, c.opacity, 0,
                            vertexCount, 0, triangles);
            d3d9::CallLogEnable(false);
            log = d3d9::CallLogTake();
        });
        EXPECT_EQ(Count(log, "IDirect3DDevice9::DrawIndexedPrimitive"), c.draws)
            << "type " << c.type << " opacity " << c.opacity << (c.instanced ? " instanced" : "");
        // These are the states as the device object records them, checked after each case, so that
        // a cut-out draw cannot change how the next mesh looks.
        EXPECT_EQ(device->renderStates[D3DRS_ALPHATESTENABLE], 0u);
        EXPECT_EQ(device->renderStates[D3DRS_ALPHABLENDENABLE], 0u);
        EXPECT_EQ(device->renderStates[D3DRS_ZWRITEENABLE], 1u);
    }
}

// Three instances drawn at once look as the same three drawn one by one.
TEST_F(FXLightingTest, InstancesDrawAsSingleDraws) {
    MakeSphere();
    CFXMesh mesh(&manager, 0);
    manager.flags = 0;
    const Lights l;
    const SFXMaterial m = TestMaterial();
    struct Instance {
        SDouble4x4 matrix;
        SFloat3 fromLight, fromSky, camera, ground;
        float emissive;
    };
    std::vector<Instance> instances;
    for (int i = 0; i < 3; ++i) {
        SDouble4x4 matrix = ObjectToCamera();
        const double turn = 0.4 * i, c = std::cos(turn), s = std::sin(turn);
        // A turn of the object about its z axis before it is placed.
        SDouble4x4 spin = Identity();
        spin.m[0][0] = c;
        spin.m[0][1] = s;
        spin.m[1][0] = -s;
        spin.m[1][1] = c;
        // With row vectors the left factor acts first: the object turns about its own z axis and
        // is then placed. The shift is overwritten afterwards, which sets the three spheres 2.2
        // apart, more than their diameter of 2, at depth 6.
        matrix = Times(spin, matrix);
        matrix.m[3][0] = -2.2 + 2.2 * i;
        matrix.m[3][2] = 6;
        // The camera is turned back by the object's own turn: the spin takes (6c, -6s) to (6, 0).
        // Each instance gets different values, so a record read from the wrong slot would change
        // the picture.
        instances.push_back({matrix, {-0.6f, -0.3f + 0.2f * float(i), -0.5f}, {0, 0.1f * float(i), -1},
                             {float(6 * c), float(-6 * s), 0.3f * float(i)}, {0.2f, 0.1f * float(i), 0.05f},
                             0.3f * float(i)});
    }
    const std::vector<uint32_t> single = OverlayFixture::Frame(0xFF000000, [&] {
        Frame(mesh, l);
        Bind(mesh.plainDeclaration, sizeof(MeshVertex));
        for (const Instance& i : instances)
            mesh.Render(m, 0, i.matrix, i.fromLight, i.fromSky, i.camera, i.ground, i.emissive, 1, 0, vertexCount, 0,
                        triangles);
    });
    std::vector<float> records;
    for (const Instance& i : instances) {
        // The matrix goes out column by column, the first three columns only, because the fourth
        // is 0, 0, 0, 1 for each of these matrices. That makes 12 floats, followed by four vectors
        // of 3 and the emissive factor: 25 floats or 100 bytes per instance, and 300 for three.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r)
                records.push_back(float(i.matrix.m[r][c]));
        for (const SFloat3& v : {i.fromLight, i.fromSky, i.camera, i.ground})
            records.insert(records.end(), {v.x, v.y, v.z});
        records.push_back(i.emissive);
    }
    ASSERT_EQ(records.size() * 4, 300u);
    IDirect3DDevice9* d = device->Direct3DDevice();
    IDirect3DVertexBuffer9* instanceBuffer = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(300, 0, 0, D3DPOOL_MANAGED, &instanceBuffer, nullptr), D3D_OK);
    void* bytes = nullptr;
    instanceBuffer->Lock(0, 300, &bytes, 0);
    std::memcpy(bytes, records.data(), 300);
    instanceBuffer->Unlock();
    const std::vector<uint32_t> instanced = OverlayFixture::Frame(0xFF000000, [&] {
        Frame(mesh, l);
        Bind(mesh.plainInstancedDeclaration, sizeof(MeshVertex));
        d->SetStreamSource(1, instanceBuffer, 0, 100);
        // Bit 30 marks stream 0 as indexed data to be repeated, here 3 times. Bit 31 on stream 1
        // marks per-instance data, advanced by one record for each instance. The 100 in the call
        // above is the record size.
        d->SetStreamSourceFreq(0, (1u << 30) | 3);
        d->SetStreamSourceFreq(1, (2u << 30) | 1);
        mesh.RenderInstanced(m, 0, 0, vertexCount, 0, triangles);
        // Frequencies stay set on the device until they are changed, so both go back to 1, and
        // stream 1 is unbound before its buffer is released.
        d->SetStreamSourceFreq(0, 1);
        d->SetStreamSourceFreq(1, 1);
        d->SetStreamSource(1, nullptr, 0, 0);
    });
    instanceBuffer->Release();
    SaveIfAsked("fx_instances_single", single);
    SaveIfAsked("fx_instances", instanced);
    const glref::PictureDifference difference = glref::ComparePictures(instanced, single, 1);
    // At least an eighth of the picture has to be lit; otherwise two black pictures would pass as
    // equal.
    EXPECT_GT(difference.lit, kSize * kSize / 8);
    EXPECT_EQ(difference.differing, 0) << "worst difference " << difference.worst;
}

// --- Pictures against llvmpipe running the shading model as GLSL ---

// A vertex with everything any of the lit layouts reads.
struct FullVertex {
    // Position, normal and texture coordinates come first and without gaps, because they are
    // copied as one block of 32 bytes starting at the position.
    float position[3], normal[3], uv[2];
    uint8_t indices[4];
    float weights[4];
    float tangent[3], binormal[3];
};

// The skinning weights the GLSL derives from the position in the same way.
std::array<float, 4> Weights(const float p[3]) { return {0.25f * (1 + p[2]), 0.25f * (1 - p[2]), 0.5f, 0}; }

// Turns about z and then shifts, for row vectors: (1, 0, 0) goes to (cos, sin, 0) plus (x, y, z).
SDouble4x4 Turn(double angle, double x, double y, double z) {
    SDouble4x4 m = Identity();
    m.m[0][0] = std::cos(angle);
    m.m[0][1] = std::sin(angle);
    m.m[1][0] = -std::sin(angle);
    m.m[1][1] = std::cos(angle);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The three blend matrices; vertex indices name them 2, 0, 1.
std::array<SDouble4x4, 3> BlendMatrices() {
    SDouble4x4 stretch = Turn(-0.4, 0, 0.2, 0.1);
    // The stretch makes this more than a turn, so normals carried through it lose their unit
    // length and have to be normalised again before lighting.
    stretch.m[2][2] = 1.2;
    return {Turn(0.5, 0, 0, 0.3), stretch, Turn(0.2, 0.1, -0.2, -0.2)};
}

// The kind decides which effect class draws, the vertex stride, the render flags and which parts
// the GLSL gets. The first three use CFXMesh, Skinned uses CFXMeshBlended and Mast uses CFXMast.
enum class Kind { Textured, Bumped, LightMapped, Skinned, Mast };

// The mast's bend: factor and curve coefficients.
constexpr float kBendFactor = 1.0f;
// The coefficients of z cubed, z squared and z for the sideways shift. There is no constant term,
// so the point at z = 0 stays put; at z = 1 the shift is 0.3 - 0.2 + 0.25 = 0.35.
constexpr SFloat3 kBendParams = {0.3f, -0.2f, 0.25f};

// The vertex and fragment programs, with the scene's values as constants.
std::pair<std::string, std::string> Glsl(Kind kind, const SFXMaterial& m, const Lights& l, const SDouble4x4& objToPrj) {
    // The aColor attribute carries the object-space position, which on the unit sphere is the
    // normal too. The tangent frame, the weights and the bend are all derived from it, so the
    // reference needs no further vertex data.
    std::ostringstream vs;
    vs << "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
          "varying vec3 vN; varying vec3 vP; varying vec3 vT; varying vec3 vB; varying vec2 vUv;\n"
          "vec4 rowTimes(vec4 p, vec4 r0, vec4 r1, vec4 r2, vec4 r3) { return p.x * r0 + p.y * r1 + p.z * r2 + p.w * r3; }\n";
    // Writes the matrix as four row vectors in the order rowTimes expects, so the GLSL multiplies
    // row vectors just as the C++ matrices do.
    auto rows = [](const SDouble4x4& x) {
        std::string out;
        for (int r = 0; r < 4; ++r)
            out += (r ? ", " : "") + Vec({x.m[r][0], x.m[r][1], x.m[r][2], x.m[r][3]});
        return out;
    };
    if (kind == Kind::Skinned) {
        const auto b = BlendMatrices();
        for (int i = 0; i < 3; ++i)
            vs << "vec4 blend" << i << "(vec4 p) { return rowTimes(p, " << rows(b[size_t(i)]) << "); }\n";
    }
    vs << "void main() {\n"
          "  vec3 p = aColor.xyz; vec3 n = aColor.xyz;\n"
          "  vec3 t = abs(n.z) > 0.9999 ? vec3(1.0, 0.0, 0.0) : normalize(vec3(-n.y, n.x, 0.0));\n"
          "  vec3 b = cross(n, t);\n";
    // The weights belong to matrices 2, 0 and 1, in the order of the vertex indices. Directions
    // are passed with a fourth component of 0, so that a matrix's shift moves points only. The
    // fourth weight is 0 and is left out.
    if (kind == Kind::Skinned)
        vs << "  vec3 w = vec3(0.25 * (1.0 + p.z), 0.25 * (1.0 - p.z), 0.5);\n"
              "  vec4 sp = w.x * blend2(vec4(p, 1.0)) + w.y * blend0(vec4(p, 1.0)) + w.z * blend1(vec4(p, 1.0));\n"
              "  vec4 sn = w.x * blend2(vec4(n, 0.0)) + w.y * blend0(vec4(n, 0.0)) + w.z * blend1(vec4(n, 0.0));\n"
              "  vec4 st = w.x * blend2(vec4(t, 0.0)) + w.y * blend0(vec4(t, 0.0)) + w.z * blend1(vec4(t, 0.0));\n"
              "  vec4 sb = w.x * blend2(vec4(b, 0.0)) + w.y * blend0(vec4(b, 0.0)) + w.z * blend1(vec4(b, 0.0));\n"
              "  p = sp.xyz; n = sn.xyz; t = st.xyz; b = sb.xyz;\n";
    // The slope is the derivative of the axis curve, and co and si are the cosine and sine of its
    // angle. Each cross-section is shifted and also turned to stand square to the bent axis, and
    // the normals turn with it. At z = 0 the slope is 0.25, which gives about 0.970 and 0.243.
    if (kind == Kind::Mast)
        vs << "  float s = " << F(kBendFactor) << "; vec3 k = " << Vec3(kBendParams) << ";\n"
              "  float axis = s * ((k.x * p.z + k.y) * p.z + k.z) * p.z;\n"
              "  float slope = s * ((3.0 * k.x * p.z + 2.0 * k.y) * p.z + k.z);\n"
              "  float co = 1.0 / sqrt(1.0 + slope * slope); float si = slope * co;\n"
              "  p = vec3(axis + co * p.x, p.y, p.z - si * p.x);\n"
              "  n = vec3(co * n.x + si * n.z, n.y, -si * n.x + co * n.z);\n"
              "  t = vec3(co * t.x + si * t.z, t.y, -si * t.x + co * t.z);\n"
              "  b = vec3(co * b.x + si * b.z, b.y, -si * b.x + co * b.z);\n";
    // Direct3D depth runs from 0 to w and OpenGL's from -w to w, so z becomes 2z - w: the near
    // plane at 0 goes to -w, and the far plane stays at w.
    vs << "  vec4 clip = rowTimes(vec4(p, 1.0), " << rows(objToPrj) << ");\n"
          "  gl_Position = vec4(clip.x, clip.y, 2.0 * clip.z - clip.w, clip.w);\n"
          "  vN = n; vP = p; vT = t; vB = b; vUv = aUv;\n}\n";
    std::ostringstream fs;
    fs << "precision highp float;\nuniform sampler2D uTex0; uniform sampler2D uTex1; uniform sampler2D uTex2;\n"
          "varying vec3 vN; varying vec3 vP; varying vec3 vT; varying vec3 vB; varying vec2 vUv;\n"
          "void main() {\n"
          "  vec3 n = normalize(vN);\n";
    // Texels from 0 to 1 become components from -1 to 1. The height factor scales only the two
    // sideways components, so a smaller factor tilts the normal less. The tangent frame is
    // normalised again because interpolation across a triangle shortens it.
    if (kind == Kind::Bumped)
        fs << "  vec3 c = 2.0 * texture2D(uTex1, vUv).rgb - 1.0;\n"
              "  c.xy *= " << F(m.heightFactor) << ";\n"
              "  n = normalize(normalize(vT) * c.x + normalize(vB) * c.y + n * c.z);\n";
    // The skinned sphere and the mast are drawn with render flags 0, so the grey texel takes the
    // place of the texture. Without a light map the factor is 1, which leaves the light unchanged.
    fs << "  vec4 T = " << (kind == Kind::Skinned || kind == Kind::Mast ? litmeshref::kGreyTexel : "texture2D(uTex0, vUv)") << ";\n"
          "  vec3 lm = " << (kind == Kind::LightMapped ? "texture2D(uTex2, vUv).rgb" : "vec3(1.0)") << ";\n"
       << litmeshref::LitColour(m, FrameLightOf(l),
                                {Vec3(l.fromLight), Vec3(l.fromSky), Vec3(l.camera), Vec3(l.ground), F(l.emissiveFactor)})
       << "}\n";
    return {vs.str(), fs.str()};
}

class FXLitOracle : public FXLightingTest {
protected:
    // The texture comes from the device's texture manager, so it too has to go while the device is
    // alive. It stays null for the kinds that never make one.
    void BeforeDeviceEnd() override {
        FXLightingTest::BeforeDeviceEnd();
        if (texture)
            device->GetTextureManager()->ReleaseTexture(texture);
        texture = nullptr;
    }

    // The unit sphere with normals equal to positions (as the GLSL takes them), tangents along the
    // parallels, and weights and indices for skinning.
    void MakeFullSphere(uint32_t stride) {
        CQ3DMeshBuilder builder;
        builder.BuildSphere(1, -1.5707963f, 1.5707963f, -3.1415927f, 3.1415927f, 24, false, true);
        const int32_t n = builder.GetVertexCount();
        std::vector<float> data(size_t(n) * 6);
        indices.resize(size_t(builder.GetFaceCount()) * 3);
        double bounds[6];
        builder.GetMeshData(data.data(), indices.data(), bounds);
        full.clear();
        for (int32_t i = 0; i < n; ++i) {
            const float* p = &data[size_t(i) * 6];
            FullVertex v{};
            for (int k = 0; k < 3; ++k)
                v.position[k] = v.normal[k] = p[k];
            v.uv[0] = 0.5f + 0.5f * p[1];
            v.uv[1] = 0.5f - 0.5f * p[2];
            // These indices must stay in step with the order in which the GLSL applies its blend
            // functions.
            v.indices[0] = 2;
            v.indices[1] = 0;
            v.indices[2] = 1;
            // On the unit sphere the weights add up to 1: 0.25 * (1 + z) + 0.25 * (1 - z) + 0.5.
            // At the top they are 0.5, 0, 0.5 and 0.
            const auto w = Weights(p);
            std::memcpy(v.weights, w.data(), 16);
            float t[3] = {1, 0, 0};
            // At the poles x and y vanish and the division by s would fail, so a fixed tangent is
            // used there. The limit 0.9999 is the same as in the GLSL; with different limits the
            // two pictures would use different tangents near the poles.
            if (std::fabs(p[2]) <= 0.9999f) {
                const float s = std::sqrt(p[1] * p[1] + p[0] * p[0]);
                t[0] = -p[1] / s;
                t[1] = p[0] / s;
                t[2] = 0;
            }
            std::memcpy(v.tangent, t, 12);
            // The cross product of normal and tangent in that order, as in the GLSL. The other
            // order would flip the bump's second direction.
            v.binormal[0] = p[1] * t[2] - p[2] * t[1];
            v.binormal[1] = p[2] * t[0] - p[0] * t[2];
            v.binormal[2] = p[0] * t[1] - p[1] * t[0];
            full.push_back(v);
        }
        // The layout the effect's declaration reads: plain or bump for meshes, blended plain.
        std::vector<uint8_t> bytes;
        for (const FullVertex& v : full) {
            const size_t at = bytes.size();
            bytes.resize(at + stride);
            std::memcpy(&bytes[at], v.position, 32);
            // The stride names the layout: 56 is 32 bytes plus tangent and binormal of 12 each,
            // and 52 is 32 plus 4 index bytes and four float weights. Any other stride gets only
            // the common 32 bytes, followed by zeros.
            if (stride == 56) {
                std::memcpy(&bytes[at + 32], v.tangent, 12);
                std::memcpy(&bytes[at + 44], v.binormal, 12);
            } else if (stride == 52) {
                std::memcpy(&bytes[at + 32], v.indices, 4);
                std::memcpy(&bytes[at + 36], v.weights, 16);
            }
        }
        IDirect3DDevice9* d = device->Direct3DDevice();
        const uint32_t ib = uint32_t(indices.size() * 2);
        ASSERT_EQ(d->CreateVertexBuffer(uint32_t(bytes.size()), 0, 0, D3DPOOL_MANAGED, &vertexBuffer, nullptr), D3D_OK);
        ASSERT_EQ(d->CreateIndexBuffer(ib, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer, nullptr), D3D_OK);
        void* p = nullptr;
        vertexBuffer->Lock(0, uint32_t(bytes.size()), &p, 0);
        std::memcpy(p, bytes.data(), bytes.size());
        vertexBuffer->Unlock();
        indexBuffer->Lock(0, ib, &p, 0);
        std::memcpy(p, indices.data(), ib);
        indexBuffer->Unlock();
        vertexCount = n;
        triangles = int32_t(indices.size() / 3);
    }

    // The smooth 64 x 64 test texture, one level.
    void MakeTexture() {
        rgba = rasterscene::Texture();
        texture = device->GetTextureManager()->CreateTexture(64, 64, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
        ASSERT_NE(texture, nullptr);
        int32_t pitch = 0;
        auto* bits = static_cast<uint8_t*>(texture->LockRect(nullptr, &pitch));
        ASSERT_NE(bits, nullptr);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* s = &rgba[size_t(y * 64 + x) * 4];
                // Rows are found through the pitch, which may be larger than 64 * 4. In memory
                // A8R8G8B8 is ordered blue, green, red, alpha, so red and blue change places.
                uint8_t* d = bits + y * pitch + x * 4;
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = s[3];
            }
        texture->UnlockRect();
    }

    // Draws the scene of the kind on the device and on llvmpipe and compares them.
    void Compare(Kind kind, const char* name) {
        Lights l;
        SFXMaterial m = TestMaterial();
        m.heightFactor = 0.7f;
        const SDouble4x4 projection = Projection();
        // Direct3D 9 has its pixel centres at whole coordinates, OpenGL at halves. A pixel is 2 /
        // 256 wide in clip space, so half a pixel is 1 / kSize, left and up. The shift stands in
        // the last row and is multiplied by w, so it keeps its size after the perspective
        // division. Only the device gets it; the reference uses the plain projection.
        SDouble4x4 half = Identity();
        half.m[3][0] = -1.0 / kSize;
        half.m[3][1] = 1.0 / kSize;
        const SDouble4x4 deviceProjection = Times(projection, half);
        std::vector<uint32_t> pixels;
        // Each branch makes its vertices before the frame and keeps the effect alive during it.
        // The lights and the material are changed here as well, and the GLSL below is built from
        // the same variables, so both sides see the same values.
        if (kind == Kind::Mast) {
            MakeFullSphere(32);
            CFXMast fx(&manager, 4);
            manager.flags = 0;
            l.emissiveFactor = 0; // the mast draws without emission
            pixels = OverlayFixture::Frame(0xFF000000, [&] {
                fx.SetFrameParams(deviceProjection, l.diffuse, l.sky, l.specular, l.fogMax, l.fog, nullptr, {}, {}, 0, 0);
                Bind(fx.plainDeclaration, 32);
                fx.Render(m, ObjectToCamera(), kBendFactor, kBendParams, l.fromLight, l.fromSky, l.camera, l.ground,
                          1, 0, vertexCount, 0, triangles);
            });
        } else if (kind == Kind::Skinned) {
            MakeFullSphere(52);
            CFXMeshBlended fx(&manager, 4);
            manager.flags = 0;
            // The order of this array is what the vertex indices refer to, so it must be the order
            // in which the GLSL numbers its blend functions.
            const auto b = BlendMatrices();
            pixels = OverlayFixture::Frame(0xFF000000, [&] {
                fx.SetFrameParams(deviceProjection, l.diffuse, l.sky, l.specular, l.fogMax, l.fog, nullptr, {}, {}, 0, 0);
                Bind(fx.plainDeclaration, 52);
                fx.Render(m, ObjectToCamera(), 3, b.data(), l.fromLight, l.fromSky, l.camera, l.ground,
                          l.emissiveFactor, 1, 0, vertexCount, 0, triangles);
            });
        } else {
            MakeTexture();
            const bool bump = kind == Kind::Bumped;
            MakeFullSphere(bump ? 56 : 32);
            m.diffuseTexture = m.bumpTexture = m.lightTexture = texture;
            m.textureFlags = 7;
            // The material offers all three maps, so the render flags alone decide: 1 for diffuse
            // only, 3 with bump and 5 with light map. One texture serves as all three, as one
            // picture does in the reference.
            manager.flags = kind == Kind::Textured ? 1 : bump ? 3 : 5;
            CFXMesh fx(&manager, 4);
            pixels = OverlayFixture::Frame(0xFF000000, [&] {
                fx.SetFrameParams(deviceProjection, l.diffuse, l.sky, l.specular, l.fogMax, l.fog, nullptr, {}, {}, 0, 0);
                Bind(bump ? fx.bumpDeclaration : fx.plainDeclaration, bump ? 56 : 32);
                fx.Render(m, 0, ObjectToCamera(), l.fromLight, l.fromSky, l.camera, l.ground, l.emissiveFactor, 1, 0,
                          vertexCount, 0, triangles);
            });
        }
        glref::Scene scene;
        scene.width = scene.height = kSize;
        scene.textureSize = 64;
        // The kinds without a texture never fill rgba, so the picture is made here; their fragment
        // program does not sample it.
        scene.levels = {rgba.empty() ? rasterscene::Texture() : rgba};
        scene.minFilter = scene.magFilter = 0x2601; // LINEAR
        std::tie(scene.vertexSource, scene.fragmentSource) = Glsl(kind, m, l, Times(ObjectToCamera(), projection));
        scene.samplers = 3;
        glref::Batch batch;
        // The reference draws plain triangles without an index buffer, so each index becomes a
        // full vertex. The first attribute is not read by these programs; the second carries the
        // position.
        for (uint16_t index : indices) {
            const FullVertex& v = full[index];
            batch.vertices.push_back({{0, 0, 0, 1}, {v.position[0], v.position[1], v.position[2], 1}, {v.uv[0], v.uv[1]}});
        }
        scene.batches.push_back(batch);
        std::vector<uint32_t> reference;
        std::string error;
        ASSERT_TRUE(glref::RenderSceneInChild(scene, reference, error)) << error;
        SaveIfAsked(name, pixels);
        SaveIfAsked((std::string(name) + "_llvmpipe").c_str(), reference);
        const glref::PictureDifference difference = glref::ComparePictures(pixels, reference);
        // The plain sphere covers about 29 percent of the picture, so a fifth is a safe floor that
        // rules out two empty pictures.
        EXPECT_GT(difference.lit, kSize * kSize / 5);
        // Half a percent of the pixels may differ, 327 of 65536, which leaves room for edges that
        // two rasterisers settle differently.
        EXPECT_LE(difference.differing, int(pixels.size() / 200)) << "worst difference " << difference.worst;
    }

    // Held from MakeTexture until BeforeDeviceEnd; meshes and materials only borrow it.
    CQ3DTexture* texture = nullptr;
    std::vector<uint8_t> rgba;
    // The vertices and indices stay in memory after the upload, because the reference batch is
    // built from them.
    std::vector<FullVertex> full;
    std::vector<uint16_t> indices;
};

// One instance of the fifty: its object-to-camera matrix and its own object-space values.
struct Instance50 {
    SDouble4x4 matrix;
    SFloat3 fromLight, fromSky, camera, ground;
    float emissive;
};

// Fifty spheres of radius 0.25 in a grid of ten by five (apart, so that no depth test decides an
// edge), each turned its own way and lit its own way.
std::vector<Instance50> FiftyInstances() {
    std::vector<Instance50> out;
    for (int i = 0; i < 50; ++i) {
        const int column = i % 10, row = i / 10;
        SDouble4x4 scale = Identity();
        for (int k = 0; k < 3; ++k)
            scale.m[k][k] = 0.25;
        // The factors act from left to right: scale, turn, then placement. The shift is
        // overwritten just after, with columns and rows 0.6 apart, more than the diameter of 0.5,
        // and depths from 5 to 7.45.
        SDouble4x4 m = Times(Times(scale, Turn(0.13 * i, 0, 0, 0)), ObjectToCamera());
        m.m[3][0] = -2.7 + 0.6 * column;
        m.m[3][1] = 1.2 - 0.6 * row;
        m.m[3][2] = 5 + 0.05 * i;
        // Runs from 0 for the first instance to 1 for the last. The light, sky, camera, ground and
        // emissive values all follow it, so mixed-up instances show in the picture.
        const float f = float(i) / 49;
        out.push_back({m, {-0.6f + 0.5f * f, -0.3f, -0.5f + 0.3f * f}, {0, 0.2f * f, -1}, {12, -3 + 6 * f, 2 * f},
                       {0.2f, 0.1f + 0.2f * f, 0.05f}, f});
    }
    return out;
}

// The programs for the fifty instances: the vertex program picks the instance by aPos.x and hands
// its values on; the fragment program is the shading model with those values.
std::pair<std::string, std::string> InstancedGlsl(const SFXMaterial& m, const Lights& l,
                                                  const std::vector<Instance50>& instances,
                                                  const SDouble4x4& projection) {
    std::ostringstream vs;
    vs << "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
          "varying vec3 vN; varying vec3 vP; varying vec2 vUv; varying vec3 vL; varying vec3 vU; varying vec3 vC;\n"
          "varying vec3 vG; varying float vE;\n"
          "vec4 rowTimes(vec4 p, vec4 r0, vec4 r1, vec4 r2, vec4 r3) { return p.x * r0 + p.y * r1 + p.z * r2 + p.w * r3; }\n"
          "void main() {\n"
          "  vec4 p = vec4(aColor.xyz, 1.0); vec4 clip = vec4(0.0);\n";
    for (size_t i = 0; i < instances.size(); ++i) {
        const Instance50& in = instances[i];
        const SDouble4x4 x = Times(in.matrix, projection);
        // Builds a chain of comparisons that ends at the first limit above aPos.x. Instance 3
        // fails the test against 2.5 and passes the one against 3.5; the half leaves room for
        // rounding. All corners of a triangle carry the same number, so the values handed on are
        // constant across it.
        vs << "  " << (i ? "else " : "") << "if (aPos.x < " << F(double(i) + 0.5) << ") { clip = rowTimes(p";
        for (int r = 0; r < 4; ++r)
            vs << ", " << Vec({x.m[r][0], x.m[r][1], x.m[r][2], x.m[r][3]});
        vs << "); vL = " << Vec3(in.fromLight) << "; vU = " << Vec3(in.fromSky) << "; vC = " << Vec3(in.camera)
           << "; vG = " << Vec3(in.ground) << "; vE = " << F(in.emissive) << "; }\n";
    }
    vs << "  gl_Position = vec4(clip.x, clip.y, 2.0 * clip.z - clip.w, clip.w);\n"
          "  vN = aColor.xyz; vP = aColor.xyz; vUv = aUv;\n}\n";
    std::ostringstream fs;
    fs << "precision highp float;\nuniform sampler2D uTex0;\n"
          "varying vec3 vN; varying vec3 vP; varying vec2 vUv; varying vec3 vL; varying vec3 vU; varying vec3 vC;\n"
          "varying vec3 vG; varying float vE;\n"
          "void main() {\n"
          "  vec3 n = normalize(vN);\n"
          "  vec4 T = texture2D(uTex0, vUv); vec3 lm = vec3(1.0);\n"
       << litmeshref::LitColour(m, FrameLightOf(l), {"vL", "vU", "vC", "vG", "vE"}) << "}\n";
    return {vs.str(), fs.str()};
}

// Fifty instances of a textured sphere drawn through a mesh's draw queue match llvmpipe, and match
// the same fifty drawn one by one through the mesh within one unit.
TEST_F(FXLitOracle, FiftyInstancesThroughTheDrawQueue) {
    MakeTexture();
    MakeFullSphere(32);
    Lights l;
    manager.flags = 1;
    const SDouble4x4 projection = Projection();
    SDouble4x4 half = Identity();
    half.m[3][0] = -1.0 / kSize;
    half.m[3][1] = 1.0 / kSize;
    const SDouble4x4 deviceProjection = Times(projection, half);
    const std::vector<Instance50> instances = FiftyInstances();

    std::vector<SMeshVertex> vertices;
    for (const FullVertex& f : full) {
        SMeshVertex v{};
        // Relies on SMeshVertex starting with position, normal and texture coordinates in the same
        // 32 bytes; the rest is set by MeshVertexClearExtras.
        std::memcpy(&v, f.position, 32);
        MeshVertexClearExtras(v);
        vertices.push_back(v);
    }
    // The mesh level takes 32-bit indices, while the fixture keeps 16-bit ones for its own index
    // buffer.
    std::vector<uint32_t> wide(indices.begin(), indices.end());
    const SMeshSubset subset = {0, 0, int32_t(wide.size())};
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
    levels.Append(new CSimMeshLOD(vertices.data(), int32_t(vertices.size()), wide.data(), int32_t(wide.size()),
                                  &subset, 1, 256));
    const SFXMaterial values = TestMaterial();
    materials.Append(new CSimMeshMaterial(StrW(u"m"), values.ambient, values.diffuse, values.emissive,
                                          values.glossiness, values.specular, values.specularLevel,
                                          values.heightFactor, StrW(), StrW(), StrW()));
    CSimMeshManager meshes(device);
    CSimMesh* mesh = meshes.CreateMesh(levels, materials, 0, false);
    // The test's texture stands in for a file's; it is taken back before the mesh goes.
    mesh->materials[0]->diffuseTexture = texture;
    // The material was built with empty strings for its textures, so the flag is set along with
    // the pointer. A map is used only if its bit is set in the material and in the manager's
    // flags, which are 1 here.
    mesh->materials[0]->textureFlags = kMaterialHasDiffuse;
    CFXMesh fx(&manager, 4);
    IDirect3DDevice9* d = device->Direct3DDevice();
    const std::vector<uint32_t> queued = OverlayFixture::Frame(0xFF000000, [&] {
        fx.SetFrameParams(deviceProjection, l.diffuse, l.sky, l.specular, l.fogMax, l.fog, nullptr, {}, {}, 0, 0);
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // AddInstance only collects; the drawing happens when the queue is rendered.
        for (const Instance50& i : instances)
            mesh->drawQueue->AddInstance(0, i.matrix, i.fromLight, i.fromSky, i.camera, i.ground, i.emissive);
        // Stream 1 is set to advance once per instance before the queue draws. Both frequencies
        // return to 1 afterwards, or the single draws in the next frame would still run as
        // instanced ones.
        d->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
        mesh->drawQueue->Render(&fx);
        d->SetStreamSourceFreq(0, 1);
        d->SetStreamSourceFreq(1, 1);
    });
    const std::vector<uint32_t> single = OverlayFixture::Frame(0xFF000000, [&] {
        fx.SetFrameParams(deviceProjection, l.diffuse, l.sky, l.specular, l.fogMax, l.fog, nullptr, {}, {}, 0, 0);
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        for (const Instance50& i : instances)
            mesh->Draw(&fx, 0, i.matrix, i.fromLight, i.fromSky, i.camera, i.ground, i.emissive, 1);
    });
    // The fixture owns the texture and releases it in BeforeDeviceEnd, so the mesh must not hold
    // it when it is released.
    mesh->materials[0]->diffuseTexture = nullptr;
    meshes.ReleaseMesh(mesh);

    glref::Scene scene;
    scene.width = scene.height = kSize;
    scene.textureSize = 64;
    scene.levels = {rgba};
    scene.minFilter = scene.magFilter = 0x2601; // LINEAR
    std::tie(scene.vertexSource, scene.fragmentSource) = InstancedGlsl(values, l, instances, projection);
    scene.samplers = 1;
    glref::Batch batch;
    // The sphere's triangles are written out once for each instance, with the instance number in
    // aPos.x, where the vertex program looks for it.
    for (size_t i = 0; i < instances.size(); ++i)
        for (uint16_t index : indices) {
            const FullVertex& v = full[index];
            batch.vertices.push_back(
                {{float(i), 0, 0, 1}, {v.position[0], v.position[1], v.position[2], 1}, {v.uv[0], v.uv[1]}});
        }
    scene.batches.push_back(batch);
    std::vector<uint32_t> reference;
    std::string error;
    ASSERT_TRUE(glref::RenderSceneInChild(scene, reference, error)) << error;
    SaveIfAsked("fx_fifty_instances", queued);
    SaveIfAsked("fx_fifty_instances_single", single);
    SaveIfAsked("fx_fifty_instances_llvmpipe", reference);
    const glref::PictureDifference toReference = glref::ComparePictures(queued, reference);
    EXPECT_GT(toReference.lit, kSize * kSize / 5);
    // Against the other renderer half a percent of the pixels may differ. Against the single draws
    // below none may, beyond one unit, because the same device drew both pictures.
    EXPECT_LE(toReference.differing, int(queued.size() / 200)) << "worst difference " << toReference.worst;
    const glref::PictureDifference toSingle = glref::ComparePictures(queued, single, 1);
    EXPECT_EQ(toSingle.differing, 0) << "worst difference " << toSingle.worst;
}

TEST_F(FXLitOracle, TexturedSphere) { Compare(Kind::Textured, "fx_textured"); }
TEST_F(FXLitOracle, BumpedSphere) { Compare(Kind::Bumped, "fx_bumped"); }
// The render flags 5 leave out the bump bit, so the bump map that the material also carries must
// have no effect here.
TEST_F(FXLitOracle, LightMappedSphere) { Compare(Kind::LightMapped, "fx_light_mapped"); }
TEST_F(FXLitOracle, SkinnedSphereWithThreeMatrices) { Compare(Kind::Skinned, "fx_skinned"); }
TEST_F(FXLitOracle, BentMast) { Compare(Kind::Mast, "fx_bent_mast"); }

} // namespace
