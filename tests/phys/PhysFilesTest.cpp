// The floater and wind-turbine physics files: designs written, read and written again, their text
// forms against reviewed fixtures, any readable version, and refused files.
#include "phys/Floaters/PhysFloater.h"
#include "phys/Floaters/PhysFloaterFile.h"
#include "phys/WindTurbines/PhysWindTurbine.h"
#include "phys/WindTurbines/PhysWindTurbineFile.h"

#include "SimObj/Floaters/SimFloater.h"
#include "SimObj/WindTurbines/SimWindTurbine.h"

#include "support/KDQTextForm.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds PhysFloaterSave a fixed set of values. GetPhysValues supplies the first 21 of the file's
// 24 entries, and GetR0 and GetPos0 supply the three State0 entries at its end.
class FloaterPhysDesign : public IFloaterPhysDesignSource {
public:
    FloaterPhysDesign() {
        // Filled by position, so the list must keep the member order of SFloaterPhysValues. No two
        // members of the same type hold the same value, so two swapped fields change the text.
        // Values such as 0.6f, which have no exact single-precision form, show up with nine
        // digits, here 0.600000024.
        v = {{1, 2, 3}, {0, 0, 1.5f}, {0.5f, 0.6f, 0.7f}, {0, 0, -0.25f}, 0.9f, 2.5f, {0.25f, 0.5f, 0.75f},
             {0, 0, -0.5f}, {1, 1.25f, 1.5f}, 0.125f, {300, 400}, 800, {5000, 6000}, 20000, {100, 200, 300},
             450, 7e9f, 0.01f, 2e8f, {4, 5, 6}, 0.75f};
    }
    void GetPhysValues(SFloaterPhysValues* values) override { *values = v; }
    // Only x and y reach the file, as State0Rx and State0Ry; the 1 in z appears nowhere in the
    // expected text.
    SFloat3 GetR0() override { return {0.125f, -0.0625f, 1}; }
    // Only the height is written, as State0Z = 0.375. The 10 and 20 are there to show that a
    // horizontal position stays out of the file.
    SFloat3 GetPos0() override { return {10, 20, 0.375f}; }
    SFloaterPhysValues v;
};

class TurbinePhysDesign : public IWindTurbinePhysDesignSource {
public:
    bool HasNacelle() override { return nacelle; }
    bool HasHub() override { return hub; }
    // Hands out a pointer into the vector's own storage, so the design must outlive the save and
    // the table must not be resized meanwhile. For an empty table the count is 0 and the pointer
    // must not be read.
    void GetLookup(EPhysTurbineTable table, int32_t* count, const SFloat2** pairs) override {
        const std::vector<SFloat2>& t = tables[table];
        *count = int32_t(t.size());
        *pairs = t.data();
    }
    int32_t GetDirection() override { return direction; }
    bool nacelle = true, hub = true;
    int32_t direction = -1;
    // Indexed by EPhysTurbineTable: 0 is written as LookupPitch, 1 as LookupPower, 2 as
    // LookupVRotor. The lengths 2, 0 and 3 differ so that mixed-up tables show, and the empty one
    // covers a count of zero.
    std::vector<SFloat2> tables[3] = {{{3, 0}, {12, 0.25f}}, {}, {{3, 0.5f}, {12, 1.5f}, {25, 1.5f}}};
};

// GoogleTest builds a new fixture object for each test, so every test has its own folder object
// for its a, b and t files.
class PhysFilesTest : public StartedLibrary {
protected:
    TempFolder folder;
};

// Reviewed against the layout: the 24 values in their order, floats with the nine digits that give
// their single-precision values back.
const char kFloaterPhysText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ PhyF";
FileVersion: version = 1.0.0.0;
object CPhysFloater1: CPhysFloater {
  AeroArea: float3 = (1, 2, 3);
  AeroCenter: float3 = (0, 0, 1.5);
  AeroCd: float3 = (0.5, 0.600000024, 0.699999988);
  CG: float3 = (0, 0, -0.25);
  EFactor: float = 0.899999976;
  HydroArea: float = 2.5;
  HydroAreaProj: float3 = (0.25, 0.5, 0.75);
  HydroCenter: float3 = (0, 0, -0.5);
  HydroCd: float3 = (1, 1.25, 1.5);
  HydroCdRz: float = 0.125;
  HydroDR: float2 = (300, 400);
  HydroDz: float = 800;
  HydroKR: float2 = (5000, 6000);
  HydroKz: float = 20000;
  Inertia: float3 = (100, 200, 300);
  Mass: float = 450;
  MatE: float = 7E9;
  MatStrainMax: float = 0.00999999978;
  MatStressMax: float = 200000000;
  PosFloater: float3 = (4, 5, 6);
  Radius: float = 0.75;
  State0Rx: float = 0.125;
  State0Ry: float = -0.0625;
  State0Z: float = 0.375;
}
)";

TEST_F(PhysFilesTest, AFloaterDesignReadsBackAndWritesTheSameBytesAgain) {
    FloaterPhysDesign design;
    // Starts at a value that is not success, so a later 0 proves that the call itself reported its
    // result.
    int32_t error = -1;
    PhysFloaterSave(folder.W("a.mvfltphys"), &design, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(KDQTextFormLines(folder, "a.mvfltphys"), KDQFixtureLines(kFloaterPhysText));
    CSimFloater frame(nullptr, GUID{});
    // A box 4 long and 2 wide, set before the physics is built and loaded because the yaw damping
    // checked below depends on it.
    frame.SetWaterlineArea(-2, 2, -1, 1);
    CPhysFloaterImpl floater(&frame);
    PhysFloaterLoad(folder.W("a.mvfltphys"), true, &floater, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(floater.Mass, 450);
    EXPECT_EQ(floater.HydroKR.y, 6000);
    EXPECT_EQ(floater.State0Ry, -0.0625f);
    EXPECT_EQ(floater.State0Z, 0.375f);
    EXPECT_EQ(floater.CG.z, -0.25f);
    // The product is 0.625. Its 0.125 is the design's HydroCdRz and its 2.5 the HydroArea, so both
    // the loaded values and the frame's box must have arrived.
    EXPECT_FLOAT_EQ(floater.yawDamping, 0.0625f * 16 * 0.125f * 2 * 2.5f) << "from the waterline box";
    // The loaded values as a design give the same file.
    design.v.AeroArea = floater.AeroArea;
    design.v.HydroArea = floater.HydroArea;
    design.v.Inertia = floater.Inertia;
    PhysFloaterSave(folder.W("b.mvfltphys"), &design, &error);
    // The second design takes AeroArea, HydroArea and Inertia from the loaded floater and keeps
    // its other values. Equal bytes therefore show that these three survived the load exactly and
    // that saving the same values twice gives the same file.
    EXPECT_EQ(folder.Read("a.mvfltphys"), folder.Read("b.mvfltphys"));
}

// Each case makes at most one edit to the text of a good file and loads the result, so the
// expected error can be put down to that edit.
TEST_F(PhysFilesTest, RefusedFloaterFilesAsATableAndAFailedReadKeepsTheValues) {
    FloaterPhysDesign design;
    int32_t error = -1;
    PhysFloaterSave(folder.W("a.mvfltphys"), &design, &error);
    const std::vector<std::string> text = KDQTextFormLines(folder, "a.mvfltphys");
    struct Case {
        // Printed with a failed check to tell which row of the loop it came from.
        const char* what;
        // An empty string means no edit: the file stays good, and only refuseText can make the
        // load fail.
        const char* from;
        const char* to;
        bool refuseText;
        int32_t error;
    } cases[] = {
        {"a newer version", "1.0.0.0;", "2.0.0.0;", false, 0},
        {"an older version", "1.0.0.0;", "0.0.0.0;", false, 0},
        {"the turbine's kind", "Mervale KDQ PhyF", "Mervale KDQ PhWT", false, 0x10020},
        {"the text form on the scenery's path", "", "", true, 0x1001F},
        {"an unused value missing", "  MatE: float = 7E9;", "", false, 60},
        {"another class", "CPhysFloater1: CPhysFloater", "CPhysFloater1: CPhysHub", false, 60},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = text;
        if (*c.from) {
            ASSERT_TRUE(KDQReplaceInLines(lines, c.from, c.to)) << c.what;
        }
        KDQWriteTextForm(folder, "t.mvfltphys", lines);
        CSimFloater frame(nullptr, GUID{});
        CPhysFloaterImpl floater(&frame);
        // A marker unlike the design's 450, so the check after the load can tell an untouched
        // floater from a filled one.
        floater.Mass = 1;
        PhysFloaterLoad(folder.W("t.mvfltphys"), c.refuseText, &floater, &error);
        EXPECT_EQ(error, c.error) << c.what;
        // Mass stands before MatE in the file, yet must still be 1 when MatE is missing. A loader
        // that assigned each value as it read it would fail here, so values may be stored only
        // after the whole object has been read.
        EXPECT_EQ(floater.Mass, c.error == 0 ? 450 : 1) << c.what;
    }
}

// The hub is nested inside the nacelle, after its tables. The brackets carry each table's pair
// count, and an empty table keeps its line with nothing after the equals sign.
const char kTurbinePhysText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ PhWT";
FileVersion: version = 1.0.0.0;
object CPhysWindTurbine1: CPhysWindTurbine {
  object CPhysNacelle1: CPhysNacelle {
    LookupPitch: float2[2] = (3, 0), (12, 0.25);
    LookupPower: float2[0] = ;
    LookupVRotor: float2[3] = (3, 0.5), (12, 1.5), (25, 1.5);
    object CPhysHub1: CPhysHub {
      Direction: int32 = -1;
    }
  }
}
)";

// A turbine frame tree of nacelle, hub and three blades without meshes.
struct TurbineFrames {
    TurbineFrames() {
        turbine = new CSimWindTurbine(nullptr, GUID{});
        CSimHub* hub = turbine->CreateNacelle(GUID{})->CreateHub(GUID{});
        for (int i = 0; i < 3; ++i) {
            auto* blade = new CSimBlade(nullptr, GUID{}, turbine->nacelle);
            // Each blade goes both into the hub's blade list and among its child frames; the two
            // are separate lists and both are filled here.
            hub->blades.Append(blade);
            hub->AddChild(blade);
        }
    }
    ~TurbineFrames() { delete turbine; }
    CSimWindTurbine* turbine;
};

TEST_F(PhysFilesTest, ATurbineDesignReadsBackAndWritesTheSameBytesAgain) {
    TurbinePhysDesign design;
    int32_t error = -1;
    PhysWindTurbineSave(folder.W("a.mvwndphys"), &design, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(KDQTextFormLines(folder, "a.mvwndphys"), KDQFixtureLines(kTurbinePhysText));
    TurbineFrames frames;
    // Built on the frame tree, so it is deleted before frames goes out of scope.
    auto* physics = new CPhysWindTurbine(frames.turbine);
    PhysWindTurbineLoad(folder.W("a.mvwndphys"), true, physics, &error);
    ASSERT_EQ(error, 0);
    CPhysNacelle* nacelle = physics->nacelle;
    ASSERT_EQ(nacelle->LookupVRotor.count, 3);
    EXPECT_EQ(nacelle->LookupVRotor[2].x, 25);
    EXPECT_EQ(nacelle->LookupPower.count, 0);
    EXPECT_EQ(nacelle->hub->Direction, -1);
    for (int t = 0; t < 3; ++t) {
        CItemArray<SFloat2>& table = t == 0 ? nacelle->LookupPitch : t == 1 ? nacelle->LookupPower : nacelle->LookupVRotor;
        // Copies the pairs into the design while the physics still exists, since the nacelle is
        // reached through it and it is deleted before the second save. A count of 0 gives an empty
        // vector again.
        design.tables[t].assign(table.data, table.data + table.count);
    }
    design.direction = nacelle->hub->Direction;
    delete physics;
    PhysWindTurbineSave(folder.W("b.mvwndphys"), &design, &error);
    EXPECT_EQ(folder.Read("a.mvwndphys"), folder.Read("b.mvwndphys"));
}

TEST_F(PhysFilesTest, RefusedTurbineFilesAsATable) {
    TurbinePhysDesign design;
    int32_t error = -1;
    PhysWindTurbineSave(folder.W("a.mvwndphys"), &design, &error);
    const std::vector<std::string> text = KDQTextFormLines(folder, "a.mvwndphys");
    // Every row here has a real edit, so unlike the floater's table there is no empty search text
    // to skip. The table of another type holds no pairs, which shows that the element type is
    // checked even when there is nothing to read.
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        int32_t error;
    } cases[] = {
        {"a newer version", "1.0.0.0;", "3.1.0.0;", 0},
        {"the floater's kind", "Mervale KDQ PhWT", "Mervale KDQ PhyF", 0x10020},
        {"a table of another type", "LookupPower: float2[0] = ;", "LookupPower: float[0] = ;", 60},
        {"a missing direction", "      Direction: int32 = -1;", "", 60},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = text;
        ASSERT_TRUE(KDQReplaceInLines(lines, c.from, c.to)) << c.what;
        KDQWriteTextForm(folder, "t.mvwndphys", lines);
        TurbineFrames frames;
        auto* physics = new CPhysWindTurbine(frames.turbine);
        // Passing false lets the text form through; with true each row would stop at the form,
        // before its edit mattered.
        PhysWindTurbineLoad(folder.W("t.mvwndphys"), false, physics, &error);
        EXPECT_EQ(error, c.error) << c.what;
        // Deleted on failure as well as success, and before this round's frames are destroyed.
        delete physics;
    }
}

// The design still offers a hub and filled tables, so the test shows that a missing nacelle leaves
// out everything nested under it.
TEST_F(PhysFilesTest, ATurbineWithoutNacelleWritesAnEmptyObject) {
    TurbinePhysDesign design;
    design.nacelle = false;
    int32_t error = -1;
    PhysWindTurbineSave(folder.W("a.mvwndphys"), &design, &error);
    ASSERT_EQ(error, 0);
    const std::vector<std::string> lines = KDQTextFormLines(folder, "a.mvwndphys");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "object CPhysWindTurbine1: CPhysWindTurbine {");
    EXPECT_EQ(lines[4], "}");
}

} // namespace
