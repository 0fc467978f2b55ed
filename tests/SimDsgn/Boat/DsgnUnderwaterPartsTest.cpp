// The hull, foil, steering, propulsion and anchor design parts: values kept as given while the
// simulated twins clamp, the waterline box, clipping planes and their frames, hydro meshes refused
// whole, appendages made and deleted on both sides, and which setters mark the document modified.
#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimObj/Parts/SimFittings.h"
#include "SimObj/SimAnchor.h"
#include "SimObj/SimBoat.h"
#include "SimObj/Steering/SimSteering.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Gives each test a new boat with one hull, on a library that is already started. Tests change
// parts through the design side and then read both that side and the simulated twin behind
// GetSimFrame.
class DsgnUnderwaterPartsTest : public StartedLibrary {
protected:
    void SetUp() override {
        // The library has to be running before the boat is made, and TearDown goes the other way
        // round, so the boat is gone before the library stops.
        StartedLibrary::SetUp();
        boat.reset(new CDsgnBoat(nullptr, StrW()));
        hull = boat->AddHull(nullptr);
    }
    void TearDown() override {
        boat.reset();
        StartedLibrary::TearDown();
    }

    // Whether the call marked the document modified.
    bool Marks(const std::function<void()>& call) {
        // Earlier calls in a test have usually marked the boat already, so the flag is cleared
        // first. Afterwards it stays as the call left it.
        boat->SetModified(false);
        call();
        return boat->IsModified();
    }

    std::unique_ptr<CDsgnBoat> boat;
    // Belongs to the boat and is not to be deleted here. It dangles once the hull is removed from
    // the boat.
    CDsgnHull* hull = nullptr;
};

TEST_F(DsgnUnderwaterPartsTest, TheDesignKeepsLimitsAsGivenWhileTheTwinClampsItsOwn) {
    CDsgnCantingKeel* canter = hull->CreateCantingKeel(nullptr);
    auto* simCanter = static_cast<CSimCantingKeel*>(canter->GetSimFrame());
    // The limits are opened before the rest angle is set, so 0.3 already lies within the twin's
    // range when it arrives.
    canter->SetRxMax(0.5f);
    canter->SetRxMin(-0.5f);
    canter->SetRx0(0.3f);
    EXPECT_EQ(simCanter->rx.rest, 0.3f);
    // The new maximum falls below the minimum of -0.5. The twin lets the latest limit win: its
    // minimum follows down to -0.75, and its rest angle goes from 0.3 to -0.75. The design side
    // changes its maximum only.
    canter->SetRxMax(-0.75f);
    EXPECT_EQ(canter->GetRxMin(), -0.5f) << "the design never adjusts one limit for another";
    EXPECT_EQ(simCanter->rx.min, -0.75f);
    EXPECT_EQ(simCanter->rx.rest, -0.75f);

    CDsgnRudder* rudder = hull->CreateRudder(nullptr);
    auto* simRudder = static_cast<CSimRudder*>(rudder->GetSimFrame());
    rudder->SetRzMax(0.6f);
    rudder->SetRzMin(-0.6f);
    rudder->SetRz0(0.1f);
    EXPECT_EQ(simRudder->rz.rest, 0.1f);
    // The same rule from the other end: a minimum of 0.8 lifts the twin's maximum from 0.6 to 0.8,
    // while the design still answers 0.6.
    rudder->SetRzMin(0.8f);
    EXPECT_EQ(rudder->GetRzMax(), 0.6f);
    EXPECT_EQ(simRudder->rz.max, 0.8f);

    CDsgnDaggerboard* board = hull->CreateDaggerboard(nullptr);
    EXPECT_EQ(board->GetPosRel0(), 0);
    EXPECT_EQ(board->GetPosDelta()->z, 0);
    // The current position is simulation state and not part of the document, so setting it marks
    // nothing, and 1.5 is cut to 1 even when read through the design part.
    EXPECT_FALSE(Marks([&] { board->SetPosRel(1.5f); }));
    EXPECT_EQ(board->GetPosRel(), 1);
    // The rest position does belong to the document: the design keeps 1.5 as given and marks the
    // change, and only the twin cuts it to 1.
    EXPECT_TRUE(Marks([&] { board->SetPosRel0(1.5f); }));
    EXPECT_EQ(board->GetPosRel0(), 1.5f);
    EXPECT_EQ(static_cast<CSimDaggerboard*>(board->GetSimFrame())->posRel0, 1);

    CDsgnSwingKeel* swinger = hull->CreateSwingKeel(nullptr);
    swinger->SetRyMax(1);
    // The current angle behaves like the board's current position: 2 is cut to the maximum of 1
    // and the document stays unmarked.
    EXPECT_FALSE(Marks([&] { swinger->SetRy(2); }));
    EXPECT_EQ(swinger->GetRy(), 1);

    CDsgnWheel* wheel = hull->CreateWheel(nullptr);
    EXPECT_EQ(wheel->GetFlags(), 0x97u);
    const SFloat3 upper = {1, 0, 0};
    // The wheel takes its limits as a vector, of which the x part becomes the twin's limit about
    // x. Setting the maximum leaves rest and minimum at 0.
    wheel->SetRMax(&upper);
    const SSimAngleLimits& rx = static_cast<CSimWheel*>(wheel->GetSimFrame())->rx;
    EXPECT_EQ(rx.rest, 0);
    EXPECT_EQ(rx.max, 1);
    EXPECT_EQ(rx.min, 0);
}

TEST_F(DsgnUnderwaterPartsTest, TheWaterlineBoxKeepsACentimetreEachWay) {
    struct SCase {
        float xMin, xMax, yMin, yMax;
        float expected[4]; // xMin, xMax, yMin, yMax
    };
    // The minimum is kept as given, and the maximum is raised to the minimum plus 0.01 when it
    // lies closer or below. In the third row x runs from 1 to 0.5 and becomes 1 to 1.01. In the
    // last row a width of 0.005 is stretched, and the expected value is written as a sum so that
    // it rounds like the computed one.
    const SCase cases[] = {
        {0, 0, 0, 0, {0, 0.01f, 0, 0.01f}},
        {-1, 2, -0.5f, 0.5f, {-1, 2, -0.5f, 0.5f}},
        {1, 0.5f, 2, -3, {1, 1.01f, 2, 2.01f}},
        {0.25f, 0.255f, 0, 0.01f, {0.25f, 0.25f + 0.01f, 0, 0.01f}},
    };
    for (const SCase& c : cases) {
        EXPECT_TRUE(Marks([&] { hull->SetWaterline(c.xMin, c.xMax, c.yMin, c.yMax); }));
        EXPECT_EQ(hull->GetWaterlineXMin(), c.expected[0]);
        EXPECT_EQ(hull->GetWaterlineXMax(), c.expected[1]);
        EXPECT_EQ(hull->GetWaterlineYMin(), c.expected[2]);
        EXPECT_EQ(hull->GetWaterlineYMax(), c.expected[3]);
    }
}

TEST_F(DsgnUnderwaterPartsTest, AClippingPlaneKeepsWhatWasSetAndAUnitNormalBeside) {
    CDsgnFixedKeel* keel = hull->CreateFixedKeel(nullptr);
    // The members are frame, point and normal. The normal has length 2, so the kept plane and the
    // unit plane can be told apart.
    SHydroFoilClippingPlane plane = {hull, {1, 2, 3}, {0, 0, 2}};
    EXPECT_TRUE(Marks([&] { keel->SetClippingPlane(&plane); }));
    EXPECT_EQ(keel->GetClippingPlane()->frame, static_cast<IDsgnFrame*>(hull));
    EXPECT_EQ(keel->GetClippingPlane()->normal.z, 2);
    const SHydroFoilClippingPlane* unit = keel->GetClippingPlaneNormalized();
    EXPECT_EQ(unit->frame, static_cast<IDsgnFrame*>(hull));
    EXPECT_EQ(unit->point.y, 2);
    EXPECT_EQ(unit->normal.x, 0);
    EXPECT_EQ(unit->normal.z, 1);

    // The frame is still the hull in this call, so the null frame below comes from the zero normal
    // alone.
    plane.normal = {0, 0, 0};
    keel->SetClippingPlane(&plane);
    EXPECT_EQ(keel->GetClippingPlane()->frame, nullptr) << "an unusable normal drops the frame";
    EXPECT_EQ(keel->GetClippingPlane()->point.z, 3);
    const SHydroFoilClippingPlane zero = *keel->GetClippingPlaneNormalized();
    EXPECT_EQ(zero.frame, nullptr);
    // The unit plane is cleared as a whole, point included, although the plane as given still has
    // its point of (1, 2, 3).
    for (float value : {zero.point.x, zero.point.y, zero.point.z, zero.normal.x, zero.normal.y, zero.normal.z})
        EXPECT_EQ(value, 0);
}

TEST_F(DsgnUnderwaterPartsTest, APlaneLosesItsFrameWhenTheFrameIsDeleted) {
    CDsgnFixedKeel* keel = hull->CreateFixedKeel(nullptr);
    CDsgnRudder* rudder = hull->CreateRudder(nullptr);
    const SHydroFoilClippingPlane plane = {rudder, {0, 0, 0}, {0, 1, 0}};
    keel->SetClippingPlane(&plane);
    // Deleting the frame has to reach the foils whose planes refer to it, or the keel would be
    // left with a dangling pointer. Both the given and the unit plane lose the frame.
    hull->DeleteRudder(rudder);
    EXPECT_EQ(keel->GetClippingPlane()->frame, nullptr);
    EXPECT_EQ(keel->GetClippingPlaneNormalized()->frame, nullptr);
    EXPECT_EQ(keel->GetClippingPlaneNormalized()->normal.y, 1) << "the plane itself stays";

    // A frame of another document cannot be saved as a reference: it is kept as none.
    CDsgnBoat other(nullptr, StrW());
    CDsgnHull* foreign = other.AddHull(nullptr);
    const SHydroFoilClippingPlane elsewhere = {foreign, {0, 0, 0}, {0, 1, 0}};
    // The foreign hull is alive and the normal is usable, so only its belonging to another boat
    // can be the reason for the null frame.
    keel->SetClippingPlane(&elsewhere);
    EXPECT_EQ(keel->GetClippingPlane()->frame, nullptr);

    // Deleting the foil before its frame leaves no notice behind for the frame's deletion.
    const SHydroFoilClippingPlane onHull = {hull, {0, 0, 0}, {0, 1, 0}};
    keel->SetClippingPlane(&onHull);
    hull->DeleteKeel(keel);
    // If the deleted keel were still registered with the hull, removing the hull would call into
    // freed memory. The fixture's hull pointer must not be used after this.
    boat->RemoveHull(hull);
    EXPECT_EQ(boat->GetHullCount(), 0);
}

TEST_F(DsgnUnderwaterPartsTest, AHydroMeshIsTakenWholeOrNotAtAll) {
    const SFloat3 vertices[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // With four vertices the valid indices are 0 to 3. The second list reaches for vertex 5, and
    // the third has four entries, which do not make whole triangles.
    const uint32_t good[3] = {0, 1, 2}, outside[3] = {0, 1, 5}, four[4] = {0, 1, 2, 3};
    const StrW first(u"first.obj"), second(u"second.obj");
    CDsgnHydroFoil* foil = boat->CreateSimpleScrewUnit(nullptr)->CreateHydroFoil(nullptr);
    // Hull and hydrofoil have setters of the same shape and must keep the same rule. Wrapping both
    // in one function type lets a single loop body drive them.
    for (auto setMesh : {std::function<bool(const StrW*, const uint32_t*, int32_t)>(
                             [&](const StrW* name, const uint32_t* indices, int32_t count) {
                                 return hull->SetHydroMesh(name, vertices, 4, indices, count);
                             }),
                         std::function<bool(const StrW*, const uint32_t*, int32_t)>(
                             [&](const StrW* name, const uint32_t* indices, int32_t count) {
                                 return foil->SetHydroMesh(name, vertices, 4, indices, count);
                             })}) {
        // A usable mesh goes in first, so the refused calls have something they could damage.
        ASSERT_TRUE(setMesh(&first, good, 3));
        boat->SetModified(false);
        // A refused mesh changes nothing: the call answers false, the document stays unmarked, and
        // the loop below still finds four vertices and three indices.
        EXPECT_FALSE(setMesh(&second, outside, 3));
        EXPECT_FALSE(setMesh(&second, four, 4));
        EXPECT_FALSE(boat->IsModified());
    }
    for (CSimHydro* hydro : {hull->GetHydroMesh(), foil->GetHydroMesh()}) {
        EXPECT_EQ(hydro->GetVertexCount(), 4);
        EXPECT_EQ(hydro->GetIndexCount(), 3);
    }
    // The refused calls carried the second name, so finding the first one shows that the name is
    // taken only together with its mesh.
    EXPECT_TRUE(hull->GetSourceFileName()->EqualsChars(u"first.obj"));
    // A mesh handed out follows the next change without being asked for again.
    CSimHydro* held = hull->GetHydroMesh();
    const uint32_t two[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(hull->SetHydroMesh(&second, vertices, 4, two, 6));
    // The pointer was fetched before the change, so the hull has to refill the same mesh object
    // rather than replace it. Code that holds the pointer depends on this.
    EXPECT_EQ(held->GetIndexCount(), 6);
    // Only the hull was given the second mesh, so the foil keeps its own name.
    EXPECT_TRUE(foil->GetSourceFileName()->EqualsChars(u"first.obj"));
}

TEST_F(DsgnUnderwaterPartsTest, AppendagesAreMadeAndDeletedOnBothSides) {
    CSimHull* simHull = static_cast<CSimHull*>(hull->GetSimFrame());
    const GUID guid = {0x5EA, 1, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
    CDsgnCantingKeel* canter = hull->CreateCantingKeel(&guid);
    CDsgnLeeboard* lee = hull->CreateLeeboard(nullptr);
    EXPECT_TRUE(GUIDEquals(*canter->GetGUID(), guid));
    EXPECT_TRUE(GUIDEquals(canter->GetSimFrame()->guid, guid));
    ASSERT_EQ(simHull->keels.count, 2);
    // One call has to remove the keel from four places: the keel list and the child list, on the
    // design side and on the simulated side. The counts below check each of them.
    hull->DeleteKeel(canter);
    EXPECT_EQ(hull->GetKeelCount(), 1);
    EXPECT_EQ(hull->GetKeel(0), static_cast<IDsgnHydroFoil*>(lee));
    EXPECT_EQ(simHull->keels.count, 1);
    EXPECT_EQ(simHull->GetChildCount(), 1);
    EXPECT_EQ(hull->GetChildCount(), 1);
    CDsgnHull* second = boat->AddHull(nullptr);
    // Deleting goes by the hull's own keels, so asking the wrong hull does nothing.
    second->DeleteKeel(lee);
    EXPECT_EQ(hull->GetKeelCount(), 1) << "a keel of another hull is not deleted";

    // A second joystick, blade or hydrofoil takes the place of the first, which stays a child.
    CDsgnRudder* rudder = hull->CreateRudder(nullptr);
    CDsgnJoystick* first = rudder->CreateJoystick(nullptr);
    CDsgnJoystick* next = rudder->CreateJoystick(nullptr);
    CDsgnRudderFoil* blade = rudder->CreateRudderFoil(nullptr);
    rudder->CreateRudderFoil(nullptr);
    EXPECT_EQ(rudder->GetJoystick(), next);
    // Two joysticks and two blades were made. The replaced ones count as children on both sides.
    EXPECT_EQ(rudder->GetChildCount(), 4);
    EXPECT_EQ(rudder->GetSimFrame()->GetChildCount(), 4);
    // Deletes only the part currently in use. The earlier joystick does not move back into its
    // place: the getter answers null while the first joystick and the first blade remain as
    // children, in the order they were made.
    rudder->DeleteJoystick();
    rudder->DeleteRudderFoil();
    EXPECT_EQ(rudder->GetJoystick(), nullptr);
    EXPECT_EQ(rudder->GetChildCount(), 2);
    EXPECT_EQ(rudder->GetChild(0), static_cast<IDsgnFrame*>(first));
    EXPECT_EQ(rudder->GetChild(1), static_cast<IDsgnFrame*>(blade));
    EXPECT_FALSE(Marks([&] { rudder->DeleteJoystick(); })) << "without a joystick nothing happens";
    CDsgnSimpleScrewUnit* unit = boat->CreateSimpleScrewUnit(nullptr);
    unit->CreateHydroFoil(nullptr);
    unit->CreateHydroFoil(nullptr);
    EXPECT_EQ(unit->GetChildCount(), 3) << "engine and both hydrofoils";
    unit->DeleteHydroFoil();
    EXPECT_EQ(unit->GetHydroFoil(), nullptr);
    // The twin has its own pointer to the hydrofoil, which must be cleared too or it would refer
    // to a deleted part.
    EXPECT_EQ(static_cast<CSimSimpleScrewUnit*>(unit->GetSimFrame())->hydroFoil, nullptr);
    hull->DeleteRudder(rudder);
    EXPECT_EQ(hull->GetRudderCount(), 0);
    EXPECT_EQ(simHull->rudders.count, 0);

    CStrWList<void> messages;
    const StrW name(u"Main");
    hull->SetName(&name);
    // This hull was never given a mesh in this test, so the missing mesh is its one message, with
    // the hull's name at the front.
    hull->Check(&messages, nullptr);
    ASSERT_EQ(messages.count, 1);
    EXPECT_TRUE(messages.items[0].name->EqualsChars(u"Main has no hydro hull."));
}

TEST_F(DsgnUnderwaterPartsTest, TheScrewUnitEngineAndPropellerComeTogetherWithOneGuid) {
    const GUID guid = {0xE4, 2, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
    CDsgnSimpleScrewUnit* unit = boat->CreateSimpleScrewUnit(&guid);
    // The engine and the screw are never created separately; making the unit brings both, and they
    // hang in a chain with the engine under the unit and the screw under the engine.
    CDsgnSimpleEngine* engine = unit->GetEngine();
    CDsgnSimpleScrew* screw = engine->GetScrew();
    EXPECT_TRUE(GUIDEquals(*engine->GetGUID(), guid));
    EXPECT_TRUE(GUIDEquals(*screw->GetGUID(), guid));
    EXPECT_EQ(unit->GetFlags(), 0x1365u);
    EXPECT_EQ(engine->GetFlags(), 0x1001u);
    EXPECT_EQ(screw->GetFlags(), 5u);
    EXPECT_EQ(engine->GetParent(), static_cast<IDsgnFrame*>(unit));
    EXPECT_EQ(screw->GetParent(), static_cast<IDsgnFrame*>(engine));
    const SFloat3 upper = {0, 0, 0.5f}, lower = {0, 0, -0.25f};
    // The unit turns about z, so the twin takes the z parts of the two vectors, 0.5 and -0.25, as
    // its limits.
    unit->SetRMax(&upper);
    unit->SetRMin(&lower);
    const auto* sim = static_cast<CSimSimpleScrewUnit*>(unit->GetSimFrame());
    EXPECT_EQ(sim->rz.max, 0.5f);
    EXPECT_EQ(sim->rz.min, -0.25f);
}

TEST_F(DsgnUnderwaterPartsTest, AnchorLooksMarkOnlyWhenTheyChangeMaterialAndPropulsionAlways) {
    CDsgnAnchor* anchor = boat->CreateAnchor(nullptr);
    EXPECT_EQ(anchor->GetFaceCount(), 5);
    EXPECT_EQ(anchor->GetRadius(), 0.005f);
    EXPECT_TRUE(anchor->GetMatName()->EqualsChars(u"Manilla"));
    EXPECT_EQ(anchor->GetMatE(), 3.9e8f);
    EXPECT_EQ(anchor->GetMatStrainMax(), 0.16f);
    EXPECT_EQ(anchor->GetMatStressMax(), 1.01e8f);
    EXPECT_EQ(anchor->GetEFactor(), 1);
    EXPECT_EQ(anchor->GetTextureRepeat(), 1);
    EXPECT_EQ(anchor->GetTextureFileName()->length, 0);
    CSimRope* line = static_cast<CSimAnchor*>(anchor->GetSimFrame())->rope;
    // Remembered before any setter runs, so the end of the test can tell whether the rope was
    // touched.
    const float lineRadius = line->radius;
    EXPECT_NE(lineRadius, anchor->GetRadius()) << "the start values are not sent to the twin";

    const SFloat3 pos = {1, 0, 0.5f};
    const StrW texture, chain(u"Chain");
    CDsgnSimpleScrewUnit* unit = boat->CreateSimpleScrewUnit(nullptr);
    CDsgnSimpleEngine* engine = unit->GetEngine();
    CDsgnSimpleScrew* screw = engine->GetScrew();
    const StrW sound;
    struct SCase {
        const char* what;
        std::function<void()> call;
        bool marks;
    };
    // The rows run in order on the same parts, so each row that repeats a value has to stand
    // before the one that changes it. Face count 5 is still the current value in the first row and
    // would count as a change after the row that sets 7.
    const SCase cases[] = {
        {"same face count", [&] { anchor->SetFaceCount(5); }, false},
        {"same radius", [&] { anchor->SetRadius(0.005f); }, false},
        {"same attach point", [&] { anchor->SetPosBoat(anchor->GetPosBoat()); }, false},
        {"same texture", [&] { anchor->SetTextureFileName(&texture); }, false},
        {"same repeat", [&] { anchor->SetTextureRepeat(1); }, false},
        {"same stiffness", [&] { anchor->SetEFactor(1); }, true},
        {"same modulus", [&] { anchor->SetMatE(3.9e8f); }, true},
        {"same material", [&] { anchor->SetMatName(anchor->GetMatName()); }, true},
        {"same strain", [&] { anchor->SetMatStrainMax(0.16f); }, true},
        {"same stress", [&] { anchor->SetMatStressMax(1.01e8f); }, true},
        {"new face count", [&] { anchor->SetFaceCount(7); }, true},
        {"new attach point", [&] { anchor->SetPosBoat(&pos); }, true},
        {"new material", [&] { anchor->SetMatName(&chain); }, true},
        {"same engine sound", [&] { engine->SetSndEngine(&sound); }, true},
        {"same speed", [&] { engine->SetVRMax(0); }, true},
        {"same blades", [&] { screw->SetBladeCount(0); }, true},
        {"same thrust", [&] { screw->SetFMax(0); }, true},
        {"same screw radius", [&] { screw->SetRadius(0); }, true},
        {"same hull coefficient", [&] { hull->SetCw(hull->GetCw()); }, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Marks(c.call), c.marks) << c.what;
    // The new face count was passed on to the rope, as is the new attach point below.
    EXPECT_EQ(line->faceCount, 7);
    // Setting 0.005 again matches the design's own value, so the setter stops there, although the
    // rope's radius is a different one.
    EXPECT_EQ(line->radius, lineRadius) << "an unchanged radius is not sent";
    EXPECT_EQ(static_cast<CSimAnchor*>(anchor->GetSimFrame())->posBoat.z, 0.5f);
}

} // namespace
