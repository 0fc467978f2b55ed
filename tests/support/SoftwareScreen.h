// A window on the software device for frames of a simulation view: the software adapter alone, a
// layer root, one fake window of the size asked and a manager with a device on it, silent wind and
// spray sounds, and the data files the sea, sky and clouds load, with the spray texture under the
// name asked. The manager is the caller's to delete (a scene holder may take it) before this goes.
#pragma once

#include "Sim/View/ViewPassFixture.h"

#include "platform/d3d9/D3D9Control.h"

#include <cstdint>
#include <memory>

class SoftwareScreen {
public:
    SoftwareScreen(int32_t width, int32_t height, const char* sprayTexture) : width(width), height(height) {
        d3d9::ResetSystemDesc();
        d3d9::SetSystemDesc({{d3d9::SoftwareAdapterDesc()}});
        viewpass::MakeManager(width, height, windows, handle, root, manager);
        window = manager->GetDevice()->GetWindow(0);
        sounds.Write("Wind.wav", viewpass::SilentWave());
        sounds.Write("Spray.wav", viewpass::SilentWave());
        viewpass::WriteDataFiles(data);
        viewpass::WriteDds(data.Path(sprayTexture), 16, 16, [](uint32_t, uint32_t) { return 0x80FFFFFFu; });
        soundsFolder = sounds.W() + u"\\";
        dataFolder = data.W() + u"\\";
    }
    ~SoftwareScreen() {
        if (root)
            ObjectDestroy(root);
        windows.reset();
        d3d9::ResetSystemDesc();
    }
    SoftwareScreen(const SoftwareScreen&) = delete;
    SoftwareScreen& operator=(const SoftwareScreen&) = delete;

    int32_t width, height;
    TempFolder sounds, data;
    StrW soundsFolder, dataFolder; // with the trailing separator a scene wants
    std::unique_ptr<FakeWindows> windows;
    HWND handle = nullptr;
    CQ3D* root = nullptr;
    CSimManagerImpl* manager = nullptr;
    CQ3DWindow* window = nullptr;
};
