// A device over one window for the tests of the effects, the GUI batch and the design tools: frames
// drawn by a function, the shown picture, and the call log.
#pragma once

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"

#include "platform/WindowServices.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Faults.h"
#include "support/FakeWindows.h"
#include "support/StartedLibrary.h"
#include "support/XrgbPng.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Gives derived tests a device that draws real frames into a fake window and lets them read back
// the picture. Make creates the root on first use and then the device; Frame hooks a drawing
// function into the window's render callback, renders once and returns the shown pixels. The
// fixture holds one device at a time, so DeleteDevice belongs before a second Make. Faults, the
// call log and the system description are global, so they are reset around each test.
class OverlayFixture : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        d3d9::ResetSystemDesc();
        d3d9::FaultClear();
        windows = std::make_unique<FakeWindows>();
    }
    void TearDown() override {
        // Faults go first so that an injected one cannot disturb the teardown calls below.
        d3d9::FaultClear();
        d3d9::CallLogEnable(false);
        d3d9::CallLogTake();
        // From here on the order follows dependence: objects made over the device, the device, the
        // root that deletes it, and then the windows it drew to.
        BeforeDeviceEnd();
        DeleteDevice();
        if (root)
            ObjectDestroy(root);
        windows.reset();
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }
    // Objects made over the device go here, before it ends.
    virtual void BeforeDeviceEnd() {}

    CQ3DDevice* Make(int32_t width, int32_t height, const StrW& cacheFolder = StrW()) {
        if (!root) {
            StrW text, key;
            root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        }
        HWND window = windows->Add(width, height);
        SWindowDesc desc = {window, 1};
        // The display size is fixed at 800 by 600; width and height only size the fake window.
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        StrW folder = cacheFolder;
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), window, &settings, &desc, 1, &folder);
        return device;
    }
    void DeleteDevice() {
        if (root && device)
            root->DeleteDevice(device);
        // Cleared so that a test may delete the device early and TearDown's own call then does
        // nothing. The root stays for another Make.
        device = nullptr;
    }

    // One frame whose render callback clears the back buffer to `clear` and runs `draw`.
    std::vector<uint32_t> Frame(uint32_t clear, const std::function<void()>& draw) {
        CQ3DWindow* window = device->GetWindow(0);
        // The callback is a captureless function plus a void pointer, so all it needs travels
        // through this struct on the stack.
        struct Context {
            CQ3DDevice* device;
            uint32_t clear;
            const std::function<void()>* draw;
        } context{device, clear, &draw};
        window->renderCallback = {[](void* c, IQ3DWindow* target) {
                                      auto* context = static_cast<Context*>(c);
                                      auto* w = static_cast<CQ3DWindow*>(target);
                                      // The target must be bound before Clear, which acts on
                                      // whatever render target is current.
                                      context->device->SetRenderTarget(w->swapChain->backBuffer, nullptr);
                                      context->device->Direct3DDevice()->Clear(0, nullptr, D3DCLEAR_TARGET,
                                                                               context->clear, 1.0f, 0);
                                      (*context->draw)();
                                  },
                                  &context};
        IQ3DWindow* frameWindow = window;
        device->RenderFrame(&frameWindow, 1, true);
        // The callback points at the local context, so it must not stay installed after this
        // function returns.
        window->renderCallback = {nullptr, nullptr};
        return platform::WindowShownImage(window->window).pixels;
    }

    // Counts entries equal to the whole string; a call logged with other text does not match.
    static int Count(const std::vector<std::string>& log, const std::string& call) {
        return int(std::count(log.begin(), log.end(), call));
    }

    static void SavePng(const std::string& path, const std::vector<uint32_t>& argb, int width, int height) {
        WriteXrgbPng(path, argb, width, height);
    }

    std::unique_ptr<FakeWindows> windows;
    // Raw pointers, released by TearDown rather than by a destructor.
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
};
