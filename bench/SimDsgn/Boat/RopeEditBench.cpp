// Rope edits and crew loading in a boat design: dragging one point of a 20-point mainsheet and of the
// jib stay (with a jib that follows it), each call moving the point and laying the rope out again;
// and loading a design file whose crew holds six figures, beside the bare frame-tree reads of the
// same six figure files, the floor that load is measured against. The figures are skeletons without
// meshes: a figure's mesh needs a drawing device, which the design boat here has not.
#include "SimDsgn/Boat/DesignFileBenchSteps.h"

#include "SimObj/Parts/CrewFigures.h"

#include "foundation/core/LibInit.h"
#include "modelio/FrameTreeFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int32_t kRopeBenchSheetPoints = 20;
constexpr int32_t kRopeBenchCrew = 6;

StrW RopeBenchWide(const std::string& path) { return StrW(path.c_str(), int32_t(path.size()), 65001); }

struct SRopeEditWorld {
    SRopeEditWorld() {
        LibStart();
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvanel-rope-bench-" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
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

        // The crew's file: six members in two groups, each with its own copy of the figure.
        auto crewBoat = std::make_unique<CDsgnBoat>(nullptr, StrW());
        CDsgnCrew* crew = crewBoat->GetCrew();
        CDsgnCrewMemberGroup* groups[2] = {crew->AddGroup(), crew->AddGroup()};
        ok = true;
        for (int32_t i = 0; i < kRopeBenchCrew; ++i) {
            figures[i] = Path("figure" + std::to_string(i) + ".mvobj");
            ok = ok && crewtest::SaveFigure(figures[i], crewtest::SpineSkeleton()) == 0;
            int32_t error = 0;
            groups[i % 2]->AddCrewMember(&figures[i], nullptr, &error);
            ok = ok && error == 0;
        }
        int32_t error = 0;
        DsgnBoatSave1_0_0_0(Path("crew.sdsg"), crewBoat.get(), false, &error);
        ok = ok && error == 0;
    }
    ~SRopeEditWorld() {
        design.reset();
        std::filesystem::remove_all(folder);
    }

    StrW Path(const std::string& name) const { return RopeBenchWide(folder + "/" + name); }

    std::string folder;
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

void BM_CrewDesignLoad(benchmark::State& state) {
    SRopeEditWorld& world = RopeEditWorld();
    BenchLoadDesign(
        state, world.Path("crew.sdsg"), world.ok, [] { return new CDsgnBoat(nullptr, StrW()); },
        [](CDsgnBoat* boat) {
            return boat->GetCrew()->GetGroupCount() == 2 && boat->GetCrew()->GetGroup(1)->GetCrewMemberCount() == 3;
        });
}

// The six figure files read into bare frames: the figures' share of the crew load.
void BM_CrewFigureReads(benchmark::State& state) {
    SRopeEditWorld& world = RopeEditWorld();
    for (auto _ : state) {
        for (const StrW& figure : world.figures) {
            CSimFrame frame(GUID{}, nullptr, 0);
            int32_t error = 0;
            SimFrameLoadMVOBJ(&frame, figure, false, false, kFrameTreeApplyAll, &error);
            if (error != 0) {
                state.SkipWithError("a figure did not load");
                return;
            }
        }
    }
}

} // namespace

BENCHMARK(BM_MainsheetPointDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JibStayPointDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrewDesignLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrewFigureReads)->Unit(benchmark::kMillisecond);
