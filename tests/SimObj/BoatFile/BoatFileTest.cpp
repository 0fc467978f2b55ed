// The boat file's container: a bare boat saved from a design fixture and read back, its text form
// line by line, the shared records' edge cases, the section gates and a failed save.
#include "SimObj/BoatFile/BoatDesignSource.h"
#include "SimObj/BoatFile/BoatFile.h"
#include "SimObj/BoatFile/BoatFileHeader.h"
#include "SimObj/SimBoat.h"

#include "kdqfile/KDQFileWriter.h"
#include "korvanel/KDQFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <codecvt>
#include <locale>
#include <sstream>
#include <fstream>
#include <vector>

namespace {

// A design with no parts and an empty crew: every gate closed.
class BareDesign : public IBoatDesignSource {
public:
    // The two spheres differ in centre and radius, so a swapped order or a mixed-up field shows in
    // the read-back. Their values, such as -2.5 and 0.75, are exact in binary floating point,
    // which lets the tests compare with EXPECT_EQ instead of a tolerance.
    explicit BareDesign(const StrW& hornFile) : horn(hornFile), frame(kFrameGuid, nullptr, 0) {
        const SFloat3 a = {1, 0, -0.5f}, b = {-2.5f, 0.25f, 0};
        frame.collision.AddSphere(a, 0.75f);
        frame.collision.AddSphere(b, 1.5f);
        frame.collision.SetMaterial(7);
        // The translation sits in the last row (0.5, 0, 2). It has to stay non-zero, because the
        // read-back test tells "read but not applied" from "applied" by looking at element [3][0].
        matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5, 0, 2, 1}}};
    }
    void FillHeader(CBoatFileHeader& header) override {
        header.guid = kBoatGuid;
        header.BoatVersion = 0x01020000;
        header.Names.Add(StrW(u"Bare"), nullptr);
        header.RaceClass = 13;
        header.ShipType = 2;
        header.crewMasses.Add(80.0f);
    }
    // This getter and the next four hand out addresses of the design's own members or static
    // GUIDs, so the results are good only while the design lives and a test can change what gets
    // saved by editing the member.
    const StrW* GetHornFileName() override { return &horn; }
    const StrW* GetName() override { return &name; }
    const GUID* GetGUID() override { return &kFrameGuid; }
    const SDouble4x4* GetMatrix0() override { return &matrix; }
    CSimFrame* GetSimFrame() override { return &frame; }
    // A null part is written as a false gate, here "HasAnchor: bool = false", and no section
    // follows it. The other null getters work the same way, and the zero counts do so for the
    // repeated sections.
    CDsgnFrame* GetAnchor() override { return nullptr; }
    CDsgnFrame* GetSimpleScrewUnit() override { return nullptr; }
    int32_t GetHullCount() override { return 0; }
    CDsgnFrame* GetRudderCrossbar() override { return nullptr; }
    CDsgnFrame* GetMast() override { return nullptr; }
    CDsgnFrame* GetWaterBallast() override { return nullptr; }
    // The one part getter that returns a variable, so a test can open a single gate while the
    // others stay closed.
    CDsgnFrame* GetJib() override { return part; }
    CDsgnFrame* GetGennakerPole() override { return nullptr; }
    CDsgnFrame* GetGennaker() override { return nullptr; }
    CDsgnFrame* GetAirPTSensor() override { return nullptr; }
    CDsgnFrame* GetCompass() override { return nullptr; }
    CDsgnFrame* GetEchoSounder() override { return nullptr; }
    CDsgnFrame* GetGPS() override { return nullptr; }
    CDsgnFrame* GetLog() override { return nullptr; }
    CDsgnFrame* GetWindsensor() override { return nullptr; }
    CDsgnFrame* GetTraveler() override { return nullptr; }
    CDsgnFrame* GetRail() override { return nullptr; }
    CDsgnFrame* GetSelfTackingJibCar() override { return nullptr; }
    int32_t GetCrewGroupCount() override { return 0; }
    int32_t GetCylinderCount() override { return 0; }
    CDsgnFrame* GetDualBackstay() override { return nullptr; }
    CDsgnFrame* GetForesheetP() override { return nullptr; }
    CDsgnFrame* GetForesheetS() override { return nullptr; }
    CDsgnFrame* GetSelfTackingJibSheet() override { return nullptr; }
    CDsgnFrame* GetGennakerSheetP() override { return nullptr; }
    CDsgnFrame* GetGennakerSheetS() override { return nullptr; }
    CDsgnFrame* GetMainsheet() override { return nullptr; }
    CDsgnFrame* GetSpinnakerSheetP() override { return nullptr; }
    CDsgnFrame* GetSpinnakerSheetS() override { return nullptr; }
    CDsgnFrame* GetJibStay() override { return nullptr; }
    CDsgnFrame* GetBackstay() override { return nullptr; }
    int32_t GetRopeCount() override { return 0; }
    CDsgnFrame* GetHull(int32_t) override { return nullptr; }

    // The two GUIDs differ in their first field and their last byte (10 against 11), so a loader
    // that put the header's GUID where the frame's belongs would fail the comparison.
    static constexpr GUID kBoatGuid = {0xB0A7B0A7, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    static constexpr GUID kFrameGuid = {0xF4A3E000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 11}};
    StrW horn;
    StrW name{u"Bare boat"};
    SDouble4x4 matrix;
    CSimFrame frame;
    CDsgnFrame* part = nullptr; // set to open the jib's gate
};

// Each test gets a fresh design and folder, so edits to the design's name, part or collision don't
// carry over. The design is a raw pointer owned by the fixture, made in SetUp and deleted in
// TearDown.
class BoatFileTest : public StartedLibrary {
protected:
    void SetUp() override {
        // The library starts before the design is built, and TearDown goes in reverse, deleting
        // the design while the library is still up.
        StartedLibrary::SetUp();
        folder.Write("horn.wav", "");
        design = new BareDesign(folder.W("horn.wav"));
    }
    void TearDown() override {
        delete design;
        StartedLibrary::TearDown();
    }
    int32_t Save(const std::string& name) {
        // Starting from -1 means a save that never sets the code can't pass for a success.
        int32_t error = -1;
        SimBoatSave(folder.W(name), design, &error);
        return error;
    }
    // A file written key by key: the container up to "MeshCount", then what `rest` writes.
    template <typename Rest>
    void WriteByHand(const std::string& name, Rest rest) {
        const StrW path = folder.W(name);
        int32_t error = 0;
        CKDQFileWriter writer(&path, 0, nullptr, 0, &error);
        const StrW kind(kBoatFileKind), boatClass(u"CSimBoat"), horn = folder.W("horn.wav");
        CBoatFileHeader header;
        ASSERT_TRUE(writer.WriteStr(u"FileHeader", &kind, &error));
        ASSERT_TRUE(writer.WriteVersion(u"FileVersion", kBoatFileVersion, &error));
        SimBoatWriteHeader(&writer, &header, &error);
        ASSERT_TRUE(writer.WriteObjectBegin(&writer, &boatClass, &error));
        ASSERT_TRUE(writer.WriteFileLink(u"SndHorn", &horn, &error));
        SimBoatWriteFrameRecord(&writer, &design->name, &design->kFrameGuid, &design->matrix, &error);
        // Runs while the CSimBoat object is still open, so the keys it writes become members of
        // the boat and must begin with "MeshCount", the one that follows the frame record.
        rest(writer);
        writer.Finish(&error);
    }
    TempFolder folder;
    BareDesign* design = nullptr;
};

TEST_F(BoatFileTest, ABareBoatReadsBackWithItsNameSpheresAndHeader) {
    ASSERT_EQ(Save("bare.mvshp"), 0);
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    int32_t error = -1;
    SimBoatLoad(folder.W("bare.mvshp"), &boat, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(boat.name.EqualsChars(u"Bare boat"));
    EXPECT_TRUE(GUIDEquals(boat.guid, BareDesign::kFrameGuid)) << "the frame record's GUID is the boat frame's";
    EXPECT_TRUE(GUIDEquals(boat.boatGuid, BareDesign::kBoatGuid)) << "the header's GUID is the boat's identity";
    EXPECT_EQ(boat.raceClass, 13);
    EXPECT_EQ(boat.shipType, 2);
    EXPECT_EQ(boat.boatVersion, 0x01020000u);
    // The design saved 0.5 in this element, so a zero here can't come from the file's matrix.
    EXPECT_EQ(boat.matrix.m[3][0], 0) << "Matrix0 is read and not applied";
    // Fatal on a mismatch, because the next checks index spheres 0 and 1. They also pin the order:
    // index 1 is the second sphere added, with x of -2.5, and index 0 the first, with radius 0.75.
    ASSERT_EQ(boat.collision.GetSphereCount(), 2);
    EXPECT_EQ(boat.collision.GetSphereCenter(1).x, -2.5f);
    EXPECT_EQ(boat.collision.GetSphereRadius(0), 0.75f);
    EXPECT_EQ(boat.collision.GetMaterial(), 7) << "a material outside 0-4 is kept";
    EXPECT_EQ(boat.rail, nullptr) << "HasRail false takes the rail away again";
    EXPECT_EQ(boat.GetChildCount(), 0);
    EXPECT_EQ(boat.GetVisualCount(), 0);
    EXPECT_EQ(boat.crew->groups.count, 0);
}

// Turns the converted file's raw bytes into UTF-8 lines that can be compared with the narrow
// fixture string.
std::vector<std::string> TextLines(const std::string& utf16) {
    // Two bytes make one unit, copied in the host's byte order. An odd last byte is dropped: 7
    // bytes give 3 units.
    std::u16string wide(utf16.size() / 2, u'\0');
    std::memcpy(wide.data(), utf16.data(), wide.size() * 2);
    // The byte order mark would otherwise stay glued to the first line and make it differ from the
    // fixture.
    if (!wide.empty() && wide[0] == u'\xFEFF')
        wide.erase(0, 1);
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> convert;
    std::istringstream in(convert.to_bytes(wide));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // getline splits at the line feed only, so a carriage return stays at the end of the line.
        // Trailing blanks go too, which means the comparison doesn't notice them, while leading
        // indentation is kept and compared.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Reviewed by hand against the layout: top level, header, "CSimBoat" with the frame record, no
// meshes, the two spheres and every gate closed, the crew object with no group.
const char kBareBoatText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ Ship";
FileVersion: version = 1.0.0.6;
GUID: guid = {B0A7B0A7-0001-0002-0304-05060708090A};
BoatVersion: version = 1.2.0.0;
ShipType: int32 = 2;
Names: str[1] = "Bare";
Descriptions: str[0] = ;
RaceClass: int32 = 10;
ProductID: uint32 = 0;
CrewCount: int16 = 1;
MassCrewMember: float = 80;
object CSimBoat1: CSimBoat {
  SndHorn: filelink = <horn.wav>;
  Name: str = "Bare boat";
  GUID: guid = {F4A3E000-0001-0002-0304-05060708090B};
  Matrix0: double4x4 = (
    1, 0, 0, 0,
    0, 1, 0, 0,
    0, 0, 1, 0,
    0.5, 0, 2, 1
  );
  MeshCount: int32 = 0;
  ColSphereCount: int32 = 2;
  Material: int32 = 7;
  object CSimCollision1: CSimCollision {
    Center: float3 = (1, 0, -0.5);
    Radius: float = 0.75;
  }
  object CSimCollision2: CSimCollision {
    Center: float3 = (-2.5, 0.25, 0);
    Radius: float = 1.5;
  }
  HasAnchor: bool = false;
  HasSimSimpleScrewUnit: bool = false;
  HullCount: int32 = 0;
  HasRudderCrossbar: bool = false;
  HasMast: bool = false;
  HasWaterBallast: bool = false;
  HasJib: bool = false;
  HasGennakerPole: bool = false;
  HasGennaker: bool = false;
  HasAirPTSensor: bool = false;
  HasCompass: bool = false;
  HasEchoSounder: bool = false;
  HasGPS: bool = false;
  HasLog: bool = false;
  HasWindsensor: bool = false;
  HasTraveler: bool = false;
  HasRail: bool = false;
  HasSelfTackingJibCar: bool = false;
  object CSimCrew1: CSimCrew {
    CrewMemberGroupCount: int32 = 0;
  }
  CylinderCount: int32 = 0;
  HasDualBackstay: bool = false;
  HasForeSheetP: bool = false;
  HasForeSheetS: bool = false;
  HasSelfTackingJibSheet: bool = false;
  HasGennakerSheetP: bool = false;
  HasGennakerSheetS: bool = false;
  HasMainSheet: bool = false;
  HasSpinnakerSheetP: bool = false;
  HasSpinnakerSheetS: bool = false;
  HasJibStay: bool = false;
  HasBackstay: bool = false;
  RopeCount: int32 = 0;
}
)";

TEST_F(BoatFileTest, TheTextFormOfABareBoatMatchesTheReviewedFixtureKeyByKey) {
    ASSERT_EQ(Save("bare.mvshp"), 0);
    const StrW source = folder.W("bare.mvshp"), target = folder.W("bare.txt");
    int32_t error = -1;
    KDQFileConvert(&target, 2, nullptr, 0, &source, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    const std::vector<std::string> lines = TextLines(folder.Read("bare.txt"));
    std::istringstream expected(kBareBoatText);
    // Declared outside the loop because it ends up as the number of fixture lines, which the last
    // check compares with the number of lines produced.
    size_t i = 0;
    for (std::string line; std::getline(expected, line); ++i) {
        // Stops before lines[i] would read past the end, and names the first fixture line that is
        // absent.
        ASSERT_LT(i, lines.size()) << "the text ends before: " << line;
        EXPECT_EQ(lines[i], line) << "line " << i + 1;
    }
    // Catches extra text after the last fixture line, which the loop alone would not see.
    EXPECT_EQ(i, lines.size());
}

TEST_F(BoatFileTest, NoMeshesAndNoSpheresStillReadTheMaterial) {
    design->frame.collision.Clear();
    // Set after Clear and different from the constructor's 7, so the 3 read back shows that the
    // material is stored even when the sphere count is 0.
    design->frame.collision.SetMaterial(3);
    ASSERT_EQ(Save("empty.mvshp"), 0);
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    int32_t error = -1;
    SimBoatLoad(folder.W("empty.mvshp"), &boat, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(boat.collision.GetSphereCount(), 0);
    EXPECT_EQ(boat.collision.GetMaterial(), 3);
}

TEST_F(BoatFileTest, AMeshThatFailsToLoadStopsTheLoadAndStaysOnTheFrame) {
    WriteByHand("mesh.mvshp", [&](CKDQFileWriter& writer) {
        int32_t error = 0;
        // Nothing creates missing.mvmesh in the folder, so the link is well formed but its target
        // can't be loaded.
        const StrW visualClass(u"CSimVisual"), name(u"deck"), mesh = folder.W("missing.mvmesh");
        writer.WriteInt32(u"MeshCount", 1, &error);
        writer.WriteObjectBegin(&name, &visualClass, &error);
        writer.WriteStr(u"Name", &name, &error);
        writer.WriteFileLink(u"FileName", &mesh, &error);
        writer.WriteObjectEnd(&error);
        writer.WriteInt32(u"ColSphereCount", 0, &error);
        writer.WriteInt32(u"Material", 0, &error);
    });
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    // Starts at 0, unlike the -1 used elsewhere, because this test expects a non-zero code and
    // that must come from the load.
    int32_t error = 0;
    SimBoatLoad(folder.W("mesh.mvshp"), &boat, &error);
    EXPECT_NE(error, 0);
    // The visual is already on the frame, with its name read, when its mesh fails. The count check
    // is fatal because the next line indexes item 0.
    ASSERT_EQ(boat.GetVisualCount(), 1);
    EXPECT_TRUE(boat.visuals.items[0]->name.EqualsChars(u"deck"));
}

TEST_F(BoatFileTest, AnOpenGateGoesToItsSectionStepAndWithoutOneIsRefused) {
    // The pointer serves only as a non-null marker and must never be dereferenced as a CDsgnFrame.
    // The fake write step below leaves its design argument unused.
    design->part = reinterpret_cast<CDsgnFrame*>(design); // any non-null design part
    // Static so that the read lambda can reach it without a capture, since only a captureless
    // lambda converts to a plain function pointer. It is reset separately because a static keeps
    // its value if the test runs again in the same process.
    static int32_t calls;
    calls = 0;
    // A reference into the shared step table, so assignments through it change what later saves
    // and loads use until the kept copy is put back.
    SBoatFileSectionSteps& jib = BoatFileSectionSteps()[kSectionJib];
    const SBoatFileSectionSteps kept = jib;
    jib.write = nullptr;
    EXPECT_EQ(Save("jib.mvshp"), 0xd);
    jib.write = [](IKDQFileWriter* writer, IBoatDesignSource*, int32_t count, int32_t* error) {
        writer->WriteInt32(u"Fake", count, error);
    };
    ASSERT_EQ(Save("jib.mvshp"), 0);
    CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
    int32_t error = -1;
    jib.read = nullptr;
    SimBoatLoad(folder.W("jib.mvshp"), &boat, &error);
    EXPECT_EQ(error, 0xd);
    jib.read = [](IKDQFileReader* reader, CSimBoat*, int32_t count, int32_t* error) {
        int32_t value;
        reader->ReadInt32(u"Fake", &value, error);
        // One call adds the count passed in and the count stored under "Fake" by the write step.
        // Both are 1 for a single part, giving the 2 expected at the end.
        calls += count + value;
    };
    // A second boat, since the first one was left partly filled by the refused load. The error
    // variable still holds 0xd at this point, so the 0 expected below has to be set by this load.
    CSimBoat again(nullptr, StrW(), StrW(), nullptr, RECT{});
    SimBoatLoad(folder.W("jib.mvshp"), &again, &error);
    jib = kept;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(calls, 2);
}

TEST_F(BoatFileTest, AFailedSaveKeepsTheOldFile) {
    ASSERT_EQ(Save("keep.mvshp"), 0);
    const std::string before = folder.Read("keep.mvshp");
    design->part = reinterpret_cast<CDsgnFrame*>(design);
    // The name is written ahead of the jib's gate, so a save that wrote straight over the old file
    // would already have changed its bytes by the time it was refused.
    design->name = StrW(u"Changed");
    SBoatFileSectionSteps& jib = BoatFileSectionSteps()[kSectionJib];
    const SBoatFileSectionSteps kept = jib;
    jib.write = nullptr;
    EXPECT_EQ(Save("keep.mvshp"), 0xd);
    jib = kept;
    // Compares the whole content byte for byte, not just whether the file still loads.
    EXPECT_EQ(folder.Read("keep.mvshp"), before);
}

TEST_F(BoatFileTest, OtherKindsAndVersionsAreRefused) {
    // Each case breaks one thing: the first has a foreign kind with the right version, the others
    // the right kind with a version one below and one above 1.0.0.6. The distinct codes show which
    // check refused the file.
    const struct {
        const char16_t* kind;
        uint32_t version;
        int32_t error;
    } cases[] = {{u"Mervale KDQ PhyB", kBoatFileVersion, 0x10020},
                 {u"Mervale KDQ Ship", 0x01000005, 0x10021},
                 {u"Mervale KDQ Ship", 0x01000007, 0x10022}};
    for (const auto& c : cases) {
        const StrW path = folder.W("k.mvshp"), kind(c.kind);
        int32_t error = 0;
        {
            // The inner scope destroys the writer before SimBoatLoad opens the same path. Only the
            // two leading keys are written, as the refusal is expected from them alone.
            CKDQFileWriter writer(&path, 0, nullptr, 0, &error);
            writer.WriteStr(u"FileHeader", &kind, &error);
            writer.WriteVersion(u"FileVersion", c.version, &error);
        }
        CSimBoat boat(nullptr, StrW(), StrW(), nullptr, RECT{});
        SimBoatLoad(path, &boat, &error);
        // Not fatal, so one failing case doesn't hide the results of the rest.
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
