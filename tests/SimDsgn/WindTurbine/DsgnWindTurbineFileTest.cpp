// The wind-turbine design file: turbines with and without nacelle and hub saved as text and compared
// with reviewed fixtures, both forms read back, the hub's angles and the blades' placement, the
// header alone, bad files, and the simulation files exported from the design.
#include "SimDsgn/WindTurbine/DsgnWindTurbine.h"
#include "SimDsgn/WindTurbine/DsgnWindTurbineFile.h"

#include "SimDsgn/Floater/DsgnFloaterFile.h"
#include "SimDsgn/Floater/DsgnObjectFileHeader.h"
#include "SimDsgn/Floater/FloaterFileSupport.h"

#include "phys/WindTurbines/PhysWindTurbine.h"
#include "phys/WindTurbines/PhysWindTurbineFile.h"
#include "SimObj/WindTurbines/SimWindTurbine.h"
#include "SimObj/WindTurbines/SimWindTurbineFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Builds wind-turbine designs, saves them in two file forms and checks what the loaders make of
// the results, from the design file to the exported simulation and physics files. FullTurbine(2)
// builds the turbine that kTurbineDesignText describes; tests compare its saved form with that
// text, load it back, or edit the text to make bad files. GUIDs come from the base fixture's
// counter in order of creation, so the order of calls in FullTurbine fixes the numbers the tests
// expect. The fixture owns the turbines until TearDown.
class DsgnWindTurbineFileTest : public DsgnObjectFileTest {
protected:
    void TearDown() override {
        // The turbines were given a pointer to manager, so they go first, while the base fixture
        // is still set up.
        turbines.clear();
        DsgnObjectFileTest::TearDown();
    }
    CDsgnWindTurbine* NewTurbine() {
        // The vector owns the turbine. The returned pointer survives later calls, since a growing
        // vector moves the unique_ptrs and not the turbines themselves.
        turbines.emplace_back(new CDsgnWindTurbine(&manager));
        return turbines.back().get();
    }
    static void Name(CDsgnFrame* frame, const char16_t* text) {
        const StrW name(text);
        frame->SetName(&name);
    }
    void AddMesh(IDsgnFrame* frame, const char16_t* name) {
        int32_t error = -1;
        // Meshes are told apart by name, as they share one file. Nothing in this class writes
        // hull.mvmesh, so it has to be in the folder beforehand.
        const StrW file = folder.W("hull.mvmesh"), meshName(name);
        frame->AddMesh(&file, &file, &error)->SetName(&meshName);
        EXPECT_EQ(error, 0);
    }
    // parts: 0 the turbine alone, 1 with a nacelle, 2 with nacelle, hub and three blades.
    CDsgnWindTurbine* FullTurbine(int parts) {
        // Creation order matters: turbine, nacelle and hub take GUIDs 1, 2 and 3 and the blades 4
        // to 6. A new object in between would shift the numbers in the expected text and in the
        // load tests.
        CDsgnWindTurbine* t = NewTurbine();
        Name(t, u"Mill");
        AddMesh(t, u"Tower");
        t->DisplayFrame()->collision.SetMaterial(4);
        t->DisplayFrame()->collision.AddSphere(SFloat3{0, 0, 40}, 3);
        if (parts == 0)
            return t;
        CDsgnNacelle* nacelle = t->CreateNacelle(nullptr);
        Name(nacelle, u"Nacelle");
        const SFloat3 top = {0, 0, 80};
        nacelle->SetPos0(&top);
        AddMesh(nacelle, u"Housing");
        // These values are exact in binary, like the blade values below, so they print short in
        // the text form and can be compared exactly after loading.
        const SFloat2 pitch[2] = {{4, 0}, {25, 0.5f}}, power = {12, 2000}, rotor[2] = {{3, 0.5f}, {12, 1.5f}};
        nacelle->AddLookupPitch(&pitch[0]);
        nacelle->AddLookupPitch(&pitch[1]);
        nacelle->AddLookupPower(&power);
        nacelle->AddLookupVRotor(&rotor[0]);
        nacelle->AddLookupVRotor(&rotor[1]);
        if (parts == 1)
            return t;
        CDsgnHub* hub = nacelle->CreateHub(nullptr);
        Name(hub, u"Hub");
        const StrW blade = folder.W("hull.mvmesh");
        // The mesh name goes in before the blades, as it does in the file: a blade read while that
        // mesh can't be loaded gets no simulated frame.
        hub->SetBladeMeshFileName(&blade);
        hub->SetBladeRadius(0.5f);
        hub->SetBladeX(0.25f);
        hub->SetDirection(-1);
        const SFloat3 ahead = {2, 0, 0};
        hub->SetPos0(&ahead);
        const char16_t* names[3] = {u"Blade 1", u"Blade 2", u"Blade 3"};
        for (int i = 0; i < 3; ++i) {
            CDsgnBlade* b = hub->AddBlade(nullptr);
            Name(b, names[i]);
            // Only the first blade has a sound, so both a filled and an empty name are written,
            // and swapping the first blade with another would show.
            const StrW tip(i == 0 ? u"tip.wav" : u"");
            b->SetSndTip(&tip);
        }
        return t;
    }
    int32_t Load(const std::string& name, CDsgnWindTurbine* turbine, bool refuseText = false) {
        // The code is returned, not asserted, so tests can also load files that must fail.
        // Starting at -1 keeps an unset code from passing as success.
        int32_t error = -1;
        DsgnWindTurbineLoad(folder.W(name), refuseText, turbine, &error);
        return error;
    }
    void Save(const std::string& name, CDsgnWindTurbine* turbine, bool asText = false) {
        int32_t error = -1;
        DsgnWindTurbineSave1_0_0_0(folder.W(name), turbine, asText, &error);
        // A failed ASSERT_EQ leaves only this helper; the calling test goes on.
        ASSERT_EQ(error, 0);
    }

    std::vector<std::unique_ptr<CDsgnWindTurbine>> turbines;
};

// Reviewed against the layout: the header with the turbine's GUID, version 0.0.0.0 and nine names
// and descriptions; the turbine's frame header, mesh and sphere; the nacelle with its frame header
// (80 m up), the three tables in the order added, its mesh; the hub with its frame header (2 m
// ahead), blade values, Ry0, direction, no mesh; the three blades in hub order with their own
// matrices and tip sounds.
const char kTurbineDesignText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ WDsg";
FileVersion: version = 1.0.0.0;
GUID: guid = {00000001-0000-4000-8000-000000000000};
WindTurbineVersion: version = 0.0.0.0;
Names: str[9] = "Mill", "", "", "", "", "", "", "", "";
Descriptions: str[9] = "", "", "", "", "", "", "", "", "";
object CDsgnWindTurbine1: CDsgnWindTurbine {
  Name: str = "Mill";
  GUID: guid = {00000001-0000-4000-8000-000000000000};
  Matrix0: double4x4 = (
    1, 0, 0, 0,
    0, 1, 0, 0,
    0, 0, 1, 0,
    0, 0, 0, 1
  );
  MeshCount: int32 = 1;
  object CDsgnMesh1: CDsgnMesh {
    Name: str = "Tower";
    FileName: filelink = <hull.mvmesh>;
  }
  ColSphereCount: int32 = 1;
  Material: int32 = 4;
  object CSimCollision1: CSimCollision {
    Center: float3 = (0, 0, 40);
    Radius: float = 3;
  }
  HasNacelle: bool = true;
  object CDsgnNacelle1: CDsgnNacelle {
    Name: str = "Nacelle";
    GUID: guid = {00000002-0000-4000-8000-000000000000};
    Matrix0: double4x4 = (
      1, 0, 0, 0,
      0, 1, 0, 0,
      0, 0, 1, 0,
      0, 0, 80, 1
    );
    LookupPitch: float2[2] = (4, 0), (25, 0.5);
    LookupPower: float2[1] = (12, 2000);
    LookupVRotor: float2[2] = (3, 0.5), (12, 1.5);
    MeshCount: int32 = 1;
    object CDsgnMesh2: CDsgnMesh {
      Name: str = "Housing";
      FileName: filelink = <hull.mvmesh>;
    }
    HasHub: bool = true;
    object CDsgnHub1: CDsgnHub {
      Name: str = "Hub";
      GUID: guid = {00000003-0000-4000-8000-000000000000};
      Matrix0: double4x4 = (
        1, 0, 0, 0,
        0, 1, 0, 0,
        0, 0, 1, 0,
        2, 0, 0, 1
      );
      BladeMeshFileName: filelink = <hull.mvmesh>;
      BladeRadius: float = 0.5;
      BladeX: float = 0.25;
      Ry0: float = 0;
      Direction: int32 = -1;
      MeshCount: int32 = 0;
      BladeCount: int32 = 3;
      object CDsgnBlade1: CDsgnBlade {
        Name: str = "Blade 1";
        GUID: guid = {00000004-0000-4000-8000-000000000000};
        Matrix0: double4x4 = (
          1, 0, 0, 0,
          0, 1, 0, 0,
          0, 0, 1, 0,
          0, 0, 0, 1
        );
        SndTip: str = "tip.wav";
      }
      object CDsgnBlade2: CDsgnBlade {
        Name: str = "Blade 2";
        GUID: guid = {00000005-0000-4000-8000-000000000000};
        Matrix0: double4x4 = (
          1, 0, 0, 0,
          0, 1, 0, 0,
          0, 0, 1, 0,
          0, 0, 0, 1
        );
        SndTip: str = "";
      }
      object CDsgnBlade3: CDsgnBlade {
        Name: str = "Blade 3";
        GUID: guid = {00000006-0000-4000-8000-000000000000};
        Matrix0: double4x4 = (
          1, 0, 0, 0,
          0, 1, 0, 0,
          0, 0, 1, 0,
          0, 0, 0, 1
        );
        SndTip: str = "";
      }
    }
  }
}
)";

// The fixture cut after a gate set to false: the block holds nothing more, and the objects around it
// close.
std::vector<std::string> DsgnTurbineFixtureCut(const std::string& gate, std::vector<std::string> closing) {
    std::vector<std::string> lines = KDQFixtureLines(kTurbineDesignText);
    // The gate has to match a whole line, indent included.
    const auto at = std::find(lines.begin(), lines.end(), gate + "true;");
    EXPECT_NE(at, lines.end()) << gate;
    *at = gate + "false;";
    // This also drops the closing braces of the objects still open at the gate, so the caller
    // supplies them: one for the turbine at HasNacelle, two at HasHub, where the nacelle is open
    // as well.
    lines.erase(at + 1, lines.end());
    lines.insert(lines.end(), closing.begin(), closing.end());
    return lines;
}

TEST_F(DsgnWindTurbineFileTest, TheTextFormsMatchTheReviewedFixturesKeyByKey) {
    const std::vector<std::string> expected[3] = {
        DsgnTurbineFixtureCut("  HasNacelle: bool = ", {"}"}),
        DsgnTurbineFixtureCut("    HasHub: bool = ", {"  }", "}"}), KDQFixtureLines(kTurbineDesignText)};
    for (int parts = 0; parts < 3; ++parts) {
        SCOPED_TRACE(parts);
        // Numbering restarts for each turbine so that its GUID is 1 again, as in the expected
        // text; otherwise the second would carry on from the first.
        guids.issued = 0;
        const std::string name = "t" + std::to_string(parts) + ".wdsg";
        Save(name, FullTurbine(parts));
        EXPECT_EQ(KDQTextFormLines(folder, name), expected[parts]);
    }
}

TEST_F(DsgnWindTurbineFileTest, BothFormsLoadTheTurbineBackWithItsBladesAndSaveTheSameBytes) {
    int32_t error = -1;
    const StrW path = folder.W("full.wdsg");
    ASSERT_TRUE(FullTurbine(2)->SaveAs(&path, &error)) << error;
    // SaveAs was given one path but has to leave full.wdsg.txt beside it as well. Both must load
    // to the same turbine.
    for (const std::string source : {"full.wdsg", "full.wdsg.txt"}) {
        SCOPED_TRACE(source);
        CDsgnWindTurbine* t = NewTurbine();
        ASSERT_EQ(Load(source, t), 0);
        EXPECT_EQ(t->GetMeshCount(), 1);
        EXPECT_EQ(t->DisplayFrame()->collision.GetSphereCount(), 1);
        CDsgnNacelle* nacelle = t->GetNacelle();
        ASSERT_NE(nacelle, nullptr);
        // The saved turbine used up GUIDs 1 to 6, so a number drawn while loading would be higher;
        // 2 has to come from the file.
        EXPECT_EQ(nacelle->CDsgnFrame::GetGUID()->data1, 2u);
        EXPECT_EQ(nacelle->CDsgnFrame::GetPos0()->z, 80);
        ASSERT_EQ(nacelle->GetLookupVRotorCount(), 2);
        EXPECT_EQ(nacelle->GetLookupVRotor(1)->y, 1.5f);
        EXPECT_EQ(nacelle->GetLookupPowerCount(), 1);
        CDsgnHub* hub = nacelle->GetHub();
        ASSERT_NE(hub, nullptr);
        EXPECT_EQ(hub->GetDirection(), -1);
        EXPECT_EQ(hub->GetBladeX(), 0.25f);
        ASSERT_EQ(hub->GetBladeCount(), 3);
        // The cast is unchecked and relies on a hub's simulated frame being a CSimHub.
        auto* simHub = static_cast<CSimHub*>(hub->CDsgnFrame::GetSimFrame());
        ASSERT_EQ(simHub->blades.count, 3);
        for (int32_t i = 0; i < 3; ++i) {
            CDsgnBlade* blade = hub->GetBlade(i);
            EXPECT_EQ(blade->CDsgnFrame::GetSimFrame(), simHub->blades[i]) << "linked in file order";
            EXPECT_EQ(blade->CDsgnFrame::GetGUID()->data1, uint32_t(4 + i));
            EXPECT_TRUE(simHub->blades[i]->name.Equals(*blade->CDsgnFrame::GetName())) << "the names survive";
            // Spaced by the final count, whatever the count when each was added.
            const double angle = std::atan2(-simHub->blades[i]->GetMatrix()->m[3][2],
                                            -simHub->blades[i]->GetMatrix()->m[3][1]);
            // Blade i sits at y = -r cos(a) and z = -r sin(a) with a = i * 120 degrees, hence the
            // negated terms. atan2 gives blade 2 as -120 degrees where 240 is expected; remainder
            // folds the difference of -360 to 0.
            EXPECT_NEAR(std::remainder(angle - i * 2 * M_PI / 3, 2 * M_PI), 0, 1e-6);
        }
        EXPECT_TRUE(hub->GetBlade(0)->GetSndTip()->EqualsChars(u"tip.wav"));
        const StrW again = folder.W("again.wdsg");
        ASSERT_TRUE(t->SaveAs(&again, &error)) << error;
        // The turbine read from the text form has to save to the same bytes too, so neither form
        // may drop or round a value.
        EXPECT_EQ(folder.Read("again.wdsg"), folder.Read("full.wdsg"));
    }
}

TEST_F(DsgnWindTurbineFileTest, TheHubKeepsOnlyItsPitchAngleAndTheBladesTheirPlaceFromTheHub) {
    CDsgnWindTurbine* t = FullTurbine(2);
    CDsgnHub* hub = t->GetNacelle()->GetHub();
    // All three angles are non-zero and different, so a lost or swapped one shows after loading.
    const SFloat3 r0 = {0.1f, 0.2f, 0.3f};
    hub->SetR0(&r0);
    Save("angled.wdsg", t, true);
    // The ten-space indent in the edit below picks out blade matrices: the hub's rows are indented
    // by eight and the turbine's by four. If the edited row were used, a blade would land at 9, 9,
    // 9.
    std::vector<std::string> lines = KDQTextFormLines(folder, "angled.wdsg");
    // A blade's own matrix is not read: its place comes from the hub.
    ASSERT_TRUE(KDQReplaceInLines(lines, "          0, 0, 0, 1", "          9, 9, 9, 1"));
    KDQWriteTextForm(folder, "angled.wdsg", lines);
    CDsgnWindTurbine* loaded = NewTurbine();
    ASSERT_EQ(Load("angled.wdsg", loaded), 0);
    CDsgnHub* back = loaded->GetNacelle()->GetHub();
    EXPECT_EQ(back->CDsgnFrame::GetR0()->x, 0);
    EXPECT_EQ(back->CDsgnFrame::GetR0()->y, 0.2f);
    EXPECT_EQ(back->CDsgnFrame::GetR0()->z, 0);
    // A turbine given just the pitch angle serves as the reference. Its hub matrix has to equal
    // the loaded one exactly, so the x and z angles can't have left a trace there.
    CDsgnWindTurbine* direct = FullTurbine(2);
    const SFloat3 pitchOnly = {0, 0.2f, 0};
    direct->GetNacelle()->GetHub()->SetR0(&pitchOnly);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(back->CDsgnFrame::GetMatrix()->m[row][col],
                      direct->GetNacelle()->GetHub()->CDsgnFrame::GetMatrix()->m[row][col]);
    auto* simHub = static_cast<CSimHub*>(back->CDsgnFrame::GetSimFrame());
    // BladeX 0.25 and BladeRadius 0.5 put blade 0 at x = 0.25 and y = -0.5.
    EXPECT_NEAR(simHub->blades[0]->GetMatrix()->m[3][0], 0.25, 1e-6);
    EXPECT_NEAR(simHub->blades[0]->GetMatrix()->m[3][1], -0.5, 1e-6);
}

TEST_F(DsgnWindTurbineFileTest, TheReaderAnswersBadFilesAndKeepsWhatItApplied) {
    struct SCase {
        const char* from;
        const char* to;
        int32_t error; // -2: any error
    };
    const SCase cases[] = {
        {"FileHeader: str = \"Mervale KDQ WDsg\";", "FileHeader: str = \"Mervale KDQ FDsg\";", 0x10020},
        {"FileVersion: version = 1.0.0.0;", "FileVersion: version = 1.0.0.1;", 0},
        {"      BladeCount: int32 = 3;", "      BladeCount: int32 = -1;", 0x1001f},
        {"  MeshCount: int32 = 1;", "  MeshCount: int32 = -3;", 0x1001f},
        {"    LookupPower: float2[1] = (12, 2000);", "    LookupPower: float3[1] = (12, 2000, 0);", -2},
        {"      BladeMeshFileName: filelink = <hull.mvmesh>;", "      BladeMeshFileName: filelink = <no.mvmesh>;",
         -2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.to);
        WriteEdited("bad.wdsg", KDQFixtureLines(kTurbineDesignText), c.from, c.to);
        CDsgnWindTurbine* t = NewTurbine();
        // Cleared so that a flag found set afterwards comes from the load.
        t->SetModified(false);
        const int32_t error = Load("bad.wdsg", t);
        if (c.error == -2) {
            EXPECT_NE(error, 0);
        } else {
            EXPECT_EQ(error, c.error);
        }
        // The file type is checked before anything is applied, so this refusal leaves the turbine
        // untouched. Other failures can come when part of the file is already in the turbine.
        if (c.error == 0x10020) {
            EXPECT_FALSE(t->IsModified());
            EXPECT_EQ(t->GetMeshCount(), 0);
        }
    }
    // The last file's blade mesh does not load: the first blade stays, without its simulated twin,
    // and the code comes back rather than an exception.
    CDsgnWindTurbine* t = NewTurbine();
    EXPECT_EQ(Load("bad.wdsg", t), 0x10000);
    ASSERT_NE(t->GetNacelle(), nullptr);
    CDsgnHub* hub = t->GetNacelle()->GetHub();
    ASSERT_NE(hub, nullptr);
    // The file still announces three blades; reading ends at the first one whose mesh is missing.
    ASSERT_EQ(hub->GetBladeCount(), 1);
    EXPECT_EQ(hub->GetBlade(0)->CDsgnFrame::GetSimFrame(), nullptr);
    EXPECT_EQ(t->GetNacelle()->GetLookupPitchCount(), 2) << "what was read before stays";
}

TEST_F(DsgnWindTurbineFileTest, TheHeaderReadsAloneAndTheTextFormIsRefusedOnRequest) {
    int32_t error = -1;
    const StrW path = folder.W("full.wdsg");
    ASSERT_TRUE(FullTurbine(2)->SaveAs(&path, &error)) << error;
    CDsgnWindTurbineFileHeader header;
    DsgnWindTurbineLoadFileHeader(path, true, &header, &error);
    ASSERT_EQ(error, 0);
    uint32_t version = 7;
    header.GetFileVersion(&version);
    EXPECT_EQ(version, 0x01000000u);
    header.GetVersion(&version);
    EXPECT_EQ(version, 0u);
    ASSERT_EQ(header.GetNames()->count, 9);
    EXPECT_TRUE(header.GetNames()->Name(0).EqualsChars(u"Mill"));
    EXPECT_EQ(header.GetGUID()->data1, 1u);
    DsgnWindTurbineLoadFileHeader(folder.W("full.wdsg.txt"), true, &header, &error);
    EXPECT_NE(error, 0);
    EXPECT_NE(Load("full.wdsg.txt", NewTurbine(), true), 0);
    CDsgnFloaterFileHeader other;
    // The flag is false here, so the refusal comes from the file type and not from the form.
    DsgnFloaterLoadFileHeader(path, false, &other, &error);
    EXPECT_EQ(error, 0x10020) << "a turbine file is no floater file";
}

TEST_F(DsgnWindTurbineFileTest, LoadingIntoAUsedTurbineReplacesItsNacelle) {
    Save("full.wdsg", FullTurbine(2));
    // This turbine starts with a tower mesh and a nacelle that has two pitch entries and no hub.
    // Loading replaces the nacelle, which leaves one child in both the design and the display
    // frame and two pitch entries, not four. The turbine's own meshes aren't cleared, so it ends
    // with 1 + 1 = 2.
    CDsgnWindTurbine* t = FullTurbine(1);
    ASSERT_EQ(Load("full.wdsg", t), 0);
    EXPECT_EQ(t->GetChildCount(), 1);
    EXPECT_EQ(t->DisplayFrame()->GetChildCount(), 1);
    ASSERT_NE(t->GetNacelle()->GetHub(), nullptr);
    EXPECT_EQ(t->GetNacelle()->GetLookupPitchCount(), 2) << "the tables of the file only";
    EXPECT_EQ(t->GetMeshCount(), 2) << "meshes add to those the turbine has";
}

TEST_F(DsgnWindTurbineFileTest, TheExportedFilesCarryTheDesignToTheSimulatedTurbineAndItsPhysics) {
    CDsgnWindTurbine* t = FullTurbine(2);
    int32_t error = -1;
    // ExportSim takes a design path and swaps the extension: export.wdsg leads to the export.mvwnd
    // and export.mvwndphys loaded below.
    const StrW base = folder.W("export.wdsg");
    t->ExportSim(&base, &error);
    ASSERT_EQ(error, 0);
    CSimWindTurbine turbine(&manager, GUID{});
    SimWindTurbineLoad(folder.W("export.mvwnd"), &turbine, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(turbine.name.EqualsChars(u"Mill"));
    ASSERT_NE(turbine.nacelle, nullptr);
    EXPECT_EQ(turbine.nacelle->guid.data1, 2u);
    ASSERT_NE(turbine.nacelle->hub, nullptr);
    ASSERT_EQ(turbine.nacelle->hub->blades.count, 3);
    EXPECT_EQ(turbine.nacelle->hub->blades[2]->guid.data1, 6u);
    EXPECT_EQ(turbine.collision.GetSphereCount(), 1);
    // Built on the simulated turbine once that is loaded, and declared after it so that it is
    // destroyed first.
    CPhysWindTurbine physics(&turbine);
    PhysWindTurbineLoad(folder.W("export.mvwndphys"), true, &physics, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(physics.nacelle, nullptr);
    // The lookup tables and the direction are checked on the physics side, the name, GUIDs and
    // collision sphere on the simulated turbine.
    ASSERT_EQ(physics.nacelle->LookupPitch.count, 2);
    EXPECT_EQ(physics.nacelle->LookupPitch[1].y, 0.5f);
    EXPECT_EQ(physics.nacelle->LookupPower[0].y, 2000);
    ASSERT_NE(physics.nacelle->hub, nullptr);
    EXPECT_EQ(physics.nacelle->hub->Direction, -1);
}

} // namespace
