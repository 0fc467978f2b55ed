// Frames of the device scene at 1280x720 with 300 draw calls: through the rendering device's
// RenderFrame, the same calls on the bare software device, and the same triangles on llvmpipe.
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"

#include "Q3D/DeviceScene.h"
#include "support/FakeWindows.h"
#include "support/GlReference.h"

#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Adapters.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// All three benchmarks take their size from here, so they fill the same number of pixels and their
// frame rates can be compared.
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kRepeat = 100; // three draws each

// The initialiser of the static runs once, on the first call, so the texture is written a single
// time and later callers get the same path. The process id in the name keeps two runs at the same
// time from sharing a file.
std::string TexturePath() {
    static const std::string path = [] {
        std::string p = "/tmp/korvanel-device-bench-" + std::to_string(getpid()) + ".png";
        devicescene::WriteTexturePng(p);
        return p;
    }();
    return path;
}

// Times whole frames through the engine's device. Everything except RenderFrame is set up before
// the loop, and the nested blocks fix the teardown order: scene, device, root, then the strings
// and windows, and the library last.
void BM_Scene_RenderFrame(benchmark::State& state) {
    LibStart();
    d3d9::ResetSystemDesc();
    {
        // This block ends before LibEnd, so the strings and the fake windows are destroyed while
        // the library is still running.
        FakeWindows windows;
        StrW text, key, folder;
        // A reinterpret_cast does not adjust the address, so this relies on the CObject and the
        // CQ3D starting at the same place.
        auto* root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND handle = windows.Add(kWidth, kHeight);
        SWindowDesc desc = {handle, 0};
        // The 800x600 here is not the size of the scene: the window and the scene both get kWidth
        // and kHeight.
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        CQ3DDevice* device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings, &desc, 1,
                                                &folder);
        const std::string path = TexturePath();
        {
            // The path is converted as UTF-8 (code page 65001) with its length given. The scene
            // has a block of its own so that it is gone before DeleteDevice.
            devicescene::Scene scene(device, StrW(path.c_str(), int32_t(path.size()), 65001), kWidth, kHeight, kRepeat);
            scene.Attach(device->GetWindow(0));
            IQ3DWindow* window = device->GetWindow(0);
            for (auto _ : state)
                device->RenderFrame(&window, 1, true);
        }
        // The device goes before the root that created it.
        root->DeleteDevice(device);
        ObjectDestroy(root);
    }
    LibEnd();
    // kIsRate divides the frame count by the elapsed time, which is wall time because the
    // benchmarks are registered with UseRealTime.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same draws straight on the software device, presented into a window of the same size: the
// effect sets its states itself.
void BM_Scene_BareDevice(benchmark::State& state) {
    d3d9::ResetSystemDesc();
    FakeWindows windows;
    IDirect3D9* root = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.hDeviceWindow = windows.Add(kWidth, kHeight);
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    // The copy swap effect allows just one back buffer, which is why BackBufferCount is 1.
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = 1;
    IDirect3DDevice9* device = nullptr;
    root->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x42, &p, &device);
    const std::vector<devicescene::Mesh> meshes = devicescene::Meshes();
    std::vector<IDirect3DVertexBuffer9*> vbs;
    std::vector<IDirect3DIndexBuffer9*> ibs;
    // Each mesh gets one vertex and one index buffer, filled once here, so the timed loop uploads
    // no geometry. vbs[i] and ibs[i] must stay in step with meshes[i].
    for (const auto& mesh : meshes) {
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        const uint32_t vbytes = uint32_t(mesh.vertices.size() * sizeof(devicescene::SceneVertex));
        device->CreateVertexBuffer(vbytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr);
        void* data = nullptr;
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, mesh.vertices.data(), vbytes);
        vb->Unlock();
        // Two bytes per index, to match D3DFMT_INDEX16.
        device->CreateIndexBuffer(uint32_t(mesh.indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                  &ib, nullptr);
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, mesh.indices.data(), mesh.indices.size() * 2);
        ib->Unlock();
        vbs.push_back(vb);
        ibs.push_back(ib);
    }
    const std::string path = TexturePath();
    // Widening byte by byte is enough because the path is plain ASCII: a fixed prefix, digits and
    // an extension.
    const std::u16string widePath(path.begin(), path.end());
    IDirect3DTexture9* texture = nullptr;
    D3DXCreateTextureFromFileExW(device, widePath.c_str(), 0, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    ID3DXEffect* fx = nullptr;
    // The "- 1" leaves the terminating zero out of the length of the effect source.
    D3DXCreateEffect(device, devicescene::kEffect, sizeof devicescene::kEffect - 1, nullptr, nullptr, 0, nullptr, &fx,
                     nullptr);
    // All draws share this texture, so it is set once; inside the loop only the matrix and the
    // technique change.
    fx->SetTexture(fx->GetParameterByName(nullptr, "DiffuseMap"), texture);
    D3DXHANDLE wvp = fx->GetParameterByName(nullptr, "WorldViewProj");
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device->CreateVertexDeclaration(devicescene::kSceneElements, &declaration);
    IDirect3DSurface9* depth = nullptr;
    device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr);
    IDirect3DQuery9* query = nullptr;
    device->CreateQuery(D3DQUERYTYPE_EVENT, &query);
    // The cast to float matters: 1280 / 720 in integers would be 1 instead of about 1.78. The part
    // common to all meshes is multiplied once here, and each draw adds only its world matrix.
    const D3DMATRIX pass = devicescene::Multiply(devicescene::Projection(float(kWidth) / kHeight),
                                                 devicescene::HalfPixel(kWidth, kHeight));
    IDirect3DSwapChain9* chain = nullptr;
    device->GetSwapChain(0, &chain);
    for (auto _ : state) {
        device->BeginScene();
        device->SetDepthStencilSurface(depth);
        // The colour's bytes 1A, 33 and 4D are the ones BM_Scene_Llvmpipe clears with. Depth 1.0
        // is the far end, so anything nearer passes.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF1A334D, 1.0f, 0);
        device->SetVertexDeclaration(declaration);
        for (int r = 0; r < kRepeat; ++r)
            for (size_t i = 0; i < meshes.size(); ++i) {
                // Row-vector order: the world matrix comes first, then projection and pixel shift.
                const D3DMATRIX m = devicescene::Multiply(meshes[i].world, pass);
                // Matrix and technique are set before Begin and BeginPass, since BeginPass sends
                // the parameters to the device. A change after it would need CommitChanges to
                // reach the draw.
                fx->SetMatrix(wvp, &m);
                fx->SetTechnique(meshes[i].blended ? "Blended" : "Opaque");
                uint32_t passes = 0;
                fx->Begin(&passes, 0);
                fx->BeginPass(0);
                device->SetStreamSource(0, vbs[i], 0, sizeof(devicescene::SceneVertex));
                device->SetIndices(ibs[i]);
                // A triangle list uses three indices per triangle, so 36 indices make 12
                // primitives.
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(meshes[i].vertices.size()), 0,
                                             uint32_t(meshes[i].indices.size() / 3));
                fx->EndPass();
                fx->End();
            }
        device->EndScene();
        chain->Present(nullptr, nullptr, nullptr, nullptr, 0);
        // The event query is issued after Present and polled until it has been reached, so a
        // frame's time includes the drawing itself and not just the queueing of commands. Any
        // result other than S_FALSE_RESULT, an error included, ends the wait.
        query->Issue(D3DISSUE_END);
        int32_t reached = 0;
        while (query->GetData(&reached, 4, D3DGETDATA_FLUSH) == S_FALSE_RESULT) {
        }
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    chain->Release();
    query->Release();
    // Bound objects are referenced by the device. Unbinding them first lets the releases below
    // drop the last references before the device itself goes.
    device->SetDepthStencilSurface(nullptr);
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    depth->Release();
    declaration->Release();
    fx->Release();
    texture->Release();
    for (auto* vb : vbs)
        vb->Release();
    for (auto* ib : ibs)
        ib->Release();
    device->Release();
    root->Release();
}

void BM_Scene_Llvmpipe(benchmark::State& state) {
    glref::Renderer renderer;
    std::string error;
    // Without a renderer the benchmark is reported as skipped with the error text, and it returns
    // before the timing loop starts.
    if (!renderer.Open(kWidth, kHeight, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    renderer.SetTexture(devicescene::TextureRgba(), 64, 64, false);
    // The vertices for all kRepeat rounds are built once up front, so the loop measures drawing
    // only.
    const std::vector<glref::Vertex> vertices = devicescene::GlVertices(
        devicescene::Meshes(), devicescene::Projection(float(kWidth) / kHeight), kRepeat);
    // The same clear colour as in BM_Scene_BareDevice, as fractions: 0x33 is 51, and 51 / 255 is
    // 0.2.
    const float clear[4] = {0x1A / 255.0f, 0x33 / 255.0f, 0x4D / 255.0f, 1};
    for (auto _ : state)
        renderer.Draw(vertices, clear);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Wall time is used for all three, because the CPU time measured by default is that of the
// benchmark's own thread and would miss rendering done on other threads.
BENCHMARK(BM_Scene_RenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scene_BareDevice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scene_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
