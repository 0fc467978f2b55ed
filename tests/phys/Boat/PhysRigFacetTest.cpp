// What hosts reach of the rig and crew through the boat physics' interface, and the answers of a boat
// without those parts.
#include "phys/Boat/PhysBackstay.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/RigFixture.h"

#include "SimObj/Parts/CrewFixture.h"
#include "support/StartedLibrary.h"

#include "korvanel/Physics.hpp"

#include <gtest/gtest.h>

namespace {

using namespace rigtest;

// Drives the backstays and the crew through the IPhysBoat pointer that GetInterface returns, then
// checks the outcome by the same interface and, where it has no getter, in the physics and sim
// objects behind it. One test builds a boat with a backstay, a dual backstay and one crew group.
// The other takes a plain reference boat, whose setters must change nothing and whose getters must
// give fixed answers: 0 for amounts and counts, -1 for a side's state.
class PhysRigFacetTest : public StartedLibrary {};

TEST_F(PhysRigFacetTest, HostsTrimTheBackstaysAndMoveTheCrew) {
    TempFolder folder;
    BracketRigBoat rig([&](CSimBoat* sim) {
        sim->CreateBackstay(GUID{});
        CSimDualBackstay* b = sim->CreateDualBackstay(GUID{});
        b->SetSideBoatPos(0, {-3.0f, 0.6f, 0});
        b->SetSideBoatPos(1, {-3.0f, -0.6f, 0});
        b->AddMastPosition({0, 0, 7});
        int32_t error = -1;
        sim->crew->CreateGroup()->CreateCrewMember(0, GUID{}, crewtest::WriteFigure(folder, "f.mvobj",
                                                                                    crewtest::SpineSkeleton()),
                                                   &error);
    });
    IPhysBoat* host = rig.phys->GetInterface();
    host->SetBackstay(0.6f);
    EXPECT_EQ(host->GetBackstay(), 0.6f);
    // Values above 1 are clamped, so 3.0 reads back as exactly 1.0.
    host->SetBackstay(3.0f);
    EXPECT_EQ(host->GetBackstay(), 1.0f);

    EXPECT_EQ(host->GetBackstaySideState(0), kBackstayReleased);
    host->SetBackstaySideUp(0, true);
    EXPECT_EQ(host->GetBackstaySideState(0), kBackstaySettingUp);
    rig.boat.sim->dualBackstay->SetSideState(&rig.boat.sim->dualBackstay->sideP, kBackstaySetUp);
    // A negative trim raises the value: -0.4 on side 0 reads back as +0.4, and side 1 stays at 0.
    host->TrimBackstaySide(0, -0.4f);
    EXPECT_FLOAT_EQ(host->GetBackstaySideValue(0), 0.4f);
    EXPECT_EQ(host->GetBackstaySideValue(1), 0.0f);
    EXPECT_EQ(host->GetBackstaySideState(2), -1);

    ASSERT_EQ(host->GetCrewGroupCount(), 1);
    CPhysCrewMemberGroup* group = rig.phys->Crew->Groups[0];
    CSimCrewMember* member = group->Members[0]->SimMember;
    host->MoveCrewGroup(0, 0.25f, 0.3f);
    EXPECT_EQ(group->SideInput, 0.25f);
    EXPECT_FLOAT_EQ(member->XRel, 0.3f);
    EXPECT_EQ(host->GetCrewGroupPosition(0), group->GroupPos);
    // Indexes past the last group and below zero must both be harmless: the move is ignored and
    // the position reads 0.
    host->MoveCrewGroup(5, 1, 1);
    EXPECT_EQ(host->GetCrewGroupPosition(-1), 0.0f);
}

TEST_F(PhysRigFacetTest, ABoatWithoutThosePartsAnswersItsNoDataValues) {
    refboat::ReferenceBoat boat;
    IPhysBoat* host = boat.phys->GetInterface();
    host->SetBackstay(0.5f);
    EXPECT_EQ(host->GetBackstay(), 0.0f);
    host->SetBackstaySideUp(0, true);
    host->TrimBackstaySide(1, 0.5f);
    EXPECT_EQ(host->GetBackstaySideState(0), -1);
    EXPECT_EQ(host->GetBackstaySideValue(1), 0.0f);
    EXPECT_EQ(host->GetCrewGroupCount(), 0);
    EXPECT_EQ(host->GetCrewGroupPosition(0), 0.0f);
}

} // namespace
