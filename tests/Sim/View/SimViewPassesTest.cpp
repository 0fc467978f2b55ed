// The view's frame as the device sees it: the passes in their order read from the call log (water on
// and off, each missing map), the render hook's passes and the camera refusal inside it, the clip
// planes, the clip meshes' drawn marks, and the frame's light, fogs and sky strip.
#include "Sim/View/ViewPassFixture.h"

#include "Sim/Sea/SimClipMesh.h"
#include "Sim/Sky/SimMoon.h"
#include "Sim/Sky/SimSkyDome.h"
#include "Sim/View/SimViewLight.h"

#include "Q3D/Q3DTextures.h"
#include "platform/WindowServices.h"
#include "platform/d3d9/D3D9Control.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using viewpass::ViewPassTest;
using Strings = std::vector<std::string>;

// The frame's calls with their arguments.
Strings LoggedFrame(const std::function<void()>& frame) {
    d3d9::CallLogTake();
    d3d9::CallLogEnable(true, true);
    frame();
    d3d9::CallLogEnable(false);
    return d3d9::CallLogTake();
}

std::string SurfaceKey(CQ3DSurface* surface) {
    D3DSURFACE_DESC desc = {};
    surface->surface->Get()->GetDesc(&desc);
    return std::to_string(desc.Width) + "x" + std::to_string(desc.Height) + ", " + std::to_string(uint32_t(desc.Format));
}

int Count(const Strings& log, const std::string& prefix) {
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class SimViewPassesTest : public ViewPassTest {
protected:
    // The view's render targets a logged frame set, in order, named by what they are (the reflection
    // and refraction maps look alike; their places tell them apart). The window's back buffer is left
    // out.
    Strings Passes(const Strings& log) const {
        std::vector<std::pair<std::string, std::string>> names;
        if (view->targets.reflectionMap)
            names.push_back({SurfaceKey(view->targets.reflectionMap->GetSurface()), "map"});
        if (view->targets.waterDistanceMap)
            names.push_back({SurfaceKey(view->targets.waterDistanceMap->GetSurface()), "distance"});
        names.push_back({SurfaceKey(view->targets.sceneTarget), "scene"});
        Strings out;
        const std::string prefix = "IDirect3DDevice9::SetRenderTarget(0, ";
        for (const std::string& line : log) {
            if (line.rfind(prefix, 0) != 0)
                continue;
            const std::string key = line.substr(prefix.size(), line.size() - prefix.size() - 1);
            for (const auto& n : names)
                if (n.first == key)
                    out.push_back(n.second);
        }
        return out;
    }
    // A frame whose every render target shows in the log: the device's cache forgets the target the
    // last frame ended with.
    Strings LoggedPasses() {
        manager->GetDevice()->renderTarget = nullptr;
        return Passes(LoggedFrame([&] { Frame(); }));
    }
    // The window's size differs from every map's, so the scene target is told apart.
    void Make(const std::function<void(d3d9::AdapterDesc&)>& shape = {}, float mapSizeFactor = 0.5f) {
        MakeDevice(64, 48, shape);
        MakeScene(Render(mapSizeFactor));
        AddCamera(10, -0.3f);
        Frame();
    }
};

TEST_F(SimViewPassesTest, PassOrderWithWaterOnAndOff) {
    Make();
    EXPECT_EQ(LoggedPasses(), (Strings{"map", "distance", "distance", "map", "scene"}));
    view->SetWaterVisible(false);
    EXPECT_EQ(LoggedPasses(), (Strings{"scene"}));
}

TEST_F(SimViewPassesTest, PassOrderWithoutDistanceMaps) {
    Make([](d3d9::AdapterDesc& a) {
        for (D3DFORMAT f : {D3DFMT_R32F, D3DFMT_R16F, D3DFMT_G16R16F})
            std::erase(a.renderTargetFormats, f);
    });
    ASSERT_EQ(view->targets.waterDistanceMap, nullptr);
    EXPECT_EQ(LoggedPasses(), (Strings{"map", "map", "scene"}));
}

TEST_F(SimViewPassesTest, PassOrderWithoutMaps) {
    Make({}, 0.0f); // no reduced size: only the main pass, which still draws the water
    ASSERT_EQ(view->targets.reflectionMap, nullptr);
    EXPECT_EQ(LoggedPasses(), (Strings{"scene"}));
}

// The reflection and refraction passes each set clip plane 0 and switch it off again; the frame ends
// with no clip plane enabled and no depth-stencil surface bound.
TEST_F(SimViewPassesTest, ClipPlanesAreSetAndSwitchedOff) {
    Make();
    const Strings log = LoggedFrame([&] { Frame(); });
    EXPECT_GE(Count(log, "IDirect3DDevice9::SetClipPlane"), 2);
    const std::string enable = "IDirect3DDevice9::SetRenderState(" + std::to_string(int(D3DRS_CLIPPLANEENABLE)) + ", ";
    std::string last;
    for (const std::string& line : log)
        if (line.rfind(enable, 0) == 0)
            last = line;
    EXPECT_EQ(last, enable + "0)");
    uint32_t enabled = 1;
    manager->GetDevice()->Direct3DDevice()->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 0u);
}

struct HookRecord {
    CSimViewImpl* view = nullptr;
    CSimCameraImpl* other = nullptr;
    SMeshBuffers* clipMesh = nullptr;
    Strings refusals;
    std::vector<bool> drawnMarks;
    int calls = 0;
};

void RecordingHook(void* context) {
    auto* r = static_cast<HookRecord*>(context);
    ++r->calls;
    if (r->clipMesh)
        r->drawnMarks.push_back(r->clipMesh->drawn);
    const std::u16string message = ThrownMessage([&] { r->view->SetCamera(r->other); });
    r->refusals.emplace_back(message.begin(), message.end());
}

TEST_F(SimViewPassesTest, RenderHookRunsInThreePassesAndRefusesCameraChanges) {
    Make();
    auto* other = ObjectCreate<CSimCameraImpl>(ObjectCreate<CSimGlobalTracker>(manager->GetControllerManager()));
    view->AddCamera(other);
    CSimCamera* current = view->camera;
    int32_t error = 0;
    SMeshBuffers clipMesh(StrW(u"no such file.mesh"), manager->GetDevice(), nullptr, &error);
    scene->GetClipMeshes().Append(&clipMesh);
    clipMesh.drawn = true;
    HookRecord record;
    record.view = view;
    record.other = other;
    record.clipMesh = &clipMesh;
    view->SetRenderCallback(RecordingHook, &record);
    Frame();
    EXPECT_EQ(record.calls, 3) << "reflection, refraction and main pass";
    for (const std::string& refusal : record.refusals)
        EXPECT_EQ(refusal, "It is not allowed to set the camera between updating of camera's and end of rendering "
                           "of current frame.");
    EXPECT_EQ(view->camera, current);
    // Every pass clears the marks before it draws; only the main pass draws clip meshes, after its hook.
    EXPECT_EQ(record.drawnMarks, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(clipMesh.drawn);
    // Once the frame is done the camera may change.
    view->SetCamera(other);
    EXPECT_EQ(view->camera, other);
    scene->GetClipMeshes().Remove(&clipMesh);

    view->SetWaterVisible(false);
    record.calls = 0;
    record.clipMesh = nullptr;
    record.other = static_cast<CSimCameraImpl*>(current);
    Frame();
    EXPECT_EQ(record.calls, 1) << "main pass only";
}

// A hook that throws leaves the frame with the camera unmirrored and free to change.
TEST_F(SimViewPassesTest, AThrowingHookLeavesTheCameraUnmirrored) {
    Make();
    view->SetRenderCallback([](void*) { throw CException(u"host failure"); }, nullptr);
    SSimStep s = {};
    s.dt = 0.02f;
    s.dtInverse = 50;
    view->Update(&s);
    EXPECT_EQ(ThrownMessage([&] { view->Render(); }), u"host failure");
    auto* camera = static_cast<CSimCameraImpl*>(view->camera);
    EXPECT_FALSE(camera->mirrored);
    EXPECT_TRUE(view->renderingFinished);
    EXPECT_EQ(view->nearWaterState, kWaterAbove) << "the mirrored states are swapped back";
    view->SetRenderCallback(nullptr, nullptr);
}

// The frame's light reaches the draw context, the fogs and the sky strip: a camera 10 m up has the
// above-water fog; the strip holds what the light's functions give for the same frame.
TEST_F(SimViewPassesTest, FrameLightFogsAndSkyStrip) {
    Make();
    Frame();
    EXPECT_EQ(view->drawContext.camera, view->camera);
    EXPECT_EQ(view->drawContext.farDistance, view->frameFarDistance);
    EXPECT_EQ(view->activeFog, &view->aboveWaterFog);
    SViewLightInput in = {};
    in.camera = view->camera;
    in.sunPosition = scene->GetSunPosition();
    in.moonPosition = scene->GetMoon() ? scene->GetMoon()->position : SDouble3{0, 0, 0};
    in.cameraFrame = view->cameraFrame;
    in.cameraFrameInverse = view->cameraFrameInverse;
    in.specularFactor = view->GetSpecularFactor();
    in.waterColour = {0.17f, 0.27f, 0.27f}; // open sea
    in.farDistance = view->frameFarDistance;
    SViewFrameLight light;
    ComputeViewFrameLight(in, light);
    EXPECT_EQ(view->underWaterFog.colour.y, light.litWaterColour.y);
    EXPECT_EQ(view->drawContext.diffuseColour.x, light.context.diffuseColour.x);
    uint32_t expected[kSkyStripWidth];
    ComputeSkyStrip(*view->skyDome, view->cameraFrame, ViewHorizontalForward(*view->camera->GetMatrix(), view->cameraFrameInverse),
                    light.moonLight, light.sunLight, expected);
    auto* strip = static_cast<IDirect3DTexture9*>(view->skyStrip->GetBaseTexture());
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(strip->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t got[kSkyStripWidth];
    std::memcpy(got, locked.pBits, sizeof got);
    strip->UnlockRect(0);
    for (int i = 0; i < kSkyStripWidth; ++i)
        EXPECT_EQ(got[i], expected[i]) << "texel " << i;
    EXPECT_NE(got[0], got[kSkyStripWidth - 1]) << "the horizon and the zenith differ";
}

// Under water the under-water fog is active and the main pass clears to the lit water colour.
TEST_F(SimViewPassesTest, UnderWaterTheWaterFogIsActive) {
    MakeDevice(64, 48);
    MakeScene();
    AddCamera(-6, 0.2f);
    Frame();
    Frame();
    EXPECT_EQ(view->nearWaterState, kWaterBelow);
    EXPECT_EQ(view->activeFog, &view->underWaterFog);
}

// A lost device with a view on water used to stay lost: its reset was refused while the scene target
// was still the device's render target, the wave field's effect held the maps and the sky strip, and
// the lit effects held the surface distance map.
TEST_F(SimViewPassesTest, AViewOnWaterComesBackAfterALostDevice) {
    Make();
    const CSimViewTargets& t = view->targets;
    ASSERT_NE(t.surfaceDistanceMap, nullptr);
    const std::vector<uint32_t> before = platform::WindowShownImage(handle).pixels;
    CQ3DDevice* device = manager->GetDevice();
    d3d9::SetDeviceLost(device->Direct3DDevice(), true);
    Frame(); // its present finds the device lost
    ASSERT_TRUE(device->IsLost());
    EXPECT_EQ(t.sceneTarget, nullptr);
    EXPECT_EQ(t.reflectionMap, nullptr);
    Frame(); // resets the device and draws
    ASSERT_FALSE(device->IsLost());
    ASSERT_NE(t.sceneTarget, nullptr);
    EXPECT_EQ(SurfaceKey(t.sceneTarget).rfind("64x48, ", 0), 0u) << SurfaceKey(t.sceneTarget);
    for (CQ3DTexture* map : {t.reflectionMap, t.refractionMap, t.waterDistanceMap, t.surfaceDistanceMap}) {
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetWidth(), 32u);
        EXPECT_EQ(map->GetHeight(), 24u);
    }
    EXPECT_EQ(Passes(LoggedFrame([&] {
                  device->renderTarget = nullptr;
                  Frame();
              })),
              (Strings{"map", "distance", "distance", "map", "scene"}));
    EXPECT_EQ(platform::WindowShownImage(handle).pixels, before) << "the same picture as before the loss";
    // and a second loss comes back as well
    d3d9::SetDeviceLost(device->Direct3DDevice(), true);
    Frame();
    Frame();
    EXPECT_FALSE(device->IsLost());
}
} // namespace
