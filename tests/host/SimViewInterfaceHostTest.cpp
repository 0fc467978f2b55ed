// A host that makes a simulation window on the software device, a view with a camera, runs and
// renders frames and reads the view through its C++ interface, over libKorvanel.so alone.
#include "HostBoatFiles.h"
#include "HostSupport.h"
#include "HostWindow.h"

#include "korvanel/Q3DDevice.hpp"
#include "korvanel/Q3DLayer.hpp"
#include "korvanel/Sim.hpp"
#include "korvanel/WindowHost.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Builds the whole chain from the 3D root through manager, scene, window and view to a camera,
// then runs three frames and counts what came out. Later objects are made from earlier ones, which
// fixes the order of creation; the window goes before the scene, the scene before the manager, and
// the root last in TearDown. Sounds and textures are small files written into a temporary folder.
// Two counters, one in the window host and one fed by the render callback, must both match the
// frames requested.
constexpr int32_t kSimViewInterfaceHostX8R8G8B8 = 22;
constexpr uint32_t kSimViewInterfaceHostCurrentUser = 0x80000001u;

// A silent mono wave file: the view's wind sound.
void WriteWindWave(const std::string& path) {
    std::string body = "WAVEfmt ";
    // Appends the lowest bytes of v in memory order. On a little-endian machine that is the order
    // a RIFF file needs: put(1, 2) adds 01 00.
    auto put = [&body](uint32_t v, int bytes) { body.append(reinterpret_cast<const char*>(&v), size_t(bytes)); };
    // The format chunk holds 16 bytes: PCM, one channel, 22050 samples a second, 44100 bytes a
    // second, 2 bytes a sample frame, 16 bits a sample. The byte rate is 22050 times 2, so these
    // fields must change together.
    put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
    body += "data";
    // 100 bytes are 50 samples, a little over 2 ms of silence. The length must match the bytes
    // appended next.
    put(100, 4);
    body.append(100, '\0');
    std::string size(4, '\0');
    // The RIFF size counts what follows the size field: 12 bytes up to the format fields, 16 of
    // format, 8 of data header and 100 of samples make 136, in a file of 144 bytes.
    const uint32_t n = uint32_t(body.size());
    size.assign(reinterpret_cast<const char*>(&n), 4);
    std::ofstream(path, std::ios::binary) << "RIFF" << size << body;
}

class HostSimView : public HostOutputTest {
protected:
    // The variables are set before the base class starts the library and before the root is made,
    // so that both already find them in place.
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("KORVANEL_REGISTRY_DIR", (folder.root + "/registry").c_str(), 1);
        HostOutputTest::SetUp();
        StrW* key = HostStr("Software\\KorvanelHostTest\\Display");
        root = Q3DCreate(kSimViewInterfaceHostCurrentUser, key, 640, 480, 6, true, out);
        StrWDelete(key);
        ASSERT_NE(root, nullptr);
    }
    // The root goes first, while the library is still started and the registry folder is still
    // set.
    void TearDown() override {
        ObjectDelete(reinterpret_cast<KvObject*>(root));
        HostOutputTest::TearDown();
        unsetenv("KORVANEL_REGISTRY_DIR");
    }
    // As a member it outlives TearDown, so the files under it last as long as the root does.
    HostTempFolder folder;
    KvQ3D* root = nullptr;
};

TEST_F(HostSimView, AWindowsViewDrawsFramesAndAnswersThroughItsInterface) {
    // The host lives on this test's stack. It is registered before the manager is made and
    // unregistered in the last line, so that no pointer to it remains after the test returns.
    OneWindowHost host;
    Q3DSetWindowHost(&host);
    // The software adapter is the last in the list, hence count - 1.
    KvQ3DAdapter* software = Q3DGetAdapter(root, Q3DGetAdapterCount(root) - 1);
    const SDisplaySettings settings = {640, 480, kSimViewInterfaceHostX8R8G8B8, 0, false, true};
    const SWindowDesc desc = {OneWindowHost::Handle(), 0};
    StrW* cacheFolder = HostStr(folder.root + "/fx/");
    KvSimManager* managerHandle = SimManagerCreate(OneWindowHost::Handle(), root, Q3DAdapterGetHead(software, 0), &settings,
                                                   &desc, cacheFolder, nullptr);
    StrWDelete(cacheFolder);
    ASSERT_NE(managerHandle, nullptr);
    ISimManager* manager = KvInterfaceOf<ISimManager>(managerHandle);
    IQ3DDevice* device = manager->GetDevice();
    ASSERT_NE(device, nullptr);
    IQ3DWindow* renderWindow = device->GetWindow(0);

    WriteWindWave(folder.root + "/Wind.wav");
    StrW* soundsFolder = HostStr(folder.root + "/");
    for (const char* name : {"WaterFresnelLinear.dds", "WaterBreakers.dds", "WaterFoam.dds", "WaterHeightNormal.dds"})
        HostWriteTinyDds(folder.root + "/" + name);
    SRenderSettings render = {};
    render.mapSizeFactor = 0.5f;
    SWaveSettings waves = {};
    waves.waterTemperature = 288.15f;
    SWeatherSetting weather = {0, 0.0f};
    SWindSetting wind = {6.0f, 0.0f, {}};
    KvSimScene* sceneHandle =
        SimSceneCreate(managerHandle, nullptr, soundsFolder, soundsFolder, &render, &waves, &weather, &wind);
    StrWDelete(soundsFolder);
    ASSERT_NE(sceneHandle, nullptr);
    ISimScene* scene = KvInterfaceOf<ISimScene>(sceneHandle);

    // The window pointer is first converted to its CObject base, because reinterpret_cast does not
    // adjust an address. The handle must point at the base object.
    KvSimWindow* windowHandle =
        SimWindowCreate(reinterpret_cast<KvQ3DWindow*>(static_cast<CObject*>(renderWindow)), sceneHandle);
    ASSERT_NE(windowHandle, nullptr);
    ISimWindow* window = KvInterfaceOf<ISimWindow>(windowHandle);
    ISimView* view = window->GetView();
    ASSERT_NE(view, nullptr);
    // Making the window added its view to the scene; deleting the window takes the view away
    // again, which is checked near the end while the scene still exists.
    EXPECT_EQ(scene->GetViewCount(), 1);
    EXPECT_EQ(window->OnSize(1, 0), 0);

    KvSimCameraTracker* tracker =
        SimGlobalTrackerCreate(reinterpret_cast<KvControllerManager*>(manager->GetControllerManager()));
    // On the global x axis, 6371027.181 m from the earth's centre.
    const SDouble3 above = {6371007.181 + 20, 0, 0}; // free flight 20 m above the sea
    KvInterfaceOf<ISimGlobalTracker>(tracker)->Set(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   false, &above, 50, 0, 0, false);
    ISimCamera* camera = KvInterfaceOf<ISimCamera>(SimCameraCreate(tracker));
    ASSERT_NE(camera, nullptr);
    view->AddCamera(camera);
    view->SetCamera(camera);
    EXPECT_EQ(view->GetCamera(), camera);
    view->SetClearColor(0xFF204060u);
    view->SetSkyVisible(false); // without the sky the background is the host's colour
    EXPECT_FALSE(view->IsSkyVisible());
    view->SetSpecularFactor(0.5f);
    EXPECT_EQ(view->GetSpecularFactor(), 0.5f);

    int overlays = 0;
    // A lambda without captures converts to a plain function pointer, so the counter travels
    // through the data argument.
    window->SetRenderCallback([](void* data) { ++*static_cast<int*>(data); }, &overlays);
    KvFrameClock* clockHandle = FrameClockCreate(0);
    IFrameClock* frameClock = KvInterfaceOf<IFrameClock>(clockHandle);
    SFrameTime frame;
    // The first update fills frame before Start reads it.
    frameClock->Update(&frame);
    scene->Start(&frame);
    // A round takes the time, steps the scene, then draws it. Three rounds therefore give three
    // overlay calls and three frames at the host.
    for (int i = 0; i < 3; ++i) {
        frameClock->Update(&frame);
        scene->Update(&frame);
        device->RenderFrame(&renderWindow, 1, true);
    }
    scene->Stop();
    EXPECT_EQ(overlays, 3);
    EXPECT_EQ(host.frames, 3);
    EXPECT_EQ(view->GetClearColor(), 0xFF204060u);

    ObjectDelete(reinterpret_cast<KvObject*>(windowHandle));
    EXPECT_EQ(scene->GetViewCount(), 0);
    ObjectDelete(reinterpret_cast<KvObject*>(clockHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(sceneHandle));
    ObjectDelete(reinterpret_cast<KvObject*>(managerHandle));
    Q3DSetWindowHost(static_cast<IQ3DWindowHost*>(nullptr));
}

} // namespace
