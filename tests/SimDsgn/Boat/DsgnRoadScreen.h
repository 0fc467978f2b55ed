// The road boat on screen: the software screen (its manager a road run adopts), and once the boat
// floats the simulation window with its view and a camera abeam of the boat.
#pragma once

#include "support/SoftwareScreen.h"

#include "Sim/Scene/SceneSupport.h"
#include "SimObj/SimBoat.h"
#include "foundation/maths/Vectors.h"
#include "platform/WindowServices.h"
#include "platform/d3d9/D3D9Control.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace roadrun {

// The camera's place in the boat's frame when the run is attached: abeam to starboard, 15 m off, 4 m
// above the sea (the boat's origin, the middle of its bottom, floats 0.186 m under it), looking at the
// middle of the hull's side at the waterline.
inline constexpr SFloat3 kRoadEye = {0.0f, 15.0f, 4.186f};
inline constexpr SFloat3 kRoadLook = {0.0f, 0.0f, 0.186f};
inline constexpr float kRoadFieldOfView = 1.0f;

class RoadScreen : public SoftwareScreen {
public:
    RoadScreen(int32_t width, int32_t height) : SoftwareScreen(width, height, "WaterSpray.dds") {
        // The hull's spray loads WaterSpray.dds when the boat joins the scene.
        render = DefaultRenderSettings();
        render.waterDetailLevel = 3;
    }
    ~RoadScreen() { Detach(); }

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

    SRenderSettings render = {}; // the manager is the run's holder's to delete
    CSimWindow* simWindow = nullptr;
    CSimViewImpl* view = nullptr;
    CSimCameraImpl* camera = nullptr;
    SDouble3 eye = {};
    int draws = 0;
};

} // namespace roadrun
