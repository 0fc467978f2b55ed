// The rig in the boat design file: mast with visual, boom bracket and boom, gaff, sprit, vane,
// spinnaker pole, the mainsail tuner and the gennaker pole. The reviewed fixture loads into the parts
// and saves back key for key and byte for byte, and the parts keep their values as given while their
// simulated twins adjust their own.
#include "SimDsgn/Boat/DsgnBoatFileSupport.h"
#include "SimDsgn/Boat/DsgnRigBoatText.h"
#include "SimDsgn/Frame/DsgnCylinder.h"

#include "SimObj/Parts/SimCrew.h"
#include "SimObj/Parts/SimDualBackstay.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimMastVisual.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

#include <gtest/gtest.h>

#include "korvanel/KDQFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

// Writes the rig fixture, whole or with lines exchanged, into a test folder, loads it into a fresh
// boat and checks the design parts against their simulated twins. The helpers return the load's
// code and hand out the boat separately, so that tests can also look at what a failed load left
// behind. Further tests call setters, delete parts or save and load again, watching the boat's
// modified flag, the twins' adjusted values and the text that was written. The bend test goes
// without the fixture and uses a small mast mesh of its own.
class DsgnRigFileTest : public DsgnBoatFileFixture {
protected:
    // The fixture with one line replaced (an empty replacement removes it), loaded into a new boat.
    int32_t LoadText(const std::string& line = {}, const std::string& replacement = {}, CDsgnBoat** loaded = nullptr) {
        // An empty line makes LoadEdited skip the edit, so a call without arguments loads the
        // fixture unchanged.
        return LoadEdited({{line, replacement}}, loaded);
    }
    // Applies the edits in order to a copy of the fixture, each to the first match in the text as
    // the earlier edits left it. A line that is not found fails the test, but the load still runs.
    int32_t LoadEdited(const std::vector<std::pair<std::string, std::string>>& edits, CDsgnBoat** loaded = nullptr) {
        std::string text = kDsgnRigBoatText;
        for (const auto& [line, replacement] : edits) {
            if (line.empty())
                continue;
            // The added newline ties the match to the end of a line, but not to its start: a line
            // given with four leading spaces also matches one indented by eight. Where a text
            // occurs more than once, the first occurrence is the one that changes.
            const size_t at = text.find(line + "\n");
            EXPECT_NE(at, std::string::npos) << line;
            // The length plus one takes the line's newline along, so an empty replacement removes
            // the line without leaving a blank one; any other replacement gets its newline back.
            if (at != std::string::npos)
                text.replace(at, line.size() + 1, replacement.empty() ? "" : replacement + "\n");
        }
        // Each call writes the same file name, so a second load within one test replaces the text
        // of the first.
        KDQWriteTextForm(folder, "rig.sdsg.txt", KDQFixtureLines(text.c_str()));
        CDsgnBoat* boat = NewBoat();
        // Handed out before the load, so that the caller has the boat even when the load returns
        // an error.
        if (loaded)
            *loaded = boat;
        return Load("rig.sdsg.txt", boat);
    }

    CDsgnBoat* LoadFixture() {
        CDsgnBoat* boat = nullptr;
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // function has to return a pointer.
        EXPECT_EQ(LoadText({}, {}, &boat), 0);
        return boat;
    }

    // A mast mesh 12 m high.
    void WriteMastMesh() {
        meshtest::Loaded mesh;
        // One triangle is enough: its corners lie at z 0, 6 and 12, which gives the mesh the
        // height that the bend test divides by.
        const SMeshVertex vertices[3] = {meshtest::Vertex(0, 0, 0), meshtest::Vertex(0.1f, 0, 6),
                                         meshtest::Vertex(0, 0.1f, 12)};
        const uint32_t indices[3] = {0, 1, 2};
        const SMeshSubset subset = {0, 0, 3};
        mesh.levels.Append(new CSimMeshLOD(vertices, 3, indices, 3, &subset, 1, 256));
        mesh.materials.Append(meshtest::Material());
        // Starting from -1 makes sure that a 0 afterwards was set by the call and is not merely
        // left over. The other tests start their error codes the same way.
        int32_t error = -1;
        MeshFileWriteMVMESH(folder.W("mast.mvmesh"), StrW(u"mast"), mesh.levels, mesh.materials, 0, &error);
        ASSERT_EQ(error, 0);
    }
};

// Walks through the parts from the mast outwards and compares design values with the fixture and,
// where a twin is at hand, with the twin. Values are compared exactly, because the fixture's
// numbers read back as the very floats written here; 0.0874999985, for example, reads as 0.0875f.
TEST_F(DsgnRigFileTest, TheFixtureLoadsIntoThePartsAndTheirTwins) {
    CDsgnBoat* boat = LoadFixture();
    ASSERT_NE(boat, nullptr);
    CDsgnMast* mast = boat->GetMast();
    ASSERT_NE(mast, nullptr);
    EXPECT_EQ(mast->GetLen(), 12);
    EXPECT_EQ(mast->Sim()->length, 12);
    EXPECT_EQ(mast->GetRadiusFoot()->y, 0.0875f);
    EXPECT_EQ(mast->GetBendParams0()->y, -0.5f);
    EXPECT_EQ(mast->Sim()->bendParams0.y, -0.5f);
    // The name is built from its characters and its stored length, so the comparison does not
    // depend on a terminator.
    EXPECT_EQ(DsgnFileUtf8(std::u16string(mast->GetMastVisual()->GetName()->chars,
                                          size_t(mast->GetMastVisual()->GetName()->length))),
              "Mast");
    ASSERT_NE(mast->Sim()->visual, nullptr);
    EXPECT_TRUE(mast->Sim()->visual->fileName.Equals(folder.W("deck.mvmesh"))) << "the mesh is loaded";

    CSimMainsailTuner* tuner = boat->GetMainsailTuner();
    ASSERT_NE(tuner, nullptr);
    EXPECT_EQ(tuner->GetF_Downhaul_BoomRy(), 2);
    EXPECT_EQ(tuner->GetF_MastBending_CurvatureTop(), 0.0625f);

    CDsgnBoomBracket* bracket = mast->GetBoomBracket();
    ASSERT_NE(bracket, nullptr);
    EXPECT_EQ(bracket->GetInertiaAddZ(), 2.5f);
    CDsgnBoom* boom = bracket->GetBoom();
    // In the fixture this GUID is 00000005-0000-4000-8000-000000000000; the group 8000 is the
    // first two bytes of the last array, 0x80 and 0.
    EXPECT_TRUE(GUIDEquals(*boom->GetGUID(), GUID{5, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0}})) << "the boom's own GUID";
    EXPECT_TRUE(GUIDEquals(boom->GetSimFrame()->guid, *boom->GetGUID()));
    EXPECT_EQ(boom->GetLen(), 4.5f);
    EXPECT_EQ(boom->GetRyMin(), -0.125f);
    EXPECT_EQ(boom->GetMeshCount(), 1);
    EXPECT_EQ(mast->GetGaff()->GetRy0(), 0.375f);
    EXPECT_EQ(mast->GetSprit()->GetMastPos()->z, 6);
    EXPECT_NE(mast->GetVane(), nullptr);

    // A null gybe-frame GUID is drawn once for both sides.
    CDsgnSpinnakerPole* pole = mast->GetSpinnakerPole();
    ASSERT_NE(pole, nullptr);
    EXPECT_FALSE(GUIDEquals(pole->GybeFrameGUID(), kGUIDNull));
    auto* simPole = static_cast<CSimSpinnakerPole*>(pole->GetSimFrame());
    // The design pole and the simulated gybe frame must share the drawn GUID. Two separate draws
    // would pass the check against null above but fail here.
    EXPECT_TRUE(GUIDEquals(simPole->gybeFrame->guid, pole->GybeFrameGUID()));
    EXPECT_EQ(simPole->length, 3.5f);
    EXPECT_EQ(simPole->rz.min, -1.5f);

    // The start stays as given in the design; the simulated pole starts at its end.
    CDsgnGennakerPole* gennakerPole = boat->GetGennakerPole();
    ASSERT_NE(gennakerPole, nullptr);
    EXPECT_EQ(gennakerPole->GetPosRel0(), 1.5f);
    auto* simGennakerPole = static_cast<CSimGennakerPole*>(gennakerPole->GetSimFrame());
    // The given 1.5 is cut to 1, the end of the relative travel, in the twin alone.
    EXPECT_EQ(simGennakerPole->posRel0, 1);
    EXPECT_EQ(simGennakerPole->length, 2.5f);
}

// Compares the saved text with the fixture line by line, so a key that is lost, added or written
// in another place shows up, as does a float printed differently.
TEST_F(DsgnRigFileTest, TheFixtureSavesBackKeyForKeyAndAgainByteForByte) {
    CDsgnBoat* boat = LoadFixture();
    ASSERT_NE(boat, nullptr);
    int32_t error = -1;
    const StrW saved = folder.W("saved.sdsg");
    ASSERT_TRUE(boat->SaveAs(&saved, &error)) << error;
    // The drawn gybe-frame GUID takes the null one's place.
    std::string expected = kDsgnRigBoatText;
    const std::string nullGybe = "GUIDGybeFrame: guid = {00000000-0000-0000-0000-000000000000};";
    const size_t at = expected.find(nullGybe);
    ASSERT_NE(at, std::string::npos);
    // The GUID is taken from the loaded boat, since the fixture cannot know what the load drew.
    const GUID drawn = boat->GetMast()->GetSpinnakerPole()->GybeFrameGUID();
    char line[80];
    // Just the first group is filled in from the drawn GUID; the rest is expected to have the
    // fixed form used throughout the fixture. The finished line has 61 characters and fits the
    // buffer with its terminator.
    std::snprintf(line, sizeof line, "GUIDGybeFrame: guid = {%08X-0000-4000-8000-000000000000};", unsigned(drawn.data1));
    // The searched text has no leading spaces, so the line keeps the indentation it has in the
    // fixture.
    expected.replace(at, nullGybe.size(), line);
    DsgnExpectSameLines(DsgnFileLines(folder.Read("saved.sdsg.txt")), expected);

    ExpectSavedPairCycles();
}

// Zero and negative lengths and radii are raised to 0.001, value by value. The boom's RadiusEndZ
// of -1 becomes 0.001 while its RadiusEndY stays 0.03125.
TEST_F(DsgnRigFileTest, LengthsAndRadiiBelowAMillimetreAreRaisedEachOnItsOwn) {
    CDsgnBoat* boat = nullptr;
    // The Len lines of the boom, the spinnaker pole and the gennaker pole are told apart by their
    // values 4.5, 3.5 and 2.5. The indentation alone would not do, since a shorter one also
    // matches within a deeper line.
    ASSERT_EQ(LoadEdited({{"    RadiusTop: float2 = (0.03125, 0.0399999991);", "    RadiusTop: float2 = (0, 0);"},
                          {"        Len: float = 4.5;", "        Len: float = 0;"},
                          {"        RadiusEndZ: float = 0.0399999991;", "        RadiusEndZ: float = -1;"},
                          {"      Len: float = 3.5;", "      Len: float = 0;"},
                          {"    Len: float = 2.5;", "    Len: float = -2;"}},
                         &boat),
              0);
    CDsgnMast* mast = boat->GetMast();
    EXPECT_EQ(mast->GetRadiusTop()->x, 0.001f);
    EXPECT_EQ(mast->GetRadiusTop()->y, 0.001f);
    EXPECT_EQ(mast->GetRadiusFoot()->x, 0.0625f) << "the foot keeps its radii";
    CDsgnBoom* boom = mast->GetBoomBracket()->GetBoom();
    EXPECT_EQ(boom->GetLen(), 0.001f);
    EXPECT_EQ(boom->GetRadiusEndZ(), 0.001f);
    EXPECT_EQ(boom->GetRadiusEndY(), 0.03125f);
    CDsgnSpinnakerPole* pole = mast->GetSpinnakerPole();
    EXPECT_EQ(pole->GetLen(), 0.001f);
    // The twin must receive the raised length and not the 0 from the file.
    EXPECT_EQ(static_cast<CSimSpinnakerPole*>(pole->GetSimFrame())->length, 0.001f);
    EXPECT_EQ(boat->GetGennakerPole()->GetLen(), 0.001f);
    EXPECT_EQ(static_cast<CSimGennakerPole*>(boat->GetGennakerPole()->GetSimFrame())->length, 0.001f);
}

// A sail flag set without its sail's object ends the load with the reader's code. A mast mesh that
// cannot be loaded ends it with the load's code, the mast staying.
TEST_F(DsgnRigFileTest, ReaderErrors) {
    // A code of 0 or more must be met exactly; a negative one stands for any error, for the case
    // where the load's own code is not fixed here.
    struct Row {
        const char* line;
        const char* replacement;
        int32_t code;
    };
    // The FileName text also occurs in the meshes of the boom and of cylinder A. The mast's visual
    // comes first in the fixture, so that is the one whose file goes missing.
    const Row rows[] = {
        {"      HasMainSail: bool = false;", "      HasMainSail: bool = true;", 60},
        {"      HasSpinnaker: bool = false;", "      HasSpinnaker: bool = true;", 60},
        {"      FileName: filelink = <deck.mvmesh>;", "      FileName: filelink = <missing.mvmesh>;", -1},
    };
    for (const Row& row : rows) {
        // Adds the row's line to each failure message in this pass, since the checks are the same
        // for all rows.
        SCOPED_TRACE(row.line);
        CDsgnBoat* boat = nullptr;
        const int32_t code = LoadText(row.line, row.replacement, &boat);
        if (row.code < 0)
            EXPECT_NE(code, 0);
        else
            EXPECT_EQ(code, row.code);
        EXPECT_NE(boat->GetMast(), nullptr) << "what was read stays";
    }
}

// Cuts the mast out of the text together with whatever depends on it, then checks that loading,
// saving, creating and deleting keep the tuner tied to the mast.
TEST_F(DsgnRigFileTest, ABoatWithoutMastHasNoTunerAndNoTunerBlock) {
    // The mast's object and the tuner's go; the gate stays.
    std::string text = kDsgnRigBoatText;
    // The cut runs from the mast's object up to the next key of the boat, so the nested boom,
    // gaff, sprit, vane and pole go with it. Each position below is looked up after the previous
    // cut, because a cut shifts the text behind it.
    const size_t mastBegin = text.find("  object CDsgnMast1");
    const size_t mastEnd = text.find("  HasWaterBallast:");
    text.replace(mastBegin, mastEnd - mastBegin, "");
    const size_t tunerBegin = text.find("  object CSimMainsailTuner1");
    const size_t tunerEnd = text.find("  HasTraveler:");
    text.replace(tunerBegin, tunerEnd - tunerBegin, "");
    // The cylinders have to go too: C has the mast as its parent, and A and B are attached to it,
    // so their references would point to an object that is no longer in the file.
    const size_t cylindersBegin = text.find("  CylinderCount: int32 = 4;");
    const size_t cylindersEnd = text.find("  HasDualBackstay:");
    text.replace(cylindersBegin, cylindersEnd - cylindersBegin, "  CylinderCount: int32 = 0;\n");
    const size_t gate = text.find("HasMast: bool = true;");
    // 21 is the length of the searched text, "HasMast: bool = true;".
    text.replace(gate, 21, "HasMast: bool = false;");
    KDQWriteTextForm(folder, "bare.sdsg.txt", KDQFixtureLines(text.c_str()));
    CDsgnBoat* boat = NewBoat();
    ASSERT_EQ(Load("bare.sdsg.txt", boat), 0);
    EXPECT_EQ(boat->GetMast(), nullptr);
    EXPECT_EQ(boat->GetMainsailTuner(), nullptr);
    int32_t error = -1;
    const StrW saved = folder.W("bare.sdsg");
    ASSERT_TRUE(boat->SaveAs(&saved, &error)) << error;
    // Looks through every saved line, because without a mast the tuner's block must be left out
    // altogether and not written with default values.
    for (const std::string& line : DsgnFileLines(folder.Read("bare.sdsg.txt")))
        EXPECT_EQ(line.find("CSimMainsailTuner"), std::string::npos) << line;

    // The tuner goes with its mast.
    boat->CreateMast(nullptr);
    // Creating the mast brings the tuner along without a call of its own.
    EXPECT_NE(boat->GetMainsailTuner(), nullptr);
    boat->DeleteMast();
    EXPECT_EQ(boat->GetMainsailTuner(), nullptr);
}

// Tells apart three kinds of values: angles, which do not mark the document; limits, which the
// design keeps as given; and the twin's copies, which are made to fit each other.
TEST_F(DsgnRigFileTest, TheDesignKeepsItsValuesAsGivenWhileTheTwinsAdjustTheirs) {
    CDsgnBoat* boat = LoadFixture();
    ASSERT_NE(boat, nullptr);
    CDsgnBoomBracket* bracket = boat->GetMast()->GetBoomBracket();
    // The design part hands out its twin as a general frame, so the cast is needed to reach the
    // angle and its limits.
    auto* simBracket = static_cast<CSimBoomBracket*>(bracket->GetSimFrame());
    // The angle stops at the nearer limit and is not the design's to store.
    boat->SetModified(false);
    // The bracket's range is -1.25 to 1.25, so 2 ends at 1.25 and -3 below at -1.25.
    bracket->SetRz(2);
    EXPECT_EQ(bracket->GetRz(), 1.25f);
    bracket->SetRz(-3);
    EXPECT_EQ(simBracket->rz.current, -1.25f);
    EXPECT_FALSE(boat->IsModified());
    // A maximum below the minimum lowers the twin's minimum; the design keeps its own.
    bracket->SetRzMax(-2);
    EXPECT_EQ(bracket->GetRzMin(), -1.25f);
    // The twin's minimum follows the new maximum down from -1.25 to -2, so its range does not turn
    // round.
    EXPECT_EQ(simBracket->rz.min, -2);

    // A new maximum below the boom's angle moves the simulated boom at once; its angle marks nothing.
    CDsgnBoom* boom = bracket->GetBoom();
    auto* simBoom = static_cast<CSimBoom*>(boom->GetSimFrame());
    boat->SetModified(false);
    // 0.2 lies within the fixture's range of -0.125 to 0.25, so it arrives unchanged and leaves
    // room for the lower maximum that follows.
    boom->SetRy(0.2f);
    EXPECT_EQ(simBoom->ry.current, 0.2f);
    EXPECT_FALSE(boat->IsModified());
    boom->SetRyMax(0.1f);
    EXPECT_EQ(simBoom->ry.current, 0.1f);
    // Unlike the bracket's GetRz above, which gives the limited angle, the boom's GetRy still
    // gives the 0.2 that was set, although its twin has moved to 0.1.
    EXPECT_EQ(boom->GetRy(), 0.2f);
    // The maximum is stored in the file, so changing it marks the document, while the angle before
    // it did not.
    EXPECT_TRUE(boat->IsModified());
}

// Setters of stored values mark the document even when the value stays the same, while deleting a
// part that is not there leaves the mark alone.
TEST_F(DsgnRigFileTest, SavedValuesMarkTheDocumentAndMissingPartsChangeNothing) {
    CDsgnBoat* boat = LoadFixture();
    ASSERT_NE(boat, nullptr);
    CDsgnMast* mast = boat->GetMast();
    const SFloat2 radii = {0.1f, 0.1f};
    const SFloat3 bend = {0, 0, 0}, travel = {2, 0, 0};
    // The calls are kept as functions and run later in the loop, so that the flag can be cleared
    // before each one and a mark belongs to one setter.
    const std::pair<const char*, std::function<void()>> marking[] = {
        {"mast SetParams", [&] { mast->SetParams(11, &radii, &radii, 40, 1); }},
        {"mast SetBendParams0", [&] { mast->SetBendParams0(&bend); }},
        {"mast SetBending, unchanged", [&] { mast->SetBending(mast->GetBending()); }},
        {"gaff SetRy0, unchanged", [&] { mast->GetGaff()->SetRy0(mast->GetGaff()->GetRy0()); }},
        {"gennaker pole SetPosDelta", [&] { boat->GetGennakerPole()->SetPosDelta(&travel); }},
        {"gennaker pole SetPosRel0", [&] { boat->GetGennakerPole()->SetPosRel0(-0.2f); }},
    };
    for (const auto& [name, call] : marking) {
        boat->SetModified(false);
        call();
        EXPECT_TRUE(boat->IsModified()) << name;
    }
    // The last call in the table set -0.2, below the start of the travel; the twin stops at 0,
    // just as it stops at 1 for the fixture's 1.5.
    EXPECT_EQ(static_cast<CSimGennakerPole*>(boat->GetGennakerPole()->GetSimFrame())->posRel0, 0);

    const IDsgnSprit* sprit = mast->GetSprit();
    mast->DeleteSprit();
    EXPECT_EQ(mast->GetSprit(), nullptr);
    EXPECT_EQ(mast->Sim()->sprit, nullptr);
    EXPECT_EQ(mast->Sim()->GetChildCount(), 5) << "bracket, gaff, vane, pole and cylinder C remain";
    boat->SetModified(false);
    // The sprit is already gone, so this second call must do nothing, which the flag shows.
    mast->DeleteSprit();
    EXPECT_FALSE(boat->IsModified());
    (void)sprit;
    // A second part of a kind is refused: the first would stay behind in both trees.
    EXPECT_EQ(mast->CreateGaff(nullptr), nullptr);
    EXPECT_EQ(mast->CreateBoomBracket(nullptr, nullptr), nullptr);
}

// Checks the rail's start on both sides, then loads a fixture whose rail block lacks a key.
TEST_F(DsgnRigFileTest, TheRailStartsWhereItsTravelStartsAndAFailedBlockLeavesNoRail) {
    CDsgnBoat* boat = LoadFixture();
    ASSERT_NE(boat, nullptr);
    CDsgnRail* rail = boat->GetRail();
    ASSERT_NE(rail, nullptr);
    // The current position is not in the file; after a load it equals the stored start PosRel0,
    // 0.25.
    EXPECT_EQ(rail->GetPosRel(), 0.25f);
    EXPECT_EQ(rail->GetCtrlSensDsgn(), 0.5f);
    auto* sim = static_cast<CSimRail*>(rail->GetSimFrame());
    EXPECT_EQ(sim->posDelta.y, 0.75f);
    EXPECT_EQ(sim->posRel, 0.25f);
    EXPECT_TRUE(GUIDEquals(sim->guid, GUID{12, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0}}));

    CDsgnBoat* broken = nullptr;
    // The empty replacement removes the line, so the reader does not find the key it expects and
    // the load fails in the middle of the rail.
    EXPECT_NE(LoadText("    CtrlSensDsgn: float = 0.5;", "", &broken), 0);
    EXPECT_EQ(broken->GetRail(), nullptr);
    // The half-read rail must be gone from the simulated boat as well, not just from the design.
    EXPECT_EQ(broken->SimBoat()->rail, nullptr);
}

// The simulated backstay sorts its mast positions by height; the design keeps the order they came in,
// and an index names the same point on both sides.
TEST_F(DsgnRigFileTest, TheBackstaysMastPositionsNameTheSamePointsOnBothSides) {
    // Collects the heights in the order the twin holds them, so that one comparison checks both
    // the values and the sorting.
    auto heights = [](const CSimDualBackstay* sim) {
        std::vector<float> z;
        for (int32_t i = 0; i < sim->mastPositions.count; ++i)
            z.push_back(sim->mastPositions[i].z);
        return z;
    };
    {
        CDsgnBoat* boat = LoadFixture();
        ASSERT_NE(boat, nullptr);
        CDsgnDualBackstay* backstay = boat->GetDualBackstay();
        auto* sim = static_cast<CSimDualBackstay*>(backstay->GetSimFrame());
        ASSERT_EQ(backstay->GetMastPositionCount(), 3);
        EXPECT_EQ(backstay->GetMastPosition(0)->z, 5);
        EXPECT_EQ(heights(sim), (std::vector<float>{3, 4, 5}));
        // Index 0 is the point at z 5 in the design, but the last one in the sorted twin. Passing
        // the index straight through would remove the point at z 3 instead.
        backstay->RemoveMastPosition(0);
        EXPECT_EQ(heights(sim), (std::vector<float>{3, 4}));
        // Each side has one leg for each mast position, so both must drop from three to two along
        // with the list.
        EXPECT_EQ(sim->Side(0)->legs.count, 2);
        EXPECT_EQ(sim->Side(1)->legs.count, 2);
        // The remaining design points move up: the one at z 3 had index 1 and now has index 0.
        EXPECT_EQ(backstay->GetMastPosition(0)->z, 3);
        // Two points are left, so index 2 lies past the end and gives null.
        EXPECT_EQ(backstay->GetMastPosition(2), nullptr);
    }
    {
        // A fresh boat, since the block above has already removed a point.
        CDsgnBoat* boat = LoadFixture();
        ASSERT_NE(boat, nullptr);
        CDsgnDualBackstay* backstay = boat->GetDualBackstay();
        auto* sim = static_cast<CSimDualBackstay*>(backstay->GetSimFrame());
        const SFloat3 moved = {0, 0, 3.5f};
        backstay->SetMastPosition(&moved, 1); // the z 3 point
        EXPECT_EQ(heights(sim), (std::vector<float>{3.5f, 4, 5}));
        EXPECT_EQ(backstay->GetMastPosition(1)->z, 3.5f);
    }
}

// The setter takes a count wider than the file's int16. The limit must give 32767; cutting 70000
// to its low sixteen bits would give 4464.
TEST_F(DsgnRigFileTest, TheBackstaysSegmentCountSaturatesInItsSixteenBits) {
    CDsgnBoat* boat = LoadFixture();
    ASSERT_NE(boat, nullptr);
    boat->GetDualBackstay()->SetRopeSegmentCount(70000);
    int32_t error = -1;
    const StrW saved = folder.W("wide.sdsg");
    ASSERT_TRUE(boat->SaveAs(&saved, &error)) << error;
    const std::vector<std::string> lines = DsgnFileLines(folder.Read("wide.sdsg.txt"));
    // The searched line includes its four leading spaces, since whole lines are compared.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "    RopeSegmentCount: int16 = 32767;"), lines.end());
    CDsgnBoat* again = NewBoat();
    ASSERT_EQ(Load("wide.sdsg", again), 0);
    EXPECT_EQ(again->GetDualBackstay()->GetRopeSegmentCount(), 32767);
}

// Follows the cylinders through loading, a new attach frame, a refused one and the deletion of the
// mast they reach to.
TEST_F(DsgnRigFileTest, CylindersKeepTheirOrderAndBuildTheirTwinOnlyWithAnAttachFrame) {
    CDsgnBoat* boat = LoadFixture();
    ASSERT_NE(boat, nullptr);
    // The fixture counts four, but C has the mast as its parent and is not in the boat's own list.
    ASSERT_EQ(boat->GetCylinderCount(), 3);
    auto name = [](IDsgnFrame* frame) {
        return DsgnFileUtf8(std::u16string(frame->GetName()->chars, size_t(frame->GetName()->length)));
    };
    // The file lists D, B, A, whereas the boat's indices give A, B, D; saving has to produce the
    // file's order again.
    EXPECT_EQ(name(boat->GetCylinder(0)) + name(boat->GetCylinder(1)) + name(boat->GetCylinder(2)), "ABD");
    auto* a = dynamic_cast<CDsgnCylinder*>(boat->GetCylinder(0));
    auto* b = dynamic_cast<CDsgnCylinder*>(boat->GetCylinder(1));
    auto* d = dynamic_cast<CDsgnCylinder*>(boat->GetCylinder(2));
    ASSERT_TRUE(a && b && d);
    EXPECT_EQ(d->GetSimFrame(), nullptr) << "no attach frame, no twin";
    EXPECT_EQ(d->GetRotation(), 2);
    EXPECT_EQ(d->GetAttachPos()->x, 0.5f);
    auto* simB = static_cast<CSimCylinder*>(b->GetSimFrame());
    ASSERT_NE(simB, nullptr);
    EXPECT_EQ(simB->rotationMode, 1);
    EXPECT_EQ(simB->attachFrame, boat->GetMast()->GetSimFrame());
    EXPECT_EQ(simB->attachPoint.z, 2);

    // A second attach frame builds a new twin with the body's and the rod's meshes loaded again.
    auto simCylinders = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < boat->SimBoat()->GetChildCount(); ++i)
            n += dynamic_cast<CSimCylinder*>(boat->SimBoat()->GetChild(i)) != nullptr;
        return n;
    };
    // These are A and B; D has no attach frame and so no twin.
    EXPECT_EQ(simCylinders(), 2);
    int32_t error = -1;
    a->SetAttachFrame(boat->GetRail(), &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(simCylinders(), 2);
    // Fetched after the change, because the new attach frame replaced the twin and an earlier
    // pointer would not lead to this one.
    auto* simA = static_cast<CSimCylinder*>(a->GetSimFrame());
    EXPECT_EQ(simA->attachFrame, boat->GetRail()->GetSimFrame());
    EXPECT_EQ(simA->GetVisualCount(), 1);
    // The rod's mesh belongs to the telescope, a frame of its own, so each of the two has one
    // visual.
    EXPECT_EQ(simA->telescope->GetVisualCount(), 1);
    EXPECT_EQ(simA->attachPoint.z, 1.5f);
    // The crew has no twin to reach to.
    a->SetAttachFrame(boat->GetCrew(), &error);
    EXPECT_EQ(error, 0x1001f);
    // The refused frame must leave the previous twin in place, not merely an equal one, hence the
    // comparison of pointers.
    EXPECT_EQ(a->GetSimFrame(), simA);

    // Deleting the mast clears the attach frame of the cylinder that reached to it.
    boat->DeleteMast();
    EXPECT_EQ(b->GetAttachFrame(), nullptr);
    EXPECT_EQ(b->GetSimFrame(), nullptr);
    // A's twin is the one left, because A was moved to the rail above and no longer depends on the
    // mast.
    EXPECT_EQ(simCylinders(), 1);
    const StrW saved = folder.W("nomast.sdsg");
    ASSERT_TRUE(boat->SaveAs(&saved, &error)) << error;
    CDsgnBoat* again = NewBoat();
    EXPECT_EQ(Load("nomast.sdsg", again), 0);
    // B stays in the design without an attach frame, as D does, so A, B and D all come back.
    EXPECT_EQ(again->GetCylinderCount(), 3);
}

// Exchanges the parent and attach frames for objects that cannot serve. A mesh or no object as the
// parent gives 60, while the crew, which has no twin, gives 0x1001f in either role.
TEST_F(DsgnRigFileTest, CylinderFramesMustBeFramesOfTheBoatWithTwins) {
    const std::string parent = "    ParentFrame: object = CDsgnMast1;";
    EXPECT_EQ(LoadText(parent, "    ParentFrame: object = CDsgnMesh1;"), 60);
    EXPECT_EQ(LoadText(parent, "    ParentFrame: object = CDsgnCrew1;"), 0x1001f);
    // A cylinder needs a parent, although it may do without an attach frame, as D shows with the
    // same 0.
    EXPECT_EQ(LoadText(parent, "    ParentFrame: object = 0;"), 60);
    EXPECT_EQ(LoadText("    AttachFrame: object = CDsgnBoat1;", "    AttachFrame: object = CDsgnCrew1;"), 0x1001f);
}

// The bent axis of a 12 m mast mesh against -b L (p0 u^3 + p1 u^2 + p2 u) and its derivative.
TEST_F(DsgnRigFileTest, TheBendFollowsTheCubicOverTheMeshHeight) {
    // The mesh file has to exist before SetFileNames below, which loads it.
    WriteMastMesh();
    CDsgnBoat* boat = NewBoat();
    CDsgnMast* mast = boat->CreateMast(nullptr);
    int32_t error = -1;
    const StrW file = folder.W("mast.mvmesh"), source;
    mast->GetMastVisual()->SetFileNames(&file, &source, &error);
    ASSERT_EQ(error, 0);
    const SFloat3 p = {0.3f, -0.2f, 0.05f};
    mast->SetBendParams0(&p);
    const float b = 0.8f;
    mast->SetBending(b);
    const double length = 12;
    for (double z : {0.0, 2.5, 6.0, 9.0, 12.0}) {
        const double u = z / length;
        // The height as a share of the mesh height, from 0 at the foot to 1 at the top.
        const double offset = -b * length * (p.x * u * u * u + p.y * u * u + p.z * u);
        // This is the derivative of the offset by z; the length drops out because u changes by 1/L
        // per metre. At z 6, u is 0.5, which gives an offset of -0.12 and a slope of -0.06.
        const double slope = -b * (3 * p.x * u * u + 2 * p.y * u + p.z);
        // The tolerance is 1e-5 for values up to 1 and grows with larger ones; at the top the
        // offset is -1.44, which allows 1.44e-5. The simulated side takes floats, so an exact
        // match with these doubles cannot be expected.
        EXPECT_NEAR(mast->Sim()->AxisOffset(float(z)), offset, 1e-5 * std::max(1.0, std::fabs(offset))) << z;
        EXPECT_NEAR(mast->Sim()->Slope(float(z)), slope, 1e-5 * std::max(1.0, std::fabs(slope))) << z;
    }
}

} // namespace
