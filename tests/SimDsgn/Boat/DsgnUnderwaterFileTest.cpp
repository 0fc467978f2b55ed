// The boat design file's hull, keel, rudder, wheel, crossbar, propulsion and anchor blocks: the
// reviewed fixture loads into the parts' getters and saves back key for key and byte for byte, in
// both forms alike, and the reader answers mutated blocks with its codes.
#include "SimDsgn/Boat/DsgnBoatFileSupport.h"
#include "SimDsgn/Boat/DsgnUnderwaterBoatText.h"

#include "SimObj/Parts/SimFittings.h"
#include "SimObj/SimAnchor.h"
#include "SimObj/SimBoat.h"
#include "SimObj/Steering/SimSteering.h"

#include "korvanel/KDQFile.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Supplies what the tests share: a copy of the fixture text with at most one line swapped, loaded
// into a boat of its own. The swapped line has to match the fixture exactly, from its leading
// spaces to its end, so a change to the fixture's layout or numbers must be carried into the tests
// that quote it.
class DsgnUnderwaterFileTest : public DsgnBoatFileFixture {
protected:
    // The fixture with one line replaced (an empty replacement removes it), loaded into a new boat.
    int32_t LoadText(const std::string& line = {}, const std::string& replacement = {}, CDsgnBoat** loaded = nullptr) {
        std::string text = kDsgnUnderwaterBoatText;
        if (!line.empty()) {
            // The newline is part of the search, so a quoted line cannot match one that merely
            // starts the same way. Only the first match is replaced. If there is none, the check
            // fails but the unchanged fixture is still loaded.
            const size_t at = text.find(line + "\n");
            EXPECT_NE(at, std::string::npos) << line;
            if (at != std::string::npos)
                text.replace(at, line.size() + 1, replacement.empty() ? "" : replacement + "\n");
        }
        KDQWriteTextForm(folder, "fixture.sdsg.txt", KDQFixtureLines(text.c_str()));
        CDsgnBoat* boat = NewBoat();
        // The boat is handed out before the load runs, because several tests look at what a failed
        // load has left in it.
        if (loaded)
            *loaded = boat;
        return Load("fixture.sdsg.txt", boat);
    }

    // The length is passed on explicitly, so the conversion does not depend on a terminator behind
    // the characters.
    static std::string Utf8(const StrW& text) { return DsgnFileUtf8(std::u16string(text.chars, size_t(text.length))); }
};

// Compares without tolerance, so a value has to come through parsing, storing and normalising bit
// for bit.
void DsgnExpectFloat3(const SFloat3* value, SFloat3 expected) {
    EXPECT_EQ(value->x, expected.x);
    EXPECT_EQ(value->y, expected.y);
    EXPECT_EQ(value->z, expected.z);
}

TEST_F(DsgnUnderwaterFileTest, TheFixtureLoadsIntoTheGetters) {
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadText({}, {}, &boat), 0);
    ASSERT_EQ(boat->GetHullCount(), 2);
    CDsgnHull* port = boat->GetHull(0);
    EXPECT_EQ(Utf8(*port->GetName()), "Port");
    DsgnExpectFloat3(port->GetACStatic(), {0.5f, 1.25f, 0.75f});
    DsgnExpectFloat3(port->GetHCStatic(), {0.25f, 2, 1.5f});
    DsgnExpectFloat3(port->GetCdAero(), {0.375f, 0.875f, 1});
    EXPECT_EQ(port->GetCw(), 0.3125f);
    EXPECT_EQ(port->GetWaterlineXMin(), -3);
    EXPECT_EQ(port->GetWaterlineXMax(), 3.5f);
    EXPECT_EQ(port->GetWaterlineYMin(), -0.5f);
    EXPECT_EQ(port->GetWaterlineYMax(), 0.5f);
    // The source name is plain text and comes back as written, while the engine sound further down
    // is expected with the fixture's folder in front.
    EXPECT_EQ(Utf8(*port->GetSourceFileName()), "port.obj");
    EXPECT_EQ(port->GetHydroMesh()->GetVertexCount(), 4);
    EXPECT_EQ(port->GetHydroMesh()->GetIndexCount(), 6);
    EXPECT_NE(static_cast<CSimHull*>(port->GetSimFrame())->clipMesh, nullptr) << "the clip mesh is loaded";
    EXPECT_EQ(port->GetMassRecord()->GetPointMassCount(), 2);

    ASSERT_EQ(port->GetKeelCount(), 3);
    // GetKeel answers with the interface, so the casts check that the reader made the right kind
    // for each entry. A wrong kind gives null, and the assertion below stops the test before it is
    // used.
    auto* skeg = dynamic_cast<CDsgnFixedKeel*>(port->GetKeel(0));
    auto* canter = dynamic_cast<CDsgnCantingKeel*>(port->GetKeel(1));
    auto* swinger = dynamic_cast<CDsgnSwingKeel*>(port->GetKeel(2));
    ASSERT_TRUE(skeg && canter && swinger);
    EXPECT_EQ(skeg->GetARCorrection(), 2.5f);
    EXPECT_EQ(skeg->GetCd0(), 0.0625f);
    EXPECT_EQ(skeg->GetCl90(), 0.5f);
    // The plane holds its frame as an interface pointer, so the hull is cast to that interface
    // before the two are compared.
    EXPECT_EQ(skeg->GetClippingPlane()->frame, static_cast<IDsgnFrame*>(port));
    // Both forms of the normal are kept: (0, 0, 2) as written, which saving needs, and (0, 0, 1)
    // after dividing by its length of 2.
    DsgnExpectFloat3(&skeg->GetClippingPlane()->normal, {0, 0, 2});
    DsgnExpectFloat3(&skeg->GetClippingPlaneNormalized()->normal, {0, 0, 1});
    EXPECT_EQ(skeg->GetHydroMesh()->GetIndexCount(), 3);
    EXPECT_EQ(canter->GetCtrlSensDsgn(), 0.875f);
    EXPECT_EQ(canter->GetRx0(), 0.3f);
    EXPECT_EQ(canter->GetRxMax(), 0.5f);
    EXPECT_EQ(canter->GetRxMin(), -0.5f);
    // The twin clamps its rest angle to its limits. 0.3 lies between -0.5 and 0.5, so it must
    // arrive unchanged.
    EXPECT_EQ(static_cast<CSimCantingKeel*>(canter->GetSimFrame())->rx.rest, 0.3f);
    EXPECT_EQ(swinger->GetRy0(), 0.25f);
    EXPECT_EQ(swinger->GetRyMax(), 1);
    EXPECT_EQ(swinger->GetRyMin(), -0.125f);
    // This plane refers to a neighbouring keel rather than to the hull, so the reader has to
    // resolve references between appendages. The test that deletes the canting keel builds on this
    // link.
    EXPECT_EQ(swinger->GetClippingPlane()->frame, static_cast<IDsgnFrame*>(canter));

    ASSERT_EQ(port->GetRudderCount(), 1);
    CDsgnRudder* rudder = port->GetRudder(0);
    EXPECT_EQ(rudder->GetRz0(), 0.1f);
    EXPECT_EQ(rudder->GetRzMax(), 0.6f);
    EXPECT_EQ(rudder->GetRzMin(), -0.6f);
    const SSimAngleLimits& rz = static_cast<CSimRudder*>(rudder->GetSimFrame())->rz;
    EXPECT_EQ(rz.rest, 0.1f);
    EXPECT_EQ(rz.max, 0.6f);
    EXPECT_EQ(rz.min, -0.6f);
    ASSERT_NE(rudder->GetRudderFoil(), nullptr);
    EXPECT_EQ(rudder->GetRudderFoil()->GetRyMin(), -1.25f);
    DsgnExpectFloat3(&rudder->GetRudderFoil()->GetClippingPlaneNormalized()->normal, {0, 0, -1});
    ASSERT_NE(rudder->GetJoystick(), nullptr);
    EXPECT_EQ(Utf8(*rudder->GetJoystick()->GetName()), "Tiller");
    ASSERT_EQ(port->GetWheelCount(), 2);
    EXPECT_EQ(port->GetWheel(0)->GetR0()->x, 0.25f);
    const SSimAngleLimits& rx = static_cast<CSimWheel*>(port->GetWheel(0)->GetSimFrame())->rx;
    EXPECT_EQ(rx.max, 1.5f);
    EXPECT_EQ(rx.min, -1.5f);
    EXPECT_EQ(port->GetWheel(0)->GetMeshCount(), 1);

    CDsgnHull* starboard = boat->GetHull(1);
    ASSERT_EQ(starboard->GetKeelCount(), 2);
    auto* board = dynamic_cast<CDsgnDaggerboard*>(starboard->GetKeel(0));
    auto* lee = dynamic_cast<CDsgnLeeboard*>(starboard->GetKeel(1));
    ASSERT_TRUE(board && lee);
    DsgnExpectFloat3(board->GetPosDelta(), {0, 0, -1.25f});
    EXPECT_EQ(board->GetPosRel0(), 0.75f);
    EXPECT_EQ(board->GetPosRel(), 0.75f) << "the board starts at its rest position";
    EXPECT_EQ(board->GetCl90(), 0.375f);
    EXPECT_EQ(lee->GetPosRel0(), 0.25f);
    DsgnExpectFloat3(lee->GetPosDelta(), {0, 0, -0.5f});
    EXPECT_EQ(lee->GetRy0(), -0.5f);
    EXPECT_EQ(lee->GetRyMax(), 0.25f);
    EXPECT_EQ(lee->GetRyMin(), -1);
    // The blade and the joystick are optional. A rudder without them loads normally and its
    // getters answer null.
    EXPECT_EQ(starboard->GetRudder(0)->GetRudderFoil(), nullptr);
    EXPECT_EQ(starboard->GetRudder(0)->GetJoystick(), nullptr);

    CDsgnRudderCrossbar* crossbar = boat->GetRudderCrossbar();
    ASSERT_NE(crossbar, nullptr);
    DsgnExpectFloat3(crossbar->GetPosRudderAttach(), {0.25f, 0, 0.125f});
    // The attach point is held twice, in the design part and in its simulated twin, and loading
    // has to fill both.
    DsgnExpectFloat3(&static_cast<CSimRudderCrossbar*>(crossbar->GetSimFrame())->posRudderAttach, {0.25f, 0, 0.125f});
    ASSERT_NE(crossbar->GetJoystick(), nullptr);

    CDsgnSimpleScrewUnit* unit = boat->GetSimpleScrewUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(static_cast<CSimSimpleScrewUnit*>(unit->GetSimFrame())->rz.max, 0.75f);
    ASSERT_NE(unit->GetHydroFoil(), nullptr);
    EXPECT_EQ(unit->GetHydroFoil()->GetClippingPlane()->frame, static_cast<IDsgnFrame*>(unit));
    CDsgnSimpleEngine* engine = unit->GetEngine();
    EXPECT_EQ(engine->GetVRMax(), 300);
    EXPECT_EQ(engine->GetVRMin(), 80);
    EXPECT_EQ(Utf8(*engine->GetSndEngine()), Utf8(folder.W("engine.wav")));
    EXPECT_EQ(engine->GetScrew()->GetBladeCount(), 3);
    EXPECT_EQ(engine->GetScrew()->GetFMax(), 1500);
    EXPECT_EQ(engine->GetScrew()->GetRadius(), 0.125f);
    EXPECT_TRUE(GUIDEquals(*engine->GetGUID(), *unit->GetGUID())) << "the engine takes the unit's GUID";
    EXPECT_TRUE(GUIDEquals(*engine->GetScrew()->GetGUID(), *unit->GetGUID()));

    CDsgnAnchor* anchor = boat->GetAnchor();
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->GetFaceCount(), 6);
    EXPECT_EQ(anchor->GetRadius(), 0.0078125f);
    EXPECT_EQ(anchor->GetEFactor(), 1.5f);
    EXPECT_EQ(anchor->GetMatE(), 2.5e8f);
    EXPECT_EQ(Utf8(*anchor->GetMatName()), "Chain");
    EXPECT_EQ(anchor->GetMatStrainMax(), 0.125f);
    EXPECT_EQ(anchor->GetMatStressMax(), 2e8f);
    EXPECT_EQ(anchor->GetTextureRepeat(), 2.5f);
    DsgnExpectFloat3(anchor->GetPosBoat(), {3.5f, 0, 0.25f});
    CSimAnchor* simAnchor = static_cast<CSimAnchor*>(anchor->GetSimFrame());
    // Loaded looks must reach the simulated rope as well. That is not a given, since a newly
    // created anchor does not send its start values to the twin.
    EXPECT_EQ(simAnchor->rope->faceCount, 6);
    EXPECT_EQ(simAnchor->rope->radius, 0.0078125f);
    DsgnExpectFloat3(&simAnchor->posBoat, {3.5f, 0, 0.25f});

    // The boat's own messages (mass, instruments) come first, then the parts'.
    CStrWList<void> messages;
    boat->CheckAll(&messages, nullptr);
    CStrWList<void> own;
    boat->Check(&own, nullptr);
    // Check gives the boat's own messages alone, so their count is the index of the first part
    // message in the full list. With two own messages the list would hold three, and index 2 would
    // be the one about Starboard. Port has a mesh and adds none.
    ASSERT_EQ(messages.count, own.count + 1);
    EXPECT_EQ(Utf8(*messages.items[own.count].name), "Starboard has no hydro hull.");
}

TEST_F(DsgnUnderwaterFileTest, TheFixtureSavesBackKeyForKeyAndAgainByteForByte) {
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadText({}, {}, &boat), 0);
    int32_t error = -1;
    const StrW saved = folder.W("saved.sdsg");
    ASSERT_TRUE(boat->SaveAs(&saved, &error)) << error;
    std::string expected = kDsgnUnderwaterBoatText;
    // On loading, the engine and its screw take the unit's GUID, so the two GUIDs of their own in
    // the fixture are not written back. The expected text gets the unit's prefix instead; each
    // prefix is ten characters long, counting the brace and the dash.
    for (const char* own : {"{00000022-", "{00000023-"}) {
        const size_t at = expected.find(own);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, 10, "{00000020-");
    }
    // Saving under saved.sdsg also writes the text form beside it, and that is the one compared
    // here.
    DsgnExpectSameLines(DsgnFileLines(folder.Read("saved.sdsg.txt")), expected);

    ExpectSavedPairCycles();
}

TEST_F(DsgnUnderwaterFileTest, APlaneWhoseFrameWasDeletedSavesWithoutIt) {
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadText({}, {}, &boat), 0);
    CDsgnHull* port = boat->GetHull(0);
    // The swing keel's plane lies in the canting keel's frame.
    port->DeleteKeel(port->GetKeel(1));
    int32_t error = -1;
    const StrW name = folder.W("deleted.sdsg");
    ASSERT_TRUE(boat->SaveAs(&name, &error)) << error;
    const std::vector<std::string> lines = DsgnFileLines(folder.Read("deleted.sdsg.txt"));
    const auto swinger = std::find(lines.begin(), lines.end(), "    object CDsgnSwingKeel1: CDsgnSwingKeel {");
    ASSERT_NE(swinger, lines.end());
    // Other foils write the same key, so the search starts at the swing keel's own block and takes
    // the first plane frame after it.
    const auto plane = std::find_if(swinger, lines.end(),
                                    [](const std::string& line) { return line.find("ClippingPlaneFrame") != std::string::npos; });
    ASSERT_NE(plane, lines.end());
    // The key stays in the file when there is no frame, with 0 as the reference.
    EXPECT_EQ(*plane, "      ClippingPlaneFrame: object = 0;");
    CDsgnBoat* again = NewBoat();
    // The saved pair must also load again, this time through the other form, which shows that the
    // reader accepts an empty frame reference.
    EXPECT_EQ(Load("deleted.sdsg", again), 0);
}

TEST_F(DsgnUnderwaterFileTest, TheReaderAnswersMutatedBlocks) {
    struct SCase {
        const char* line;
        const char* replacement;
        int32_t error;
    };
    // Code 60 is expected where an object is of the wrong kind or a required line is gone, and
    // 0x1001f where a count or an index list has the right type but cannot be used. The hull has
    // four vertices, so index 5 lies outside, and four indices do not divide into triangles.
    const SCase cases[] = {
        // Only the five keel kinds stand in a keel list.
        {"    object CDsgnFixedKeel1: CDsgnFixedKeel {", "    object CDsgnFixedKeel1: CDsgnRudderFoil {", 60},
        {"    object CDsgnFixedKeel1: CDsgnFixedKeel {", "    object CDsgnFixedKeel1: CDsgnHydroFoil {", 60},
        {"  object CDsgnAnchor1: CDsgnAnchor {", "  object CDsgnAnchor1: CDsgnCompass {", 60},
        {"    object CDsgnHydroFoil1: CDsgnHydroFoil {", "    object CDsgnHydroFoil1: CDsgnFixedKeel {", 60},
        // A plane frame must be a design frame of this boat, not a mesh.
        {"      ClippingPlaneFrame: object = CDsgnHull1;", "      ClippingPlaneFrame: object = CDsgnMesh5;", 60},
        // Hydro meshes that would read outside their vertices.
        {"    HydroMeshIndicesHull: uint32[6] = 0, 1, 2, 0, 2, 3;", "    HydroMeshIndicesHull: uint32[3] = 0, 1, 5;",
         0x1001f},
        {"    HydroMeshIndicesHull: uint32[6] = 0, 1, 2, 0, 2, 3;", "    HydroMeshIndicesHull: uint32[4] = 0, 1, 2, 3;",
         0x1001f},
        {"      HydroMeshIndices: uint32[3] = 0, 1, 2;", "      HydroMeshIndices: uint32[3] = 0, 1, 3;", 0x1001f},
        {"    KeelCount: int32 = 3;", "    KeelCount: int32 = -1;", 0x1001f},
        {"  HasRudderCrossbar: bool = true;", "", 60},
    };
    for (const SCase& c : cases) {
        // The trace prints the replacement, so a failure with an empty trace belongs to the case
        // that removes the crossbar line.
        SCOPED_TRACE(c.replacement);
        CDsgnBoat* boat = nullptr;
        EXPECT_EQ(LoadText(c.line, c.replacement, &boat), c.error);
        if (std::string(c.line).find("IndicesHull") != std::string::npos) {
            // The hull joins the boat before its mesh is read and stays there when the load stops.
            // The second hull is never reached, so the count is 1 instead of the fixture's 2.
            ASSERT_EQ(boat->GetHullCount(), 1);
            EXPECT_EQ(boat->GetHull(0)->GetHydroMesh()->GetVertexCount(), 0) << "the hull keeps an empty mesh";
        }
    }
}

TEST_F(DsgnUnderwaterFileTest, HalfAMeshIsDroppedWithItsSourceName) {
    CDsgnBoat* boat = nullptr;
    // Only the vertices are emptied and the six indices stay. Unlike an index out of range, a mesh
    // with one half missing does not fail the load.
    ASSERT_EQ(LoadText("    HydroMeshVerticesHull: float3[4] = (-3, 0, 0), (3.5, 0, 0), (0, 0.5, -0.5), (0, -0.5, -0.5);",
                       "    HydroMeshVerticesHull: float3[0] = ;", &boat),
              0);
    EXPECT_EQ(boat->GetHull(0)->GetHydroMesh()->GetVertexCount(), 0);
    // The source name belongs to the mesh, so port.obj must not remain on a hull that has none.
    EXPECT_EQ(boat->GetHull(0)->GetSourceFileName()->length, 0);
}

TEST_F(DsgnUnderwaterFileTest, AClipMeshThatCannotBeLoadedEndsTheLoadAndKeepsItsName) {
    CDsgnBoat* boat = nullptr;
    // Only a code other than 0 is required here; which one it is stays open.
    EXPECT_NE(LoadText("    WaveFieldClipMesh: filelink = <deck.mvmesh>;", "    WaveFieldClipMesh: filelink = <missing.mvmesh>;",
                       &boat),
              0);
    ASSERT_EQ(boat->GetHullCount(), 1);
    // The full path of the missing file is kept even though the load failed.
    EXPECT_EQ(Utf8(*boat->GetHull(0)->GetWaveFieldClipMesh()), Utf8(folder.W("missing.mvmesh")));
    EXPECT_EQ(boat->GetHull(0)->GetKeelCount(), 0) << "nothing after the clip mesh is read";
}

TEST_F(DsgnUnderwaterFileTest, AnUnusableNormalLeavesThePlaneWithoutItsFrameOnLoad) {
    CDsgnBoat* boat = nullptr;
    // A zero normal has no direction to normalise. The load still succeeds, and the effect shows
    // in the plane alone.
    ASSERT_EQ(LoadText("      ClippingPlaneNormal: float3 = (0, 0, 2);", "      ClippingPlaneNormal: float3 = (0, 0, 0);", &boat),
              0);
    CDsgnHydroFoilCore* skeg = boat->GetHull(0)->KeelAt(0);
    EXPECT_EQ(skeg->GetClippingPlane()->frame, nullptr);
    // The plane as given keeps its point, -0.25 in z, while the normalised copy is cleared
    // altogether, so its point reads 0 below.
    DsgnExpectFloat3(&skeg->GetClippingPlane()->point, {0, 0, -0.25f});
    EXPECT_EQ(skeg->GetClippingPlaneNormalized()->point.z, 0);
}

} // namespace
