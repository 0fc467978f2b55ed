// The floater and its file: waterline box, anchor line, a design saved, read and saved again, its
// text form against a reviewed fixture, and refused files as a table.
#include "FloaterDesign.h"

#include "SimObj/Floaters/SimFloater.h"
#include "SimObj/Floaters/SimFloaterFile.h"
#include "SimObj/Ropes/SimRope.h"
#include "SimObj/Ropes/SimRopeVisual.h"

#include "foundation/maths/Vectors.h"
#include "support/KDQTextForm.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Tests the floater first in memory and then through its file. The file tests share one path:
// SetUp makes a design, Save writes it, Load reads it into a new floater, and FloaterFromSim can
// copy that floater back into the design for another round. The refusal table saves a sound file
// first, changes its text form and loads that. Load hands back a floater even when reading failed,
// so the error is checked separately and the test deletes the floater in either case.
class SimFloaterTest : public StartedLibrary {};

TEST_F(SimFloaterTest, TheWaterlineBoxKeepsAtLeastOneCentimetreAboutItsCentre) {
    // The first box is 0.005 wide about 1.0025, so it becomes 0.9975 to 1.0075. The reversed pair
    // 0.5 and -0.5 has its centre at 0 and a negative width, which gives -0.005 to 0.005. The axes
    // are treated separately: 3 to 3.02 is wide enough and stays as it is.
    struct Case {
        float in[4];
        float out[4];
    } cases[] = {
        {{1, 1.005f, -2, 2}, {0.9975f, 1.0075f, -2, 2}},
        {{-1, 1, 0, 0}, {-1, 1, -0.005f, 0.005f}},
        {{0.5f, -0.5f, 3, 3.02f}, {-0.005f, 0.005f, 3, 3.02f}},
    };
    for (const Case& c : cases) {
        CSimFloater floater(nullptr, GUID{});
        floater.SetWaterlineArea(c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_FLOAT_EQ(floater.WaterlineXMin, c.out[0]);
        EXPECT_FLOAT_EQ(floater.WaterlineXMax, c.out[1]);
        EXPECT_FLOAT_EQ(floater.WaterlineYMin, c.out[2]);
        EXPECT_FLOAT_EQ(floater.WaterlineYMax, c.out[3]);
    }
}

TEST_F(SimFloaterTest, TheAnchorLineRunsFromTheGroundPointAndPaysOutAtMostItsLength) {
    auto* floater = new CSimFloater(nullptr, GUID{});
    CSimFloaterAnchor* anchor = floater->CreateAnchor();
    ASSERT_NE(anchor, nullptr);
    CSimRope* rope = anchor->Rope;
    // Point 0 is the ground end and has no length of its own. Point 1 carries the length of the
    // line between them, divided into 15 segments.
    ASSERT_EQ(rope->points.count, 2);
    EXPECT_EQ(rope->GetParent(), floater);
    EXPECT_EQ(rope->points[0].fixedLength, 0);
    EXPECT_EQ(rope->points[1].segments, 15);
    // A length of 40 is below the rope's whole length of 100 and is taken unchanged; the later
    // call asks for 160 and is held at 100.
    anchor->SetAnchorPoint(SDouble3{0, 0, -20}, 40);
    EXPECT_EQ(rope->points[1].fixedLength, 40);
    SDouble3 ground;
    // SetAnchorPoint takes global coordinates, so the point 80 below the floater is transformed by
    // the floater's matrix first.
    VecTransform_f3_d4x4_d3(SFloat3{0, 0, -80}, *floater->GetGlobalMatrix(), ground);
    anchor->SetAnchorPoint(ground, 160);
    EXPECT_EQ(rope->points[1].fixedLength, 100) << "the rope's whole length";
    // The rope's ground point is checked after a step, which brings it back into floater
    // coordinates. The way there and back goes through matrices, hence the small tolerance on -80.
    floater->StepUpdate(nullptr);
    EXPECT_NEAR(rope->points[0].position.z, -80, 1e-6) << "the ground point in floater coordinates";
    delete floater;
}

class SimFloaterFileTest : public StartedLibrary {
protected:
    // The library is started before the design is made, and TearDown runs in the reverse order, so
    // the design with its frame and collision spheres exists only while the library is running.
    void SetUp() override {
        StartedLibrary::SetUp();
        design = new FloaterDesign;
        // The texture path lies in the folder the floater files are written to, so it can be
        // stored as the relative link rope.dds. A path outside that folder makes the save fail.
        design->texture = folder.W("rope.dds");
    }
    void TearDown() override {
        delete design;
        StartedLibrary::TearDown();
    }
    int32_t Save(const std::string& name) {
        // Starts at -1, so a save that leaves the error untouched does not count as a success.
        int32_t error = -1;
        SimFloaterSave(folder.W(name), design, &error);
        return error;
    }
    // Loads into a fresh floater, which the test then owns.
    CSimFloater* Load(const std::string& name, int32_t* error, int32_t anchorMode = 0, bool encodedOnly = false) {
        auto* floater = new CSimFloater(nullptr, GUID{});
        // Anchor mode 0 leaves the anchor flags of the file in force. With encodedOnly set, a file
        // in the text form is refused.
        SimFloaterLoad(folder.W(name), encodedOnly, floater, anchorMode, error);
        return floater;
    }
    // The design takes the loaded floater's values, as a design made from it would hold them.
    void FloaterFromSim(CSimFloater* floater) {
        // The design already holds spheres from its constructor or an earlier round; without
        // clearing them the loaded ones would be added on top.
        design->frame.collision.Clear();
        for (int32_t i = 0; i < floater->collision.GetSphereCount(); ++i)
            design->frame.collision.AddSphere(floater->collision.GetSphereCenter(i),
                                              floater->collision.GetSphereRadius(i));
        design->frame.collision.SetMaterial(floater->collision.GetMaterial());
        design->name = floater->name;
        design->hasAnchor = floater->HasAnchor;
        // HasAnchor and the line are separate, since a floater can be anchored without showing a
        // line. The Anchor object exists only with the line, so its presence stands for showLine.
        design->showLine = floater->Anchor != nullptr;
        // Without an anchor object there is no rope to read from, and the design keeps its former
        // face count and texture.
        if (floater->Anchor) {
            design->faceCount = floater->Anchor->Rope->faceCount;
            design->texture = floater->Anchor->Rope->visual->textureFileName;
        }
        design->box[0] = floater->WaterlineXMin;
        design->box[1] = floater->WaterlineXMax;
        design->box[2] = floater->WaterlineYMin;
        design->box[3] = floater->WaterlineYMax;
    }
    TempFolder folder;
    FloaterDesign* design = nullptr;
};

TEST_F(SimFloaterFileTest, ADesignReadsBackAndWritesTheSameBytesAgain) {
    ASSERT_EQ(Save("a.mvflt"), 0);
    int32_t error = -1;
    CSimFloater* floater = Load("a.mvflt", &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(floater->name.EqualsChars(u"Buoy"));
    EXPECT_TRUE(GUIDEquals(floater->guid, FloaterDesign::kGuid));
    // The design's matrix has 2 in this place, so a 0 shows that the stored matrix was read past
    // and not used.
    EXPECT_EQ(floater->matrix.m[3][0], 0) << "Matrix0 is not applied";
    EXPECT_FLOAT_EQ(floater->WaterlineXMin, 0.9975f);
    EXPECT_FLOAT_EQ(floater->WaterlineXMax, 1.0075f);
    EXPECT_EQ(floater->WaterlineYMax, 2);
    ASSERT_EQ(floater->collision.GetSphereCount(), 2);
    EXPECT_EQ(floater->collision.GetSphereCenter(1).y, -1);
    EXPECT_EQ(floater->collision.GetSphereRadius(0), 1.25f);
    EXPECT_EQ(floater->collision.GetMaterial(), 2);
    EXPECT_TRUE(floater->HasAnchor);
    ASSERT_NE(floater->Anchor, nullptr);
    EXPECT_EQ(floater->Anchor->Rope->faceCount, 6);
    ASSERT_NE(floater->Anchor->Rope->visual, nullptr);
    EXPECT_EQ(floater->Anchor->Rope->visual->textureRepeat, 2.5f);
    EXPECT_TRUE(floater->Anchor->Rope->visual->textureFileName.Equals(folder.W("rope.dds")));

    // Written from the loaded floater, read and written again: the same bytes.
    FloaterFromSim(floater);
    delete floater;
    ASSERT_EQ(Save("b.mvflt"), 0);
    floater = Load("b.mvflt", &error);
    ASSERT_EQ(error, 0);
    FloaterFromSim(floater);
    delete floater;
    ASSERT_EQ(Save("c.mvflt"), 0);
    // The second and third files are compared, not the first. Loading the first widens the x box
    // from 1 to 1.005 into 0.9975 to 1.0075; from then on the box is wide enough and another round
    // leaves it alone.
    EXPECT_EQ(folder.Read("b.mvflt"), folder.Read("c.mvflt"));
    EXPECT_NE(folder.Read("a.mvflt"), folder.Read("b.mvflt")) << "the stored box is the widened one";
}

// Reviewed against the layout: header values with nine names and descriptions, then the floater's
// frame values, anchor line, waterline box (written from the design as given), no mesh visual and
// the two spheres.
const char kFloaterText[] = R"(Mervale KDQ ASC         1.0.0.0
FileHeader: str = "Mervale KDQ Float";
FileVersion: version = 1.0.0.0;
GUID: guid = {F10A7E00-0066-0001-0203-040506070809};
FloaterVersion: version = 0.0.0.0;
Names: str[9] = "Buoy", "", "", "", "", "", "", "", "";
Descriptions: str[9] = "", "", "", "", "", "", "", "", "";
object CSimFloater1: CSimFloater {
  Name: str = "Buoy";
  GUID: guid = {F10A7E00-0066-0001-0203-040506070809};
  Matrix0: double4x4 = (
    1, 0, 0, 0,
    0, 1, 0, 0,
    0, 0, 1, 0,
    2, 0, 0.5, 1
  );
  FaceCount: int32 = 6;
  HasAnchor: bool = true;
  ShowAnchorLine: bool = true;
  TextureFileName: filelink = <rope.dds>;
  TextureRepeat: float = 2.5;
  WaterlineXMax: float = 1.005;
  WaterlineXMin: float = 1;
  WaterlineYMax: float = 2;
  WaterlineYMin: float = -2;
  MeshCount: int32 = 0;
  ColSphereCount: int32 = 2;
  Material: int32 = 2;
  object CSimCollision1: CSimCollision {
    Center: float3 = (0, 0, 0.5);
    Radius: float = 1.25;
  }
  object CSimCollision2: CSimCollision {
    Center: float3 = (0.5, -1, 0);
    Radius: float = 0.5;
  }
}
)";

TEST_F(SimFloaterFileTest, TheTextFormMatchesTheReviewedFixtureKeyByKey) {
    ASSERT_EQ(Save("a.mvflt"), 0);
    // The whole list is compared, so order, types and nesting count as well as values. The fixture
    // has the x box at 1 to 1.005, which shows that the widening belongs to loading and not to
    // saving.
    EXPECT_EQ(KDQTextFormLines(folder, "a.mvflt"), KDQFixtureLines(kFloaterText));
}

TEST_F(SimFloaterFileTest, RefusedFilesAndAnchorModesAsATable) {
    ASSERT_EQ(Save("a.mvflt"), 0);
    const std::vector<std::string> text = KDQTextFormLines(folder, "a.mvflt");
    // Each case replaces one piece of text and names the error it must give. Another kind, another
    // version and the text form where only the encoded one is allowed have their own codes; faults
    // in links, keys or classes inside the floater object give 60. A version is refused whether it
    // is newer or older.
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool encodedOnly;
        int32_t error;
    } cases[] = {
        {"another kind", "Mervale KDQ Float", "Mervale KDQ WTurb", false, 0x10020},
        {"a newer version", "FileVersion: version = 1.0.0.0", "FileVersion: version = 1.0.0.1", false, 0x10021},
        {"an older version", "FileVersion: version = 1.0.0.0", "FileVersion: version = 0.9.0.0", false, 0x10021},
        {"the text form on the scenery's path", "", "", true, 0x1001F},
        {"a climbing link", "<rope.dds>", "<../rope.dds>", false, 60},
        {"an absolute link", "<rope.dds>", "</tmp/rope.dds>", false, 60},
        {"a missing value", "  TextureRepeat: float = 2.5;", "", false, 60},
        {"a sphere object of another class", "CSimCollision2: CSimCollision", "CSimCollision2: CSimVisual", false, 60},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = text;
        // An empty search text means that the file stays unchanged and encodedOnly alone causes
        // the refusal.
        if (*c.from) {
            // If the text to replace were no longer in the file, the case would load a sound file;
            // the ASSERT reports that by the name of the case.
            ASSERT_TRUE(KDQReplaceInLines(lines, c.from, c.to)) << c.what;
        }
        KDQWriteTextForm(folder, "t.mvflt", lines);
        int32_t error = -1;
        delete Load("t.mvflt", &error, 0, c.encodedOnly);
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST_F(SimFloaterFileTest, AnchorModesOverrideTheFile) {
    // Mode 0 follows the file, mode 1 removes the anchor even if the file has one, and mode 2
    // anchors the floater even if the file does not. A line needs an anchored floater: with mode
    // 0, hasAnchor false and showLine true give neither.
    struct Case {
        bool hasAnchor, showLine;
        int32_t mode;
        bool anchored, line;
    } cases[] = {
        {true, false, 0, true, false}, {true, true, 1, false, false}, {false, true, 2, true, true},
        {false, true, 0, false, false}, {true, true, 0, true, true},
    };
    for (const Case& c : cases) {
        design->hasAnchor = c.hasAnchor;
        design->showLine = c.showLine;
        ASSERT_EQ(Save("a.mvflt"), 0);
        int32_t error = -1;
        CSimFloater* floater = Load("a.mvflt", &error, c.mode);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(floater->HasAnchor, c.anchored) << c.hasAnchor << c.showLine << c.mode;
        EXPECT_EQ(floater->Anchor != nullptr, c.line) << c.hasAnchor << c.showLine << c.mode;
        delete floater;
    }
}

TEST_F(SimFloaterFileTest, NoSpheresStillApplyTheMaterialAndAFailedSaveKeepsTheOldFile) {
    design->frame.collision.Clear();
    // The value 4 differs from the 2 that the design starts with, so it can only come from this
    // call. It must reach the floater although the file has no sphere object.
    design->frame.collision.SetMaterial(4);
    ASSERT_EQ(Save("a.mvflt"), 0);
    int32_t error = -1;
    CSimFloater* floater = Load("a.mvflt", &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(floater->collision.GetMaterial(), 4);
    delete floater;
    // The bytes are kept before the failing save to the same name, so the comparison shows whether
    // that save touched the existing file.
    const std::string before = folder.Read("a.mvflt");
    design->texture = StrW(u"/elsewhere/rope.dds");
    EXPECT_NE(Save("a.mvflt"), 0) << "a link outside the folder is refused";
    EXPECT_EQ(folder.Read("a.mvflt"), before);
}

} // namespace
