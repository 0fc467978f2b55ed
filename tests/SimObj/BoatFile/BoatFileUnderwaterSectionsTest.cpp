// The hull, steering, propulsion, anchor, ballast and instrument sections: the golden boat's text
// form against its reviewed fixture, the boat read back from the binary and the text form, limits
// after their setters, and the faults that stop a load.
#include "SimObj/BoatFile/BoatFileGoldenBoat.h"

#include "SimObj/Parts/SimFittings.h"
#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/Steering/SimSteering.h"

#include "korvanel/KDQFile.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Checks one boat through its saved file. The text form is compared line by line with a stored
// fixture, then the binary and the text form are each loaded into a new boat and read part by
// part. The remaining tests change lines of the text form, load the result and check either where
// the load stopped or what the setters made of the values. A fixture file that cannot be opened
// gives empty text here rather than an error, so the comparing test has to refuse an empty list
// itself.
std::vector<std::string> GoldenFixtureLines() {
    std::ifstream in(KORVANEL_SIMOBJ_TEST_DATA "/GoldenBoat.txt");
    std::stringstream text;
    text << in.rdbuf();
    return KDQFixtureLines(text.str().c_str());
}

// A null frame gives false, so a part that was not loaded fails its expectation instead of
// crashing the test. This lets callers pass optional parts without a null check of their own.
bool NamedAs(CSimFrame* frame, const char16_t* name) { return frame && frame->name.EqualsChars(name); }

using BoatFileGoldenBoat = BoatFileGoldenFixture;

TEST_F(BoatFileGoldenBoat, TheSavedTextFormEqualsTheReviewedFixtureAndSavingAgainGivesTheSameBytes) {
    const std::vector<std::string> lines = GoldenLines();
    const std::vector<std::string> expected = GoldenFixtureLines();
    ASSERT_FALSE(expected.empty());
    // The loop ends with the shorter list, so neither is indexed past its end, and the first
    // difference ends the test. Missing or extra lines at the tail are caught only by the size
    // comparison after it.
    for (size_t i = 0; i < expected.size() && i < lines.size(); ++i)
        ASSERT_EQ(lines[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(lines.size(), expected.size());
    // The bytes are taken before the next save, which writes to the same name and would otherwise
    // be compared with itself.
    const std::string first = folder.Read("golden.mvshp");
    ASSERT_EQ(Save("golden.mvshp"), 0);
    EXPECT_EQ(folder.Read("golden.mvshp"), first);
}

TEST_F(BoatFileGoldenBoat, TheBinaryAndTheTextFormReadBackToTheSameTree) {
    const std::vector<std::string> lines = GoldenLines();
    // Both forms run through the same expectations, so a value that only one form keeps shows up
    // under that form's trace name. The binary pass goes first, and a failed ASSERT in it ends the
    // test before the text pass.
    for (const bool asText : {false, true}) {
        SCOPED_TRACE(asText ? "text form" : "binary form");
        std::unique_ptr<CSimBoat> boat = NewSimBoat();
        ASSERT_EQ(asText ? LoadLines(lines, boat.get()) : Load("golden.mvshp", boat.get()), 0);

        ASSERT_EQ(boat->hulls.count, 2);
        CSimHull* hull = boat->hulls[0];
        EXPECT_TRUE(NamedAs(hull, u"Port hull"));
        // The qualified call picks the GetGUID of CDsgnFrame itself and bypasses any override in
        // the hull's class.
        EXPECT_TRUE(GUIDEquals(hull->guid, *design->GetHull(0)->CDsgnFrame::GetGUID()));
        EXPECT_EQ(hull->matrix.m[3][1], 1.5) << "a hull takes its rest matrix";
        EXPECT_EQ(hull->waterlineXMin, -4);
        EXPECT_EQ(hull->waterlineYMax, 0.5f);
        ASSERT_EQ(hull->keels.count, 5);
        // The keels share one list, so the casts are what prove that each class name in the file
        // produced its own type. The indexes rely on the list keeping the order of the file:
        // canting, fixed, swing, leeboard, daggerboard.
        auto* canting = dynamic_cast<CSimCantingKeel*>(hull->keels[0]);
        ASSERT_NE(canting, nullptr);
        EXPECT_TRUE(NamedAs(canting, u"Canting"));
        EXPECT_EQ(canting->rx.max, 0.6f);
        EXPECT_EQ(canting->rx.min, -0.6f);
        EXPECT_EQ(canting->rx.rest, 0.1f);
        EXPECT_NE(dynamic_cast<CSimFixedKeel*>(hull->keels[1]), nullptr);
        auto* swing = dynamic_cast<CSimSwingKeel*>(hull->keels[2]);
        ASSERT_NE(swing, nullptr);
        EXPECT_EQ(swing->ry.max, 1.25f);
        EXPECT_EQ(swing->ry.rest, 0.5f);
        auto* leeboard = dynamic_cast<CSimLeeboard*>(hull->keels[3]);
        ASSERT_NE(leeboard, nullptr);
        EXPECT_EQ(leeboard->posRel0, 0.75f);
        // The file gives only the rest position PosRel0; the current position must follow it, so
        // both are checked.
        EXPECT_EQ(leeboard->posRel, 0.75f);
        EXPECT_EQ(leeboard->ry.rest, 0.25f);
        auto* dagger = dynamic_cast<CSimDaggerboard*>(hull->keels[4]);
        ASSERT_NE(dagger, nullptr);
        EXPECT_EQ(dagger->posDelta.z, -1.25f);
        EXPECT_EQ(dagger->posRel0, 0.5f);
        EXPECT_EQ(dagger->posRel, 0.5f) << "the board starts at its rest position, as the leeboard does";

        ASSERT_EQ(hull->rudders.count, 1);
        CSimRudder* rudder = hull->rudders[0];
        EXPECT_TRUE(NamedAs(rudder, u"Rudder"));
        EXPECT_EQ(rudder->rz.max, 0.75f);
        EXPECT_EQ(rudder->rz.min, -0.75f);
        EXPECT_EQ(rudder->rz.rest, 0.125f);
        ASSERT_NE(rudder->foil, nullptr);
        EXPECT_TRUE(NamedAs(rudder->foil, u"Rudder foil"));
        EXPECT_EQ(rudder->foil->ry.max, 0.25f);
        EXPECT_EQ(rudder->foil->ry.min, -0.125f);
        EXPECT_TRUE(NamedAs(rudder->joystick, u"Tiller"));
        ASSERT_EQ(hull->wheels.count, 1);
        EXPECT_EQ(hull->wheels[0]->rx.max, 3);
        EXPECT_EQ(hull->wheels[0]->rx.rest, 0.5f);
        ASSERT_EQ(boat->hulls[1]->rudders.count, 1);
        // The second hull's rudder covers the optional children: without a foil and a joystick in
        // the file, both pointers stay null.
        EXPECT_EQ(boat->hulls[1]->rudders[0]->foil, nullptr);
        EXPECT_EQ(boat->hulls[1]->rudders[0]->joystick, nullptr);

        ASSERT_NE(boat->rudderCrossbar, nullptr);
        EXPECT_EQ(boat->rudderCrossbar->posRudderAttach.z, 0.25f);
        EXPECT_TRUE(NamedAs(boat->rudderCrossbar->joystick, u"Crossbar stick"));

        ASSERT_NE(boat->anchor, nullptr);
        EXPECT_TRUE(NamedAs(boat->anchor, u"Anchor"));
        EXPECT_EQ(boat->anchor->rope->faceCount, 6);
        EXPECT_EQ(boat->anchor->posBoat.x, 4);
        ASSERT_NE(boat->anchor->rope->visual, nullptr);
        EXPECT_EQ(boat->anchor->rope->visual->textureRepeat, 2.5f);

        CSimSimpleScrewUnit* unit = boat->simpleScrewUnit;
        ASSERT_NE(unit, nullptr);
        EXPECT_TRUE(NamedAs(unit, u"Drive"));
        EXPECT_EQ(unit->ry.max, 0.25f);
        EXPECT_EQ(unit->rz.min, -0.5f);
        EXPECT_TRUE(NamedAs(unit->hydroFoil, u"Drive foil"));
        EXPECT_EQ(unit->engine->screw->bladeCount, 3);
        EXPECT_EQ(unit->engine->screw->radius, 0.2f);

        // These parts are tested by name alone. NamedAs also covers a missing one, so no ASSERT is
        // needed before them.
        EXPECT_TRUE(NamedAs(boat->waterBallast, u"Ballast"));
        EXPECT_TRUE(NamedAs(boat->airPTSensor, u"Air"));
        EXPECT_TRUE(NamedAs(boat->compass, u"Compass"));
        EXPECT_TRUE(NamedAs(boat->echoSounder, u"Sounder"));
        EXPECT_TRUE(NamedAs(boat->gps, u"GPS"));
        EXPECT_TRUE(NamedAs(boat->log, u"Log"));
        EXPECT_TRUE(NamedAs(boat->windsensor, u"Wind"));
    }
}

// A failing load does not undo its work. Parts read before the fault stay on the boat and later
// ones stay null, so each block checks the error and then how far the tree got.
TEST_F(BoatFileGoldenBoat, FaultsInTheUnderwaterAndFittingSectionsStopTheLoadWhereTheyStand) {
    const std::vector<std::string> golden = GoldenLines();
    {
        SCOPED_TRACE("a keel class differing only in case");
        std::unique_ptr<CSimBoat> boat = NewSimBoat();
        // Class names are matched with their case, so CSimFixedkeel is no known keel. It stands
        // second in the hull's list, which leaves one keel, and the second hull is never reached.
        EXPECT_EQ(LoadLines(EditedGolden(golden, {"CSimFixedKeel1", ": CSimFixedKeel {", ": CSimFixedkeel {"}),
                            boat.get()),
                  60);
        ASSERT_EQ(boat->hulls.count, 1);
        EXPECT_EQ(boat->hulls[0]->keels.count, 1) << "the canting keel read before stays";
    }
    {
        SCOPED_TRACE("a water ballast with a mesh list");
        std::unique_ptr<CSimBoat> boat = NewSimBoat();
        // Even a mesh count of 0 is refused, because the ballast section has no such key. The
        // ballast is already attached to the boat when the fault is met, while the air sensor,
        // read later, is not.
        EXPECT_NE(LoadLines(EditedGolden(golden, {"CSimWaterBallast1", "  }", "    MeshCount: int32 = 0;", true}),
                            boat.get()),
                  0);
        EXPECT_NE(boat->waterBallast, nullptr);
        EXPECT_EQ(boat->airPTSensor, nullptr);
    }
    {
        SCOPED_TRACE("a broken compass");
        std::unique_ptr<CSimBoat> boat = NewSimBoat();
        // The key keeps its name and changes only its type, which is enough to stop the load. The
        // compass is attached before its mesh count is read, so a non-null pointer does not mean
        // that the part was read completely.
        EXPECT_NE(LoadLines(EditedGolden(golden, {"CSimCompass1", "MeshCount: int32", "MeshCount: float"}), boat.get()),
                  0);
        EXPECT_NE(boat->compass, nullptr);
        EXPECT_EQ(boat->echoSounder, nullptr) << "the instruments after the compass are not read";
    }
}

TEST_F(BoatFileGoldenBoat, TheEngineTakesAnyClassAndOnlyTheExactScrewClassCarriesBladesAndRadius) {
    std::vector<std::string> lines = GoldenLines();
    // The edits change the class after the colon and leave the object name before it, so later
    // edits can still find their object by that name.
    lines = EditedGolden(lines, {"CSimSimpleEngine1", ": CSimSimpleEngine {", ": Motor {"});
    lines = EditedGolden(lines, {"CSimSimpleScrew1", ": CSimSimpleScrew {", ": CSimSimplescrew {"});
    const size_t blades = GoldenLineOf(lines, "BladeCount:");
    ASSERT_LT(blades, lines.size());
    // Removes the BladeCount line and the Radius line after it. A screw whose class differs in
    // case is still loaded as a screw, but these two keys are not expected in it.
    lines.erase(lines.begin() + blades, lines.begin() + blades + 2);
    std::unique_ptr<CSimBoat> boat = NewSimBoat();
    ASSERT_EQ(LoadLines(lines, boat.get()), 0);
    // With no values in the file, both fields keep 0, where the golden boat has 3 blades and a
    // radius of 0.2.
    EXPECT_EQ(boat->simpleScrewUnit->engine->screw->bladeCount, 0);
    EXPECT_EQ(boat->simpleScrewUnit->engine->screw->radius, 0);
    EXPECT_TRUE(boat->simpleScrewUnit->engine->soundFileName.length > 0) << "SndEngine is read for any engine class";
}

// The text form holds no blank in a class name: the class goes as "CSimSimpleScrewX" into a binary file,
// where the X becomes the blank.
TEST_F(BoatFileGoldenBoat, AScrewClassWithATrailingBlankCarriesNoBladesAndRadius) {
    std::vector<std::string> lines =
        EditedGolden(GoldenLines(), {"CSimSimpleScrew1", ": CSimSimpleScrew {", ": CSimSimpleScrewX {"});
    const size_t blades = GoldenLineOf(lines, "BladeCount:");
    ASSERT_LT(blades, lines.size());
    lines.erase(lines.begin() + blades, lines.begin() + blades + 2);
    KDQWriteTextForm(folder, "marked.txt", lines);
    const StrW text = folder.W("marked.txt"), binary = folder.W("blank.mvshp");
    // Starts at a value other than 0, so a conversion that never sets the error cannot pass for a
    // success.
    int32_t error = -1;
    KDQFileConvert(&binary, 0, nullptr, 0, &text, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    std::string bytes = folder.Read("blank.mvshp");
    const std::u16string wide = u"CSimSimpleScrewX";
    // The search text follows whichever encoding the binary file uses for the class name: the
    // two-byte characters are tried first, and if they do not occur the one-byte form is taken.
    const std::string marked = bytes.find(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)) !=
                                       std::string::npos
                                   ? std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)
                                   : std::string("CSimSimpleScrewX");
    std::string blank = marked;
    // The name has 16 characters. In the one-byte form the X is the last byte, index 15. In the
    // two-byte form it takes 32 bytes, and the low byte of the X is at index 30; the zero byte
    // after it stays.
    blank[blank.size() - (marked.size() == 16 ? 1 : 2)] = ' ';
    int replaced = 0;
    // The replacement is as long as the original, so nothing after it in the file moves, and the
    // search can go on directly behind it.
    for (size_t at = bytes.find(marked); at != std::string::npos; at = bytes.find(marked, at + marked.size()), ++replaced)
        bytes.replace(at, marked.size(), blank);
    // Without a replacement the file would still hold the class ending in X, and the test would
    // say nothing about the blank.
    ASSERT_GT(replaced, 0);
    folder.Write("blank.mvshp", bytes);
    std::unique_ptr<CSimBoat> boat = NewSimBoat();
    ASSERT_EQ(Load("blank.mvshp", boat.get()), 0);
    EXPECT_EQ(boat->simpleScrewUnit->engine->screw->bladeCount, 0);
    EXPECT_EQ(boat->simpleScrewUnit->engine->screw->radius, 0);
}

TEST_F(BoatFileGoldenBoat, LimitsGoMaximumFirstThenMinimumThenTheRestValue) {
    const std::vector<std::string> golden = GoldenLines();
    // Each case pairs edits with a check of the loaded boat. The values are chosen so that a
    // maximum lies below its minimum or a position lies out of range, which makes the order of the
    // setters visible. A waterline maximum of -4 on the second hull comes out as -3.99, a
    // centimetre higher.
    const struct {
        std::vector<SGoldenEdit> edits;
        std::function<void(CSimBoat*)> check;
    } cases[] = {
        {{{"CSimRudder1", "RzMax: float = 0.75", "RzMax: float = -0.5"},
          {"CSimRudder1", "RzMin: float = -0.75", "RzMin: float = 0.5"}},
         [](CSimBoat* b) {
             // The maximum goes in first as -0.5. The minimum of 0.5 then pushes it up, so both
             // end at 0.5. The rest angle comes last: 0.125 lies below the range and is raised to
             // 0.5.
             const SSimAngleLimits& rz = b->hulls[0]->rudders[0]->rz;
             EXPECT_EQ(rz.max, 0.5f);
             EXPECT_EQ(rz.min, 0.5f);
             EXPECT_EQ(rz.rest, 0.5f) << "the rest angle is clamped into the limits whatever Rz0 says";
         }},
        {{{"CSimRudder1", "Rz0: float = 0.125", "Rz0: float = 2"}},
         [](CSimBoat* b) { EXPECT_EQ(b->hulls[0]->rudders[0]->rz.rest, 0.75f); }},
        {{{"CSimLeeboard1", "PosRel0: float = 0.75", "PosRel0: float = 1.5"},
          {"CSimDaggerboard1", "PosRel0: float = 0.5", "PosRel0: float = -0.2"}},
         [](CSimBoat* b) {
             // Positions are held within 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0. The static
             // casts are unchecked and depend on the leeboard and the daggerboard being the fourth
             // and fifth keel.
             auto* leeboard = static_cast<CSimLeeboard*>(b->hulls[0]->keels[3]);
             EXPECT_EQ(leeboard->posRel0, 1);
             EXPECT_EQ(leeboard->posRel, 1);
             EXPECT_EQ(static_cast<CSimDaggerboard*>(b->hulls[0]->keels[4])->posRel0, 0);
         }},
        {{{"CSimHull2", "WaterlineXMax: float = 4", "WaterlineXMax: float = -4"}},
         [](CSimBoat* b) { EXPECT_FLOAT_EQ(b->hulls[1]->waterlineXMax, -3.99f); }},
        {{{"CSimSimpleScrewUnit1", "RyMax: float = 0.25", "RyMax: float = 0.1"},
          {"CSimSimpleScrewUnit1", "RyMin: float = -0.25", "RyMin: float = 0.3"}},
         [](CSimBoat* b) {
             // The same order as for the rudder: the maximum of 0.1 is lifted to 0.3 by the
             // minimum that follows it.
             EXPECT_EQ(b->simpleScrewUnit->ry.max, 0.3f);
             EXPECT_EQ(b->simpleScrewUnit->ry.min, 0.3f);
         }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Every case starts from a new copy of the golden lines, while the edits within a case
        // build on one another.
        std::vector<std::string> lines = golden;
        for (const SGoldenEdit& edit : cases[i].edits)
            lines = EditedGolden(lines, edit);
        std::unique_ptr<CSimBoat> boat = NewSimBoat();
        ASSERT_EQ(LoadLines(lines, boat.get()), 0);
        cases[i].check(boat.get());
    }
}

} // namespace
