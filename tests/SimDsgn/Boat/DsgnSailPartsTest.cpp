// The sail design parts on a boat built in memory: the trim that reaches only the simulated sail, the
// values kept as given while the twin clamps its copy, the battens' two simulated lists, the cloth
// visuals' rebuilds, the mainsail and spinnaker on their spars and the jib's link to its stay.
#include "SimDsgn/Boat/DsgnBoatFileSupport.h"
#include "SimDsgn/Boat/DsgnSailTestSupport.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimDownwindSail.h"
#include "SimObj/Sails/SimJib.h"
#include "SimObj/Sails/SimSailVisual.h"
#include "SimObj/SimBoat.h"

#include <gtest/gtest.h>

#include <functional>


namespace {

// Exercises the setters, factories and delete calls of the sail parts without any boat file. SetUp
// builds a boat with mast, boom bracket, spinnaker pole, jib and mainsail; a test then changes a
// part and compares three things: the value the design keeps, the copy in the simulated twin and
// the boat's modified flag. Marks isolates that flag for a single call. A second fixture further
// down gives the jib a cloth mesh and counts how often the simulated cloth is rebuilt. The parts
// are reached through plain pointers, so a test that deletes one must not use its pointer again.
class DsgnSailPartsTest : public DsgnBoatFileFixture {
protected:
    // The order follows ownership: the mast has to exist before its bracket and pole, and the
    // bracket before its mainsail. No jib stay, spinnaker or gennaker is made, so tests that need
    // one create it themselves. The flag is cleared last because building the boat counts as
    // changing it.
    void SetUp() override {
        DsgnBoatFileFixture::SetUp();
        boat = NewBoat();
        mast = boat->CreateMast(nullptr);
        bracket = mast->CreateBoomBracket(nullptr, nullptr);
        pole = mast->CreateSpinnakerPole(nullptr, nullptr);
        jib = boat->CreateJib(nullptr);
        mainsail = bracket->CreateMainsail(nullptr);
        ASSERT_NE(mainsail, nullptr);
        boat->SetModified(false);
    }
    // Whether the call marked the document modified.
    template <typename F>
    bool Marks(F call) {
        // Changes made earlier in the test would otherwise be credited to this call. The flag is
        // left as the call set it, so a later check has to clear it again or go through Marks.
        boat->SetModified(false);
        call();
        return boat->IsModified();
    }
    CDsgnBoat* boat = nullptr;
    CDsgnMast* mast = nullptr;
    CDsgnBoomBracket* bracket = nullptr;
    CDsgnSpinnakerPole* pole = nullptr;
    CDsgnJib* jib = nullptr;
    CDsgnMainsail* mainsail = nullptr;
};

// Builds a batten that slopes from (x, 1) to (x - 1, 1.5); for x = -0.5 it ends at (-1.5, 1.5).
// Different x values let a mixed-up order in a list show.
SSailBatten DsgnTestBatten(float x, bool full) { return {{x, 1}, {x - 1, 1.5f}, 0.5f, 0.25f, full}; }

TEST_F(DsgnSailPartsTest, ANewSailStartsFromItsTwin) {
    // The casts give both sails the common base type, which the braced list needs to have a single
    // element type.
    for (CDsgnSail* sail : {static_cast<CDsgnSail*>(jib), static_cast<CDsgnSail*>(mainsail)}) {
        EXPECT_EQ(sail->GetARCorrection(), 1);
        EXPECT_EQ(sail->GetCd0(), 0);
        EXPECT_EQ(sail->GetBattenCount(), 0);
        // A new sail has room for one batten although it holds none. After all battens have been
        // deleted the room is 0, so the two empty states differ.
        EXPECT_EQ(sail->BattenCapacity(), 1);
        EXPECT_EQ(sail->GetSmoothedValue(), 1);
        EXPECT_EQ(sail->GetSndFlapping()->length, 0);
        // Hoist and twist limit are compared with the twin and not with fixed numbers: the design
        // sail takes its starting values from there.
        EXPECT_EQ(sail->GetHoist(), sail->SimSail()->hoisted);
        EXPECT_EQ(sail->GetTwistAbsMax(), sail->SimSail()->twistAbsMax);
        // The children of a new sail are its five segments. Each design segment must stand for the
        // simulated segment with the same index.
        EXPECT_EQ(sail->GetChildCount(), 5);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(sail->GetSegment(i)->GetSimFrame(), sail->SimSail()->segments[i]);
    }
    EXPECT_TRUE(mainsail->GetCanReef());
    // The design offers a ready-made second point with z 2 even though the count is 0. As no point
    // is in use yet, the twin's array remains at zero.
    EXPECT_EQ(mainsail->GetShroudMastPos2()->z, 2);
    EXPECT_EQ(mainsail->Sim()->shroudPosCount, 0);
    EXPECT_EQ(mainsail->Sim()->shroudPos[1].z, 0) << "the defaults stay on the design side";
}

TEST_F(DsgnSailPartsTest, SegmentsCarryTheGUIDTheSailWasMadeWith) {
    // The jib from SetUp makes room for one with a known GUID. From here on the fixture's jib
    // pointer is no longer valid, which is why the new one has a variable of its own.
    boat->DeleteJib();
    const GUID guid = {0x12345678, 1, 0x4002, {0x80, 3, 4, 5, 6, 7, 8, 9}};
    CDsgnJib* made = boat->CreateJib(&guid);
    // All five segments carry the same GUID, that of their sail, so a GUID does not tell one
    // segment from another; the index does.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::memcmp(static_cast<CDsgnFrame*>(made->GetSegment(i))->GetGUID(), &guid, sizeof guid), 0);
    // Valid indices are 0 to 4. The first one past the end and a negative one both answer null.
    EXPECT_EQ(made->GetSegment(5), nullptr);
    EXPECT_EQ(made->GetSegment(-1), nullptr);
}

TEST_F(DsgnSailPartsTest, TrimReachesTheTwinOnlyAndLimitsAreKeptAsGiven) {
    // Hoist is trim, so it leaves the document unmarked. The design keeps 1.5 as given, while the
    // twin limits its copy to 1.
    EXPECT_FALSE(Marks([&] { jib->SetHoist(1.5f); }));
    EXPECT_EQ(jib->GetHoist(), 1.5f);
    EXPECT_EQ(jib->Sim()->hoisted, 1);
    // The limit is set before the twist, so that 0.25 lies within 0.5 and reaches the twin
    // unclamped. The limit belongs to the design and marks the document; the twist is trim and
    // does not.
    EXPECT_TRUE(Marks([&] { jib->SetTwistAbsMax(0.5f); }));
    EXPECT_FALSE(Marks([&] { jib->SetTwistAbs(0.25f); }));
    EXPECT_EQ(jib->Sim()->twistAbs, 0.25f);
    // A negative limit is kept and saved; the twin holds 0 and clamps its twist to it.
    jib->SetTwistAbsMax(-1);
    EXPECT_EQ(jib->GetTwistAbsMax(), -1);
    EXPECT_EQ(jib->Sim()->twistAbsMax, 0);
    EXPECT_EQ(jib->Sim()->twistAbs, 0);
    // Lowering the limit changes the twin's twist only. The design still answers the 0.25 it was
    // given, so the two stay apart until the twist is set again.
    EXPECT_EQ(jib->GetTwistAbs(), 0.25f);

    // The twin keeps both curvatures between 0 and 1: 1.5 arrives as 1 and -0.2 as 0. The design
    // returns both numbers as they were passed.
    EXPECT_FALSE(Marks([&] { mainsail->SetCurvature(1.5f, -0.2f); }));
    EXPECT_EQ(mainsail->GetCurvatureBottom(), 1.5f);
    EXPECT_EQ(mainsail->GetCurvatureTop(), -0.2f);
    EXPECT_EQ(mainsail->Sim()->curvatureBottom, 1);
    EXPECT_EQ(mainsail->Sim()->curvatureTop, 0);

    // A new sail already has a correction of 1, so this sets the value it holds. The number setter
    // does not compare, unlike the flag setter SetCanReef below.
    EXPECT_TRUE(Marks([&] { jib->SetARCorrection(1); })) << "an unchanged value marks too";
    EXPECT_TRUE(Marks([&] { mainsail->SetMass(0); }));
    // A new mainsail can reef, so true changes nothing and false is the first real change.
    EXPECT_FALSE(Marks([&] { mainsail->SetCanReef(true); })) << "an unchanged flag does nothing";
    EXPECT_TRUE(Marks([&] { mainsail->SetCanReef(false); }));
    EXPECT_FALSE(mainsail->Sim()->canReef);
}

TEST_F(DsgnSailPartsTest, SmoothingSamplesBelowATenthCountAsATenth) {
    // float32 values from numpy: s = 0.9 s + 0.1 * 0.1 from 1.
    const float expected[] = {0.91f, 0.829f, 0.7561f};
    // Each sample of 0 enters as 0.1: 0.9 * 1 + 0.01 = 0.91, then 0.819 + 0.01 = 0.829, then
    // 0.7461 + 0.01 = 0.7561. Repeated zeros bring the value towards 0.1 and not to 0, since 0.1
    // is where the formula stands still.
    for (float e : expected) {
        jib->AddSmoothingSample(0);
        EXPECT_FLOAT_EQ(jib->GetSmoothedValue(), e);
    }
}

TEST_F(DsgnSailPartsTest, BattenChangesCopyTheListIntoBothSimulatedLists) {
    const SSailBatten a = DsgnTestBatten(-0.5f, true), b = DsgnTestBatten(-1, false), c = DsgnTestBatten(-2, true);
    // The steps build on one another and must run in this order. The list goes through a; a, b; a,
    // b, c; a, b, a; b, a; and finally empty.
    const std::function<void()> steps[] = {
        [&] { jib->AddBatten(&a); },       [&] { jib->AddBatten(&b); },      [&] { jib->AddBatten(&c); },
        [&] { jib->SetBatten(&a, 2); },    [&] { jib->DeleteBatten(0); },    [&] { jib->DeleteAllBattens(); },
    };
    // The simulated side is compared after every step and not just at the end, because a later
    // full copy would hide a step that failed to pass on its change.
    for (const auto& step : steps) {
        EXPECT_TRUE(Marks(step));
        DsgnExpectSameBattens(jib, jib->Sim()->battens);
    }
    EXPECT_EQ(jib->BattenCapacity(), 0) << "the storage is released";
    jib->AddBatten(&b);
    // The first batten after the release makes room for four at once, while the count is 1.
    EXPECT_EQ(jib->BattenCapacity(), 4);
    DsgnExpectSameBattens(jib, jib->Sim()->battens);

    // The mainsail is a different class with a twin of its own, so the copying is checked for it
    // separately.
    mainsail->AddBatten(&c);
    DsgnExpectSameBattens(mainsail, mainsail->Sim()->battens);
    // Indices outside the list change nothing.
    EXPECT_FALSE(Marks([&] { jib->DeleteBatten(1); }));
    // The jib holds one batten at this point, so index 0 is the only valid one. Index 1 is the
    // first past the end and -1 lies before the start; neither may mark the document.
    EXPECT_FALSE(Marks([&] { jib->SetBatten(&a, -1); }));
    EXPECT_EQ(jib->GetBatten(1), nullptr);
    EXPECT_EQ(jib->GetBattenCount(), 1);
}

TEST_F(DsgnSailPartsTest, ShroudPointsMarkOnlyWhenTheyChange) {
    const SFloat3 p1 = {0.5f, 0, 1}, p2 = {0.3f, 0, 2}, p3 = {0, 0, 3};
    // The count takes part in the comparison as well as the points: setting two points on a sail
    // that uses none is a change.
    EXPECT_TRUE(Marks([&] { mainsail->SetShroudPositions2(&p1, &p2); })) << "from count 0";
    EXPECT_EQ(mainsail->Sim()->shroudPosCount, 2);
    // The same two points with the same count are recognised as no change, so a host may set them
    // repeatedly without marking the document.
    EXPECT_FALSE(Marks([&] { mainsail->SetShroudPositions2(&p1, &p2); }));
    EXPECT_TRUE(Marks([&] { mainsail->SetShroudPositions3(&p1, &p2, &p3); }));
    EXPECT_FALSE(Marks([&] { mainsail->SetShroudPositions3(&p1, &p2, &p3); }));
    // Points 1 and 2 are the ones already held; the step from three points to two is what marks.
    // Comparing the points alone would leave the twin at 3.
    EXPECT_TRUE(Marks([&] { mainsail->SetShroudPositions2(&p1, &p2); })) << "count 3 held switches to 2";
    EXPECT_EQ(mainsail->GetShroudPosCount(), 2);
    EXPECT_EQ(mainsail->Sim()->shroudPosCount, 2);
    EXPECT_TRUE(Marks([&] { mainsail->ClearShroudPositions(); }));
    // Clearing marks once. With the count already 0 the second call has nothing to do.
    EXPECT_FALSE(Marks([&] { mainsail->ClearShroudPositions(); }));
    EXPECT_EQ(mainsail->Sim()->shroudPosCount, 0);
}

TEST_F(DsgnSailPartsTest, SparSailsAreMadeAndDeletedWithTheirTwins) {
    // A second request is refused with null and the first mainsail stays, so a caller has to check
    // the result before using it.
    EXPECT_EQ(bracket->CreateMainsail(nullptr), nullptr) << "one mainsail a bracket";
    CSimBoomBracket* simBracket = static_cast<CSimBoomBracket*>(bracket->GetSimFrame());
    EXPECT_EQ(simBracket->mainsail, mainsail->GetSimFrame());
    // Deleting has to clear the link on both sides. If the simulated bracket kept its pointer, it
    // would go on referring to a sail that no longer exists.
    EXPECT_TRUE(Marks([&] { bracket->DeleteMainsail(); }));
    EXPECT_EQ(bracket->GetMainsail(), nullptr);
    EXPECT_EQ(simBracket->mainsail, nullptr);
    // Deleting when there is no mainsail is allowed and leaves the document unmarked.
    EXPECT_FALSE(Marks([&] { bracket->DeleteMainsail(); }));

    CDsgnSpinnaker* spinnaker = pole->CreateSpinnaker(nullptr);
    ASSERT_NE(spinnaker, nullptr);
    EXPECT_EQ(pole->CreateSpinnaker(nullptr), nullptr);
    EXPECT_EQ(spinnaker->GetParent(), pole);
    EXPECT_EQ(spinnaker->GetHoist(), 0);
    EXPECT_FALSE(spinnaker->GetSpinnakerSheetAttach());
    EXPECT_EQ(spinnaker->GetARCorrection(), 1);
    // This differs from the jib, and from the gennaker in the next test, whose hoist is trim and
    // does not mark the document.
    EXPECT_TRUE(Marks([&] { spinnaker->SetHoist(0.5f); })) << "the spinnaker's hoist marks";
    EXPECT_EQ(spinnaker->Sim()->hoisted, 0.5f);
    EXPECT_TRUE(Marks([&] { pole->DeleteSpinnaker(); }));
    EXPECT_EQ(static_cast<CSimSpinnakerPole*>(pole->GetSimFrame())->spinnaker, nullptr);
    // Deleting the mast takes the bracket's and the pole's sails with it.
    bracket->CreateMainsail(nullptr);
    pole->CreateSpinnaker(nullptr);
    // No expectation follows. What counts is that the delete runs through with sails still on both
    // spars. The mast, bracket, pole and mainsail pointers must not be used after it.
    boat->DeleteMast();
}

TEST_F(DsgnSailPartsTest, TheGennakersHoistIsTrimOnly) {
    CDsgnGennaker* gennaker = boat->CreateGennaker(nullptr);
    ASSERT_NE(gennaker, nullptr);
    EXPECT_EQ(gennaker->GetGennakerVisual()->GetTranslucency(), 0);
    EXPECT_EQ(gennaker->GetGennakerVisual()->GetFileName()->length, 0);
    // A hoist of 2 stays 2 in the design and becomes 1 in the twin, the same rule as for the jib,
    // and the document is left unmarked.
    EXPECT_FALSE(Marks([&] { gennaker->SetHoist(2); }));
    EXPECT_EQ(gennaker->GetHoist(), 2);
    EXPECT_EQ(gennaker->Sim()->hoisted, 1);
    const SFloat3 origin = {3, 0, 0.5f};
    // The origin is part of the design and is saved, so setting it marks the document, in contrast
    // to the hoist.
    EXPECT_TRUE(Marks([&] { gennaker->SetBoatOrigin0(&origin); }));
    EXPECT_EQ(gennaker->Sim()->boatOrigin0.x, 3);
}

TEST_F(DsgnSailPartsTest, DeletingTheStayUnlinksTheJibFirst) {
    // Creating the stay is one step and linking it another: SetJibStay has to be called with the
    // new rope before the jib stands on it.
    CDsgnRope* stay = boat->CreateJibStay(nullptr);
    ASSERT_NE(stay, nullptr);
    EXPECT_EQ(jib->Sim()->jibStay, nullptr) << "the factories do not link";
    jib->SetJibStay(stay);
    EXPECT_EQ(jib->Sim()->jibStay, stay->SimRope());
    // An added rope belongs to the same boat but is not its jib stay. Passing it does not leave
    // the old link in place; the simulated jib then has no stay at all.
    CDsgnRope* other = boat->AddRope(nullptr);
    jib->SetJibStay(other);
    EXPECT_EQ(jib->Sim()->jibStay, nullptr) << "only the boat's stay";
    // The link is made again so that the delete has something to undo.
    jib->SetJibStay(stay);
    boat->DeleteJibStay();
    EXPECT_EQ(jib->JibStay(), nullptr);
    // The twin holds a pointer of its own to the simulated rope, so clearing the design link alone
    // would not be enough.
    EXPECT_EQ(jib->Sim()->jibStay, nullptr);
    // A step would read the stay's points: under the sanitizers a freed rope shows here.
    jib->SetPosZ0(0.5f);
    jib->Sim()->UpdateSegments();
    // Clearing a link that is already empty is allowed and leaves the other values of the jib
    // alone.
    jib->SetJibStay(nullptr);
    EXPECT_EQ(jib->GetPosZ0(), 0.5f);
    EXPECT_EQ(jib->Sim()->posZ0, 0.5f);
}

// A host reads a sail's area from the design: 0 until the sail is shaped, which setting the cloth does
// not do and a change of hoist does.
TEST_F(DsgnSailPartsTest, TheAreaIsZeroUntilAChangeOfHoistShapesTheSail) {
    DsgnWriteSailCloth(folder, "sail.mvmesh");
    const StrW file = folder.W("sail.mvmesh"), source(u"sail.blend");
    // The cloth's outline: 3 m at the foot narrowing to 1.5 m at the head 8 m up.
    const float outline = (3.0f + 1.5f) / 2 * 8.0f;
    // The outline comes to 4.5 / 2 * 8 = 18 square metres, and both sails use the same mesh, so
    // they share one expected area.
    for (CDsgnSail* sail : {static_cast<CDsgnSail*>(jib), static_cast<CDsgnSail*>(mainsail)}) {
        SCOPED_TRACE(sail == jib ? "jib" : "mainsail");
        int32_t error = -1;
        sail->GetSailVisual()->SetFileNames(&file, &source, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(sail->GetArea(), 0.0f);
        // Two calls are made so that at least one of them is a change whatever hoist the sail
        // starts with. The sail ends up fully hoisted.
        sail->SetHoist(0);
        sail->SetHoist(1);
        EXPECT_NEAR(sail->GetArea(), outline, 0.01f);
    }
}

// The cloth visuals on a jib with a cloth mesh.
class DsgnSailVisualPartsTest : public DsgnSailPartsTest {
protected:
    // Loading the mesh is part of the set-up, so the tests start with a cloth in place and measure
    // the rebuilds after that point.
    void SetUp() override {
        DsgnSailPartsTest::SetUp();
        DsgnWriteSailCloth(folder, "sail.mvmesh");
        int32_t error = -1;
        visual = jib->GetSailVisual();
        const StrW file = folder.W("sail.mvmesh"), source(u"sail.blend");
        // Passing the file names loads the mesh and already configures the cloth. This is why
        // Configures works with a difference and not with the count itself.
        visual->SetFileNames(&file, &source, &error);
        ASSERT_EQ(error, 0);
        sim = visual->SimVisual();
    }
    // Returns how many times the call rebuilt the cloth. The error starts at -1 and must be 0
    // afterwards, so each call has to write its result, even one that changes nothing.
    int32_t Configures(const std::function<void(int32_t*)>& call) {
        const int32_t before = sim->configureCount;
        int32_t error = -1;
        call(&error);
        EXPECT_EQ(error, 0);
        return sim->configureCount - before;
    }

    CDsgnSailVisual* visual = nullptr;
    CSimSailVisual* sim = nullptr;
};

TEST_F(DsgnSailVisualPartsTest, TelltaleSizesRebuildOnlyWithTelltales) {
    const SFloat2 size = {0.25f, 0.05f};
    boat->SetModified(false);
    // Without telltales the size has nothing to act on, so the cloth is not rebuilt, but the
    // design value is kept and the document marked.
    EXPECT_EQ(Configures([&](int32_t* e) { visual->SetTelltaleSize(&size, e); }), 0);
    EXPECT_TRUE(boat->IsModified());
    EXPECT_EQ(visual->GetTelltaleSize()->x, 0.25f);
    const SFloat3 pos = {-1, 0, 2};
    EXPECT_EQ(Configures([&](int32_t* e) { visual->AddTelltale(&pos, e); }), 1);
    EXPECT_EQ(sim->telltaleSize.x, 0.25f) << "the first telltale brings the size held";
    // With one telltale on the cloth the texture rectangle is visible, so changing it costs a
    // rebuild.
    EXPECT_EQ(Configures([&](int32_t* e) { visual->SetTelltaleTexRect(0.1f, 0.2f, 0.3f, 0.4f, e); }), 1);
    EXPECT_EQ(sim->telltaleTexRect[2], 0.3f);
    // Index 3 lies outside a list of one. Nothing is rebuilt, and the call still reports 0, so a
    // wrong index is no error here.
    EXPECT_EQ(Configures([&](int32_t* e) { visual->DeleteTelltale(3, e); }), 0);
    EXPECT_EQ(visual->GetTelltale(1), nullptr);
    boat->SetModified(false);
    // SetTranslucency has no error argument, so the lambda writes the 0 that Configures asks for.
    // The value goes straight to the twin and needs no rebuild.
    EXPECT_EQ(Configures([&](int32_t* e) {
                  *e = 0;
                  visual->SetTranslucency(0.75f);
              }),
              0);
    EXPECT_EQ(sim->translucency, 0.75f);
    EXPECT_TRUE(boat->IsModified());
}

TEST_F(DsgnSailVisualPartsTest, LabelsReachTheClothAsItsCopy) {
    const SFloat2 pos = {-1.5f, 3};
    const SFloat4 colour = {1, 0, 0, 1};
    // The numbers after the colour are height 0.5, rotation 0, side 1, type 5 and alignment -1.
    // The last two are out of range: the design keeps them, and the cloth's copy gets type 0 and
    // alignment 1.
    EXPECT_EQ(Configures([&](int32_t* e) { visual->AddLabel(&pos, &colour, 0.5f, 0, 1, 5, -1, e); }), 1);
    ASSERT_EQ(visual->SimLabels().count, 1);
    EXPECT_EQ(visual->GetLabel(0)->Type, 5);
    EXPECT_EQ(visual->SimLabels()[0].Type, 0);
    EXPECT_EQ(visual->SimLabels()[0].Align, 1);
    // A label is changed by copying it, editing the copy and handing it back. SetLabel is what
    // passes the change on to the cloth's list and rebuilds it.
    SSailLabel changed = *visual->GetLabel(0);
    changed.Type = 1;
    changed.Align = 2;
    EXPECT_EQ(Configures([&](int32_t* e) { visual->SetLabel(&changed, 0, e); }), 1);
    EXPECT_EQ(visual->SimLabels()[0].Align, 2);
    // The list holds one label, so index 1 is past the end: no rebuild and no error.
    EXPECT_EQ(Configures([&](int32_t* e) { visual->SetLabel(&changed, 1, e); }), 0);
    // Removing the last label rebuilds the cloth too, since the label would otherwise stay visible
    // on it.
    EXPECT_EQ(Configures([&](int32_t* e) { visual->DeleteLabel(0, e); }), 1);
    EXPECT_EQ(visual->GetLabelCount(), 0);
    EXPECT_EQ(visual->SimLabels().count, 0);
    EXPECT_EQ(visual->GetLabel(0), nullptr);
}

TEST_F(DsgnSailVisualPartsTest, AClothThatCannotBeLoadedKeepsTheChange) {
    const StrW missing = folder.W("gone.mvmesh"), source(u"");
    // Starts at 0 here, the reverse of the other tests, so that a failure has to be reported by
    // the call itself.
    int32_t error = 0;
    boat->SetModified(false);
    visual->SetFileNames(&missing, &source, &error);
    EXPECT_NE(error, 0);
    // The new name is kept although its mesh failed, so the design shows what was asked for and a
    // save would write it.
    EXPECT_TRUE(visual->GetFileName()->Equals(missing));
    EXPECT_TRUE(boat->IsModified());
    const SFloat3 pos = {-1, 0, 2};
    // The change is stored even though the cloth cannot be rebuilt without its mesh. A caller that
    // sees an error must not add the telltale a second time, as the count is already 1.
    visual->AddTelltale(&pos, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(visual->GetTelltaleCount(), 1);
}

} // namespace
