// The four sails in the boat design file: the reviewed fixture loads into the sails, their cloth
// visuals and their simulated twins and saves back key for key; the shroud points, battens, labels
// and the one rebuild of a cloth after its telltales and labels.
#include "SimDsgn/Boat/DsgnBoatFileSupport.h"
#include "SimDsgn/Boat/DsgnSailBoatText.h"
#include "SimDsgn/Boat/DsgnSailTestSupport.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Ropes/SimRope.h"
#include "SimObj/Sails/SimDownwindSail.h"
#include "SimObj/Sails/SimJib.h"
#include "SimObj/Sails/SimSailVisual.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/Exception.h"
#include "korvanel/KDQFile.h"
#include "platform/ThreadStack.h"

#include <gtest/gtest.h>


namespace {

// Checks that a boat file with four sails survives the whole way from text to design parts, to
// their simulated twins and back to text. Each test takes the fixture text, optionally swaps some
// lines, writes it to the test folder and loads it into a new boat. It then compares the design
// values with the copies under Sim(), and in several tests saves the boat and compares the lines
// with the same edited text. Tests of failing input look at what the half-loaded boat still holds.
// The cloth mesh has to be in the folder before a load, since the sail visuals name it.
class DsgnSailFileTest : public DsgnBoatFileFixture {
protected:
    // The mesh is written here and not in the tests because all four cloth visuals in the text
    // link to sail.mvmesh, and a visual whose mesh cannot be loaded ends the whole load with an
    // error.
    void SetUp() override {
        DsgnBoatFileFixture::SetUp();
        DsgnWriteSailCloth(folder, "sail.mvmesh");
    }

    // Returns the load's code, 0 for success. Each edit pairs a piece of the fixture text with its
    // replacement, which may hold several lines joined by line breaks. With no edits the fixture
    // is loaded as it stands.
    int32_t LoadEdited(const std::vector<std::pair<std::string, std::string>>& edits, CDsgnBoat** loaded = nullptr,
                       const std::string& name = "sails.sdsg.txt") {
        // The text form has to be on disk before Load is called with the same name. The default
        // name differs from the one SavedLines writes, so a save does not overwrite the input.
        KDQWriteTextForm(folder, name, KDQFixtureLines(DsgnEditedText(kDsgnSailBoatText, edits).c_str()));
        CDsgnBoat* boat = NewBoat();
        // The boat is handed out before the load starts, so a caller gets it even when the load
        // fails and can check which parts were read up to that point.
        if (loaded)
            *loaded = boat;
        return Load(name, boat);
    }
    // A load error is recorded as a test failure but does not stop the test, and the boat is
    // returned all the same. The callers' null check therefore guards the pointer and says nothing
    // about the load's result.
    CDsgnBoat* LoadFixture() {
        CDsgnBoat* boat = nullptr;
        EXPECT_EQ(LoadEdited({}, &boat), 0);
        return boat;
    }
    // Saves the boat and answers its text form's lines.
    std::vector<std::string> SavedLines(CDsgnBoat* boat) {
        // Starts at -1 so that the value printed with a failed save cannot be mistaken for a
        // reported 0.
        int32_t error = -1;
        const StrW saved = folder.W("saved.sdsg");
        EXPECT_TRUE(boat->SaveAs(&saved, &error)) << error;
        // SaveAs is given saved.sdsg, while the lines come from the text form that lies beside it
        // with .txt added to the name.
        return DsgnFileLines(folder.Read("saved.sdsg.txt"));
    }
};

// Follows the chain of owners without null checks, so the mast and its boom bracket must exist.
// The tests of failed loads can still use it, because their loads stop inside the mainsail, when
// both spars are already in place.
CDsgnMainsail* DsgnMainsailOf(CDsgnBoat* boat) { return boat->GetMast()->GetBoomBracket()->GetMainsail(); }
// The same rule holds here: the mast and its spinnaker pole have to be loaded first. The spinnaker
// itself may come back null.
CDsgnSpinnaker* DsgnSpinnakerOf(CDsgnBoat* boat) { return boat->GetMast()->GetSpinnakerPole()->GetSpinnaker(); }

// Goes through the sails one by one, reading each value from the design part, from its twin or
// from both, so that a value which is read but not passed on is noticed. The cloth visuals are
// checked together at the end.
TEST_F(DsgnSailFileTest, TheFixtureLoadsIntoTheSailsAndTheirTwins) {
    CDsgnBoat* boat = LoadFixture();
    ASSERT_NE(boat, nullptr);

    CDsgnJib* jib = boat->GetJib();
    ASSERT_NE(jib, nullptr);
    EXPECT_EQ(jib->GetTwistAbsMax(), 0.375f);
    EXPECT_EQ(jib->Sim()->twistAbsMax, 0.375f);
    EXPECT_EQ(jib->GetPosZ0(), 0.25f);
    EXPECT_EQ(jib->Sim()->posZ0, 0.25f);
    EXPECT_EQ(jib->GetCl90(), 1.25f);
    EXPECT_TRUE(jib->GetSndFlapping()->Equals(folder.W("flap.wav")));
    // Stops the test on a wrong count, because GetBatten answers null for an index outside the
    // list and the next line reads through its result.
    ASSERT_EQ(jib->GetBattenCount(), 2);
    // Indices start at 0, so this is the jib's second batten, the one from (-0.25, 3) to (-1,
    // 3.25) whose FullBatten is false in the file.
    EXPECT_FALSE(jib->GetBatten(1)->FullBatten);
    DsgnExpectSameBattens(jib, jib->Sim()->battens);
    // The stay is read after the jib, which then stands on it.
    ASSERT_NE(boat->GetJibStay(), nullptr);
    EXPECT_EQ(jib->JibStay(), boat->GetJibStay());
    // The twin is linked to the simulated rope and not to the design rope, so both links have to
    // be set when the stay arrives.
    EXPECT_EQ(jib->Sim()->jibStay, boat->GetJibStay()->SimRope());

    CDsgnMainsail* mainsail = DsgnMainsailOf(boat);
    ASSERT_NE(mainsail, nullptr);
    // The mainsail hangs on the boom bracket and not on the mast, although its shroud points 2 and
    // 3 are mast positions.
    EXPECT_EQ(mainsail->GetParent(), boat->GetMast()->GetBoomBracket());
    EXPECT_FALSE(mainsail->GetCanReef());
    EXPECT_FALSE(mainsail->Sim()->canReef);
    EXPECT_EQ(mainsail->GetShroudPosCount(), 3);
    EXPECT_EQ(mainsail->Sim()->shroudPosCount, 3);
    // The simulated array counts from 0 while the file's keys count from 1: index 0 holds
    // ShroudBoatPos1 with y 0.25, index 2 holds ShroudMastPos3 with z 7.
    EXPECT_EQ(mainsail->Sim()->shroudPos[0].y, 0.25f);
    EXPECT_EQ(mainsail->Sim()->shroudPos[2].z, 7);
    DsgnExpectSameBattens(mainsail, mainsail->Sim()->battens);

    CDsgnSpinnaker* spinnaker = DsgnSpinnakerOf(boat);
    ASSERT_NE(spinnaker, nullptr);
    EXPECT_TRUE(spinnaker->Sim()->sheetAttached);
    // The two attachment keys end up in one simulated array. Index 1 is SpinnakerSheetAttachPosS,
    // (-3, -1, 0.5), so y is -1; the P point has y 1, and the sign shows that the two were not
    // swapped.
    EXPECT_EQ(spinnaker->Sim()->sheetAttach[1].y, -1);
    EXPECT_EQ(spinnaker->Sim()->mastPos.z, 10);
    EXPECT_EQ(spinnaker->GetInertiaAddZ(), 0.625f);

    CDsgnGennaker* gennaker = boat->GetGennaker();
    ASSERT_NE(gennaker, nullptr);
    EXPECT_EQ(gennaker->Sim()->boatOrigin0.x, 4);
    EXPECT_EQ(gennaker->Sim()->boatReefPos.x, 3.5f);
    EXPECT_EQ(gennaker->GetHoist(), 0) << "trim state is not saved";

    // Every cloth was built from the file, once for its mesh and once after its telltales and labels.
    CDsgnClothVisualCore* visuals[] = {jib->GetSailVisual(), mainsail->GetSailVisual(),
                                       spinnaker->GetSpinnakerVisual(), gennaker->GetGennakerVisual()};
    // The jib and mainsail, the spinnaker and the gennaker have different visual classes. Their
    // common base allows one set of checks for all, which works because the file gives the four
    // visuals the same telltale size, texture rectangle and mesh.
    for (CDsgnClothVisualCore* visual : visuals) {
        CSimSailVisual* sim = visual->SimVisual();
        ASSERT_NE(sim, nullptr);
        EXPECT_TRUE(sim->HasCloth());
        EXPECT_EQ(sim->configureCount, 2);
        EXPECT_EQ(sim->telltaleSize.y, 0.03125f);
        // The rectangle is kept as four floats in a row, upper left x and y and then lower right x
        // and y, so index 3 is the second number of TexRectLR.
        EXPECT_EQ(sim->telltaleTexRect[3], 0.4f);
        EXPECT_TRUE(sim->fileName.Equals(folder.W("sail.mvmesh")));
        const float* rect = visual->GetTelltaleTexRect();
        // Exact comparison is right here: the file prints 0.100000001, and nine significant digits
        // are enough to read back the very float that 0.1f stands for.
        EXPECT_EQ(rect[0], 0.1f);
        EXPECT_EQ(rect[1], 0.2f);
        EXPECT_EQ(rect[2], 0.3f);
        EXPECT_EQ(rect[3], 0.4f);
    }
    EXPECT_EQ(mainsail->GetSailVisual()->SimVisual()->translucency, 0.5f);
    // This is the second label of the mainsail's cloth. The first has Side 1, so -1 also shows
    // that the labels kept their order.
    EXPECT_EQ(mainsail->GetSailVisual()->GetLabel(1)->Side, -1);
    EXPECT_EQ(spinnaker->GetSpinnakerVisual()->GetTelltaleCount(), 3);
}

// Runs the unedited text through a load and a save. A key that is lost, added, moved or printed
// differently shows up as a differing line.
TEST_F(DsgnSailFileTest, TheFixtureSavesBackKeyForKeyAndAgainByteForByte) {
    CDsgnBoat* boat = LoadFixture();
    ASSERT_NE(boat, nullptr);
    DsgnExpectSameLines(SavedLines(boat), kDsgnSailBoatText);

    ExpectSavedPairCycles();
}

// All three points stay the designer's, whatever the count: the simulated sail gets those in use.
TEST_F(DsgnSailFileTest, ShroudPointsAreKeptWhateverTheCount) {
    // Counts 2 and 0 both leave the third point out of use. A count of 3 is the fixture's own
    // value and is covered by the plain load.
    for (const char* count : {"2", "0"}) {
        SCOPED_TRACE(count);
        // The third point is also changed, to (-0.5, 0.125, 6), so that the check below finds a
        // value from this file and not a default or the fixture's (0.25, 0, 7).
        const std::vector<std::pair<std::string, std::string>> edits = {
            {"        ShroudPosCount: int16 = 3;", std::string("        ShroudPosCount: int16 = ") + count + ";"},
            {"        ShroudMastPos3: float3 = (0.25, 0, 7);", "        ShroudMastPos3: float3 = (-0.5, 0.125, 6);"}};
        CDsgnBoat* boat = nullptr;
        // The steps below read through the mainsail, so a failed load ends the test here,
        // including the remaining count.
        ASSERT_EQ(LoadEdited(edits, &boat), 0);
        CDsgnMainsail* mainsail = DsgnMainsailOf(boat);
        EXPECT_EQ(mainsail->GetShroudPosCount(), std::atoi(count));
        EXPECT_EQ(mainsail->Sim()->shroudPosCount, std::atoi(count));
        EXPECT_EQ(mainsail->GetShroudMastPos3()->x, -0.5f);
        EXPECT_EQ(mainsail->GetShroudBoatPos1()->x, 0.75f);
        // With a count of 2 the second simulated point is in use and holds z 4 from
        // ShroudMastPos2. With 0 no simulated point is in use, so there is none to compare.
        if (count[0] == '2') {
            EXPECT_EQ(mainsail->Sim()->shroudPos[1].z, 4);
        }
        // The expected text gets the same edits as the input. All three point keys must therefore
        // be written even when the count is 0.
        DsgnExpectSameLines(SavedLines(boat), DsgnEditedText(kDsgnSailBoatText, edits));
    }
}

// The design and its twin differ on purpose: -1 must come back unchanged in the file, while the
// simulation needs a limit of at least 0.
TEST_F(DsgnSailFileTest, ANegativeTwistLimitIsSavedAsReadWhileTheTwinHoldsZero) {
    const std::vector<std::pair<std::string, std::string>> edits = {
        {"        TwistAbsMax: float = 0.25;", "        TwistAbsMax: float = -1;"}};
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadEdited(edits, &boat), 0);
    CDsgnMainsail* mainsail = DsgnMainsailOf(boat);
    EXPECT_EQ(mainsail->GetTwistAbsMax(), -1);
    EXPECT_EQ(mainsail->Sim()->twistAbsMax, 0);
    // With a limit of 0 the twist has no room on either side, so 0 is the one value the twin can
    // hold.
    EXPECT_EQ(mainsail->Sim()->twistAbs, 0);
    DsgnExpectSameLines(SavedLines(boat), DsgnEditedText(kDsgnSailBoatText, edits));
}

TEST_F(DsgnSailFileTest, AShroudCountOtherThanZeroTwoOrThreeEndsTheLoadWithItsText) {
    // The three counts cover the gap between the allowed values (1), the range above them (4) and
    // the negative numbers (-3).
    for (const char* count : {"1", "4", "-3"}) {
        SCOPED_TRACE(count);
        CDsgnBoat* boat = nullptr;
        ASSERT_EQ(LoadEdited({{"        ShroudPosCount: int16 = 3;",
                               std::string("        ShroudPosCount: int16 = ") + count + ";"}},
                             &boat),
                  0x1001f);
        // The return code alone does not tell which rule was broken. The message is kept in an
        // exception record for the thread, so it is looked up for the thread that ran the load.
        CExceptionInfo* record = ExceptionHandlerInstance()->FindByThread(platform::CurrentThreadId());
        ASSERT_NE(record, nullptr);
        // Wrapping the message in a string makes this a comparison of the characters; two bare
        // pointers would be compared by address.
        EXPECT_EQ(std::u16string(record->GetMessage()), u"ShroudposCount must be 0, 2 or 3");
        // The mainsail stays in the bracket with what was applied before the count.
        CDsgnMainsail* mainsail = DsgnMainsailOf(boat);
        ASSERT_NE(mainsail, nullptr);
        EXPECT_EQ(mainsail->GetMass(), 7.5f);
        EXPECT_FALSE(mainsail->GetCanReef());
        // The rejected count is not stored. The sail still has the 0 it was created with, so its
        // count stays an allowed one even after the failed load.
        EXPECT_EQ(mainsail->GetShroudPosCount(), 0);
    }
}

// The announced count is raised to 3 and the second batten loses its Influence key. The first
// batten, from (-0.5, 1) to (-2, 1.5), is complete and gets added; the load then fails inside the
// second.
TEST_F(DsgnSailFileTest, BattensReadBeforeAFailureStay) {
    CDsgnBoat* boat = nullptr;
    EXPECT_NE(LoadEdited({{"    BattenCount: int32 = 2;", "    BattenCount: int32 = 3;"},
                          {"    Influence: float = 0.25;", ""}},
                         &boat),
              0);
    CDsgnJib* jib = boat->GetJib();
    ASSERT_NE(jib, nullptr);
    // The count is the number of battens added so far, here 1, and not the 3 announced by the
    // file. Code that walks the list after a failed load thus stays within the battens that exist.
    EXPECT_EQ(jib->GetBattenCount(), 1);
    // The twin is compared after the failure too, since each batten has to reach the simulation as
    // it is read and not at the end of the list.
    DsgnExpectSameBattens(jib, jib->Sim()->battens);
}

TEST_F(DsgnSailFileTest, AClothMeshThatCannotBeLoadedStopsTheLoadAtTheVisual) {
    CDsgnBoat* boat = nullptr;
    // No file of the new name is written to the folder, so the mesh load fails although the text
    // itself is well formed.
    const int32_t code = LoadEdited({{"        FileName: filelink = <sail.mvmesh>;", "        FileName: filelink = <gone.mvmesh>;"}},
                                    &boat);
    EXPECT_NE(code, 0);
    // The visual can be read because it was already attached to the mainsail when its mesh failed.
    // The file announces two telltales and two labels, yet none of them was read.
    CDsgnSailVisual* visual = DsgnMainsailOf(boat)->GetSailVisual();
    EXPECT_EQ(visual->GetTelltaleCount(), 0) << "stopped before the telltales";
    EXPECT_EQ(visual->GetLabelCount(), 0);
    EXPECT_EQ(boat->GetJib(), nullptr) << "nothing after the failing block is read";
}

// The cloth indexes three texts and three anchorings: other values reach it as 0 and 1, while the
// design keeps and saves them.
TEST_F(DsgnSailFileTest, LabelChoicesOutsideTheirRangeReachTheClothAsTheFirstTextCentred) {
    // Ten leading spaces select the mainsail's cloth. Its first label gets Type 5 and Align 7; the
    // second keeps the fixture's Type 1 and Align 0.
    const std::vector<std::pair<std::string, std::string>> edits = {
        {"          Type: int32 = 0;", "          Type: int32 = 5;"},
        {"          Align: int32 = 1;", "          Align: int32 = 7;"}};
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadEdited(edits, &boat), 0);
    CDsgnSailVisual* visual = DsgnMainsailOf(boat)->GetSailVisual();
    EXPECT_EQ(visual->GetLabel(0)->Type, 5);
    EXPECT_EQ(visual->GetLabel(0)->Align, 7);
    // Both labels must have arrived before the list is indexed.
    ASSERT_EQ(visual->SimLabels().count, 2);
    // Type 5 becomes 0, the first text, and Align 7 becomes 1, the centred anchoring. The fallback
    // is a fixed value and not the nearest end of the range, which would be 2 for both.
    EXPECT_EQ(visual->SimLabels()[0].Type, 0);
    EXPECT_EQ(visual->SimLabels()[0].Align, 1);
    // Values within the range pass unchanged, so correcting one label does not disturb the next.
    EXPECT_EQ(visual->SimLabels()[1].Type, 1);
    EXPECT_EQ(visual->SimLabels()[1].Align, 0);
    DsgnExpectSameLines(SavedLines(boat), DsgnEditedText(kDsgnSailBoatText, edits));
}

// Per item, 30 telltales and 10 labels would rebuild the cloth 41 times.
TEST_F(DsgnSailFileTest, ManyTelltalesAndLabelsRebuildTheClothOnceAfterTheFileNames) {
    std::string telltales;
    // Five telltales share each height: i / 5 runs from 0 to 5, which gives z from 1 to 6. The
    // line break goes before every entry except the first, because the result replaces a single
    // line.
    for (int i = 0; i < 30; ++i)
        telltales += (i ? "\n" : "") + std::string("          Pos: float3 = (-1.25, 0, ") + std::to_string(1 + i / 5) + ");";
    // The new labels are put behind the count line itself, as that is the place where the list
    // starts. With the fixture's two behind them the total is 8 + 2 = 10.
    std::string labels = "          SailLabelCount: int32 = 10;";
    // Eight more before the fixture's two.
    for (int i = 0; i < 8; ++i)
        labels += "\n          Pos: float2 = (-1, " + std::to_string(1 + i % 6) +
                  ");\n          Color: float4 = (1, 1, 1, 1);\n          Height: float = 0.25;"
                  "\n          R: float = 0;\n          Side: float = 1;\n          Type: int32 = 1;"
                  "\n          Align: int32 = 1;";
    CDsgnBoat* boat = nullptr;
    // The first telltale line is replaced by all 30 and the second is taken out, so the entries
    // match the count of 30. An entry too many or too few would put the reader at the wrong key.
    ASSERT_EQ(LoadEdited({{"          TelltaleCount: int32 = 2;", "          TelltaleCount: int32 = 30;"},
                          {"          Pos: float3 = (-1, 0, 2);", telltales},
                          {"          Pos: float3 = (-2, 0, 3);", ""},
                          {"          SailLabelCount: int32 = 2;", labels}},
                         &boat),
              0);
    CDsgnSailVisual* visual = DsgnMainsailOf(boat)->GetSailVisual();
    EXPECT_EQ(visual->GetTelltaleCount(), 30);
    EXPECT_EQ(visual->GetLabelCount(), 10);
    // One rebuild for the mesh and one for all 40 items together, the same number as for the small
    // fixture.
    EXPECT_EQ(visual->SimVisual()->configureCount, 2);
    // The design keeps all 30 telltales while the cloth's own list is full at its maximum, so the
    // single rebuild ran after the telltales were in and not before.
    EXPECT_EQ(visual->SimVisual()->cloth.telltales.count, kSailClothTelltalesMax) << "the one rebuild has them";
}

} // namespace
