// One scene update on a wind sea of four trains with four hull wave sources: 10 or 50 probe floaters,
// each a 2,000-triangle closed mesh whose pressure, drag and friction are integrated in every
// substep. The goal is 10 floaters within 2 ms a step.
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Scene/SimManager.h"
#include "Sim/Scene/SimScene.h"
#include "Sim/Sea/SimHydro.h"
#include "Sim/Sea/SimWaveEngine.h"

#include "Q3D/MeshBuilder.h"
#include "foundation/core/LibInit.h"
#include "platform/d3d9/D3D9Faults.h"
#include "platform/dsound/DSoundTypes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A sphere of radius 1.5 m with about 2,000 triangles, as positions and indices.
struct ProbeMesh {
    ProbeMesh() {
        CQ3DMeshBuilder builder;
        builder.BuildSphere(1.5f, -1.5707963f, 1.5707963f, 0.0f, 6.2831855f, 28, false, true);
        // The builder's counts are known only after BuildSphere, and GetMeshData fills buffers
        // that the caller has sized. Each vertex takes six floats, of which the loop below keeps
        // the first three, the position.
        std::vector<float> raw(size_t(builder.GetVertexCount()) * 6);
        std::vector<uint16_t> faces(size_t(builder.GetFaceCount()) * 3);
        double bounds[6];
        builder.GetMeshData(raw.data(), faces.data(), bounds);
        for (int32_t i = 0; i < builder.GetVertexCount(); ++i)
            vertices.push_back({raw[size_t(i) * 6], raw[size_t(i) * 6 + 1], raw[size_t(i) * 6 + 2]});
        // Widens the 16-bit indices to the 32-bit ones that SetMesh is given.
        indices.assign(faces.begin(), faces.end());
    }
    std::vector<SFloat3> vertices;
    std::vector<int32_t> indices;
};

// A floater that only measures the water's loads on its mesh, half sunk at a fixed place.
class ProbeFloater : public CPhysFloater {
public:
    ProbeFloater(CSimSceneImpl* scene, const ProbeMesh& mesh, double north, double east)
        : scene(scene), frame(GUID{}, GUID{}, nullptr, 0, 0) {
        hydro.SetMesh(mesh.vertices.data(), int32_t(mesh.vertices.size()), mesh.indices.data(),
                      int32_t(mesh.indices.size()));
        // Metres divided by the earth's radius give radians. For the longitude this holds only
        // near the equator, where the floaters are placed; its sign is turned because east counts
        // as negative here.
        const SDouble3 geo = {north / kSimEarthRadius, -east / kSimEarthRadius, 0};
        frame.SetGeoPosition(&geo);
    }
    void ResetMotion() override { fresh = true; }
    // Keeps the points of the last AddForces as the previous ones before the next TransformPoints
    // replaces them.
    void PrepareStep() override { hydro.StorePreviousPoints(); }
    void BeginStep(const SSimStep*) override {}
    // Moves the mesh points to the frame's place first, then integrates the loads on them. The
    // sums are added to the inherited forces, so anything already there is kept.
    void AddForces(const SSimStep* step) override {
        hydro.TransformPoints(frame.GetGlobalMatrix());
        // Zeroed first, so the fields that are not set below are zero or null.
        SHydroForceInput input = {};
        input.scene = scene;
        input.horToGlb = frame.GetHorToGlbMatrix();
        input.glbToFrame = frame.GetGlobalMatrixInv();
        input.dtInverse = step->dtInverse;
        input.density = 1026.25f;
        input.dragCoefficient = 1.0f;
        input.frictionCoefficient = 0.003f;
        input.waterMode = true;
        SHydroArea wetted;
        SimForceValues pressure = {}, drag = {}, friction = {};
        hydro.CalcForces(&wetted, &pressure, &drag, &friction, input);
        for (int k = 0; k < 6; ++k)
            forces[k] += pressure[k] + drag[k] + friction[k];
    }
    // Left empty on purpose of the measurement: the loads are summed but never move the floater,
    // so it stays at its place in the waves.
    void Integrate(const SSimStep*) override {}
    void CollideWithFrame(CSimFrame*, const SSimStep*) override {}
    CSimFrame* GetFrame() override { return &frame; }

    CSimSceneImpl* scene;
    CSimGlobalFrame frame;
    CSimHydro hydro;
};

struct Harbour {
    explicit Harbour(int floaters) {
        // Makes the creation of the sound device fail while the manager is built, so the benchmark
        // runs without sound hardware. The fault is cleared straight afterwards so that it touches
        // nothing later.
        d3d9::FaultSet("DirectSoundCreate8", dsound::DSERR_NODRIVER, 1);
        manager = new CSimManagerImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        d3d9::FaultClear();
        SRenderSettings render = {};
        SWaveSettings waves = {};
        waves.mode = 2;
        waves.waterTemperature = 288.15f;
        const SWaveTrainSetting trains[4] = {
            {1.2f, 60, 0.4f, true}, {0.8f, 23, -1.3f, true}, {0.3f, 7, 2.9f, true}, {0.1f, 2.5f, -3, true}};
        for (int i = 0; i < 4; ++i)
            waves.manual[i] = trains[i];
        SWeatherSetting weather = {1, 0.5f};
        SWindSetting wind = {8, 0.4f, {}};
        scene = new CSimSceneImpl(manager, nullptr, nullptr, nullptr, &render, &waves, &weather, &wind);
        for (int i = 0; i < 4; ++i) {
            hulls.push_back(new CSimGlobalFrame(GUID{}, GUID{}, nullptr, 0, 0));
            // The hulls stand 0, 40, 80 and 120 m north. Entry i of hulls belongs to entry i of
            // sources, and the step callback relies on that pairing.
            const SDouble3 geo = {double(40 * i) / kSimEarthRadius, 0, 0};
            hulls.back()->SetGeoPosition(&geo);
            sources.push_back(scene->GetWaveEngine()->AddHullWaveSource(10, 3));
        }
        ProbeMesh mesh;
        triangles = int32_t(mesh.indices.size() / 3);
        // Rows of ten with 12 m between centres: floater 23 stands 36 m north and 24 m east.
        // Spheres of 1.5 m radius therefore stay 9 m apart.
        for (int i = 0; i < floaters; ++i)
            scene->AddFloater(new ProbeFloater(scene, mesh, 12.0 * (i % 10), 12.0 * (i / 10)));
        // The callback is a plain function without captures, so the Harbour comes in through the
        // data pointer. The object must therefore stay at the same address while the scene lives.
        scene->SetStepCallback(
            [](void* data, ISimScene*, const SSimStep* step) {
                auto* h = static_cast<Harbour*>(data);
                const float crestHint = 4; // m along the hull: where the bow crest stood
                for (size_t i = 0; i < h->sources.size(); ++i)
                    h->scene->GetWaveEngine()->UpdateHullWaveSource(h->sources[i], 8, 0.2f, false, 5, -5, step,
                                                                    &crestHint, h->hulls[i]);
            },
            this);
        frame.dt[0] = 1.0f / 60;
        scene->Start(&frame);
    }
    // The scene goes first, because its callback uses the hull frames and it was built on the
    // manager, which goes last.
    ~Harbour() {
        delete scene;
        for (CSimGlobalFrame* h : hulls)
            delete h;
        delete manager;
    }
    void Step() {
        // Counted in nanoseconds this is the 1/60 s set in dt[0], so the two must be changed
        // together.
        frame.ticks += 16666667;
        scene->Update(&frame);
    }

    CSimManagerImpl* manager;
    CSimSceneImpl* scene;
    std::vector<CSimGlobalFrame*> hulls;
    std::vector<SHullWaveSource*> sources;
    SFrameTime frame = {};
    int32_t triangles = 0;
};

void BM_SceneUpdate(benchmark::State& state) {
    LibStart();
    {
        // The block destroys the harbour before LibEnd is called.
        Harbour harbour(int(state.range(0)));
        for (int i = 0; i < 10; ++i)
            harbour.Step(); // the trains have faded in
        for (auto _ : state)
            harbour.Step();
        // This is the count for one floater's mesh; the work in a substep grows with the number of
        // floaters as well.
        state.counters["triangles"] = double(harbour.triangles);
        state.counters["floaters"] = double(state.range(0));
    }
    LibEnd();
}
BENCHMARK(BM_SceneUpdate)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
