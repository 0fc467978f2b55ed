// The spray as the scene makes it and the view draws it: its sound on the hull, a wave file that
// cannot be read, the sound's volume and pitch handed on, and the main pass's draw.
#include "Sim/Sea/SimSpray.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DTextures.h"
#include "Q3D/Q3DWindow.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Scene/SimManager.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Scene/SimSound.h"
#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Sea/SeaFixtures.h"
#include "fx/FXSky.h"
#include "korvanel/Sim.hpp"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/dsound/DSoundTypes.h"
#include "support/ChildWithin.h"
#include "support/ScopedEnv.h"
#include "support/SilentWave.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const float kSimSprayViewCorners[3][2] = {{0.1f, 0}, {-0.05f, 0.08f}, {-0.05f, -0.08f}};

// A manager with a sound device and a scene over it, its sounds in `folder`.
struct SprayWorld {
    // The manager comes first because both the scene and the hull frame are made over it. The 300
    // in the render settings is the capacity that a spray made by this scene must show later.
    explicit SprayWorld(const TempFolder& folder) {
        manager = new CSimManagerImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        SRenderSettings render = {};
        render.sprayCapacity = 300;
        SWaveSettings waves = {};
        SWeatherSetting weather = {0, 0.0f};
        SWindSetting wind = {0.0f, 0.0f, {}};
        const StrW sounds = folder.W("sounds/"), data = folder.W("data/");
        scene = new CSimSceneImpl(manager, nullptr, &sounds, &data, &render, &waves, &weather, &wind);
        hull = new CSimFrame(GUID{}, manager, 0);
    }
    // Reverse order of making: the hull and the scene hold the manager, so it goes last.
    ~SprayWorld() {
        delete hull;
        delete scene;
        delete manager;
    }
    CSimManagerImpl* manager;
    CSimSceneImpl* scene;
    CSimFrame* hull;
};

// The sound tests run in a child whose sound device is OpenAL's null output.
class SimSprayView : public StartedLibrary {
protected:
    // Runs the body in a child process and returns its verdict. A failed EXPECT is recorded only
    // in the child's copy of the test state, so HasFailure is folded into the returned bool;
    // otherwise the parent would pass in spite of it.
    bool WithSound(const std::function<bool(const TempFolder&)>& body) {
        TempFolder folder;
        folder.MakeFolder("sounds");
        folder.Write("alsoft.conf", "[general]\ndrivers = null\n");
        return InChildWithin(60, [&] {
            // Must be set before the body builds its SprayWorld, since OpenAL Soft reads this
            // setting when it starts up. The null driver lets the sound code run on a machine
            // without a sound card.
            ScopedEnv setting("ALSOFT_CONF", folder.Path("alsoft.conf"));
            return body(folder) && !testing::Test::HasFailure();
        });
    }
};

TEST_F(SimSprayView, SceneMakesASprayWithASilentLoopedSoundOnTheHull) {
    EXPECT_TRUE(WithSound([](const TempFolder& folder) {
        folder.Write("sounds/Spray.wav", SilentWave(400));
        SprayWorld world(folder);
        // Returning false makes the parent's EXPECT_TRUE fail, so a sound device that did not open
        // cannot pass as a tested one.
        if (!world.manager->SoundIsOn())
            return false;
        const StrW texture(u"Spray.dds");
        auto* spray = dynamic_cast<CSimSprayImpl*>(world.scene->CreateSpray(world.hull, &texture));
        if (!spray || world.hull->sounds.count != 1)
            return false;
        EXPECT_EQ(spray->capacity, 300);
        auto* sound = dynamic_cast<CSimSoundImpl*>(world.hull->sounds[0]);
        EXPECT_EQ(spray->sound, sound);
        EXPECT_TRUE(sound->looped);
        EXPECT_EQ(sound->maxBuffers, 1);
        // -10000 is DirectSound's lowest volume, that is silence: the loop already plays, and
        // UpdateSound only has to raise it.
        EXPECT_EQ(sound->volume, -10000);
        EXPECT_TRUE(sound->playRequested);
        EXPECT_FLOAT_EQ(sound->Parameters().flMinDistance, 7.5f);
        EXPECT_TRUE(sound->fileName == folder.W("sounds/Spray.wav"));
        // the targets reach the sound: intensity 0 on a 5 m waterline gives -5000 and 8800 Hz
        spray->waterlineLength = 5;
        // With a step of 1 each update covers 0.9 of the remaining way, so after the first one the
        // volume stands at -5500 and after forty it has settled on -5000.
        for (int i = 0; i < 40; ++i)
            spray->UpdateSound(0, 1);
        EXPECT_EQ(sound->volume, -5000);
        EXPECT_EQ(sound->frequency, 8800u);
        // The scene must let go of the spray before the test deletes it; the hull and the scene
        // are destroyed only afterwards, with the world.
        world.scene->RemoveSpray(spray);
        delete spray;
        return true;
    }));
}

TEST_F(SimSprayView, UnreadableWaveFileThrowsNamingItAndLeavesNoSpray) {
    EXPECT_TRUE(WithSound([](const TempFolder& folder) {
        SprayWorld world(folder);
        if (!world.manager->SoundIsOn())
            return false;
        const StrW texture(u"Spray.dds");
        // No Spray.wav was written into the sounds folder, so creating the spray has to throw. The
        // message is kept and searched piece by piece, which leaves its exact wording free.
        const std::u16string message = ThrownMessage([&] { world.scene->CreateSpray(world.hull, &texture); });
        EXPECT_NE(message.find(u"MvSimSpray"), std::u16string::npos);
        EXPECT_NE(message.find(u"51"), std::u16string::npos);
        // The file that could not be loaded, so that a user knows what to put back.
        EXPECT_NE(message.find(u"Spray.wav"), std::u16string::npos)
            << std::string(message.begin(), message.end());
        return true;
    }));
}

class SimSprayDraw : public seatest::SeaDeviceTest {
protected:
    // The call log is shared by the whole process. It is switched off and emptied here, so that a
    // test stopped halfway leaves nothing for the next one, and before the base class releases the
    // device, so that those calls are not logged.
    void TearDown() override {
        d3d9::CallLogEnable(false);
        d3d9::CallLogTake();
        seatest::SeaDeviceTest::TearDown();
    }
};

class SprayScene : public FakeScene {
public:
    CFXSpray* GetSprayEffect() override { return spray; }
    // Null until the test assigns it, so that the same scene can first be drawn without an effect.
    CFXSpray* spray = nullptr;
};

TEST_F(SimSprayDraw, DrawsItsParticlesWithTheScenesEffect) {
    MakeDevice();
    SprayScene scene;
    CFXSpray effect(device, 0);
    FakeCamera camera;
    effect.SetFrameParams(camera.device.projection, {1, 1, 1}, {1, 1, 1}, 1000, {0.5f, 0.5f, 0.5f});
    CSimWaveEngineImpl engine(nullptr, nullptr);
    scene.waveEngine = &engine;
    // made as the scene makes it, by a manager whose sounds belong to no sound manager
    TempFolder folder;
    meshtest::WriteDds(folder.Path("Spray.dds"), D3DFMT_A8R8G8B8);
    CSimFrame hull(GUID{}, &manager, 0);
    // Declared after the engine, the scene and the hull, so the spray is destroyed before the
    // objects it points to.
    std::unique_ptr<CSimSprayImpl> made(
        CSimSprayImpl::Create(&manager, &scene, &hull, folder.W("Spray.dds"), folder.W("Spray.wav"), 7));
    CSimSprayImpl& spray = *made;
    ASSERT_NE(spray.texture, nullptr);
    ASSERT_EQ(hull.sounds.count, 1);
    EXPECT_EQ(spray.sound, hull.sounds[0]);
    EXPECT_EQ(spray.engine, &engine);
    ASSERT_NE(spray.vertexBuffer, nullptr);
    EXPECT_EQ(spray.vertexBuffer->count, 4000u);
    const SViewDrawContext context = {&camera, {1, 1, 1}, {0, 0, -1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 1000};
    // Renders once and returns how many draw calls had exactly this number of triangles. The whole
    // logged line is compared, so a draw of another size counts as 0. A particle is a pyramid of
    // nine indices, that is 3 triangles.
    auto draws = [&](int32_t triangles) {
        d3d9::CallLogEnable(true, true);
        spray.Render(&context);
        const std::vector<std::string> log = d3d9::CallLogTake();
        d3d9::CallLogEnable(false);
        const std::string draw = "IDirect3DDevice9::DrawIndexedPrimitive(0, 0, " + std::to_string(triangles) + ")";
        return std::count(log.begin(), log.end(), draw);
    };
    const CQ3DWindow* window = device->GetWindow(0);
    device->SetRenderTarget(window->swapChain->backBuffer, nullptr);
    // Direct3D 9 accepts draw calls only between BeginScene and EndScene, and they need the render
    // target bound just before.
    device->Direct3DDevice()->BeginScene();
    spray.EmitParticle({10, 0, 1}, {0, 0, 0.2f}, 3, {0, 0, 1}, 0.2f, kSimSprayViewCorners, true);
    EXPECT_EQ(draws(3), 0) << "no effect in the scene";
    scene.spray = &effect;
    EXPECT_EQ(draws(3), 1);
    spray.EmitParticle({11, 0, 1}, {0, 0, 0.2f}, 3, {0, 0, 1}, 0.2f, kSimSprayViewCorners, true);
    // Both particles go out in a single call of 6 triangles, not in two calls of 3.
    EXPECT_EQ(draws(6), 1);
    const SViewDrawContext noCamera = {nullptr, {}, {}, {}, {}, {}, 1000};
    d3d9::CallLogEnable(true, true);
    spray.Render(&noCamera);
    // Without a camera Render returns before it touches the device: the log holds no call of any
    // kind, not just no draw.
    EXPECT_TRUE(d3d9::CallLogTake().empty());
    // Empties the list by hand, without handing the particles back to the pool; good enough here,
    // as nothing is emitted afterwards. draws(0) also rules out a draw call with no triangles.
    spray.flyingList = {};
    EXPECT_EQ(draws(0) + draws(3) + draws(6), 0) << "nothing out";
    device->Direct3DDevice()->EndScene();
}

} // namespace
