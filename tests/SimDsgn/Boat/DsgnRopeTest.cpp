// The rope, sheet and traveler design parts: points kept one with the simulated rope and with the
// frames' attached-rope lists, frames dying under points, the sheets' indices and checks, and the
// traveler's values against its simulated twin.
#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/SimBoat.h"

#include "support/StartedLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Every test works on an empty boat of its own, adds parts through the boat's methods and compares
// the design side with the simulated side. Three helpers serve this: one reads a frame's list of
// ropes, one gives a rope the pointer type of that list, and one compares the points of both
// sides.
class DsgnRopeTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        boat.reset(new CDsgnBoat(nullptr, StrW()));
    }

    // The ropes that a frame lists, in its list's order.
    static std::vector<CObject*> Listed(IDsgnFrame* frame) {
        // The frame hands out an untyped array and its count. The entries are copied into a
        // vector, so a later edit of the frame's list does not change a result already taken.
        void** items = nullptr;
        int32_t count = 0;
        frame->GetItemArray(&items, &count);
        std::vector<CObject*> out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back(static_cast<CObject*>(items[i]));
        return out;
    }
    // The list stores CObject pointers as void, so a rope must be converted to CObject before the
    // addresses are compared; under another base type the same rope could have a different
    // address.
    static CObject* Entry(IDsgnRope* rope) { return rope; }

    // Design and simulated points agree in number, order, frame and position.
    static void ExpectTwins(CDsgnRopeCore* rope) {
        CSimRope* sim = rope->SimRope();
        // The count is asserted first because the loop uses one index for both lists. Positions
        // are compared by x, so points need different x values for a wrong order to show.
        ASSERT_EQ(sim->PointCount(), rope->GetPointCount());
        for (int32_t i = 0; i < rope->GetPointCount(); ++i) {
            SCOPED_TRACE(i);
            const SDsgnRopePoint& point = *rope->GetPoint(i);
            EXPECT_EQ(sim->points[i].frame, point.Frame->GetSimFrame());
            EXPECT_EQ(sim->points[i].position.x, point.Pos.x);
        }
    }

    void TearDown() override {
        // The boat has to go while the library is still started. Left to the member's own
        // destructor, it would outlive the base class's TearDown, since a fixture is destroyed
        // after that call.
        boat.reset();
        StartedLibrary::TearDown();
    }

    std::unique_ptr<CDsgnBoat> boat;
};

TEST_F(DsgnRopeTest, ANewRopeHasTheMaterialDefaultsAndItsSimulatedRopesSection) {
    // No setter is called before the checks, so these are the values that a rope added with a null
    // argument starts with.
    CDsgnRope* rope = boat->AddRope(nullptr);
    EXPECT_EQ(rope->GetPointCount(), 0);
    EXPECT_TRUE(rope->GetMatName()->EqualsChars(u"Manilla"));
    EXPECT_EQ(rope->GetMatE(), 3.9e8f);
    EXPECT_EQ(rope->GetEFactor(), 1.0f);
    EXPECT_EQ(rope->GetMatStrainMax(), 0.16f);
    EXPECT_EQ(rope->GetMatStressMax(), 1.01e8f);
    EXPECT_EQ(rope->GetFaceCount(), 5);
    EXPECT_EQ(rope->GetRadius(), 0.01f);
    EXPECT_EQ(rope->GetRopeLen(), 100.0f);
    EXPECT_EQ(rope->GetVisual()->GetTextureRepeat(), 1.0f);
    EXPECT_EQ(boat->GetMeshCount(), 0) << "the tube is no mesh of any frame";
}

TEST_F(DsgnRopeTest, PointsKeepTheirFixedLengthAndTheSimulatedRopeFollowsEveryEdit) {
    CDsgnRope* rope = boat->AddRope(nullptr);
    CDsgnHull* hull = boat->AddHull(nullptr);
    const SFloat3 a = {1, 0, 0}, b = {2, 0, 0}, c = {3, 0, 0}, moved = {4, 0, 1};
    SDsgnRopePoint* free = rope->AddPoint(boat.get(), &a, 3);
    EXPECT_FALSE(free->Fixed);
    // A point that is not fixed carries -1 as its length; the fixed point below keeps the 5.5 it
    // was given.
    EXPECT_EQ(free->LTotal, -1.0f);
    SDsgnRopePoint* fixed = rope->AddPointFixed(hull, &c, 2, 5.5f);
    EXPECT_TRUE(fixed->Fixed);
    EXPECT_EQ(fixed->LTotal, 5.5f);
    EXPECT_TRUE(rope->SimRope()->points[1].fixed);
    // The new point takes index 1 and pushes the fixed one to 2, giving x values 1, 2, 3. The
    // comparison after it shows that the simulated rope shifted in the same way.
    ASSERT_NE(rope->InsertPoint(1, boat.get(), &b, 4), nullptr);
    EXPECT_EQ(rope->GetPoint(1)->Pos.x, 2);
    ExpectTwins(rope);
    rope->SetPointPos(0, &moved);
    rope->SetPointFrame(0, hull);
    ExpectTwins(rope);

    // The flag is cleared first, so only the setter on the next line can have raised it.
    boat->SetModified(false);
    rope->SetRadius(rope->GetRadius());
    EXPECT_TRUE(boat->IsModified()) << "an unchanged value still marks the document";
    rope->SetFaceCount(7);
    EXPECT_EQ(rope->SimRope()->faceCount, 7);
    // The design rope keeps whatever face count it is given; the limit of 256 applies to the
    // simulated rope alone.
    rope->SetFaceCount(1 << 30);
    EXPECT_EQ(rope->GetFaceCount(), 1 << 30);
    EXPECT_EQ(rope->SimRope()->faceCount, 256) << "a tube of bounded rings";
    rope->SetRopeLen(12);
    EXPECT_EQ(rope->SimRope()->length, 12);
    const StrW texture(u"rope.tga");
    rope->GetVisual()->SetTextureRepeat(3);
    EXPECT_EQ(rope->SimRope()->visual->textureRepeat, 3);
    rope->GetVisual()->SetTextureFileName(&texture);
    EXPECT_TRUE(rope->SimRope()->visual->textureFileName.Equals(texture));
}

TEST_F(DsgnRopeTest, SegmentCountsAreKeptAsGivenAndHeldWithinOneTo64BySimulation) {
    CDsgnRope* rope = boat->AddRope(nullptr);
    const SFloat3 at = {0, 0, 0};
    rope->AddPoint(boat.get(), &at, 1);
    struct {
        // Inside 1 to 64 both sides agree, as 2 and 64 show. Outside, only the simulated count
        // moves to the nearer limit: 100 becomes 64, while 0 and -5 become 1.
        int32_t given, simulated;
    } const cases[] = {{0, 1}, {1, 1}, {2, 2}, {64, 64}, {100, 64}, {-5, 1}};
    for (const auto& c : cases) {
        rope->SetPointSegmentCount(0, c.given);
        EXPECT_EQ(rope->GetPoint(0)->SegmentCount, c.given);
        EXPECT_EQ(rope->SimRope()->points[0].segments, c.simulated) << c.given;
    }
}

TEST_F(DsgnRopeTest, AFrameListsTheRopeOncePerPointAndLosesTheEntryWithThePoint) {
    CDsgnRope* rope = boat->AddRope(nullptr);
    CDsgnHull* hull = boat->AddHull(nullptr);
    const SFloat3 at = {0, 0, 0};
    rope->AddPoint(hull, &at, 1);
    rope->AddPoint(hull, &at, 1);
    rope->AddPoint(boat.get(), &at, 1);
    EXPECT_EQ(Listed(hull), (std::vector<CObject*>{Entry(rope), Entry(rope)}));
    rope->DeletePoint(0);
    EXPECT_EQ(Listed(hull), std::vector<CObject*>{Entry(rope)});
    // After the deletion the second hull point sits at index 0. Moving it to the boat empties the
    // hull's list and gives the boat two entries, one for this point and one for the point added
    // on the boat.
    rope->SetPointFrame(0, boat.get());
    EXPECT_TRUE(Listed(hull).empty());
    EXPECT_EQ(Listed(boat.get()).size(), 2u);
    rope->ClearPoints();
    EXPECT_TRUE(Listed(boat.get()).empty());
    EXPECT_EQ(rope->SimRope()->PointCount(), 0);
    // A rope that goes takes its entries with it.
    rope->AddPoint(hull, &at, 1);
    boat->RemoveRope(rope);
    EXPECT_TRUE(Listed(hull).empty());
}

TEST_F(DsgnRopeTest, FramesThatCannotCarryAPointAreRefusedAndThePointStays) {
    CDsgnRope* rope = boat->AddRope(nullptr);
    CDsgnCrewMemberGroup* group = boat->GetCrew()->AddGroup();
    CDsgnCrewMember* member = group->CreateCrewMember(nullptr);
    // A second boat provides a frame of a valid kind that belongs to another document, which must
    // be refused like the null and the crew parts.
    CDsgnBoat other(nullptr, StrW());
    const SFloat3 at = {1, 2, 3};
    ASSERT_NE(rope->AddPoint(boat.get(), &at, 1), nullptr);
    IDsgnFrame* refused[] = {nullptr, boat->GetCrew(), group, member, &other};
    for (IDsgnFrame* frame : refused) {
        EXPECT_EQ(rope->AddPoint(frame, &at, 1), nullptr);
        EXPECT_EQ(rope->AddPointFixed(frame, &at, 1, 2), nullptr);
        EXPECT_EQ(rope->InsertPoint(0, frame, &at, 1), nullptr);
        // A refused frame change answers null and leaves the point where it was, so the rope still
        // has its one point on the boat when the loop ends.
        EXPECT_EQ(rope->SetPointFrame(0, frame), nullptr);
    }
    EXPECT_EQ(rope->GetPointCount(), 1);
    EXPECT_EQ(rope->GetPoint(0)->Frame, static_cast<IDsgnFrame*>(boat.get()));
    ExpectTwins(rope);
}

TEST_F(DsgnRopeTest, IndicesOffThePointsDoNothing) {
    CDsgnMainsheet* sheet = boat->CreateMainsheet(nullptr);
    const SFloat3 at = {1, 0, 0};
    sheet->AddPoint(boat.get(), &at, 1);
    // With the pulley on the only point, a deletion that wrongly took effect would also show in
    // the pulley index checked at the end.
    sheet->SetPullyIndex(0);
    // For one point, -1 is just below the range, 1 just past it and 7 well past it.
    for (int32_t index : {-1, 1, 7}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(sheet->GetPoint(index), nullptr);
        sheet->DeletePoint(index);
        sheet->SetPointPos(index, &at);
        sheet->SetPointFixed(index, true);
        sheet->SetPointLTotal(index, 3);
        sheet->SetPointSegmentCount(index, 3);
        EXPECT_EQ(sheet->SetPointFrame(index, boat.get()), nullptr);
    }
    EXPECT_EQ(sheet->InsertPoint(-1, boat.get(), &at, 1), nullptr);
    // An insertion may name the index one past the last point, which appends. With one point that
    // is 1, so 2 is the first index refused at the upper end.
    EXPECT_EQ(sheet->InsertPoint(2, boat.get(), &at, 1), nullptr);
    EXPECT_EQ(sheet->GetPointCount(), 1);
    EXPECT_EQ(sheet->GetPullyIndex(), 0);
    ExpectTwins(sheet);
}

TEST_F(DsgnRopeTest, DeletingAPartUnderPointsDeletesThosePointsFirst) {
    CDsgnRope* stay = boat->CreateJibStay(nullptr);
    CDsgnRope* rope = boat->AddRope(nullptr);
    CDsgnMast* mast = boat->CreateMast(nullptr);
    CDsgnHull* hull = boat->AddHull(nullptr);
    IDsgnFrame* cylinder = hull->AddCylinder(nullptr);
    const SFloat3 low = {0, 0, 0}, high = {0, 0, 10};
    stay->AddPoint(boat.get(), &low, 1);
    // Two neighbouring points sit on the mast, so removal must not step over the one that slides
    // into a freed index. Only the boat's point may remain.
    stay->AddPoint(mast, &high, 1);
    stay->AddPoint(mast, &high, 1);
    rope->AddPoint(hull, &low, 1);
    rope->AddPoint(boat.get(), &high, 1);
    boat->DeleteMast();
    ASSERT_EQ(stay->GetPointCount(), 1);
    EXPECT_EQ(stay->GetPoint(0)->Frame, static_cast<IDsgnFrame*>(boat.get()));
    ExpectTwins(stay);
    // A hull goes with its subtree; the cylinder under it holds no point, the hull one.
    (void)cylinder;
    boat->RemoveHull(hull);
    ASSERT_EQ(rope->GetPointCount(), 1);
    ExpectTwins(rope);
    // The boat lists one entry for the stay's remaining point and one for the rope's.
    EXPECT_EQ(Listed(boat.get()).size(), 2u);
}

TEST_F(DsgnRopeTest, MovingAPointOfTheJibStayMakesTheJibFollow) {
    CDsgnRope* stay = boat->CreateJibStay(nullptr);
    CDsgnRope* other = boat->AddRope(nullptr);
    CDsgnJib* jib = boat->CreateJib(nullptr);
    const SFloat3 at = {1, 0, 0}, moved = {2, 0, 0};
    stay->AddPoint(boat.get(), &at, 1);
    other->AddPoint(boat.get(), &at, 1);
    CSimFrame* simJib = jib->GetSimFrame();
    // The stale bit is cleared by hand, so finding it set later proves that the move just before
    // did it. The ordinary rope goes first and must leave it clear; the jib stay must set it.
    simJib->flags &= ~kFrameEffectiveStale;
    other->SetPointPos(0, &moved);
    EXPECT_FALSE(simJib->flags & kFrameEffectiveStale);
    stay->SetPointPos(0, &moved);
    EXPECT_TRUE(simJib->flags & kFrameEffectiveStale);
}

// The pulley at 1 and the hand at 3 on points 0..4.
TEST_F(DsgnRopeTest, SheetIndicesFollowInsertedAndDeletedPoints) {
    struct SCase {
        const char* edit;
        int32_t index;
        // An index drops by one when an earlier point goes, rises by one when a point is inserted
        // at or before it, and becomes -1 when its own point goes. Deleting 1 thus gives -1 and 2,
        // inserting at 1 gives 2 and 4, and inserting at 5 appends and changes neither.
        int32_t pully, hand;
    } const cases[] = {
        {"delete", 1, -1, 2}, {"delete", 3, 1, -1}, {"delete", 0, 0, 2}, {"delete", 4, 1, 3},
        {"insert", 0, 2, 4},  {"insert", 4, 1, 3},  {"insert", 1, 2, 4}, {"insert", 5, 1, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + std::to_string(c.index));
        // Each case needs a fresh sheet with points 0 to 4 and its indices unset, so the sheet of
        // the previous round is deleted before a new one is made.
        boat->DeleteMainsheet();
        CDsgnMainsheet* sheet = boat->CreateMainsheet(nullptr);
        for (int i = 0; i < 5; ++i) {
            const SFloat3 at = {float(i), 0, 0};
            sheet->AddPoint(boat.get(), &at, 1);
        }
        sheet->SetPullyIndex(1);
        sheet->SetHandIndex(3);
        const SFloat3 at = {9, 9, 9};
        if (c.edit[0] == 'd')
            sheet->DeletePoint(c.index);
        else
            sheet->InsertPoint(c.index, boat.get(), &at, 1);
        EXPECT_EQ(sheet->GetPullyIndex(), c.pully);
        EXPECT_EQ(sheet->GetHandIndex(), c.hand);
        ExpectTwins(sheet);
    }
}

TEST_F(DsgnRopeTest, SheetChecksSayWhatIsWrongInTheirOwnWords) {
    // Runs a part's check and copies the messages out by their stored length, so the comparison
    // covers the full text and the order in which they were added.
    auto messagesOf = [](IDsgnFrame* part) {
        CStrWList<void> list;
        part->Check(&list, nullptr);
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < list.count; ++i)
            out.emplace_back(list.items[i].name->chars, size_t(list.items[i].name->length));
        return out;
    };
    CDsgnForesheetP* sheet = boat->CreateForesheetP(nullptr);
    const StrW name(u"Fore");
    sheet->SetName(&name);
    // An empty sheet with no index set fails two checks at once. The message about the first point
    // is absent, as it needs a pulley index of 0.
    EXPECT_EQ(messagesOf(sheet), (std::vector<std::u16string>{u"Fore must have more then 2 points.",
                                                              u"hand index must be greater then the pully index of Fore"}));
    const SFloat3 at = {0, 0, 0};
    sheet->AddPoint(boat.get(), &at, 1);
    sheet->AddPoint(boat.get(), &at, 1);
    // Two points are enough to silence the count message. Pulley 0 with hand 1 is in order, which
    // leaves the first-point message alone; pulley 1 with hand 1 then fails because the hand must
    // be strictly greater.
    sheet->SetPullyIndex(0);
    sheet->SetHandIndex(1);
    EXPECT_EQ(messagesOf(sheet), std::vector<std::u16string>{u"Pully index can not be the first point of Fore"});
    sheet->SetPullyIndex(1);
    sheet->SetHandIndex(1);
    EXPECT_EQ(messagesOf(sheet),
              std::vector<std::u16string>{u"hand index must be greater then the pully index of Fore"});
    EXPECT_TRUE(messagesOf(boat->CreateTraveler(nullptr)).empty());
}

TEST_F(DsgnRopeTest, ANewTravelerShowsItsSimulatedTwinsValues) {
    CDsgnTraveler* traveler = boat->CreateTraveler(nullptr);
    EXPECT_EQ(traveler->GetBlockHeightMax(), 0.1f);
    EXPECT_EQ(traveler->GetBlockHeightMin(), 0.01f);
    EXPECT_EQ(traveler->GetLoopLen(), 1.0f);
    EXPECT_EQ(traveler->GetCtrlSensDsgn(), 0.7f);
    EXPECT_EQ(traveler->GetRopeLen(), 1000.0f);
    // The expected positions stand in the same order as the getters in the array below, since the
    // loop pairs them by index.
    const SFloat3 expected[] = {{0, -0.5f, 0}, {0, 0.5f, 0}, {0.5f, 0, 0}, {0, 0, 0}, {0, 0, 0.225f}, {1, 0, 0.225f}};
    const SFloat3* got[] = {traveler->GetPDeckP(),  traveler->GetPDeckS(),   traveler->GetPDeckCenter(),
                            traveler->GetPBoom(),   traveler->GetPTiller1(), traveler->GetPTiller2()};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(got[i]->x, expected[i].x) << i;
        EXPECT_EQ(got[i]->y, expected[i].y) << i;
        EXPECT_EQ(got[i]->z, expected[i].z) << i;
    }
}

TEST_F(DsgnRopeTest, TheTravelerKeepsItsValuesWhileItsTwinHoldsThemWithinLimits) {
    CDsgnTraveler* traveler = boat->CreateTraveler(nullptr);
    auto* sim = static_cast<CSimTraveler*>(traveler->GetSimFrame());
    // The minimum is the first argument. The design part keeps 0.5 and 0.2 as given, while the
    // twin lifts its maximum to 0.5 so that it never lies below the minimum.
    traveler->SetBlockHeights(0.5f, 0.2f);
    EXPECT_EQ(traveler->GetBlockHeightMin(), 0.5f);
    EXPECT_EQ(traveler->GetBlockHeightMax(), 0.2f);
    EXPECT_EQ(sim->blockHeightMin, 0.5f);
    EXPECT_EQ(sim->blockHeightMax, 0.5f);
    // The twin holds its minimum height at 0.01 or more, so 0.001 is raised; the loop length below
    // has the same lower limit there, while the design part still reports 0.001.
    traveler->SetBlockHeights(0.001f, 0.2f);
    EXPECT_EQ(sim->blockHeightMin, 0.01f);
    traveler->SetLoopLen(0.001f);
    EXPECT_EQ(traveler->GetLoopLen(), 0.001f);
    EXPECT_EQ(sim->loopLen, 0.01f);

    boat->SetModified(false);
    // Unlike the heights, the actual position is limited in what the design part itself reports, 2
    // becoming 1, and setting it does not mark the document as modified.
    traveler->SetActualPos(2.0f);
    EXPECT_EQ(traveler->GetActualPos(), 1.0f);
    EXPECT_FALSE(boat->IsModified());
    // A new traveler already has 0.7 here, so this shows that setting an unchanged value marks the
    // document too.
    traveler->SetCtrlSensDsgn(0.7f);
    EXPECT_TRUE(boat->IsModified());
}

} // namespace
