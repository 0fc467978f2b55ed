// Shared set-up of the Direct3D layer's tests: adapter descriptions and windowed devices.
#pragma once

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Faults.h"

#include "D3D9Vertex.h"

#include <gtest/gtest.h>

namespace d3d9test {

// Two adapters with three heads: a two-head card that multisamples and a one-head card without
// float render targets.
inline d3d9::SystemDesc TwoAdaptersThreeHeads() {
    d3d9::SystemDesc system;
    // Both cards start from the software adapter's description, so whatever is not overridden
    // below keeps that adapter's values.
    d3d9::AdapterDesc first = d3d9::SoftwareAdapterDesc();
    first.description = "First card";
    first.vendorId = 0x1234;
    first.deviceId = 0x0001;
    // Drops any heads the copied description came with, so the loop leaves exactly two.
    first.heads.clear();
    for (int h = 0; h < 2; ++h) {
        d3d9::HeadDesc head;
        head.deviceName = h == 0 ? "\\\\.\\DISPLAY1" : "\\\\.\\DISPLAY2";
        // The monitors lie side by side: head 0 spans x 0 to 1920, head 1 1920 to 3840, and the
        // second card's monitor goes on from 3840 to 5120.
        head.monitorRect = {1920 * h, 0, 1920 * (h + 1), 1080};
        head.desktopMode = {1920, 1080, 60, D3DFMT_X8R8G8B8};
        head.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8},
                      {1920, 1080, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}};
        first.heads.push_back(head);
    }
    first.multisample = {{D3DMULTISAMPLE_4_SAMPLES, 3}};
    d3d9::AdapterDesc second = d3d9::SoftwareAdapterDesc();
    second.description = "Second card";
    second.vendorId = 0x5678;
    second.heads.resize(1);
    second.heads[0].deviceName = "\\\\.\\DISPLAY3";
    second.heads[0].monitorRect = {3840, 0, 5120, 1024};
    second.heads[0].desktopMode = {1280, 1024, 75, D3DFMT_X8R8G8B8};
    second.heads[0].modes = {{1280, 1024, 75, D3DFMT_X8R8G8B8}};
    second.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
    // Shader versions 2.0 for both pixel and vertex programs, in Direct3D's own encoding.
    second.caps.PixelShaderVersion = 0xFFFF0200;
    second.caps.VertexShaderVersion = 0xFFFE0200;
    system.adapters = {first, second};
    return system;
}

// Fields not named here stay zero, the device window among them. Passing false for depth clears
// the flag alone; the format is still filled in.
inline D3DPRESENT_PARAMETERS Windowed(uint32_t width, uint32_t height, bool depth = true) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = depth;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
}

// A root and a windowed device over the default adapter description; both released at the end.
class DeviceFixture : public testing::Test {
protected:
    // The description and the faults are global state, so both are reset before the root is
    // created. A failed ASSERT here skips the test's body, but TearDown still runs.
    void SetUp() override {
        d3d9::ResetSystemDesc();
        d3d9::FaultClear();
        root = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(root, nullptr);
        D3DPRESENT_PARAMETERS p = Windowed(64, 48);
        ASSERT_EQ(root->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
    }
    // Faults are cleared first so that none armed by the test reaches the releases. The device
    // goes before its root, and is null if SetUp could not create it.
    void TearDown() override {
        d3d9::FaultClear();
        if (device) {
            // A count of zero means the test gave back what it took; an object it forgot shows up
            // here.
            EXPECT_EQ(device->Release(), 0u) << "device references left";
        }
        EXPECT_EQ(root->Release(), 0u);
        d3d9::ResetSystemDesc();
    }

    IDirect3D9* root = nullptr;
    IDirect3DDevice9* device = nullptr;
};

} // namespace d3d9test
