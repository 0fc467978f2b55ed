// The boat design file's rope, sheet, traveler and crew blocks: the reviewed fixture loads into the
// parts and saves back key for key and byte for byte, in both forms alike; the reader answers mutated
// blocks with its codes; and saves after edits name no deleted frame and keep within their types.
#include "SimDsgn/Boat/DsgnBoatFileSupport.h"
#include "SimDsgn/Boat/DsgnRopeCrewBoatText.h"

#include "SimObj/Parts/CrewFigures.h"
#include "SimObj/SimBoat.h"

#include "foundation/core/Exception.h"
#include "korvanel/KDQFile.h"
#include "platform/ThreadStack.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each test here writes the text fixture, edited in one line or left whole, loads it into a new
// boat, and then looks at the parts, the returned code or the lines of a fresh save. The base
// class brings the folder, the boats and the loading; this class adds the figure file and the two
// helpers that edit and save.
class DsgnRopeCrewFileTest : public DsgnBoatFileFixture {
protected:
    void SetUp() override {
        DsgnBoatFileFixture::SetUp();
        // The fixture's crew names sailor.mvobj, so the figure must be in the folder before any
        // load. A fatal failure here keeps the test body from running.
        ASSERT_EQ(crewtest::SaveFigure(folder.W("sailor.mvobj"), crewtest::SpineSkeleton()), 0);
    }

    // The fixture with one line replaced (an empty replacement removes it), loaded into a new boat.
    int32_t LoadText(const std::string& line = {}, const std::string& replacement = {}, CDsgnBoat** loaded = nullptr) {
        std::string text = kDsgnRopeCrewBoatText;
        if (!line.empty()) {
            // The match includes the line break, so it must reach the end of a line, but its start
            // is not anchored. Only the first hit is edited: the hand index line, for instance,
            // can occur in several sheets, and the tests then look at the port foresheet.
            const size_t at = text.find(line + "\n");
            // The ASSERT macros return without a value and cannot stand in a function that returns
            // a code. So this check only records the failure, and the guard below keeps replace
            // from getting npos.
            EXPECT_NE(at, std::string::npos) << line;
            if (at != std::string::npos)
                text.replace(at, line.size() + 1, replacement.empty() ? "" : replacement + "\n");
        }
        KDQWriteTextForm(folder, "fixture.sdsg.txt", KDQFixtureLines(text.c_str()));
        CDsgnBoat* boat = NewBoat();
        // The boat is handed out before the load, so a caller can inspect what a failed load left
        // in it.
        if (loaded)
            *loaded = boat;
        return Load("fixture.sdsg.txt", boat);
    }

    // SaveAs gets the plain name, and the lines come from the text form beside it: saving
    // saved.sdsg is read back from saved.sdsg.txt. Tests that reload the save pass the name
    // without .txt.
    std::vector<std::string> SavedLines(CDsgnBoat* boat, const std::string& name) {
        int32_t error = -1;
        const StrW file = folder.W(name);
        EXPECT_TRUE(boat->SaveAs(&file, &error)) << error;
        return DsgnFileLines(folder.Read(name + ".txt"));
    }
};

TEST_F(DsgnRopeCrewFileTest, TheFixtureLoadsIntoTheParts) {
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadText({}, {}, &boat), 0);
    CDsgnHull* hull = boat->GetHull(0);
    ASSERT_EQ(boat->GetRopeCount(), 2);
    CDsgnRope* free = boat->GetRope(0);
    ASSERT_EQ(free->GetPointCount(), 3);
    EXPECT_EQ(free->GetPoint(0)->Frame, static_cast<IDsgnFrame*>(boat));
    EXPECT_EQ(free->GetPoint(1)->Frame, static_cast<IDsgnFrame*>(hull));
    EXPECT_TRUE(free->GetPoint(1)->Fixed);
    EXPECT_EQ(free->GetPoint(1)->LTotal, 2.5f);
    // The design point keeps the zero from the file, while the simulated rope takes at least one
    // segment; hence 0 here and 1 in the simulated point.
    EXPECT_EQ(free->GetPoint(2)->SegmentCount, 0);
    EXPECT_EQ(free->GetPoint(2)->Frame, static_cast<IDsgnFrame*>(boat->GetMast()));
    EXPECT_EQ(free->SimRope()->points[2].segments, 1);
    EXPECT_TRUE(free->GetMatName()->EqualsChars(u"Dyneema"));
    EXPECT_EQ(free->GetFaceCount(), 6);
    // The radius is 1/128, a power of two, so a float holds it exactly and plain equality is
    // enough.
    EXPECT_EQ(free->SimRope()->radius, 0.0078125f);
    ASSERT_NE(boat->GetBackstay(), nullptr);
    ASSERT_NE(boat->GetJibStay(), nullptr);

    // The eight sheets are checked through their common interface. With three points, pulley 1 and
    // hand 2 are both in range, so the reader keeps them as written.
    IDsgnSheet* sheets[] = {boat->GetForesheetP(),     boat->GetForesheetS(),     boat->GetSelfTackingJibSheet(),
                            boat->GetGennakerSheetP(), boat->GetGennakerSheetS(), boat->GetMainsheet(),
                            boat->GetSpinnakerSheetP(), boat->GetSpinnakerSheetS()};
    for (IDsgnSheet* sheet : sheets) {
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->GetPointCount(), 3);
        EXPECT_EQ(sheet->GetPullyIndex(), 1);
        EXPECT_EQ(sheet->GetHandIndex(), 2);
    }
    EXPECT_EQ(boat->GetMainsheet()->GetMaxPullForce(), 900);
    EXPECT_EQ(boat->GetMainsheet()->GetSensFactor(), 1.5f);

    CDsgnTraveler* traveler = boat->GetTraveler();
    ASSERT_NE(traveler, nullptr);
    // The block has its maximum, 0.25, below its minimum, 0.5. The design part keeps both as read;
    // the simulated twin lifts its maximum to the minimum, so it shows 0.5.
    EXPECT_EQ(traveler->GetBlockHeightMax(), 0.25f);
    EXPECT_EQ(traveler->GetBlockHeightMin(), 0.5f);
    EXPECT_EQ(static_cast<CSimTraveler*>(traveler->GetSimFrame())->blockHeightMax, 0.5f);
    EXPECT_EQ(traveler->GetCtrlSensDsgn(), 0.5f);
    EXPECT_EQ(traveler->GetPDeckP()->y, -0.75f);

    CDsgnCrew* crew = boat->GetCrew();
    ASSERT_EQ(crew->GetGroupCount(), 2);
    CDsgnCrewMember* trapeze = crew->GetGroup(0)->GetCrewMember(1);
    EXPECT_EQ(trapeze->GetTrapezeFrame(), static_cast<IDsgnFrame*>(hull));
    EXPECT_EQ(trapeze->GetExtAnimationType(), 2);
    ASSERT_NE(trapeze->GetSimFrame(), nullptr);
    EXPECT_EQ(static_cast<CSimCrewMember*>(trapeze->GetSimFrame())->TrapezeFrame, hull->GetSimFrame());
    // A member without a file name stays in the design group but gets no simulated member. That is
    // why the second simulated group below counts one member although the design group has an
    // entry at index 1.
    CDsgnCrewMember* bare = crew->GetGroup(1)->GetCrewMember(1);
    EXPECT_EQ(bare->GetFileName()->length, 0);
    EXPECT_EQ(bare->GetSimFrame(), nullptr);
    EXPECT_EQ(boat->SimBoat()->crew->groups[0]->members.count, 2);
    EXPECT_EQ(boat->SimBoat()->crew->groups[1]->members.count, 1);
}

TEST_F(DsgnRopeCrewFileTest, TheFixtureSavesBackKeyForKeyAndAgainByteForByte) {
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadText({}, {}, &boat), 0);
    // The expected lines are the very text that was loaded, so a key that is lost, added or
    // reordered between load and save fails here.
    DsgnExpectSameLines(SavedLines(boat, "saved.sdsg"), kDsgnRopeCrewBoatText);

    ExpectSavedPairCycles();
}

TEST_F(DsgnRopeCrewFileTest, TheReaderAnswersMutatedBlocks) {
    struct SCase {
        const char* line;
        const char* replacement;
        int32_t error;
    };
    // Two codes come back. A mesh or rope visual named as a frame, and a removed key, give 60. The
    // crew or a null as a point's frame, a negative count, and an animation type of 3 or -1 give
    // 0x1001f.
    const SCase cases[] = {
        // A point's frame must be a design frame of this boat that can carry it.
        {"    Frame: object = CDsgnHull1;", "    Frame: object = CDsgnMesh1;", 60},
        {"    Frame: object = CDsgnHull1;", "    Frame: object = CDsgnRopeVisual1;", 60},
        {"    Frame: object = CDsgnHull1;", "    Frame: object = CDsgnCrew1;", 0x1001f},
        {"    Frame: object = CDsgnHull1;", "    Frame: object = 0;", 0x1001f},
        {"        TrapezeFrame: object = CDsgnHull1;", "        TrapezeFrame: object = CDsgnMesh2;", 60},
        {"        ExtAnimationType: int32 = 2;", "        ExtAnimationType: int32 = 3;", 0x1001f},
        {"        ExtAnimationType: int32 = 2;", "        ExtAnimationType: int32 = -1;", 0x1001f},
        {"  PointCount: int32 = 3;", "  PointCount: int32 = -1;", 0x1001f},
        {"      CrewMemberCount: int32 = 2;", "      CrewMemberCount: int32 = -2;", 0x1001f},
        {"  HasTraveler: bool = true;", "", 60},
    };
    // Every round edits the constant text afresh and loads into a new boat, so one mutation cannot
    // carry over into the next.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.replacement);
        EXPECT_EQ(LoadText(c.line, c.replacement), c.error);
    }
}

TEST_F(DsgnRopeCrewFileTest, AnAnimationTypeThatCannotBeAnimatedLeavesItsText) {
    ASSERT_EQ(LoadText("        ExtAnimationType: int32 = 2;", "        ExtAnimationType: int32 = 3;"), 0x1001f);
    // The error record is looked up by thread, so this must run on the thread that did the load.
    CExceptionInfo* record = ExceptionHandlerInstance()->FindByThread(platform::CurrentThreadId());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::u16string(record->GetMessage()), u"Type not implemented yet.");
}

TEST_F(DsgnRopeCrewFileTest, SheetIndicesOffThePointsAreDropped) {
    // Three points allow indices 0 to 2. The value 3 is the first past the end and -2 the first
    // below -1, which means no index; 5 and -7 lie further out. The load still succeeds, and the
    // hand index reads -1.
    for (const char* value : {"5", "-7", "3", "-2"}) {
        SCOPED_TRACE(value);
        CDsgnBoat* boat = nullptr;
        ASSERT_EQ(LoadText("    HandIndex: int32 = 2;", std::string("    HandIndex: int32 = ") + value + ";", &boat), 0);
        EXPECT_EQ(boat->GetForesheetP()->GetHandIndex(), -1);
    }
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadText("    PullyIndex: int32 = 1;", "    PullyIndex: int32 = -1;", &boat), 0);
    EXPECT_EQ(boat->GetForesheetP()->GetPullyIndex(), -1);
}

TEST_F(DsgnRopeCrewFileTest, AMissingFigureStopsTheLoadWithItsCodeAndKeepsTheMember) {
    CDsgnBoat* boat = nullptr;
    // The first link to the figure is the one changed, so the load stops at the first member of
    // the first group. That member is already in its group but has no simulated twin, and the
    // second group was never reached.
    const int32_t error = LoadText("        FileName: filelink = <sailor.mvobj>;", "        FileName: filelink = <gone.mvobj>;", &boat);
    EXPECT_NE(error, 0);
    ASSERT_EQ(boat->GetCrew()->GetGroupCount(), 1);
    ASSERT_EQ(boat->GetCrew()->GetGroup(0)->GetCrewMemberCount(), 1);
    EXPECT_EQ(boat->GetCrew()->GetGroup(0)->GetCrewMember(0)->GetSimFrame(), nullptr);
}

TEST_F(DsgnRopeCrewFileTest, SavesAfterDeletionsNameNoDeletedFrame) {
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadText({}, {}, &boat), 0);
    boat->RemoveHull(boat->GetHull(0));
    boat->DeleteMast();
    const std::vector<std::string> lines = SavedLines(boat, "deleted.sdsg");
    // Searching for the class names catches both a leftover block and a leftover reference, since
    // either would carry the name.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("CDsgnHull") != std::string::npos ||
                                       line.find("CDsgnMast") != std::string::npos;
                            }),
              0);
    // Loading the save again shows that its remaining references resolve. Of the rope's points on
    // the boat, the hull and the mast, just the one on the boat is left.
    CDsgnBoat* again = NewBoat();
    EXPECT_EQ(Load("deleted.sdsg", again), 0);
    EXPECT_EQ(again->GetRope(0)->GetPointCount(), 1) << "the points on the hull and the mast went with them";
}

TEST_F(DsgnRopeCrewFileTest, SegmentCountsBeyondSixteenBitsSaturate) {
    CDsgnBoat* boat = nullptr;
    ASSERT_EQ(LoadText({}, {}, &boat), 0);
    // Both counts lie outside the 16-bit range of -32768 to 32767. They come back from the file as
    // the nearest limit instead of wrapping; 40000 would otherwise turn into -25536.
    boat->GetRope(0)->SetPointSegmentCount(0, 40000);
    boat->GetRope(0)->SetPointSegmentCount(1, -40000);
    CDsgnBoat* again = NewBoat();
    // Called for the save alone; the lines it returns are not needed.
    SavedLines(boat, "wide.sdsg");
    ASSERT_EQ(Load("wide.sdsg", again), 0);
    EXPECT_EQ(again->GetRope(0)->GetPoint(0)->SegmentCount, 32767);
    EXPECT_EQ(again->GetRope(0)->GetPoint(1)->SegmentCount, -32768);
}

} // namespace
