// A manager over a 3D root: it makes the device, the mesh cache and the scenes' shared effects, and
// gives the device back to the root when it dies.
#include "SceneSupport.h"

#include "Sim/Scene/SimSceneParts.h"
#include "Sim/Sky/SimMoon.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"
#include "support/FakeWindows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Builds a manager on a real Q3D root over one software adapter and a fake window, and checks what
// exists only with a device: the mesh manager, the design tools, the scene effects and the moon's
// buffers. The fixture sets up the adapter, the window and the root, in that order, and takes them
// down in reverse. The test itself deletes the scene, then the manager, before TearDown destroys
// the root.
class SimManagerDeviceTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        // The adapter description must be in place before Q3DCreate, so that the root is made over
        // the software adapter and not over whatever the machine has.
        d3d9::ResetSystemDesc();
        d3d9::SetSystemDesc({{d3d9::SoftwareAdapterDesc()}});
        windows = std::make_unique<FakeWindows>();
        StrW text, key;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
    }
    void TearDown() override {
        ObjectDestroy(root);
        windows.reset();
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }
    std::unique_ptr<FakeWindows> windows;
    CQ3D* root = nullptr;
};

TEST_F(SimManagerDeviceTest, DeviceMeshCacheAndEffectsComeWithTheRoot) {
    ASSERT_NE(root, nullptr);
    HWND window = windows->Add(64, 64);
    SWindowDesc desc = {window, 1};
    SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
    StrW cacheFolder;
    // The fault is armed only around the manager's constructor, so the manager stays without a
    // sound device while its graphics side is built normally.
    d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
    auto* manager = new CSimManagerImpl(window, root, root->GetSupportedAdapter(0)->GetHead(0), &settings, &desc,
                                        &cacheFolder, nullptr);
    d3d9::FaultClear();
    ASSERT_NE(manager->GetDevice(), nullptr);
    EXPECT_NE(manager->GetMeshManager(), nullptr);
    EXPECT_NE(manager->GetDesignTools(), nullptr);
    SRenderSettings render = DefaultRenderSettings();
    SWaveSettings waves = StillWater();
    SWeatherSetting weather = {0, 0};
    SWindSetting wind = {5, 0, {}};
    auto* scene = new CSimSceneImpl(manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
    EXPECT_NE(scene->GetMeshEffect(), nullptr);
    EXPECT_NE(scene->GetMeshBlendedEffect(), nullptr);
    EXPECT_NE(scene->GetTreesEffect(), nullptr);
    SSceneEffects all;
    // This is a second set of effects beside the scene's own. SceneEffectsDelete has to release it
    // while the manager still has its device.
    SceneEffectsCreate(manager, 0, all);
    const void* made[] = {all.figures, all.flag,   all.gennaker,  all.jib,   all.mast,  all.mainsail,
                          all.mesh,    all.meshBlended, all.rope, all.spinnaker, all.spray, all.trees,
                          all.waveFieldClipMesh};
    for (const void* effect : made)
        EXPECT_NE(effect, nullptr) << "all thirteen effects exist with a device";
    SceneEffectsDelete(all);
    CSimMoon* moon = scene->GetMoon();
    ASSERT_NE(moon->GetVertexBuffer(), nullptr);
    ASSERT_NE(moon->GetIndexBuffer(), nullptr);
    // The device's copy of the sphere is the moon's own.
    const void* stored = moon->GetVertexBuffer()->buffer->Lock(0, 0, 0);
    // The comparison is byte for byte over the vertex count times the vertex size, so a wrong
    // count, layout or upload shows.
    EXPECT_EQ(std::memcmp(stored, moon->Vertices(), size_t(moon->GetVertexCount()) * sizeof(SMoonVertex)), 0);
    moon->GetVertexBuffer()->buffer->Unlock();
    SFrameTime frame = FrameOf(0.02f);
    scene->Start(&frame);
    // No expectation follows: the start, step and stop with a device pass by running to the end.
    scene->Update(&frame);
    scene->Stop();
    delete scene;
    delete manager; // the device goes back to the root, which must outlive the manager
}

} // namespace
