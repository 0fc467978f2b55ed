// Water frames per second: the water surface's polar grid at detail level 10 (100 angles, 180
// rings, 35640 triangles) filling a 640x360 view through CFXWaveField::Render with four wave
// trains, two bow waves and every map and layer bound, and the same triangles on llvmpipe with the
// water model as GLSL. LP_NUM_THREADS sets the thread count of both (default: all).
#include "fx/FXWaveField.h"

#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DEffects.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DTextures.h"
#include "Q3D/Q3DWindow.h"
#include "foundation/core/LibInit.h"
#include "fx/WaterReference.h"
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
#include <vector>

namespace {

// The view size is shared by the scene, the fake window, the depth surface, the reflection,
// refraction and distance maps and the llvmpipe renderer, so both benchmarks fill the same number
// of pixels.
constexpr int kWidth = 640, kHeight = 360;
// Detail 10 gives 8 * 10 + 20 = 100 angles and 14 * 10 + 40 = 180 rings, so 18000 grid vertices
// plus 100 skirt vertices. Indices are 16 bits wide: detail 21 would still fit with 62980
// vertices, but detail 22 would need 68404 and the casts in MakeGrid would wrap silently.
constexpr int kDetail = 10, kAngles = 8 * kDetail + 20, kRings = 14 * kDetail + 40;
constexpr double kCameraHeight = 3, kPitch = 0.25, kHalfFov = 0.4, kNear = 1, kFar = 3000;
// The fan spans 0.75 radians to each side of straight ahead. Its outer radius of 2500 stays inside
// the far plane at 3000, so the last ring and the skirt are not cut off by it.
constexpr double kNearRadius = 1, kFarRadius = 2500, kHalfAngle = 0.75;

// Grid x ahead, y left, z up; the camera 3 m up, pitched down.
SDouble4x4 GridToCamera() {
    // Each row is one camera axis in grid coordinates: right is -y, up leans forward by the pitch,
    // and ahead dips below the horizon by it.
    const double axes[3][3] = {{0, -1, 0}, {std::sin(kPitch), 0, std::cos(kPitch)}, {std::cos(kPitch), 0, -std::sin(kPitch)}};
    SDouble4x4 m = Identity();
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            m.m[r][c] = axes[c][r];
        // Row 3 holds the translation, since vectors multiply from the left. It is minus the
        // camera position (0, 0, 3) projected on each axis, which puts the grid origin at about
        // (0, -2.91, 0.74) in camera space.
        m.m[3][c] = -kCameraHeight * axes[c][2];
    }
    return m;
}

SDouble4x4 Projection() { return PerspectiveLH(1.0 / std::tan(kHalfFov), 1, kNear, kFar); }

// Both benchmarks build their input from this one scene. The train order matters: index i selects
// the same train in the vertex factors, phases, profiles and sines. Four trains and two bow waves
// are assumed by the fixed-size arrays and loops elsewhere, so changing either count means
// changing those too.
waterref::Scene MakeScene() {
    waterref::Scene s;
    s.trains = {{0.5, 8, 0.3, 0.45}, {-0.9, 13, 0.72, 0.3}, {0.1, 31, 0.1, 0.2}, {2.0, 5, 0.5, 0.25}};
    s.bowWaves = {{0.3, 20, 5, 2, 10, 0.8f, {-0.5f, 1.0f}}, {-0.2, 35, -8, 3, 14, 0.6f, {-0.3f, 1.0f}}};
    s.width = kWidth;
    s.height = kHeight;
    s.cameraHeight = kCameraHeight;
    return s;
}

// The rings as the water surface spaces them: the first 7/8 with a step growing from 1/8 of the
// shortest wave length, the rest geometric out to the far radius.
std::vector<double> Radii(const waterref::Scene& s) {
    double shortest = 1e9, longest = 0;
    for (const waterref::Train& t : s.trains) {
        shortest = std::min(shortest, t.length);
        longest = std::max(longest, t.length);
    }
    // With 180 rings, k is 157 in integer division, which leaves 23 rings for the geometric part.
    const int k = 7 * kRings / 8;
    // Starting one step short of the near radius makes the first pass of the loop land exactly on
    // it: with a shortest length of 5 the step is 0.625, r starts at 0.375 and the first ring is
    // at 1.
    double step = shortest / 8, r = kNearRadius - step;
    // The step grows linearly to a sixth of the mean of the shortest and longest lengths. For
    // lengths 5 and 31 it goes from 0.625 to 3 over 157 rings, an increment of about 0.0151, and r
    // ends at 283.75.
    const double increment = ((shortest + longest) / 2 / 6 - shortest / 8) / k;
    std::vector<double> radii;
    for (int i = 0; i < k; ++i) {
        r += step;
        radii.push_back(r);
        step += increment;
    }
    // q is chosen so that step * q^(kRings - k) spans exactly what is left to the far radius:
    // (2216.25 / 3)^(1/23) is about 1.333. The max keeps a negative base out of pow, which would
    // give NaN; if the linear part already passed the far radius, q is 0 and the remaining rings
    // collapse onto r.
    const double q = std::pow(std::max((kFarRadius - r) / step, 0.0), 1.0 / (kRings - k));
    // These radii are offsets from the fixed r, not a running sum, so the first is about 287.75
    // and the last is 2500.
    for (int j = 0; j < kRings - k; ++j)
        radii.push_back(r + step * std::pow(q, j + 1));
    return radii;
}

// A triangle list with 16-bit indices. Vertices are stored angle by angle, so ring r of angle a is
// at a * kRings + r, and one skirt vertex per angle follows after the whole grid.
struct Grid {
    std::vector<SFXWaterVertex> vertices;
    std::vector<uint16_t> indices;
};

Grid MakeGrid(const waterref::Scene& s) {
    const std::vector<double> radii = Radii(s);
    Grid g;
    for (int a = 0; a < kAngles; ++a) {
        // Dividing by kAngles - 1 puts the first and last angles exactly on the two edges of the
        // fan, -0.75 and 0.75.
        const double theta = -kHalfAngle + 2 * kHalfAngle * a / (kAngles - 1);
        for (int r = 0; r < kRings; ++r) {
            const double rho = radii[size_t(r)];
            // The value initialization matters: height is accumulated below, and sourceFlags[2] is
            // not assigned here, so it keeps its zero.
            SFXWaterVertex v{};
            v.x = float(rho * std::cos(theta));
            v.y = float(rho * std::sin(theta));
            for (size_t i = 0; i < s.trains.size(); ++i) {
                const waterref::Train& t = s.trains[i];
                // Phase is counted in whole waves along the train's direction, which is why the
                // cosine below multiplies it by two pi.
                const double phase = (v.x * std::cos(t.angle) + v.y * std::sin(t.angle)) / t.length - t.base;
                // A train has full weight out to 8 of its wave lengths and fades linearly to
                // nothing at 16. For length 5 that is 1 up to radius 40, 0.5 at 60 and 0 from 80
                // on, so short waves vanish before the rings get too coarse to carry them.
                const double weight = std::clamp(1 - (rho - 8 * t.length) / (8 * t.length), 0.0, 1.0);
                v.trainFactors[i] = float(weight);
                v.height += float(weight * 0.3 * std::cos(2 * 3.14159265358979 * phase));
            }
            v.sourceFlags[0] = rho < 40 ? 1.0f : 0.0f;
            // Since y points left, this flag marks only the right-hand side of the near water.
            v.sourceFlags[1] = v.y < 0 && rho < 60 ? 1.0f : 0.0f;
            g.vertices.push_back(v);
        }
    }
    for (int a = 0; a < kAngles; ++a) {
        // Copies the outermost ring vertex of this angle and lowers it to -2, so the skirt hangs
        // straight down from the far edge and keeps that vertex's factors and flags. The local
        // copy also matters because push_back may move the vector's storage.
        SFXWaterVertex skirt = g.vertices[size_t((a + 1) * kRings - 1)];
        skirt.height = -2;
        g.vertices.push_back(skirt);
    }
    for (int a = 0; a + 1 < kAngles; ++a)
        for (int r = 0; r + 1 < kRings; ++r) {
            // The corners of one cell: p and q are the inner and outer points at this angle,
            // sIndex and t the same at the next angle.
            const uint16_t p = uint16_t(a * kRings + r), q = uint16_t(p + 1), sIndex = uint16_t((a + 1) * kRings + r),
                           t = uint16_t(sIndex + 1);
            // The cell diagonal runs from p to t in the first half of the fan and from q to sIndex
            // in the second, which mirrors the triangulation about the middle. Winding is the same
            // in both. The first cell gives the triangles (181, 1, 0) and (0, 180, 181).
            if (a < kAngles / 2)
                g.indices.insert(g.indices.end(), {t, q, p, p, sIndex, t});
            else
                g.indices.insert(g.indices.end(), {q, p, sIndex, sIndex, t, q});
        }
    for (int a = 0; a + 1 < kAngles; ++a) {
        const uint16_t skirt = uint16_t(kAngles * kRings + a), o1 = uint16_t((a + 1) * kRings - 1),
                       o2 = uint16_t((a + 2) * kRings - 1);
        // Two triangles join neighbouring outer ring points to their skirt points, for a = 0
        // (18001, 18000, 179) and (179, 359, 18001). These 198 triangles and the grid's 99 * 179 *
        // 2 = 35442 make up the 35640.
        g.indices.insert(g.indices.end(), {uint16_t(skirt + 1), skirt, o1, o1, o2, uint16_t(skirt + 1)});
    }
    return g;
}

// Texel bytes in RGBA order, four per texel, shared by both benchmarks. The device path reorders
// them on upload, while the GLSL path hands them over as they are.
struct Textures {
    std::vector<uint8_t> fresnel, bump, foam, breakers, reflection, refraction, distance, bowWaves[2];
    std::vector<uint8_t> profiles[4];
};

Textures MakeTextures(const waterref::Scene& s) {
    Textures t;
    // Everything starts at 255 and the loop rewrites only red, sampled at texel centres: it falls
    // from 253 in the first texel to 2 in the last.
    t.fresnel.assign(64 * 4, 255);
    for (int i = 0; i < 64; ++i)
        t.fresnel[size_t(i) * 4] = uint8_t(std::lround(255.0 * (1 - (i + 0.5) / 64)));
    t.bump = waterref::Periodic(0);
    t.foam = waterref::Periodic(1);
    t.breakers = waterref::Periodic(2);
    t.reflection = waterref::Gradient(kWidth, kHeight, 1);
    t.refraction = waterref::Gradient(kWidth, kHeight, 2);
    t.distance = waterref::Gradient(kWidth, kHeight, 3);
    t.bowWaves[0] = waterref::Periodic(3);
    t.bowWaves[1] = waterref::Periodic(4);
    for (size_t i = 0; i < 4; ++i)
        t.profiles[i] = waterref::ProfileBytes(s.trains[i].slope);
    return t;
}

// An unset variable leaves the rasterizer's setting alone. Text that is not a number reads as 0
// through atoi and is raised to one thread.
void ThreadsFromEnvironment() {
    if (const char* threads = std::getenv("LP_NUM_THREADS"))
        d3d9::SetRasterThreadCount(uint32_t(std::max(1, std::atoi(threads))));
    // KORVANEL_BUSY_ELSEWHERE=0 has every thread take part however busy the machine is.
    if (const char* busy = std::getenv("KORVANEL_BUSY_ELSEWHERE"))
        d3d9::SetRasterProcessorsBusyElsewhere(std::atoi(busy));
}

// What the window's render callback needs to draw a frame, passed through its void pointer. It
// frees nothing itself: BM_Water_Device releases the buffers, the depth surface and the textures.
struct Context {
    CQ3DDevice* device;
    CFXWaveField* water;
    const waterref::Scene* scene;
    IDirect3DVertexBuffer9* vertices;
    IDirect3DIndexBuffer9* indices;
    IDirect3DSurface9* depth;
    CQ3DTexture *reflection, *refraction, *distance, *sky, *bowWaves[2];
    int32_t vertexCount, triangles;
};

// Draws one complete frame into the render target that the callback has already set. The phases
// come from the constant scene, so each frame is the same picture and the same amount of work.
void DrawWater(Context& c) {
    const waterref::Scene& s = *c.scene;
    const waterref::Lights& w = s.w;
    IDirect3DDevice9* d = c.device->Direct3DDevice();
    // The depth surface must be bound before the clear, which resets depth as well as colour. It
    // is unbound again at the end, so the device keeps no reference to it between frames.
    d->SetDepthStencilSurface(c.depth);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    d->SetStreamSource(0, c.vertices, 0, sizeof(SFXWaterVertex));
    d->SetIndices(c.indices);
    // With culling off, triangles are drawn whichever way they face, including the skirt.
    c.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    float phases[4];
    for (size_t i = 0; i < 4; ++i)
        phases[i] = float(s.trains[i].base);
    float lengths[2], amplitudes[2], fronts[2];
    SDouble4x4 toBowWave[2], fromBowWave[2];
    for (size_t j = 0; j < 2; ++j) {
        lengths[j] = s.bowWaves[j].length;
        amplitudes[j] = s.bowWaves[j].amplitude;
        fronts[j] = s.bowWaves[j].front;
        toBowWave[j] = s.bowWaves[j].ObjToBowWave();
        fromBowWave[j] = Identity();
    }
    // Only the first two slots have a map; the others are explicitly null.
    CQ3DBaseTexture* bowTextures[kFXBowWaves] = {c.bowWaves[0], c.bowWaves[1], nullptr, nullptr};
    // The eye position (0, 0, 3) is in grid space and has to agree with the camera height built
    // into GridToCamera.
    c.water->Render(c.reflection, GridToCamera(), c.sky, c.refraction, c.distance, w.fogMax, w.fog, s.morph, phases,
                    lengths, amplitudes, toBowWave, fromBowWave, fronts, bowTextures, s.bumpOffset, s.foamOffset,
                    s.breakersOffset, w.fromLight, {0, 0, float(kCameraHeight)}, c.vertexCount, c.triangles,
                    {float(kWidth), float(kHeight)});
    d->SetDepthStencilSurface(nullptr);
}

// Setup and teardown nest by scope: the wave field dies before the textures and the device, and
// the fake windows and strings die before LibEnd. Only the RenderFrame loop is timed.
void BM_Water_Device(benchmark::State& state) {
    LibStart();
    d3d9::ResetSystemDesc();
    ThreadsFromEnvironment();
    const waterref::Scene s = MakeScene();
    const Grid grid = MakeGrid(s);
    const Textures bytes = MakeTextures(s);
    {
        FakeWindows windows;
        StrW text, key, folder;
        auto* root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND handle = windows.Add(kWidth, kHeight);
        SWindowDesc desc = {handle, 0};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        CQ3DDevice* device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings, &desc, 1,
                                                &folder);
        IDirect3DDevice9* d = device->Direct3DDevice();
        std::vector<CQ3DTexture*> made;
        // Creates and fills a texture and records it in made, which is the list that the teardown
        // releases.
        auto texture = [&](int width, int height, const std::vector<uint8_t>& rgba) {
            CQ3DTexture* t = device->GetTextureManager()->CreateTexture(uint32_t(width), uint32_t(height),
                                                                       D3DFMT_A8R8G8B8, 0, kQ3DTextureStatic);
            int32_t pitch = 0;
            auto* bits = static_cast<uint8_t*>(t->LockRect(nullptr, &pitch));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = &rgba[size_t(y * width + x) * 4];
                    // Rows are addressed by the locked pitch, which may be larger than width * 4.
                    uint8_t* q = bits + y * pitch + x * 4;
                    // D3DFMT_A8R8G8B8 lies in memory as blue, green, red, alpha, so red and blue
                    // swap places on the way from the RGBA source.
                    q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
                }
            t->UnlockRect();
            made.push_back(t);
            return t;
        };
        {
            CFXWaveField water(device, s.bowLighting, 4, 4);
            const waterref::Lights& w = s.w;
            Q3DEffectSetTexture(texture(64, 1, bytes.fresnel), water.textureFresnelMap, water.entry);
            Q3DEffectSetTexture(texture(64, 64, bytes.bump), water.textureBump, water.entry);
            Q3DEffectSetTexture(texture(64, 64, bytes.foam), water.textureFoam, water.entry);
            Q3DEffectSetTexture(texture(64, 64, bytes.breakers), water.textureBreakers, water.entry);
            Context c{device, &water, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {}, 0, 0};
            c.reflection = texture(kWidth, kHeight, bytes.reflection);
            c.refraction = texture(kWidth, kHeight, bytes.refraction);
            c.distance = texture(kWidth, kHeight, bytes.distance);
            c.sky = texture(1, 1, std::vector<uint8_t>(4, 200));
            c.bowWaves[0] = texture(64, 64, bytes.bowWaves[0]);
            c.bowWaves[1] = texture(64, 64, bytes.bowWaves[1]);
            float sines[4], cosines[4], inverse[4];
            CQ3DBaseTexture* profiles[4];
            for (size_t i = 0; i < 4; ++i) {
                sines[i] = float(std::sin(s.trains[i].angle));
                cosines[i] = float(std::cos(s.trains[i].angle));
                // The wave field takes reciprocal lengths, for example 0.125 for the train of
                // length 8.
                inverse[i] = float(1 / s.trains[i].length);
                profiles[i] = texture(1024, 1, bytes.profiles[i]);
            }
            water.SetFrameParams(Projection(), w.diffuse, w.ambient, w.specular, w.water, w.transparency);
            // Sines go before cosines here, whereas SetWaveParams below takes each angle as cosine
            // first, then sine.
            water.InitWaveTrains(4, sines, cosines, inverse, profiles);
            water.SetWaveParams(std::cos(s.bumpAngle), std::sin(s.bumpAngle), s.bumpHeight, s.bumpScale,
                                std::cos(s.foamAngle), std::sin(s.foamAngle), s.foamScale, s.foamFactor,
                                std::cos(s.breakersAngle), std::sin(s.breakersAngle), s.breakersScale, s.condition,
                                w.smoothness);
            const SFloat2 fades[2] = {s.bowWaves[0].fade, s.bowWaves[1].fade};
            const float zero[2] = {0, 0};
            water.SetBowWaves(2, 0.6f, 0.8f, 1.3f, fades, zero, zero, zero, zero);
            const uint32_t vb = uint32_t(grid.vertices.size() * sizeof(SFXWaterVertex));
            // Two bytes per index, matching D3DFMT_INDEX16 below; 106920 indices take 213840
            // bytes.
            const uint32_t ib = uint32_t(grid.indices.size() * 2);
            d->CreateVertexBuffer(vb, 0, 0, D3DPOOL_MANAGED, &c.vertices, nullptr);
            d->CreateIndexBuffer(ib, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &c.indices, nullptr);
            // Direct3D 9 needs a depth surface at least as large as the render target. Discarding
            // its contents is acceptable because DrawWater clears it at the start of every frame.
            d->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, true, &c.depth, nullptr);
            void* p = nullptr;
            c.vertices->Lock(0, vb, &p, 0);
            std::memcpy(p, grid.vertices.data(), vb);
            c.vertices->Unlock();
            c.indices->Lock(0, ib, &p, 0);
            std::memcpy(p, grid.indices.data(), ib);
            c.indices->Unlock();
            c.vertexCount = int32_t(grid.vertices.size());
            c.triangles = int32_t(grid.indices.size() / 3);
            CQ3DWindow* window = device->GetWindow(0);
            // The lambda captures nothing, so it can serve as a plain function pointer, and its
            // state arrives through the context pointer. It sets the back buffer without a depth
            // surface because DrawWater binds its own.
            window->renderCallback = {[](void* context, IQ3DWindow* target) {
                                          auto* c = static_cast<Context*>(context);
                                          auto* w = static_cast<CQ3DWindow*>(target);
                                          c->device->SetRenderTarget(w->swapChain->backBuffer, nullptr);
                                          DrawWater(*c);
                                      },
                                      &c};
            IQ3DWindow* frameWindow = window;
            for (auto _ : state)
                device->RenderFrame(&frameWindow, 1, true);
            // The callback holds the address of the local c, so it is removed before c goes out of
            // scope.
            window->renderCallback = {nullptr, nullptr};
            // The device holds references to the bound stream and index buffers. Unbinding them
            // first lets the Release calls below drop the last ones.
            d->SetStreamSource(0, nullptr, 0, 0);
            d->SetIndices(nullptr);
            c.vertices->Release();
            c.indices->Release();
            c.depth->Release();
            state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        }
        // This runs after the wave field's scope has closed, so its effect no longer uses the
        // textures, and before the device that owns their manager is deleted.
        for (CQ3DTexture* t : made)
            device->GetTextureManager()->ReleaseTexture(t);
        root->DeleteDevice(device);
        ObjectDestroy(root);
    }
    LibEnd();
}

// The same triangles on llvmpipe: the water model per pixel in GLSL, with the same texels.
void BM_Water_Llvmpipe(benchmark::State& state) {
    glref::Renderer renderer;
    std::string error;
    if (!renderer.Open(kWidth, kHeight, error)) {
        // Without a usable GL renderer the benchmark is reported as skipped with the reason, and
        // the timed loop is never entered.
        state.SkipWithError(error.c_str());
        return;
    }
    const waterref::Scene s = MakeScene();
    const Grid grid = MakeGrid(s);
    const Textures bytes = MakeTextures(s);
    glref::Scene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.textureSize = 1;
    // The single texel of 200s matches the 1x1 sky texture of the device benchmark.
    scene.levels = {std::vector<uint8_t>(4, 200)};
    // Grid to camera comes first and projection second, following the same row-vector order as
    // GridToCamera.
    scene.vertexSource = waterref::VertexSource(Times(GridToCamera(), Projection()));
    scene.fragmentSource = waterref::FragmentSource(s);
    scene.samplers = 16;
    // Stages 7, 14 and 15 are not filled below and keep their empty default entries.
    scene.samplerTextures.resize(16);
    constexpr unsigned kClamp = 0x812F, kRepeat = 0x2901;
    auto put = [&](int stage, int width, int height, const std::vector<uint8_t>& rgba, unsigned wrapS, unsigned wrapT) {
        scene.samplerTextures[size_t(stage)] = {width, height, rgba, wrapS, wrapT};
    };
    put(0, 64, 1, bytes.fresnel, kClamp, kClamp);
    put(1, 64, 64, bytes.bump, kRepeat, kRepeat);
    put(2, 64, 64, bytes.foam, kRepeat, kRepeat);
    put(3, 64, 64, bytes.breakers, kRepeat, kRepeat);
    put(4, kWidth, kHeight, bytes.reflection, kClamp, kClamp);
    put(5, kWidth, kHeight, bytes.refraction, kClamp, kClamp);
    put(6, kWidth, kHeight, bytes.distance, kClamp, kClamp);
    // The profiles take stages 8 to 11. They repeat along the wave, where phase wraps from one
    // period to the next, and clamp across, where they are only one texel high.
    for (int i = 0; i < 4; ++i)
        put(8 + i, 1024, 1, bytes.profiles[i], kRepeat, kClamp);
    put(12, 64, 64, bytes.bowWaves[0], kClamp, kClamp);
    put(13, 64, 64, bytes.bowWaves[1], kClamp, kClamp);
    glref::Batch batch;
    // The batch has no index buffer, so each index is expanded into a full vertex, 106920 in all,
    // in the same triangle order as on the device.
    for (uint16_t index : grid.indices) {
        const SFXWaterVertex& v = grid.vertices[index];
        // The packing has to match the inputs of the vertex source: four train weights, then
        // position with the first flag, then the other two flags.
        batch.vertices.push_back({{v.trainFactors[0], v.trainFactors[1], v.trainFactors[2], v.trainFactors[3]},
                                  {v.x, v.y, v.height, v.sourceFlags[0]},
                                  {v.sourceFlags[1], v.sourceFlags[2]}});
    }
    scene.batches.push_back(std::move(batch));
    renderer.DrawScene(scene); // compiles the program and uploads the textures once
    for (auto _ : state)
        renderer.DrawScene(scene);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Wall-clock time is needed because rasterizing happens on several threads; CPU time of the
// calling thread alone would miss their work and inflate the frames/s rate.
BENCHMARK(BM_Water_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Water_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
