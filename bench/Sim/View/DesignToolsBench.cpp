// The design aids of a 2,000-frame tree (axes, bounding spheres and collision spheres) per frame at
// 1280x720: the engine's own work (transforms into the locked batches, with the device's draws made
// no-ops; by the caller's thread alone and with the design tools' worker threads), the whole frame
// on the software device, and llvmpipe drawing the identical batches.
// LP_NUM_THREADS sets the thread count of both rasterizers (default: all).
#include "Sim/View/SimDesignTools.h"

#include "Q3D/Q3DDesignTools.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Q3D/Q3DWindow.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/support/SimDoubles.h"
#include "foundation/core/LibInit.h"
#include "foundation/maths/Matrix.h"
#include "platform/WorkerPool.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "platform/d3d9/D3D9Control.h"
#include "platform/d3d9/D3D9Faults.h"
#include "support/EffectScene.h"
#include "support/FakeWindows.h"
#include "support/GlReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kBranches = 40, kLeaves = 49; // 40 + 40 x 49 = 2000 frames under the root
constexpr HRESULT kNoOp = 1;                 // a success code: the hooked draw returns at once

void ThreadsFromEnvironment() {
    if (const char* threads = std::getenv("LP_NUM_THREADS"))
        d3d9::SetRasterThreadCount(uint32_t(std::max(1, std::atoi(threads))));
}

SDouble4x4 Translation(double x, double y, double z) {
    SDouble4x4 m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A device over one 1280x720 window, a tree of frames with visuals and collision spheres laid out as
// a wall 40 m ahead of the camera, and the design tools.
struct Rig {
    Rig() {
        LibStart();
        d3d9::ResetSystemDesc();
        ThreadsFromEnvironment();
        windows = std::make_unique<FakeWindows>();
        StrW text, key, folder;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND handle = windows->Add(kWidth, kHeight);
        SWindowDesc desc = {handle, 0};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), handle, &settings, &desc, 1, &folder);
        manager.device = device;
        tools = CSimDesignTools::Create(&manager);
        tree = new CSimGlobalFrame(TestGuid(1), TestGuid(2), &manager, 0, 0);
        uint32_t id = 3;
        for (int b = 0; b < kBranches; ++b) {
            auto* branch = new CSimFrame(TestGuid(id++), &manager, 0);
            const SDouble4x4 at = Translation(0, (b - kBranches / 2 + 0.5) * 0.9, 0);
            branch->SetMatrix(&at);
            tree->AddChild(branch);
            for (int l = 0; l < kLeaves; ++l) {
                auto* leaf = new CSimFrame(TestGuid(id++), &manager, 0);
                const SDouble4x4 offset = Translation(0, 0, (l - kLeaves / 2) * 0.5);
                leaf->SetMatrix(&offset);
                auto* visual = new PointsVisual();
                visual->boundsRadius = 0.2f;
                leaf->AddVisual(visual);
                leaf->GetCollision()->AddSphere({0.05f, 0, 0}, 0.15f);
                branch->AddChild(leaf);
            }
        }
        camera.device.viewportWidth = kWidth;
        camera.device.viewportHeight = kHeight;
        camera.device.fieldOfView = 1.0f;
        camera.device.farDistance = 200;
        camera.device.UpdateProjection();
        SDouble4x4 local = Translation(-40, 0, 0), global;
        MatrixMultiplyAffine_d4x4(local, *tree->GetGlobalMatrix(), global);
        camera.SetMatrix(global);
    }
    ~Rig() {
        delete tree;
        delete tools;
        root->DeleteDevice(device);
        ObjectDestroy(root);
        windows.reset();
        LibEnd();
    }
    // One pass of the aids: every frame's axes and bounding sphere, every leaf's collision sphere.
    void Pass() {
        tools->BeginDraw(&camera);
        DrawAids();
        tools->EndDraw();
    }
    void DrawAids() {
        tools->DrawFrameAxes(tree, true, 0);
        tools->DrawBoundingSpheres(tree, true);
        for (int32_t b = tree->GetChildCount() - 1; b >= 0; --b) {
            CSimFrame* branch = tree->GetChild(b);
            for (int32_t l = branch->GetChildCount() - 1; l >= 0; --l)
                tools->DrawCollisionSpheres(branch->GetChild(l), -1);
        }
    }

    std::unique_ptr<FakeWindows> windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    EffectManager manager;
    CSimDesignTools* tools = nullptr;
    CSimGlobalFrame* tree = nullptr;
    FakeCamera camera;
};

// The engine's share: the draws answer at once, so what is left is the tree walk, the matrices, the
// transforms into the locked batches and the flushes' own bookkeeping. `fill` says whether the
// software device fills each discarded buffer (a hardware driver does not); `workers` is the design
// tools' thread count beside the caller (0, their default: the caller alone).
void EngineShare(benchmark::State& state, bool fill, int32_t workers, bool workersWrite = false) {
    Q3DDesignSetFillWorkers(workers);
    Q3DDesignSetWorkersWriteBatches(workersWrite);
    {
        Rig rig;
        d3d9::SetDiscardFill(fill);
        d3d9::FaultSet("IDirect3DDevice9::DrawPrimitive", kNoOp, 1 << 30);
        d3d9::FaultSet("IDirect3DDevice9::DrawIndexedPrimitive", kNoOp, 1 << 30);
        for (auto _ : state)
            rig.Pass();
        d3d9::FaultClear();
        d3d9::SetDiscardFill(true);
        const platform::WorkerPool* pool = rig.tools->deviceTools->pool;
        state.counters["workers"] = pool ? double(pool->Workers()) : 0;
    }
    Q3DDesignSetFillWorkers(0);
    Q3DDesignSetWorkersWriteBatches(false);
}

void BM_DesignTools_Engine(benchmark::State& state) {
    EngineShare(state, true, 0);
}
void BM_DesignTools_EngineNoDiscardFill(benchmark::State& state) {
    EngineShare(state, false, 0);
}
// With one worker making the matrices.
void BM_DesignTools_EngineWorker(benchmark::State& state) {
    EngineShare(state, true, 1);
}
void BM_DesignTools_EngineNoDiscardFillWorker(benchmark::State& state) {
    EngineShare(state, false, 1);
}
// With three workers that write the batches too.
void BM_DesignTools_EngineWorkersWrite(benchmark::State& state) {
    EngineShare(state, true, 3, true);
}
void BM_DesignTools_EngineNoDiscardFillWorkersWrite(benchmark::State& state) {
    EngineShare(state, false, 3, true);
}

// The whole frame on the software device: clear, the aids, present.
void BM_DesignTools_Device(benchmark::State& state) {
    Rig rig;
    CQ3DWindow* window = rig.device->GetWindow(0);
    window->renderCallback = {[](void* context, IQ3DWindow* target) {
                                  auto* r = static_cast<Rig*>(context);
                                  r->device->SetRenderTarget(static_cast<CQ3DWindow*>(target)->swapChain->backBuffer,
                                                             nullptr);
                                  r->device->Direct3DDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202830, 1, 0);
                                  r->Pass();
                              },
                              &rig};
    IQ3DWindow* frameWindow = window;
    for (auto _ : state)
        rig.device->RenderFrame(&frameWindow, 1, true);
    window->renderCallback = {nullptr, nullptr};
}

// The batches as the engine fills them: each frame's contribution is read from the locked buffers
// and the batches are emptied with no-op draws before the next, so nothing is flushed unseen.
struct Captured {
    std::vector<SColorVertex> lines;
    std::vector<SColorVertex> solid, wire; // three per triangle
};

void Take(SQ3DDesignBatch& batch, std::vector<SColorVertex>& out) {
    for (int32_t i = 0; i < 3 * batch.triangles; ++i)
        out.push_back(batch.vertexWrite[batch.indexWrite[i]]);
}

Captured Capture(Rig& rig) {
    Captured c;
    CQ3DDesignTools* t = rig.tools->deviceTools;
    d3d9::FaultSet("IDirect3DDevice9::DrawPrimitive", kNoOp, 1 << 30);
    d3d9::FaultSet("IDirect3DDevice9::DrawIndexedPrimitive", kNoOp, 1 << 30);
    rig.tools->BeginDraw(&rig.camera);
    auto drain = [&] {
        t->Finish();
        c.lines.insert(c.lines.end(), t->lineWrite, t->lineWrite + 2 * t->lineCount);
        Take(t->solid, c.solid);
        Take(t->wireframe, c.wire);
        t->FlushLines();
        t->FlushTriangles();
        t->FlushTriangles2();
    };
    rig.tools->DrawFrameAxes(rig.tree, false, 0);
    rig.tools->DrawBoundingSpheres(rig.tree, false);
    drain();
    for (int32_t b = rig.tree->GetChildCount() - 1; b >= 0; --b) {
        CSimFrame* branch = rig.tree->GetChild(b);
        rig.tools->DrawFrameAxes(branch, false, 0);
        rig.tools->DrawBoundingSpheres(branch, false);
        drain();
        for (int32_t l = branch->GetChildCount() - 1; l >= 0; --l) {
            rig.tools->DrawFrameAxes(branch->GetChild(l), false, 0);
            rig.tools->DrawBoundingSpheres(branch->GetChild(l), false);
            rig.tools->DrawCollisionSpheres(branch->GetChild(l), -1);
            drain();
        }
    }
    rig.tools->EndDraw();
    d3d9::FaultClear();
    return c;
}

// The same lines and triangles on llvmpipe: clip positions from the device camera's projection;
// triangles facing away are dropped here as the design effect culls them, and the wireframe batch
// becomes the edges of the triangles that face the camera.
void BM_DesignTools_Llvmpipe(benchmark::State& state) {
    glref::Scene scene;
    {
        Rig rig;
        const Captured c = Capture(rig);
        const SDouble4x4& p = rig.camera.device.projection;
        auto clip = [&](const SColorVertex& v) {
            double q[4];
            for (int k = 0; k < 4; ++k)
                q[k] = v.x * p.m[0][k] + v.y * p.m[1][k] + v.z * p.m[2][k] + p.m[3][k];
            const uint32_t col = v.color;
            return glref::Vertex{{float(q[0]), float(q[1]), float(2 * q[2] - q[3]), float(q[3])},
                                 {float((col >> 16) & 255) / 255, float((col >> 8) & 255) / 255,
                                  float(col & 255) / 255, float(col >> 24) / 255},
                                 {0, 0}};
        };
        auto faces = [](const glref::Vertex* v) {
            auto x = [&](int k) { return double(v[k].position[0]) / v[k].position[3]; };
            auto y = [&](int k) { return double(v[k].position[1]) / v[k].position[3]; };
            return (x(1) - x(0)) * (y(2) - y(0)) - (x(2) - x(0)) * (y(1) - y(0)) < 0;
        };
        glref::Batch lines, solid, wire;
        lines.primitive = wire.primitive = 0x0001;
        lines.depthFunc = solid.depthFunc = wire.depthFunc = 0x0207; // ALWAYS: no depth buffer
        for (const SColorVertex& v : c.lines)
            lines.vertices.push_back(clip(v));
        for (size_t i = 0; i + 2 < c.solid.size(); i += 3) {
            const glref::Vertex t[3] = {clip(c.solid[i]), clip(c.solid[i + 1]), clip(c.solid[i + 2])};
            if (faces(t))
                solid.vertices.insert(solid.vertices.end(), t, t + 3);
        }
        for (size_t i = 0; i + 2 < c.wire.size(); i += 3) {
            const glref::Vertex t[3] = {clip(c.wire[i]), clip(c.wire[i + 1]), clip(c.wire[i + 2])};
            if (!faces(t))
                continue;
            for (int k = 0; k < 3; ++k) {
                wire.vertices.push_back(t[k]);
                wire.vertices.push_back(t[(k + 1) % 3]);
            }
        }
        state.counters["lines"] = double(lines.vertices.size() / 2);
        state.counters["triangles"] = double(solid.vertices.size() / 3);
        state.counters["wire_edges"] = double(wire.vertices.size() / 2);
        scene.batches = {std::move(lines), std::move(solid), std::move(wire)};
    }
    glref::Renderer renderer;
    std::string error;
    if (!renderer.Open(kWidth, kHeight, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    scene.width = kWidth;
    scene.height = kHeight;
    scene.clear[0] = 0x20 / 255.0f;
    scene.clear[1] = 0x28 / 255.0f;
    scene.clear[2] = 0x30 / 255.0f;
    scene.textureSize = 1;
    scene.levels = {{255, 255, 255, 255}};
    for (auto _ : state)
        renderer.DrawScene(scene);
}

BENCHMARK(BM_DesignTools_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DesignTools_EngineNoDiscardFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DesignTools_EngineWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DesignTools_EngineNoDiscardFillWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DesignTools_EngineWorkersWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DesignTools_EngineNoDiscardFillWorkersWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DesignTools_Device)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DesignTools_Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
