// The boat frame: its factories and parts, the rail that can be taken away, the extents, the motion
// record that steers the vortex, and the interface hosts see.
#include "SimObj/SimBoat.h"

#include "Sim/Phys/SimWindShadow.h"
#include "Sim/Scene/SceneSupport.h"

#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Exercises the boat without a device, mostly through parts made by its factories. A factory
// creates a part, hangs it in the boat's child list and stores it in a member or list, and the
// tests check these places against each other and against the host interface. Further tests cover
// a failed allocation, extents, spar geometry and angle limits. The last one needs a scene,
// because the wind shadow exists only between Start and Stop. The fixed GUID shows which part an
// identifier reaches.
const GUID kPart = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

class SimBoatTest : public StartedLibrary {};

TEST_F(SimBoatTest, FactoriesAttachTheirPartsAndAReplacedPartStaysAChild) {
    CSimBoat boat(nullptr, StrW(u"NED"), StrW(u"059"), nullptr, RECT{});
    EXPECT_EQ(boat.shipType, 1);
    EXPECT_EQ(boat.boatVersion, 0x01000000u);
    EXPECT_FALSE(boat.windShadowEnabled);
    ASSERT_NE(boat.crew, nullptr);
    EXPECT_NE(boat.crew->CreateGroup(), nullptr);
    CSimMast* mast = boat.CreateMast(kPart);
    ASSERT_NE(mast, nullptr);
    EXPECT_EQ(mast->boat, &boat);
    EXPECT_TRUE(GUIDEquals(mast->guid, kPart));
    EXPECT_EQ(mast->GetParent(), &boat);
    CSimJib* jib = boat.CreateJib(GUID{});
    EXPECT_EQ(jib->boat, &boat);
    CSimSheet* sheet = boat.CreateMainSheet(GUID{});
    EXPECT_EQ(boat.mainSheet, sheet);
    CSimSheet* second = boat.CreateMainSheet(GUID{});
    EXPECT_EQ(boat.mainSheet, second);
    // Only the member moves on to the second sheet. The first remains in the child list, so code
    // that walks the children still meets both.
    EXPECT_EQ(sheet->GetParent(), &boat) << "the earlier part is replaced, not deleted";
    boat.CreateHull(GUID{});
    boat.CreateHull(GUID{});
    boat.CreateRope(GUID{});
    EXPECT_EQ(boat.hulls.count, 2);
    EXPECT_EQ(boat.ropes.count, 1);
    // Mast, jib, two sheets, two hulls and one rope make 7; the crew group made above does not
    // count as a child of the boat.
    EXPECT_EQ(boat.GetChildCount(), 7);
    ISimBoat* host = boat.GetInterface();
    EXPECT_EQ(host->GetFrame(), &boat);
    EXPECT_EQ(host->GetMast(), mast);
    EXPECT_EQ(host->GetHull(1), boat.hulls.items[1]);
    // Two hulls give the valid indices 0 and 1, so 2 is the first one past the end. Indices
    // outside the list, negative ones included, yield null.
    EXPECT_EQ(host->GetHull(2), nullptr);
    EXPECT_EQ(host->GetRope(-1), nullptr);
    EXPECT_EQ(host->GetGennaker(), nullptr);
    host->SetWindShadowEnabled(true);
    EXPECT_TRUE(boat.windShadowEnabled);
    // The self-tacking jib car keeps the boat's jib.
    int32_t error = -1;
    CSimSelfTackingJibCar* car = boat.CreateSelfTackingJibCar(GUID{}, StrW(), &error);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(car->jib, jib);
}

TEST_F(SimBoatTest, DeleteRailTakesTheRailAwayAndDoesNothingWithoutOne) {
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    boat.DeleteRail();
    boat.CreateRail(GUID{});
    ASSERT_EQ(boat.GetChildCount(), 1);
    boat.DeleteRail();
    EXPECT_EQ(boat.rail, nullptr);
    EXPECT_EQ(boat.GetChildCount(), 0);
}

TEST_F(SimBoatTest, AFactoryWithoutHeapRoomAttachesNothing) {
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    // Armed after the boat is built, so that the failure hits the compass factory and not the
    // boat's own construction.
    MemMgrFailNextAllocations(1);
    // The started library's heap reaction raises the out-of-memory exception.
    EXPECT_ANY_THROW(boat.CreateCompass(GUID{}));
    // Disarms the failure even if it was not used up, so that later allocations work again.
    MemMgrFailNextAllocations(0);
    EXPECT_EQ(boat.compass, nullptr);
    EXPECT_EQ(boat.GetChildCount(), 0);
}

TEST_F(SimBoatTest, ExtentsKeepTheirStartValuesWithoutMeshesAndTakeTheMastTop) {
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    boat.CalcExtents();
    // The start value lies far below any real coordinate, so the first point examined replaces it.
    // With nothing to examine it remains, and callers must not take it for a position.
    EXPECT_EQ(boat.foremostPoint.x, -1e32f);
    EXPECT_EQ(boat.highestPoint.z, -1e32f);
    EXPECT_EQ(boat.largestRadius, 0);
    CSimMast* mast = boat.CreateMast(GUID{});
    // The top is the foot's height plus the length: 0.75 + 12 = 12.75, while x stays at the foot's
    // 1.5 because the mast is not tilted.
    mast->length = 12;
    const SDouble3 foot = {1.5, 0, 0.75};
    mast->SetPosition(&foot);
    boat.CalcExtents();
    EXPECT_EQ(boat.highestPoint.x, 1.5f);
    EXPECT_EQ(boat.highestPoint.z, 12.75f);
}

TEST_F(SimBoatTest, TheSpinnakerAndMainsailHangBelowTheirSpars) {
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    CSimMast* mast = boat.CreateMast(GUID{});
    // The second GUID goes to the boom that the bracket creates along with itself. The spinnaker
    // pole below does the same with its gybe frame.
    CSimBoomBracket* bracket = mast->CreateBoomBracket(GUID{}, kPart);
    ASSERT_NE(bracket->boom, nullptr);
    EXPECT_TRUE(GUIDEquals(bracket->boom->guid, kPart));
    EXPECT_EQ(bracket->CreateMainsail(GUID{})->GetParent(), bracket);
    CSimSpinnakerPole* pole = mast->CreateSpinnakerPole(GUID{}, kPart);
    EXPECT_TRUE(GUIDEquals(pole->gybeFrame->guid, kPart));
    EXPECT_EQ(pole->CreateSpinnaker(GUID{})->GetParent(), pole);
    pole->SetLen(2);
    // A quarter turn about y swings the pole of length 2 fully onto the z axis. The tolerance
    // covers pi / 2 rounded to float.
    pole->SetRy0(float(M_PI / 2));
    EXPECT_NEAR(pole->poleEnd.z, 2, 1e-6);
}

TEST_F(SimBoatTest, LimitSettersKeepTheAnglesInsideAndPushTheOtherLimit) {
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    CSimRudder* rudder = boat.CreateHull(GUID{})->CreateRudder(GUID{});
    rudder->SetRzMax(0.5f);
    rudder->SetRzMin(-0.5f);
    // The limits are -0.5 and 0.5 here, so a rest angle of 0.9 is cut to 0.5.
    rudder->SetRz0(0.9f);
    EXPECT_EQ(rudder->rz.rest, 0.5f);
    // The new maximum lies below the minimum of -0.5, so the minimum follows it to -0.7. The range
    // is then a single value, and the rest angle is pulled along.
    rudder->SetRzMax(-0.7f);
    EXPECT_EQ(rudder->rz.min, -0.7f) << "the minimum is lowered to the new maximum";
    EXPECT_EQ(rudder->rz.rest, -0.7f);
    // The reverse case: 0.2 lies above the maximum of -0.7, so the maximum rises with it, and the
    // current angle is moved to 0.2 too.
    rudder->SetRzMin(0.2f);
    EXPECT_EQ(rudder->rz.max, 0.2f) << "the maximum is raised to the new minimum";
    EXPECT_EQ(rudder->rz.current, 0.2f);
}

TEST_F(SimBoatTest, TheMotionRecordPlacesTheVortexInGlobalCoordinates) {
    SceneHolder holder;
    auto* boat = new CSimBoat(holder.manager, StrW(), StrW(), nullptr, RECT{});
    const SDouble3 geo = {0.9, 0.1, 0};
    boat->SetGeoPosition(&geo);
    // Off by default, so it is switched on before the scene starts; the wind shadow is there once
    // Start has run.
    boat->windShadowEnabled = true;
    CSimMast* mast = boat->CreateMast(GUID{});
    mast->length = 10;
    boat->CreateJib(GUID{})->size = 6;
    holder.scene->AddFrame(boat);
    SFrameTime frame = FrameOf(0.05f);
    holder.scene->Start(&frame);
    ASSERT_NE(boat->windShadow, nullptr);
    EXPECT_EQ(boat->windShadow->trailLength, 150);
    EXPECT_EQ(boat->windShadow->vortexCoreRadius, 3);
    // The first three floats are a point in the boat's coordinates, the fourth is the circulation.
    const float record[4] = {1, 2, 3, 4};
    boat->SetMotion(record);
    SDouble3 expected;
    VecTransform_f3_d4x4_d3({1, 2, 3}, *boat->GetGlobalMatrix(), expected);
    EXPECT_EQ(boat->windShadow->vortexCentre.x, expected.x);
    EXPECT_EQ(boat->windShadow->vortexCirculation, 4);
    // The reach grows with the circulation: 4 * 15.91549 is about 63.66, whose square is about
    // 4052.8. The tolerance allows for float rounding at that size.
    EXPECT_NEAR(boat->windShadow->vortexReachSquared, std::pow(4 * 15.91549, 2), 1e-2);
    holder.scene->Stop();
    // Stopping clears the pointer while the boat itself lives on, so it has to be checked for null
    // before use.
    EXPECT_EQ(boat->windShadow, nullptr);
}

} // namespace
