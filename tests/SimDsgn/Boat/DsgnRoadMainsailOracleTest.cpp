// The road boat with its mainsail alone, sailed as a host sails it: the sail hoisted through the
// running boat's sail (ISimSail::SetHoist), the boom freed from the build's hold (IPhysBoat::ReleaseBoom)
// and the main sheet eased through its control. The boom then stands to leeward, the sail draws with
// its flow attached, and the boat sails faster than with the boom held amidships, where the sail
// stalls.
#include "SimDsgn/Boat/DsgnRoadRun.h"

#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"

#include "korvanel/Physics.hpp"
#include "korvanel/SimObj.hpp"

#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace roadrun;

constexpr uint32_t kNoSwayNoYaw = 0x1D;
constexpr int kMainsailSeconds = 60;
// The wind across the boat heading north: the air moves east.
constexpr SWindSetting kAbeam = {8.0f, float(kRoadPi / 2), {}};

// What a sailor sees at the end of a run.
struct MainsailEnd {
    double speed = 0;       // m/s ahead
    float hoisted = 0;      // the sail's hoisted fraction
    float area = 0;         // m^2 of cloth standing
    double boomLee = 0;     // m: the boom end's offset across the boat towards the side the wind blows to
    int drawingBands = 0;   // bands whose flow is attached on both sides (telltales streaming), of 5
    int stalledBands = 0;   // bands whose flow has broken away (the flat-plate range and beyond)
};

MainsailEnd SailOnTheMainsail(TempFolder& folder, bool freed) {
    RoadRun run(folder, kAbeam);
    CDsgnBoat* design = run.boat.get();
    design->DeleteForesheetP();
    design->DeleteForesheetS();
    design->DeleteJib();
    design->DeleteJibStay();
    // A sail stands square to the wind as a flat plate, which pushes along the wind and lifts little.
    design->GetMast()->GetBoomBracket()->GetMainsail()->SetCl90(0.1f);
    run.Build(folder);
    design->SetSimLockMask(kNoSwayNoYaw);

    IPhysBoat* physics = design->GetSimPhysics();
    physics->GetSimBoat()->GetMainsail()->SetHoist(1);
    auto* mainsail = static_cast<CPhysMainsail*>(design->PhysBoat()->BoomBracket->Mainsail);
    if (!freed) {
        run.Run(kMainsailSeconds * 50);
    } else {
        physics->ReleaseBoom();
        // Trimmed as a sailor trims: the sheet eased through its control, a little at a time, while
        // the foot's leeward telltale does not stream.
        physics->SetSheetHaulMode(kPhysControlMainSheet, 1);
        IController* sheet = physics->GetControl(kPhysControlMainSheet, 0);
        EXPECT_NE(sheet, nullptr);
        for (int second = 0; second < 2 * kMainsailSeconds; ++second) {
            run.Run(25);
            const float* t = mainsail->Segments[0]->TelltaleValues;
            if (sheet && (t[2] < 1 || t[3] < 1)) {
                sheet->SetInput(0.1f); // m/s of rope out
                sheet->Update(0.5f, false);
            }
        }
    }

    CPhysBoat* phys = design->PhysBoat();
    CSimMainsail* sail = mainsail->SimMainsail;
    MainsailEnd end;
    end.speed = phys->Velocity.x;
    end.hoisted = sail->hoisted;
    end.area = sail->area;
    CSimBoat* sim = design->RuntimeSimBoat();
    SFloat3 windGlobal, wind;
    run.holder.scene->GetHorizontalWindAt(sim->GetGlobalPosition(), &windGlobal);
    VecRotate_f3_d4x4(windGlobal, *sim->GetGlobalMatrixInv(), wind);
    SDouble3 boomEndGlobal, boomEnd;
    VecTransform_f3_d4x4_d3({-roadboat::kBoomLength, 0, 0}, *sim->mast->boomBracket->boom->GetGlobalMatrix(),
                            boomEndGlobal);
    VecTransform_d3_d4x4(boomEndGlobal, *sim->GetGlobalMatrixInv(), boomEnd);
    end.boomLee = wind.y > 0 ? boomEnd.y : -boomEnd.y;
    for (CPhysSailSegment* band : mainsail->Segments) {
        // The telltales' steadiness (t3, t4): 1 while the flow is attached, falling through the stall.
        const float* t = band->TelltaleValues;
        if (band->LiftPerDensity != 0 && t[2] == 1 && t[3] == 1)
            ++end.drawingBands;
        else if (t[2] < 1 || t[3] < 1)
            ++end.stalledBands;
    }
    return end;
}

class DsgnRoadMainsailOracle : public StartedLibrary {
protected:
    TempFolder folder;
};

// What a host reaches on the running boat is what its physics applies: the hoist set on the sail, the
// mainsail trim, the controls and the boom's limits.
TEST_F(DsgnRoadMainsailOracle, TheHostsHoistTrimControlsAndBoomReachTheRunningPhysics) {
    RoadRun run(folder, kAbeam);
    run.Build(folder);
    CDsgnBoat* design = run.boat.get();
    IPhysBoat* physics = design->GetSimPhysics();
    CPhysBoat* phys = design->PhysBoat();
    auto* mainsail = static_cast<CPhysMainsail*>(phys->BoomBracket->Mainsail);
    ISimBoat* boat = physics->GetSimBoat();

    // The sail set on the running boat stays set: the trim applied each step takes it.
    boat->GetMainsail()->SetHoist(1);
    boat->GetJibSail()->SetHoist(0.5f);
    run.Run(10);
    EXPECT_EQ(mainsail->SimMainsail->hoisted, 1.0f);
    EXPECT_EQ(mainsail->Hoist, 1.0f);
    EXPECT_EQ(phys->Jib->SimJib->hoisted, 0.5f);
    EXPECT_TRUE(phys->Jib->blockMask & kBlockMomentZ) << "a hoisted jib turns about its stay";
    EXPECT_EQ(static_cast<void*>(boat->GetMainsailTuner()), static_cast<void*>(phys->MainsailTuner));
    EXPECT_EQ(boat->GetMainsailTuner()->GetHoist(), 1.0f);

    // The controls are the physics' own: lowering through the hoist control (inverted: a positive
    // input lowers) reefs the sail at the next step.
    IController* hoist = physics->GetControl(kPhysControlMainsailHoist, 0);
    ASSERT_NE(hoist, nullptr);
    EXPECT_EQ(physics->GetControl(kPhysControlMainsailHoist, 1), nullptr);
    EXPECT_EQ(physics->GetControl(kPhysControlGennakerHoist, 0), nullptr) << "the boat has no gennaker";
    EXPECT_EQ(physics->GetControl(-1, 0), nullptr);
    hoist->SetInput(1);
    hoist->Update(0.25f, false);
    run.Run(1);
    EXPECT_FLOAT_EQ(mainsail->SimMainsail->hoisted, 0.75f);
    IControllerManager* controllers = run.holder.manager->GetControllerManager();
    bool listed = false;
    for (int32_t i = 0; i < controllers->GetCount(); ++i)
        listed |= controllers->GetController(i) == hoist;
    EXPECT_TRUE(listed);
    EXPECT_EQ(controllers->GetController(controllers->GetCount()), nullptr);

    // The build holds the boom amidships; the release gives it back the design's limits.
    const CSimBoomBracket* bracket = phys->BoomBracket->SimBracket;
    EXPECT_EQ(bracket->rz.min, 0.0f);
    EXPECT_EQ(bracket->rz.max, 0.0f);
    physics->ReleaseBoom();
    EXPECT_EQ(bracket->rz.min, -1.3f);
    EXPECT_EQ(bracket->rz.max, 1.3f);

    EXPECT_EQ(physics->GetSheetHaulMode(kPhysControlMainSheet), 0);
    physics->SetSheetHaulMode(kPhysControlMainSheet, 1);
    EXPECT_EQ(physics->GetSheetHaulMode(kPhysControlMainSheet), 1);
    EXPECT_EQ(physics->GetSheetHaulMode(kPhysControlGennakerSheetPort), -1);

    // Freed in the wind abeam and hauled in, the main pulls on its sheet: the host reads the pull
    // where the sheet is hauled.
    IController* hauling = physics->GetControl(kPhysControlMainSheet, 0);
    ASSERT_NE(hauling, nullptr);
    hauling->SetInput(-1);
    hauling->Update(3, false);
    run.Run(100);
    const CPhysSheet* sheet = phys->Mainsheet;
    const float pull = physics->GetSheetTension(kPhysControlMainSheet);
    EXPECT_GT(pull, 10.0f) << "N";
    EXPECT_EQ(pull, std::max(sheet->Links[sheet->HandPoint()].Tension, 0.0f));
    EXPECT_TRUE(std::isnan(physics->GetSheetTension(kPhysControlGennakerSheetPort))) << "a sheet the boat lacks";
    EXPECT_TRUE(std::isnan(physics->GetSheetTension(-1)));
}

// Measured (Release): freed and trimmed, 1.63 m/s with the boom end 2.22 m to leeward (some 62
// degrees) and all five bands drawing; held amidships, 0.52 m/s with all five in the flat-plate range.
TEST_F(DsgnRoadMainsailOracle, FreedAndTrimmedTheMainsailDrawsAndSailsFasterThanHeldAmidships) {
    ROAD_RELEASE_ONLY();
    const MainsailEnd freed = SailOnTheMainsail(folder, true);
    TempFolder other;
    const MainsailEnd held = SailOnTheMainsail(other, false);
    RecordProperty("freedSpeed", std::to_string(freed.speed));
    RecordProperty("freedBoomLee", std::to_string(freed.boomLee));
    RecordProperty("heldSpeed", std::to_string(held.speed));

    for (const MainsailEnd* end : {&freed, &held}) {
        EXPECT_EQ(end->hoisted, 1.0f) << "the host's hoist stays";
        EXPECT_GT(end->area, 5.0f);
    }
    EXPECT_GT(freed.boomLee, 0.5) << "the boom stands out to leeward";
    EXPECT_LT(std::fabs(held.boomLee), 0.1) << "the build holds the boom amidships";
    EXPECT_GE(freed.drawingBands, 3) << "the trimmed sail draws";
    EXPECT_GE(held.stalledBands, 3) << "amidships the sail stalls";
    EXPECT_GT(freed.speed, 1.5 * held.speed);
    EXPECT_GT(freed.speed, 0.8);
}

} // namespace
