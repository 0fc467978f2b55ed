// The floater design file: a full floater saved as text and compared with a reviewed fixture, both
// forms read back, what is not stored, the header alone, the reader's answers to bad files, a failed
// save, and the two simulation files exported from the design.
#include "SimDsgn/Floater/DsgnFloater.h"
#include "SimDsgn/Floater/DsgnFloaterFile.h"
#include "SimDsgn/Floater/DsgnObjectFileHeader.h"
#include "SimDsgn/Floater/FloaterFileSupport.h"
#include "SimDsgn/Floater/FloaterFixtures.h"

#include "phys/Floaters/PhysFloater.h"
#include "phys/Floaters/PhysFloaterFile.h"
#include "SimObj/Floaters/SimFloater.h"
#include "SimObj/Floaters/SimFloaterFile.h"

#include "Sim/Frame/SimFrame.h"
#include "Sim/Phys/SimCalcMesh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Checks the floater design file by a round trip: a floater with known values is saved into the
// test folder, loaded into fresh floaters and compared, or the reviewed text is edited line by
// line and given to the reader. The same reviewed text is thus both the expected output of a save
// and the source of the bad files. The fixture owns the floaters, so the raw pointers the tests
// use stay valid until TearDown. Tests that expect GUID 1 make the full floater before any other.
class DsgnFloaterFileTest : public DsgnObjectFileTest {
protected:
    // The floaters were built with a pointer to the manager, so they are destroyed before the base
    // class tears down. Left to the destructor they would outlive that step, since members are
    // destroyed only after TearDown.
    void TearDown() override {
        floaters.clear();
        DsgnObjectFileTest::TearDown();
    }
    // The list owns the floater and the caller only borrows it. Growing the vector moves the
    // owning pointers, not the floaters, so pointers returned earlier stay good.
    CDsgnFloater* NewFloater() {
        floaters.emplace_back(new CDsgnFloater(&manager));
        return floaters.back().get();
    }
    // Every value away from its default; the calculation mesh 0.375 m under water.
    CDsgnFloater* FullFloater() {
        CDsgnFloater* f = NewFloater();
        const StrW name(u"Buoy"), mat(u"Nylon"), texture = folder.W("rope.dds"), mesh = folder.W("hull.mvmesh");
        f->SetName(&name);
        const SFloat3 aeroCd = {0.5f, 0.75f, 1.25f}, cg = {0.25f, 0, -0.125f}, inertia = {170, 430, 430},
                      hydroCd = {0.375f, 0.625f, 0.875f}, posFloater = {0.5f, 0, -0.5f};
        f->SetAeroCd(&aeroCd);
        f->SetMassCGInertia(1024, &cg, &inertia);
        f->SetEFactor(1.5f);
        f->SetFaceCount(7);
        f->SetHasAnchor(true);
        f->SetHydroCd(&hydroCd);
        f->SetHydroCdRz(0.25f);
        const SFloat2 drFactor = {0.25f, 0.75f};
        f->SetHydroDRFactor(&drFactor);
        f->SetHydroDzFactor(0.125f);
        f->SetMatE(2.5e8f);
        f->SetMatName(&mat);
        f->SetMatStrainMax(0.25f);
        f->SetMatStressMax(2e8f);
        f->SetPosFloater(&posFloater);
        // 0.0125 has no exact float, so the fixture text shows it as 0.0125000002. The other
        // fractions set here are sums of powers of two and come out short and exact.
        f->SetRadius(0.0125f);
        f->SetShowAnchorLine(true);
        f->SetTextureFileName(&texture);
        f->SetTextureRepeat(4);
        const SFloat3 pos0 = {3, -2, 0.125f};
        // The z of 0.125 raises a box that reaches from -0.5 to 0.5, so its bottom lies at -0.375
        // and its top at 0.625. Nonzero x and y are there to show later that a load drops them.
        f->SetPos0(&pos0);
        int32_t error = -1;
        const StrW meshName(u"Hull");
        f->AddMesh(&mesh, &mesh, &error)->SetName(&meshName);
        EXPECT_EQ(error, 0);
        CSimFrame* frame = f->CDsgnFrame::GetSimFrame();
        frame->collision.SetMaterial(3);
        frame->collision.AddSphere(SFloat3{0, 0, 0.25f}, 1.25f);
        frame->collision.AddSphere(SFloat3{0.5f, -1, 0}, 0.5f);
        // The box has four corners of its own for each of its six faces, which gives the 24
        // vertices and 36 indices of the fixture's last block.
        FloaterBox().SetOn(*f);
        return f;
    }
    // Returns the reader's error code, 0 for success. Starting from -1 makes a load that never
    // sets the code count as a failure.
    int32_t Load(const std::string& name, CDsgnFloater* floater, bool refuseText = false) {
        int32_t error = -1;
        DsgnFloaterLoad(folder.W(name), refuseText, floater, &error);
        return error;
    }
    // One SaveAs leaves two files, the binary under `name` and a text copy under `name` with
    // ".txt" added; other tests read both. The floater saved is afterwards the last in `floaters`.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void SaveFull(const std::string& name) {
        int32_t error = -1;
        const StrW path = folder.W(name);
        ASSERT_TRUE(FullFloater()->SaveAs(&path, &error)) << error;
    }

    // In order of creation, so back() is the newest floater.
    std::vector<std::unique_ptr<CDsgnFloater>> floaters;
};

// Reviewed against the layout: the header with the floater's GUID, version 0.0.0.0 and nine names
// and descriptions; the object with the frame header (Pos0 in the matrix's last row), the 22 values
// in table order (PosZ0 the z of Pos0, R0 two angles), the mesh with its file, the two spheres after
// their material, and the box's 12 triangles.
const char kFloaterDesignText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ FDsg";
FileVersion: version = 1.0.0.0;
GUID: guid = {00000001-0000-4000-8000-000000000000};
FloaterVersion: version = 0.0.0.0;
Names: str[9] = "Buoy", "", "", "", "", "", "", "", "";
Descriptions: str[9] = "", "", "", "", "", "", "", "", "";
object CDsgnFloater1: CDsgnFloater {
  Name: str = "Buoy";
  GUID: guid = {00000001-0000-4000-8000-000000000000};
  Matrix0: double4x4 = (
    1, 0, 0, 0,
    0, 1, 0, 0,
    0, 0, 1, 0,
    3, -2, 0.125, 1
  );
  AeroCd: float3 = (0.5, 0.75, 1.25);
  CG: float3 = (0.25, 0, -0.125);
  EFactor: float = 1.5;
  FaceCount: int32 = 7;
  HasAnchor: bool = true;
  HydroCd: float3 = (0.375, 0.625, 0.875);
  HydroCdRz: float = 0.25;
  HydroDRFactor: float2 = (0.25, 0.75);
  HydroDzFactor: float = 0.125;
  Inertia: float3 = (170, 430, 430);
  Mass: float = 1024;
  MatE: float = 250000000;
  MatName: str = "Nylon";
  MatStrainMax: float = 0.25;
  MatStressMax: float = 200000000;
  PosFloater: float3 = (0.5, 0, -0.5);
  PosZ0: float = 0.125;
  R0: float2 = (0, 0);
  Radius: float = 0.0125000002;
  ShowAnchorLine: bool = true;
  TextureFileName: filelink = <rope.dds>;
  TextureRepeat: float = 4;
  MeshCount: int32 = 1;
  object CDsgnMesh1: CDsgnMesh {
    Name: str = "Hull";
    FileName: filelink = <hull.mvmesh>;
  }
  ColSphereCount: int32 = 2;
  Material: int32 = 3;
  object CSimCollision1: CSimCollision {
    Center: float3 = (0, 0, 0.25);
    Radius: float = 1.25;
  }
  object CSimCollision2: CSimCollision {
    Center: float3 = (0.5, -1, 0);
    Radius: float = 0.5;
  }
  HasCalcMesh: bool = true;
  CalcMeshIndices: uint32[36] = 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 8, 10, 9, 8, 11, 10, 12, 13,
    14, 12, 14, 15, 16, 18, 17, 16, 19, 18, 20, 21, 22, 20, 22, 23;
  CalcMeshVertices: float3[24] = (-1, -0.5, -0.5), (-1, 0.5, -0.5), (-1, 0.5, 0.5), (-1, -0.5, 0.5),
    (1, -0.5, -0.5), (1, 0.5, -0.5), (1, 0.5, 0.5), (1, -0.5, 0.5), (-1, -0.5, -0.5), (-1, -0.5, 0.5),
    (1, -0.5, 0.5), (1, -0.5, -0.5), (-1, 0.5, -0.5), (-1, 0.5, 0.5), (1, 0.5, 0.5), (1, 0.5, -0.5),
    (-1, -0.5, -0.5), (1, -0.5, -0.5), (1, 0.5, -0.5), (-1, 0.5, -0.5), (-1, -0.5, 0.5), (1, -0.5, 0.5),
    (1, 0.5, 0.5), (-1, 0.5, 0.5);
}
)";

TEST_F(DsgnFloaterFileTest, TheTextFormMatchesTheReviewedFixtureKeyByKey) {
    SaveFull("full.fdsg");
    EXPECT_EQ(KDQTextFormLines(folder, "full.fdsg"), KDQFixtureLines(kFloaterDesignText));
}

TEST_F(DsgnFloaterFileTest, BothFormsLoadTheDesignBackAndSaveTheSameBytesAgain) {
    SaveFull("full.fdsg");
    // Each form is loaded into its own new floater and saved again over the same again.fdsg, so
    // both must lead to the same text.
    for (const std::string source : {"full.fdsg", "full.fdsg.txt"}) {
        SCOPED_TRACE(source);
        CDsgnFloater* f = NewFloater();
        ASSERT_EQ(Load(source, f), 0);
        EXPECT_TRUE(f->CDsgnFrame::GetName()->EqualsChars(u"Buoy"));
        // The stored GUID replaces the new floater's own; without that the second save could not
        // match the fixture.
        EXPECT_EQ(f->CDsgnFrame::GetGUID()->data1, 1u);
        EXPECT_EQ(f->GetMass(), 1024);
        EXPECT_EQ(f->GetInertia()->y, 430);
        // The file holds Mass, CG and Inertia but no point masses, so the eight are made in
        // memory.
        EXPECT_EQ(f->GetMassRecord()->GetPointMassCount(), 8);
        EXPECT_EQ(f->GetHydroDRFactor()->y, 0.75f);
        EXPECT_TRUE(f->GetMatName()->EqualsChars(u"Nylon"));
        // The file holds the bare link rope.dds; the load turns it back into a path in the file's
        // folder.
        EXPECT_TRUE(f->GetTextureFileName()->Equals(folder.W("rope.dds")));
        EXPECT_EQ(f->GetFaceCount(), 7);
        EXPECT_TRUE(f->GetHasAnchor() && f->GetShowAnchorLine());
        ASSERT_EQ(f->GetMeshCount(), 1);
        EXPECT_EQ(f->CDsgnFrame::GetSimFrame()->GetVisualCount(), 1) << "the mesh is loaded onto the frame";
        EXPECT_EQ(f->CDsgnFrame::GetSimFrame()->collision.GetSphereCount(), 2);
        EXPECT_EQ(f->CDsgnFrame::GetSimFrame()->collision.GetMaterial(), 3);
        ASSERT_NE(f->GetCalcMesh(), nullptr);
        // Only z of Pos0 is stored; the hydrostatics ran again on what was read.
        EXPECT_EQ(f->CDsgnFrame::GetPos0()->x, 0);
        EXPECT_EQ(f->CDsgnFrame::GetPos0()->z, 0.125f);
        // The stored Matrix0 has -2 here. Finding 0 shows that the matrix follows the Pos0 that
        // was read and is not copied from the file.
        EXPECT_EQ(f->CDsgnFrame::GetMatrix()->m[3][1], 0);
        // The box is 2 m long and 1 m wide with 0.375 m under water: 0.75 cubic metres, times 1024
        // gives 768.
        EXPECT_NEAR(f->GetMassCalc(), 1024 * 2 * 0.375f, 1e-2);
        // HydroDz itself is not stored. It is worked out again from the stored factor 0.125, the
        // new HydroKz and the mass.
        EXPECT_NEAR(f->GetHydroDz(), DsgnCriticalDamping(0.125f, f->GetHydroKz(), 1024), 1e-3);
        // A load leaves the floater marked as modified; the SaveAs below clears the mark.
        EXPECT_TRUE(f->IsModified());
        int32_t error = -1;
        const StrW again = folder.W("again.fdsg");
        ASSERT_TRUE(f->SaveAs(&again, &error)) << error;
        EXPECT_FALSE(f->IsModified());
        // The Pos0 read back differs from the saved one in x and y only: so do the two files.
        std::vector<std::string> lines = KDQTextFormLines(folder, "again.fdsg");
        // The replacement must find its line, so a load that kept x or y fails here as well as in
        // the comparison.
        EXPECT_TRUE(KDQReplaceInLines(lines, "    0, 0, 0.125, 1", "    3, -2, 0.125, 1"));
        EXPECT_EQ(lines, KDQFixtureLines(kFloaterDesignText));
    }
}

TEST_F(DsgnFloaterFileTest, OnlyTheTiltOfR0ComesBackAndTheMatrixIsRebuiltFromIt) {
    CDsgnFloater* f = NewFloater();
    FloaterBox().SetOn(*f);
    const SFloat3 r0 = {0.0625f, -0.03125f, 1.5f}, pos0 = {1, 2, 0.25f};
    // The turn of 1.5 about z and the x and y of Pos0 are set only so that the load can be seen to
    // drop them.
    f->SetR0(&r0);
    f->SetPos0(&pos0);
    int32_t error = -1;
    DsgnFloaterSave1_0_0_0(folder.W("tilted.fdsg"), f, false, &error);
    ASSERT_EQ(error, 0);
    CDsgnFloater* loaded = NewFloater();
    ASSERT_EQ(Load("tilted.fdsg", loaded), 0);
    CDsgnFloater* direct = NewFloater();
    FloaterBox().SetOn(*direct);
    // What the file keeps of the placement: two angles and a height. A floater given just these
    // through its setters is the reference for the loaded one.
    const SFloat3 tilt = {r0.x, r0.y, 0}, height = {0, 0, pos0.z};
    direct->SetR0(&tilt);
    direct->SetPos0(&height);
    EXPECT_EQ(loaded->CDsgnFrame::GetR0()->z, 0);
    // Compared exactly, because both matrices are built from the same float inputs.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(loaded->CDsgnFrame::GetMatrix()->m[row][col], direct->CDsgnFrame::GetMatrix()->m[row][col]);
    // The displaced mass depends on tilt and height, so equal values show that the hydrostatics
    // ran with the restored placement.
    EXPECT_EQ(loaded->GetMassCalc(), direct->GetMassCalc());
    EXPECT_EQ(loaded->GetHydroKR()->x, direct->GetHydroKR()->x);
}

TEST_F(DsgnFloaterFileTest, TheHeaderReadsAloneAndTheTextFormIsRefusedOnRequest) {
    SaveFull("full.fdsg");
    std::vector<std::string> lines = KDQFixtureLines(kFloaterDesignText);
    // Made from the fixture lines, not from the saved file, with only the content version raised.
    WriteEdited("newer.fdsg.txt", lines, "FileVersion: version = 1.0.0.0;", "FileVersion: version = 1.0.0.1;");
    for (const std::string source : {"full.fdsg", "newer.fdsg.txt"}) {
        SCOPED_TRACE(source);
        CDsgnFloaterFileHeader header;
        int32_t error = -1;
        DsgnFloaterLoadFileHeader(folder.W(source), false, &header, &error);
        ASSERT_EQ(error, 0);
        // Starts at a value neither getter should return, so a getter that writes nothing is
        // noticed.
        uint32_t version = 7;
        header.GetFileVersion(&version);
        EXPECT_EQ(version, 0x01000000u) << "whatever the file holds";
        header.GetVersion(&version);
        EXPECT_EQ(version, 0u);
        EXPECT_EQ(header.GetGUID()->data1, 1u);
        ASSERT_EQ(header.GetNames()->count, 9);
        EXPECT_TRUE(header.GetNames()->Name(0).EqualsChars(u"Buoy"));
        EXPECT_EQ(header.GetDescriptions()->count, 9);
    }
    CDsgnFloater* f = NewFloater();
    EXPECT_EQ(Load("newer.fdsg.txt", f), 0) << "any content version loads";
    EXPECT_NE(Load("full.fdsg.txt", NewFloater(), true), 0);
    CDsgnFloaterFileHeader header;
    // Starts at 0, since a failure is expected here and must be written by the call itself.
    int32_t error = 0;
    DsgnFloaterLoadFileHeader(folder.W("full.fdsg.txt"), true, &header, &error);
    EXPECT_NE(error, 0);
    // The document's own load allows the text form.
    CDsgnFloater* opened = NewFloater();
    const StrW text = folder.W("full.fdsg.txt");
    EXPECT_TRUE(opened->Open(&text, &error)) << error;
}

TEST_F(DsgnFloaterFileTest, TheReaderAnswersBadFiles) {
    struct SCase {
        const char* from;
        const char* to;
        int32_t error; // -2: any error
    };
    const SCase cases[] = {
        {"FileHeader: str = \"Mervale KDQ FDsg\";", "FileHeader: str = \"Mervale KDQ WDsg\";", 0x10020},
        {"FileVersion: version = 1.0.0.0;", "FileVersion: version = 0.0.0.0;", 0},
        {"FileVersion: version = 1.0.0.0;", "FileVersion: int32 = 1;", -2},
        {"  MeshCount: int32 = 1;", "  MeshCount: int32 = -1;", 0x1001f},
        {"  MeshCount: int32 = 1;", "  MeshCount: int32 = 2000000000;", -2},
        {"  PosZ0: float = 0.125;", "  PosZ: float = 0.125;", -2},
        {"<hull.mvmesh>", "<missing.mvmesh>", -2},
        // An index that reaches the vertex count.
        {"    14, 12, 14, 15, 16,", "    14, 12, 14, 24, 16,", 0x1001f},
        {"  CalcMeshIndices: uint32[36] = 0, 2, 1,", "  CalcMeshIndices: uint32[36] = 4294967295, 2, 1,", 0x1001f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.to);
        // Every row starts from fresh fixture lines, so edits do not add up.
        WriteEdited("bad.fdsg", KDQFixtureLines(kFloaterDesignText), c.from, c.to);
        CDsgnFloater* f = NewFloater();
        // Cleared first, so that the flag afterwards tells whether the load touched the floater.
        f->SetModified(false);
        const int32_t error = Load("bad.fdsg", f);
        if (c.error == -2) {
            EXPECT_NE(error, 0);
        } else {
            EXPECT_EQ(error, c.error);
        }
        // The file type is checked before the object is read, so the mass is still the default 1.
        if (c.error == 0x10020) {
            EXPECT_FALSE(f->IsModified()) << "nothing is read into the floater";
            EXPECT_EQ(f->GetMass(), 1.0f);
        }
        // The code alone does not pick the row, as a MeshCount of -1 gives 0x1001f too; the search
        // in `from` lets in the row that edits the CalcMeshIndices line. A load that fails this
        // late is not rolled back: the floater keeps the values already read but gets no
        // calculation mesh.
        if (c.error == 0x1001f && std::string(c.from).find("Calc") != std::string::npos) {
            EXPECT_EQ(f->GetMass(), 1024) << "the values before the block stay applied";
            EXPECT_EQ(f->GetCalcMesh(), nullptr);
        }
    }
}

TEST_F(DsgnFloaterFileTest, WithoutACalcMeshTheObjectEndsAfterItsFlagAndKeepsTheFloatersMesh) {
    std::vector<std::string> lines = KDQFixtureLines(kFloaterDesignText);
    const auto first = std::find(lines.begin(), lines.end(), "  HasCalcMesh: bool = true;");
    // Has to stop the test, because the iterator is written through next.
    ASSERT_NE(first, lines.end());
    *first = "  HasCalcMesh: bool = false;";
    // Removes the index and vertex blocks but keeps the last line, the object's closing brace.
    // `first` stays valid because only lines after it are erased.
    lines.erase(first + 1, lines.end() - 1);
    KDQWriteTextForm(folder, "nomesh.fdsg", lines);
    CDsgnFloater* f = NewFloater();
    FloaterBox().SetOn(*f);
    // Comparing the pointer shows that the load neither clears nor replaces a mesh the floater
    // already has.
    CSimCalcMesh* before = f->GetCalcMesh();
    ASSERT_EQ(Load("nomesh.fdsg", f), 0);
    EXPECT_EQ(f->GetCalcMesh(), before);
    int32_t error = -1;
    // The same flag from the writer's side: a floater without a mesh saves without error, and a
    // new floater loaded from that file still has none.
    DsgnFloaterSave1_0_0_0(folder.W("empty.fdsg"), NewFloater(), false, &error);
    ASSERT_EQ(error, 0);
    CDsgnFloater* empty = NewFloater();
    ASSERT_EQ(Load("empty.fdsg", empty), 0);
    EXPECT_EQ(empty->GetCalcMesh(), nullptr);
}

TEST_F(DsgnFloaterFileTest, AFailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
    SaveFull("full.fdsg");
    const std::string before = folder.Read("full.fdsg");
    // SaveFull has just added the full floater, so it is the last one.
    CDsgnFloater* f = floaters.back().get();
    // A link outside the file's folder cannot be written, late in the file.
    const StrW outside(u"/elsewhere/rope.dds");
    f->SetTextureFileName(&outside);
    int32_t error = 0;
    DsgnFloaterSave1_0_0_0(folder.W("full.fdsg"), f, true, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(folder.Read("full.fdsg"), before);
    // A partly written file left behind would make four. rope.dds does not count, as it is only a
    // link and no such file is in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 3) << "the mesh, the file and its text copy";
}

TEST_F(DsgnFloaterFileTest, TheExportedFilesCarryTheDesignToTheSimulatedFloaterAndItsPhysics) {
    CDsgnFloater* f = FullFloater();
    int32_t error = -1;
    // The export replaces the extension of this path: export.mvflt for the floater and
    // export.mvfltphys for its physics.
    const StrW base = folder.W("export.fdsg");
    f->ExportSim(&base, &error);
    ASSERT_EQ(error, 0);
    // Built with an empty GUID, so the 1 found below can only come from the file.
    CSimFloater floater(&manager, GUID{});
    SimFloaterLoad(folder.W("export.mvflt"), true, &floater, kFloaterAnchorAsFile, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(floater.name.EqualsChars(u"Buoy"));
    EXPECT_EQ(floater.guid.data1, 1u);
    EXPECT_TRUE(floater.HasAnchor);
    EXPECT_NE(floater.Anchor, nullptr);
    // The waterline is in floater coordinates: the box's own -1 to 1 and -0.5 to 0.5, not moved by
    // the 3 and -2 of Pos0.
    EXPECT_FLOAT_EQ(floater.WaterlineXMin, -1);
    EXPECT_FLOAT_EQ(floater.WaterlineYMax, 0.5f);
    EXPECT_EQ(floater.GetVisualCount(), 1);
    EXPECT_EQ(floater.collision.GetSphereCount(), 2);
    // Holds a pointer to the floater; being declared after it, it is destroyed first.
    CPhysFloaterImpl physics(&floater);
    PhysFloaterLoad(folder.W("export.mvfltphys"), true, &physics, &error);
    ASSERT_EQ(error, 0);
    // Compared exactly: the physics has to take over the figures the design worked out, without
    // any loss on the way through the file.
    EXPECT_EQ(physics.HydroKz, f->GetHydroKz());
    EXPECT_EQ(physics.HydroKR.y, f->GetHydroKR()->y);
    EXPECT_EQ(physics.HydroDz, f->GetHydroDz());
    EXPECT_EQ(physics.HydroAreaProj.z, f->GetHydroAreaProj()->z);
    EXPECT_EQ(physics.AeroArea.z, f->GetAeroArea()->z);
    EXPECT_EQ(physics.Mass, 1024);
    // The starting height is the z of the design's Pos0.
    EXPECT_EQ(physics.State0Z, 0.125f);
}

} // namespace
