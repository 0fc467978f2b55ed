// The boat design file: a full boat of the parts built so far saved as text and compared with a
// reviewed fixture, both forms read back and saved again byte for byte, and the reader's answers to
// mutated files.
#include "SimDsgn/Boat/DsgnBoatFileHeader.h"
#include "SimDsgn/Boat/DsgnBoatFileSupport.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/Parts/CrewFigures.h"
#include "SimObj/SimBoat.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The parts of this GUID show up in the text form in reading order: 1 is padded to 0001, and the
// eight bytes split after the second, so 0x83, 4 gives 8304 and the closing 9, 10 gives 090A. It
// identifies the design and stands at the top level of the file. The boat's frame has a GUID of
// its own from the counting source, and the tests keep the two apart.
const GUID kFixtureBoatGuid = {0xB0A7D516, 1, 0x4002, {0x83, 4, 5, 6, 7, 8, 9, 10}};

// The tests come at the format from two sides. FullBoat builds a design in code, which is saved
// and compared with kFullBoatText. LoadMutated goes the other way and loads that same text with
// one line changed. A change to FullBoat therefore needs the same change in the text. LoadMutated
// is only declared here because its body uses the text, which is defined further down.
class DsgnBoatFileTest : public DsgnBoatFileFixture {
protected:
    // Only x of the position goes into the mass point, whose y and z are fixed at 0 and -0.25. The
    // two positions thus differ in the file: the sounder placed at (1, 0.25, -1) has its mass
    // point at (1, 0, -0.25), so a reader or writer that mixed them up would be noticed.
    static void Place(CDsgnFrame* frame, const char16_t* name, SFloat3 pos0, float mass) {
        const StrW text(name);
        frame->SetName(&text);
        frame->SetPos0(&pos0);
        frame->GetMassRecord()->AddPointMass(mass, {pos0.x, 0, -0.25f});
    }

    // Every part built so far, with values that differ from their defaults.
    CDsgnBoat* FullBoat() {
        // The order of the calls below decides the GUIDs in the expected text, since the source
        // counts up. The boat takes 1, the ballast 3, and the instruments follow as 4 to 9. Meshes
        // take no number: the compass has 5 and the sounder 6, although the Binnacle mesh is added
        // between them. Creating parts in another order would change the text.
        CDsgnBoat* boat = NewBoat();
        // The zero mass point added here does not reach the file. SetMassProperties further down
        // replaces the boat's points with the eight corners of a box, so MassPointCount is 8 and
        // not 9.
        Place(boat, u"Fixture", {0, 0, 0}, 0);
        boat->SetBoatGUID(&kFixtureBoatGuid);
        // Each byte is one part of the version, the highest first, so 0x01020304 is written as
        // 1.2.3.4.
        boat->SetBoatVersion(0x01020304);
        boat->SetShipType(2);
        // A boat that nothing was read into answers 29, so 31 shows that the value really went
        // through the file.
        boat->SetProductID(31);
        // The three components of state0 are written under separate keys: x as State0Z, y as
        // State0Rx and z as State0Ry. The values are binary fractions such as 1/64 and -1/32,
        // which a float holds exactly, so the text shows them without rounding.
        const SFloat3 state0 = {-0.5f, 0.015625f, -0.03125f}, cg = {0.5f, 0, -0.75f}, inertia = {400, 1600, 1800};
        boat->SetState0(&state0);
        // The mass is shared by eight corners, 900 / 8 = 112.5 each. The half-extent in x is
        // sqrt((1600 + 1800 - 400) / 1800) = 1.29099, which around the CG at 0.5 gives -0.79099
        // and 1.79099. In the same way y gets 0.57735 and z 0.33333, hence z from -1.08333 to
        // -0.41667.
        boat->SetMassProperties(900, &cg, &inertia);
        boat->SetCtrlRudderSensDsgn(0.75f);
        // No test here writes this file: saving and loading a design keep the sound as a link and
        // do not need it to exist. The path lies in the test's folder, so the link is written as
        // the bare name.
        const StrW horn = folder.W("horn.wav");
        boat->SetSndHorn(&horn);
        boat->SetRightMomentFactor(1.25f);
        boat->SetRaceClass(12);
        AddDeck(boat, u"Deck");
        boat->SimBoat()->GetCollision()->SetMaterial(2);
        boat->SimBoat()->GetCollision()->AddSphere({1, 0, -0.5f}, 0.75f);
        boat->SimBoat()->GetCollision()->AddSphere({-2.5f, 0.25f, 0}, 1.5f);
        Place(boat->CreateWaterBallast(nullptr), u"Ballast", {-1, 0, -0.5f}, 250);
        Place(boat->CreateAirPTSensor(nullptr), u"Air", {0.5f, 0, 2}, 0.5f);
        Place(boat->CreateCompass(nullptr), u"Compass", {-2, 0, 0.5f}, 1.5f);
        AddDeck(boat->GetCompass(), u"Binnacle");
        Place(boat->CreateEchoSounder(nullptr), u"Sounder", {1, 0.25f, -1}, 0.25f);
        Place(boat->CreateGPS(nullptr), u"GPS", {-3, 0, 1}, 0.125f);
        AddDeck(boat->GetGPS(), u"Antenna");
        Place(boat->CreateLog(nullptr), u"Log", {0.75f, -0.25f, -1}, 0.25f);
        CDsgnWindsensor* wind = boat->CreateWindsensor(nullptr);
        Place(wind, u"Wind", {0, 0, 12}, 0.75f);
        // The limits and the rest value differ from each other and from zero, so the three keys
        // R0, RMax and RMin cannot be swapped unnoticed. The other frames leave all three at zero.
        const SFloat3 rMax = {0, 0, 3}, rMin = {0, 0, -3}, r0 = {0, 0, 0.5f};
        wind->SetRMax(&rMax);
        wind->SetRMin(&rMin);
        wind->SetR0(&r0);
        CDsgnSelfTackingJibCar* car = boat->CreateSelfTackingJibCar(nullptr);
        int32_t error = -1;
        const StrW carFile = folder.W("car.mvmesh"), carName(u"Car");
        EXPECT_EQ(crewtest::SaveFigure(carFile, crewtest::SpineSkeleton(), u"Car"), 0); // the car's frame tree
        // The frame tree was written just before, so the link can be followed and the answer must
        // be 0. The checks in this method are EXPECT and not ASSERT because an ASSERT returns
        // without a value, which a method returning a pointer does not allow.
        car->SetFileName(&carFile, &error);
        EXPECT_EQ(error, 0);
        car->SetName(&carName);
        car->SetMaxJibRz(0.25f);
        return boat;
    }

    // The fixture's text with one line replaced (or, with an empty replacement, removed).
    int32_t LoadMutated(const std::string& line, const std::string& replacement, CDsgnBoat** loaded = nullptr);
};

// Reviewed by hand against the layout (the box corners: half-extents sqrt((Iy + Iz - Ix) / 2m) and so
// on around the CG): top level with the header's nine names and descriptions,
// "CDsgnBoat" with the boat frame's GUID and frame record, the boat's values, its mesh, the spheres
// and their material, every block in order (the later kinds absent), the water ballast without a mesh
// list, the instruments with theirs, the car with its three keys only, and the crew with no group.
const char kFullBoatText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ SDsg";
FileVersion: version = 1.0.0.0;
GUID: guid = {B0A7D516-0001-4002-8304-05060708090A};
BoatVersion: version = 1.2.3.4;
ShipType: int32 = 2;
Names: str[9] = "Fixture", "", "", "", "", "", "", "", "";
Descriptions: str[9] = "", "", "", "", "", "", "", "", "";
ProductID: uint32 = 31;
object CDsgnBoat1: CDsgnBoat {
  GUID: guid = {00000001-0000-4000-8000-000000000000};
  Name: str = "Fixture";
  Pos0: double3 = (0, 0, 0);
  PosDelta: float3 = (0, 0, 0);
  PosRel0: float = 0;
  R0: float3 = (0, 0, 0);
  RMax: float3 = (0, 0, 0);
  RMin: float3 = (0, 0, 0);
  MassPointCount: int32 = 8;
  Mass: float = 112.5;
  Position: float3 = (-0.790994406, -0.577350259, -1.08333337);
  Mass: float = 112.5;
  Position: float3 = (-0.790994406, 0.577350259, -1.08333337);
  Mass: float = 112.5;
  Position: float3 = (-0.790994406, 0.577350259, -0.416666657);
  Mass: float = 112.5;
  Position: float3 = (-0.790994406, -0.577350259, -0.416666657);
  Mass: float = 112.5;
  Position: float3 = (1.79099441, -0.577350259, -1.08333337);
  Mass: float = 112.5;
  Position: float3 = (1.79099441, 0.577350259, -1.08333337);
  Mass: float = 112.5;
  Position: float3 = (1.79099441, 0.577350259, -0.416666657);
  Mass: float = 112.5;
  Position: float3 = (1.79099441, -0.577350259, -0.416666657);
  State0Z: float = -0.5;
  State0Rx: float = 0.015625;
  State0Ry: float = -0.03125;
  Mass: float = 900;
  Inertia: float3 = (400, 1600, 1800);
  CG: float3 = (0.5, 0, -0.75);
  CtrlRudderSensDsgn: float = 0.75;
  SndHorn: filelink = <horn.wav>;
  RightMomentFactor: float = 1.25;
  RaceClass: int32 = 12;
  MeshCount: int32 = 1;
  object CDsgnMesh1: CDsgnMesh {
    Name: str = "Deck";
    FileName: filelink = <deck.mvmesh>;
    SourceFileName: str = "deck.blend";
  }
  ColSphereCount: int32 = 2;
  Material: int32 = 2;
  object CSimCollision1: CSimCollision {
    Center: float3 = (1, 0, -0.5);
    Radius: float = 0.75;
  }
  object CSimCollision2: CSimCollision {
    Center: float3 = (-2.5, 0.25, 0);
    Radius: float = 1.5;
  }
  HasAnchor: bool = false;
  HasPropulsionUnit: bool = false;
  HullCount: int32 = 0;
  HasRudderCrossbar: bool = false;
  HasMast: bool = false;
  HasWaterBallast: bool = true;
  object CDsgnWaterBallast1: CDsgnWaterBallast {
    GUID: guid = {00000003-0000-4000-8000-000000000000};
    Name: str = "Ballast";
    Pos0: double3 = (-1, 0, -0.5);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 1;
    Mass: float = 250;
    Position: float3 = (-1, 0, -0.25);
  }
  HasJib: bool = false;
  HasGennakerPole: bool = false;
  HasGennaker: bool = false;
  HasAirPTSensor: bool = true;
  object CDsgnAirPTSensor1: CDsgnAirPTSensor {
    GUID: guid = {00000004-0000-4000-8000-000000000000};
    Name: str = "Air";
    Pos0: double3 = (0.5, 0, 2);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 1;
    Mass: float = 0.5;
    Position: float3 = (0.5, 0, -0.25);
    MeshCount: int32 = 0;
  }
  HasCompass: bool = true;
  object CDsgnCompass1: CDsgnCompass {
    GUID: guid = {00000005-0000-4000-8000-000000000000};
    Name: str = "Compass";
    Pos0: double3 = (-2, 0, 0.5);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 1;
    Mass: float = 1.5;
    Position: float3 = (-2, 0, -0.25);
    MeshCount: int32 = 1;
    object CDsgnMesh2: CDsgnMesh {
      Name: str = "Binnacle";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "deck.blend";
    }
  }
  HasEchoSounder: bool = true;
  object CDsgnEchoSounder1: CDsgnEchoSounder {
    GUID: guid = {00000006-0000-4000-8000-000000000000};
    Name: str = "Sounder";
    Pos0: double3 = (1, 0.25, -1);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 1;
    Mass: float = 0.25;
    Position: float3 = (1, 0, -0.25);
    MeshCount: int32 = 0;
  }
  HasGPS: bool = true;
  object CDsgnGPS1: CDsgnGPS {
    GUID: guid = {00000007-0000-4000-8000-000000000000};
    Name: str = "GPS";
    Pos0: double3 = (-3, 0, 1);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 1;
    Mass: float = 0.125;
    Position: float3 = (-3, 0, -0.25);
    MeshCount: int32 = 1;
    object CDsgnMesh3: CDsgnMesh {
      Name: str = "Antenna";
      FileName: filelink = <deck.mvmesh>;
      SourceFileName: str = "deck.blend";
    }
  }
  HasLog: bool = true;
  object CDsgnLog1: CDsgnLog {
    GUID: guid = {00000008-0000-4000-8000-000000000000};
    Name: str = "Log";
    Pos0: double3 = (0.75, -0.25, -1);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0);
    RMax: float3 = (0, 0, 0);
    RMin: float3 = (0, 0, 0);
    MassPointCount: int32 = 1;
    Mass: float = 0.25;
    Position: float3 = (0.75, 0, -0.25);
    MeshCount: int32 = 0;
  }
  HasWindsensor: bool = true;
  object CDsgnWindsensor1: CDsgnWindsensor {
    GUID: guid = {00000009-0000-4000-8000-000000000000};
    Name: str = "Wind";
    Pos0: double3 = (0, 0, 12);
    PosDelta: float3 = (0, 0, 0);
    PosRel0: float = 0;
    R0: float3 = (0, 0, 0.5);
    RMax: float3 = (0, 0, 3);
    RMin: float3 = (0, 0, -3);
    MassPointCount: int32 = 1;
    Mass: float = 0.75;
    Position: float3 = (0, 0, -0.25);
    MeshCount: int32 = 0;
  }
  HasTraveler: bool = false;
  HasRail: bool = false;
  HasSelfTackingJibCar: bool = true;
  object CDsgnSelfTackingJibCar1: CDsgnSelfTackingJibCar {
    FileName: filelink = <car.mvmesh>;
    Name: str = "Car";
    MaxJibRz: float = 0.25;
  }
  object CDsgnCrew1: CDsgnCrew {
    CrewMemberGroupCount: int32 = 0;
  }
  CylinderCount: int32 = 0;
  HasDualBackstay: bool = false;
  HasForesheetP: bool = false;
  HasForesheetS: bool = false;
  HasSelfTackingJibSheet: bool = false;
  HasGennakerSheetP: bool = false;
  HasGennakerSheetS: bool = false;
  HasMainsheet: bool = false;
  HasSpinnakerSheetP: bool = false;
  HasSpinnakerSheetS: bool = false;
  HasJibStay: bool = false;
  HasBackstay: bool = false;
  RopeCount: int32 = 0;
}
)";

// One SaveAs writes two files, the binary one under the given name and a text copy with ".txt"
// added. Only the text is compared here. That the binary file holds the same design is shown by
// the test that loads both forms.
TEST_F(DsgnBoatFileTest, AFullBoatSavesAsTheReviewedTextKeyByKey) {
    CDsgnBoat* boat = FullBoat();
    int32_t error = -1;
    const StrW name = folder.W("full.sdsg");
    ASSERT_TRUE(boat->SaveAs(&name, &error)) << error;
    EXPECT_FALSE(boat->IsModified());
    DsgnExpectSameLines(DsgnFileLines(folder.Read("full.sdsg.txt")), kFullBoatText);
}

// The search takes the first place where the line's text ends a line, and it does not ask for the
// start of one. "  MassPointCount: int32 = 1;" therefore hits the ballast, as the boat's own count
// is 8. The match starts two blanks into that deeper line, and these two stay in front of the
// replacement, which keeps the indentation right.
int32_t DsgnBoatFileTest::LoadMutated(const std::string& line, const std::string& replacement, CDsgnBoat** loaded) {
    std::string text = kFullBoatText;
    const size_t at = text.find(line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    // The line end is replaced together with the line, so a removed line leaves no blank one
    // behind.
    text.replace(at, line.size() + 1, replacement.empty() ? "" : replacement + "\n");
    // The fixture's links lie in the test's folder; so do the mesh files and the car's frame tree.
    KDQWriteTextForm(folder, "mutated.sdsg", KDQFixtureLines(text.c_str()));
    EXPECT_EQ(crewtest::SaveFigure(folder.W("car.mvmesh"), crewtest::SpineSkeleton(), u"Car"), 0);
    // A new boat is needed for each load, because a boat that already has parts is refused. The
    // fixture owns it until the test ends, so the pointer handed out stays valid for the caller.
    CDsgnBoat* boat = NewBoat();
    // The pointer is handed out before the load, so that a caller can look at the boat even when
    // the load fails.
    if (loaded)
        *loaded = boat;
    return Load("mutated.sdsg", boat);
}

// The design is saved once, then loaded from the binary file and from the text copy in turn, and
// each loaded boat is saved again. Equal bytes in both files show that nothing is lost or
// reordered. The checks in between look at state which the bytes alone would not reveal, such as
// the simulated twin and parts made only for reading.
TEST_F(DsgnBoatFileTest, BothFormsLoadTheSameDesignAndSaveAgainByteForByte) {
    int32_t error = -1;
    const StrW name = folder.W("full.sdsg");
    ASSERT_TRUE(FullBoat()->SaveAs(&name, &error));
    for (const std::string source : {"full.sdsg", "full.sdsg.txt"}) {
        SCOPED_TRACE(source);
        CDsgnBoat* boat = NewBoat();
        ASSERT_EQ(Load(source, boat), 0);
        EXPECT_FALSE(boat->IsModified()) << "what was read is what the file holds";
        ASSERT_NE(boat->GetGPS(), nullptr);
        EXPECT_EQ(boat->GetGPS()->GetMeshCount(), 1);
        EXPECT_EQ(boat->GetGPS()->GetSimFrame()->GetVisualCount(), 1) << "the mesh is loaded onto the twin";
        EXPECT_EQ(boat->GetRail(), nullptr) << "the rail made for reading is gone again";
        EXPECT_EQ(boat->SimBoat()->rail, nullptr);
        ASSERT_NE(boat->SimBoat()->selfTackingJibCar, nullptr);
        EXPECT_EQ(boat->SimBoat()->selfTackingJibCar->jibAngleMax, 0.25f);
        EXPECT_EQ(boat->SimBoat()->GetCollision()->GetSphereCount(), 2);
        // The file holds eight points in the frame record and, further down, the mass, inertia and
        // CG from which eight corners are made. If these were added to the points already read,
        // the count would be 16.
        EXPECT_EQ(boat->GetMassRecord()->GetPointMassCount(), 8) << "the box replaces the frame record's points";
        // The new file goes into the same folder as the first, since the links to the mesh and
        // sound files are written relative to it and have to come out alike.
        const StrW again = folder.W("again.sdsg");
        ASSERT_TRUE(boat->SaveAs(&again, &error)) << error;
        EXPECT_EQ(folder.Read("again.sdsg"), folder.Read("full.sdsg"));
        EXPECT_EQ(folder.Read("again.sdsg.txt"), folder.Read("full.sdsg.txt"));
    }
}

// The car's block holds only FileName, Name and MaxJibRz. With no GUID stored, two loads of one
// file give two different ones, while the compass, whose GUID is in the file, gets the same one
// twice. Saving the second boat still gives the first file, as the car's GUID is not written.
TEST_F(DsgnBoatFileTest, TheCarGetsANewGuidAtEveryLoadAndTheFileStaysTheSame) {
    int32_t error = -1;
    const StrW name = folder.W("full.sdsg");
    ASSERT_TRUE(FullBoat()->SaveAs(&name, &error));
    CDsgnBoat* first = NewBoat();
    CDsgnBoat* second = NewBoat();
    ASSERT_EQ(Load("full.sdsg", first), 0);
    ASSERT_EQ(Load("full.sdsg", second), 0);
    EXPECT_FALSE(GUIDEquals(*first->GetSelfTackingJibCar()->GetGUID(), *second->GetSelfTackingJibCar()->GetGUID()));
    EXPECT_TRUE(GUIDEquals(*first->GetCompass()->GetGUID(), *second->GetCompass()->GetGUID()));
    const StrW again = folder.W("again.sdsg");
    ASSERT_TRUE(second->SaveAs(&again, &error));
    EXPECT_EQ(folder.Read("again.sdsg"), folder.Read("full.sdsg"));
}

TEST_F(DsgnBoatFileTest, TheReaderAnswersMutatedFiles) {
    struct SCase {
        const char* line;
        const char* replacement;
        int32_t error; // -2: any error
    };
    const SCase cases[] = {
        {"FileVersion: version = 1.0.0.0;", "FileVersion: version = 0.0.0.0;", 0},
        {"FileVersion: version = 1.0.0.0;", "FileVersion: version = 9.9.9.9;", 0},
        {"FileVersion: version = 1.0.0.0;", "", -2},
        {"FileVersion: version = 1.0.0.0;", "FileVersion: int32 = 1;", -2},
        // A later kind's part cannot be read yet; skipping it would lose it.
        {"  HasMast: bool = false;", "  HasMast: bool = true;", 60},
        {"  HasRail: bool = false;", "  HasRail: bool = true;", 60},
        {"  RopeCount: int32 = 0;", "  RopeCount: int32 = 2;", 60},
        {"  HullCount: int32 = 0;", "  HullCount: int32 = -1;", 0x1001f},
        {"  MassPointCount: int32 = 1;", "  MassPointCount: int32 = -5;", 0x1001f},
        {"  MeshCount: int32 = 1;", "  MeshCount: int32 = 2000000000;", -2},
        // A sphere count far beyond the file: room is not taken for it, and the load stops at the end.
        {"  ColSphereCount: int32 = 2;", "  ColSphereCount: int32 = 2147483647;", -2},
        // The blocks come in one order only.
        {"  HasAnchor: bool = false;", "", -2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.replacement);
        const int32_t error = LoadMutated(c.line, c.replacement);
        if (c.error == -2)
            EXPECT_NE(error, 0);
        else
            EXPECT_EQ(error, c.error);
    }
}

// The text differs from a good design only in its header string, so everything after it could be
// read. The boat must still be as it was made: a null GUID, product 29 instead of the file's 31,
// and the single child a new boat has.
TEST_F(DsgnBoatFileTest, AnotherKindOfFileIsRefusedBeforeAnythingIsRead) {
    CDsgnBoat* boat = nullptr;
    EXPECT_EQ(LoadMutated("FileHeader: str = \"Mervale KDQ SDsg\";", "FileHeader: str = \"Mervale KDQ Ship\";", &boat),
              0x10020);
    EXPECT_TRUE(GUIDEquals(*boat->GetBoatGUID(), kGUIDNull));
    EXPECT_EQ(boat->GetProductID(), 29u);
    EXPECT_EQ(boat->GetChildCount(), 1);
}

TEST_F(DsgnBoatFileTest, OutOfRangeValuesAreReadAsTheBoatKeepsThem) {
    struct SCase {
        const char* line;
        const char* replacement;
        int32_t raceClass, shipType;
    };
    // The race class is kept from 0 to 15: 15 is read as it stands, while 16 and -1 become 0. Ship
    // type 3 becomes 1. The load answers 0 in each case, and each row also expects the untouched
    // value from the fixture, 12 or 2.
    const SCase cases[] = {
        {"  RaceClass: int32 = 12;", "  RaceClass: int32 = 16;", 0, 2},
        {"  RaceClass: int32 = 12;", "  RaceClass: int32 = -1;", 0, 2},
        {"  RaceClass: int32 = 12;", "  RaceClass: int32 = 15;", 15, 2},
        {"ShipType: int32 = 2;", "ShipType: int32 = 3;", 12, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.replacement);
        CDsgnBoat* boat = nullptr;
        ASSERT_EQ(LoadMutated(c.line, c.replacement, &boat), 0);
        EXPECT_EQ(boat->GetRaceClass(), c.raceClass);
        EXPECT_EQ(boat->GetShipType(), c.shipType);
    }
}

// The nine children are the one a new boat has and the eight that FullBoat creates: ballast, air
// sensor, compass, sounder, GPS, log, wind sensor and car. A load that got as far as adding parts
// before refusing would raise the count. The modified flag is cleared first, so that a refused
// load that sets it is noticed.
TEST_F(DsgnBoatFileTest, ABoatWithPartsIsNotLoadedAgain) {
    int32_t error = -1;
    const StrW name = folder.W("full.sdsg");
    CDsgnBoat* boat = FullBoat();
    ASSERT_TRUE(boat->SaveAs(&name, &error));
    boat->SetModified(false);
    EXPECT_EQ(Load("full.sdsg", boat), 0xc);
    EXPECT_FALSE(boat->IsModified());
    EXPECT_EQ(boat->GetChildCount(), 9);
}

TEST_F(DsgnBoatFileTest, TheMaterialIsKeptWithoutSpheres) {
    CDsgnBoat* boat = NewBoat();
    boat->SimBoat()->GetCollision()->SetMaterial(3);
    int32_t error = -1;
    const StrW name = folder.W("bare.sdsg");
    ASSERT_TRUE(boat->SaveAs(&name, &error));
    const std::vector<std::string> lines = DsgnFileLines(folder.Read("bare.sdsg.txt"));
    // The lines keep their leading blanks, so the two in the searched text matter: they say that
    // the key stands directly inside the boat's object.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  Material: int32 = 3;"), lines.end());
    CDsgnBoat* loaded = NewBoat();
    ASSERT_EQ(Load("bare.sdsg", loaded), 0);
    EXPECT_EQ(loaded->SimBoat()->GetCollision()->GetSphereCount(), 0);
    EXPECT_EQ(loaded->SimBoat()->GetCollision()->GetMaterial(), 3);
}

// The export takes no name. The design is saved as export.sdsg first, and the boat file then
// appears beside it as export.mvshp, which is loaded into a fresh simulated boat to compare the
// two.
TEST_F(DsgnBoatFileTest, ExportWritesTheSimulatedBoatFileBesideTheDesign) {
    CDsgnBoat* boat = NewBoat();
    const StrW name(u"Exported");
    boat->SetName(&name);
    boat->SetBoatGUID(&kFixtureBoatGuid);
    AddDeck(boat, u"Deck");
    boat->SimBoat()->GetCollision()->AddSphere({1, 2, 3}, 0.5f);
    // A boat without mass is refused by the export: its physics file would not load.
    const SFloat3 centre = {0, 0, 0}, moments = {100, 200, 300};
    boat->SetMassProperties(500, &centre, &moments);
    int32_t error = -1;
    const StrW file = folder.W("export.sdsg");
    ASSERT_TRUE(boat->SaveAs(&file, &error));
    ASSERT_TRUE(boat->Export(&error)) << error;
    CSimBoat simulated(&manager, StrW(), StrW(), nullptr, RECT{});
    SimBoatLoad(folder.W("export.mvshp"), &simulated, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(simulated.name.EqualsChars(u"Exported"));
    EXPECT_TRUE(GUIDEquals(simulated.boatGuid, kFixtureBoatGuid));
    // The simulated boat carries both identities, the design's in boatGuid and the frame's in
    // guid. The call names the base class to reach the frame's GUID and not another GetGUID of the
    // boat.
    EXPECT_TRUE(GUIDEquals(simulated.guid, *boat->CDsgnFrame::GetGUID()));
    EXPECT_EQ(simulated.GetVisualCount(), 1);
    EXPECT_EQ(simulated.collision.GetSphereCount(), 1);
}

TEST_F(DsgnBoatFileTest, TheHeaderReadsAloneWithVersionOneAndNineNames) {
    int32_t error = -1;
    const StrW name = folder.W("full.sdsg");
    ASSERT_TRUE(FullBoat()->SaveAs(&name, &error));
    CDsgnBoatFileHeader header;
    // With true as the second argument a file in text form is refused, as the last check of this
    // test shows; the loads of whole designs pass false and take either form. The header is read
    // without any boat.
    DsgnBoatLoadFileHeader(name, true, &header, &error);
    ASSERT_EQ(error, 0);
    uint32_t version = 0;
    header.GetFileVersion(&version);
    EXPECT_EQ(version, kDsgnBoatFileVersion);
    EXPECT_TRUE(GUIDEquals(*header.GetGUID(), kFixtureBoatGuid));
    // There are nine entries although the design sets only the first name; the others are stored
    // as well, and the descriptions likewise.
    ASSERT_EQ(header.GetNames()->count, 9);
    EXPECT_TRUE(header.GetNames()->items[0].name->EqualsChars(u"Fixture"));
    EXPECT_EQ(header.GetDescriptions()->count, 9);
    EXPECT_EQ(header.GetShipType(), 2);
    EXPECT_EQ(header.GetProductID(), 31u);
    const StrW text = folder.W("full.sdsg.txt");
    DsgnBoatLoadFileHeader(text, true, &header, &error);
    EXPECT_NE(error, 0) << "the text form is refused on request";
}

} // namespace
