// The rendering device: creation over heads and groups, state caches, windows and swap chains, the
// frame, lost-device recovery with its release and restore order, buffers, textures and the effect
// state manager; and the scene against llvmpipe.
#include "Q3D/Q3DDevice.h"

#include "Q3D/Q3DRoot.h"

#include "DeviceScene.h"

#include "bitmap/Bmp32.h"
#include "foundation/core/MemMgr.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Faults.h"
#include "support/FakeWindows.h"
#include "support/GlReference.h"
#include "support/StartedLibrary.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"
#include "support/XrgbPng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Serves both as the default client size of a test window and as the size the scene is built for.
// The pixel limits in the llvmpipe comparison are computed from its square, 65536.
constexpr int kQ3DDeviceSize = 256;

// Base settings that a test copies and then changes field by field. The 800 by 600 has no effect
// on a windowed device, whose back buffer follows the window's client area.
SDisplaySettings Windowed() { return {800, 600, D3DFMT_X8R8G8B8, 1, false, true}; }

// Builds up a root, a device and a scene as a test needs them, and takes them down in the reverse
// order. The simulated system, the armed faults and the call log are global to the d3d9 layer, so
// they are reset around each test to keep one test's setup out of the next.
class Q3DDeviceTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        d3d9::ResetSystemDesc();
        d3d9::FaultClear();
        windows = std::make_unique<FakeWindows>();
    }
    // Disarms faults first, so that one a test armed but did not use up cannot hit the calls made
    // during destruction. The device goes before the root that made it, and the fake windows go
    // last because the device's windows hold their handles.
    void TearDown() override {
        d3d9::FaultClear();
        d3d9::CallLogEnable(false);
        d3d9::CallLogTake();
        // The scene is attached to a window of the device, so it has to go while that device still
        // exists.
        scene.reset();
        if (root) {
            // The device is null here when creation threw or when the test deleted it itself.
            root->DeleteDevice(device);
            ObjectDestroy(root);
        }
        windows.reset();
        d3d9::ResetSystemDesc();
        StartedLibrary::TearDown();
    }

    // Installs the system description before creating the root, so that the root finds the
    // adapters the test described. A test that wants other adapters calls this before Make, which
    // keeps a root that already exists.
    CQ3D* MakeRoot(const d3d9::SystemDesc& system = d3d9::DefaultSystemDesc()) {
        d3d9::SetSystemDesc(system);
        StrW text, key;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        return root;
    }
    CQ3DAdapterHead* Head() { return root->GetSupportedAdapter(0)->GetHead(0); }

    // A device over the first head with one window of that client size.
    CQ3DDevice* Make(int32_t width = kQ3DDeviceSize, int32_t height = kQ3DDeviceSize,
                     SDisplaySettings settings = Windowed()) {
        // Keeps a root the test made earlier, along with the adapters it was created over.
        if (!root)
            MakeRoot();
        HWND window = windows->Add(width, height);
        SWindowDesc desc = {window, 1};
        StrW folder;
        // The fixture holds one device pointer, which TearDown deletes. A second successful Make
        // in the same test would overwrite it and leave the first device undeleted.
        device = root->CreateDevice(Head(), window, &settings, &desc, 1, &folder);
        return device;
    }

    // Taking the log also empties it, so a count covers just the calls made since the previous
    // Log(). Logging itself stays switched on.
    static std::vector<std::string> Log() { return d3d9::CallLogTake(); }
    // Compares whole entries, so the name must be written with its interface, as in
    // "IDirect3DDevice9::Present".
    static int Count(const std::vector<std::string>& log, const std::string& call) {
        return int(std::count(log.begin(), log.end(), call));
    }
    // Position of the first entry at or after `from`; log.size() when absent.
    static size_t Find(const std::vector<std::string>& log, const std::string& call, size_t from = 0) {
        // A start of log.size() gives log.size() back. Chained searches therefore carry an absence
        // through to the end, and checking the last position is enough to prove that the whole
        // sequence was found.
        for (size_t i = from; i < log.size(); ++i)
            if (log[i] == call)
                return i;
        return log.size();
    }

    void MakeScene() {
        // A failed ASSERT leaves this helper but not the test that called it, which would then go
        // on with a null scene.
        ASSERT_TRUE(devicescene::WriteTexturePng(folder.Path("scene.png")));
        // The scene is built for the full 256 by 256 whatever size the window has, including the
        // tests that use a 32 by 32 window.
        scene = std::make_unique<devicescene::Scene>(device, folder.W("scene.png"), kQ3DDeviceSize,
                                                     kQ3DDeviceSize);
        scene->Attach(device->GetWindow(0));
    }
    // Renders the first window only. With wait set, the frame also polls the event query until the
    // device has answered.
    void Frame(bool wait = false) {
        IQ3DWindow* window = device->GetWindow(0);
        device->RenderFrame(&window, 1, wait);
    }
    // Reads what the window displays after a present, not the back buffer, so a frame that was
    // drawn but not presented does not show up here.
    platform::SShownImage Shown() { return platform::WindowShownImage(device->GetWindow(0)->window); }

    std::unique_ptr<FakeWindows> windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    TempFolder folder;
    std::unique_ptr<devicescene::Scene> scene;
};

void SavePng(const std::string& path, const std::vector<uint32_t>& argb, int width, int height) {
    WriteXrgbPng(path, argb, width, height);
}

// --- Creation, windows and caches ---

TEST_F(Q3DDeviceTest, CreationMakesOneWindowWithItsImplicitSwapChainAndAppliesTheDefaultStates) {
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(device->GetWindowCount(), 1);
    EXPECT_EQ(device->GetWindow(0)->GetSwapChainIndex(), 0);
    EXPECT_TRUE(device->GetWindow(0)->HasSwapChain());
    // Counts the creation and each successful reset after it: 1 here, 2 after the first reset, and
    // unchanged by a reset that fails.
    EXPECT_EQ(device->createCount, 1);
    EXPECT_EQ(device->GetWindow(0)->GetWidth(), kQ3DDeviceSize);
    // These three read the device object's own cache. The GetRenderState call below asks Direct3D
    // itself, which shows that the default was sent and not just noted.
    EXPECT_EQ(device->renderStates[D3DRS_SEPARATEALPHABLENDENABLE], 1u);
    EXPECT_EQ(device->renderStates[D3DRS_ZENABLE], 1u);
    EXPECT_EQ(device->renderStates[D3DRS_LIGHTING], 0u);
    IDirect3DDevice9* d = device->Direct3DDevice();
    D3DDEVICE_CREATION_PARAMETERS creation{};
    ASSERT_EQ(d->GetCreationParameters(&creation), D3D_OK);
    // 0x42 is hardware vertex processing (0x40) together with FPU preserve (0x02).
    EXPECT_EQ(creation.BehaviorFlags, 0x42u);
    uint32_t depthOn = 0;
    ASSERT_EQ(d->GetRenderState(D3DRS_ZENABLE, &depthOn), D3D_OK);
    EXPECT_EQ(depthOn, 1u);
}

TEST_F(Q3DDeviceTest, AnAdapterGroupOfTwoHeadsMakesOneGroupDeviceWithSwapChainsZeroAndOne) {
    d3d9::SystemDesc system;
    d3d9::AdapterDesc adapter = d3d9::SoftwareAdapterDesc();
    // The second head is a copy of the first under another device name, which makes one adapter
    // with two outputs and not two adapters.
    adapter.heads.push_back(adapter.heads[0]);
    adapter.heads[1].deviceName = "\\\\.\\DISPLAY2";
    system.adapters = {adapter};
    MakeRoot(system);
    ASSERT_EQ(root->GetSupportedAdapter(0)->GetHeadCount(), 2);
    SWindowDesc descs[2] = {{windows->Add(64, 48), 0}, {windows->Add(32, 16), 0}};
    SDisplaySettings settings = Windowed();
    StrW folder;
    device = root->CreateDevice(Head(), descs[0].window ? HWND(descs[0].window) : nullptr, &settings, descs, 2, &folder);
    ASSERT_EQ(device->GetWindowCount(), 2);
    EXPECT_EQ(device->GetWindow(0)->GetSwapChainIndex(), 0);
    EXPECT_EQ(device->GetWindow(1)->GetSwapChainIndex(), 1);
    // The device was created over head 0, yet window 1 belongs to head 1: in a group device the
    // windows are matched to the heads in order.
    EXPECT_EQ(device->GetWindow(1)->GetAdapterHead(), root->GetSupportedAdapter(0)->GetHead(1));
    D3DDEVICE_CREATION_PARAMETERS creation{};
    ASSERT_EQ(device->Direct3DDevice()->GetCreationParameters(&creation), D3D_OK);
    // The flags of a single-head device, 0x42, plus 0x200 for an adapter group device.
    EXPECT_EQ(creation.BehaviorFlags, 0x242u);
    EXPECT_EQ(device->GetWindow(1)->GetWidth(), 32);
}

TEST_F(Q3DDeviceTest, AFullscreenDeviceTakesItsModeAndPresentsAsAWhole) {
    SDisplaySettings settings = Windowed();
    settings.windowed = false;
    settings.vsync = true;
    settings.fullscreenWidth = 1000;
    settings.fullscreenHeight = 700;
    MakeRoot();
    // The size has to be one the head lists, so the root must exist before the settings can be
    // completed.
    const SDisplayMode* mode = Head()->GetMode(0);
    settings.fullscreenWidth = int32_t(mode->width);
    settings.fullscreenHeight = int32_t(mode->height);
    Make(kQ3DDeviceSize, kQ3DDeviceSize, settings);
    CQ3DWindow* window = device->GetWindow(0);
    EXPECT_EQ((*windows)[window->window].style, platform::kWindowStylePopup | platform::kWindowStyleSysMenu);
    EXPECT_EQ(window->GetWidth(), int32_t(mode->width));
    D3DPRESENT_PARAMETERS p;
    window->FillPresentParameters(&p);
    // Fullscreen uses two back buffers with the discard effect and the default interval. A
    // windowed device without vsync uses one back buffer, the copy effect and the immediate
    // interval.
    EXPECT_EQ(p.BackBufferCount, 2u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    // The window is moved once, and its right edge ends at that of the monitor.
    ASSERT_EQ((*windows)[window->window].positions.size(), 1u);
    EXPECT_EQ((*windows)[window->window].positions[0].right, Head()->GetMonitorRect().right);
    d3d9::CallLogEnable(true);
    Frame();
    const std::vector<std::string> log = Log();
    // The fullscreen frame is presented through the device, whereas windowed frames go through the
    // window's swap chain.
    EXPECT_EQ(Count(log, "IDirect3DDevice9::Present"), 1);
    window->OnPaint(0, 0); // validates only
    EXPECT_EQ(Count(Log(), "IDirect3DSwapChain9::Present"), 0);
}

TEST_F(Q3DDeviceTest, AnAdapterWithoutSeparateAlphaBlendingGetsNoDevice) {
    d3d9::AdapterDesc adapter = d3d9::SoftwareAdapterDesc();
    // Clears the separate alpha blend capability along with the other miscellaneous ones. The
    // default states switch separate alpha blending on, so a device cannot do without it.
    adapter.caps.PrimitiveMiscCaps = 0;
    d3d9::SetSystemDesc({{adapter}});
    StrW text, key, folder;
    root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, false, &text)));
    HWND window = windows->Add(16, 16);
    SWindowDesc desc = {window, 0};
    SDisplaySettings settings = Windowed();
    EXPECT_EQ(ThrownMessage([&] {
                  device = root->CreateDevice(root->GetAdapter(0)->GetHead(0), window, &settings, &desc, 1, &folder);
              }),
              u"Separate alpha blending is not supported.");
    // The assignment inside the lambda does not take place when CreateDevice throws, so the
    // fixture has no device to delete.
    EXPECT_EQ(device, nullptr);
}

TEST_F(Q3DDeviceTest, ADepthFormatIsFoundForTheWindowsRenderTargetFormat) {
    Make(16, 16);
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    ASSERT_TRUE(device->FindDepthStencilFormat(&depth, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE));
    // The caller owns the surface and must delete it. One that is left over in the default pool
    // would make a later reset fail.
    CQ3DSurface* surface = device->CreateDepthStencilSurface(16, 16, depth, D3DMULTISAMPLE_NONE, 0);
    EXPECT_EQ(surface->format, depth);
    delete surface;
    EXPECT_TRUE(device->IsFormatSupported(0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8));
    // A number that is no known format gets a plain false and does not raise.
    EXPECT_FALSE(device->IsFormatSupported(0, D3DRTYPE_TEXTURE, D3DFORMAT(12345)));
}

TEST_F(Q3DDeviceTest, MoreThanSixteenWindowsAreRefused) {
    MakeRoot();
    std::vector<SWindowDesc> descs;
    for (int i = 0; i < 17; ++i)
        descs.push_back({windows->Add(8, 8), 0});
    SDisplaySettings settings = Windowed();
    StrW folder;
    // ThrownMessage gives back "(no exception)" when nothing was thrown, so this accepts whatever
    // message the refusal carries.
    EXPECT_NE(ThrownMessage([&] { root->CreateDevice(Head(), nullptr, &settings, descs.data(), 17, &folder); }),
              u"(no exception)");
    Make(16, 16);
    // Make has already added one window, so the fifteen added here bring the device to exactly 16.
    // Entry 16 of the list is then the first one too many.
    for (int i = 1; i < 16; ++i)
        device->CreateWindow(&descs[size_t(i)]);
    EXPECT_EQ(device->GetWindowCount(), 16);
    EXPECT_EQ(ThrownMessage([&] { device->CreateWindow(&descs[16]); }),
              u"CQ3DDevice::CreateWindow: a device takes at most 16 windows");
}

TEST_F(Q3DDeviceTest, AWindowWithoutClientAreaGetsAOnePixelBackBuffer) {
    Make(0, 0);
    // An empty client area is raised to 1 in both directions, because Direct3D reads a zero size
    // in windowed parameters as a request to take the window's size itself.
    EXPECT_EQ(device->GetWindow(0)->GetWidth(), 1);
    EXPECT_EQ(device->GetWindow(0)->GetHeight(), 1);
    D3DPRESENT_PARAMETERS p;
    device->GetWindow(0)->FillPresentParameters(&p);
    EXPECT_EQ(p.BackBufferWidth, 1u);
    // The copy effect keeps the back buffer's contents after a present, which repainting an old
    // image and presenting part of one both depend on. Direct3D allows it with a single back
    // buffer only.
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
}

TEST_F(Q3DDeviceTest, CachedStatesReachTheDeviceOnlyWhenTheyChangeAndOnlyWhenAccepted) {
    Make();
    d3d9::CallLogEnable(true);
    // Solid fill is already the cached starting value, so this call adds nothing to the count of
    // four below.
    device->SetFillMode(D3DFILL_SOLID);
    device->EnableAlphaBlend(kQ3DOverlayBlend);
    const int first = Count(Log(), "IDirect3DDevice9::SetRenderState");
    device->EnableAlphaBlend(kQ3DOverlayBlend);
    device->EnableAlphaTest(D3DCMP_GREATER);
    device->EnableAlphaTest(D3DCMP_GREATER);
    EXPECT_EQ(first, 4); // enable, source, destination, alpha destination: the rest are the starting values
    // The first EnableAlphaTest accounts for all three calls. The repeated blend and the repeated
    // alpha test find their values in the cache and send nothing.
    EXPECT_EQ(Count(Log(), "IDirect3DDevice9::SetRenderState"), 3);
    EXPECT_EQ(device->renderStates[D3DRS_ALPHAREF], 200u);
    // A refused call leaves the cache as it was, so the next attempt is sent again.
    d3d9::FaultSet("IDirect3DDevice9::SetRenderState", D3DERR_INVALIDCALL);
    // The armed fault is used up by this one call, so the same request succeeds two lines further
    // down.
    EXPECT_FALSE(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    EXPECT_EQ(device->renderStates[D3DRS_CULLMODE], uint32_t(D3DCULL_CCW));
    EXPECT_TRUE(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    // The log records refused calls too: one refused and one accepted make two. Had the cache
    // stored the refused value, the second attempt would have been skipped and the count would be
    // 1.
    EXPECT_EQ(Count(Log(), "IDirect3DDevice9::SetRenderState"), 2);
}

TEST_F(Q3DDeviceTest, TheStateManagerRoutesEffectStatesThroughTheCachesAndRefusesTheRest) {
    Make();
    CQ3DEffectStateManager* manager = device->stateManager;
    void* out = nullptr;
    // 0x80004002 is E_NOINTERFACE. The manager answers to the effect state manager's interface but
    // not to IUnknown.
    EXPECT_EQ(manager->QueryInterface(IID_IUnknown, &out), int32_t(0x80004002u));
    EXPECT_EQ(manager->QueryInterface(IID_ID3DXEffectStateManager, &out), D3D_OK);
    EXPECT_EQ(out, static_cast<ID3DXEffectStateManager*>(manager));
    // Release gives 1 however often it is called, and so does AddRef. Effects that take and drop
    // references therefore cannot bring the count to zero and destroy the manager.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager->Release(), 1u);
    EXPECT_EQ(manager->AddRef(), 1u);
    // Calls that have no cache to go through are refused outright, so an effect cannot change
    // device state behind the caches.
    EXPECT_EQ(manager->SetFVF(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(manager->SetTransform(256, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(manager->SetTextureStageState(0, 1, 1), D3DERR_INVALIDCALL);

    // Two passes that set the same blend state cost one device call.
    const char effectText[] = "technique T { pass A { AlphaBlendEnable = True; } pass B { AlphaBlendEnable = True; } }";
    // Subtracting 1 leaves the terminating zero of the string out of the effect source.
    SEffectEntry* entry = device->effectManager->CreateEffectFromBytes(effectText, sizeof effectText - 1);
    ID3DXEffect* fx = entry->effect->Get();
    d3d9::CallLogEnable(true);
    uint32_t passes = 0;
    fx->Begin(&passes, 0);
    for (uint32_t p = 0; p < passes; ++p) {
        fx->BeginPass(p);
        fx->EndPass();
    }
    fx->End();
    // Pass A turns blending on and is sent. Pass B asks for the same value, finds it in the cache
    // and sends nothing.
    EXPECT_EQ(Count(Log(), "IDirect3DDevice9::SetRenderState"), 1);
    // States outside the caches are dropped, not written past them.
    const uint32_t after = device->samplerStates[0][0];
    EXPECT_EQ(manager->SetRenderState(D3DRENDERSTATETYPE(210), 7), D3D_OK);
    // Sampler 16 is one past the sixteen pixel samplers 0 to 15, and sampler state 14 below is one
    // past the last defined state. Both report success, so an effect that uses them still runs.
    EXPECT_EQ(manager->SetSamplerState(16, D3DSAMP_ADDRESSU, 3), D3D_OK);
    EXPECT_EQ(manager->SetSamplerState(0, D3DSAMPLERSTATETYPE(14), 3), D3D_OK);
    EXPECT_EQ(Count(Log(), "IDirect3DDevice9::SetRenderState") + Count(Log(), "IDirect3DDevice9::SetSamplerState"), 0);
    EXPECT_EQ(device->samplerStates[0][0], after);
    // An engine call with the value an effect already set sends nothing.
    manager->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // The one call is the manager's. The device's own setter finds linear filtering already
    // cached, which shows that both paths share one cache.
    EXPECT_EQ(Count(Log(), "IDirect3DDevice9::SetSamplerState"), 1);
    device->effectManager->DeleteEffect(entry);

    // Double matrices reach an array parameter as floats.
    const char arrayText[] = "float4x4 Bones[2]; technique T { pass P { } }";
    entry = device->effectManager->CreateEffectFromBytes(arrayText, sizeof arrayText - 1);
    SDouble4x4 bones[2] = {};
    bones[1].m[3][2] = 2.5;
    // One third has no exact form in either type, so the comparison below also covers the rounding
    // from double to float.
    bones[0].m[0][1] = 1.0 / 3.0;
    D3DXHANDLE handle = entry->effect->GetParameterByName(StrW(u"Bones"));
    Q3DEffectSetMatrixArrayD(entry, handle, 2, bones);
    float values[32] = {};
    ASSERT_EQ(entry->effect->Get()->GetValue(handle, values, sizeof values), D3D_OK);
    EXPECT_EQ(values[1], float(1.0 / 3.0));
    // The matrices lie one after the other, row by row: element [3][2] of the second one is at 16
    // + 3 * 4 + 2 = 30.
    EXPECT_EQ(values[16 + 14], 2.5f);
    device->effectManager->DeleteEffect(entry);
}

// --- Buffers and textures ---

TEST_F(Q3DDeviceTest, BuffersHaveTheirSizesAndDynamicOnesFollowTheResources) {
    Make();
    CQ3DBufferManager* buffers = device->bufferManager;
    // The device makes buffers of its own, so the count at the end is taken relative to this one.
    const int32_t devicesOwn = buffers->buffers.count; // the GUI batch's and the line renderer's
    CQ3DIndexBuffer* indices = buffers->CreateIndexBuffer(300, D3DFMT_INDEX16, false);
    D3DINDEXBUFFER_DESC desc;
    indices->buffer->Get()->GetDesc(&desc);
    // 300 indices of 2 bytes each.
    EXPECT_EQ(desc.Size, 600u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY);
    // From here until RestoreResources, a new dynamic buffer is registered but gets no Direct3D
    // buffer yet. A static one is created at once, since the managed pool outlives a reset.
    buffers->ReleaseResources();
    CQ3DVertexBuffer* dynamic = buffers->CreateVertexBuffer(10, 24, true);
    CQ3DVertexBuffer* fixed = buffers->CreateVertexBuffer(10, 24, false);
    EXPECT_FALSE(dynamic->IsCreated());
    EXPECT_TRUE(fixed->IsCreated());
    buffers->RestoreResources();
    ASSERT_TRUE(dynamic->IsCreated());
    D3DVERTEXBUFFER_DESC vdesc;
    dynamic->buffer->Get()->GetDesc(&vdesc);
    EXPECT_EQ(vdesc.Usage, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC);
    // 10 vertices of 24 bytes each.
    EXPECT_EQ(vdesc.Size, 240u);
    buffers->ReleaseBuffer(fixed);
    // Three buffers were added and the static vertex buffer was released, which leaves the index
    // buffer and the dynamic one.
    EXPECT_EQ(buffers->buffers.count, devicesOwn + 2);
}

TEST_F(Q3DDeviceTest, TextureReductionSharingAndSaving) {
    SDisplaySettings settings = Windowed();
    settings.textureReduction = 2;
    Make(kQ3DDeviceSize, kQ3DDeviceSize, settings);
    CQ3DTextureManager* textures = device->GetTextureManager();
    // With a reduction of 2, 1024 by 512 becomes 512 by 256. A side of 1 stays at 1 and does not
    // fall to 0, and a texture without the reducible flag keeps its size.
    struct Case {
        uint32_t width, height, flags;
        uint32_t expectedWidth, expectedHeight;
    } cases[] = {{1024, 512, kQ3DTextureReducible, 512, 256}, {1, 1, kQ3DTextureReducible, 1, 1},
                 {1024, 512, 0, 1024, 512}};
    for (const Case& c : cases) {
        CQ3DTexture* t = textures->CreateTexture(c.width, c.height, D3DFMT_A8R8G8B8, c.flags, kQ3DTextureStatic);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetWidth(), c.expectedWidth);
        EXPECT_EQ(t->GetHeight(), c.expectedHeight);
        textures->ReleaseTexture(t);
    }
    // A reduction below 1 counts as 1.
    textures->textureReduction = 0;
    CQ3DTexture* whole = textures->CreateTexture(64, 32, D3DFMT_A8R8G8B8, kQ3DTextureReducible, kQ3DTextureStatic);
    EXPECT_EQ(whole->GetWidth(), 64u);
    textures->ReleaseTexture(whole);
    // A texture kind outside the known ones raises and does not fall back to another kind.
    EXPECT_EQ(ThrownMessage([&] { textures->CreateTexture(4, 4, D3DFMT_A8R8G8B8, 0, 3); }), u"Unknown case");

    ASSERT_TRUE(devicescene::WriteTexturePng(folder.Path("a.png")));
    CQ3DTexture* first = textures->LoadTexture(folder.W("a.png"), D3DFMT_A8R8G8B8, 0, 0, true);
    CQ3DTexture* second = textures->LoadTexture(folder.W("a.png"), D3DFMT_A8R8G8B8, 0, 0, true);
    CQ3DTexture* other = textures->LoadTexture(folder.W("a.png"), D3DFMT_X8R8G8B8, 0, 0, true);
    // The same file with the same format and flags gives the same object with its share count
    // raised. The format is part of the key, so the X8R8G8B8 request makes a second texture from
    // the same file.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->shareCount, 2u);
    EXPECT_NE(other, first);
    // Type, format padded to eight digits, flags and kind, then the file's stamp.
    EXPECT_TRUE(first->name.Left(11).Equals(StrW(u"00000001500"))) << std::string(first->name.chars, first->name.chars + 11);
    textures->ReleaseTexture(first);
    // The first release lowers the share count from 2 to 1 and leaves the entry in the list. The
    // next one removes it, so each LoadTexture needs its own ReleaseTexture.
    EXPECT_EQ(textures->shared.count, 2);
    textures->ReleaseTexture(second);
    EXPECT_EQ(textures->shared.count, 1);
    textures->ReleaseTexture(other);
    EXPECT_NE(ThrownMessage([&] { textures->LoadTexture(folder.W("missing.png"), D3DFMT_A8R8G8B8, 0, 0, false); })
                  .find(u"D3DXGetImageInfoFromFileW with filename '"),
              std::u16string::npos);

    // Bitmap copies both ways, and saving by extension.
    CQ3DTexture* t = textures->CreateTexture(8, 4, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
    // The target starts at 1 by 1 on purpose: CopyToBitmap has to give it the size of the texture.
    CBmp32 in(8, 4, false), out(1, 1, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            in.GetScanLine(y)[x] = 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 60);
    t->LoadFromBitmap(&in, 0);
    t->CopyToBitmap(&out, 0);
    ASSERT_EQ(out.GetWidth(), 8);
    // A row of 8 pixels takes 32 bytes. Comparing row by row makes no assumption about how the
    // rows follow each other in memory.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(in.GetScanLine(y), out.GetScanLine(y), 32), 0);
    int32_t error = -1;
    // The extension chooses the file format, whatever its case. An unknown one reports an error
    // code and leaves no file behind, while a known one with a path that cannot be written gives a
    // different code.
    t->SaveToFile(folder.W("t.tga"), &error);
    EXPECT_EQ(error, 0x1001E);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("t.tga")));
    t->SaveToFile(folder.W("t.PNG"), &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path("t.PNG")));
    t->SaveToFile(folder.W("no-such-folder/t.png"), &error);
    EXPECT_EQ(error, 0x10007);
    textures->ReleaseTexture(t);
}

TEST_F(Q3DDeviceTest, DeletingADeviceThatStillHoldsBuffersAndTexturesReleasesThem) {
    Make();
    // The leftovers cover dynamic and static buffers as well as textures of all three kinds, so
    // each way of holding a resource is released once.
    device->bufferManager->CreateVertexBuffer(100, 32, true);
    device->bufferManager->CreateIndexBuffer(100, D3DFMT_INDEX32, false);
    device->GetTextureManager()->CreateTexture(16, 16, D3DFMT_A8R8G8B8, kQ3DTextureMipChain, kQ3DTextureDynamic);
    device->GetTextureManager()->CreateTexture(16, 16, D3DFMT_A8R8G8B8, 0, kQ3DTextureRenderTarget);
    device->GetTextureManager()->CreateTexture(16, 16, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
    IDirect3DDevice9* d3d = device->Direct3DDevice();
    // This extra reference keeps the Direct3D device alive past DeleteDevice, so that its
    // remaining count can be read.
    d3d->AddRef();
    root->DeleteDevice(device);
    // Keeps TearDown from deleting the same device again.
    device = nullptr;
    // Only this test's reference is left: nothing the managers held keeps the device alive.
    EXPECT_EQ(d3d->Release(), 0u);
}

// --- Frames, windows and lost devices ---

TEST_F(Q3DDeviceTest, HiddenAndMinimizedWindowsAreNotRenderedOrPresented) {
    Make(32, 32);
    MakeScene();
    HWND handle = device->GetWindow(0)->window;
    (*windows)[handle].style = platform::kWindowStyleMinimize;
    Frame();
    (*windows)[handle].style = 0;
    (*windows)[handle].visible = false;
    Frame();
    // Two frames were asked for, one minimized and one hidden, and neither called the scene or
    // presented.
    EXPECT_EQ(scene->renders, 0);
    EXPECT_EQ(d3d9::PresentCount(device->Direct3DDevice(), 0), 0u);
    (*windows)[handle].visible = true;
    Frame();
    EXPECT_EQ(scene->renders, 1);
    EXPECT_EQ(d3d9::PresentCount(device->Direct3DDevice(), 0), 1u);
    device->GetWindow(0)->OnSize(1, 0); // minimized: nothing
}

TEST_F(Q3DDeviceTest, CallbacksAddedWhileTheSwapChainExistsAndRemovedAreCalledOnce) {
    Make(32, 32);
    CQ3DWindow* window = device->GetWindow(0);
    int calls = 0;
    // A callback is a function with a context pointer, and removal looks for that pair. The
    // counter it raises must outlive the registration.
    SWindowCallback callback = {[](void* c, IQ3DWindow*) { ++*static_cast<int*>(c); }, &calls};
    window->releaseCallbacks.Append(callback);
    // Removing a release callback while the swap chain exists calls it once, so its owner can
    // still let go of what it made for that chain. Removing it again finds no entry and calls
    // nothing.
    window->RemoveCallback(callback);
    EXPECT_EQ(calls, 1);
    window->RemoveCallback(callback);
    window->RemoveCallback2(callback);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(window->releaseCallbacks.count, 0);
}

TEST_F(Q3DDeviceTest, APaintWhileTheSizesDifferShowsTheOldImageStretched) {
    Make(32, 32);
    MakeScene();
    Frame();
    const platform::SShownImage before = Shown();
    ASSERT_EQ(before.width, 32u);
    CQ3DWindow* window = device->GetWindow(0);
    // Only the window changes size here, without a size message, so its client area is 64 by 64
    // while the back buffer is still 32 by 32.
    windows->Resize(window->window, 64, 64);
    const int renders = scene->renders;
    window->OnPaint(0, 0);
    EXPECT_EQ(scene->renders, renders); // no new frame
    const platform::SShownImage after = Shown();
    ASSERT_EQ(after.width, 64u);
    // Twice the size means that each old pixel covers a 2 by 2 block: pixel (63, 10) comes from
    // (31, 5). Alpha is set on both sides so that only colour is compared.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(after.pixels[y * 64 + x] | 0xFF000000u, before.pixels[(y / 2) * 32 + x / 2] | 0xFF000000u)
                << x << "," << y;
    // A size message brings the back buffer to the new size through a reset.
    window->OnSize(0, 0);
    // The reset also invalidates the window, because the new back buffer has no image until the
    // next frame is drawn.
    EXPECT_EQ(window->GetWidth(), 64);
    EXPECT_EQ(device->createCount, 2);
    EXPECT_GT((*windows)[window->window].invalidations, 0);
    // Without a swap chain a paint fills the erased background.
    device->OnDeviceLost();
    windows->Resize(window->window, 16, 16);
    (*windows)[window->window].hasUpdate = true;
    (*windows)[window->window].update = {0, 0, 16, 16};
    (*windows)[window->window].erase = true;
    window->OnPaint(0, 0);
    EXPECT_EQ(Shown().pixels[0], 0xFF000000u);
}

TEST_F(Q3DDeviceTest, PresentRectanglesLandInTheShownImage) {
    Make(32, 32);
    MakeScene();
    Frame();
    const platform::SShownImage full = Shown();
    CQ3DWindow* window = device->GetWindow(0);
    d3d9::FaultCheck("");
    // Paints the window green past the device, so whatever the partial present leaves alone can be
    // told apart.
    platform::WindowFillRect(window->window, RECT{0, 0, 32, 32}, 0x00FF00);
    RECT part = {4, 6, 20, 30};
    // No new frame is drawn: the image still lies in the back buffer and only this part of it is
    // copied to the window.
    window->Present(&part, &part);
    const platform::SShownImage shown = Shown();
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // Rectangles leave out their right and bottom edges, so the part covers x from 4 to 19
            // and y from 6 to 29.
            const bool inside = x >= 4 && x < 20 && y >= 6 && y < 30;
            ASSERT_EQ(shown.pixels[y * 32 + x], inside ? full.pixels[y * 32 + x] : 0xFF00FF00u) << x << "," << y;
        }
}

// A lost device: a frame that finds it lost, frames that skip, one reset that releases and restores
// everything in order and leaves static contents as they were.
TEST_F(Q3DDeviceTest, ALostDeviceIsRestoredInOrderWithStaticContentsKept) {
    Make();
    MakeScene();
    SWindowDesc extraDesc = {windows->Add(40, 30), 0};
    CQ3DWindow* extra = device->CreateWindow(&extraDesc);
    // Swap chain 0 belongs to the device. A window added later has an additional chain made for
    // it, which has no index in the device.
    ASSERT_EQ(extra->GetSwapChainIndex(), -1);
    ASSERT_TRUE(extra->HasSwapChain());
    // The marker writes its text into the same log as the device calls, so the order of the
    // callbacks can be checked against that of the calls. The literal passed as context stays
    // valid for the whole run.
    auto marker = [](const char* text) { return SWindowCallback{[](void* c, IQ3DWindow*) {
                                                                     d3d9::FaultCheck(static_cast<const char*>(c));
                                                                 },
                                                                 const_cast<char*>(text)}; };
    device->GetWindow(0)->createCallbacks.Append(marker("create 0"));
    device->GetWindow(0)->releaseCallbacks.Append(marker("release 0"));
    extra->createCallbacks.Append(marker("create 1"));
    extra->releaseCallbacks.Append(marker("release 1"));

    CQ3DBufferManager* buffers = device->bufferManager;
    CQ3DTextureManager* textures = device->GetTextureManager();
    CQ3DVertexBuffer* dynamicBuffer = buffers->CreateVertexBuffer(16, 4, true);
    CQ3DVertexBuffer* staticBuffer = buffers->CreateVertexBuffer(16, 4, false);
    for (CQ3DVertexBuffer* b : {dynamicBuffer, staticBuffer}) {
        // Offset 0 and size 0 lock the whole buffer, here 16 vertices of 4 bytes. Both buffers get
        // the same bytes, so any difference after the reset comes from how they are kept.
        auto* bytes = static_cast<uint8_t*>(b->buffer->Lock(0, 0, 0));
        for (int i = 0; i < 64; ++i)
            bytes[i] = uint8_t(i * 3 + 1);
        b->buffer->Unlock();
    }
    CQ3DTexture* managed = textures->CreateTexture(8, 8, D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
    CQ3DTexture* dynamicTexture = textures->CreateTexture(8, 8, D3DFMT_A8R8G8B8, 0, kQ3DTextureDynamic);
    CQ3DTexture* target = textures->CreateTexture(8, 8, D3DFMT_A8R8G8B8, 0, kQ3DTextureRenderTarget);
    ASSERT_NE(target, nullptr);
    CBmp32 pattern(8, 8, false), copy(1, 1, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern.GetScanLine(y)[x] = 0xFF000000u | uint32_t(x * 31) << 8 | uint32_t(y * 29);
    managed->LoadFromBitmap(&pattern, 0);
    // Leaves textures bound at stages 1 and 2, so that a reset has something to unbind before it
    // releases them.
    device->SetTexture(1, managed->GetBaseTexture());
    device->SetTexture(2, dynamicTexture->GetBaseTexture());
    IQ3DWindow* both[2] = {device->GetWindow(0), extra};

    device->RenderFrame(both, 2, true);
    ASSERT_TRUE(platform::WindowShownImage(device->GetWindow(0)->window).width == kQ3DDeviceSize);
    const platform::SShownImage reference = Shown();
    IDirect3DDevice9* d3d = device->Direct3DDevice();
    const uint32_t presents = d3d9::PresentCount(d3d, 0);

    // Passing false makes the device lost and not yet ready for a reset. The call with true
    // further down makes it ready.
    d3d9::SetDeviceLost(d3d, false);
    device->RenderFrame(both, 2, false); // the present finds the device lost
    EXPECT_TRUE(device->IsLost());
    EXPECT_FALSE(device->HasResources());
    // Losing the device drops dynamic buffers at once, while managed ones stay in place.
    EXPECT_FALSE(dynamicBuffer->IsCreated());
    EXPECT_TRUE(staticBuffer->IsCreated());
    const int renders = scene->renders;
    d3d9::CallLogEnable(true);
    device->RenderFrame(both, 2, true);
    std::vector<std::string> log = Log();
    // While the device cannot be reset, a frame returns without drawing or presenting, even when
    // asked to wait.
    EXPECT_EQ(scene->renders, renders);
    EXPECT_EQ(Count(log, "IDirect3DDevice9::BeginScene"), 0);
    EXPECT_EQ(Count(log, "IDirect3DSwapChain9::Present"), 0);
    EXPECT_EQ(d3d9::PresentCount(d3d, 0), presents);

    d3d9::SetDeviceLost(d3d, true);
    // Release first and restore after, in their fixed orders; the device had released already, so
    // this reset only restores.
    device->RenderFrame(both, 2, false);
    log = Log();
    EXPECT_EQ(Count(log, "IDirect3DDevice9::Reset"), 1);
    EXPECT_EQ(device->createCount, 2);
    const size_t reset = Find(log, "IDirect3DDevice9::Reset");
    // The search starts at the reset. The position shows where the call comes in the restore,
    // whatever was logged before it.
    const size_t query = Find(log, "IDirect3DDevice9::CreateQuery", reset);
    const size_t chains = Find(log, "IDirect3DDevice9::GetSwapChain", reset);
    const size_t vertexBuffer = Find(log, "IDirect3DDevice9::CreateVertexBuffer", reset);
    const size_t textureMade = Find(log, "IDirect3DDevice9::CreateTexture", reset);
    const size_t create0 = Find(log, "create 0", reset);
    const size_t additional = Find(log, "IDirect3DDevice9::CreateAdditionalSwapChain", reset);
    const size_t create1 = Find(log, "create 1", reset);
    // The restore order is the query, the device's own swap chain, the buffers, the textures and
    // then the windows first to last. Callbacks of window 0 thus already find buffers and textures
    // in place.
    EXPECT_LT(reset, query);
    EXPECT_LT(query, chains);
    EXPECT_LT(chains, vertexBuffer);
    EXPECT_LT(vertexBuffer, textureMade);
    EXPECT_LT(textureMade, create0);
    EXPECT_LT(create0, additional);
    EXPECT_LT(additional, create1);
    // An absent entry has the position log.size(). This check, together with the strict order
    // above, proves that all of them were found.
    EXPECT_LT(create1, log.size());

    // A reset asked for later releases first: textures unbound, depth unset, windows last to first.
    device->BeginUpdate();
    windows->Resize(device->GetWindow(0)->window, kQ3DDeviceSize, kQ3DDeviceSize + 2);
    // Ending the update compares the window with its back buffer. The two extra rows make them
    // differ, which brings the reset without any frame being drawn.
    device->EndUpdate();
    log = Log();
    const size_t unbind = Find(log, "IDirect3DDevice9::SetTexture");
    const size_t depth = Find(log, "IDirect3DDevice9::SetDepthStencilSurface", unbind);
    const size_t release1 = Find(log, "release 1", depth);
    const size_t release0 = Find(log, "release 0", release1);
    const size_t secondReset = Find(log, "IDirect3DDevice9::Reset", release0);
    // Each search began where the last one ended, so this single check covers the unbinding, the
    // depth surface and both release callbacks, in that order.
    EXPECT_LT(secondReset, log.size());
    EXPECT_EQ(device->createCount, 3);
    // Goes back to the original size, so that the last frame can be compared with the reference
    // pixel by pixel.
    windows->Resize(device->GetWindow(0)->window, kQ3DDeviceSize, kQ3DDeviceSize);
    device->BeginUpdate()->EndUpdate();

    auto* bytes = static_cast<uint8_t*>(staticBuffer->buffer->Lock(0, 0, 0));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bytes[i], uint8_t(i * 3 + 1));
    staticBuffer->buffer->Unlock();
    bytes = static_cast<uint8_t*>(dynamicBuffer->buffer->Lock(0, 0, 0));
    // This byte was written as 1 * 3 + 1 = 4 before the loss. Whoever uses a dynamic buffer has to
    // fill it again after a reset.
    EXPECT_EQ(bytes[1], 0); // made again, not kept
    dynamicBuffer->buffer->Unlock();
    managed->CopyToBitmap(&copy, 0);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(std::memcmp(pattern.GetScanLine(y), copy.GetScanLine(y), 32), 0);
    EXPECT_TRUE(dynamicTexture->GetBaseTexture() != nullptr);
    EXPECT_TRUE(target->GetBaseTexture() != nullptr);

    device->RenderFrame(both, 2, false);
    const platform::SShownImage again = Shown();
    ASSERT_EQ(again.pixels.size(), reference.pixels.size());
    // The match is exact, with no tolerance, since the same device draws the same scene before and
    // after.
    EXPECT_TRUE(again.pixels == reference.pixels);
    if (const char* images = std::getenv("KORVANEL_Q3D_IMAGES"))
        SavePng(std::string(images) + "/device-scene-after-reset.png", again.pixels, kQ3DDeviceSize,
                kQ3DDeviceSize);
    device->DeleteWindow(extra);
}

TEST_F(Q3DDeviceTest, PresentAndQueryResultsAreHandledAsTheDeviceExpects) {
    Make(32, 32);
    MakeScene();
    // A present that reports a lost device releases the resources; the device answering OK on the
    // next frame gets a reset.
    d3d9::FaultSet("IDirect3DSwapChain9::Present", D3DERR_DEVICELOST);
    Frame();
    EXPECT_TRUE(device->IsLost());
    // The scene dropped its depth surface when the resources were released, which a reset needs
    // from every holder of one.
    EXPECT_EQ(scene->depth, nullptr);
    Frame();
    EXPECT_FALSE(device->IsLost());
    // The device itself was not lost, only the present said so. The resources are released all the
    // same, so a reset is needed to get them back.
    EXPECT_EQ(device->createCount, 2);
    // Still drawing: presented again, waiting.
    d3d9::CallLogEnable(true);
    d3d9::FaultSet("IDirect3DSwapChain9::Present", D3DERR_WASSTILLDRAWING);
    Frame();
    // One refused present and one repeated present, within the same frame.
    EXPECT_EQ(Count(Log(), "IDirect3DSwapChain9::Present"), 2);
    EXPECT_FALSE(device->IsLost());
    // The wait polls the event query until it answers.
    d3d9::FaultSet("IDirect3DQuery9::GetData", S_FALSE_RESULT, 3);
    Frame(true);
    // Three answers of not finished yet, and a fourth that ends the wait.
    EXPECT_EQ(Count(Log(), "IDirect3DQuery9::GetData"), 4);
    // A reset that finds the device lost again keeps it lost, quietly.
    device->OnDeviceLost();
    d3d9::FaultSet("IDirect3DDevice9::Reset", D3DERR_DEVICELOST);
    Frame();
    EXPECT_TRUE(device->IsLost());
    EXPECT_EQ(device->createCount, 2);
    // A reset the device refuses for another reason raises.
    device->OnDeviceLost();
    d3d9::FaultSet("IDirect3DDevice9::Reset", D3DERR_INVALIDCALL);
    EXPECT_EQ(ThrownMessage([&] { Frame(); }), u"CQ3DDevice::Reset: Invalid call");
    // The exception leaves the device in the lost state, so a later frame tries again. The next
    // two steps rely on this and do not call OnDeviceLost.
    EXPECT_TRUE(device->IsLost());
    d3d9::FaultSet("IDirect3DDevice9::TestCooperativeLevel", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(ThrownMessage([&] { Frame(); }), u"CQ3DDevice::RestoreLostDevice: Driver internal error");
    Frame();
    EXPECT_FALSE(device->IsLost());
    // A reset while a default-pool resource lives is refused by the device and raises.
    CQ3DSurface* leftOver = device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0);
    device->OnDeviceLost();
    EXPECT_EQ(ThrownMessage([&] { Frame(); }), u"CQ3DDevice::Reset: Invalid call");
    // Once the last holder has let go, the next frame resets without further help.
    delete leftOver;
    Frame();
    EXPECT_FALSE(device->IsLost());
}

// --- The scene against llvmpipe ---

class Q3DDeviceOracle : public Q3DDeviceTest {};

TEST_F(Q3DDeviceOracle, TheSceneMatchesLlvmpipe) {
    Make();
    MakeScene();
    // Waits for the device, so that the image is finished before it is read.
    Frame(true);
    const platform::SShownImage shown = Shown();
    ASSERT_EQ(shown.width, uint32_t(kQ3DDeviceSize));
    std::vector<uint32_t> expected;
    std::string error;
    // The same colour as 0x1A334D in the background count below, given as fractions.
    const float clear[4] = {0x1A / 255.0f, 0x33 / 255.0f, 0x4D / 255.0f, 1.0f};
    ASSERT_TRUE(glref::RenderInChild(kQ3DDeviceSize, kQ3DDeviceSize, devicescene::TextureRgba(), 64, false,
                                     scene->GlTriangles(), clear, expected, error))
        << error;
    if (const char* images = std::getenv("KORVANEL_Q3D_IMAGES")) {
        SavePng(std::string(images) + "/device-scene.png", shown.pixels, kQ3DDeviceSize, kQ3DDeviceSize);
        SavePng(std::string(images) + "/device-scene-llvmpipe.png", expected, kQ3DDeviceSize, kQ3DDeviceSize);
    }
    // Colour channels within one unit (8-bit rounding of the blend and the vertex colours) except at
    // pixels whose centre lies within a rounding step of an edge, where the two sub-pixel grids differ.
    int beyondOne = 0, worst = 0, background = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        int difference = 0;
        // Shifts of 0, 8 and 16 cover blue, green and red, and alpha is left out. The largest of
        // the three differences stands for the pixel, so it is counted once at most.
        for (int shift = 0; shift < 24; shift += 8)
            difference = std::max(difference, std::abs(int((shown.pixels[i] >> shift) & 255) -
                                                       int((expected[i] >> shift) & 255)));
        worst = std::max(worst, difference);
        beyondOne += difference > 1;
        background += (shown.pixels[i] & 0xFFFFFF) == 0x1A334D;
    }
    // One pixel in 200 may differ by more than one unit: 65536 / 200 = 327.
    EXPECT_LE(beyondOne, kQ3DDeviceSize * kQ3DDeviceSize / 200) << "worst difference " << worst;
    // At most 58981 of the 65536 pixels may be background. Without this, two empty images would
    // match and the comparison would pass.
    EXPECT_LT(background,
              kQ3DDeviceSize * kQ3DDeviceSize * 9 / 10); // the scene covers a good part of the window
    RecordProperty("pixelsBeyondOne", beyondOne);
}

} // namespace
