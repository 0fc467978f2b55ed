// The design terrain (a base and two detail materials), 200 design trees and the design's boat start
// markers drawn through their own buffers and records against llvmpipe running the scenery and lit
// mesh effects' models as GLSL.
#include "SimDsgn/Scenery/DsgnScenery.h"
#include "SimDsgn/Scenery/DsgnSceneryMaterial.h"
#include "SimDsgn/Scenery/DsgnSceneryMesh.h"
#include "SimDsgn/Scenery/DsgnTree.h"

#include "SimDsgn/Scenery/DsgnSceneryFixture.h"

#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Scenery/SimSceneryMaterial.h"
#include "Sim/View/SimViewRenderList.h"

#include "Q3D/MeshBuilder.h"
#include "Q3D/OverlayFixture.h"
#include "Q3D/Q3DTextures.h"
#include "foundation/containers/StrWList.h"
#include "foundation/maths/Matrix.h"
#include "fx/FXSceneHandles.h"
#include "fx/FXScenery.h"
#include "support/EffectScene.h"
#include "support/GlReference.h"
#include "support/LitMeshReference.h"
#include "support/RasterScene.h"
#include "support/TempFolder.h"
#include "support/TerrainReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <sstream>

namespace {

using namespace dsgnscenerytest;
using terrainref::F;
using terrainref::V3;

constexpr int kPictureSize = 256;
constexpr int kPictureGrid = 24;

SDouble4x4 Product(const SDouble4x4& a, const SDouble4x4& b) {
    SDouble4x4 out;
    MatrixMultiply_d4x4(a, b, out);
    return out;
}

float GroundHeight(float x, float y) { return 0.5f * std::sin(0.7f * x) * std::cos(0.5f * y); }

// A boat start position in the terrain's frame: where and which way the marker points.
struct PictureMarker {
    double x, y;
    float rz;
};
// In front of the trees, in a gap between two rows, and among the trees behind.
constexpr PictureMarker kPictureMarkers[] = {{-2.5, 4.0, 0.3f}, {2.0, 6.8, 1.2f}, {-0.3, 9.9, -0.7f}};
// The marker mesh: an ellipsoid longest along x, so that its heading shows.
constexpr SFloat3 kPictureMarkerAxes = {0.9f, 0.4f, 0.3f};
constexpr double kPictureMarkerHeight = 0.5; // above sea level
constexpr float kPictureMarkerOpacity = 0.5f;
constexpr SFloat3 kPictureGroundLight = {0.25f, 0.2f, 0.15f};

class DsgnSceneryPictureOracle : public OverlayFixture {
protected:
    void SetUp() override {
        OverlayFixture::SetUp();
        Make(kPictureSize, kPictureSize);
        manager.device = device;
        stub.manager = &manager;
        stub.workFolder = Wide(folder.Path());
        rgba = rasterscene::Texture();
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255; // opaque: the trees' cut-out keeps every texel
        ASSERT_TRUE(WriteRgbaPng(folder.Path("source.png"), 64, 64, rgba));
        texture = UploadRasterSceneTexture(device, true);
        meshes = std::make_unique<CSimMeshManager>(device);
        manager.meshManager = meshes.get();
        WriteMarkerMesh();
    }
    void BeforeDeviceEnd() override {
        // The test's texture stands in the run-time materials and the trees texture: take it out before
        // they release.
        ForgetTestTexture(mesh.get());
        if (scenery) {
            for (CSimFrame* frame : scene.rootFrames)
                frame->SetSceneTree(nullptr);
            ForgetTestTexture(scenery->terrainMesh);
            scenery->treesTexture = nullptr;
            scenery->SetScene(nullptr); // deletes the scenery's own effects
            scenery.reset();
            terrainEffect = nullptr;
        }
        mesh.reset();
        group.reset();
        batch.reset();
        delete treesEffect;
        delete terrainEffect;
        delete meshEffect;
        manager.meshManager = nullptr;
        meshes.reset();
        device->GetTextureManager()->ReleaseTexture(texture);
        stub.workFolder = StrW();
    }
    void ForgetTestTexture(CDsgnSceneryMesh* terrain) {
        if (!terrain)
            return;
        if (auto* base = terrain->GetBaseMaterial()->simMaterial)
            base->diffuseTexture = base->normalTexture = nullptr;
        for (int32_t k = 0; k < terrain->GetDetailMaterialCount(); ++k)
            if (auto* one = dynamic_cast<CSimSceneryDetailMaterial1D*>(terrain->GetDetailMaterial(k)->simMaterial))
                one->diffuseTexture = one->normalTexture = nullptr;
    }
    // Packs the source as the material's textures, then draws with the test's texture instead, which
    // the reference samples too.
    template <typename Material>
    void UseTestTexture(Material* material) {
        ASSERT_NE(material, nullptr);
        material->ReleaseTextures();
        material->diffuseTexture = material->normalTexture = texture;
    }

    // The marker mesh file: the builder's sphere stretched to the marker's axes, its normals bent to
    // match, its faces turned round to face out in the world's frame, one material without textures.
    void WriteMarkerMesh() {
        CQ3DMeshBuilder builder;
        builder.BuildSphere(1, -1.5707963f, 1.5707963f, -3.1415927f, 3.1415927f, 16, false, true);
        const int32_t n = builder.GetVertexCount();
        std::vector<float> data(size_t(n) * 6);
        std::vector<uint16_t> indices(size_t(builder.GetFaceCount()) * 3);
        double bounds[6];
        builder.GetMeshData(data.data(), indices.data(), bounds);
        const float axes[3] = {kPictureMarkerAxes.x, kPictureMarkerAxes.y, kPictureMarkerAxes.z};
        meshtest::Bytes b;
        b.Raw("Mervale Mesh").Raw(" 3.0").Text("marker").I32(1);
        b.I32(3).I32(0x112).I32(256).I32(n);
        for (int32_t i = 0; i < n; ++i) {
            const float* d = &data[size_t(i) * 6];
            SFloat3 p, normal;
            float* pv = &p.x;
            float* nv = &normal.x;
            for (int k = 0; k < 3; ++k)
                pv[k] = d[k] * axes[k], nv[k] = d[k + 3] / axes[k];
            normal = VecNormalize_f3(normal);
            b.F32(p.x).F32(p.y).F32(p.z).F32(normal.x).F32(normal.y).F32(normal.z).F32(0).F32(0);
            markerVertices.push_back({p, normal});
        }
        b.I32(int32_t(indices.size() / 3));
        for (size_t k = 0; k < indices.size(); k += 3) {
            std::swap(indices[k + 1], indices[k + 2]);
            b.I32(indices[k]).I32(indices[k + 1]).I32(indices[k + 2]).I32(0);
        }
        b.I32(1);
        meshtest::AppendMaterial(b, "marker", 1, 20, "");
        markerIndices = indices;
        std::ofstream(folder.Path("marker.mesh"), std::ios::binary) << b.data;
        meshtest::Loaded loaded;
        meshtest::Load(Wide(folder.Path("marker.mesh")), loaded);
        ASSERT_EQ(loaded.error, 0);
        markerMaterial = *loaded.materials[0];
    }

    // The terrain: a 24 x 24 grid of hills, grass on the columns left of the middle third, sand right of
    // it, none between; a base and two detail materials built from the source picture, drawn with the
    // test's texture.
    void BuildTerrain(CDsgnSceneryMesh* terrain) {
        for (int j = 0; j <= kPictureGrid; ++j)
            for (int i = 0; i <= kPictureGrid; ++i) {
                const float x = -8 + 16.0f * float(i) / kPictureGrid, y = 2 + 24.0f * float(j) / kPictureGrid;
                const SFloat3 n = {-0.35f * std::cos(0.7f * x) * std::cos(0.5f * y),
                                   0.25f * std::sin(0.7f * x) * std::sin(0.5f * y), 1};
                const int32_t material = i < kPictureGrid / 3 ? 0 : i > 2 * kPictureGrid / 3 ? 1 : -1;
                vertices.push_back({{x, y, GroundHeight(x, y)}, n, {x / 16 + 0.5f, y / 24}, material});
            }
        for (int j = 0; j < kPictureGrid; ++j)
            for (int i = 0; i < kPictureGrid; ++i) {
                const int32_t v = j * (kPictureGrid + 1) + i;
                faces.push_back({v, v + 1, v + kPictureGrid + 1});
                faces.push_back({v + kPictureGrid + 1, v + 1, v + kPictureGrid + 2});
            }
        CStrWList<void> names;
        names.Add(StrW(u"grass"), nullptr);
        names.Add(StrW(u"sand"), nullptr);
        int32_t error = -1;
        terrain->AddGeometry(vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()), &names,
                             &error);
        ASSERT_EQ(error, 0);
        const StrW source = Wide(folder.Path("source.png"));
        CDsgnSceneryBaseMaterial* base = terrain->GetBaseMaterial();
        base->SetGlossiness(kBaseGloss);
        base->SetSpecularLevel(kBaseLevel);
        base->SetTextureDiffPath(source);
        base->SetTextureBumpPath(source);
        base->BuildTextures(false, &error);
        ASSERT_EQ(error, 0);
        UseTestTexture(base->simMaterial);
        for (int k = 0; k < 2; ++k) {
            CDsgnSceneryDetailMaterial* m = terrain->GetDetailMaterial(k);
            m->SetDetailSize(kLayers[k].size);
            m->SetFadePixelSize(kLayers[k].fade);
            m->SetGlossiness({0, 0, kLayers[k].gloss});
            m->SetSpecularLevel({0, 0, kLayers[k].level});
            m->SetTextureDiffPathZ(source);
            m->SetTextureBumpPathZ(source);
            m->BuildTextures(false, &error);
            ASSERT_EQ(error, 0);
            UseTestTexture(dynamic_cast<CSimSceneryDetailMaterial1D*>(m->simMaterial));
        }
        terrain->RebuildBuffers(); // the ranges take the materials built last
    }
    // 200 trees on the ground, turned, leaning a little, from two atlas cells away from the edges; every
    // seventh selected unless one is named. plant: the tree of (x, y, z) in the terrain's frame.
    template <class Plant>
    void PlantTrees(Plant plant, int selectedOnly = -1) {
        for (int k = 0; k < 200; ++k) {
            const float x = -6 + 12.0f * float(k % 20) / 19, y = 6 + 14.0f * float(k / 20) / 9;
            const float h = 0.8f + 0.05f * float(k % 7);
            const SFloat3 up = VecNormalize_f3({0.05f * std::sin(float(k)), 0.05f * std::cos(float(k)), 1});
            CDsgnTree* tree = plant(SDouble3{x, y, GroundHeight(x, y) - 0.05}, 0.6f * h, h, up,
                                    0.5f + 0.37f * float(k), k % 2 ? 5 : 6);
            tree->SetSelected(selectedOnly < 0 ? k % 7 == 0 : k == selectedOnly);
            trees.push_back(tree);
        }
    }
    // The camera 6 m above the terrain's origin looking north and 0.6 rad down; the camera of the
    // context is global, the terrain's frame going to the global one by horToGlb.
    void PlaceCamera(const SDouble4x4& horToGlb) {
        toCamera = terrainref::LookingNorthAndDown(6, 0.6);
        SDouble4x4 cameraInHor;
        MatrixInvert_d4x4(toCamera, cameraInHor);
        camera.SetMatrix(Product(cameraInHor, horToGlb));
        CQ3DCamera& view = camera.device;
        view.nearDistance = 1;
        view.farDistance = 1000;
        view.fieldOfView = 0.8f;
        view.viewportWidth = view.viewportHeight = kPictureSize;
        view.UpdateProjection();
        projection = view.projection;
        view.projection = Product(projection, terrainref::HalfPixelShift(kPictureSize));
        context.camera = &camera;
        context.farDistance = 1000;
        context.groundLightColour = kPictureGroundLight;
        VecRotate_f3_d4x4(kLight.fromLight, horToGlb, context.lightDirection);
    }
    // The frame drawn by draw (the effects' frame parameters set first, a depth surface bound).
    template <class Draw>
    std::vector<uint32_t> DrawFrame(Draw draw) {
        IDirect3DDevice9* d = device->Direct3DDevice();
        IDirect3DSurface9* depth = nullptr;
        EXPECT_EQ(d->CreateDepthStencilSurface(kPictureSize, kPictureSize, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, true,
                                               &depth, nullptr),
                  D3D_OK);
        const CQ3DCamera& view = camera.device;
        const std::vector<uint32_t> pixels = Frame(0xFF000000, [&] {
            d->SetDepthStencilSurface(depth);
            d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            terrainEffect->GetFX()->SetFrameParams(view.projection, kSizeFactor, kLight.diffuse, kLight.sky,
                                                   kLight.specular, kLight.fogMax, kLight.fog, nullptr, {}, {}, 0, 0);
            treesEffect->SetFrameParams(kLight.diffuse, kLight.sky, kLight.specular, kLight.fogMax, kLight.fog);
            if (meshEffect) {
                meshEffect->SetFrameParams(view.projection, kLight.diffuse, kLight.sky, kLight.specular,
                                           kLight.fogMax, kLight.fog, nullptr, {}, {}, 0, 0);
                meshEffect->SetRenderPass(kFXPassMain, {float(kPictureSize), float(kPictureSize)}, 0, 0);
            }
            draw();
            d->SetDepthStencilSurface(nullptr);
        });
        depth->Release();
        return pixels;
    }
    // The scene's frames as its main pass draws those it sees through: collected and sorted by depth,
    // drawn far to near with blending.
    void DrawSeeThroughFrames() {
        CDrawList list;
        CPtrList<SDrawRecord> opaqueFirst, opaqueLate, blended;
        CollectRenderList(&context, scene.rootFrames.data(), int32_t(scene.rootFrames.size()), list, opaqueFirst,
                          opaqueLate, blended);
        EXPECT_EQ(blended.count, int32_t(scene.rootFrames.size()));
        const SBlendMode blend = {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                  D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
        device->EnableAlphaBlend(blend);
        for (int32_t i = blended.count - 1; i >= 0; --i)
            blended[i]->visual->Render(&context, blended[i], kFXPassMain, 1, nullptr);
        device->DisableAlphaBlend();
    }
    // The same scene by llvmpipe: within 1 in 200 pixels of the device's picture.
    void CompareWithReference(const std::vector<uint32_t>& pixels, const std::string& name);

    static constexpr float kBaseLevel = 0.3f, kBaseGloss = 0.4f;
    static constexpr float kSizeFactor = 30;
    struct Layer {
        float size;
        int32_t fade;
        float gloss, level;
    };
    static constexpr Layer kLayers[2] = {{4, 10, 0.2f, 0.3f}, {2.5f, 4, 0.6f, 0.7f}};
    const terrainref::Light kLight = {{0, 0, 6},       {-0.4f, 0.5f, -0.75f}, {0.9f, 0.85f, 0.8f}, {0.3f, 0.35f, 0.4f},
                                      {1, 1, 1},       {0.6f, 0.65f, 0.7f},  80};

    std::vector<IOVertexStruct> vertices;
    std::vector<IOFaceStruct> faces;
    std::vector<CDsgnTree*> trees;
    struct MarkerVertex {
        SFloat3 position, normal;
    };
    std::vector<MarkerVertex> markerVertices;
    std::vector<uint16_t> markerIndices;
    SFXMaterial markerMaterial;
    bool withMarkers = false; // the design's markers are in the picture
    SDouble4x4 toCamera{}, projection{};
    SViewDrawContext context{};
    TempFolder folder;
    StubScenery stub;
    FakeManager manager;
    FakeCamera camera;
    CQ3DTexture* texture = nullptr;
    std::vector<uint8_t> rgba;
    std::unique_ptr<CDsgnSceneryMesh> mesh;
    std::unique_ptr<CDsgnTreeGroup> group;
    std::unique_ptr<CSimTreeBatch> batch;
    std::unique_ptr<CDsgnScenery> scenery;
    FakeScene scene;
    ISceneryTerrainEffect* terrainEffect = nullptr;
    CFXTrees* treesEffect = nullptr;
    CFXMesh* meshEffect = nullptr;
    std::unique_ptr<CSimMeshManager> meshes;
};

void DsgnSceneryPictureOracle::CompareWithReference(const std::vector<uint32_t>& pixels, const std::string& name) {
    // The reference: aColor the position and grass weight (-1 for trees, -2 for markers), aPos the
    // normal and the sand weight (for trees: 1 when selected). A vertex of either detail material has that material's detail
    // factor and base weight 0, any other detail factor 0 and base weight 1.
    const SDouble4x4 toClip = Product(toCamera, projection);
    std::ostringstream vs;
    vs << "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
          "varying vec3 vP; varying vec3 vN; varying vec2 vUv; varying vec2 vW; varying float vTree;\n"
          "varying float vMarker;\n"
          "void main() {\n  vec3 p = aColor.xyz;\n  vec4 q = vec4(p, 1.0);\n  vec4 clip = "
       << terrainref::TimesGlsl("q", toClip) << ";\n  gl_Position = vec4(clip.x, clip.y, 2.0 * clip.z - clip.w, clip.w);\n"
          "  vP = p; vUv = aUv; vN = aPos.xyz;\n"
          "  vTree = aColor.w < -0.5 && aColor.w > -1.5 ? 1.0 : 0.0; vMarker = aColor.w < -1.5 ? 1.0 : 0.0;\n"
          "  vW = vec2(max(aColor.w, 0.0), aPos.w);\n}\n";
    const float f0 = kLayers[0].size / float(kLayers[0].fade), f1 = kLayers[1].size / float(kLayers[1].fade);
    float selected[4];
    terrainref::Highlight(kDsgnTreeSelectedColour, selected);
    const std::string highlight =
        "vec4(" + F(selected[0]) + ", " + F(selected[1]) + ", " + F(selected[2]) + ", " + F(selected[3]) + " * vW.y)";
    // A marker: the lit mesh in the terrain's frame (its turn about the vertical keeps every angle the
    // model takes), half see-through; the device culls the faces that llvmpipe calls front-facing.
    SFXMaterial marker = markerMaterial;
    marker.diffuse.w *= kPictureMarkerOpacity;
    const litmeshref::ObjectLight markerLight = {V3(kLight.fromLight), "vec3(0.0, 0.0, -1.0)", V3(kLight.camera),
                                                 V3(kPictureGroundLight), "0.0"};
    std::ostringstream body;
    body << "  if (vMarker > 0.5) {\n    if (gl_FrontFacing) discard;\n"
         << "    vec3 n = normalize(vN); vec4 T = " << litmeshref::kGreyTexel << "; vec3 lm = vec3(1.0);\n"
         << litmeshref::LitColour(marker, {kLight.diffuse, kLight.sky, kLight.specular, kLight.fog, kLight.fogMax},
                                  markerLight)
         << "    return;\n  }\n";
    body << "  if (vTree > 0.5) {\n    vec4 T = texture2D(uTex0, vUv);\n"
         << "    gl_FragColor = vec4(mix(" << terrainref::TreeRgb(kLight, highlight) << ", " << V3(kLight.fog)
         << ", f), 1.0);\n    return;\n  }\n"
         << "  float detailFactor = vW.x * " << F(f0) << " + vW.y * " << F(f1) << ";\n"
         << "  float baseWeight = 1.0 - vW.x - vW.y;\n"
         << "  vec3 b = shade(vUv, " << F(kBaseLevel) << ", " << F(kBaseGloss) << ") * (1.0 - " << terrainref::Fade(kSizeFactor, "detailFactor")
         << " * (1.0 - baseWeight));\n"
         << "  vec3 d = shade(vP.xy / " << F(kLayers[0].size) << ", " << F(kLayers[0].level) << ", "
         << F(kLayers[0].gloss) << ") * vW.x * " << terrainref::Fade(kSizeFactor, F(f0)) << ";\n"
         << "  d += shade(vP.xy / " << F(kLayers[1].size) << ", " << F(kLayers[1].level) << ", " << F(kLayers[1].gloss)
         << ") * vW.y * " << terrainref::Fade(kSizeFactor, F(f1)) << ";\n";
    const std::string fs =
        terrainref::TerrainFragment(kLight, "varying vec2 vW; varying float vTree; varying float vMarker;\n", body.str());
    glref::Batch ground, forest;
    for (const IOFaceStruct& face : faces)
        for (int32_t i : {face.I0, face.I1, face.I2}) {
            const IOVertexStruct& v = vertices[size_t(i)];
            ground.vertices.push_back({{v.Normal.x, v.Normal.y, v.Normal.z, v.Material == 1 ? 1.0f : 0.0f},
                                       {float(v.Pos.x), float(v.Pos.y), float(v.Pos.z), v.Material == 0 ? 1.0f : 0.0f},
                                       {v.BaseTex.x, v.BaseTex.y}});
        }
    for (CDsgnTree* tree : trees) {
        const CSimTree& t = tree->record;
        float cell[2];
        std::memcpy(cell, t.values, 8);
        for (uint16_t i : kUnitTreeIndices) {
            const STreeCorner& c = kUnitTreeCorners[i];
            float q[3];
            for (int r = 0; r < 3; ++r)
                q[r] = t.matrix[r][0] * c.x + t.matrix[r][1] * c.y + t.matrix[r][2] * c.z + t.matrix[r][3];
            forest.vertices.push_back({{0, 0, 1, tree->IsSelected() ? 1.0f : 0.0f},
                                       {q[0], q[1], q[2], -1},
                                       {c.u + cell[0], c.v + cell[1]}});
        }
    }
    glref::Batch markers;
    markers.blend = true;
    if (withMarkers)
        for (const PictureMarker& m : kPictureMarkers) {
            const float c = std::cos(m.rz), s = std::sin(m.rz);
            for (uint16_t i : markerIndices) {
                const MarkerVertex& v = markerVertices[i];
                const SFloat3& p = v.position;
                const SFloat3& n = v.normal;
                markers.vertices.push_back({{c * n.x - s * n.y, s * n.x + c * n.y, n.z, 0},
                                            {float(m.x) + c * p.x - s * p.y, float(m.y) + s * p.x + c * p.y,
                                             float(kPictureMarkerHeight) + p.z, -2},
                                            {0, 0}});
            }
        }
    glref::Scene reference;
    reference.width = reference.height = kPictureSize;
    reference.textureSize = 64;
    reference.levels = {rgba};
    reference.minFilter = reference.magFilter = 0x2601; // LINEAR
    reference.vertexSource = vs.str();
    reference.fragmentSource = fs;
    reference.samplers = 1;
    reference.batches = {ground, forest, markers};
    std::vector<uint32_t> expected;
    std::string failure;
    ASSERT_TRUE(glref::RenderSceneInChild(reference, expected, failure)) << failure;
    if (const char* images = std::getenv("KORVANEL_Q3D_IMAGES")) {
        SavePng(std::string(images) + "/" + name + ".png", pixels, kPictureSize, kPictureSize);
        SavePng(std::string(images) + "/" + name + "_llvmpipe.png", expected, kPictureSize, kPictureSize);
    }
    const terrainref::PictureDifference difference = terrainref::ComparePictures(pixels, expected);
    std::printf("%s: %d of %zu pixels differ by more than 2, worst %d\n", name.c_str(), difference.differing,
                pixels.size(), difference.worst);
    EXPECT_GT(difference.lit, kPictureSize * kPictureSize / 2);
    EXPECT_LE(difference.differing, int(pixels.size() / 200)) << "worst difference " << difference.worst;
}

TEST_F(DsgnSceneryPictureOracle, ATerrainWithTwoDetailMaterialsAndTwoHundredTrees) {
    terrainEffect = SceneryEffectLinksGet()->CreateTerrainEffect(&manager, 4);
    ASSERT_NE(terrainEffect, nullptr);
    stub.effect = terrainEffect;
    treesEffect = new CFXTrees(device, 4);
    mesh = std::make_unique<CDsgnSceneryMesh>(&stub);
    BuildTerrain(mesh.get());
    group = std::make_unique<CDsgnTreeGroup>(StrW(u"forest"), &stub);
    PlantTrees([&](const SDouble3& at, float width, float height, const SFloat3& up, float rz, int32_t cell) {
        return group->AddTree(at, width, height, up, rz, cell);
    });
    PlaceCamera(stub.horToGlb);
    batch = std::make_unique<CSimTreeBatch>(&manager, treesEffect);
    const std::vector<uint32_t> pixels = DrawFrame([&] {
        mesh->buffers.Draw(&context);
        const SDouble4x4 toProjection = Product(toCamera, camera.device.projection);
        batch->Begin(&toProjection, texture, &kLight.camera);
        for (int32_t k = group->GetTreeCount() - 1; k >= 0; --k)
            group->GetTree(k)->AddToBatch(&context, toCamera, batch.get());
        batch->End();
    });
    CompareWithReference(pixels, "design_scenery");
}

TEST_F(DsgnSceneryPictureOracle, TheSceneryDesignDrawsItsTerrainTreesAndMarkers) {
    // The scenery at latitude and longitude 0 attached to a scene: its own terrain effect and tree
    // batch, trees placed by global position, one of them selected, and a marker at each of three boat
    // start positions, drawn as the scene draws see-through objects.
    treesEffect = new CFXTrees(device, 4);
    scene.treesEffect = treesEffect;
    scene.anisotropy = 4;
    std::vector<uint8_t> sheet(320 * 32 * 4, 255);
    ASSERT_TRUE(WriteRgbaPng(folder.Path("icons.png"), 320, 32, sheet));
    scenery = std::make_unique<CDsgnScenery>(&manager, Wide(folder.Path()), Wide(folder.Path("icons.png")),
                                             Wide(folder.Path("marker.mesh")));
    scenery->SetScene(&scene);
    terrainEffect = scenery->terrainEffect;
    ASSERT_NE(terrainEffect, nullptr);
    BuildTerrain(scenery->terrainMesh);
    const SDouble4x4 horToGlb = *scenery->GetMatrixHorToGlb();
    PlantTrees(
        [&](const SDouble3& at, float width, float height, const SFloat3& up, float rz, int32_t cell) {
            SDouble3 global;
            VecTransform_d3_d4x4(at, horToGlb, global);
            return static_cast<CDsgnTree*>(scenery->AddTree(&global, width, height, &up, rz, cell, -1));
        },
        42);
    meshEffect = new CFXMesh(&manager, 4);
    scene.meshEffect = meshEffect;
    for (const PictureMarker& m : kPictureMarkers) {
        SDouble3 global, geo;
        VecTransform_d3_d4x4({m.x, m.y, 0}, horToGlb, global);
        SimGlobalToGeo(&geo, &global);
        const SDouble2 at = {geo.x, geo.y};
        const StrW name(u"start");
        scenery->AddBoatStartPosition(&name, &at, m.rz);
    }
    ASSERT_EQ(scene.rootFrames.size(), std::size(kPictureMarkers));
    for (CSimFrame* frame : scene.rootFrames)
        frame->SetSceneTree(&scene); // what the scene does with the frames handed to it
    withMarkers = true;
    scenery->treesTexture = texture;
    PlaceCamera(horToGlb);
    const std::vector<uint32_t> pixels = DrawFrame([&] {
        scenery->RenderTerrain(&context, kFXPassMain);
        scenery->RenderTrees(&context);
        DrawSeeThroughFrames();
    });
    CompareWithReference(pixels, "design_scenery_document");
}

} // namespace
