// The software device's rasterizer at 1280x720 beside Mesa's llvmpipe drawing the same batches
// through OpenGL ES 2: filled triangles per second and textured megapixels per second. Both draw
// with LP_NUM_THREADS threads when it is set (llvmpipe reads it; the software device is told).
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"

#include "../../tests/platform/d3d9/D3D9Vertex.h"
#include "../../tests/support/GlReference.h"
#include "../../tests/support/RasterScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

using d3d9test::kElements;
using d3d9test::Vertex;

// Small triangles (about 60 pixels each) for the fill rate of triangle set-up.
std::vector<rasterscene::Triangle> SmallTriangles() { return rasterscene::Triangles(20000, 1, 0.012f); }

// Twenty full-screen quads (w = 1): 20 × 1280 × 720 textured, blended pixels.
std::vector<rasterscene::Triangle> ScreenQuads() {
    std::vector<rasterscene::Triangle> out;
    for (int i = 0; i < 20; ++i) {
        float z = 0.9f - 0.04f * float(i);
        uint32_t c = 0xC0FFFFFF;
        out.push_back({{-1, 1, -1}, {1, 1, -1}, {z, z, z}, {1, 1, 1}, {c, c, c}, {0, 4, 0}, {0, 0, 3}});
        out.push_back({{1, 1, -1}, {1, -1, -1}, {z, z, z}, {1, 1, 1}, {c, c, c}, {4, 4, 0}, {0, 3, 3}});
    }
    return out;
}

class SoftScene {
public:
    SoftScene(const std::vector<rasterscene::Triangle>& triangles, bool textured) {
        d3d9::ResetSystemDesc();
        if (const char* threads = std::getenv("LP_NUM_THREADS"))
            d3d9::SetRasterThreadCount(uint32_t(std::max(1, std::atoi(threads))));
        root = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = kWidth;
        p.BackBufferHeight = kHeight;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        root->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
        device->CreateVertexDeclaration(kElements, &declaration);
        device->CreateVertexShaderByName("vs_transform", &vs);
        device->CreatePixelShaderByName(textured ? "ps_texture_color" : "ps_color", &ps);
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetVertexShaderConstantF(0, identity, 4);
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        if (textured) {
            std::vector<uint8_t> texels = rasterscene::Texture();
            device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
            D3DLOCKED_RECT locked;
            texture->LockRect(0, &locked, nullptr, 0);
            for (int i = 0; i < 64 * 64; ++i) {
                const uint8_t* t = &texels[size_t(i) * 4];
                static_cast<uint32_t*>(locked.pBits)[i] = uint32_t(t[3]) << 24 | uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
            }
            texture->UnlockRect(0);
            device->SetTexture(0, texture);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        }
        for (const auto& t : triangles)
            for (int k = 0; k < 3; ++k)
                vertices.push_back({t.x[k], t.y[k], t.z[k], t.w[k], t.color[k], t.u[k], t.v[k]});
    }
    ~SoftScene() {
        device->SetTexture(0, nullptr);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        D3DRelease(texture);
        D3DRelease(declaration);
        D3DRelease(vs);
        D3DRelease(ps);
        D3DRelease(device);
        D3DRelease(root);
    }
    void Draw() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF1A334D, 1.0f, 0);
        device->BeginScene();
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(vertices.size() / 3), vertices.data(), sizeof(Vertex));
        device->EndScene();
    }

private:
    IDirect3D9* root = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DTexture9* texture = nullptr;
    std::vector<Vertex> vertices;
};

void RunSoft(benchmark::State& state, const std::vector<rasterscene::Triangle>& triangles, bool textured,
             d3d9::RasterPixelPath path = d3d9::RasterPixelPath::kBest) {
    SoftScene scene(triangles, textured);
    d3d9::SetRasterPixelPath(path);
    // One untimed draw on each side: the first one pays for fresh memory (and llvmpipe's for
    // compiling its programs), once per run, as Google Benchmark makes a new scene for each run.
    scene.Draw();
    for (auto _ : state)
        scene.Draw();
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
}

void RunLlvmpipe(benchmark::State& state, const std::vector<rasterscene::Triangle>& triangles, bool textured) {
    glref::Renderer renderer;
    std::string error;
    if (!renderer.Open(kWidth, kHeight, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Untextured batches sample a white texel, so that both renderers run the same program.
    std::vector<uint8_t> white = {255, 255, 255, 255};
    if (textured)
        renderer.SetTexture(rasterscene::Texture(), 64, 64, true);
    else
        renderer.SetTexture(white, 1, 1, false);
    std::vector<glref::Vertex> vertices = glref::SceneVertices(triangles);
    const float clear[4] = {0.1f, 0.2f, 0.3f, 1};
    renderer.Draw(vertices, clear);
    for (auto _ : state)
        renderer.Draw(vertices, clear);
}

void BM_FilledTriangles_Soft(benchmark::State& state) {
    auto triangles = SmallTriangles();
    RunSoft(state, triangles, false);
    state.counters["triangles/s"] = benchmark::Counter(double(triangles.size()) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
void BM_FilledTriangles_Llvmpipe(benchmark::State& state) {
    auto triangles = SmallTriangles();
    RunLlvmpipe(state, triangles, false);
    state.counters["triangles/s"] = benchmark::Counter(double(triangles.size()) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
void BM_TexturedPixels_Soft(benchmark::State& state) {
    RunSoft(state, ScreenQuads(), true);
    state.counters["Mpixels/s"] = benchmark::Counter(20.0 * kWidth * kHeight / 1e6 * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
// The same with the quad loop held to SSE2, for the gain of AVX2.
void BM_TexturedPixels_SoftSse2(benchmark::State& state) {
    RunSoft(state, ScreenQuads(), true, d3d9::RasterPixelPath::kSse2);
    state.counters["Mpixels/s"] = benchmark::Counter(20.0 * kWidth * kHeight / 1e6 * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
void BM_TexturedPixels_Llvmpipe(benchmark::State& state) {
    RunLlvmpipe(state, ScreenQuads(), true);
    state.counters["Mpixels/s"] = benchmark::Counter(20.0 * kWidth * kHeight / 1e6 * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FilledTriangles_Soft)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilledTriangles_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedPixels_Soft)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedPixels_SoftSse2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedPixels_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
