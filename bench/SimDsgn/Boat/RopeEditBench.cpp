// Rope edits and crew loading in a boat design: dragging one point of a 20-point mainsheet and of the
// jib stay (with a jib that follows it), each call moving the point and laying the rope out again;
// and loading a design file whose crew holds six figures, each a skeleton with a 5,000-vertex mesh of
// its own, beside the bare frame-tree reads of the same six figure files under the same device, the
// floor that load is measured against.
#include "SimDsgn/Boat/DesignFileBenchSteps.h"

#include "SimObj/Parts/CrewFigures.h"
#include "support/BenchMeshDevice.h"

#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Mesh/SimMeshManager.h"
#include "modelio/FrameTreeFile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRopeBenchSheetPoints = 20;
constexpr int32_t kRopeBenchCrew = 6;
constexpr int32_t kRopeBenchBoatBatch = 32;
constexpr int32_t kRopeBenchMeshColumns = 50, kRopeBenchMeshRows = 100; // 5,000 vertices

// A body-sized sheet of kRopeBenchMeshColumns x kRopeBenchMeshRows vertices, two triangles per cell.
void RopeBenchFigureMesh(std::vector<SMeshVertex>& vertices, std::vector<uint32_t>& indices) {
    vertices.assign(size_t(kRopeBenchMeshColumns * kRopeBenchMeshRows), SMeshVertex{});
    for (int32_t r = 0; r < kRopeBenchMeshRows; ++r)
        for (int32_t c = 0; c < kRopeBenchMeshColumns; ++c) {
            SMeshVertex& v = vertices[size_t(r * kRopeBenchMeshColumns + c)];
            v.position = {0.01f * float(c), 0.1f * std::sin(0.2f * float(c)), 0.018f * float(r) - 0.9f};
            v.normal = {0, 1, 0};
            v.u = float(c) / float(kRopeBenchMeshColumns - 1);
            v.v = float(r) / float(kRopeBenchMeshRows - 1);
        }
    indices.clear();
    for (int32_t r = 0; r + 1 < kRopeBenchMeshRows; ++r)
        for (int32_t c = 0; c + 1 < kRopeBenchMeshColumns; ++c) {
            const uint32_t q = uint32_t(r * kRopeBenchMeshColumns + c);
            indices.insert(indices.end(), {q, q + 1, q + kRopeBenchMeshColumns, q + 1,
                                           q + kRopeBenchMeshColumns + 1, q + kRopeBenchMeshColumns});
        }
}

struct SRopeEditWorld {
    SRopeEditWorld() : device("rope-bench") {
        design.reset(new CDsgnBoat(nullptr, StrW()));
        CDsgnHull* hull = design->AddHull(nullptr);
        sheet = design->CreateMainsheet(nullptr);
        for (int32_t i = 0; i < kRopeBenchSheetPoints; ++i) {
            const SFloat3 at = {0.25f * float(i), 0.1f * float(i % 3), 0.5f};
            sheet->AddPoint(i % 2 ? static_cast<IDsgnFrame*>(hull) : design.get(), &at, 8);
        }
        design->CreateJib(nullptr);
        stay = design->CreateJibStay(nullptr);
        const SFloat3 bow = {3, 0, 0.5f}, top = {0, 0, 9};
        stay->AddPoint(design.get(), &bow, 16);
        stay->AddPoint(design.get(), &top, 16);

        // The crew's file: six members in two groups, each with its own copy of the figure and mesh.
        std::vector<SMeshVertex> meshVertices;
        std::vector<uint32_t> meshIndices;
        RopeBenchFigureMesh(meshVertices, meshIndices);
        auto crewBoat = std::make_unique<CDsgnBoat>(&device.manager, StrW());
        CDsgnCrew* crew = crewBoat->GetCrew();
        CDsgnCrewMemberGroup* groups[2] = {crew->AddGroup(), crew->AddGroup()};
        ok = true;
        for (int32_t i = 0; i < kRopeBenchCrew; ++i) {
            figures[i] = Path("figure" + std::to_string(i) + ".mvobj");
            const std::string mesh = "figure" + std::to_string(i) + ".mvmesh";
            ok = ok && device.WriteMesh(mesh.c_str(), meshVertices, meshIndices) &&
                 crewtest::SaveFigure(figures[i], crewtest::SpineSkeleton()) == 0 &&
                 DressFigure(figures[i], Path(mesh));
            int32_t error = 0;
            groups[i % 2]->AddCrewMember(&figures[i], nullptr, &error);
            ok = ok && error == 0;
        }
        int32_t error = 0;
        DsgnBoatSave1_0_0_0(Path("crew.sdsg"), crewBoat.get(), false, &error);
        ok = ok && error == 0;
    }
    ~SRopeEditWorld() { design.reset(); }

    StrW Path(const std::string& name) const { return device.Path(name.c_str()); }

    // The skeleton read back, the mesh put on its hips, the figure written again.
    bool DressFigure(const StrW& figure, const StrW& mesh) {
        CSimFrame root(GUID{}, &device.manager, 0);
        int32_t error = 0;
        SimFrameLoadMVOBJ(&root, figure, false, false, kFrameTreeApplyAll, &error);
        auto* visual = new CSimDsgnMeshVisual(&device.manager, mesh, &error);
        root.AddVisual(visual);
        if (error == 0)
            SimFrameSaveMVOBJ(&root, figure, false, &error);
        return error == 0;
    }

    SBenchMeshDevice device;
    std::unique_ptr<CDsgnBoat> design;
    CDsgnMainsheet* sheet = nullptr;
    CDsgnRope* stay = nullptr;
    StrW figures[kRopeBenchCrew];
    bool ok = false;
};

SRopeEditWorld& RopeEditWorld() {
    static SRopeEditWorld world;
    return world;
}

// One drag step per call: the point goes back and forth, so every call changes it.
void RopeBenchDrag(benchmark::State& state, IDsgnRope* rope, int32_t index) {
    SFloat3 at = rope->GetPoint(index)->Pos;
    float step = 0.01f;
    for (auto _ : state) {
        at.y += step;
        step = -step;
        rope->SetPointPos(index, &at);
    }
}

void BM_MainsheetPointDrag(benchmark::State& state) {
    SRopeEditWorld& world = RopeEditWorld();
    RopeBenchDrag(state, world.sheet, kRopeBenchSheetPoints / 2);
}

void BM_JibStayPointDrag(benchmark::State& state) {
    SRopeEditWorld& world = RopeEditWorld();
    RopeBenchDrag(state, world.stay, 1);
}

// Minor page faults of this process so far: fresh pages the timed work touches (the counter "faults"
// per iteration) are what tells a load that reuses its freed memory from one that maps it anew.
int64_t RopeBenchFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_minflt);
}

// Making and deleting the design boats (their simulated twins and label textures) is not the file's
// work and is not timed. The boats are made kRopeBenchBoatBatch at a time: a boat's label texture
// (fonts, pixel conversions, a mip chain) sweeps the processor's caches, so a load right after it
// would start cold where the figure reads beside it start warm; loads back to back start as warm.
void BM_CrewDesignLoad(benchmark::State& state) {
    SRopeEditWorld& world = RopeEditWorld();
    const StrW path = world.Path("crew.sdsg");
    std::vector<std::unique_ptr<CDsgnBoat>> ready;
    int64_t faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (ready.empty())
            for (int32_t i = 0; i < kRopeBenchBoatBatch; ++i)
                ready.push_back(std::make_unique<CDsgnBoat>(&world.device.manager, StrW()));
        std::unique_ptr<CDsgnBoat> boat = std::move(ready.back());
        ready.pop_back();
        const int64_t before = RopeBenchFaults();
        state.ResumeTiming();
        int32_t error = 0;
        DsgnBoatLoad(path, false, boat.get(), &error);
        state.PauseTiming();
        faults += RopeBenchFaults() - before;
        const bool whole = boat->GetCrew()->GetGroupCount() == 2 &&
                           boat->GetCrew()->GetGroup(1)->GetCrewMemberCount() == 3;
        boat.reset();
        state.ResumeTiming();
        if (error != 0 || !whole || !world.ok) {
            state.SkipWithError("the design did not load");
            break;
        }
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

// The six figure files read into six bare frames under the same device, meshes and all: the figures'
// share of the crew load. Read as a crew member reads its figure (binary only, the name applied) and
// under one stamp batch of the mesh cache as the design load holds one. As in the crew, all six are
// held at once and deleted outside the timing.
void BM_CrewFigureReads(benchmark::State& state) {
    SRopeEditWorld& world = RopeEditWorld();
    int64_t faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CSimFrame> frames[kRopeBenchCrew];
        const int64_t before = RopeBenchFaults();
        state.ResumeTiming();
        {
            CSimMeshStampBatch stamps(world.device.manager.GetMeshManager());
            for (int32_t i = 0; i < kRopeBenchCrew; ++i) {
                frames[i] = std::make_unique<CSimFrame>(GUID{}, &world.device.manager, 0);
                int32_t error = 0;
                SimFrameLoadMVOBJ(frames[i].get(), world.figures[i], true, false, kFrameTreeApplyName, &error);
                if (error != 0) {
                    state.SkipWithError("a figure did not load");
                    return;
                }
            }
        }
        state.PauseTiming();
        faults += RopeBenchFaults() - before;
        for (auto& frame : frames)
            frame.reset();
        state.ResumeTiming();
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_MainsheetPointDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JibStayPointDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrewDesignLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrewFigureReads)->Unit(benchmark::kMillisecond);
