// The wave field drawn and picked: what the main and distance draws bind and draw, the water up to the
// horizon in a picture, the clip meshes, the effect made anew with the engine's trains, and picks
// against the surface from above and below.
#include "Sim/Sea/SimWaveFieldImpl.h"

#include "Q3D/Picking.h"
#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DTextures.h"
#include "Q3D/Q3DWindow.h"
#include "Sim/Mesh/MeshFile.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Sea/SeaFixtures.h"
#include "Sim/Sea/SimClipMesh.h"
#include "Sim/Sea/SimWaveFieldEffect.h"
#include "fx/FXWaveField.h"
#include "korvanel/Sim.hpp"
#include "platform/WindowServices.h"
#include "platform/d3d9/D3D9Faults.h"
#include "support/TempFolder.h"
#include "support/XrgbPng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kDegree = seatest::kPi / 180;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

class SeaScene : public FakeScene {
public:
    CFXSpray* GetSprayEffect() override { return spray; }
    CFXWaveFieldClipMesh* GetWaveFieldClipMeshEffect() override { return clipMesh; }
    CFXSpray* spray = nullptr;
    CFXWaveFieldClipMesh* clipMesh = nullptr;
};

class SimWaveFieldRender : public seatest::SeaDeviceTest {
protected:
    void TearDown() override {
        field.reset();
        clipMeshEffect.reset();
        engine.reset();
        d3d9::CallLogEnable(false);
        d3d9::CallLogTake();
        seatest::SeaDeviceTest::TearDown();
    }

    // A device, a sea with the trains given (none: calm) and a wave field at detail 0 over it.
    void Build(std::vector<SWaveTrainSetting> trains = {}) {
        MakeDevice();
        folder.MakeFolder("data");
        for (const char* name : {"WaterFresnelLinear.dds", "WaterBreakers.dds", "WaterFoam.dds", "WaterHeightNormal.dds"})
            meshtest::WriteDds(folder.Path(std::string("data/") + name), D3DFMT_A8R8G8B8);
        engine = std::make_unique<CSimWaveEngineImpl>(&manager, nullptr);
        SetTrains(trains);
        scene.waveEngine = engine.get();
        // through the scene's maker, as the view makes it
        ASSERT_NE(SimSceneMakers().waveField, nullptr);
        const StrW data = folder.W("data/");
        field.reset(dynamic_cast<CSimWaveFieldImpl*>(SimSceneMakers().waveField(&scene, &manager, &data)));
        ASSERT_NE(field, nullptr);
        field->SetDetail(0);
        camera.device.viewportWidth = 64;
        camera.device.viewportHeight = 64;
        camera.device.UpdateProjection();
    }
    void SetTrains(const std::vector<SWaveTrainSetting>& trains) {
        const float calm[2] = {0, 0};
        const SWaveSettings settings = seatest::Manual(trains);
        engine->SetConditions(kGeo, &settings, calm, 25);
        for (int32_t i = 0; i < engine->GetTrainCount(); ++i) {
            engine->GetTrain(i)->weight = 1;
            engine->GetTrain(i)->fadingIn = false;
        }
    }

    // The camera h metres above the sea, looking north and `pitch` radians down (negative: up); the
    // grid is stepped under it and prepared for the near-plane state.
    void Aim(double h, double pitch, int32_t mode = 0) {
        const SDouble4x4 hor = seatest::HorizontalFrame(kGeo[0], kGeo[1], h);
        const double c = std::cos(pitch), s = std::sin(pitch);
        // camera axes in the horizontal frame: x forward, y to the left (west), z up
        const double axes[3][3] = {{c, 0, -s}, {0, -1, 0}, {s, 0, c}};
        SDouble4x4 m{};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                m.m[r][k] = axes[r][0] * hor.m[0][k] + axes[r][1] * hor.m[1][k] + axes[r][2] * hor.m[2][k];
        for (int k = 0; k < 3; ++k)
            m.m[3][k] = hor.m[3][k];
        m.m[3][3] = 1;
        camera.SetMatrix(m);
        const SSimStep step = seatest::StepAt(0, 0.01f);
        field->Step(&step, {m.m[3][0], m.m[3][1], m.m[3][2]});
        context = {&camera, {0.6f, 0.6f, 0.6f}, Down(), {0.3f, 0.3f, 0.3f}, {0.4f, 0.4f, 0.5f}, {0.2f, 0.2f, 0.2f},
                   10000};
        field->Prepare(&context, mode, 0, &window);
    }
    SFloat3 Down() const {
        const SDouble4x4 hor = seatest::HorizontalFrame(kGeo[0], kGeo[1]);
        return {float(-hor.m[2][0]), float(-hor.m[2][1]), float(-hor.m[2][2])};
    }
    // A global point and direction of the grid frame.
    SDouble3 GridPoint(double x, double y, double z) const {
        const SDouble4x4& g = *field->GetGridMatrix();
        return {x * g.m[0][0] + y * g.m[1][0] + z * g.m[2][0] + g.m[3][0],
                x * g.m[0][1] + y * g.m[1][1] + z * g.m[2][1] + g.m[3][1],
                x * g.m[0][2] + y * g.m[1][2] + z * g.m[2][2] + g.m[3][2]};
    }
    SDouble3 GridDirection(double x, double y, double z) const {
        const SDouble4x4& g = *field->GetGridMatrix();
        return {x * g.m[0][0] + y * g.m[1][0] + z * g.m[2][0], x * g.m[0][1] + y * g.m[1][1] + z * g.m[2][1],
                x * g.m[0][2] + y * g.m[1][2] + z * g.m[2][2]};
    }

    // One frame into the window's back buffer, cleared to magenta; the picture shown.
    std::vector<uint32_t> Frame(const std::function<void()>& draw) {
        CQ3DWindow* target = device->GetWindow(0);
        struct Context {
            CQ3DDevice* device;
            const std::function<void()>* draw;
        } frame{device, &draw};
        target->renderCallback = {[](void* c, IQ3DWindow* w) {
                                      auto* f = static_cast<Context*>(c);
                                      f->device->SetRenderTarget(static_cast<CQ3DWindow*>(w)->swapChain->backBuffer,
                                                                 nullptr);
                                      f->device->Direct3DDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, kMagenta, 1, 0);
                                      (*f->draw)();
                                  },
                                  &frame};
        IQ3DWindow* windowList = target;
        device->RenderFrame(&windowList, 1, true);
        target->renderCallback = {nullptr, nullptr};
        return platform::WindowShownImage(target->window).pixels;
    }
    void RenderMain() {
        CFXWaveField* fx = field->GetEffect();
        ASSERT_NE(fx, nullptr);
        fx->SetFrameParams(camera.device.projection, {0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.5f}, {0.2f, 0.2f, 0.2f},
                           {0.1f, 0.3f, 0.4f}, 10);
        const SViewFog above = {{0.5f, 0.5f, 0.5f}, 10000}, under = {{0.1f, 0.3f, 0.4f}, 10};
        field->Render(&context, nullptr, nullptr, nullptr, nullptr, &above, &under, 64, 64, &window);
    }
    static int Count(const std::vector<std::string>& log, const std::string& entry) {
        return int(std::count(log.begin(), log.end(), entry));
    }

    static constexpr double kGeo[2] = {0.9, 0.1};
    TempFolder folder;
    std::unique_ptr<CSimWaveEngineImpl> engine;
    std::unique_ptr<CSimWaveFieldImpl> field;
    std::unique_ptr<CFXWaveFieldClipMesh> clipMeshEffect;
    SeaScene scene;
    FakeCamera camera;
    SViewDrawContext context{};
    SWaveFieldWindow window{};
};

// A data folder without one of the layers' textures: the load's error goes to the caller, and what
// was made before it (the effect, the textures loaded) is given back.
TEST_F(SimWaveFieldRender, AMissingTextureThrowsAndKeepsNothing) {
    Build();
    field.reset();
    std::remove(folder.Path("data/WaterFoam.dds").c_str());
    CQ3DTextureManager* textures = device->GetTextureManager();
    const int32_t before = textures->shared.count + textures->unshared.count;
    const StrW data = folder.W("data/");
    EXPECT_ANY_THROW(delete SimSceneMakers().waveField(&scene, &manager, &data));
    EXPECT_EQ(textures->shared.count + textures->unshared.count, before);
}

TEST_F(SimWaveFieldRender, DrawsTheWholeGridWithCullingOffAndBackOnAfterwards) {
    Build({{1.0f, 12, 0.3f, true}});
    Aim(5, 20 * kDegree);
    ASSERT_TRUE(window.visible);
    EXPECT_TRUE(field->IsVisible());
    std::vector<std::string> main, surface;
    Frame([&] {
        d3d9::CallLogEnable(true, true);
        RenderMain();
        main = d3d9::CallLogTake();
        field->RenderSurfaceOnly(&context, &window);
        surface = d3d9::CallLogTake();
        d3d9::CallLogEnable(false);
    });
    // detail 0: 20 angles x 40 rings + 20 skirt vertices, 2 x 40 x 19 triangles
    EXPECT_EQ(field->grid.VertexCount(), 820);
    EXPECT_EQ(Count(main, "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, 1520)"), 1);
    EXPECT_EQ(Count(surface, "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, 1520)"), 1);
    EXPECT_EQ(device->renderStates[D3DRS_CULLMODE], uint32_t(D3DCULL_CCW));
}

// The water fills the picture from its bottom up to the sea's horizon: 20 degrees above the centre of
// a 64-pixel picture 90 degrees wide, row 32 - 32 tan 20 = 20.35; the dip of the horizon seen from
// 5 m (0.07 degree) is below a tenth of a pixel.
TEST_F(SimWaveFieldRender, CalmWaterReachesTheHorizonRow) {
    Build();
    Aim(5, 20 * kDegree);
    const std::vector<uint32_t> pixels = Frame([&] { RenderMain(); });
    ASSERT_EQ(pixels.size(), 64u * 64u);
    if (const char* images = std::getenv("KORVANEL_Q3D_IMAGES")) {
        WriteXrgbPng(std::string(images) + "/WaveFieldCalmHorizon.png", pixels, 64, 64);
    }
    const double horizon = 32 - 32 * std::tan(20 * kDegree);
    for (int x = 0; x < 64; ++x) {
        int first = -1;
        for (int y = 0; y < 64 && first < 0; ++y)
            if (pixels[size_t(y * 64 + x)] != kMagenta)
                first = y;
        ASSERT_GE(first, 0) << "column " << x;
        EXPECT_NEAR(first + 0.5, horizon, 2.0) << "column " << x;
        for (int y = first; y < 64; ++y)
            ASSERT_NE(pixels[size_t(y * 64 + x)], kMagenta) << x << ", " << y;
    }
}

// SetConditions deletes the profile textures the effect binds: the next draw takes a new effect with
// the new train count.
TEST_F(SimWaveFieldRender, TakesANewEffectWhenTheTrainsChange) {
    Build({{1.0f, 12, 0.3f, true}});
    CFXWaveField* first = field->GetEffect();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->waveTrainCount, 1);
    EXPECT_EQ(field->GetEffect(), first);
    SetTrains({{1.0f, 12, 0.3f, true}, {0.5f, 30, 1.2f, true}});
    CFXWaveField* second = field->GetEffect();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->waveTrainCount, 2);
    EXPECT_EQ(field->effect->textures[1], engine->GetTrain(1)->texture);
    Aim(5, 20 * kDegree);
    std::vector<std::string> log;
    Frame([&] {
        d3d9::CallLogEnable(true, true);
        RenderMain();
        log = d3d9::CallLogTake();
        d3d9::CallLogEnable(false);
    });
    EXPECT_EQ(Count(log, "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, 1520)"), 1);
}

TEST_F(SimWaveFieldRender, ClipMeshIsMarkedAndDrawnWithTheScenesEffect) {
    Build();
    Aim(5, 20 * kDegree);
    CPtrList<CSimMeshLOD> levels;
    CPtrList<CSimMeshMaterial> materials;
    levels.ownsItems = true;
    materials.ownsItems = true;
    levels.Append(meshtest::Level(6, {0, 1, 2, 3, 4, 5}, {{0, 0, 6}}));
    materials.Append(meshtest::Material());
    int32_t error = -1;
    MeshFileWriteMESH(folder.W("clip.mesh"), StrW(u"clip"), levels, materials, &error);
    ASSERT_EQ(error, 0);
    CSimGlobalFrame hull(GUID{}, GUID{}, nullptr, 0, 0);
    const SDouble3 geo = {kGeo[0], kGeo[1], 0};
    hull.SetGeoPosition(&geo);
    SMeshBuffers mesh(folder.W("clip.mesh"), device, &hull, &error);
    ASSERT_EQ(error, 0);

    // no effect in the scene: marked, nothing drawn
    std::vector<std::string> without, with;
    clipMeshEffect = std::make_unique<CFXWaveFieldClipMesh>(device);
    clipMeshEffect->SetFrameParams(camera.device.projection);
    Frame([&] {
        d3d9::CallLogEnable(true, true);
        field->DrawClipMesh(&mesh, &context);
        without = d3d9::CallLogTake();
        EXPECT_TRUE(mesh.drawn);
        mesh.drawn = false;
        scene.clipMesh = clipMeshEffect.get();
        field->DrawClipMesh(&mesh, &context);
        with = d3d9::CallLogTake();
        d3d9::CallLogEnable(false);
    });
    EXPECT_EQ(Count(without, "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, 2)"), 0);
    EXPECT_EQ(Count(with, "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, 2)"), 1);
    EXPECT_TRUE(mesh.drawn);
}

TEST_F(SimWaveFieldRender, PickFindsTheSurfaceAlongTheRay) {
    Build();
    struct Case {
        double height, pitch; // camera, m and radians down
        int32_t mode;
    };
    // from 5 m looking 30 degrees down, and from 3 m under water looking 30 degrees up: h / sin 30
    for (const Case c : {Case{5, 30 * kDegree, 0}, Case{-3, -30 * kDegree, 2}}) {
        Aim(c.height, c.pitch, c.mode);
        ASSERT_TRUE(window.visible) << c.height;
        const SDouble4x4& m = *camera.GetMatrix();
        const SSimPickRay ray = {{m.m[3][0], m.m[3][1], m.m[3][2]}, {m.m[0][0], m.m[0][1], m.m[0][2]}, {0, 1e6f, 1},
                                 true};
        CQ3DPickedFaceArray faces;
        field->Pick(&ray, &faces);
        ASSERT_EQ(faces.GetCount(), 1) << c.height;
        const SPickedFace* face = faces.GetFace(0);
        const double distance = std::fabs(c.height) / std::sin(30 * kDegree);
        EXPECT_NEAR(face->distance, distance, 1e-3) << c.height;
        EXPECT_EQ(face->kind, 4);
        EXPECT_EQ(face->object, field.get());
        EXPECT_LT(face->face, 2 * 39 * 19);
        // the point lies in the grid frame, straight ahead (north) of the camera
        EXPECT_NEAR(face->point[0], distance * std::cos(30 * kDegree), 1e-3) << c.height;
        EXPECT_NEAR(face->point[1], 0, 1e-3);
        EXPECT_NEAR(face->point[2], 0, 1e-4);
    }
    // above the wave band, a ray into the sky misses the band's sphere: nothing
    Aim(5, 20 * kDegree);
    const SDouble4x4& m = *camera.GetMatrix();
    const SSimPickRay up = {{m.m[3][0], m.m[3][1], m.m[3][2]}, {m.m[2][0], m.m[2][1], m.m[2][2]}, {0, 1e6f, 1}, false};
    CQ3DPickedFaceArray none;
    field->Pick(&up, &none);
    EXPECT_EQ(none.GetCount(), 0);
}

// On waves the pick meets the drawn heights: a vertical ray onto a sample lands at its height.
TEST_F(SimWaveFieldRender, PickMeetsTheWaveHeights) {
    Build({{1.5f, 20, 0.3f, true}});
    Aim(8, 35 * kDegree);
    ASSERT_TRUE(window.visible);
    const CSimWaveFieldGrid& grid = field->grid;
    bool wavy = false;
    for (const int32_t i : {5 * 40 + 10, 9 * 40 + 20, 14 * 40 + 30}) {
        const SWaveFieldSample& s = grid.samples[i];
        wavy |= std::fabs(s.height) > 0.05f;
        const SSimPickRay ray = {GridPoint(s.position.x, s.position.y, 20), GridDirection(0, 0, -1), {0, 1e6f, 1},
                                 true};
        CQ3DPickedFaceArray faces;
        field->Pick(&ray, &faces);
        ASSERT_EQ(faces.GetCount(), 1) << i;
        EXPECT_NEAR(faces.GetFace(0)->distance, 20 - s.height, 2e-3) << i;
    }
    EXPECT_TRUE(wavy);
}

// A layer loads a new texture only for a new name and takes a new tile size without reloading; the
// effect binds what the layer holds.
TEST_F(SimWaveFieldRender, LayerTexturesFollowTheirNamesAndSizes) {
    Build();
    CQ3DTexture* first = field->bumpTexture;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(field->grid.bump.tileSize, 32.0f);
    auto textureCreations = [&](const std::function<void()>& call) {
        d3d9::CallLogEnable(true);
        call();
        const std::vector<std::string> log = d3d9::CallLogTake();
        d3d9::CallLogEnable(false);
        return Count(log, "IDirect3DDevice9::CreateTexture");
    };
    EXPECT_EQ(textureCreations([&] { field->SetBumpTexture(StrW(u"WaterHeightNormal.dds"), 8); }), 0);
    EXPECT_EQ(field->bumpTexture, first);
    EXPECT_EQ(field->grid.bump.tileSize, 8.0f);
    EXPECT_EQ(field->grid.bump.reciprocalTileSize, 0.125f);
    meshtest::WriteDds(folder.Path("data/Ripples.dds"), D3DFMT_A8R8G8B8);
    EXPECT_EQ(textureCreations([&] { field->SetBumpTexture(StrW(u"Ripples.dds"), 8); }), 1);
    ASSERT_NE(field->bumpTexture, nullptr);
    EXPECT_TRUE(*field->bumpTexture->GetFileName() == folder.W("data/Ripples.dds"));
    // the foam and breakers layers keep theirs
    EXPECT_EQ(field->grid.foam.tileSize, 32.0f);
    EXPECT_EQ(field->grid.breakers.tileSize, 16.0f);
}

} // namespace
