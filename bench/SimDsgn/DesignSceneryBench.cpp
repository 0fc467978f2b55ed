// The scenery design's trees in a real-time budget (no peer draws these records): 100 000 design
// trees culled against the camera and batched for drawing, with a quarter of them in view, within 2 ms
// a frame; one pick ray tested against all of them within 5 ms. The software device holds the
// instance buffer; the draws themselves are counted, not rasterized (the raster benchmarks time those).
#include "SimDsgn/Scenery/DsgnScenery.h"
#include "SimDsgn/Scenery/DsgnTree.h"

#include "Q3D/Picking.h"
#include "Q3D/Q3DDevice.h"
#include "Q3D/Q3DRoot.h"
#include "Sim/Scenery/SceneryEffects.h"
#include "foundation/core/LibInit.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "platform/d3d9/D3D9Adapters.h"
#include "support/EffectScene.h"
#include "support/FakeWindows.h"
#include "support/TempFolder.h"
#include "Sim/support/SimDoubles.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <random>
#include <vector>

namespace {

constexpr int32_t kTrees = 100000;
constexpr double kForestHalf = 500; // metres: trees on a square of 1 km around the origin

// Effects that draw nothing: the batch's draws are counted.
class CountingLinks : public CSceneryEffectLinks {
public:
    CountingLinks() { SceneryEffectLinksSet(this); }
    ~CountingLinks() override { SceneryEffectLinksSet(nullptr); }
    ISceneryTerrainEffect* CreateTerrainEffect(CSimManager*, int32_t) override { return nullptr; }
    ISceneryMapEffect* CreateMapEffect(CQ3DDevice*) override { return nullptr; }
    void BeginTrees(CFXTrees*, const SDouble4x4*, CQ3DTexture*, const SFloat3*) override {}
    void DrawTrees(CFXTrees*, int32_t count) override { drawn += count; }
    int64_t drawn = 0;
};

// A forest on a software device, the scenery attached to a recording scene, the camera 10 m over the
// origin looking along the horizontal x axis (90 degrees across: a quarter of the forest).
struct Forest {
    TempFolder folder;
    FakeWindows windows;
    CQ3D* root = nullptr;
    CQ3DDevice* device = nullptr;
    EffectManager manager;
    FakeScene scene;
    FakeCamera camera;
    CountingLinks links;
    CDsgnScenery* scenery = nullptr;
    SViewDrawContext context{};

    Forest() {
        d3d9::ResetSystemDesc();
        StrW text, key, cache;
        root = reinterpret_cast<CQ3D*>(reinterpret_cast<CObject*>(Q3DCreate(0, &key, 0, 0, 1, true, &text)));
        HWND window = windows.Add(64, 64);
        SWindowDesc desc = {window, 1};
        SDisplaySettings settings = {800, 600, D3DFMT_X8R8G8B8, 1, false, true};
        device = root->CreateDevice(root->GetSupportedAdapter(0)->GetHead(0), window, &settings, &desc, 1, &cache);
        manager.device = device;
        std::vector<uint8_t> sheet(320 * 32 * 4, 255);
        stbi_write_png(folder.Path("icons.png").c_str(), 320, 32, 4, sheet.data(), 320 * 4);
        scenery = new CDsgnScenery(&manager, folder.W(), folder.W("icons.png"), StrW());
        scenery->SetScene(&scene);

        std::mt19937 random(5);
        std::uniform_real_distribution<double> across(-kForestHalf, kForestHalf);
        const SDouble4x4& horToGlb = *scenery->GetMatrixHorToGlb();
        const SFloat3 up = {0, 0, 1};
        const StrW name(u"forest");
        scenery->AddTreeGroup(&name);
        for (int32_t k = 0; k < kTrees; ++k) {
            SDouble3 global;
            VecTransform_d3_d4x4({across(random), across(random), 0}, horToGlb, global);
            scenery->AddTree(&global, 4, 8, &up, float(k), k % 16, k % 2 ? 0 : -1);
        }

        SDouble4x4 cameraInHor;
        MatrixIdentity_d4x4(cameraInHor);
        cameraInHor.m[3][2] = 10;
        SDouble4x4 cameraGlobal;
        MatrixMultiplyAffine_d4x4(cameraInHor, horToGlb, cameraGlobal);
        camera.SetMatrix(cameraGlobal);
        context.camera = &camera;
    }
    ~Forest() {
        scenery->SetScene(nullptr);
        delete scenery;
        root->DeleteDevice(device);
        ObjectDestroy(root);
        d3d9::ResetSystemDesc();
    }
};

void BM_DesignSceneryRenderTrees(benchmark::State& state) {
    LibStart();
    {
        Forest forest;
        int64_t frames = 0;
        for (auto _ : state) {
            forest.scenery->RenderTrees(&forest.context);
            ++frames;
        }
        state.counters["trees drawn a frame"] = double(forest.links.drawn) / double(frames);
        state.counters["trees"] = kTrees;
        state.SetItemsProcessed(int64_t(state.iterations()) * kTrees);
    }
    LibEnd();
}
BENCHMARK(BM_DesignSceneryRenderTrees)->Unit(benchmark::kMillisecond);

void BM_DesignSceneryPickTrees(benchmark::State& state) {
    LibStart();
    {
        Forest forest;
        // Along the ground through the middle of the forest, 1 m up.
        const SSimPickRay ray = {{-600, 0.3, 1}, {1, 0, 0}, {0, 2000, 1}, false};
        CQ3DPickedFaceArray faces;
        int32_t hits = 0;
        for (auto _ : state) {
            faces.Clear();
            forest.scenery->PickTrees(&ray, 8, &faces);
            hits = faces.GetCount();
        }
        state.counters["hits"] = hits;
        state.SetItemsProcessed(int64_t(state.iterations()) * kTrees);
    }
    LibEnd();
}
BENCHMARK(BM_DesignSceneryPickTrees)->Unit(benchmark::kMillisecond);

} // namespace
