// The boat design file: a full boat of the parts built so far saved as text and compared with a
// reviewed fixture, both forms read back and saved again byte for byte, and the reader's answers to
// mutated files.
#include "SimDsgn/Boat/DsgnBoat.h"
#include "SimDsgn/Boat/DsgnBoatFile.h"
#include "SimDsgn/Boat/DsgnBoatFileHeader.h"
#include "SimDsgn/DsgnTestSupport.h"
#include "SimDsgn/Frame/DsgnVisual.h"

#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Mesh/MeshFile.h"
#include "SimObj/SimBoat.h"

#include <gtest/gtest.h>

#include <codecvt>
#include <locale>
#include <memory>
#include <sstream>

using namespace meshtest;

namespace {

const GUID kFixtureBoatGuid = {0xB0A7D516, 1, 0x4002, {0x83, 4, 5, 6, 7, 8, 9, 10}};

std::u16string DsgnFileWide(const std::string& utf16) {
    std::u16string wide(utf16.size() / 2, u'\0');
    std::memcpy(wide.data(), utf16.data(), wide.size() * 2);
    if (!wide.empty() && wide[0] == u'\xFEFF')
        wide.erase(0, 1);
    return wide;
}

std::string DsgnFileUtf8(const std::u16string& wide) {
    return std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t>().to_bytes(wide);
}

std::string DsgnFileUtf16(const std::string& utf8) {
    const std::u16string wide =
        u"\xFEFF" + std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t>().from_bytes(utf8);
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

std::vector<std::string> DsgnFileLines(const std::string& utf16) {
    std::istringstream in(DsgnFileUtf8(DsgnFileWide(utf16)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class DsgnBoatFileTest : public MeshDeviceTest {
protected:
    void SetUp() override {
        MeshDeviceTest::SetUp();
        MakeDevice();
        Loaded mesh;
        mesh.levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}));
        mesh.materials.Append(Material());
        int32_t error = -1;
        MeshFileWriteMVMESH(folder.W("deck.mvmesh"), StrW(u"deck"), mesh.levels, mesh.materials, 0, &error);
        ASSERT_EQ(error, 0);
    }
    void TearDown() override {
        boats.clear();
        MeshDeviceTest::TearDown();
    }

    CDsgnBoat* NewBoat() {
        boats.emplace_back(new CDsgnBoat(&manager, StrW()));
        return boats.back().get();
    }

    void AddDeck(CDsgnFrame* frame, const char16_t* name) {
        int32_t error = -1;
        const StrW file = folder.W("deck.mvmesh"), source(u"deck.blend"), meshName(name);
        CDsgnMesh* mesh = frame->AddMesh(&file, &source, &error);
        ASSERT_EQ(error, 0);
        mesh->SetName(&meshName);
    }

    static void Place(CDsgnFrame* frame, const char16_t* name, SFloat3 pos0, float mass) {
        const StrW text(name);
        frame->SetName(&text);
        frame->SetPos0(&pos0);
        frame->GetMassRecord()->AddPointMass(mass, {pos0.x, 0, -0.25f});
    }

    // Every part built so far, with values that differ from their defaults.
    CDsgnBoat* FullBoat() {
        CDsgnBoat* boat = NewBoat();
        Place(boat, u"Fixture", {0, 0, 0}, 0);
        boat->SetBoatGUID(&kFixtureBoatGuid);
        boat->SetBoatVersion(0x01020304);
        boat->SetShipType(2);
        boat->SetProductID(31);
        const SFloat3 state0 = {-0.5f, 0.015625f, -0.03125f}, cg = {0.5f, 0, -0.75f}, inertia = {400, 1600, 1800};
        boat->SetState0(&state0);
        boat->SetMassProperties(900, &cg, &inertia);
        boat->SetCtrlRudderSensDsgn(0.75f);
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
        const SFloat3 rMax = {0, 0, 3}, rMin = {0, 0, -3}, r0 = {0, 0, 0.5f};
        wind->SetRMax(&rMax);
        wind->SetRMin(&rMin);
        wind->SetR0(&r0);
        CDsgnSelfTackingJibCar* car = boat->CreateSelfTackingJibCar(nullptr);
        int32_t error = -1;
        const StrW carFile = folder.W("car.mvmesh"), carName(u"Car");
        car->SetFileName(&carFile, &error);
        EXPECT_EQ(error, 0);
        car->SetName(&carName);
        car->SetMaxJibRz(0.25f);
        return boat;
    }

    int32_t Load(const std::string& name, CDsgnBoat* boat) {
        int32_t error = -1;
        DsgnBoatLoad(folder.W(name), false, boat, &error);
        return error;
    }

    // The fixture's text with one line replaced (or, with an empty replacement, removed).
    int32_t LoadMutated(const std::string& line, const std::string& replacement, CDsgnBoat** loaded = nullptr);

    DsgnCountingGuids guids;
    std::vector<std::unique_ptr<CDsgnBoat>> boats;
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

TEST_F(DsgnBoatFileTest, AFullBoatSavesAsTheReviewedTextKeyByKey) {
    CDsgnBoat* boat = FullBoat();
    int32_t error = -1;
    const StrW name = folder.W("full.sdsg");
    ASSERT_TRUE(boat->SaveAs(&name, &error)) << error;
    EXPECT_FALSE(boat->IsModified());
    const std::vector<std::string> lines = DsgnFileLines(folder.Read("full.sdsg.txt"));
    std::istringstream expected(kFullBoatText);
    size_t i = 0;
    for (std::string line; std::getline(expected, line); ++i) {
        ASSERT_LT(i, lines.size()) << "the text ends before: " << line;
        EXPECT_EQ(lines[i], line) << "line " << i + 1;
    }
    EXPECT_EQ(i, lines.size());
}

} // namespace
