// The software device's rasterizer at 1280x720 beside Mesa's llvmpipe drawing the same batches
// through OpenGL ES 2: filled triangles per second and textured megapixels per second; and a ground
// plane at 640x480 with mip levels, a frame short enough for the threads' hand-offs to show. Both
// draw with LP_NUM_THREADS threads when it is set (llvmpipe reads it; the software device is told).
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"

#include "../../tests/platform/d3d9/D3D9Vertex.h"
#include "../../tests/support/GlReference.h"
#include "../../tests/support/RasterScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kGroundWidth = 640, kGroundHeight = 480, kGroundTexture = 256;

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

// A ground plane seen from just above, from below the bottom of the view to near the horizon: its
// texture repeats and shrinks into its smallest mip levels towards the horizon.
std::vector<rasterscene::Triangle> GroundPlane() {
    // Clip x = X, y = -1.2, z = distance - 1, w = distance, for X across and distances 1 to 1000.
    auto corner = [](float x, float distance, float& cx, float& cy, float& cz, float& cw, float& u, float& v) {
        cx = x * distance;
        cy = -1.2f;
        cz = distance - 1;
        cw = distance;
        u = x * distance / 4;
        v = distance / 4;
    };
    rasterscene::Triangle a, b;
    const float corners[4][2] = {{-1.5f, 1}, {1.5f, 1}, {1.5f, 1000}, {-1.5f, 1000}};
    const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
    rasterscene::Triangle* triangles[2] = {&a, &b};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) {
            const float* c = corners[order[t][k]];
            rasterscene::Triangle& out = *triangles[t];
            corner(c[0], c[1], out.x[k], out.y[k], out.z[k], out.w[k], out.u[k], out.v[k]);
            out.color[k] = 0xFFFFFFFF;
        }
    return {a, b};
}

// The ground's texture and its mip levels, each the box mean of the one before (rows top first).
std::vector<std::vector<uint8_t>> GroundLevels() {
    std::vector<std::vector<uint8_t>> levels = {rasterscene::Texture(kGroundTexture)};
    for (int size = kGroundTexture / 2; size >= 1; size /= 2) {
        const std::vector<uint8_t>& above = levels.back();
        std::vector<uint8_t> level(size_t(size) * size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                for (int i = 0; i < 4; ++i) {
                    auto at = [&](int dx, int dy) { return int(above[(size_t(2 * y + dy) * 2 * size + 2 * x + dx) * 4 + i]); };
                    level[(size_t(y) * size + x) * 4 + i] = uint8_t((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 4);
                }
        levels.push_back(std::move(level));
    }
    return levels;
}

class SoftScene {
public:
    // `levels`: the texture's mip levels, filtered linearly between levels (trilinear); without
    // them the 64 x 64 test texture, bilinear.
    SoftScene(const std::vector<rasterscene::Triangle>& triangles, bool textured, int width = kWidth,
              int height = kHeight, const std::vector<std::vector<uint8_t>>& levels = {}) {
        d3d9::ResetSystemDesc();
        if (const char* threads = std::getenv("LP_NUM_THREADS"))
            d3d9::SetRasterThreadCount(uint32_t(std::max(1, std::atoi(threads))));
        // KORVANEL_BUSY_ELSEWHERE=0 has every thread take part however busy the machine is.
        if (const char* busy = std::getenv("KORVANEL_BUSY_ELSEWHERE"))
            d3d9::SetRasterProcessorsBusyElsewhere(std::atoi(busy));
        root = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = uint32_t(width);
        p.BackBufferHeight = uint32_t(height);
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
            const std::vector<std::vector<uint8_t>> texels = levels.empty() ? std::vector<std::vector<uint8_t>>{rasterscene::Texture()} : levels;
            const uint32_t size = levels.empty() ? 64 : kGroundTexture;
            device->CreateTexture(size, size, uint32_t(texels.size()), 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                  nullptr);
            for (uint32_t level = 0; level < texels.size(); ++level) {
                D3DLOCKED_RECT locked;
                texture->LockRect(level, &locked, nullptr, 0);
                const uint32_t side = std::max(1u, size >> level);
                for (uint32_t y = 0; y < side; ++y)
                    for (uint32_t x = 0; x < side; ++x) {
                        const uint8_t* t = &texels[level][(size_t(y) * side + x) * 4];
                        static_cast<uint32_t*>(locked.pBits)[y * uint32_t(locked.Pitch / 4) + x] =
                            uint32_t(t[3]) << 24 | uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
                    }
                texture->UnlockRect(level);
            }
            device->SetTexture(0, texture);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            if (!levels.empty())
                device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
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

void RunSoftScene(benchmark::State& state, SoftScene& scene, d3d9::RasterPixelPath path = d3d9::RasterPixelPath::kBest) {
    d3d9::SetRasterPixelPath(path);
    // One untimed draw on each side: the first one pays for fresh memory (and llvmpipe's for
    // compiling its programs), once per run, as Google Benchmark makes a new scene for each run.
    scene.Draw();
    for (auto _ : state)
        scene.Draw();
    d3d9::SetRasterPixelPath(d3d9::RasterPixelPath::kBest);
}

void RunSoft(benchmark::State& state, const std::vector<rasterscene::Triangle>& triangles, bool textured,
             d3d9::RasterPixelPath path = d3d9::RasterPixelPath::kBest) {
    SoftScene scene(triangles, textured);
    RunSoftScene(state, scene, path);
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

// The ground plane: trilinear lookups, depth-tested and blended like the batches above.
void BM_GroundPlane_Soft(benchmark::State& state) {
    SoftScene scene(GroundPlane(), true, kGroundWidth, kGroundHeight, GroundLevels());
    RunSoftScene(state, scene);
}
void BM_GroundPlane_Llvmpipe(benchmark::State& state) {
    glref::Renderer renderer;
    std::string error;
    if (!renderer.Open(kGroundWidth, kGroundHeight, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    glref::Scene scene;
    scene.width = kGroundWidth;
    scene.height = kGroundHeight;
    scene.clear[0] = 0.1f, scene.clear[1] = 0.2f, scene.clear[2] = 0.3f;
    scene.textureSize = kGroundTexture;
    scene.levels = GroundLevels();
    scene.minFilter = 0x2703; // LINEAR_MIPMAP_LINEAR
    scene.magFilter = 0x2601; // LINEAR
    glref::Batch& batch = scene.batches.emplace_back();
    batch.vertices = glref::SceneVertices(GroundPlane());
    batch.blend = true;
    renderer.DrawScene(scene);
    for (auto _ : state)
        renderer.DrawScene(scene);
}

// The ground plane at frame sizes from 96 x 72 to 1280 x 960 (the first argument the width), at one
// raster thread (second argument 1) and at all of them (0): more threads are to be no slower at any
// size. The device's time per frame and the processor time of the whole process beside it.
void BM_GroundPlaneSizes_Soft(benchmark::State& state) {
    const int width = int(state.range(0)), height = width * 3 / 4;
    SoftScene scene(GroundPlane(), true, width, height, GroundLevels());
    d3d9::SetRasterThreadCount(uint32_t(state.range(1)));
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    RunSoftScene(state, scene);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    state.counters["threads"] = d3d9::RasterThreadCount();
    state.counters["process_cpu_ms"] = (double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) * 1e-6) /
                                       double(std::max<benchmark::IterationCount>(1, state.iterations() + 1));
    d3d9::SetRasterThreadCount(0);
}

BENCHMARK(BM_FilledTriangles_Soft)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilledTriangles_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedPixels_Soft)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedPixels_SoftSse2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedPixels_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroundPlane_Soft)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroundPlane_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroundPlaneSizes_Soft)
    ->ArgsProduct({{96, 160, 320, 640, 1280}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
