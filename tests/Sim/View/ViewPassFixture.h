// A started library with a software device on one window, a manager with a silent sound device, a
// scene on open sea and the simulation window with its view, for the tests of the view's passes.
#pragma once

#include "Sim/Scene/SimManager.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/View/SimCamera.h"
#include "Sim/View/SimGlobalTracker.h"
#include "Sim/View/SimView.h"
#include "Sim/View/SimWindow.h"

#include "Q3D/CameraMath.h"
#include "foundation/maths/Vectors.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DWindow.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/DdsFile.h"
#include "platform/dsound/DSoundTypes.h"
#include "support/FakeWindows.h"
#include "support/SilentWave.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace viewpass {

inline constexpr double kSeaRadius = 6371007.181;

inline void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
inline void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

using ::SilentWave;

// An A8R8G8B8 DDS file of width x height texels from texel(x, y) (0xAARRGGBB).
inline void WriteDds(const std::string& path, uint32_t width, uint32_t height,
                     const std::function<uint32_t(uint32_t, uint32_t)>& texel) {
    d3d9::DdsImage image;
    image.format = D3DFMT_A8R8G8B8;
    image.width = width;
    image.height = height;
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t c = texel(x, y);
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(c >> (8 * k)));
        }
    image.surfaces = {bytes};
    const std::vector<uint8_t> file = d3d9::DdsWrite(image);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The data folder's textures: calm detail layers, a Fresnel ramp, soft round clouds and a grey moon.
inline void WriteDataFiles(TempFolder& folder) {
    const auto flat = [](uint32_t, uint32_t) { return 0x808080FFu; };
    const auto none = [](uint32_t, uint32_t) { return 0x00000000u; };
    WriteDds(folder.Path("WaterHeightNormal.dds"), 4, 4, flat);
    WriteDds(folder.Path("WaterFoam.dds"), 4, 4, none);
    WriteDds(folder.Path("WaterBreakers.dds"), 4, 4, none);
    WriteDds(folder.Path("WaterFresnelLinear.dds"), 64, 1, [](uint32_t x, uint32_t) {
        const uint32_t v = uint32_t(255 * std::pow(1 - x / 63.0, 5) + 0.5);
        return 0xFF000000u | v << 16 | v << 8 | v;
    });
    WriteDds(folder.Path("Cloud.dds"), 64, 64, [](uint32_t x, uint32_t y) {
        const double a = std::sin(x * 0.2945) * std::cos(y * 0.1963) + 0.5 * std::sin((x + 2 * y) * 0.0982);
        const uint32_t v = uint32_t(std::fmax(0, std::fmin(1, 0.5 + 0.5 * a)) * 255);
        return v << 24 | v << 16 | v << 8 | v;
    });
    WriteDds(folder.Path("Moon.dds"), 8, 8, [](uint32_t, uint32_t) { return 0xFFC8C8C0u; });
}

// A layer root over the configured adapters, one fake window of width x height and a manager with a
// device on it and a silent sound device.
inline void MakeManager(int32_t width, int32_t height, std::unique_ptr<FakeWindows>& windows, HWND& handle,
                        CQ3D*& root, CSimManagerImpl*& manager) {
    windows = std::make_unique<FakeWindows>();
    StrW text, key, cacheFolder;
    root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
    handle = windows->Add(width, height);
    SWindowDesc desc = {handle, 1};
    SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
    d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
    manager = new CSimManagerImpl(handle, root, root->GetSupportedAdapter(0)->GetHead(0), &settings, &desc,
                                  &cacheFolder, nullptr);
    d3d9::FaultClear();
}

// The faces of a box whose corner i lies at +x when bit 0 is set, +y for bit 1, +z for bit 2.
inline constexpr int kBoxFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};

// A box of global corners, one flat colour per face, through the pass's current camera (mirrored in
// the reflection pass) with the fixed-function pipeline, depth tested: the clip plane the view set
// applies to it as to every draw. The render states it changes are put back.
inline void DrawFlatBox(CSimCamera* camera, CQ3DDevice* device, const SDouble3 (&corners)[8],
                        const uint32_t (&colours)[6]) {
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    std::vector<Vertex> vertices;
    const SDouble4x4& inverse = *camera->GetInverseMatrix();
    for (int f = 0; f < 6; ++f) {
        const int* q = kBoxFaces[f];
        for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) {
            SDouble3 c;
            VecTransform_d3_d4x4(corners[k], inverse, c);
            vertices.push_back({float(c.x), float(c.y), float(c.z), colours[f]});
        }
    }
    IDirect3DDevice9* d3d = device->Direct3DDevice();
    const D3DRENDERSTATETYPE saved[] = {D3DRS_CULLMODE, D3DRS_LIGHTING, D3DRS_ZENABLE, D3DRS_ZWRITEENABLE,
                                        D3DRS_ALPHABLENDENABLE};
    uint32_t values[5];
    for (int i = 0; i < 5; ++i)
        d3d->GetRenderState(saved[i], &values[i]);
    D3DMATRIX identity = {}, projection;
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1;
    const SDouble4x4& p = camera->GetDeviceCamera()->projection;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            projection.m[i][j] = float(p.m[i][j]);
    device->SetTexture(0, nullptr);
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
    d3d->SetFVF(0x2 | 0x40); // position, diffuse colour
    d3d->SetTransform(256, &identity);
    d3d->SetTransform(2, &identity);
    d3d->SetTransform(3, &projection);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetRenderState(D3DRS_LIGHTING, 0);
    d3d->SetRenderState(D3DRS_ZENABLE, 1);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d3d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(vertices.size() / 3), vertices.data(), sizeof(Vertex));
    for (int i = 0; i < 5; ++i)
        d3d->SetRenderState(saved[i], values[i]);
}

// The view's update of one step at the time given, then one rendered frame of the window.
inline void UpdateAndRender(CSimManagerImpl* manager, CSimViewImpl* view, IQ3DWindow* window, double time) {
    SSimStep s = {};
    s.time = time;
    s.dt = 0.02f;
    s.dtInverse = 50;
    view->Update(&s);
    IQ3DWindow* frameWindows[] = {window};
    manager->GetDevice()->RenderFrame(frameWindows, 1, true);
}

// A camera standing h m above the sea at latitude 0, longitude 0, looking north with the pitch given
// (radians, down negative), added to the view and made current.
inline CSimCameraImpl* AddFreeCamera(CSimManagerImpl* manager, CSimViewImpl* view, double h, float pitch,
                                     float fieldOfView) {
    auto* tracker = ObjectCreate<CSimGlobalTracker>(manager->GetControllerManager());
    const SDouble3 free = {kSeaRadius + h, 0, 0};
    tracker->Set(4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, &free, 50, pitch, 0, false);
    auto* camera = ObjectCreate<CSimCameraImpl>(tracker);
    view->AddCamera(camera);
    view->SetCamera(camera);
    camera->SetFieldOfView(fieldOfView);
    return camera;
}

class ViewPassTest : public StartedLibrary {
protected:
    // Safe to call again (a test may tear down and set up anew between two pictures).
    void TearDown() override {
        delete simWindow;
        delete scene;
        delete manager;
        if (root)
            ObjectDestroy(root);
        simWindow = nullptr;
        view = nullptr;
        scene = nullptr;
        manager = nullptr;
        root = nullptr;
        windows.reset();
        d3d9::ResetSystemDesc();
        d3d9::CallLogEnable(false);
        d3d9::CallLogTake();
        StartedLibrary::TearDown();
    }

    // The device's adapter as the test shapes it, one window of width x height.
    void MakeDevice(int32_t width, int32_t height, const std::function<void(d3d9::AdapterDesc&)>& shape = {}) {
        d3d9::ResetSystemDesc();
        d3d9::AdapterDesc adapter = d3d9::SoftwareAdapterDesc();
        if (shape)
            shape(adapter);
        d3d9::SetSystemDesc({{adapter}});
        MakeManager(width, height, windows, handle, root, manager);
        window = manager->GetDevice()->GetWindow(0);
        sounds.Write("Wind.wav", SilentWave());
        WriteDataFiles(data);
    }

    static SRenderSettings Render(float mapSizeFactor = 0.5f) {
        SRenderSettings r = {};
        r.mapSizeFactor = mapSizeFactor;
        r.sprayCapacity = 16;
        r.waterDetailLevel = 3;
        return r;
    }

    void MakeScene(const SRenderSettings& render = Render(), const SWaveSettings* waveSettings = nullptr,
                   SWeatherSetting weather = {0, 0.0f}, SWindSetting wind = {0.0f, 0.0f, {}}) {
        SWaveSettings waves = {};
        waves.waterTemperature = 288.15f;
        if (waveSettings)
            waves = *waveSettings;
        StrW soundsFolder = sounds.W() + u"\\";
        StrW dataFolder = data.W() + u"\\";
        scene = new CSimSceneImpl(manager, nullptr, &soundsFolder, &dataFolder, &render, &waves, &weather, &wind);
        simWindow = new CSimWindow(window, scene);
        view = simWindow->View();
        ASSERT_NE(view, nullptr);
    }

    CSimCameraImpl* AddCamera(double h, float pitch = 0, float fieldOfView = 1.5707964f) {
        return AddFreeCamera(manager, view, h, pitch, fieldOfView);
    }

    // The view's update of one step, then one rendered frame of the window.
    void Frame(double time = 0) { UpdateAndRender(manager, view, window, time); }

    TempFolder sounds;
    TempFolder data;
    std::unique_ptr<FakeWindows> windows;
    HWND handle = nullptr;
    CQ3D* root = nullptr;
    CSimManagerImpl* manager = nullptr;
    CQ3DWindow* window = nullptr;
    CSimSceneImpl* scene = nullptr;
    CSimWindow* simWindow = nullptr;
    CSimViewImpl* view = nullptr;
};

} // namespace viewpass
