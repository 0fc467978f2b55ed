// The crew, cylinder and rope sections read into the golden boat: object references to parts read
// before, sheet indexes and their rope sound, rope-point limits, the two-legged backstay, and the
// references that must fail.
#include "SimObj/BoatFile/BoatFileGoldenBoat.h"

#include "SimObj/Parts/CrewFixture.h"
#include "SimObj/Parts/SimDualBackstay.h"
#include "SimObj/Rig/SimMastVisual.h"
#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/Sails/SimSailVisual.h"

#include <sstream>

namespace {

// The frame record of a part, on one text line each.
std::vector<std::string> RecordLines(const std::string& indent, const std::string& name, int id) {
    // The id is printed as eight hexadecimal digits, so 0xC1 gives 000000C1 in the first group.
    // The width holds for the next output only and therefore has to be set after the opening
    // brace; set earlier, the brace would take the padding.
    std::ostringstream guid;
    guid << "{" << std::hex << std::uppercase;
    guid.width(8);
    guid.fill('0');
    guid << id << "-0000-0000-0000-000000000000}";
    // An identity matrix with a 3 in the third place of its last row. Tests read matrix.m[3][2]: 3
    // means that the part took its rest matrix, 0 that it was read and left aside.
    return {indent + "Name: str = \"" + name + "\";", indent + "GUID: guid = " + guid.str() + ";",
            indent + "Matrix0: double4x4 = (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1);"};
}

// What a test varies per rope point. Position and total length are filled in by RopeLines.
struct SRopePoint {
    int segments;
    // The id of an object as it stands in the text, such as CSimHull1. The object must come
    // earlier in the file, or the reference cannot be resolved.
    std::string frame;
    bool fixed;
};

// A rope object with its points on the named frames, its values and its visual.
std::vector<std::string> RopeLines(const std::string& id, const std::string& className, const std::string& name,
                                   int guid, const std::vector<SRopePoint>& points,
                                   const std::vector<std::string>& handling = {}) {
    // The id is what other objects use to refer to this rope, while name is only the part's
    // display name. Indentation is fixed for an object that stands directly in the boat.
    std::vector<std::string> lines = {"  object " + id + ": " + className + " {"};
    for (const std::string& line : RecordLines("    ", name, guid))
        lines.push_back(line);
    // Taken from the list, so count and records always agree; an empty list gives a count of 0
    // with no point records.
    lines.push_back("    PointCount: int32 = " + std::to_string(points.size()) + ";");
    float x = 0;
    for (const SRopePoint& p : points) {
        lines.push_back("    SegmentCount: int16 = " + std::to_string(p.segments) + ";");
        // x grows before it is written, so the points lie at x = 1, 2, 3 and so on, no two in the
        // same place.
        lines.push_back("    Pos: float3 = (" + std::to_string(x += 1) + ", 0, 0);");
        lines.push_back("    Frame: object = " + p.frame + ";");
        lines.push_back(std::string("    Fixed: bool = ") + (p.fixed ? "true" : "false") + ";");
        lines.push_back("    LTotal: float = 7.5;");
    }
    lines.insert(lines.end(), {"    FaceCount: int16 = 7;", "    Radius: float = 0.004;", "    RopeLen: float = 12;"});
    // The extra keys of a sheet belong between the rope's length and its visual. A plain rope
    // passes none.
    for (const std::string& line : handling)
        lines.push_back("    " + line);
    // The visual's id is built from the rope's, for instance CSimRopeVisualCSimRope3, so two ropes
    // in one file do not share a visual id.
    lines.insert(lines.end(), {"    object CSimRopeVisual" + id + ": CSimRopeVisual {",
                               "      Name: str = \"" + name + " look\";", "      TextureFileName: filelink = <>;",
                               "      TextureRepeat: float = 3;", "    }", "  }"});
    return lines;
}

// A cloth visual object: `telltales` telltales (with their four size values when there are any) and
// one label of the given type and alignment.
std::vector<std::string> SailVisualLines(const std::string& indent, const std::string& id, const std::string& className,
                                         int telltales, const std::string& type = "1", const std::string& align = "2") {
    // Type and align are texts so that tests can pass values outside the valid range. The order of
    // the keys is the order in which the reader asks for them, so a key cannot be moved freely.
    std::vector<std::string> lines = {indent + "object " + id + ": " + className + " {",
                                      indent + "  Name: str = \"Cloth\";", indent + "  FileName: filelink = <>;",
                                      indent + "  Translucency: float = 0.25;",
                                      indent + "  TelltaleCount: int32 = " + std::to_string(telltales) + ";"};
    for (int i = 0; i < telltales; ++i)
        lines.push_back(indent + "  Pos: float3 = (1, 0, " + std::to_string(i + 1) + ");");
    // The four size values belong to the file only when there is at least one telltale. The last
    // test puts a Size key in without telltales and expects the load to fail.
    if (telltales > 0)
        for (const char* key : {"Size", "SizeLeech", "TexRectUL", "TexRectLR"})
            lines.push_back(indent + "  " + key + ": float2 = (0.5, 0.25);");
    // Exactly one label is written, whatever the number of telltales.
    for (const char* line : {"SailLabelCount: int32 = 1;", "Pos: float2 = (1, 3);", "Color: float4 = (1, 0, 0, 1);",
                                    "Height: float = 0.5;", "R: float = 0;", "Side: float = 1;"})
        lines.push_back(indent + "  " + line);
    lines.push_back(indent + "  Type: uint32 = " + type + ";");
    lines.push_back(indent + "  Align: uint32 = " + align + ";");
    lines.push_back(indent + "}");
    return lines;
}

std::vector<std::string> BattenLines(const std::string& indent, int count) {
    // The count is followed by five keys per batten. A sail has two batten lists, but the file
    // holds the records once.
    std::vector<std::string> lines = {indent + "BattenCount: int32 = " + std::to_string(count) + ";"};
    for (int i = 0; i < count; ++i)
        for (const char* line : {"P1: float2 = (0, 1);", "P2: float2 = (2, 1);", "Influence: float = 0.5;",
                                        "InfluenceRadius: float = 1;", "FullBatten: bool = true;"})
            lines.push_back(indent + line);
    return lines;
}

// The main sail with its shroud count and the lines of its visual object.
std::vector<std::string> MainSailLines(const std::string& shroudCount, const std::vector<std::string>& visual,
                                       bool withThirdShroud = true) {
    // Begins with the open gate, since these lines take the place of the closed HasMainSail line
    // that PutMast writes otherwise.
    std::vector<std::string> lines = {"      HasMainSail: bool = true;", "      object CSimMainSail1: CSimMainSail {"};
    for (const std::string& line : RecordLines("        ", "Main", 0x97))
        lines.push_back(line);
    // The shroud count comes as text so that a test can give one that is refused. It does not
    // steer which positions follow here; that is up to withThirdShroud.
    lines.insert(lines.end(), {"        TwistAbsMax: float = 0.3;", "        SndFlapping: filelink = <>;",
                               "        SndNotHoisted: filelink = <>;", "        CanReef: bool = false;",
                               "        ShroudPosCount: int16 = " + shroudCount + ";",
                               "        ShroudBoatPos1: float3 = (0.5, 1, 0.5);", "        ShroudMastPos2: float3 = (0, 0.2, 5);"});
    // The third position is written for a count of 0 or 2 as well, because the reader wants the
    // key whatever the count says. Leaving it out is one of the failing cases.
    if (withThirdShroud)
        lines.push_back("        ShroudMastPos3: float3 = (0, 0.1, 9);");
    lines.insert(lines.end(), visual.begin(), visual.end());
    // Battens come after the sail's visual object, as they do in the jib.
    for (const std::string& line : BattenLines("        ", 2))
        lines.push_back(line);
    lines.push_back("      }");
    return lines;
}

// A spinnaker pole whose limits come in the wrong order, with a spinnaker.
std::vector<std::string> SpinnakerPoleLines() {
    std::vector<std::string> lines = {"    HasSpinnakerPole: bool = true;", "    object CSimSpinnakerPole1: CSimSpinnakerPole {"};
    for (const std::string& line : RecordLines("      ", "Pole", 0x98))
        lines.push_back(line);
    // Three GUIDs meet in this part: 98 for the pole, 9A for its gybe frame and 9B for the
    // spinnaker, so a mix-up between them can be seen.
    lines.insert(lines.end(), {"      GUIDGybeFrame: guid = {0000009A-0000-0000-0000-000000000000};", "      RzMax: float = -0.5;",
                               "      RzMin: float = 0.5;", "      Ry0: float = 0.25;", "      Len: float = 3.5;",
                               "      MeshCount: int32 = 0;", "      HasSpinnaker: bool = true;",
                               "      object CSimSpinnaker1: CSimSpinnaker {"});
    for (const std::string& line : RecordLines("        ", "Kite", 0x9B))
        lines.push_back(line);
    // The port and starboard attach points differ only in the sign of y, which is what tells the
    // two array entries apart.
    lines.insert(lines.end(), {"        BoatReefPos: float3 = (3, 0, 0.5);", "        MastPos: float3 = (0, 0, 11);",
                               "        SndFlapping: filelink = <>;", "        SndNotHoisted: filelink = <>;",
                               "        SpinnakerSheetAttach: bool = true;",
                               "        SpinnakerSheetAttachPosP: float3 = (1, 0.5, 0);",
                               "        SpinnakerSheetAttachPosS: float3 = (1, -0.5, 0);"});
    for (const std::string& line : SailVisualLines("        ", "CSimSpinnakerVisual1", "CSimSpinnakerVisual", 0))
        lines.push_back(line);
    lines.insert(lines.end(), {"      }", "    }"});
    return lines;
}

// Each test edits the text of the golden boat and loads it into a new boat. Put swaps one line for
// a whole section, the other Put helpers build typical sections on top of it, and LoadGolden reads
// the result, so all edits must be made before that call.
class BoatFileRigging : public BoatFileGoldenFixture {
protected:
    // Set in the constructor because googletest runs it before SetUp, so the base class already
    // sees the flag when it prepares the boat.
    BoatFileRigging() { withRigging = false; }
    void SetUp() override {
        BoatFileGoldenFixture::SetUp();
        // Member names this figure file, so it has to be in the folder before a crew is loaded.
        crewtest::WriteFigure(folder, "sailor.mvobj", crewtest::SpineSkeleton());
        golden = GoldenLines();
    }
    void TearDown() override {
        // The boat goes first, while everything the base fixture set up for it is still there.
        boat.reset();
        BoatFileGoldenFixture::TearDown();
    }
    // Replaces the golden line that holds `key` by the lines.
    void Put(const std::string& key, const std::vector<std::string>& lines) {
        const size_t at = GoldenLineOf(golden, key);
        // Guards the erase below against a key that is not in the lines. The ASSERT leaves Put
        // alone, so the calling test carries on with unchanged lines.
        ASSERT_LT(at, golden.size()) << key;
        golden.erase(golden.begin() + at);
        // Goes in at the index of the erased line, which keeps the sections in file order. The
        // position is computed again from begin() because the erase made the earlier iterators
        // invalid.
        golden.insert(golden.begin() + at, lines.begin(), lines.end());
    }
    // A trapezeFrame of "0" is the empty reference. xRel0 is passed as text and may lie outside 0
    // to 1 to try the limits.
    std::vector<std::string> Member(const std::string& id, const std::string& name, int guid,
                                    const std::string& trapezeFrame, const std::string& xRel0) {
        std::vector<std::string> lines = {
            "    object " + id + ": CSimCrewMember {",       "      ExtAnimationType: int32 = 2;",
            "      ExtAnimationTimeMax: float = 0.9;",       "      ExtAnimationTimeMin: float = 0.1;",
            "      FileName: filelink = <sailor.mvobj>;",     "      TrapezeBracePosYMax: float = 0.5;",
            "      TrapezeBracePosYMin: float = -0.5;",       "      TrapezeFaceCount: int32 = 4;",
            "      TrapezeFrame: object = " + trapezeFrame + ";", "      TrapezePosBoat: float3 = (0, 1, 0);",
            "      TrapezePosCrewMember: float3 = (0, 0, 1);", "      TrapezePosFrame: float3 = (0, 0, 5);",
            "      TrapezeRadius: float = 0.003;",            "      TrapezeStartPosYMax: float = 1.2;",
            "      TrapezeStartPosYMin: float = 0.2;",        "      TrapezeTexture: filelink = <>;",
            "      TrapezeTextureRepeat: float = 2;",         "      XDelta: float = 0.5;",
            "      XRel0: float = " + xRel0 + ";"};
        // Here the name, GUID and matrix follow the member's own settings, unlike in the spars,
        // ropes and sails, where they come first.
        for (const std::string& line : RecordLines("      ", name, guid))
            lines.push_back(line);
        lines.push_back("    }");
        return lines;
    }
    void PutCrew() {
        // Two groups, the first with two members and the second empty. The helm has no trapeze
        // frame and the trimmer hangs from the hull; their XRel0 values, -0.2 and 1.7, lie on
        // either side of the valid range.
        std::vector<std::string> crew = {"    CrewMemberGroupCount: int32 = 2;",
                                         "    object CSimCrewMemberGroup1: CSimCrewMemberGroup {",
                                         "      CrewMemberCount: int32 = 2;"};
        for (const auto& member : {Member("CSimCrewMember1", "Helm", 0xC1, "0", "-0.2"),
                                   Member("CSimCrewMember2", "Trimmer", 0xC2, "CSimHull1", "1.7")})
            for (const std::string& line : member)
                crew.push_back("  " + line);
        crew.insert(crew.end(), {"    }", "    object CSimCrewMemberGroup2: CSimCrewMemberGroup {",
                                 "      CrewMemberCount: int32 = 0;", "    }"});
        Put("CrewMemberGroupCount:", crew);
    }
    void PutCylinder(const std::string& parent, const std::string& attach, const std::string& rotation) {
        std::vector<std::string> lines = {"  CylinderCount: int32 = 1;", "  object CSimCylinder1: CSimCylinder {"};
        for (const std::string& line : RecordLines("    ", "Ram", 0xA1))
            lines.push_back(line);
        // MeshCount is there twice on purpose: a cylinder has two mesh lists, both empty here, and
        // with one of them left out the next read would meet the wrong key.
        lines.insert(lines.end(), {"    ParentFrame: object = " + parent + ";", "    AttachFrame: object = " + attach + ";",
                                   "    AttachPos: float3 = (0, 0, 1);", "    Rotation: uint32 = " + rotation + ";",
                                   "    MeshCount: int32 = 0;", "    MeshCount: int32 = 0;", "  }"});
        Put("CylinderCount:", lines);
    }
    // A mast with its visual, a bracket whose boom the file describes, a gaff, a sprit and a vane; the
    // main sail and the spinnaker pole are the given lines, with their gates closed when empty.
    void PutMast(const std::string& length, const std::vector<std::string>& mainSail = {},
                 const std::vector<std::string>& spinnakerPole = {}) {
        // The nesting is mast, then visual, bracket with boom and main sail, gaff, sprit, vane and
        // spinnaker pole. Tests rely on this order: what follows a failing main sail is never
        // read. The ids CSimMast1 and CSimBoom1 are the names that rope points use.
        std::vector<std::string> lines = {"  HasMast: bool = true;", "  object CSimMast1: CSimMast {"};
        const auto add = [&](const std::vector<std::string>& more) { lines.insert(lines.end(), more.begin(), more.end()); };
        add(RecordLines("    ", "Mast", 0x91));
        add({"    BendParams0: float3 = (0.1, 0.2, 0.3);", "    Length: float = " + length + ";",
             "    HasVisual: bool = true;", "    object CSimMastVisual1: CSimMastVisual {",
             "      Name: str = \"Mast look\";", "      FileName: filelink = <>;", "    }",
             "    HasBoomBracket: bool = true;", "    object CSimBoomBracket1: CSimBoomBracket {"});
        add(RecordLines("      ", "Bracket", 0x92));
        // The bracket announces GUID 93 for its boom, while the boom's own record below says 99,
        // so a test can tell which of the two is kept. The limits are given the wrong way round,
        // with max below min.
        add({"      BoomGUID: guid = {00000093-0000-0000-0000-000000000000};", "      RzMax: float = -0.5;",
             "      RzMin: float = 0.5;", "      HasBoom: bool = true;", "      object CSimBoom1: CSimBoom {"});
        add(RecordLines("        ", "Boom", 0x99));
        add({"        Ry0: float = 0.25;", "        RyMax: float = 0.5;", "        RyMin: float = -0.5;",
             "        MeshCount: int32 = 0;", "      }"});
        // An empty list closes the gate; a list that is given must bring its own open gate, as
        // MainSailLines does.
        add(mainSail.empty() ? std::vector<std::string>{"      HasMainSail: bool = false;"} : mainSail);
        add({"      MeshCount: int32 = 0;", "    }", "    HasGaff: bool = true;", "    object CSimGaff1: CSimGaff {"});
        add(RecordLines("      ", "Gaff", 0x94));
        add({"      Ry0: float = 0.2;", "      MeshCount: int32 = 0;", "    }", "    HasSprit: bool = true;",
             "    object CSimSprit1: CSimSprit {"});
        add(RecordLines("      ", "Sprit", 0x96));
        add({"      GaffDistance: float = 0.25;", "      GaffPos: float3 = (1.5, 0, 0);", "      MastDistance: float = 0.5;",
             "      MastPos: float3 = (0, 0, 4);", "      MeshCount: int32 = 0;", "    }", "    HasVane: bool = true;",
             "    object CSimVane1: CSimVane {"});
        add(RecordLines("      ", "Vane", 0x95));
        add({"      MeshCount: int32 = 0;", "    }"});
        // Same rule as for the main sail: the given lines open the gate themselves.
        add(spinnakerPole.empty() ? std::vector<std::string>{"    HasSpinnakerPole: bool = false;"} : spinnakerPole);
        add({"  }"});
        Put("HasMast:", lines);
    }
    int32_t LoadGolden() {
        // A new boat for each load, so the cases of one test do not mix. It destroys the previous
        // boat, and part pointers taken from that one are no longer valid.
        boat = NewSimBoat();
        return LoadLines(golden, boat.get());
    }

    std::vector<std::string> golden;
    std::unique_ptr<CSimBoat> boat;
};

TEST_F(BoatFileRigging, CrewGroupsAndMembersKeepFileOrderAndTheirSettings) {
    PutCrew();
    ASSERT_EQ(LoadGolden(), 0);
    ASSERT_EQ(boat->crew->groups.count, 2);
    EXPECT_EQ(boat->crew->groups[1]->members.count, 0) << "an empty group exists";
    CSimCrewMemberGroup* group = boat->crew->groups[0];
    ASSERT_EQ(group->members.count, 2);
    CSimCrewMember* helm = group->members[0];
    CSimCrewMember* trimmer = group->members[1];
    EXPECT_TRUE(helm->name.EqualsChars(u"Helm"));
    EXPECT_TRUE(trimmer->name.EqualsChars(u"Trimmer"));
    EXPECT_EQ(helm->guid.data1, 0xC1u);
    EXPECT_EQ(helm->matrix.m[3][2], 0) << "a member's Matrix0 is not applied";
    // The file says -0.2, which is raised to 0; the trimmer's 1.7 is lowered to 1.
    EXPECT_EQ(helm->XRel0, 0);
    EXPECT_EQ(trimmer->XRel0, 1);
    EXPECT_EQ(helm->ExtAnimationType, kCrewAnimationTrapeze);
    EXPECT_EQ(helm->TrapezeStartPosYMin, 0.2f) << "a trapeze member keeps the file's start bounds";
    EXPECT_EQ(helm->TrapezeStartPosYMax, 1.2f);
    EXPECT_EQ(helm->TrapezeBracePosYMax, 0.5f);
    EXPECT_EQ(helm->TrapezeFrame, nullptr) << "an empty reference: no trapeze wires";
    EXPECT_EQ(trimmer->TrapezeFrame, boat->hulls[0]);
    EXPECT_EQ(trimmer->TrapezeFaceCount, 4);
    EXPECT_EQ(trimmer->XDelta, 0.5f);
}

TEST_F(BoatFileRigging, ACylinderHangsBelowItsParentAndAimsAtItsAttachPart) {
    // Only "2" gives mode 1. "1" gives mode 0, and so do the unknown values "0" and "3", without
    // an error.
    const struct {
        const char* rotation;
        int32_t mode;
    } cases[] = {{"1", 0}, {"2", 1}, {"0", 0}, {"3", 0}};
    // Put consumes the line it replaces, so every case starts again from the untouched lines
    // instead of stacking its section on the one before.
    const std::vector<std::string> base = golden;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        golden = base;
        PutCylinder("CSimHull1", "CSimRudder1", c.rotation);
        ASSERT_EQ(LoadGolden(), 0);
        CSimHull* hull = boat->hulls[0];
        // The cylinder is attached after the hull's own parts and is therefore the last child. The
        // cast gives null if something else stands there.
        auto* cylinder = dynamic_cast<CSimCylinder*>(hull->children[hull->children.count - 1]);
        ASSERT_NE(cylinder, nullptr);
        EXPECT_TRUE(cylinder->name.EqualsChars(u"Ram"));
        EXPECT_EQ(cylinder->attachFrame, hull->rudders[0]);
        EXPECT_EQ(cylinder->attachPoint.z, 1);
        EXPECT_EQ(cylinder->rotationMode, c.mode);
        EXPECT_EQ(cylinder->matrix.m[3][2], 3) << "a cylinder takes its rest matrix";
    }
}

TEST_F(BoatFileRigging, ReferencesThatNameNoEarlierPartOrNoFrameFail) {
    const std::vector<std::string> base = golden;
    // Two kinds of failure are told apart. A name that no earlier object carries gives code 60. An
    // empty reference, or a known object that is not a part, gives the format code 0x1001f, for
    // the parent as well as for the attach frame.
    const struct {
        const char* parent;
        const char* attach;
        int32_t error;
        const char* text;
    } cases[] = {
        {"CSimRope1", "CSimHull1", 60, "Unknown object 'CSimRope1'."}, // a rope stands after the cylinders
        {"0", "CSimHull1", 0x1001f, nullptr},
        {"CSimHull1", "0", 0x1001f, nullptr},
        {"CSimCrew1", "CSimHull1", 0x1001f, nullptr}, // registered, but no part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        golden = base;
        PutCylinder(c.parent, c.attach, "1");
        Put("RopeCount:", {"  RopeCount: int32 = 0;"});
        EXPECT_EQ(LoadGolden(), c.error);
    }
}

TEST_F(BoatFileRigging, RopesTakeTheirPointsValuesAndVisualsAndOnlyTheBackstayItsMatrix) {
    // The lambdas only assemble lines and are called on the spot. The order of the Put calls has
    // no effect, since each section lands at its own key in the file.
    Put("RopeCount:", [] {
        std::vector<std::string> lines = {"  RopeCount: int32 = 2;"};
        // Segment counts of 0 and 100 lie outside the allowed 1 to 64, and the three points name a
        // hull, a part nested in it and the boat itself.
        for (const auto& rope : {RopeLines("CSimRope3", "CSimRope", "Lazy", 0xB3,
                                           {{0, "CSimHull1", true}, {100, "CSimRudder1", false}, {5, "CSimBoat1", false}}),
                                 RopeLines("CSimRope4", "CSimRope", "Empty", 0xB4, {})})
            lines.insert(lines.end(), rope.begin(), rope.end());
        return lines;
    }());
    Put("HasBackstay:", [] {
        std::vector<std::string> lines = {"  HasBackstay: bool = true;"};
        const auto rope = RopeLines("CSimRope2", "CSimRope", "Backstay", 0xB2, {{3, "CSimBoat1", true}});
        lines.insert(lines.end(), rope.begin(), rope.end());
        return lines;
    }());
    Put("HasJibStay:", [] {
        std::vector<std::string> lines = {"  HasJibStay: bool = true;"};
        const auto rope = RopeLines("CSimRope1", "CSimRope", "Forestay", 0xB1, {{3, "CSimBoat1", true}});
        lines.insert(lines.end(), rope.begin(), rope.end());
        return lines;
    }());
    ASSERT_EQ(LoadGolden(), 0);
    ASSERT_NE(boat->backstay, nullptr);
    EXPECT_EQ(boat->backstay->matrix.m[3][2], 3) << "the backstay takes its rest matrix";
    ASSERT_NE(boat->jibStay, nullptr);
    // Every rope made by RopeLines carries the same matrix with a 3, so the 0 here comes from the
    // way a jib stay is read, not from the file.
    EXPECT_EQ(boat->jibStay->matrix.m[3][2], 0) << "the jib stay keeps its own";
    ASSERT_EQ(boat->ropes.count, 2);
    CSimRope* lazy = boat->ropes[0];
    EXPECT_TRUE(lazy->name.EqualsChars(u"Lazy"));
    EXPECT_EQ(lazy->matrix.m[3][2], 0);
    ASSERT_EQ(lazy->PointCount(), 3);
    EXPECT_EQ(lazy->points[0].segments, 1) << "a segment count of 0 is raised to 1";
    EXPECT_EQ(lazy->points[1].segments, 64) << "and one of 100 lowered to 64";
    EXPECT_TRUE(lazy->points[0].fixed);
    EXPECT_EQ(lazy->points[0].frame, boat->hulls[0]);
    EXPECT_EQ(lazy->points[1].frame, boat->hulls[0]->rudders[0]);
    EXPECT_EQ(lazy->points[2].frame, boat.get());
    EXPECT_FALSE(lazy->points[1].fixed);
    EXPECT_EQ(lazy->faceCount, 7);
    EXPECT_EQ(lazy->radius, 0.004f);
    EXPECT_EQ(lazy->length, 12);
    ASSERT_NE(lazy->visual, nullptr);
    EXPECT_TRUE(lazy->visual->name.EqualsChars(u"Lazy look"));
    EXPECT_EQ(lazy->visual->textureRepeat, 3);
    EXPECT_EQ(boat->ropes[1]->PointCount(), 0);
}

TEST_F(BoatFileRigging, SheetIndexesOutsideThePointsAreNotTakenAndTheSoundSitsOnThePulley) {
    const std::vector<std::string> base = golden;
    // With three points the valid indexes are 0 to 2. Hand 5 and hand -3 are dropped and leave the
    // initial 0. Pulley 2 is the last valid one and gets a sound. Pulley -1 is accepted, stays -1
    // and gives no sound. Without points even index 1 is dropped, so both stay 0 and there is no
    // sound.
    const struct {
        int hand, pulley, points;
        int32_t handAfter, pulleyAfter;
        bool sound;
    } cases[] = {
        {5, 2, 3, 0, 2, true}, {1, -1, 3, 1, -1, false}, {-3, 1, 3, 0, 1, true}, {1, 1, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hand) + " " + std::to_string(c.pulley));
        golden = base;
        std::vector<SRopePoint> points(size_t(c.points), SRopePoint{2, "CSimHull1", false});
        std::vector<std::string> lines = {"  HasSelfTackingJibSheet: bool = true;"};
        // The sheet's own keys go in as the handling lines of a rope. The key in the file is
        // spelled PullyIndex and has to stay that way to be found.
        const auto sheet = RopeLines("CSimSelfTackingJibSheet1", "CSimSelfTackingJibSheet", "Jib sheet", 0xD1, points,
                                     {"HandIndex: int32 = " + std::to_string(c.hand) + ";",
                                      "PullyIndex: int32 = " + std::to_string(c.pulley) + ";", "SndRope: filelink = <>;"});
        lines.insert(lines.end(), sheet.begin(), sheet.end());
        Put("HasSelfTackingJibSheet:", lines);
        ASSERT_EQ(LoadGolden(), 0);
        CSimSheet* sheetPart = boat->selfTackingJibSheet;
        ASSERT_NE(sheetPart, nullptr);
        EXPECT_TRUE(sheetPart->name.EqualsChars(u"Jib sheet"));
        EXPECT_EQ(sheetPart->handIndex, c.handAfter);
        EXPECT_EQ(sheetPart->pulleyIndex, c.pulleyAfter);
        EXPECT_EQ(sheetPart->ropeSounds.count, c.sound ? 1 : 0);
    }
}

TEST_F(BoatFileRigging, TheTwoLeggedBackstayMakesOneRopePerMastPositionAndSide) {
    std::vector<std::string> lines = {"  HasDualBackstay: bool = true;", "  object CSimDualBackstay1: CSimDualBackstay {"};
    for (const std::string& line : RecordLines("    ", "Runners", 0xE1))
        lines.push_back(line);
    // Two mast positions and two boat positions give 2 x 2 = 4 ropes, two legs on each side. The
    // segment count of 100 is above the limit, which the last check looks at.
    lines.insert(lines.end(), {"    BoatPosP: float3 = (-4, 1, 0);", "    BoatPosS: float3 = (-4, -1, 0);",
                               "    MastPositions: float3[2] = (0, 0, 9), (0, 0, 7);",
                               "    RopeFaceCount: int32 = 6;", "    RopeRadius: float = 0.005;",
                               "    RopeSegmentCount: int16 = 100;", "    RopeTexture: filelink = <>;",
                               "    RopeTextureRepeat: float = 4;", "  }"});
    Put("HasDualBackstay:", lines);
    ASSERT_EQ(LoadGolden(), 0);
    CSimDualBackstay* backstay = boat->dualBackstay;
    ASSERT_NE(backstay, nullptr);
    EXPECT_TRUE(backstay->name.EqualsChars(u"Runners"));
    EXPECT_EQ(backstay->matrix.m[3][2], 0) << "Matrix0 is read and not applied";
    EXPECT_EQ(backstay->Side(0)->legs.count, 2);
    EXPECT_EQ(backstay->Side(1)->legs.count, 2);
    EXPECT_EQ(backstay->ropeFaceCount, 6);
    const CSimRope* leg = backstay->Side(0)->legs[0].rope;
    ASSERT_NE(leg, nullptr);
    // Fatal, because the next line reads the second point.
    ASSERT_GE(leg->PointCount(), 2);
    EXPECT_EQ(leg->points[1].segments, 64) << "the ropes keep at most 64 segments";
}

// The three sections give values outside their limits: positions above 1 and below 0, and traveler
// sizes below 0.01. The load must succeed and store the nearest allowed value.
TEST_F(BoatFileRigging, SparsTakeTheirTravelLengthAndBlockValuesClamped) {
    std::vector<std::string> pole = {"  HasGennakerPole: bool = true;", "  object CSimGennakerPole1: CSimGennakerPole {"};
    for (const std::string& line : RecordLines("    ", "Pole", 0xF1))
        pole.push_back(line);
    // PosRel0 1.5 is stored as 1, while the length of 3 is within its limits and stays.
    pole.insert(pole.end(), {"    PosDelta: float3 = (2, 0, 0);", "    PosRel0: float = 1.5;", "    Len: float = 3;",
                             "    MeshCount: int32 = 0;", "  }"});
    Put("HasGennakerPole:", pole);
    std::vector<std::string> traveler = {"  HasTraveler: bool = true;", "  object CSimTraveler1: CSimTraveler {"};
    for (const std::string& line : RecordLines("    ", "Traveler", 0xF2))
        traveler.push_back(line);
    traveler.insert(traveler.end(),
                    {"    BlockHeightMax: float = 0.005;", "    BlockHeightMin: float = 0;", "    LoopLen: float = 0;",
                     "    PDeckP: float3 = (-3, 1, 0);", "    PDeckS: float3 = (-3, -1, 0);",
                     "    PDeckCenter: float3 = (-3, 0, 0);", "    PBoom: float3 = (-2, 0, 0);",
                     "    PTiller1: float3 = (-3.5, 0, 0);", "    PTiller2: float3 = (-3.6, 0, 0);",
                     "    FaceCount: int16 = 6;", "    Radius: float = 0.004;", "    RopeLen: float = 5;",
                     "    object CSimRopeVisual9: CSimRopeVisual {", "      Name: str = \"Loop\";",
                     "      TextureFileName: filelink = <>;", "      TextureRepeat: float = 2;", "    }",
                     "    MeshCount: int32 = 0;", "  }"});
    Put("HasTraveler:", traveler);
    std::vector<std::string> rail = {"  HasRail: bool = true;", "  object CSimRail1: CSimRail {"};
    for (const std::string& line : RecordLines("    ", "Rail", 0xF3))
        rail.push_back(line);
    // PosRel0 -0.2 is below the range and ends as 0, in posRel0 as well as in posRel.
    rail.insert(rail.end(), {"    PosDelta: float3 = (0, 1, 0);", "    PosRel0: float = -0.2;", "    MeshCount: int32 = 0;",
                             "  }"});
    Put("HasRail:", rail);
    ASSERT_EQ(LoadGolden(), 0);
    ASSERT_NE(boat->gennakerPole, nullptr);
    EXPECT_EQ(boat->gennakerPole->posRel0, 1);
    EXPECT_EQ(boat->gennakerPole->length, 3);
    EXPECT_EQ(boat->gennakerPole->matrix.m[3][2], 3);
    ASSERT_NE(boat->traveler, nullptr);
    EXPECT_TRUE(boat->traveler->name.EqualsChars(u"Traveler"));
    EXPECT_EQ(boat->traveler->matrix.m[3][2], 0) << "the traveler's Matrix0 is read and not applied";
    EXPECT_EQ(boat->traveler->blockHeightMin, 0.01f);
    EXPECT_EQ(boat->traveler->blockHeightMax, 0.01f);
    EXPECT_EQ(boat->traveler->loopLen, 0.01f);
    EXPECT_EQ(boat->traveler->pBoom.x, -2);
    EXPECT_EQ(boat->traveler->length, 5);
    ASSERT_NE(boat->rail, nullptr);
    EXPECT_EQ(boat->rail->guid.data1, 0xF3u) << "the rail takes its GUID from the file";
    EXPECT_EQ(boat->rail->posRel0, 0);
    EXPECT_EQ(boat->rail->posRel, 0);
}

TEST_F(BoatFileRigging, TheMastCarriesItsVisualBracketBoomGaffAndVane) {
    // The length of 0 tries the lower limit of the mast, 0.001.
    PutMast("0");
    Put("RopeCount:", [] {
        std::vector<std::string> lines = {"  RopeCount: int32 = 1;"};
        // The points name the boom and the mast by the ids that PutMast gives them; the mast
        // section must come earlier in the file for this to work, which it does.
        const auto rope = RopeLines("CSimRope1", "CSimRope", "Vang", 0xB1, {{2, "CSimBoom1", false}, {2, "CSimMast1", false}});
        lines.insert(lines.end(), rope.begin(), rope.end());
        return lines;
    }());
    ASSERT_EQ(LoadGolden(), 0);
    CSimMast* mast = boat->mast;
    ASSERT_NE(mast, nullptr);
    EXPECT_TRUE(mast->name.EqualsChars(u"Mast"));
    EXPECT_EQ(mast->length, 0.001f) << "a length of 0 is stored as 0.001";
    EXPECT_EQ(mast->matrix.m[3][2], 3);
    ASSERT_NE(mast->visual, nullptr);
    EXPECT_TRUE(mast->visual->name.EqualsChars(u"Mast look")) << "the mast visual takes the name it reads";
    ASSERT_NE(mast->boomBracket, nullptr);
    // RzMax is read first as -0.5, then RzMin as 0.5. The minimum lies above the maximum and takes
    // it along, so both end at 0.5 and the range is never inverted.
    EXPECT_EQ(mast->boomBracket->rz.max, 0.5f);
    EXPECT_EQ(mast->boomBracket->rz.min, 0.5f);
    CSimBoom* boom = mast->boomBracket->boom;
    ASSERT_NE(boom, nullptr);
    EXPECT_TRUE(boom->name.EqualsChars(u"Boom"));
    // The boom's own record holds 99, which is read and not used.
    EXPECT_EQ(boom->guid.data1, 0x93u) << "the boom keeps the bracket's boom GUID";
    EXPECT_EQ(boom->ry.max, 0.5f);
    ASSERT_NE(mast->gaff, nullptr);
    EXPECT_EQ(mast->gaff->ry0, 0.2f);
    ASSERT_NE(mast->vane, nullptr);
    EXPECT_TRUE(mast->vane->name.EqualsChars(u"Vane"));
    ASSERT_EQ(boat->ropes.count, 1);
    EXPECT_EQ(boat->ropes[0]->points[0].frame, boom) << "a rope point names a part nested in the mast";
    EXPECT_EQ(boat->ropes[0]->points[1].frame, mast);
}

TEST_F(BoatFileRigging, AJibCarTakesItsNameAndAngleAndKeepsTheNullGuid) {
    // The car's figure file has to exist in the folder, since the section below names it.
    crewtest::WriteFigure(folder, "car.mvobj", crewtest::SpineSkeleton());
    Put("HasSelfTackingJibCar:", {"  HasSelfTackingJibCar: bool = true;",
                                  "  object CSimSelfTackingJibCar1: CSimSelfTackingJibCar {",
                                  "    FileName: filelink = <car.mvobj>;", "    Name: str = \"Car\";",
                                  "    MaxJibRz: float = 0.4;", "  }"});
    ASSERT_EQ(LoadGolden(), 0);
    CSimSelfTackingJibCar* car = boat->selfTackingJibCar;
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->name.EqualsChars(u"Car"));
    EXPECT_EQ(car->jibAngleMax, 0.4f);
    // The section has no GUID key, so the part keeps the all-zero one.
    EXPECT_TRUE(GUIDEquals(car->guid, GUID{}));
    EXPECT_NE(car->fileName.length, 0);
}

TEST_F(BoatFileRigging, AMissingCrewFigureStopsTheLoadWithTheLoadersCode) {
    PutCrew();
    // Overwrites the good figure from SetUp with text that is no figure, so the file is found but
    // cannot be read.
    folder.Write("sailor.mvobj", "broken");
    EXPECT_NE(LoadGolden(), 0);
    // The group is attached before its members are read, so it can be looked at after the failure;
    // the member that failed was not added.
    EXPECT_EQ(boat->crew->groups[0]->members.count, 0);
}

TEST_F(BoatFileRigging, SailsAreNamedSetAndCarryTheirBattensAndVisualValues) {
    // The sails differ in their telltales: two on the main sail, none on the jib and the
    // spinnaker, one on the gennaker. So the visual is read with and without the size keys within
    // one file, and a wrong step would upset the sections after it.
    PutMast("12", MainSailLines("3", SailVisualLines("        ", "CSimSailVisual2", "CSimSailVisual", 2)),
            SpinnakerPoleLines());
    std::vector<std::string> jib = {"  HasJib: bool = true;", "  object CSimJib1: CSimJib {"};
    for (const std::string& line : RecordLines("    ", "Jib", 0x71))
        jib.push_back(line);
    jib.insert(jib.end(), {"    RzMax: float = 0.5;", "    RzMin: float = -0.5;", "    PosZ0: float = 0.25;",
                           "    SndFlapping: filelink = <>;"});
    // The jib has both a visual and battens; the gennaker below has a visual only.
    for (const auto& part : {SailVisualLines("    ", "CSimSailVisual1", "CSimSailVisual", 0), BattenLines("    ", 3)})
        jib.insert(jib.end(), part.begin(), part.end());
    jib.push_back("  }");
    Put("HasJib:", jib);
    std::vector<std::string> gennaker = {"  HasGennaker: bool = true;", "  object CSimGennaker1: CSimGennaker {"};
    for (const std::string& line : RecordLines("    ", "Gennaker", 0x72))
        gennaker.push_back(line);
    gennaker.insert(gennaker.end(), {"    ARCorrection: float = 1;", "    BoatOrigin0: float3 = (4, 0, 0.5);",
                                     "    BoatReefPos: float3 = (3, 0, 0.5);", "    Cd0: float = 0.5;", "    Cl90: float = 1;",
                                     "    Mass: float = 5;", "    MastPos: float3 = (0, 0, 11);", "    SndFlapping: filelink = <>;",
                                     "    SndNotHoisted: filelink = <>;"});
    const auto gennakerVisual = SailVisualLines("    ", "CSimGennakerVisual1", "CSimGennakerVisual", 1);
    gennaker.insert(gennaker.end(), gennakerVisual.begin(), gennakerVisual.end());
    gennaker.push_back("  }");
    Put("HasGennaker:", gennaker);
    ASSERT_EQ(LoadGolden(), 0);

    ASSERT_NE(boat->jib, nullptr);
    EXPECT_TRUE(boat->jib->name.EqualsChars(u"Jib"));
    EXPECT_EQ(boat->jib->matrix.m[3][2], 0) << "the jib places itself: Matrix0 is not applied";
    EXPECT_EQ(boat->jib->posZ0, 0.25f);
    EXPECT_EQ(boat->jib->battens[0].count, 3);
    // The file holds the three records once, and each of the two lists gets a copy. The next line
    // looks at the last batten of the second list to show that it was filled and not merely sized.
    EXPECT_EQ(boat->jib->battens[1].count, 3) << "both batten lists take the records";
    EXPECT_EQ(boat->jib->battens[1][2].P2.x, 2);
    EXPECT_TRUE(boat->jib->battens[0][0].FullBatten);
    ASSERT_NE(boat->jib->visual, nullptr);
    EXPECT_EQ(boat->jib->visual->translucency, 0.25f);
    EXPECT_FALSE(boat->jib->visual->name.EqualsChars(u"Cloth")) << "only the gennaker's visual takes the name";

    CSimMainsail* mainSail = boat->mast->boomBracket->mainsail;
    ASSERT_NE(mainSail, nullptr);
    EXPECT_TRUE(mainSail->name.EqualsChars(u"Main"));
    EXPECT_EQ(mainSail->matrix.m[3][2], 3) << "the main sail takes its rest matrix";
    EXPECT_EQ(mainSail->twistAbsMax, 0.3f);
    EXPECT_FALSE(mainSail->canReef);
    EXPECT_EQ(mainSail->shroudPosCount, 3);
    // Index 2 holds ShroudMastPos3, whose z in the file is 9.
    EXPECT_EQ(mainSail->shroudPos[2].z, 9);
    EXPECT_EQ(mainSail->battens[0].count, 2);

    ASSERT_NE(boat->gennaker, nullptr);
    EXPECT_EQ(boat->gennaker->boatOrigin0.x, 4);
    EXPECT_EQ(boat->gennaker->boatReefPos.x, 3);
    EXPECT_EQ(boat->gennaker->mastPos.z, 11);
    ASSERT_NE(boat->gennaker->visual, nullptr);
    EXPECT_TRUE(boat->gennaker->visual->name.EqualsChars(u"Cloth"));

    CSimSpinnakerPole* pole = boat->mast->spinnakerPole;
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(pole->rz.max, 0.5f) << "RzMax -0.5 then RzMin 0.5 leave both at 0.5";
    EXPECT_EQ(pole->rz.min, 0.5f);
    EXPECT_EQ(pole->length, 3.5f);
    EXPECT_EQ(pole->ry0, 0.25f);
    EXPECT_EQ(pole->matrix.m[3][2], 3);
    ASSERT_NE(pole->gybeFrame, nullptr);
    // The gybe frame has a GUID of its own, given in the pole's section and different from the
    // pole's 98.
    EXPECT_EQ(pole->gybeFrame->guid.data1, 0x9Au);
    CSimSpinnaker* spinnaker = pole->spinnaker;
    ASSERT_NE(spinnaker, nullptr);
    EXPECT_TRUE(spinnaker->name.EqualsChars(u"Kite"));
    EXPECT_TRUE(spinnaker->sheetAttached);
    // Index 1 is the starboard point, the one with the negative y.
    EXPECT_EQ(spinnaker->sheetAttach[1].y, -0.5f);
    EXPECT_EQ(spinnaker->mastPos.z, 11);

    CSimSprit* sprit = boat->mast->sprit;
    ASSERT_NE(sprit, nullptr);
    EXPECT_EQ(sprit->matrix.m[3][2], 0) << "the sprit's Matrix0 is read and not applied";
    EXPECT_EQ(sprit->gaffDistance, 0.25f);
    EXPECT_EQ(sprit->mastPos.z, 4);
}

TEST_F(BoatFileRigging, BadShroudCountsAndLabelsStopTheLoadWithTheFormatCode) {
    const std::vector<std::string> base = golden;
    // Fixes indentation, id and class, so the cases below show only what they vary: telltales,
    // type and align.
    const auto visual = [](int telltales, const std::string& type, const std::string& align) {
        return SailVisualLines("        ", "CSimSailVisual2", "CSimSailVisual", telltales, type, align);
    };
    // Shroud count 4 is too high. A count of 2 still needs the third position in the file. Label
    // types 0 and 4 and alignment 4 are refused, while 3 is the highest value accepted for both,
    // as the last case shows by loading without an error.
    const struct {
        const char* what;
        std::vector<std::string> mainSail;
        int32_t error; // -1: any reader error
    } cases[] = {
        {"ShroudPosCount 4", MainSailLines("4", visual(0, "1", "1")), 0x1001f},
        {"ShroudPosCount 2 without the third point", MainSailLines("2", visual(0, "1", "1"), false), -1},
        {"label Type 0", MainSailLines("2", visual(0, "0", "1")), 0x1001f},
        {"label Type 4", MainSailLines("2", visual(2, "4", "1")), 0x1001f},
        {"label Align 4", MainSailLines("0", visual(0, "3", "4")), 0x1001f},
        {"ShroudPosCount 2 and labels 3 and 3", MainSailLines("2", visual(1, "3", "3")), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        golden = base;
        PutMast("12", c.mainSail);
        const int32_t error = LoadGolden();
        if (c.error < 0)
            EXPECT_NE(error, 0);
        else
            EXPECT_EQ(error, c.error);
        // The mast is on the boat even after a failed load, because it is attached before its
        // contents have been read.
        ASSERT_NE(boat->mast, nullptr);
        // The gaff comes directly after the bracket that holds the main sail, so its absence shows
        // that reading stopped at the fault, and its presence in the good case that reading went
        // on.
        EXPECT_EQ(boat->mast->gaff != nullptr, c.error == 0) << "nothing after the main sail is read";
    }
}

TEST_F(BoatFileRigging, NoTelltalesMeansNoSizeKeysBeforeTheLabelCount) {
    std::vector<std::string> visual = SailVisualLines("        ", "CSimSailVisual2", "CSimSailVisual", 0);
    // The place just before the label count is where the size keys stand when there are telltales,
    // so the stray key is in its usual position and only the count of 0 makes it wrong.
    const size_t count = GoldenLineOf(visual, "SailLabelCount:");
    visual.insert(visual.begin() + count, "          Size: float2 = (0.5, 0.25);");
    PutMast("12", MainSailLines("0", visual));
    EXPECT_NE(LoadGolden(), 0) << "with TelltaleCount 0 a Size key is out of order";
}

} // namespace
