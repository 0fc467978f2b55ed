// Terrain pixels per second: one tile of 64 x 64 cells at 1280x720 with its base layer and four
// one-texture detail layers (bump maps on) through CFXScenery, and the same tile on llvmpipe twice: with
// the five layers as one GLSL program, and drawn as the device draws it, a base pass and one additive
// pass per detail layer. LP_NUM_THREADS sets the thread count of both (default: all);
// KORVANEL_BENCH_FRAME names a PNG file for the device's last frame.
#include "fx/FXScenery.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DTextures.h"
#include "Q3D/Q3DWindow.h"
#include "Sim/Frame/SimLinks.h"
#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"
#include "support/FakeWindows.h"
#include "support/GlReference.h"
#include "support/EffectScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Measures frames per second for one hilly terrain tile drawn by three routes. MakeTile,
// ObjectToCamera and Projection feed each of them. The device route draws a base layer and four
// detail layers in a window callback, one llvmpipe route sums the five layers in a single shader,
// and the other repeats the device's sequence of blended passes. The last one compares its picture
// with the single shader's before it is timed. Materials, light, fade and fog are given as C++
// values for the device and as literals in the GLSL text, so a change to one needs the same change
// in the other.
constexpr int kWidth = 1280, kHeight = 720;
// 64 cells need 65 x 65 = 4225 vertices and give 8192 triangles, which keeps the indices within 16
// bits.
constexpr int kGrid = 64;
// Object units covered by one repeat of each detail texture. The device's materials and both GLSL
// versions read this table, and the loops over it assume four entries.
constexpr float kDetailSizes[4] = {2, 3, 5, 7};

using BenchManager = EffectManager;

// The detail factor before the layer's weight, as the terrain effect reads them.
struct BaseVertex {
    // Ten floats, 40 bytes, copied raw into the vertex buffer and used as its stride.
    float p[3], n[3], uv[2], detail, weight;
};
struct DetailVertex {
    // As the base vertex but without texture coordinates: eight floats, 32 bytes. The GLSL detail
    // layers likewise derive theirs from the position.
    float p[3], n[3], detail, weight;
};

// Both vertex lists hold the same points in the same order, which lets one index list serve the
// base and the detail draws.
struct Tile {
    std::vector<BaseVertex> base;
    std::vector<DetailVertex> detail;
    std::vector<uint16_t> indices;
};

// Hills over x in [-20, 20], y in [2, 42]; the camera 8 m up, looking down 0.5 rad.
Tile MakeTile() {
    Tile t;
    // Runs to kGrid inclusive, since a row of 64 cells has 65 corners.
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            const float x = -20 + 40.0f * float(i) / kGrid, y = 2 + 40.0f * float(j) / kGrid;
            const float z = 0.5f * std::sin(0.7f * x) * std::cos(0.5f * y);
            // The upward normal (-dz/dx, -dz/dy, 1) of the height formula above: 0.5 * 0.7 gives
            // 0.35 and 0.5 * 0.5 gives 0.25. It is not of unit length; the GLSL normalizes it per
            // pixel.
            const float n[3] = {-0.35f * std::cos(0.7f * x) * std::cos(0.5f * y),
                                0.25f * std::sin(0.7f * x) * std::sin(0.5f * y), 1};
            // The detail weight varies between 0.1 and 0.9, so no vertex is purely base or purely
            // detail.
            const float w = 0.5f + 0.4f * std::sin(0.3f * x + 0.2f * y);
            // u runs from 0 to 1 and v from 0.05 to 1.05, so the far edge relies on the texture
            // repeating.
            t.base.push_back({{x, y, z}, {n[0], n[1], n[2]}, {x / 40 + 0.5f, y / 40}, 1, w});
            t.detail.push_back({{x, y, z}, {n[0], n[1], n[2]}, 1, w});
        }
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // The cell's first corner, with 65 vertices to a row. Cell i = 2, j = 1 starts at 67
            // and yields the triangles 67, 68, 132 and 132, 68, 133. The largest index is 4224.
            const uint16_t v = uint16_t(j * (kGrid + 1) + i);
            for (uint16_t k : {v, uint16_t(v + 1), uint16_t(v + kGrid + 1), uint16_t(v + kGrid + 1),
                               uint16_t(v + 1), uint16_t(v + kGrid + 2)})
                t.indices.push_back(k);
        }
    return t;
}

SDouble4x4 Projection() { return PerspectiveLH(1.0 / std::tan(0.5), double(kWidth) / kHeight, 1, 200); }

SDouble4x4 ObjectToCamera() {
    // Points are row vectors: object x stays camera x, while y and z are turned by 0.5 rad so that
    // the view tilts downward.
    const double c = std::cos(0.5), s = std::sin(0.5);
    SDouble4x4 m{};
    m.m[0][0] = 1;
    m.m[1][1] = s;
    m.m[1][2] = c;
    m.m[2][1] = c;
    m.m[2][2] = -s;
    // The translation takes the camera's own position (0, 0, 8) to the origin: 8 * c - 8 * c for y
    // and -8 * s + 8 * s for z.
    m.m[3][1] = -8 * c;
    m.m[3][2] = 8 * s;
    m.m[3][3] = 1;
    return m;
}

void ThreadsFromEnvironment() {
    // Text that is not a number, 0 and negative values all end up as one thread, because atoi
    // returns 0 for the first.
    if (const char* threads = std::getenv("LP_NUM_THREADS"))
        d3d9::SetRasterThreadCount(uint32_t(std::max(1, std::atoi(threads))));
    // KORVANEL_BUSY_ELSEWHERE=0 has every thread take part however busy the machine is.
    if (const char* busy = std::getenv("KORVANEL_BUSY_ELSEWHERE"))
        d3d9::SetRasterProcessorsBusyElsewhere(std::atoi(busy));
    // KORVANEL_PIXEL_PATH=general draws pixel by pixel and =sse2 takes the SSE2 quad loops and samplers,
    // for a comparison of the paths.
    const char* path = std::getenv("KORVANEL_PIXEL_PATH");
    // Unlike the two settings above, this one is set on each call: an absent or unknown name
    // selects kBest.
    d3d9::SetRasterPixelPath(path && std::strcmp(path, "general") == 0 ? d3d9::RasterPixelPath::kGeneral
                             : path && std::strcmp(path, "sse2") == 0  ? d3d9::RasterPixelPath::kSse2
                                                                       : d3d9::RasterPixelPath::kBest);
}

// The callback's view of the benchmark's locals. The materials and parts are pointers to objects
// on the stack, which must live until the last frame is drawn.
struct Context {
    CQ3DDevice* device;
    CFXScenery* fx;
    SFXTerrainMaterial* base;
    const SFXDetailPart* parts;
    IDirect3DVertexBuffer9 *baseVertices, *detailVertices;
    IDirect3DIndexBuffer9* indices;
    IDirect3DSurface9* depth; // as the scene's views bind one, and as llvmpipe's side tests depth
    int32_t vertexCount, triangles;
};

// Copies the vector's bytes into a new vertex buffer and returns it with one reference, which the
// caller has to release.
template <class T>
IDirect3DVertexBuffer9* Buffer(IDirect3DDevice9* d, const std::vector<T>& data) {
    IDirect3DVertexBuffer9* b = nullptr;
    const uint32_t bytes = uint32_t(data.size() * sizeof(T));
    d->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &b, nullptr);
    void* p = nullptr;
    b->Lock(0, bytes, &p, 0);
    std::memcpy(p, data.data(), bytes);
    b->Unlock();
    return b;
}

void BM_Terrain_Device(benchmark::State& state) {
    LibStart();
    d3d9::ResetSystemDesc();
    ThreadsFromEnvironment();
    const Tile tile = MakeTile();
    {
        // The scope ends before LibEnd, so the library is still started when the strings and
        // windows are destroyed.
        FakeWindows windows;
        StrW text, key, folder;
        auto* root =
            reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND handle = windows.Add(kWidth, kHeight);
        SWindowDesc desc = {handle, 0};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        CQ3DDevice* device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings,
                                                &desc, 1, &folder);
        BenchManager manager;
        manager.device = device;
        IDirect3DDevice9* d = device->Direct3DDevice();
        {
            // Declared in a scope of its own so that the effect is destroyed before its device is
            // deleted.
            CFXScenery fx(&manager, 4);
            CQ3DTexture* texture = UploadRasterSceneTexture(device);
            // The same 0.4 and 0.5 appear in the GLSL call shade(vUv, 0.5, 0.4), in reverse order:
            // the specular level comes first there.
            SFXTerrainMaterial base{0.4f, 0.5f, 3, texture, texture};
            SFXDetailMaterial layers[4];
            SFXDetailPart parts[4];
            for (int i = 0; i < 4; ++i) {
                layers[i].detailSize = kDetailSizes[i];
                // Each layer fills just its first axis. Its 0.2 and 0.3 are the last two arguments
                // of the GLSL detail calls, again in reverse order.
                layers[i].axes[0] = {0.2f, 0.3f, 3, texture, texture};
                // Each part spans the whole tile, with all its indices and vertices, and points to
                // its entry in layers, which therefore has to outlive it.
                parts[i] = {int32_t(tile.indices.size()), 0, int32_t(tile.detail.size()), 0, &layers[i]};
            }
            // The index buffer and depth surface are null here and are created just below.
            Context c{device,
                      &fx,
                      &base,
                      parts,
                      Buffer(d, tile.base),
                      Buffer(d, tile.detail),
                      nullptr,
                      nullptr,
                      int32_t(tile.base.size()),
                      int32_t(tile.indices.size() / 3)};
            const uint32_t ib = uint32_t(tile.indices.size() * 2);
            d->CreateIndexBuffer(ib, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &c.indices, nullptr);
            void* p = nullptr;
            c.indices->Lock(0, ib, &p, 0);
            std::memcpy(p, tile.indices.data(), ib);
            c.indices->Unlock();
            d->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, true, &c.depth, nullptr);
            // 30 is the distance at which detail begins to fade and 120 the one at which fog is
            // complete, as in the GLSL expressions 30.0 / dist and dist / 120.0.
            fx.SetFrameParams(Projection(), 30, {0.9f, 0.85f, 0.8f}, {0.3f, 0.35f, 0.4f}, {1, 1, 1}, 120,
                              {0.6f, 0.65f, 0.7f}, nullptr, {}, {}, 0, 0);
            CQ3DWindow* window = device->GetWindow(0);
            window->renderCallback = {[](void* context, IQ3DWindow* target) {
                                          auto* c = static_cast<Context*>(context);
                                          auto* w = static_cast<CQ3DWindow*>(target);
                                          IDirect3DDevice9* d = c->device->Direct3DDevice();
                                          c->device->SetRenderTarget(w->swapChain->backBuffer, nullptr);
                                          // Bound after SetRenderTarget, whose second argument
                                          // names no depth surface, and before Clear, which is to
                                          // reset this surface too.
                                          d->SetDepthStencilSurface(c->depth);
                                          d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000,
                                                   1, 0);
                                          d->SetIndices(c->indices);
                                          d->SetStreamSource(0, c->baseVertices, 0, sizeof(BaseVertex));
                                          // The light points away from its source, the reverse of
                                          // L in the GLSL. The camera is the point that
                                          // ObjectToCamera maps to the origin.
                                          const SFloat3 light = {-0.4f, 0.5f, -0.75f}, camera = {0, 0, 8};
                                          c->fx->RenderBase(*c->base, ObjectToCamera(), light, camera,
                                                            c->vertexCount, c->triangles);
                                          // Changes the vertex stream and its stride but keeps the
                                          // index buffer, which fits both vertex lists.
                                          d->SetStreamSource(0, c->detailVertices, 0, sizeof(DetailVertex));
                                          c->fx->RenderDetail(ObjectToCamera(), light, camera, c->parts, 4);
                                      },
                                      &c};
            IQ3DWindow* frameWindow = window;
            // One iteration is one frame: the callback above runs within RenderFrame.
            for (auto _ : state)
                device->RenderFrame(&frameWindow, 1, true);
            // The last frame, to look at or to compare between builds.
            if (const char* path = std::getenv("KORVANEL_BENCH_FRAME"))
                d3d9::SavePresentedFramePng(d, 0, path);
            // The callback points at c and the device has the buffers and depth surface bound.
            // These links are removed before the objects are released.
            window->renderCallback = {nullptr, nullptr};
            d->SetStreamSource(0, nullptr, 0, 0);
            d->SetIndices(nullptr);
            d->SetDepthStencilSurface(nullptr);
            c.depth->Release();
            c.baseVertices->Release();
            c.detailVertices->Release();
            c.indices->Release();
            device->GetTextureManager()->ReleaseTexture(texture);
            state.counters["frames/s"] =
                benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        }
        root->DeleteDevice(device);
        ObjectDestroy(root);
    }
    LibEnd();
}

// Formats a number as a GLSL literal. The fixed decimals matter because 2 has to appear as
// 2.000000000: GLSL ES would read a bare 2 as an integer and refuse the division.
std::string F(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9f", v);
    return text;
}

// The tile's vertices for llvmpipe: clip positions from the processor (OpenGL's depth range), the
// object position in the colour and the base layer's texture coordinates.
std::vector<glref::Vertex> LlvmpipeVertices(const Tile& tile) {
    // Has to start at zero because the loops below add to it.
    SDouble4x4 objToPrj{};
    // Object to camera comes first in the product, as row vectors pass through the matrices from
    // left to right.
    const SDouble4x4 a = ObjectToCamera(), b = Projection();
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            for (int k = 0; k < 4; ++k)
                objToPrj.m[r][col] += a.m[r][k] * b.m[k][col];
    std::vector<glref::Vertex> out;
    // Unrolls the indices into a triangle list, three vertices per triangle, for drawing without
    // an index buffer.
    for (uint16_t index : tile.indices) {
        const BaseVertex& v = tile.base[index];
        double clip[4];
        // The position's fourth component is 1, so row 3 is added without a factor.
        for (int col = 0; col < 4; ++col)
            clip[col] = v.p[0] * objToPrj.m[0][col] + v.p[1] * objToPrj.m[1][col] +
                        v.p[2] * objToPrj.m[2][col] + objToPrj.m[3][col];
        // 2z - w turns Direct3D's depth range of 0 to w into OpenGL's -w to w.
        out.push_back({{float(clip[0]), float(clip[1]), float(2 * clip[2] - clip[3]), float(clip[3])},
                       {v.p[0], v.p[1], v.p[2], 1},
                       {v.uv[0], v.uv[1]}});
    }
    return out;
}

// The vertex format has no room for a normal or weight, so the shader computes both from the
// object position with MakeTile's formulas. A change to the hills has to be made in both places.
const char kTerrainVertexSource[] =
    "attribute vec4 aPos; attribute vec4 aColor; attribute vec2 aUv;\n"
    "varying vec3 vP; varying vec3 vN; varying vec2 vUv; varying float vW;\n"
    "void main() {\n  vec3 p = aColor.xyz;\n"
    "  vN = vec3(-0.35 * cos(0.7 * p.x) * cos(0.5 * p.y), 0.25 * sin(0.7 * p.x) * sin(0.5 * p.y), 1.0);\n"
    "  vW = 0.5 + 0.4 * sin(0.3 * p.x + 0.2 * p.y); vP = p; vUv = aUv; gl_Position = aPos;\n}\n";

// The lighting of one layer and the start of main() with the distance, detail fade and fog factor,
// shared by the one-program row and the pass-by-pass row's programs. A layer reads its diffuse map and
// its normal map each through its own sampler, as the terrain's programs do; both samplers are bound
// to the one texture here, as both of the device's stages are.
std::string TerrainFragmentStart(const std::string& uniforms) {
    // The text stops inside main(), so the caller has to append the statements that write
    // gl_FragColor and the closing brace. At a distance of 60, for example, fade and f are both
    // 0.5. A glossiness of 0.4 gives an exponent of 17, and 0.2 gives 5.
    return "precision highp float;\nuniform sampler2D uTex0;\nuniform sampler2D uTex1;\n" + uniforms +
           "varying vec3 vP; varying vec3 vN; varying vec2 vUv; varying float vW;\n"
           "vec3 shade(vec2 uv, float level, float g) {\n"
           "  vec4 t = texture2D(uTex0, uv); vec4 m = texture2D(uTex1, uv); vec3 c = 2.0 * m.rgb - 1.0;\n"
           "  vec3 n = normalize(vec3(c.x, c.y, 0.0) + normalize(vN) * c.z);\n"
           "  vec3 L = normalize(vec3(0.4, -0.5, 0.75));\n"
           "  vec3 V = normalize(vec3(0.0, 0.0, 8.0) - vP); vec3 H = normalize(L + V);\n"
           "  float h = (1.0 + n.z) * 0.5;\n"
           "  float s = pow(max(dot(n, H), 0.0), 100.0 * g * g + 1.0);\n"
           "  return t.rgb * (vec3(0.3, 0.35, 0.4) * h + vec3(0.9, 0.85, 0.8) * max(dot(n, L), "
           "0.0)) + level * m.a * s;\n}\n"
           "void main() {\n"
           "  float dist = length(vec3(0.0, 0.0, 8.0) - vP);\n"
           "  float fade = clamp(30.0 / dist, 0.0, 1.0); float f = min(1.0, dist / 120.0);\n";
}

// The tile in one draw: the base layer, the four detail layers and the fog in one program.
glref::Scene TerrainScene(const Tile& tile) {
    glref::Scene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.textureSize = 64;
    scene.levels = {rasterscene::Texture()};
    // 0x2601 is LINEAR.
    scene.minFilter = scene.magFilter = 0x2601;
    scene.samplers = 2;
    scene.vertexSource = kTerrainVertexSource;
    // The base gives way to detail by weight and fade: with vW = 0.5 it has factor 0.5 close up,
    // 0.75 at fade 0.5, and nears 1 far away, where the detail vanishes.
    std::string fs = TerrainFragmentStart("") + "  vec3 rgb = shade(vUv, 0.5, 0.4) * (1.0 - fade * (1.0 - vW));\n";
    // Dividing the object position by the size makes the texture repeat every size units: 20 times
    // across the 40-unit tile for size 2.
    for (float size : kDetailSizes)
        fs += "  rgb += shade(vP.xy / " + F(size) + ", 0.3, 0.2) * vW * fade;\n";
    // Fog is mixed into the finished sum, so its colour enters once.
    fs += "  gl_FragColor = vec4(rgb * (1.0 - f) + vec3(0.6, 0.65, 0.7) * f, 1.0);\n}\n";
    scene.fragmentSource = fs;
    glref::Batch batch;
    batch.vertices = LlvmpipeVertices(tile);
    scene.batches.push_back(std::move(batch));
    return scene;
}

// The same tile on llvmpipe: clip positions from the processor, the five layers in one program.
void BM_Terrain_Llvmpipe(benchmark::State& state) {
    glref::Renderer renderer;
    std::string error;
    if (!renderer.Open(kWidth, kHeight, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Built before the loop, so vertex transformation and shader text are not timed.
    const glref::Scene scene = TerrainScene(MakeTile());
    for (auto _ : state)
        renderer.DrawScene(scene);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The OpenGL ES 2 entry points the pass-by-pass row draws with, from the renderer's context.
struct TerrainPassGl {
    // The pointers are declared with plain C types in place of OpenGL's own. Load casts each
    // address to the type written here, so a wrong signature would not be noticed by the compiler.
    unsigned (*createShader)(unsigned);
    void (*shaderSource)(unsigned, int, const char* const*, const int*);
    void (*compileShader)(unsigned);
    unsigned (*createProgram)();
    void (*attachShader)(unsigned, unsigned);
    void (*bindAttribLocation)(unsigned, unsigned, const char*);
    void (*linkProgram)(unsigned);
    void (*getProgramiv)(unsigned, unsigned, int*);
    void (*useProgram)(unsigned);
    int (*getUniformLocation)(unsigned, const char*);
    void (*uniform1i)(int, int);
    void (*uniform1f)(int, float);
    void (*genTextures)(int, unsigned*);
    void (*bindTexture)(unsigned, unsigned);
    void (*texImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    void (*texParameteri)(unsigned, unsigned, int);
    void (*activeTexture)(unsigned);
    void (*getIntegerv)(unsigned, int*);
    void (*bindFramebuffer)(unsigned, unsigned);
    void (*viewport)(int, int, int, int);
    void (*clearColor)(float, float, float, float);
    void (*clearDepthf)(float);
    void (*clear)(unsigned);
    void (*enable)(unsigned);
    void (*disable)(unsigned);
    void (*depthFunc)(unsigned);
    void (*depthMask)(unsigned char);
    void (*blendFunc)(unsigned, unsigned);
    void (*blendEquationSeparate)(unsigned, unsigned);
    const unsigned char* (*getString)(unsigned);
    void (*vertexAttribPointer)(unsigned, int, unsigned, unsigned char, int, const void*);
    void (*enableVertexAttribArray)(unsigned);
    void (*drawArrays)(unsigned, int, int);
    void (*finish)();

    // Looks up each function by name in an opened renderer. One missing entry makes the result
    // false, although the remaining lookups still run; the pointers may be called only after true.
    bool Load(const glref::Renderer& r) {
        bool ok = true;
        auto get = [&](auto& f, const char* name) {
            // The target type is taken from the member itself, so one lambda serves all the
            // signatures.
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(r.Function(name));
            ok = ok && f != nullptr;
        };
        get(createShader, "glCreateShader");
        get(shaderSource, "glShaderSource");
        get(compileShader, "glCompileShader");
        get(createProgram, "glCreateProgram");
        get(attachShader, "glAttachShader");
        get(bindAttribLocation, "glBindAttribLocation");
        get(linkProgram, "glLinkProgram");
        get(getProgramiv, "glGetProgramiv");
        get(useProgram, "glUseProgram");
        get(getUniformLocation, "glGetUniformLocation");
        get(uniform1i, "glUniform1i");
        get(uniform1f, "glUniform1f");
        get(genTextures, "glGenTextures");
        get(bindTexture, "glBindTexture");
        get(texImage2D, "glTexImage2D");
        get(texParameteri, "glTexParameteri");
        get(activeTexture, "glActiveTexture");
        get(getIntegerv, "glGetIntegerv");
        get(bindFramebuffer, "glBindFramebuffer");
        get(viewport, "glViewport");
        get(clearColor, "glClearColor");
        get(clearDepthf, "glClearDepthf");
        get(clear, "glClear");
        get(enable, "glEnable");
        get(disable, "glDisable");
        get(depthFunc, "glDepthFunc");
        get(depthMask, "glDepthMask");
        get(blendFunc, "glBlendFunc");
        get(blendEquationSeparate, "glBlendEquationSeparate");
        get(getString, "glGetString");
        get(vertexAttribPointer, "glVertexAttribPointer");
        get(enableVertexAttribArray, "glEnableVertexAttribArray");
        get(drawArrays, "glDrawArrays");
        get(finish, "glFinish");
        return ok;
    }

    // 0 when either source does not compile or the program does not link.
    unsigned Program(const std::string& vertex, const std::string& fragment) {
        const unsigned program = createProgram();
        // 0x8B31 is VERTEX_SHADER and 0x8B30 is FRAGMENT_SHADER.
        for (const auto& [kind, source] : {std::pair{0x8B31u, &vertex}, std::pair{0x8B30u, &fragment}}) {
            const unsigned shader = createShader(kind);
            const char* text = source->c_str();
            shaderSource(shader, 1, &text, nullptr);
            // Compile errors are not queried here. A shader that failed to compile makes the link
            // fail, and that is checked below.
            compileShader(shader);
            attachShader(program, shader);
        }
        // Attribute locations take effect at the next link, so they are bound before it. Draw uses
        // the same numbers 0, 1 and 2.
        bindAttribLocation(program, 0, "aPos");
        bindAttribLocation(program, 1, "aColor");
        bindAttribLocation(program, 2, "aUv");
        linkProgram(program);
        int linked = 0;
        // 0x8B82 is LINK_STATUS.
        getProgramiv(program, 0x8B82, &linked);
        if (!linked)
            return 0;
        // uniform1i writes to the program in use, so it has to be selected first. uTex0 reads
        // texture unit 0 and uTex1 unit 1.
        useProgram(program);
        uniform1i(getUniformLocation(program, "uTex0"), 0);
        uniform1i(getUniformLocation(program, "uTex1"), 1);
        return program;
    }
};

// The tile as the device draws it: the base layer's program with depth writes, then each detail
// layer as its own draw, depth less-or-equal without writes, colour added one to one (alpha by the
// larger of the two where llvmpipe has the minimum-maximum blend equations; it is 1 either way).
struct TerrainPasses {
    // Build has to succeed before Draw is called. The vertices stay in this object because the
    // draw calls read them from here.
    TerrainPassGl gl{};
    unsigned framebuffer = 0, texture = 0, base = 0, detail = 0;
    int detailSize = -1;
    bool alphaMax = false;
    std::vector<glref::Vertex> vertices;

    // The target is the framebuffer object to draw into, which lets the renderer read the passes'
    // picture back.
    bool Build(const glref::Renderer& renderer, unsigned target, const Tile& tile) {
        if (!gl.Load(renderer))
            return false;
        framebuffer = target;
        // 0x1F03 is EXTENSIONS. The string may be null, which the next line checks before
        // searching it.
        const char* extensions = reinterpret_cast<const char*>(gl.getString(0x1F03));
        alphaMax = extensions && std::strstr(extensions, "GL_EXT_blend_minmax");
        gl.genTextures(1, &texture);
        gl.activeTexture(0x84C0);
        gl.bindTexture(0x0DE1, texture);
        const std::vector<uint8_t> texels = rasterscene::Texture();
        // Uploads level 0 alone, 64 x 64 RGBA bytes. The default minifying filter expects mipmaps,
        // so without the LINEAR setting below the texture would count as incomplete.
        gl.texImage2D(0x0DE1, 0, 0x1908, 64, 64, 0, 0x1908, 0x1401, texels.data());
        for (unsigned parameter : {0x2801u, 0x2800u})
            gl.texParameteri(0x0DE1, parameter, 0x2601); // LINEAR
        // Detail coordinates go far outside 0 to 1, for instance to -10 at x = -20 with size 2, so
        // the texture has to wrap.
        for (unsigned parameter : {0x2802u, 0x2803u})
            gl.texParameteri(0x0DE1, parameter, 0x2901); // REPEAT
        base = gl.Program(kTerrainVertexSource,
                          TerrainFragmentStart("") +
                              "  vec3 rgb = shade(vUv, 0.5, 0.4) * (1.0 - fade * (1.0 - vW));\n"
                              "  gl_FragColor = vec4(rgb * (1.0 - f) + vec3(0.6, 0.65, 0.7) * f, 1.0);\n}\n");
        // The fog colour comes once, with the base layer; each detail layer only fades with it.
        detail = gl.Program(kTerrainVertexSource,
                            TerrainFragmentStart("uniform float uDetailSize;\n") +
                                "  vec3 rgb = shade(vP.xy / uDetailSize, 0.3, 0.2) * vW * fade;\n"
                                "  gl_FragColor = vec4(rgb * (1.0 - f), 1.0);\n}\n");
        if (!base || !detail)
            return false;
        // Uniform locations exist only once the program is linked.
        detailSize = gl.getUniformLocation(detail, "uDetailSize");
        vertices = LlvmpipeVertices(tile);
        return true;
    }

    void Draw() {
        gl.bindFramebuffer(0x8D40, framebuffer);
        gl.viewport(0, 0, kWidth, kHeight);
        gl.clearColor(0, 0, 0, 1);
        gl.clearDepthf(1);
        // Clearing depth obeys the depth mask, so writes have to be on before the clear.
        gl.depthMask(1);
        gl.clear(0x4000 | 0x0100);
        // Binds the one texture to unit 1 and then unit 0, for the two samplers.
        gl.activeTexture(0x84C1);
        gl.bindTexture(0x0DE1, texture);
        gl.activeTexture(0x84C0);
        gl.bindTexture(0x0DE1, texture);
        gl.enable(0x0B71); // DEPTH_TEST
        gl.depthFunc(0x0203); // LEQUAL
        gl.disable(0x8037); // POLYGON_OFFSET_FILL
        gl.disable(0x0BE2); // BLEND
        const char* data = reinterpret_cast<const char*>(vertices.data());
        // The pointers refer to client memory, which OpenGL ES 2 accepts while no array buffer is
        // bound. The offsets 16 and 32 skip the four position floats and then the four colour
        // floats.
        gl.vertexAttribPointer(0, 4, 0x1406, 0, sizeof(glref::Vertex), data);
        gl.vertexAttribPointer(1, 4, 0x1406, 0, sizeof(glref::Vertex), data + 16);
        gl.vertexAttribPointer(2, 2, 0x1406, 0, sizeof(glref::Vertex), data + 32);
        for (unsigned i = 0; i < 3; ++i)
            gl.enableVertexAttribArray(i);
        gl.useProgram(base);
        gl.drawArrays(0x0004, 0, int(vertices.size()));
        // The detail layers repeat the base's exact positions, so they pass the less-or-equal test
        // against the depth it wrote and need not write it again.
        gl.depthMask(0);
        gl.enable(0x0BE2);
        gl.blendFunc(1, 1); // ONE, ONE
        gl.blendEquationSeparate(0x8006, alphaMax ? 0x8008 : 0x8006); // FUNC_ADD; MAX_EXT
        gl.useProgram(detail);
        // Last layer first, as the terrain effect draws them.
        for (int i = 3; i >= 0; --i) {
            // Set after useProgram(detail), since a uniform goes to the program in use.
            gl.uniform1f(detailSize, kDetailSizes[i]);
            gl.drawArrays(0x0004, 0, int(vertices.size()));
        }
        // Restores depth writes and plain addition. Blending stays enabled until the next Draw
        // switches it off for the base layer.
        gl.depthMask(1);
        gl.blendEquationSeparate(0x8006, 0x8006);
        // Waits for the drawing to end. Otherwise an iteration might time little more than queuing
        // the commands.
        gl.finish();
    }
};

// The same tile on llvmpipe drawn as the device draws it: five draws, each rasterized, depth-tested
// and blended on its own. The set-up checks that the picture matches the one-program row's within 2
// units.
void BM_Terrain_LlvmpipePasses(benchmark::State& state) {
    glref::Renderer renderer;
    std::string error;
    if (!renderer.Open(kWidth, kHeight, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Tile tile = MakeTile();
    // The single shader's picture is drawn and read back first, because the passes then draw over
    // it in the same framebuffer.
    renderer.DrawScene(TerrainScene(tile));
    const std::vector<uint32_t> onePass = renderer.ReadArgb();
    int target = 0;
    auto getIntegerv = reinterpret_cast<void (*)(unsigned, int*)>(renderer.Function("glGetIntegerv"));
    if (getIntegerv)
        getIntegerv(0x8CA6, &target); // the renderer's framebuffer, still bound
    TerrainPasses passes;
    // The test for getIntegerv comes first, so Build is not run with a target that was never
    // looked up.
    if (!getIntegerv || !passes.Build(renderer, unsigned(target), tile)) {
        state.SkipWithError("the pass programs cannot be built on this context");
        return;
    }
    passes.Draw();
    // A tolerance is needed because each blended pass is rounded to the framebuffer's precision,
    // while the single shader rounds its sum once.
    const glref::PictureDifference difference = glref::ComparePictures(renderer.ReadArgb(), onePass, 2);
    // Two entirely black pictures would agree as well, so a picture without lit pixels is also
    // refused.
    if (difference.differing > 0 || difference.lit == 0) {
        const std::string reason = "the passes' picture differs from the one program's: " +
                                   std::to_string(difference.differing) + " pixels beyond 2 units, worst " +
                                   std::to_string(difference.worst) + ", " + std::to_string(difference.lit) +
                                   " lit";
        state.SkipWithError(reason.c_str());
        return;
    }
    for (auto _ : state)
        passes.Draw();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Reports the largest deviation found in the set-up next to the speed.
    state.counters["worst"] = difference.worst;
}

// Wall-clock time is used because the pixels are drawn by several threads.
BENCHMARK(BM_Terrain_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Terrain_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Terrain_LlvmpipePasses)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
