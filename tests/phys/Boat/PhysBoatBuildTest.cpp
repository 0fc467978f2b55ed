// The physics tree built from a simulated boat: which objects and records exist, in which order,
// and the sheet trimmers that are only made where their sail is there too.
#include "phys/Boat/PhysBoat.h"

#include "phys/Boat/PhysAnchor.h"
#include "phys/Boat/PhysBoatTrim.h"
#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysCrew.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysHull.h"
#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysPropulsion.h"
#include "phys/Boat/PhysRailTraveler.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpars.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "support/FullReferenceBoat.h"
#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Builds simulated boats with chosen parts and checks the physics tree that the CPhysBoat
// constructor makes from them. An empty boat shows what exists without any parts, and a full boat
// shows the order of the children, the links between rig parts and the simulated parts that each
// trimmer points to. A table of partial boats then shows which combinations of sheets and sails
// are not enough for a trimmer. The parts have to be on the simulated boat before the physics boat
// is constructed, since the tree is read from it then.
class PhysBoatBuildTest : public StartedLibrary {};

TEST_F(PhysBoatBuildTest, EmptyBoatHasNoChildrenButItsCrewAndRudderController) {
    refboat::ControlledManager manager;
    CSimBoat sim(&manager, StrW(), StrW(), nullptr, RECT{});
    CPhysBoat phys(&sim);
    // The crew object exists even here but is not counted among the children, so the list can be
    // empty while Crew is set.
    EXPECT_EQ(phys.children.count, 0);
    EXPECT_EQ(phys.Hulls.count, 0);
    EXPECT_EQ(phys.MainSheetTrim, nullptr);
    EXPECT_EQ(phys.ForeSheetTrim, nullptr);
    EXPECT_EQ(phys.GennakerSheetTrim, nullptr);
    EXPECT_EQ(phys.SpinnakerSheetTrim, nullptr);
    ASSERT_NE(phys.Crew, nullptr);
    EXPECT_EQ(phys.Crew->Groups.count, 0);
    ASSERT_NE(phys.RudderController, nullptr);
    EXPECT_EQ(phys.RudderController->minimum, 0.0f);
    EXPECT_EQ(phys.RudderController->maximum, 1.0f);
    EXPECT_EQ(phys.RudderController->current, 0.5f) << "centred by the inversion update";
    EXPECT_FALSE(phys.RudderController->inverted);
}

TEST_F(PhysBoatBuildTest, HullsComeFirstInListOrderThenTheRigInTableOrder) {
    refboat::FullBoat full({true, true});
    CPhysBoat* phys = full.Phys();
    CSimBoat* sim = full.Sim();
    // The comparison below is exact, so a change in the order of creation fails it, as does a
    // child added or lost. The boom bracket, boom, mainsail and spinnaker pole are left out
    // because they are not direct children of the boat.
    const std::vector<CSimFrame*> expected = {
        sim->hulls[0], sim->rail, sim->mast, sim->dualBackstay, sim->traveler, sim->simpleScrewUnit, sim->jib,
        sim->selfTackingJibCar, sim->mainSheet, sim->foreSheetP, sim->foreSheetS, sim->selfTackingJibSheet,
        sim->gennaker, sim->gennakerPole, sim->gennakerSheetP, sim->gennakerSheetS, sim->spinnakerSheetP,
        sim->spinnakerSheetS, sim->anchor};
    std::vector<CSimFrame*> driven;
    // Crew members are children of the boat too. They are skipped here, so that the list compared
    // holds just the hull, rig and propulsion parts.
    for (int32_t i = 0; i < phys->children.count; ++i)
        if (phys->children[i]->drivenFrame != sim->crew->groups[0]->members[0] &&
            dynamic_cast<CPhysCrewMember*>(phys->children[i]) == nullptr)
            driven.push_back(phys->children[i]->drivenFrame);
    EXPECT_EQ(driven, expected);
    EXPECT_EQ(phys->Rail->drivenFrame, sim->rail);
    EXPECT_EQ(phys->Mast->SpinnakerPole, phys->SpinnakerPole);
    ASSERT_NE(phys->BoomBracket, nullptr);
    EXPECT_EQ(phys->BoomBracket->Parent, phys->Mast) << "the bracket hangs on the mast's physics";
    EXPECT_NE(phys->BoomBracket->Boom, nullptr);
    // The cast checks the concrete class, which a test for null would not: the bracket must have
    // made a mainsail and not some other sail.
    EXPECT_NE(dynamic_cast<CPhysMainsail*>(phys->BoomBracket->Mainsail), nullptr);
    EXPECT_NE(phys->SpinnakerPole->Spinnaker, nullptr);
    ASSERT_EQ(phys->Crew->Groups.count, 2);
    EXPECT_EQ(phys->Crew->Groups[0]->Members.count, 3);
    ASSERT_NE(phys->Crew->Groups[0]->Trim, nullptr);
    // The trim record of a group counts the group's members: three in the first group, one in the
    // second.
    EXPECT_EQ(phys->Crew->Groups[0]->Trim->Count, 3);
    EXPECT_EQ(phys->Crew->Groups[1]->Trim->Count, 1);

    // Every trimmer starts off, at rest, with its maximum rates.
    ASSERT_NE(phys->MainSheetTrim, nullptr);
    EXPECT_FALSE(phys->MainSheetTrim->Active);
    EXPECT_EQ(phys->MainSheetTrim->HaulRateMax, 0.75f);
    // Trimmers also point straight at simulated parts. These must be the very objects of this
    // boat, so the pointers themselves are compared.
    EXPECT_EQ(phys->MainSheetTrim->SimBracket, sim->mast->boomBracket);
    EXPECT_EQ(phys->MainSheetTrim->SimMainsail, sim->mast->boomBracket->mainsail);
    ASSERT_NE(phys->ForeSheetTrim, nullptr);
    EXPECT_EQ(phys->ForeSheetTrim->SelfTackingSheet, phys->SelfTackingJibSheet);
    EXPECT_EQ(phys->ForeSheetTrim->SimJib, sim->jib);
    ASSERT_NE(phys->GennakerSheetTrim, nullptr);
    EXPECT_EQ(phys->GennakerSheetTrim->SimGennaker, sim->gennaker);
    ASSERT_NE(phys->SpinnakerSheetTrim, nullptr);
    EXPECT_EQ(phys->SpinnakerSheetTrim->Pole, phys->SpinnakerPole);
    EXPECT_EQ(phys->SpinnakerSheetTrim->SimSpinnaker, sim->mast->spinnakerPole->spinnaker);
    EXPECT_EQ(phys->SpinnakerSheetTrim->SimPole, sim->mast->spinnakerPole);
}

// Each row leaves out something a trimmer needs, except the self-tacking sheet with a jib, where
// one sheet is enough. The other trimmers are seen to exist in the full boat above, so here their
// columns stay false.
TEST_F(PhysBoatBuildTest, TrimmersNeedBothSheetsAndTheirSail) {
    struct Case {
        const char* what;
        std::function<void(CSimBoat*)> parts;
        bool main, fore, gennaker, spinnaker;
    } cases[] = {
        {"lone port fore sheet", [](CSimBoat* s) { s->CreateJib(GUID{}), s->CreateForeSheetP(GUID{}); }, false, false,
         false, false},
        {"self-tacking sheet with a jib",
         [](CSimBoat* s) { s->CreateJib(GUID{}), s->CreateSelfTackingJibSheet(GUID{}); }, false, true, false, false},
        {"fore sheets without a jib",
         [](CSimBoat* s) { s->CreateForeSheetP(GUID{}), s->CreateForeSheetS(GUID{}); }, false, false, false, false},
        {"port gennaker sheet only",
         [](CSimBoat* s) { s->CreateGennaker(GUID{}), s->CreateGennakerSheetP(GUID{}); }, false, false, false, false},
        {"gennaker sheets without a gennaker",
         [](CSimBoat* s) { s->CreateGennakerSheetP(GUID{}), s->CreateGennakerSheetS(GUID{}); }, false, false, false,
         false},
        {"starboard spinnaker sheet only",
         [](CSimBoat* s) {
             // The mast and pole are there, so the absent port sheet is reason enough for having
             // no trimmer.
             s->CreateMast(GUID{})->CreateSpinnakerPole(GUID{}, GUID{});
             s->CreateSpinnakerSheetS(GUID{});
         },
         false, false, false, false},
        {"spinnaker sheets without a mast",
         [](CSimBoat* s) { s->CreateSpinnakerSheetP(GUID{}), s->CreateSpinnakerSheetS(GUID{}); }, false, false, false,
         false},
        {"main sheet without a mast", [](CSimBoat* s) { s->CreateMainSheet(GUID{}); }, false, false, false, false},
        {"main sheet and a bracket without a mainsail",
         [](CSimBoat* s) {
             // A bracket alone does not do: the main sheet trimmer keeps a pointer to the
             // mainsail, and this bracket has none.
             s->CreateMast(GUID{})->CreateBoomBracket(GUID{}, GUID{});
             s->CreateMainSheet(GUID{});
         },
         false, false, false, false},
    };
    // A new boat is built for every row, so no part carries over. All four trimmers are checked
    // each time, which also catches one made for the wrong sail.
    for (const Case& c : cases) {
        refboat::ReferenceBoat boat(refboat::Options{false, false, {0, 0, 0}, c.parts});
        const CPhysBoat* phys = boat.phys.get();
        EXPECT_EQ(phys->MainSheetTrim != nullptr, c.main) << c.what;
        EXPECT_EQ(phys->ForeSheetTrim != nullptr, c.fore) << c.what;
        EXPECT_EQ(phys->GennakerSheetTrim != nullptr, c.gennaker) << c.what;
        EXPECT_EQ(phys->SpinnakerSheetTrim != nullptr, c.spinnaker) << c.what;
    }
}

} // namespace
