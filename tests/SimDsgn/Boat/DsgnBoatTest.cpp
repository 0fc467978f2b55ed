// The boat design: a new boat's values, the part operations of every kind with their simulated twins,
// the setters and the modified flag, and the self-tacking jib car's simulated car.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/DsgnTestSupport.h"

#include "SimObj/Parts/CrewFigures.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/Exception.h"

#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Checks a design boat against the simulated boat it owns: what is created, changed or deleted on
// the design side must show in the tree reached through SimBoat(). The single parts share one test
// body, driven by a table of function pointers, while hulls, ropes, mass properties and the
// self-tacking jib car have tests of their own. A new boat starts out modified, so a test that
// watches the flag clears it with SetModified(false) right before the call it examines.
class DsgnBoatTest : public StartedLibrary {
protected:
    std::unique_ptr<CDsgnBoat> NewBoat() { return std::unique_ptr<CDsgnBoat>(new CDsgnBoat(nullptr, StrW())); }
};

TEST_F(DsgnBoatTest, ANewBoatHasItsDefaultsACrewAndNothingElse) {
    auto boat = NewBoat();
    EXPECT_EQ(boat->GetShipType(), 1);
    EXPECT_EQ(boat->GetProductID(), 29u);
    EXPECT_EQ(*boat->GetBoatVersion(), 0x01000000u);
    EXPECT_FLOAT_EQ(boat->GetCtrlRudderSensDsgn(), 0.7f);
    EXPECT_FLOAT_EQ(boat->GetRightMomentFactor(), 1.0f);
    EXPECT_FLOAT_EQ(boat->GetSpareFactor(), 1.0f);
    EXPECT_EQ(boat->GetRaceClass(), 0);
    EXPECT_TRUE(GUIDEquals(*boat->GetBoatGUID(), kGUIDNull));
    // The boat GUID and the frame's own GUID are separate values: the first starts null, the
    // second is already set by the constructor.
    EXPECT_FALSE(GUIDEquals(*boat->CDsgnFrame::GetGUID(), kGUIDNull));
    EXPECT_TRUE(boat->IsModified());
    ASSERT_NE(boat->GetCrew(), nullptr);
    EXPECT_TRUE(boat->GetCrew()->GetName()->EqualsChars(u"Crew"));
    // The single child is the crew, which is the base for the child counts in the later tests.
    EXPECT_EQ(boat->GetChildCount(), 1);
    EXPECT_FALSE(boat->HasParts());
    EXPECT_EQ(boat->GetSimFrame(), boat->SimBoat());
    EXPECT_TRUE(boat->SimBoat()->designPreview);
    EXPECT_EQ(boat->GetHullCount() + boat->GetRopeCount(), 0);
    EXPECT_EQ(boat->GetHull(0), nullptr);
}

// One row per kind of single part. The twin function reads the simulated boat's member directly,
// so the link is checked from that side as well as through the part's GetSimFrame().
struct SDsgnPartKind {
    const char* name;
    IDsgnFrame* (*create)(CDsgnBoat& boat, const GUID* guid);
    IDsgnFrame* (*get)(CDsgnBoat& boat);
    void (*remove)(CDsgnBoat& boat);
    CSimFrame* (*twin)(CSimBoat& boat);
};

// Takes four arguments because the part list passes four for each entry. Name is pasted into the
// Create, Get and Delete calls, and the trailing comma lets the expanded list stand as array
// initialisers.
#define DSGN_TEST_KIND(Name, Class, SimName, simMember)                                            \
    SDsgnPartKind{#Name, [](CDsgnBoat& b, const GUID* g) -> IDsgnFrame* { return b.Create##Name(g); },  \
              [](CDsgnBoat& b) -> IDsgnFrame* { return b.Get##Name(); },                             \
              [](CDsgnBoat& b) { b.Delete##Name(); },                                                \
              [](CSimBoat& s) -> CSimFrame* { return s.simMember; }},
const SDsgnPartKind kDsgnPartKinds[] = {DSGN_BOAT_SINGLE_PARTS(DSGN_TEST_KIND)};
#undef DSGN_TEST_KIND

// A kind in the list must have its simulated twin as soon as it is created. The self-tacking jib
// car gets its twin only from a file name, so it would fail here and has its own test below.
TEST_F(DsgnBoatTest, EveryKindIsMadeWithItsTwinRefusedTwiceAndDeletedWithIt) {
    const GUID given = {0x11223344, 5, 0x4006, {0x87, 8, 9, 10, 11, 12, 13, 14}};
    for (const SDsgnPartKind& kind : kDsgnPartKinds) {
        SCOPED_TRACE(kind.name);
        // A fresh boat for each kind keeps the child counts independent of the kinds tested
        // before.
        auto boat = NewBoat();
        IDsgnFrame* part = kind.create(*boat, &given);
        ASSERT_NE(part, nullptr);
        CSimFrame* twin = kind.twin(*boat->SimBoat());
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(part->GetSimFrame(), twin);
        EXPECT_EQ(part->GetParent(), boat.get());
        EXPECT_TRUE(GUIDEquals(*part->GetGUID(), given));
        EXPECT_TRUE(GUIDEquals(twin->guid, given));
        // A second part of the kind is refused: no orphaned twin in either tree.
        const int32_t children = boat->GetChildCount(), simChildren = boat->SimBoat()->GetChildCount();
        // No GUID is passed this time, so the refusal comes from the kind being taken and not from
        // a repeated GUID.
        EXPECT_EQ(kind.create(*boat, nullptr), nullptr);
        EXPECT_EQ(kind.get(*boat), part);
        EXPECT_EQ(kind.twin(*boat->SimBoat()), twin);
        EXPECT_EQ(boat->GetChildCount(), children);
        EXPECT_EQ(boat->SimBoat()->GetChildCount(), simChildren);
        boat->SetModified(false);
        kind.remove(*boat);
        EXPECT_EQ(kind.get(*boat), nullptr);
        EXPECT_EQ(kind.twin(*boat->SimBoat()), nullptr);
        EXPECT_EQ(boat->GetChildCount(), 1);
        // simChildren was counted while the twin existed, so deleting the part must take away
        // exactly one simulated child.
        EXPECT_EQ(boat->SimBoat()->GetChildCount(), simChildren - 1);
        EXPECT_TRUE(boat->IsModified());
        boat->SetModified(false);
        kind.remove(*boat);
        EXPECT_FALSE(boat->IsModified()) << "deleting a missing part changes nothing";
    }
}

// Unlike the single parts, hulls can be added repeatedly; a null GUID gives each one a GUID of its
// own, which its twin shares.
TEST_F(DsgnBoatTest, HullsAndRopesAreListsWithTheirTwins) {
    auto boat = NewBoat();
    CDsgnHull* first = boat->AddHull(nullptr);
    CDsgnHull* second = boat->AddHull(nullptr);
    boat->AddRope(nullptr);
    ASSERT_EQ(boat->GetHullCount(), 2);
    EXPECT_FALSE(GUIDEquals(*first->GetGUID(), *second->GetGUID()));
    EXPECT_TRUE(GUIDEquals(static_cast<CSimFrame*>(first->GetSimFrame())->guid, *first->GetGUID()));
    boat->RemoveHull(first);
    ASSERT_EQ(boat->GetHullCount(), 1);
    // Removing the first hull moves the second to index 0 in the design list and in the simulated
    // list, so both keep the same order.
    EXPECT_EQ(boat->GetHull(0), second);
    EXPECT_EQ(boat->SimBoat()->hulls.count, 1);
    EXPECT_EQ(boat->SimBoat()->hulls.items[0], second->GetSimFrame());
    boat->RemoveRope(boat->GetRope(0));
    EXPECT_EQ(boat->GetRopeCount(), 0);
    EXPECT_EQ(boat->SimBoat()->ropes.count, 0);
    // What remains is the crew and the second hull.
    EXPECT_EQ(boat->GetChildCount(), 2);
}

// The product ID changes from 29 to 31 without touching the flag, whereas setting the race class
// to the 0 it already has marks the boat modified.
TEST_F(DsgnBoatTest, SettersMarkModifiedAlsoForTheSameValueExceptTheProductID) {
    auto boat = NewBoat();
    boat->SetModified(false);
    boat->SetProductID(31);
    EXPECT_FALSE(boat->IsModified());
    EXPECT_EQ(boat->GetProductID(), 31u);
    boat->SetRaceClass(0);
    EXPECT_TRUE(boat->IsModified());
    const GUID boatGuid = {7, 7, 0x4007, {0x80}};
    boat->SetBoatGUID(&boatGuid);
    boat->SetBoatVersion(0x02010000);
    // Both values are read from the simulated boat, which shows that the setters write through to
    // it.
    EXPECT_TRUE(GUIDEquals(boat->SimBoat()->boatGuid, boatGuid));
    EXPECT_EQ(boat->SimBoat()->boatVersion, 0x02010000u);
}

// Three outcomes are told apart: usable values give eight point masses, NaN changes nothing at
// all, and finite values that cannot be realised are stored but leave no point masses.
TEST_F(DsgnBoatTest, RefusedMassPropertiesAreStoredAndLeaveNoPointMasses) {
    auto boat = NewBoat();
    const SFloat3 centre = {1, 0, 0.5f};
    // These moments satisfy the triangle inequality: the two smaller ones add up to 300, above the
    // largest, 250.
    const SFloat3 good = {100, 200, 250};
    boat->SetMassProperties(500, &centre, &good);
    EXPECT_EQ(boat->GetMassRecord()->GetPointMassCount(), 8);
    // NaN is no value: the boat keeps the mass it has.
    const SFloat3 nan = {NAN, 1, 1};
    boat->SetModified(false);
    boat->SetMassProperties(500, &centre, &nan);
    // NaN is tried once in the moments and once in the mass, since either alone must stop the
    // whole call.
    boat->SetMassProperties(NAN, &centre, &good);
    EXPECT_EQ(boat->GetMassRecord()->GetPointMassCount(), 8);
    EXPECT_EQ(boat->GetInertia()->x, good.x);
    EXPECT_FALSE(boat->IsModified());
    // Moments that break the triangle inequality and a tiny mass are refused.
    const SFloat3 lopsided = {1, 1, 100};
    // The second pair reuses the moments accepted above, so only its mass can be the cause of the
    // refusal.
    const std::pair<float, SFloat3> refused[] = {{500, lopsided}, {1e-9f, good}};
    for (const auto& [mass, moments] : refused) {
        boat->SetModified(false);
        boat->SetMassProperties(mass, &centre, &moments);
        EXPECT_EQ(boat->GetMassRecord()->GetPointMassCount(), 0);
        EXPECT_EQ(boat->GetMass(), mass);
        EXPECT_EQ(boat->GetInertia()->z, moments.z);
        EXPECT_TRUE(boat->IsModified());
    }
}

// Follows the car through its states: created without a twin, given one by a file name, untouched
// by the same name, and stripped of it by an empty name or by deletion.
TEST_F(DsgnBoatTest, TheCarBuildsItsSimulatedCarFromItsFileNameOnce) {
    auto boat = NewBoat();
    CDsgnSelfTackingJibCar* car = boat->CreateSelfTackingJibCar(nullptr);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetSimFrame(), nullptr);
    EXPECT_EQ(boat->SimBoat()->selfTackingJibCar, nullptr);
    // Set while no simulated car exists; the value has to be kept and handed over when the file
    // name builds one.
    car->SetMaxJibRz(0.25f);
    TempFolder folder;
    const StrW file = folder.W("car.mvmesh");
    ASSERT_EQ(crewtest::SaveFigure(file, crewtest::SpineSkeleton(), u"Car"), 0); // the car's frame tree
    // Starting from -1 shows that the call itself writes the 0.
    int32_t error = -1;
    car->SetFileName(&file, &error);
    EXPECT_EQ(error, 0);
    CSimSelfTackingJibCar* simCar = boat->SimBoat()->selfTackingJibCar;
    ASSERT_NE(simCar, nullptr);
    EXPECT_EQ(car->GetSimFrame(), simCar);
    EXPECT_EQ(simCar->jibAngleMax, 0.25f);
    EXPECT_TRUE(GUIDEquals(simCar->guid, *car->GetGUID()));
    boat->SetModified(false);
    error = -1;
    car->SetFileName(&file, &error);
    EXPECT_EQ(error, 0) << "the error is set to 0 first";
    EXPECT_EQ(boat->SimBoat()->selfTackingJibCar, simCar) << "the same name builds nothing";
    EXPECT_FALSE(boat->IsModified());
    // An empty name removes the simulated car and marks the boat modified, but the design car
    // stays and can be given a file again.
    const StrW empty;
    car->SetFileName(&empty, &error);
    EXPECT_EQ(boat->SimBoat()->selfTackingJibCar, nullptr);
    EXPECT_EQ(car->GetSimFrame(), nullptr);
    EXPECT_TRUE(boat->IsModified());
    // Builds the simulated car again, so that the deletion below has a twin to take away.
    car->SetFileName(&file, &error);
    boat->DeleteSelfTackingJibCar();
    EXPECT_EQ(boat->GetSelfTackingJibCar(), nullptr);
    EXPECT_EQ(boat->SimBoat()->selfTackingJibCar, nullptr);
}

// The texture is loaded during construction, so the failure surfaces as an exception from the
// constructor. The catch block searches for the message as a substring, which allows other text
// around it.
TEST_F(DsgnBoatTest, AFlagTextureThatCannotBeLoadedThrowsTheFlagMessage) {
    try {
        CDsgnBoat boat(nullptr, StrW(u"/nonexistent/flag.tga"));
        FAIL() << "no exception";
    } catch (const CException& exception) {
        const std::u16string text(exception.GetMessage());
        EXPECT_NE(text.find(u"Flag texture does not exists."), std::u16string::npos);
    }
}

} // namespace
