// The road boat on screen: the software device over one window, the manager that a road run adopts,
// and once the boat floats the simulation window with its view and a camera abeam of the boat.
#pragma once

#include "Sim/View/ViewPassFixture.h"

#include "Sim/Scene/SceneSupport.h"
#include "SimObj/SimBoat.h"
#include "foundation/maths/Vectors.h"
#include "platform/WindowServices.h"
#include "platform/d3d9/D3D9Control.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace roadrun {

// The camera's place in the boat's frame when the run is attached: abeam to port, 15 m off, 4 m above
// the sea (the boat's origin, the middle of its bottom, floats 0.186 m under it), looking at the
// middle of the hull's side at the waterline.
inline constexpr SFloat3 kRoadEye = {0.0f, 15.0f, 4.186f};
inline constexpr SFloat3 kRoadLook = {0.0f, 0.0f, 0.186f};
inline constexpr float kRoadFieldOfView = 1.0f;

class RoadScreen {
public:
    RoadScreen(int32_t width, int32_t height) : width(width), height(height) {
        d3d9::ResetSystemDesc();
        d3d9::SetSystemDesc({{d3d9::SoftwareAdapterDesc()}});
        viewpass::MakeManager(width, height, windows, handle, root, manager);
        window = manager->GetDevice()->GetWindow(0);
        sounds.Write("Wind.wav", viewpass::SilentWave());
        sounds.Write("Spray.wav", viewpass::SilentWave());
        viewpass::WriteDataFiles(data);
        // The hull's spray loads its texture when the boat joins the scene.
        viewpass::WriteDds(data.Path("WaterSpray.dds"), 16, 16, [](uint32_t, uint32_t) { return 0x80FFFFFFu; });
        soundsFolder = sounds.W() + u"\\";
        dataFolder = data.W() + u"\\";
        render = DefaultRenderSettings();
        render.waterDetailLevel = 3;
    }
    ~RoadScreen() {
        Detach();
        if (root)
            ObjectDestroy(root);
        windows.reset();
        d3d9::ResetSystemDesc();
    }
    RoadScreen(const RoadScreen&) = delete;
    RoadScreen& operator=(const RoadScreen&) = delete;

    // The view of the scene, the sun 30 degrees high, and the camera placed from the boat's pose.
    void Attach(CSimSceneImpl* scene, CSimBoat* boat) {
        SFixedSky fixed = {};
        fixed.sunAngleBelowHorizon = -0.5235988f;
        fixed.sunAzimuth = -0.6f;
        fixed.moonAngleBelowHorizon = 1.0471976f;
        scene->SetSkyFixed(true);
        scene->SetFixedSky(&fixed);
        scene->PlaceSunAndMoon();
        simWindow = new CSimWindow(window, scene);
        view = simWindow->View();
        auto* tracker = ObjectCreate<CSimGlobalTracker>(manager->GetControllerManager());
        VecTransform_f3_d4x4_d3(kRoadEye, *boat->GetGlobalMatrix(), eye);
        tracker->Set(5, nullptr, nullptr, nullptr, nullptr, boat, &kRoadLook, nullptr, false, &eye, 50, 0, 0, false);
        camera = ObjectCreate<CSimCameraImpl>(tracker);
        view->AddCamera(camera);
        view->SetCamera(camera);
        camera->SetFieldOfView(kRoadFieldOfView);
        view->Start();
    }
    // Before the scene goes.
    void Detach() {
        delete simWindow;
        simWindow = nullptr;
        view = nullptr;
        camera = nullptr;
    }

    // The view's update at the time given and one frame of the window: its pixels (0xAARRGGBB).
    std::vector<uint32_t> Draw(double time) {
        viewpass::UpdateAndRender(manager, view, window, time);
        ++draws;
        return platform::WindowShownImage(handle).pixels;
    }

    int32_t width, height;
    TempFolder sounds, data;
    StrW soundsFolder, dataFolder;
    SRenderSettings render = {};
    std::unique_ptr<FakeWindows> windows;
    HWND handle = nullptr;
    CQ3D* root = nullptr;
    CSimManagerImpl* manager = nullptr; // the run's holder deletes it
    CQ3DWindow* window = nullptr;
    CSimWindow* simWindow = nullptr;
    CSimViewImpl* view = nullptr;
    CSimCameraImpl* camera = nullptr;
    SDouble3 eye = {};
    int draws = 0;
};

} // namespace roadrun
