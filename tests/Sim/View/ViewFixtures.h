// A started library with a software device on one 64 x 64 window, built from an adapter description
// that a test shapes (formats, multisampling, depth formats).
#pragma once

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DWindow.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "support/FakeWindows.h"
#include "support/StartedLibrary.h"

#include <functional>
#include <memory>

namespace viewtest {

// Sets up a software graphics device on a fake window and takes it down again. SetUp leaves root,
// device and window null; the test itself calls MakeDevice, which installs the adapter
// description, creates the root and then creates the device from it. TearDown deletes the device
// and the root first, while the window and the description they were built on still exist.
class ViewDeviceTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        d3d9::ResetSystemDesc();
        windows = std::make_unique<FakeWindows>();
    }
    void TearDown() override {
        DeleteDevice();
        windows.reset();
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }
    void MakeDevice(const std::function<void(d3d9::AdapterDesc&)>& shape = {}) {
        d3d9::AdapterDesc adapter = d3d9::SoftwareAdapterDesc();
        if (shape)
            shape(adapter);
        // Installed before Q3DCreate, so the shaped adapter is in place when the root is created.
        d3d9::SetSystemDesc({{adapter}});
        StrW text, key, cacheFolder;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND handle = windows->Add(64, 64);
        SWindowDesc desc = {handle, 1};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings, &desc, 1,
                                    &cacheFolder);
        window = device->GetWindow(0);
    }
    void DeleteDevice() {
        // A null root means there is nothing to delete, so TearDown also works when the test made
        // no device or already deleted it.
        if (root) {
            root->DeleteDevice(device);
            ObjectDestroy(root);
            root = nullptr;
        }
    }

    std::unique_ptr<FakeWindows> windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    CQ3DWindow* window = nullptr;
};

} // namespace viewtest
