// One physics frame (three substeps of BeginSubstep, AddForces and Integrate) of the rig and crew
// parts of a boat: boom bracket with boom, gennaker pole, running backstay, anchor on the bottom and
// two groups of three crew figures of 20 bones, plus the jib's per-step update. Beside it, in the same
// run, the whole boat's frame with those parts, for scale against the boat's 1 ms budget.
#include "support/ReferenceBoat.h"

#include "phys/Boat/PhysAnchor.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysSpars.h"

#include "SimObj/Parts/CrewFigures.h"
#include "SimObj/Ropes/SimSheet.h"

#include "foundation/core/LibInit.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace refboat;

// Gives the same depth of 0.3 at every height and ignores the points passed in, so the jib's
// template in AddParts needs no measured sail shape.
class RigCrewBenchDepth : public ISailTemplateDepth {
public:
    float GetDepthAtHeight(const CItemArray<SFloat3>&, float) override { return 0.3f; }
};

// Builds the boat and all its parts in the constructor. The skeleton file has to be saved first,
// because AddParts, which runs while ReferenceBoat is being constructed, makes the crew from it.
struct RigCrewBoat {
    RigCrewBoat() {
        // The process id keeps two bench processes running at once out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("korvanel-rigcrew-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "figure.mvobj").string();
        figure = StrW(path.c_str(), int32_t(path.size()), 65001);
        crewtest::SaveFigure(figure, crewtest::SpineSkeleton());
        boat = std::make_unique<ReferenceBoat>(Options{true, false, {0, 0, 0}, [this](CSimBoat* sim) { AddParts(sim); }});
        CPhysBoat* phys = boat->phys.get();
        phys->GennakerPole->SetDimensions(0.04f, 0.04f, 0.02f, 0.02f, 4, 1);
        phys->BoomBracket->Boom->SetDimensions(3.5f, 0.05f, 0.08f, 0.04f, 0.06f, 12, 1);
        CSimAnchor* anchor = boat->sim->anchor;
        anchor->SetPosBoat({1.8f, 0, 0.4f});
        boat->Place(-0.1978f);
        // The transform needs the boat's placed matrix, so this comes after Place. In boat
        // coordinates the bottom point lies 21.8 - 1.8 = 20 ahead of the anchor's position and 0.4
        // + 14.6 = 15 below it, a straight line of 25. The 24.5 given to the rope below is half a
        // unit shorter than that.
        SDouble3 q;
        VecTransform_f3_d4x4_d3({21.8f, 0, -14.6f}, *boat->sim->GetGlobalMatrix(), q);
        anchor->SetBottomPosition(q);
        anchor->SetState(kSimAnchorOnBottom);
        anchor->rope->points[1].len = 24.5f;
        boat->sim->dualBackstay->ResetRopes();
        parts = {phys->BoomBracket, phys->GennakerPole, phys->DualBackstay, phys->Anchor};
        for (int32_t g = 0; g < phys->Crew->Groups.count; ++g)
            for (int32_t m = 0; m < phys->Crew->Groups[g]->Members.count; ++m)
                parts.push_back(phys->Crew->Groups[g]->Members[m]);
        // These frames run before BM_RigCrewFrame counts heap blocks, so what the parts allocate
        // on first use is not charged to the timed frames.
        for (int i = 0; i < 20; ++i)
            boat->Frame();
    }
    ~RigCrewBoat() {
        // Members are destroyed only after this body, so without the reset the folder would be
        // removed while the boat still exists.
        boat.reset();
        std::filesystem::remove_all(folder);
    }

    // Works on the sim passed in, since the member boat is still null while ReferenceBoat's
    // constructor runs.
    void AddParts(CSimBoat* sim) {
        CSimMast* mast = sim->CreateMast(GUID{});
        CSimBoomBracket* bracket = mast->CreateBoomBracket(GUID{}, GUID{});
        bracket->SetRzMax(1.2f);
        bracket->SetRzMin(-1.2f);
        sim->CreateGennakerPole(GUID{})->SetLen(2.5f);
        CSimDualBackstay* backstay = sim->CreateDualBackstay(GUID{});
        backstay->SetSideBoatPos(0, {-1.8f, 0.45f, 0.5f});
        backstay->SetSideBoatPos(1, {-1.8f, -0.45f, 0.5f});
        backstay->AddMastPosition({0, 0, 6});
        backstay->AddMastPosition({0, 0, 8});
        sim->CreateAnchor(GUID{});
        for (int g = 0; g < 2; ++g) {
            CSimCrewMemberGroup* group = sim->crew->CreateGroup();
            for (int m = 0; m < 3; ++m) {
                int32_t error = -1;
                group->CreateCrewMember(m, GUID{}, figure, &error);
            }
        }
        // The outline is a closed triangle that ends on its first point. Its foot of 3 and height
        // of 6 repeat footLength and height, and its corner at -3 is the clew where the sheet
        // starts, so these values must change together.
        jib = sim->CreateJib(GUID{});
        jib->height = 6;
        jib->footLength = 3;
        jib->clew = {-3, 0, 0};
        CItemArray<SFloat3> vertices, outline;
        for (SFloat3 p : {SFloat3{0, 0, 0}, {-3, 0, 0}, {0, 0, 6}, {0, 0, 0}})
            outline.Add(p);
        jib->templateDepth = &depth;
        jib->SetTemplate(vertices, outline);
        jib->SetHoist(0.8f);
        CSimSheet* sheet = sim->CreateForeSheetS(GUID{});
        sheet->AddFixedPoint(jib, jib->clew, 1, -1);
        sheet->AddFixedPoint(sim, {-1, -0.8f, 0.3f}, 4, -1);
        jib->windAngleLagged = 0.4f;
    }

    // The rig and crew parts' substeps, the boat's own left out.
    void PartsFrame() {
        const SSimStep* step = &boat->step;
        for (CSimPhysFrame* p : parts) {
            p->PrepareStepTree();
            p->BeginStepTree(step);
        }
        // Each part finishes its whole substep before the next part begins. Within a part the
        // order matters: forces are added, then summed, and only then integrated.
        for (int k = 0; k < 3; ++k)
            for (CSimPhysFrame* p : parts) {
                p->BeginSubstepTree();
                p->AddForcesTree(step);
                p->SumForces();
                p->Integrate(step);
            }
        jib->Update(step);
    }

    std::filesystem::path folder;
    StrW figure;
    // The jib holds this object's address, so it must live as long as the boat.
    RigCrewBenchDepth depth;
    CSimJib* jib = nullptr;
    std::unique_ptr<ReferenceBoat> boat;
    std::vector<CSimPhysFrame*> parts;
};

void BM_RigCrewFrame(benchmark::State& state) {
    LibStart();
    {
        RigCrewBoat b;
        // Compares live blocks, not allocations: a block taken and given back within the frames
        // leaves the count at 0.
        const int64_t blocks = MemMgrLiveBlocks();
        for (auto _ : state) {
            b.PartsFrame();
            benchmark::ClobberMemory();
        }
        state.counters["heapBlocksAdded"] = double(MemMgrLiveBlocks() - blocks);
        state.counters["bracketRz"] = b.boat->sim->mast->boomBracket->rz.current;
    }
    LibEnd();
}
BENCHMARK(BM_RigCrewFrame)->Unit(benchmark::kMicrosecond);

// Times the boat's own Frame, so its cost includes the hull and everything else that PartsFrame
// leaves out.
void BM_BoatWithRigCrewFrame(benchmark::State& state) {
    LibStart();
    {
        RigCrewBoat b;
        for (auto _ : state) {
            b.boat->Frame();
            benchmark::ClobberMemory();
        }
    }
    LibEnd();
}
BENCHMARK(BM_BoatWithRigCrewFrame)->Unit(benchmark::kMicrosecond);

} // namespace
