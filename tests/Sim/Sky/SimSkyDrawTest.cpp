// The sky dome and the clouds on the software device: their grids in the device's buffers, what
// their draws hand the device and the effects, and the sky seen through a camera for three places of
// the sun (the pictures go to KORVANEL_Q3D_IMAGES when it is set).
#include "Sim/Sky/SimClouds.h"
#include "Sim/Sky/SimSkyDome.h"

#include "Q3D/OverlayFixture.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Sky/SimMoon.h"
#include "Sim/support/SimDoubles.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DTextures.h"
#include "fx/FXParams.h"
#include "fx/FXSky.h"
#include "support/EffectScene.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kSimSkyDrawSize = 256;
constexpr double kSimSkyDrawPi = 3.141592653589793;

class SkyDrawTest : public OverlayFixture {
protected:
    void SetUp() override {
        OverlayFixture::SetUp();
        Make(kSimSkyDrawSize, kSimSkyDrawSize);
        manager.device = device;
        camera.device.viewportWidth = kSimSkyDrawSize;
        camera.device.viewportHeight = kSimSkyDrawSize;
        camera.device.fieldOfView = 0.8f;
        camera.device.UpdateProjection();
        // The cloud texture: one opaque white texel saved as a DDS file in the data folder.
        CQ3DTexture* texel = FXMakeTexel(device, 0xFFFFFFFF);
        const StrW file = folder.W("Cloud.dds");
        ASSERT_EQ(D3DXSaveTextureToFileW(file.chars, D3DXIFF_DDS, texel->GetBaseTexture(), nullptr), D3D_OK);
        const StrW moonFile = folder.W("Moon.dds");
        ASSERT_EQ(D3DXSaveTextureToFileW(moonFile.chars, D3DXIFF_DDS, texel->GetBaseTexture(), nullptr), D3D_OK);
        device->GetTextureManager()->ReleaseTexture(texel);
        dataFolder.emplace(folder.W(""));
        dataFolder->AppendChars(u"\\");
        SRenderSettings render = {};
        render.mapSizeFactor = 0.5f;
        render.sprayCapacity = 16;
        SWaveSettings waves = {};
        waves.waterTemperature = 288.15f;
        const SWeatherSetting weather = {0, 0};
        const SWindSetting wind = {10, 0, {}};
        scene = new CSimSceneImpl(&manager, nullptr, nullptr, &*dataFolder, &render, &waves, &weather, &wind);
    }
    void BeforeDeviceEnd() override {
        delete clouds;
        delete sky;
        delete scene;
        clouds = nullptr;
        sky = nullptr;
        scene = nullptr;
        dataFolder.reset(); // its text lives on the library heap
    }

    // Sun and moon fixed for an observer on the equator at longitude 0, the sun due north (the
    // horizontal frame's x axis) at the given elevation and the moon straight below.
    void PlaceSun(double elevationDegrees) {
        SFixedSky fixed = {};
        fixed.geo = {0, 0, 0};
        fixed.sunAngleBelowHorizon = float(-elevationDegrees * kSimSkyDrawPi / 180);
        fixed.sunAzimuth = 0;
        fixed.moonAngleBelowHorizon = float(kSimSkyDrawPi / 2);
        scene->SetSkyFixed(true);
        scene->SetFixedSky(&fixed);
        scene->PlaceSunAndMoon();
    }

    // 2 m above the sea at the observer, looking north and 25 degrees up: the picture's lower edge
    // lies 2 degrees above the horizon. The horizontal frame there:
    // x north (global +z), y (global -y), z up (global +x).
    void PlaceCamera() {
        const double t = 25 * kSimSkyDrawPi / 180, r = kSimEarthRadius + 2;
        const SDouble3 north = {0, 0, 1}, left = {0, -1, 0}, up = {1, 0, 0};
        SDouble4x4 m{};
        for (int k = 0; k < 3; ++k) {
            const double n[3] = {north.x, north.y, north.z}, l[3] = {left.x, left.y, left.z}, u[3] = {up.x, up.y, up.z};
            m.m[0][k] = std::cos(t) * n[k] + std::sin(t) * u[k];
            m.m[1][k] = l[k];
            m.m[2][k] = -std::sin(t) * n[k] + std::cos(t) * u[k];
        }
        m.m[3][0] = r;
        m.m[3][3] = 1;
        camera.SetMatrix(m);
    }

    SViewDrawContext Context() {
        SViewDrawContext c = {};
        c.camera = &camera;
        c.lightDirection = {-1, 0, 0};
        c.farDistance = 10000;
        return c;
    }

    static SFloat3 UnitOf(const SDouble3& p) {
        const SFloat3 f = {float(p.x), float(p.y), float(p.z)};
        const float l = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
        return {f.x / l, f.y / l, f.z / l};
    }

    TempFolder folder;
    std::optional<StrW> dataFolder;
    EffectManager manager;
    CSimSceneImpl* scene = nullptr;
    CSimSkyDome* sky = nullptr;
    CSimClouds* clouds = nullptr;
    FakeCamera camera;
};

std::array<double, 3> Mean(const std::vector<uint32_t>& pixels, size_t first, size_t count) {
    std::array<double, 3> m = {0, 0, 0};
    for (size_t i = first; i < first + count; ++i) {
        m[0] += (pixels[i] >> 16) & 255;
        m[1] += (pixels[i] >> 8) & 255;
        m[2] += pixels[i] & 255;
    }
    for (double& v : m)
        v /= double(count);
    return m;
}

TEST_F(SkyDrawTest, TheGridsLiveInTheDeviceBuffers) {
    sky = new CSimSkyDome(&manager, scene);
    clouds = new CSimClouds(&manager, scene, &*dataFolder);
    ASSERT_NE(sky->vertexBuffer, nullptr);
    ASSERT_NE(sky->indexBuffer, nullptr);
    EXPECT_EQ(sky->vertexBuffer->count, 1734u);
    EXPECT_EQ(sky->vertexBuffer->elementSize, 8u);
    EXPECT_EQ(sky->indexBuffer->count, 9900u);
    EXPECT_EQ(sky->indexBuffer->format, D3DFMT_INDEX16);
    std::vector<float> grid(2 * CSimSkyDome::kVertexCount);
    std::vector<uint16_t> indices(CSimSkyDome::kIndexCount);
    CSimSkyDome::BuildGrid(grid.data(), indices.data());
    const void* stored = sky->vertexBuffer->buffer->Lock(0, 0, 0);
    EXPECT_EQ(std::memcmp(stored, grid.data(), grid.size() * sizeof(float)), 0);
    sky->vertexBuffer->buffer->Unlock();
    stored = sky->indexBuffer->buffer->Lock(0, 0, 0);
    EXPECT_EQ(std::memcmp(stored, indices.data(), indices.size() * 2), 0);
    sky->indexBuffer->buffer->Unlock();

    // The clouds' own copy of the same grid: equal indices, positions within a float's rounding.
    ASSERT_NE(clouds->vertexBuffer, nullptr);
    EXPECT_EQ(clouds->vertexBuffer->elementSize, 8u);
    EXPECT_EQ(clouds->indexBuffer->count, 9900u);
    const auto* cloudGrid = static_cast<const float*>(clouds->vertexBuffer->buffer->Lock(0, 0, 0));
    for (size_t i = 0; i < grid.size(); ++i)
        ASSERT_NEAR(cloudGrid[i], grid[i], 1e-6) << i;
    clouds->vertexBuffer->buffer->Unlock();
    stored = clouds->indexBuffer->buffer->Lock(0, 0, 0);
    EXPECT_EQ(std::memcmp(stored, indices.data(), indices.size() * 2), 0);
    clouds->indexBuffer->buffer->Unlock();

    // Both give their buffers back to the device's buffer manager.
    const int32_t before = device->bufferManager->buffers.count;
    delete sky;
    delete clouds;
    sky = nullptr;
    clouds = nullptr;
    EXPECT_EQ(device->bufferManager->buffers.count, before - 4);
}

TEST_F(SkyDrawTest, WithoutADeviceTheyAreModelsThatDrawNothing) {
    EffectManager none;
    CSimSkyDome model(&none, scene);
    CSimClouds layers(&none, scene, &*dataFolder);
    EXPECT_EQ(model.vertexBuffer, nullptr);
    EXPECT_EQ(layers.effect, nullptr);
    const SCloudLayerSettings settings[2] = {{{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0.5f, 2000, 0.9f, u"Cloud.dds"},
                                             {{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0, 0, 0.9f, u"Cloud.dds"}};
    layers.Generate(settings);
    ASSERT_EQ(layers.layers.count, 1);
    EXPECT_EQ(layers.layers.items[0]->texture, nullptr);
    const SViewDrawContext context = Context();
    d3d9::CallLogEnable(true);
    model.Render(&context);
    layers.Render(&context);
    d3d9::CallLogEnable(false);
    EXPECT_TRUE(d3d9::CallLogTake().empty());
}

// One indexed draw of 3300 triangles, with the camera's matrix and position, the device camera's
// inverse projection and the directions of the scene's moon and sun: the same pixels as the effect
// given those values directly. Day: a blue zenith; dusk: a redder sky; night: nearly black.
TEST_F(SkyDrawTest, TheSkyDrawsTheScenesSunAndMoonThroughTheCamera) {
    sky = new CSimSkyDome(&manager, scene);
    PlaceCamera();
    const SViewDrawContext context = Context();
    const char* images = std::getenv("KORVANEL_Q3D_IMAGES");
    if (images)
        std::filesystem::create_directories(images);
    const double elevations[3] = {30, 3, -10};
    std::array<double, 3> means[3], top[3];
    for (int k = 0; k < 3; ++k) {
        PlaceSun(elevations[k]);
        std::vector<std::string> log;
        const std::vector<uint32_t> pixels = Frame(0xFF000000, [&] {
            d3d9::CallLogEnable(true, true);
            sky->Render(&context);
            d3d9::CallLogEnable(false);
            log = d3d9::CallLogTake();
        });
        EXPECT_EQ(Count(log, "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, 3300)"), 1);
        EXPECT_EQ(Count(log, "IDirect3DDevice9::SetIndices"), 1);
        EXPECT_EQ(Count(log, "IDirect3DDevice9::SetStreamSource"), 1);
        const SDouble4x4& m = *camera.GetMatrix();
        const SFloat3 c = {float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])};
        const std::vector<uint32_t> expected = Frame(0xFF000000, [&] {
            device->SetIndices(sky->indexBuffer);
            device->SetStreamSource(sky->vertexBuffer, 0);
            sky->effect->Render(m, camera.device.projectionInv, c, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z),
                                UnitOf(scene->GetMoon()->position), UnitOf(scene->GetSunPosition()), 1.0f, 20.0f,
                                0.0035f, 0.0045f, 0.001f, 0.001f, -0.9f, -0.995f, 4.0f, 1734, 3300);
        });
        EXPECT_EQ(pixels, expected) << "sun at " << elevations[k];
        if (images)
            SavePng(std::string(images) + "/sky_dome_sun_" + std::to_string(int(elevations[k])) + ".png",
                    pixels, kSimSkyDrawSize, kSimSkyDrawSize);
        means[k] = Mean(pixels, 0, pixels.size());
        top[k] = Mean(pixels, 0, kSimSkyDrawSize * 16);
    }
    EXPECT_GT(top[0][2], top[0][1]);
    EXPECT_GT(top[0][1], top[0][0]);
    EXPECT_GT(top[0][2], 100);
    EXPECT_GT(means[1][0] / means[1][2], means[0][0] / means[0][2]);
    EXPECT_LT(means[2][0] + means[2][1] + means[2][2], 0.25 * (means[0][0] + means[0][1] + means[0][2]));
}

// Layers from the data folder's texture; the grid goes to the device once and the layers draw from
// the last (highest) to the first, so the lowest layer's values are the effect's last ones.
TEST_F(SkyDrawTest, CloudsDrawTheirLayersFromTheHighest) {
    clouds = new CSimClouds(&manager, scene, &*dataFolder);
    PlaceCamera();
    const SViewDrawContext context = Context();
    const SCloudLayerSettings settings[2] = {{{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0.6f, 3000, 0.9f, u"Cloud.dds"},
                                             {{1, 1, 0.9f}, {0.4f, 0.4f, 0.4f}, 0.8f, 1500, 0.95f, u"Cloud.dds"}};
    std::vector<std::string> log;
    Frame(0xFF000000, [&] {
        d3d9::CallLogEnable(true, true);
        clouds->Render(&context);
        d3d9::CallLogEnable(false);
        log = d3d9::CallLogTake();
    });
    EXPECT_EQ(Count(log, "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, 3300)"), 0) << "no layers, no draws";
    EXPECT_EQ(Count(log, "IDirect3DDevice9::SetIndices"), 0);

    clouds->SetRandomState(7);
    clouds->Generate(settings);
    ASSERT_EQ(clouds->layers.count, 2);
    for (CSimCloudLayer* layer : {clouds->layers.items[0], clouds->layers.items[1]}) {
        ASSERT_NE(layer->texture, nullptr);
        const SSimStep step = {};
        layer->Update(&step, &camera);
    }
    clouds->effect->SetFrameParams({0.5f, 0.5f, 0.5f}, {0.4f, 0.4f, 0.5f}, 10000, {0.6f, 0.7f, 0.8f});
    const std::vector<uint32_t> pixels = Frame(0xFF000000, [&] {
        d3d9::CallLogEnable(true, true);
        clouds->Render(&context);
        d3d9::CallLogEnable(false);
        log = d3d9::CallLogTake();
    });
    EXPECT_EQ(Count(log, "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, 3300)"), 2);
    EXPECT_EQ(Count(log, "IDirect3DDevice9::SetIndices"), 1);
    EXPECT_EQ(Count(log, "IDirect3DDevice9::SetStreamSource"), 1);
    EXPECT_NE(Mean(pixels, 0, pixels.size())[0], 0.0) << "the clouds cover the picture's top";

    ID3DXEffect* e = clouds->effect->Effect();
    const CSimCloudLayer* lowest = clouds->layers.items[0];
    float height = 0, size = 0, cover = 0, offset[2] = {}, position[3] = {}, light[3] = {};
    e->GetValue(clouds->effect->cloudHeight, &height, 4);
    e->GetValue(clouds->effect->cloudCover, &cover, 4);
    e->GetValue(clouds->effect->textureSize, &size, 4);
    e->GetValue(clouds->effect->textureCloudOffset, offset, 8);
    e->GetValue(clouds->effect->cameraPosGlb, position, 12);
    e->GetValue(clouds->effect->dirFromLightGlb, light, 12);
    EXPECT_EQ(height, 1500.0f);
    EXPECT_EQ(cover, 0.8f);
    EXPECT_EQ(size, 20000.0f);
    EXPECT_EQ(offset[0], lowest->offset[0]);
    EXPECT_EQ(offset[1], lowest->offset[1]);
    EXPECT_EQ(position[0], float(kSimEarthRadius + 2));
    EXPECT_EQ(light[0], -1.0f);
    float glbToHor[16] = {};
    e->GetValue(clouds->effect->matrixGlbToHor, glbToHor, 64);
    EXPECT_NEAR(glbToHor[14], lowest->glbToHor.m[3][2], 1.0) << "the lowest layer's frame";
}

// The step reads the scene's wind (10 m/s towards north): v grows by 10 x 0.05 / 20000 on the first
// step, which has no camera travel; then 100 m of camera travel along the layer's x axis moves u.
TEST_F(SkyDrawTest, ALayerDriftsWithTheScenesWindAndStaysOverTheGround) {
    clouds = new CSimClouds(&manager, scene, &*dataFolder);
    const SCloudLayerSettings settings[2] = {{{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0.6f, 2000, 0.9f, u"Cloud.dds"},
                                             {{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0, 0, 0.9f, u"Cloud.dds"}};
    clouds->SetRandomState(3);
    clouds->Generate(settings);
    ASSERT_EQ(clouds->layers.count, 1);
    CSimCloudLayer* layer = clouds->layers.items[0];
    PlaceCamera();
    SSimStep step = {};
    step.dt = 0.05f;
    const float u = layer->offset[0], v = layer->offset[1];
    layer->Update(&step, &camera);
    EXPECT_NEAR(layer->offset[1] - v, 0.000025f, 2e-7);
    EXPECT_NEAR(layer->offset[0], u, 2e-7);
    // Straight along the layer frame's x axis, measured on the camera's own sphere.
    SDouble4x4 m = *camera.GetMatrix();
    const double k = (kSimEarthRadius + 2) / (kSimEarthRadius + 2000);
    for (int c = 0; c < 3; ++c)
        m.m[3][c] += 100 * k * layer->horToGlb.m[0][c];
    camera.SetMatrix(m);
    step.dt = 0;
    const float before = layer->offset[0];
    layer->Update(&step, &camera);
    EXPECT_NEAR(layer->offset[0] - before, 0.005f, 2e-6);
}

// A missing texture file leaves the layer without texture; the layer is then not drawn.
TEST_F(SkyDrawTest, ALayerWithoutItsTextureFileIsNotDrawn) {
    clouds = new CSimClouds(&manager, scene, &*dataFolder);
    PlaceCamera();
    const SViewDrawContext context = Context();
    const SCloudLayerSettings settings[2] = {{{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0.6f, 3000, 0.9f, u"Missing.dds"},
                                             {{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0.6f, 1000, 0.9f, u"Cloud.dds"}};
    clouds->Generate(settings);
    ASSERT_EQ(clouds->layers.count, 2);
    EXPECT_EQ(clouds->layers.items[1]->texture, nullptr);
    std::vector<std::string> log;
    Frame(0xFF000000, [&] {
        d3d9::CallLogEnable(true, true);
        clouds->Render(&context);
        d3d9::CallLogEnable(false);
        log = d3d9::CallLogTake();
    });
    EXPECT_EQ(Count(log, "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, 3300)"), 1);
}

// The moon straight ahead, the sun behind the camera: one indexed draw of the sphere, 9000 m out
// (0.9 of the far distance) with the scale of its true size there, a full lit disc in the picture's
// middle (its far side, drawn without depth, must not cover it) and nothing at its edge. A data folder without "Moon.dds" gives a moon that draws nothing.
TEST_F(SkyDrawTest, TheMoonDrawsAtNineTenthsOfTheFarDistance) {
    PlaceCamera();
    camera.device.fieldOfView = 0.02f; // the moon's half degree fills half the picture
    camera.device.UpdateProjection();
    SFixedSky fixed = {};
    fixed.moonAngleBelowHorizon = float(-25 * kSimSkyDrawPi / 180);
    fixed.moonAzimuth = 0;
    fixed.sunAngleBelowHorizon = float(25 * kSimSkyDrawPi / 180); // straight behind the camera: a full moon
    fixed.sunAzimuth = float(kSimSkyDrawPi);
    scene->SetSkyFixed(true);
    scene->SetFixedSky(&fixed);
    scene->PlaceSunAndMoon();
    CSimMoon* moon = scene->GetMoon();
    ASSERT_NE(moon->GetTexture(), nullptr);
    ASSERT_NE(moon->GetEffect(), nullptr);
    const SViewDrawContext context = Context();
    std::vector<std::string> log;
    const std::vector<uint32_t> pixels = Frame(0xFF000000, [&] {
        d3d9::CallLogEnable(true, true);
        moon->Render(&context, {1.0f, 1.0f, 0.95f});
        d3d9::CallLogEnable(false);
        log = d3d9::CallLogTake();
    });
    const std::string draw = "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, " +
                             std::to_string(moon->GetIndexCount() / 3) + ")";
    EXPECT_EQ(Count(log, draw), 1);
    float radius = 0;
    moon->GetEffect()->Effect()->GetValue(moon->GetEffect()->radiusMoon, &radius, 4);
    const SDouble3 p = moon->position, c = {kSimEarthRadius + 2, 0, 0};
    const double distance = std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + (p.z - c.z) * (p.z - c.z));
    EXPECT_NEAR(radius, 2 * 1.03 * kMoonRadius * 9000 / distance, 1e-3);
    const uint32_t middle = pixels[size_t(kSimSkyDrawSize / 2) * kSimSkyDrawSize + kSimSkyDrawSize / 2];
    EXPECT_GT((middle >> 16) & 255, 200u) << "the lit side faces the camera";
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(pixels[size_t(kSimSkyDrawSize / 2) * kSimSkyDrawSize + 4] & 0xFFFFFF, 0u);

    TempFolder empty;
    const StrW emptyFolder = empty.W("");
    CSimMoon bare(&manager, scene, &emptyFolder);
    EXPECT_EQ(bare.GetTexture(), nullptr);
    d3d9::CallLogEnable(true);
    bare.Render(&context, {1.0f, 1.0f, 0.95f});
    d3d9::CallLogEnable(false);
    EXPECT_TRUE(d3d9::CallLogTake().empty());
}

} // namespace
