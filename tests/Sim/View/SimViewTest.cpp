// The view and its window on the software device: construction and destruction order, cameras and
// the camera refusal, weather, size, the frame update (near distance, water states, clear colour,
// wind sound) and the water surface's calls.
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SimManager.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/View/SimCamera.h"
#include "Sim/View/SimGlobalTracker.h"
#include "Sim/View/SimView.h"
#include "Sim/View/SimWindow.h"
#include "Sim/View/ViewPassFixture.h"

#include "Q3D/CameraMath.h"
#include "Q3D/Picking.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DWindow.h"
#include "dxwrap/DSWrappers.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/dsound/DSoundTypes.h"
#include "support/FakeWindows.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

using viewpass::kSeaRadius;
using viewpass::SilentWave;

// A water surface that records what the view asks of it.
struct FakeWaveField : CSimWaveField {
    // The newest instance, or null once it is destroyed. The view creates its water surface
    // through a maker, so this is how a test reaches it, and a null here proves that the owner
    // deleted it. It follows one surface at a time.
    static inline FakeWaveField* last = nullptr;
    FakeWaveField() { last = this; }
    ~FakeWaveField() override { last = nullptr; }
    const SDouble4x4* GetGridMatrix() override { return &grid; }
    void SetDetail(int32_t level) override { detail = level; }
    void Prepare(const SViewDrawContext*, int32_t, int32_t, SWaveFieldWindow*) override {}
    void Step(const SSimStep*, const SDouble3& position) override {
        ++steps;
        stepPosition = position;
    }
    void SetWaveParams() override { ++waveParams; }
    void Render(const SViewDrawContext*, CQ3DTexture*, CQ3DTexture*, CQ3DTexture*, CQ3DTexture*, const SViewFog*,
                const SViewFog*, float, float, const SWaveFieldWindow*) override {}
    void RenderSurfaceOnly(const SViewDrawContext*, const SWaveFieldWindow*) override {}
    void DrawClipMesh(SMeshBuffers*, const SViewDrawContext*) override {}
    void Pick(const SSimPickRay*, CQ3DPickedFaceArray*) override { ++picks; }
    bool IsVisible() override { return visible; }

    SDouble4x4 grid = {};
    // Detail starts at -1, a value no test passes in, so a later 3 shows that SetDetail was
    // called.
    int32_t detail = -1, steps = 0, waveParams = 0, picks = 0;
    SDouble3 stepPosition = {0, 0, 0};
    // Starts hidden, so a picking test must switch the surface on itself.
    bool visible = false;
};

// Stands in for the scene maker of the same signature. The caller owns the result: deleting the
// window with its view ends the surface's life.
CSimWaveField* MakeFakeWaveField(CSimScene*, CSimManager*, const StrW*) { return new FakeWaveField(); }

// Builds a manager with one device window on a software adapter, and leaves the rest to the test.
// The order is MakeScene, MakeWindow, AddCamera, because the window needs the scene and the camera
// needs the window's view. A test that deletes the scene or window itself must null the pointer,
// since TearDown deletes both.
class SimViewTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        d3d9::ResetSystemDesc();
        // The adapter must be described before MakeManager, which creates the device from it.
        d3d9::SetSystemDesc({{d3d9::SoftwareAdapterDesc()}});
        viewpass::MakeManager(64, 48, windows, handle, root, manager);
        ASSERT_NE(manager->GetDevice(), nullptr);
        ASSERT_NE(manager->GetSoundManager(), nullptr);
        window = manager->GetDevice()->GetWindow(0);
        // Must be on disk before a window is made: the view loads its wind sound during
        // construction and fails without the file.
        sounds.Write("Wind.wav", SilentWave());
        savedMakers = SimSceneMakers();
        // The makers are global state shared by all tests, hence the saved copy that TearDown puts
        // back. The fake has to be in place before MakeWindow, as the view makes its water surface
        // while it is constructed.
        SimSceneMakers().waveField = MakeFakeWaveField;
    }
    void TearDown() override {
        // Users go before what they use: window, scene, manager, root, and last the fake system
        // windows behind the device. Deleting null does nothing, so tests that never made a window
        // or scene need no special case.
        delete simWindow;
        delete scene;
        SimSceneMakers() = savedMakers;
        delete manager;
        ObjectDestroy(root);
        windows.reset();
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }

    void MakeScene(float windSpeed = 0, SRenderSettings render = Render()) {
        SWaveSettings waves = {};
        waves.waterTemperature = 288.15f;
        SWeatherSetting weather = {0, 0.0f};
        SWindSetting wind = {windSpeed, 0.0f, {}};
        StrW soundsFolder = sounds.W() + u"\\";
        scene = new CSimSceneImpl(manager, nullptr, &soundsFolder, nullptr, &render, &waves, &weather, &wind);
    }
    // The values the tests rely on: a nonzero map factor so that the maps exist, and a water
    // detail of 3 that the first test finds again in the fake surface.
    static SRenderSettings Render() {
        SRenderSettings r = {};
        r.mapSizeFactor = 0.5f;
        r.sprayCapacity = 16;
        r.waterDetailLevel = 3;
        return r;
    }
    void MakeWindow() {
        simWindow = new CSimWindow(window, scene);
        // Borrowed from the window, which deletes it; the pointer is dead once simWindow or the
        // scene is deleted.
        view = simWindow->View();
        ASSERT_NE(view, nullptr);
    }
    // The default field of view is a right angle in radians. Unlike the view's own AddCamera, this
    // helper also makes the camera current, so it must not be called between Update and Render.
    CSimCameraImpl* AddCamera(double h, float pitch = 0, float fieldOfView = 1.5707964f) {
        return viewpass::AddFreeCamera(manager, view, h, pitch, fieldOfView);
    }
    // Keeps dt and its inverse consistent, 0.02 s giving 50. dt must not be 0.
    SSimStep Step(double time, float dt = 0.02f) {
        SSimStep s = {};
        s.time = time;
        s.dt = dt;
        s.dtInverse = 1.0f / dt;
        return s;
    }

    TempFolder sounds;
    std::unique_ptr<FakeWindows> windows;
    HWND handle = nullptr;
    CQ3D* root = nullptr;
    CSimManagerImpl* manager = nullptr;
    CQ3DWindow* window = nullptr;
    CSimSceneImpl* scene = nullptr;
    CSimWindow* simWindow = nullptr;
    CSimViewImpl* view = nullptr;
    SSceneMakers savedMakers = {};
};

// --- Object, window and their order of destruction ---

TEST_F(SimViewTest, AWindowMakesItsViewWithTargetsSilentWindAndTheWaterDetail) {
    MakeScene();
    MakeWindow();
    EXPECT_EQ(scene->GetViewCount(), 1);
    EXPECT_EQ(scene->GetView(0), view);
    EXPECT_EQ(simWindow->GetView(), static_cast<ISimView*>(view));
    EXPECT_EQ(view->GetWidth(), 64);
    EXPECT_EQ(view->GetHeight(), 48);
    // The window already had its swap chain: the targets were made at once.
    EXPECT_NE(view->targets.sceneTarget, nullptr);
    EXPECT_NE(view->skyStrip, nullptr);
    ASSERT_NE(view->windSound, nullptr);
    // The lowest volume DirectSound knows, which is silence: the sound exists from the start but
    // stays inaudible and stopped until the view is started.
    EXPECT_EQ(view->windSound->volume, -10000);
    EXPECT_FALSE(view->windSound->playRequested);
    ASSERT_NE(FakeWaveField::last, nullptr);
    EXPECT_EQ(FakeWaveField::last->detail, 3);
    EXPECT_EQ(view->GetClearColor(), 0xFF7F7F7Fu);
    // The device window hands this pointer back when it draws, which is how a frame reaches the
    // simulation window.
    EXPECT_EQ(window->renderCallback.context, simWindow);
}

TEST_F(SimViewTest, DeletingTheWindowTakesItsViewOffTheSceneAndUnhooksEverything) {
    MakeScene();
    MakeWindow();
    // Counted after the window was made, because other objects may have entries in the same lists.
    // One less afterwards means the window's side removed its own entry and no other.
    const int32_t createCallbacks = window->createCallbacks.count;
    const int32_t releaseCallbacks = window->releaseCallbacks.count;
    const int32_t soundCount = manager->GetSoundManager()->sounds.count;
    delete simWindow;
    simWindow = nullptr;
    EXPECT_EQ(scene->GetViewCount(), 0);
    EXPECT_EQ(window->renderCallback.function, nullptr);
    EXPECT_EQ(window->createCallbacks.count, createCallbacks - 1);
    EXPECT_EQ(window->releaseCallbacks.count, releaseCallbacks - 1);
    EXPECT_EQ(manager->GetSoundManager()->sounds.count, soundCount - 1);
    EXPECT_EQ(FakeWaveField::last, nullptr);
}

// A scene deleted before its window used to leave the window drawing a deleted view.
TEST_F(SimViewTest, ASceneDeletedBeforeItsWindowLeavesTheWindowDrawingNothing) {
    MakeScene();
    MakeWindow();
    delete scene;
    // Keeps TearDown from deleting the scene a second time.
    scene = nullptr;
    EXPECT_EQ(simWindow->GetView(), nullptr);
    EXPECT_EQ(window->renderCallback.function, nullptr);
    // A frame drawn at this point would run into the deleted view if the callback were still set.
    IQ3DWindow* frameWindows[] = {window};
    manager->GetDevice()->RenderFrame(frameWindows, 1, false);
    delete simWindow; // neither the deleted view nor the deleted scene is touched
    simWindow = nullptr;
}

TEST_F(SimViewTest, AMissingWindSoundFailsTheWindowAndLeavesNothingHooked) {
    MakeScene();
    // Removed after the scene is made and before the window is, so the failure falls inside the
    // view's construction.
    std::remove(sounds.Path("Wind.wav").c_str());
    const int32_t createCallbacks = window->createCallbacks.count;
    const int32_t soundCount = manager->GetSoundManager()->sounds.count;
    // The sound layer reads wave files only with a device; a stand-in pointer lets the load go to the
    // file, which fails before the device would be touched.
    CDSManager* soundManager = manager->GetSoundManager();
    alignas(16) static char standIn[64];
    soundManager->cds = reinterpret_cast<CDS*>(standIn);
    // When a constructor throws, the assignment does not happen and the destructor of that object
    // does not run. Whatever was hooked up before the throw must therefore be undone by the
    // constructor itself or by its finished members; the counts below compare with those taken
    // before the attempt.
    const std::u16string message = ThrownMessage([&] { simWindow = new CSimWindow(window, scene); });
    // Cleared before the manager is destroyed, so that nothing treats the static bytes as a real
    // sound device.
    soundManager->cds = nullptr;
    EXPECT_NE(message.find(u"MvSimView"), std::u16string::npos) << "the source unit names the view";
    EXPECT_EQ(simWindow, nullptr);
    EXPECT_EQ(scene->GetViewCount(), 0);
    EXPECT_EQ(window->createCallbacks.count, createCallbacks);
    EXPECT_EQ(window->renderCallback.function, nullptr);
    EXPECT_EQ(manager->GetSoundManager()->sounds.count, soundCount);
    EXPECT_EQ(FakeWaveField::last, nullptr);
}

TEST_F(SimViewTest, OnSizeTakesTheClientAreaOnlyWhenRestoredOrMaximized) {
    MakeScene();
    MakeWindow();
    CSimCameraImpl* camera = AddCamera(10);
    // The system window changes now, but the view keeps 64 x 48 until OnSize reads the new client
    // area.
    windows->Resize(handle, 100, 50);
    // Kinds are the size codes of WM_SIZE: 0 restored, 1 minimized, 2 maximized, 3 and 4 for
    // another window being maximized or restored. The order counts: the kinds that must change
    // nothing run while the view still has its old size.
    struct Case {
        int32_t kind, width, height;
    } cases[] = {{1, 64, 48}, {3, 64, 48}, {4, 64, 48}, {0, 100, 50}, {2, 100, 50}};
    for (const Case& c : cases) {
        // The second argument is a decoy. Read as a packed size it would mean 22136 x 4660, so a
        // result of 100 x 50 shows that the size comes from the window itself.
        EXPECT_EQ(simWindow->OnSize(c.kind, 0x12345678u), 0);
        EXPECT_EQ(view->GetWidth(), c.width) << "kind " << c.kind;
        EXPECT_EQ(view->GetHeight(), c.height) << "kind " << c.kind;
        EXPECT_EQ(camera->GetDeviceCamera()->viewportWidth, c.width);
        EXPECT_EQ(camera->GetDeviceCamera()->viewportHeight, c.height);
    }
}

TEST_F(SimViewTest, TheWindowDrawsOverlaysOnlyWithAHostCallback) {
    MakeScene();
    MakeWindow();
    AddCamera(10);
    int calls = 0;
    IQ3DWindow* frameWindows[] = {window};
    manager->GetDevice()->RenderFrame(frameWindows, 1, false);
    simWindow->SetRenderCallback([](void* data) { ++*static_cast<int*>(data); }, &calls);
    manager->GetDevice()->RenderFrame(frameWindows, 1, false);
    manager->GetDevice()->RenderFrame(frameWindows, 1, false);
    EXPECT_EQ(calls, 2);
    // A null function switches the overlay off even though the data pointer is still given, so the
    // count stays at 2.
    simWindow->SetRenderCallback(nullptr, &calls);
    manager->GetDevice()->RenderFrame(frameWindows, 1, false);
    EXPECT_EQ(calls, 2);
}

// --- Cameras ---

TEST_F(SimViewTest, SetCameraIsRefusedBetweenTheCameraUpdateAndTheEndOfRendering) {
    MakeScene();
    MakeWindow();
    CSimCameraImpl* first = AddCamera(10);
    // Made by hand because the fixture's AddCamera would also make the camera current.
    auto* tracker = ObjectCreate<CSimGlobalTracker>(manager->GetControllerManager());
    auto* second = ObjectCreate<CSimCameraImpl>(tracker);
    int changes = 0;
    view->cameraChangedHook = {[](void* context, CSimView*) { ++*static_cast<int*>(context); }, &changes};
    view->AddCamera(second);
    EXPECT_EQ(view->GetCamera(), first) << "an added camera is not made current";
    const SSimStep step = Step(1.0);
    // Update opens the span in which the camera is fixed, and Render closes it. A change in
    // between would draw the frame with a camera that the update did not prepare.
    view->Update(&step);
    EXPECT_EQ(ThrownMessage([&] { view->SetCamera(second); }),
              u"It is not allowed to set the camera between updating of camera's and end of rendering of current "
              u"frame.");
    // The refusal comes before any state changes: the old camera stays and the hook is not called.
    EXPECT_EQ(view->GetCamera(), first);
    EXPECT_EQ(changes, 0);
    view->Render();
    view->SetCamera(second);
    EXPECT_EQ(view->GetCamera(), second);
    EXPECT_TRUE(second->active);
    EXPECT_FALSE(first->active);
    EXPECT_EQ(changes, 1);
    view->SetCamera(second); // the current camera again: nothing, no hook
    EXPECT_EQ(changes, 1);
}

TEST_F(SimViewTest, AViewDistanceBeyondTheCameraLimitKeepsTheFogDistance) {
    MakeScene();
    MakeWindow();
    CSimCameraImpl* camera = AddCamera(10);
    const SWeatherState& weather = scene->GetWeatherState();
    // The camera's far distance stops at 100000, while the fog keeps the full 150000, so the fog
    // does not thicken because of the camera's limit.
    view->ApplyWeather(150000.0f, weather.layers);
    EXPECT_EQ(camera->GetDeviceCamera()->farDistance, 100000.0f);
    EXPECT_EQ(view->aboveWaterFog.distance, 150000.0f);
    view->ApplyWeather(30000.0f, weather.layers);
    EXPECT_EQ(camera->GetDeviceCamera()->farDistance, 30000.0f);
    // A camera added later takes the limit too.
    view->ApplyWeather(150000.0f, weather.layers);
    auto* tracker = ObjectCreate<CSimGlobalTracker>(manager->GetControllerManager());
    auto* later = ObjectCreate<CSimCameraImpl>(tracker);
    view->AddCamera(later);
    EXPECT_EQ(later->GetDeviceCamera()->farDistance, 100000.0f);
    EXPECT_EQ(later->GetDeviceCamera()->viewportWidth, 64);
}

TEST_F(SimViewTest, ForgetVisualRemovesItsRecordsFromTheMainRenderListInOrder) {
    MakeScene();
    MakeWindow();
    // Made-up addresses that serve as identities: ForgetVisual compares them and must not look
    // behind them.
    auto* a = reinterpret_cast<CSimVisual*>(uintptr_t(0x10));
    auto* b = reinterpret_cast<CSimVisual*>(uintptr_t(0x20));
    for (CSimVisual* v : {a, b, a, b, b}) {
        // The depth holds the record's index. The list is a0 b1 a2 b3 b4, so without b the depths
        // 0 and 2 remain, which shows both the removal of neighbours and the kept order.
        SDrawRecord r = {0, 1, 1, float(view->renderList.count), v};
        view->renderList.Add(r);
        view->reflectionRenderList.Add(r);
    }
    view->ForgetVisual(b);
    ASSERT_EQ(view->renderList.count, 2);
    EXPECT_EQ(view->renderList[0].depth, 0.0f);
    EXPECT_EQ(view->renderList[1].depth, 2.0f);
    EXPECT_EQ(view->reflectionRenderList.count, 5) << "the reflection list is rebuilt every frame";
    view->renderList.SetCount(0); // the visuals are not real
}

// --- Frame update ---

TEST_F(SimViewTest, TheNearDistanceGrowsWithTheLogarithmOfTheHeight) {
    MakeScene();
    MakeWindow();
    struct Case {
        // For 1000 the natural logarithm is 6.9077553, so the result is 0.41421356 x 5.6983173,
        // about 2.36. For 2 the logarithm is 0.693 and the same formula would turn negative, so
        // 0.4 is expected there.
        double height, nearDistance;
    } cases[] = {{2, 0.4}, {1000, 0.41421356 * (6.9077553 - 1.2094380)}};
    for (const Case& c : cases) {
        CSimCameraImpl* camera = AddCamera(c.height);
        const SSimStep step = Step(1.0);
        view->Update(&step);
        EXPECT_NEAR(camera->GetDeviceCamera()->nearDistance, c.nearDistance, 1e-4) << "height " << c.height;
        // Ends the frame; without it the next AddCamera would be refused, because it makes its
        // camera current.
        view->Render();
    }
}

TEST_F(SimViewTest, WaterStatesAndTheBackgroundFollowTheNearPlane) {
    MakeScene();
    MakeWindow();
    // The background colour is kept apart from clearColour, the one used for clearing, which
    // Update chooses anew for the frame.
    view->SetClearColor(0xFF102030u);
    view->underWaterFog.colour = {0.0f, 0.5f, 1.0f};
    // The fog colour below as bytes with full alpha: 0 gives 00, 0.5 x 255 = 127.5 rounds to 80,
    // and 1 gives FF.
    const uint32_t water = 0xFF0080FFu;
    struct Case {
        double height;
        bool sky, water;
        int32_t nearState;
        bool clear;
        uint32_t colour;
    } cases[] = {
        {50, true, true, kWaterAbove, false, 0xFF7F7F7Fu}, // sky and water cover the picture
        {50, false, true, kWaterAbove, true, 0xFF102030u},
        {0, true, true, kWaterCrossing, true, water},
        {0, false, true, kWaterCrossing, true, 0xFF102030u},
        {-20, true, true, kWaterBelow, true, water},
        {-20, true, false, kWaterAbove, true, 0xFF102030u}, // no water: always above
    };
    for (const Case& c : cases) {
        // Update may overwrite this, so the value is put back for each case. The first row expects
        // it untouched, since a picture that is fully covered needs no clear and no colour.
        view->clearColour = 0xFF7F7F7Fu;
        view->underWaterFog.colour = {0.0f, 0.5f, 1.0f}; // each frame's light sets it anew
        view->SetSkyVisible(c.sky);
        view->SetWaterVisible(c.water);
        AddCamera(c.height);
        const SSimStep step = Step(1.0);
        view->Update(&step);
        EXPECT_EQ(view->nearWaterState, c.nearState) << "height " << c.height;
        EXPECT_EQ(view->clearTarget, c.clear) << "height " << c.height;
        EXPECT_EQ(view->GetClearColor(), c.colour) << "height " << c.height;
        // With the water hidden the far plane counts as above it too, even for the camera at -20.
        if (!c.water) {
            EXPECT_EQ(view->farWaterState, kWaterAbove);
        }
        view->Render();
    }
}

TEST_F(SimViewTest, WithoutACurrentCameraUpdateAndStartDoNothing) {
    MakeScene();
    MakeWindow();
    const SSimStep step = Step(1.0);
    view->Start();
    view->Update(&step);
    // With no camera Update returns before it opens the frame, so a camera may still be set
    // afterwards.
    EXPECT_TRUE(view->renderingFinished);
    EXPECT_EQ(FakeWaveField::last->steps, 0);
    EXPECT_EQ(FakeWaveField::last->waveParams, 0);
    EXPECT_FALSE(view->windSound->playRequested);
    view->Render();
}

TEST_F(SimViewTest, StartSetsTheWaveParametersOnceAndPlaysTheWindAndUpdateStepsTheWater) {
    MakeScene();
    MakeWindow();
    CSimCameraImpl* camera = AddCamera(10);
    view->Start();
    EXPECT_EQ(FakeWaveField::last->waveParams, 1);
    EXPECT_TRUE(view->windSound->playRequested);
    // Three updates give three water steps, while the wave parameters stay at the one call made by
    // Start.
    for (int i = 0; i < 3; ++i) {
        const SSimStep step = Step(1.0 + 0.02 * i);
        view->Update(&step);
        view->Render();
    }
    EXPECT_EQ(FakeWaveField::last->steps, 3);
    EXPECT_EQ(FakeWaveField::last->waveParams, 1);
    // The translation stands in the fourth row, as in Direct3D's row-vector matrices. The water
    // must receive exactly this position, hence the comparison without a tolerance.
    const SDouble4x4& m = *camera->GetMatrix();
    EXPECT_EQ(FakeWaveField::last->stepPosition.x, m.m[3][0]);
    // The camera frame stands at the camera: its translation is the camera's position.
    EXPECT_NEAR(view->cameraFrame.m[3][0], m.m[3][0], 1e-6);
}

TEST_F(SimViewTest, WindSoundVolumeAndFrequencyFollowTheFeltWind) {
    struct Case {
        float windSpeed;
        int32_t volumeLow, volumeHigh; // at a swell of 1 (t = 1.25 s + 5 n)
        uint32_t frequencyLow, frequencyHigh;
        uint32_t targetLow, targetHigh;
    } cases[] = {
        {0, -7000, -7000, 2500, 2800, 2500, 2799},     // still: n = 300
        {40, -750, -750, 12500, 13100, 2500, 3099},    // capped at 25 m/s: n = 600, + 10000 Hz
    };
    for (const Case& c : cases) {
        MakeScene(c.windSpeed);
        MakeWindow();
        AddCamera(10);
        // A fixed seed makes the random gusts, and so the spread checked below, the same on each
        // run.
        view->SetRandomState(12345);
        view->Start();
        // Both start outside the possible range, so the first sample replaces them.
        float lowest = 1e9f, highest = 0;
        SSimStep step = Step(0);
        for (int i = 0; i < 2000; ++i) {
            // Steps of 5 s meet the swell at the same point each time, so the volume depends on
            // the wind alone.
            step = Step(1.25 + 5.0 * i);
            view->Update(&step);
            view->Render();
            lowest = std::fmin(lowest, view->windTargetFrequency);
            highest = std::fmax(highest, view->windTargetFrequency);
        }
        EXPECT_GE(view->windSound->volume, c.volumeLow) << "wind " << c.windSpeed;
        EXPECT_LE(view->windSound->volume, c.volumeHigh) << "wind " << c.windSpeed;
        EXPECT_GE(view->windSound->frequency, c.frequencyLow) << "wind " << c.windSpeed;
        EXPECT_LT(view->windSound->frequency, c.frequencyHigh) << "wind " << c.windSpeed;
        EXPECT_GE(lowest, float(c.targetLow));
        EXPECT_LE(highest, float(c.targetHigh));
        // For still air the samples must span more than 0.9 x 299, about 269 Hz; a generator stuck
        // in part of the range would fail.
        EXPECT_GT(highest - lowest, 0.9f * float(c.targetHigh - c.targetLow)) << "gusts spread over the range";
        // The window goes before its scene, and both pointers are nulled so that the next round,
        // or TearDown, starts from nothing.
        delete simWindow;
        simWindow = nullptr;
        delete scene;
        scene = nullptr;
    }
}

// The wind and the camera's velocity are both global: a camera drifting with the wind hears none of it,
// at the scenery's origin and far from it. Seen: at 52.5 N the wind of the origin's axes was heard.
TEST_F(SimViewTest, ACameraMovingWithTheWindHearsNoWind) {
    MakeScene(10); // the air moves north
    MakeWindow();
    CSimCameraImpl* camera = AddCamera(10);
    auto* tracker = static_cast<CSimGlobalTracker*>(camera->GetTracker());
    // With W = 10 to the north, the rows at the equator give min(10, 0) = 0 for v = 10, min(10,
    // 10) = 10 for v = 0 and min(10, 20) = 10 for v = -10. The last two therefore share one volume
    // range. The row at 52.5 degrees repeats the first one far from the origin.
    struct Case {
        double latitude; // degrees
        double velocity; // m/s to the north there
        int32_t volumeLow, volumeHigh;
    } cases[] = {// the volume's 0.3 power makes a felt wind of 1e-4 m/s (rounding) audible: -6800 allows it
                 {0, 10, -7000, -6800},
                 // s = 10 m/s either way: min(|W|, |W - v|)
                 {0, 0, -2000, -1000},
                 {0, -10, -2000, -1000},
                 {52.5, 10, -7000, -6800}};
    for (const Case& c : cases) {
        const SDouble3 geo = {c.latitude * M_PI / 180, 0, 10};
        SDouble3 start;
        SimGeoToGlobal3(&start, &geo);
        SDouble4x4 m;
        // Gives the horizontal axes at the start point in global coordinates. Its first row is the
        // local north, along which the camera is moved.
        SimMatrixCreateHorToGlb(&m, &start);
        for (int i = 0; i < 5; ++i) {
            // The distance covered after i steps of 0.5 s: at 10 m/s the camera stands at 0, 5,
            // 10, 15 and 20 m.
            const double along = c.velocity * 0.5 * i;
            tracker->freePosition = {start.x + m.m[0][0] * along, start.y + m.m[0][1] * along,
                                     start.z + m.m[0][2] * along};
            // The two times are meant to differ. The clock moves 5 s to stay at the same point of
            // the swell, while dt is 0.5 s, the time over which the camera's change of position is
            // to be read as its velocity.
            const SSimStep step = Step(1.25 + 5.0 * i, 0.5f);
            view->Update(&step);
            view->Render();
        }
        // Read after the fifth frame, when the jump from the previous case's position to this
        // start is over.
        EXPECT_GE(view->windSound->volume, c.volumeLow) << c.latitude << " N, velocity " << c.velocity;
        EXPECT_LE(view->windSound->volume, c.volumeHigh) << c.latitude << " N, velocity " << c.velocity;
    }
}

TEST_F(SimViewTest, TheSameSeedGivesTheSameGusts) {
    MakeScene(8);
    MakeWindow();
    AddCamera(10);
    std::vector<uint32_t> runs[2];
    for (auto& run : runs) {
        // The seed alone is not enough: the gust timer and the current frequency carry over from
        // frame to frame, so the second run would otherwise begin where the first one ended.
        view->SetRandomState(777);
        view->gustTimer = 0;
        view->windFrequency = 0;
        for (int i = 0; i < 100; ++i) {
            const SSimStep step = Step(0.02 * i);
            view->Update(&step);
            view->Render();
            run.push_back(view->windSound->frequency);
        }
    }
    // Compares the heard frequency of all 100 frames, so a difference in the timing of a gust
    // counts as well as one in its size.
    EXPECT_EQ(runs[0], runs[1]);
}

// --- Picking ---

TEST_F(SimViewTest, PickAsksTheWaterSurfaceOnlyForKind4AndWhenItIsVisible) {
    MakeScene();
    MakeWindow();
    AddCamera(10, 0.3f);
    CQ3DPickedFaceArray faces;
    FakeWaveField* water = FakeWaveField::last;
    // The pixel lies on the middle column in the lower part of the 64 x 48 view. The fake surface
    // is still hidden, so even a request for water must not reach it.
    view->Pick(32, 40, kPickWater, &faces, true);
    EXPECT_EQ(water->picks, 0) << "an empty window is not picked";
    water->visible = true;
    // Now the surface is visible and the other kinds are asked for together, which shows that the
    // kind decides and not visibility alone.
    view->Pick(32, 40, kPickObjects | kPickTerrain | kPickTrees, &faces, true);
    EXPECT_EQ(water->picks, 0);
    view->Pick(32, 40, kPickWater, &faces, true);
    EXPECT_EQ(water->picks, 1);
    // A water pick goes to the surface itself and does not count as a picked visual.
    EXPECT_EQ(view->pickedVisualCount, 0);
}

} // namespace
