// The wind turbine and its file: blades placed about the rotor axis, the tip sound's loudness, a design
// saved, read and saved again, its text form against a reviewed fixture and refused files.
#include "TurbineDesign.h"

#include "SimObj/WindTurbines/SimWindTurbine.h"
#include "SimObj/WindTurbines/SimWindTurbineFile.h"

#include "Sim/Mesh/MeshFixtures.h"
#include "Sim/Mesh/SimMeshVisual.h"
#include "support/KDQTextForm.h"
#include "support/RunTool.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace meshtest;

namespace {

// Covers the tip sound's volume against fixed values and numpy, then the turbine file in both
// directions. The fixture writes one small mesh file and builds a design that refers to it. Save
// writes the design to a file and Load fills a new CSimWindTurbine from it, whose fields the tests
// compare with the design. TurbineDesignFromSim closes the circle by turning a loaded turbine back
// into a design for another Save. The refusal cases edit the text form of a good file instead, so
// the mesh must exist before any Load.
TEST(SimBladeTip, VolumeFollowsTheApparentWindUpTo90MetresASecond) {
    EXPECT_EQ(SimBladeTipVolume(0), -7000);
    // Half of 90 gives 6250 x 0.5^0.3 = 5076.6, rounded to 5077, and 5077 - 7000 = -1923.
    EXPECT_EQ(SimBladeTipVolume(45), -1923);
    EXPECT_EQ(SimBladeTipVolume(90), -750);
    // Speeds above 90 are held at 90, where the power is 1 and the volume 6250 - 7000.
    EXPECT_EQ(SimBladeTipVolume(300), -750);
}

// numpy's single-precision power and round-half-to-even at 200 random speeds: the engine's PowF may
// differ from numpy's in the last place, so a volume may land one hundredth off at a half.
TEST(SimBladeTipOracle, VolumeMatchesNumpyAtRandomSpeeds) {
    std::mt19937 random(66);
    // The range runs past 90 so that some speeds also exercise the upper limit.
    std::uniform_real_distribution<float> speed(0, 120);
    std::ostringstream input;
    std::vector<float> speeds;
    for (int i = 0; i < 200; ++i) {
        speeds.push_back(speed(random));
        // Hexadecimal floats carry the exact bits to Python; the stream's default six decimal
        // digits would round the speed and could shift a result.
        input << std::hexfloat << double(speeds.back()) << "\n";
    }
    TempFolder folder;
    // The temporary stream closes at the end of this statement, so the whole script is on disk
    // before Python opens it.
    std::ofstream(folder.Path("tip.py")) << R"(
import sys
import numpy as np
f = np.float32
for line in sys.stdin:
    u = f(float.fromhex(line.strip()))
    u = min(u, f(90))
    u = min(u / f(90), f(1))
    print(int(np.rint(f(6250) * np.power(u, f(0.3)))) - 7000)
)";
    std::string output;
    ASSERT_EQ(RunTool("/usr/bin/python3 '" + folder.Path("tip.py") + "'", input.str(), output), 0)
        << "python3-numpy missing";
    std::istringstream lines(output);
    for (float s : speeds) {
        int expected = 0;
        // The script prints one line per speed in input order, so a short output stops the test
        // here instead of comparing against a stale number.
        ASSERT_TRUE(lines >> expected);
        EXPECT_NEAR(SimBladeTipVolume(s), expected, 1) << s;
    }
}

// Gives each test a fresh design whose mesh links resolve. The fixture owns the design; a test may
// change it freely before calling Save.
class SimWindTurbineFileTest : public MeshDeviceTest {
protected:
    void SetUp() override {
        MeshDeviceTest::SetUp();
        MakeDevice();
        Loaded mesh;
        mesh.levels.Append(Level(3, {0, 1, 2}, {{0, 0, 3}}));
        mesh.materials.Append(Material());
        // Starting at -1 keeps a call that never sets the error from passing as 0, the success
        // value. Save and the tests use the same start.
        int32_t error = -1;
        MeshFileWriteMVMESH(folder.W("blade.mvmesh"), StrW(u"blade"), mesh.levels, mesh.materials, 0, &error);
        ASSERT_EQ(error, 0);
        design = new TurbineDesign;
        // The design holds full paths, while the file holds names relative to its own folder: the
        // text fixture shows this one as <blade.mvmesh>.
        design->nacelle->hub->bladeMesh = folder.W("blade.mvmesh");
        design->meshes.push_back({StrW(u"Tower"), folder.W("blade.mvmesh"), nullptr});
    }
    void TearDown() override {
        // Also runs when SetUp stopped at its assertion; the pointer is then still null and the
        // delete does nothing.
        delete design;
        MeshDeviceTest::TearDown();
    }
    int32_t Save(const std::string& name) {
        int32_t error = -1;
        SimWindTurbineSave(folder.W(name), design, &error);
        return error;
    }
    // The caller owns the turbine and must delete it, also after a refused file. It starts with a
    // zero GUID, so a matching GUID later can only have come from the file.
    CSimWindTurbine* Load(const std::string& name, int32_t* error) {
        auto* turbine = new CSimWindTurbine(&manager, GUID{});
        SimWindTurbineLoad(folder.W(name), turbine, error);
        return turbine;
    }
    TurbineDesign* design = nullptr;
};

TEST_F(SimWindTurbineFileTest, ThreeBladesStandAtEqualAnglesAboutTheRotorAxis) {
    // The hub is built directly, without a file, so this checks CreateBlades alone: blade i is
    // turned by i x 120 degrees about x.
    CSimHub hub(&manager, GUID{}, nullptr);
    const GUID guids[3] = {{1, 0, 0, {}}, {2, 0, 0, {}}, {3, 0, 0, {}}};
    hub.CreateBlades(guids, 3, 0.25f, 1.5f, folder.W("blade.mvmesh"));
    ASSERT_EQ(hub.blades.count, 3);
    // Translation sits in row 3. The first blade is not turned, so it stands at x = 0.25 and y =
    // -1.5, the radius taken along negative y.
    const SDouble4x4& first = *hub.blades[0]->GetMatrix();
    EXPECT_EQ(first.m[3][0], 0.25);
    EXPECT_FLOAT_EQ(first.m[3][1], -1.5);
    EXPECT_EQ(first.m[3][2], 0);
    EXPECT_EQ(first.m[1][1], 1);
    EXPECT_EQ(first.m[1][2], 0);
    for (int i = 1; i < 3; ++i) {
        const SDouble4x4& m = *hub.blades[i]->GetMatrix();
        const double angle = std::atan2(m.m[1][2], m.m[1][1]);
        // The third blade is turned by 240 degrees, which atan2 reports as -120, hence the
        // negative value.
        EXPECT_NEAR(angle, i == 1 ? 2.0943951 : -2.0943951, 1e-6) << i;
        // The offset turns with the blade: at 120 degrees y is -1.5 x -0.5 = 0.75 and z is -1.5 x
        // 0.866 = -1.299.
        EXPECT_NEAR(m.m[3][1], -1.5 * std::cos(angle), 1e-6);
        EXPECT_NEAR(m.m[3][2], -1.5 * std::sin(angle), 1e-6);
    }
    // The tip radius follows from the blade mesh's bounding sphere; the 1.5 between axis and blade
    // is not added.
    EXPECT_FLOAT_EQ(hub.tipRadius, 2 * hub.blades[0]->GetBoundingSphereRadius());
    EXPECT_GT(hub.tipRadius, 0);
    hub.DeleteBlades();
    // Deleting the blades must also take them out of the hub's children, or the hub would keep
    // pointers to freed frames.
    EXPECT_EQ(hub.GetChildCount(), 0);
}

TEST_F(SimWindTurbineFileTest, ADesignReadsBackWithEveryGUIDAndWritesTheSameBytesAgain) {
    ASSERT_EQ(Save("a.mvwnd"), 0);
    int32_t error = -1;
    CSimWindTurbine* turbine = Load("a.mvwnd", &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(turbine->name.EqualsChars(u"Mill"));
    EXPECT_TRUE(GUIDEquals(turbine->guid, design->guid));
    ASSERT_EQ(turbine->GetVisualCount(), 1);
    ASSERT_EQ(turbine->collision.GetSphereCount(), 1);
    EXPECT_EQ(turbine->collision.GetSphereRadius(0), 3);
    EXPECT_EQ(turbine->collision.GetMaterial(), 3);
    ASSERT_NE(turbine->nacelle, nullptr);
    EXPECT_TRUE(GUIDEquals(turbine->nacelle->guid, design->nacelle->guid));
    // TurbinePartOf puts id % 16 into z, so the nacelle's id 0x7C gives 12.
    EXPECT_EQ(turbine->nacelle->matrix.m[3][2], double(0x7C % 16)) << "the nacelle's matrix is applied";
    CSimHub* hub = turbine->nacelle->hub;
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(GUIDEquals(hub->guid, design->nacelle->hub->guid));
    ASSERT_EQ(hub->blades.count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(GUIDEquals(hub->blades[i]->guid, design->nacelle->hub->blades[size_t(i)]->guid)) << i;
    // The saved blade matrix has x = 0, so 0.25 can only come from the hub's own value.
    EXPECT_EQ(hub->blades[0]->GetMatrix()->m[3][0], 0.25) << "BladeX places the blades, not their matrices";
    EXPECT_TRUE(hub->blades[0]->tipSound->fileName.Equals(folder.W("tip.wav"))) << "in the file's folder";

    // Written from the loaded turbine, read and written again: the same bytes.
    TurbineDesignFromSim(turbine, *design);
    ASSERT_EQ(Save("b.mvwnd"), 0);
    CSimWindTurbine* again = Load("b.mvwnd", &error);
    ASSERT_EQ(error, 0);
    TurbineDesignFromSim(again, *design);
    ASSERT_EQ(Save("c.mvwnd"), 0);
    // The first file is left out of the comparison: its blade matrices hold the design's test
    // values, while the second already holds the placement computed by the hub.
    EXPECT_EQ(folder.Read("b.mvwnd"), folder.Read("c.mvwnd"));
    // The design borrows frames and visuals from the loaded turbines, so both must live until the
    // last Save.
    delete again;
    delete turbine;
}

// Reviewed against the layout: header values, the turbine with its frame values, one mesh and one
// sphere, the nacelle with its matrix, the hub's blade values, no hub mesh and three blades.
const char kTurbineText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ WTurb";
FileVersion: version = 1.0.0.0;
GUID: guid = {0000007B-0066-0002-0102-030405060708};
WindTurbineVersion: version = 0.0.0.0;
Names: str[9] = "Mill", "", "", "", "", "", "", "", "";
Descriptions: str[9] = "", "", "", "", "", "", "", "", "";
object CSimWindTurbine1: CSimWindTurbine {
  Name: str = "Mill";
  GUID: guid = {0000007B-0066-0002-0102-030405060708};
  Matrix0: double4x4 = (
    1, 0, 0, 0,
    0, 1, 0, 0,
    0, 0, 1, 0,
    0, 0, 11, 1
  );
  MeshCount: int32 = 1;
  object CSimMesh1: CSimMesh {
    Name: str = "Tower";
    FileName: filelink = <blade.mvmesh>;
  }
  ColSphereCount: int32 = 1;
  Material: int32 = 3;
  object CSimCollision1: CSimCollision {
    Center: float3 = (0, 0, 40);
    Radius: float = 3;
  }
  HasNacelle: bool = true;
  object CSimNacelle1: CSimNacelle {
    Name: str = "Nacelle";
    GUID: guid = {0000007C-0066-0002-0102-030405060708};
    Matrix0: double4x4 = (
      1, 0, 0, 0,
      0, 1, 0, 0,
      0, 0, 1, 0,
      0, 0, 12, 1
    );
    MeshCount: int32 = 0;
    HasHub: bool = true;
    object CSimHub1: CSimHub {
      Name: str = "Hub";
      GUID: guid = {0000007D-0066-0002-0102-030405060708};
      Matrix0: double4x4 = (
        1, 0, 0, 0,
        0, 1, 0, 0,
        0, 0, 1, 0,
        0, 0, 13, 1
      );
      BladeMeshFileName: filelink = <blade.mvmesh>;
      BladeRadius: float = 1.5;
      BladeX: float = 0.25;
      MeshCount: int32 = 0;
      BladeCount: int32 = 3;
      object CSimBlade1: CSimBlade {
        Name: str = "Blade";
        GUID: guid = {000000B1-0066-0002-0102-030405060708};
        Matrix0: double4x4 = (
          1, 0, 0, 0,
          0, 1, 0, 0,
          0, 0, 1, 0,
          0, 0, 1, 1
        );
        SndTip: str = "tip.wav";
      }
      object CSimBlade2: CSimBlade {
        Name: str = "Blade";
        GUID: guid = {000000B2-0066-0002-0102-030405060708};
        Matrix0: double4x4 = (
          1, 0, 0, 0,
          0, 1, 0, 0,
          0, 0, 1, 0,
          0, 0, 2, 1
        );
        SndTip: str = "";
      }
      object CSimBlade3: CSimBlade {
        Name: str = "Blade";
        GUID: guid = {000000B3-0066-0002-0102-030405060708};
        Matrix0: double4x4 = (
          1, 0, 0, 0,
          0, 1, 0, 0,
          0, 0, 1, 0,
          0, 0, 3, 1
        );
        SndTip: str = "";
      }
    }
  }
}
)";

TEST_F(SimWindTurbineFileTest, TheTextFormMatchesTheReviewedFixtureKeyByKey) {
    ASSERT_EQ(Save("a.mvwnd"), 0);
    // The fixture spells out TurbineDesign's default values, so changing an id, name or number
    // there means changing the text too. The turbine's id 0x7B, for example, appears in its GUID
    // and as z = 11.
    EXPECT_EQ(KDQTextFormLines(folder, "a.mvwnd"), KDQFixtureLines(kTurbineText));
}

// Each row replaces one piece of a good file's text and names the exact error Load must report, so
// every refusal is tied to a single change.
TEST_F(SimWindTurbineFileTest, RefusedFilesAsATable) {
    ASSERT_EQ(Save("a.mvwnd"), 0);
    const std::vector<std::string> text = KDQTextFormLines(folder, "a.mvwnd");
    ASSERT_FALSE(text.empty());
    folder.Write("tip.wav", "");
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        int32_t error;
    } cases[] = {
        {"another kind", "Mervale KDQ WTurb", "Mervale KDQ Float", 0x10020},
        {"a newer version", "FileVersion: version = 1.0.0.0", "FileVersion: version = 1.0.0.1", 0x10021},
        {"a climbing mesh link", "<blade.mvmesh>;", "<../blade.mvmesh>;", 60},
        {"an absolute blade mesh", "BladeMeshFileName: filelink = <blade.mvmesh>",
         "BladeMeshFileName: filelink = </blade.mvmesh>", 60},
        {"a climbing tip sound", "\"tip.wav\"", "\"../tip.wav\"", 20},
        {"an absolute tip sound", "\"tip.wav\"", "\"/tmp/tip.wav\"", 20},
        {"a missing blade mesh", "BladeMeshFileName: filelink = <blade.mvmesh>",
         "BladeMeshFileName: filelink = <absent.mvmesh>", 0x10000},
        {"a blade count beyond the blades", "BladeCount: int32 = 3", "BladeCount: int32 = 2000000000", 60},
    };
    for (const Case& c : cases) {
        // Starting from a copy keeps one case's edit out of the next.
        std::vector<std::string> lines = text;
        // Without this check a phrase no longer found in the text would leave the file unchanged,
        // and the case would test nothing.
        ASSERT_TRUE(KDQReplaceInLines(lines, c.from, c.to)) << c.what;
        KDQWriteTextForm(folder, "t.mvwnd", lines);
        int32_t error = -1;
        CSimWindTurbine* turbine = nullptr;
        // A count of 2000000000 must come back as an error code, not as a failed allocation thrown
        // out of the loader.
        EXPECT_NO_THROW(turbine = Load("t.mvwnd", &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // A refused turbine may be partly filled and must still be destructible; if Load threw,
        // the pointer is null.
        delete turbine;
    }
}

TEST_F(SimWindTurbineFileTest, ATurbineWithoutNacelleHasMeshesAndSpheresOnly) {
    // Frees the hub and blades along with the nacelle; GetNacelle then returns null, which the
    // writer must accept.
    design->nacelle.reset();
    ASSERT_EQ(Save("a.mvwnd"), 0);
    int32_t error = -1;
    CSimWindTurbine* turbine = Load("a.mvwnd", &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(turbine->nacelle, nullptr);
    // The nacelle would be the turbine's child; the tower mesh is counted as a visual instead.
    EXPECT_EQ(turbine->GetChildCount(), 0);
    EXPECT_EQ(turbine->GetVisualCount(), 1);
    delete turbine;
}

} // namespace
