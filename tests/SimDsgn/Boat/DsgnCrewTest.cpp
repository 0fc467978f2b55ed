// The crew design parts: members with and without their figure's simulated twin, figures loaded
// again in place, the trapeze frame and its deletion, the animation types, and moving a member with
// all its values between groups.
#include "SimDsgn/Boat/DsgnBoat.h"

#include "SimObj/Parts/CrewFigures.h"
#include "SimObj/SimBoat.h"

#include "support/StartedLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Tests crew members whose simulated twin depends on a figure file that can be loaded. SetUp
// writes one good figure and names a second path where no file is saved, so each test can choose
// between a load that works and one that fails. Members are made through the design groups and
// then compared with the simulated groups, read through SimGroup(). Error variables start at -1,
// so that a 0 afterwards must have been written by a call.
class DsgnCrewTest : public StartedLibrary {
protected:
    void SetUp() override {
        StartedLibrary::SetUp();
        boat.reset(new CDsgnBoat(nullptr, StrW()));
        figure = folder.W("sailor.mvobj");
        // A fatal failure here keeps GoogleTest from running the test body, so no test goes on
        // without its figure.
        ASSERT_EQ(crewtest::SaveFigure(figure, crewtest::SpineSkeleton()), 0);
        missing = folder.W("missing.mvobj");
    }
    // Looks the group up afresh on each call. The tests rely on simulated groups having the same
    // index as their design groups.
    CSimCrewMemberGroup* SimGroup(int32_t index) { return boat->SimBoat()->crew->groups[index]; }

    TempFolder folder;
    // The boat and the strings are released before the base class tears down. Left to the
    // fixture's destructor, they would outlive StartedLibrary::TearDown().
    void TearDown() override {
        boat.reset();
        figure = StrW();
        missing = StrW();
        StartedLibrary::TearDown();
    }

    std::unique_ptr<CDsgnBoat> boat;
    StrW figure, missing;
};

// A member without a twin still exists in the design: its mass and point masses work, while its
// position setters do nothing and the position getters answer 0.
TEST_F(DsgnCrewTest, AMemberWithItsFigureHasATwinAndOneWithoutAnswersZero) {
    CDsgnCrew* crew = boat->GetCrew();
    CDsgnCrewMemberGroup* group = crew->AddGroup();
    int32_t error = -1;
    CDsgnCrewMember* sailor = group->AddCrewMember(&figure, nullptr, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(sailor->GetSimFrame(), nullptr);
    EXPECT_EQ(SimGroup(0)->members.count, 1);
    EXPECT_TRUE(GUIDEquals(sailor->GetSimFrame()->guid, *sailor->CDsgnFrame::GetGUID()));
    EXPECT_EQ(sailor->GetMass(), 80.0f);
    // The brace range starts inverted, with the maximum at -1 below the minimum at 1; the two
    // expectations are not swapped.
    EXPECT_EQ(sailor->GetTrapezeBracePosYMax(), -1.0f);
    EXPECT_EQ(sailor->GetTrapezeBracePosYMin(), 1.0f);
    EXPECT_EQ(sailor->GetTrapezeRadius(), 0.004f);
    sailor->SetXRel(0.25f);
    EXPECT_EQ(sailor->GetXRel(), 0.25f);

    // AddCrewMember reports the error yet keeps the member, so the design group holds two members
    // and the simulated group only one. Indexes in the two lists need not match after this.
    CDsgnCrewMember* lost = group->AddCrewMember(&missing, nullptr, &error);
    EXPECT_NE(error, 0);
    ASSERT_EQ(group->GetCrewMemberCount(), 2) << "kept without its twin";
    EXPECT_EQ(lost->GetSimFrame(), nullptr);
    EXPECT_EQ(SimGroup(0)->members.count, 1);
    // Cleared so that the two position setters can be shown to leave even the modified flag alone.
    boat->SetModified(false);
    lost->SetXSim(0.5f);
    lost->SetXRel(0.5f);
    EXPECT_FALSE(boat->IsModified());
    for (float value : {lost->GetXRel(), lost->GetXSim(), lost->GetXSimMax(), lost->GetXSimMin(),
                        lost->GetXSimMaxStart(), lost->GetXSimMinStart()})
        EXPECT_EQ(value, 0);
    lost->SetMass(70);
    EXPECT_EQ(lost->GetMass(), 70);
    lost->GetMassRecord()->AddPointMass(2, {0, 0, 1});
    EXPECT_EQ(lost->GetMassRecord()->GetPointMassCount(), 1) << "point masses stay without a twin";
    EXPECT_TRUE(boat->IsModified());

    // InsertCrewMember treats a failed load differently from AddCrewMember: it returns null and
    // adds no member. The error is set back to -1 because it still holds the code of the failed
    // add.
    error = -1;
    EXPECT_EQ(group->InsertCrewMember(0, &missing, nullptr, &error), nullptr);
    EXPECT_NE(error, 0);
    EXPECT_EQ(group->GetCrewMemberCount(), 2);
}

// The second member makes the position meaningful: a new twin that was appended instead of put in
// place would end up at index 1.
TEST_F(DsgnCrewTest, SettingTheSameFigureReplacesTheTwinInItsPlace) {
    CDsgnCrewMemberGroup* group = boat->GetCrew()->AddGroup();
    int32_t error = -1;
    CDsgnCrewMember* first = group->AddCrewMember(&figure, nullptr, &error);
    group->AddCrewMember(&figure, nullptr, &error);
    CSimFrame* before = first->GetSimFrame();
    // The name is given before the reload, so finding it on the twin afterwards shows that it is
    // carried over to the new one.
    const StrW name(u"Helm");
    first->SetName(&name);
    first->SetFileName(&figure, &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(first->GetSimFrame(), nullptr);
    EXPECT_EQ(SimGroup(0)->members.count, 2);
    EXPECT_EQ(static_cast<CSimFrame*>(SimGroup(0)->members[0]), first->GetSimFrame());
    EXPECT_TRUE(first->GetSimFrame()->GetName()->Equals(name));
    (void)before;
    // A failed load does not fall back on the previous figure: the member loses its twin and the
    // simulated count drops from 2 to 1.
    first->SetFileName(&missing, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(first->GetSimFrame(), nullptr);
    EXPECT_EQ(SimGroup(0)->members.count, 1);
}

// A refused type discards the whole call, including the four range values passed with it. The
// types tried, -1 and 3, are the nearest ones outside the range.
TEST_F(DsgnCrewTest, AnimationTypesOutsideZeroToTwoAreRefused) {
    CDsgnCrewMemberGroup* group = boat->GetCrew()->AddGroup();
    int32_t error = -1;
    CDsgnCrewMember* member = group->AddCrewMember(&figure, nullptr, &error);
    member->SetExtAnimation(2, -0.5f, 0.5f, 0.25f, 0.75f);
    for (int32_t type : {-1, 3}) {
        member->SetExtAnimation(type, 1, 2, 3, 4);
        EXPECT_EQ(member->GetExtAnimationType(), 2);
        EXPECT_EQ(member->GetTrapezeStartPosYMin(), -0.5f);
        EXPECT_EQ(member->GetExtAnimationTimeMax(), 0.75f);
    }
    EXPECT_EQ(member->GetXSimMinStart(), -0.5f) << "a trapeze member starts from the trapeze range";
}

// The trapeze frame must be a part of the same boat, and the member must not keep a pointer to it
// once it is deleted.
TEST_F(DsgnCrewTest, ATrapezeFrameThatIsDeletedLeavesTheMemberWithoutOne) {
    CDsgnHull* hull = boat->AddHull(nullptr);
    CDsgnCrewMemberGroup* group = boat->GetCrew()->AddGroup();
    int32_t error = -1;
    CDsgnCrewMember* member = group->AddCrewMember(&figure, nullptr, &error);
    member->SetExtAnimation(2, -0.5f, 0.5f, 0, 1);
    member->SetTrapezeFrame(hull);
    auto* sim = static_cast<CSimCrewMember*>(member->GetSimFrame());
    EXPECT_EQ(sim->TrapezeFrame, hull->GetSimFrame());
    EXPECT_NE(sim->wireA, nullptr);
    CDsgnBoat other(nullptr, StrW());
    // The other boat is a valid frame but not part of this one. The call does not merely ignore
    // it: the hull set before is dropped too, and the getter returns null.
    member->SetTrapezeFrame(&other);
    EXPECT_EQ(member->GetTrapezeFrame(), nullptr) << "only a part of this boat";
    // Sets the hull again, so that its removal has a reference to clear.
    member->SetTrapezeFrame(hull);
    boat->RemoveHull(hull);
    EXPECT_EQ(member->GetTrapezeFrame(), nullptr);
    // The member's twin outlives the hull, so sim is still valid here; only its frame reference
    // and wire are gone.
    EXPECT_EQ(sim->TrapezeFrame, nullptr);
    EXPECT_EQ(sim->wireA, nullptr);
}

// Moving recreates the member in the target group from its figure, so each value has to be copied
// over. The values set here mostly differ from the defaults, such as mass 65 against 80 and radius
// 0.005 against 0.004, so that a value left out of the copy shows up.
TEST_F(DsgnCrewTest, AMovedMemberKeepsEveryValueAndItsGuid) {
    CDsgnCrew* crew = boat->GetCrew();
    CDsgnCrewMemberGroup* from = crew->AddGroup();
    CDsgnCrewMemberGroup* to = crew->AddGroup();
    CDsgnHull* hull = boat->AddHull(nullptr);
    int32_t error = -1;
    CDsgnCrewMember* member = from->AddCrewMember(&figure, nullptr, &error);
    const StrW name(u"Bow"), texture(u"wire.tga");
    const SFloat3 boatPoint = {1, 2, 3}, memberPoint = {0, 0, 1}, framePoint = {0, 0.5f, 4}, pos = {0.5f, 0, 0.25f};
    const SFloat3 rMax = {0, 0, 1}, rMin = {0, 0, -1}, r0 = {0, 0, 0.5f};
    member->SetName(&name);
    member->SetPos0(&pos);
    member->SetRMax(&rMax);
    member->SetRMin(&rMin);
    member->SetR0(&r0);
    member->GetMassRecord()->AddPointMass(3, {1, 0, 0});
    member->SetActivityFactor(0.5f);
    // The minimum and maximum differ in each pair, so a copy that swapped them would fail below.
    member->SetExtAnimation(2, -0.75f, 0.75f, 0.125f, 0.875f);
    member->SetMass(65);
    member->SetSitPosBoomAtP(-0.5f);
    member->SetSitPosBoomAtSB(0.5f);
    member->SetTrapezeBracePosYMax(0.25f);
    member->SetTrapezeBracePosYMin(-0.25f);
    member->SetTrapezeFaceCount(6);
    member->SetTrapezeFrame(hull);
    member->SetTrapezePosBoat(&boatPoint);
    member->SetTrapezePosCrewMember(&memberPoint);
    member->SetTrapezePosFrame(&framePoint);
    member->SetTrapezeRadius(0.005f);
    member->SetTrapezeTexture(&texture);
    member->SetTrapezeTextureRepeat(2);
    member->SetXDelta(0.3f);
    member->SetXRel0(0.4f);
    // Copied by value before the move, because the old member must not be relied on afterwards.
    const GUID guid = *member->CDsgnFrame::GetGUID();

    crew->MoveCrewMember(member, to, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(from->GetCrewMemberCount(), 0);
    ASSERT_EQ(to->GetCrewMemberCount(), 1);
    EXPECT_EQ(SimGroup(0)->members.count, 0);
    EXPECT_EQ(SimGroup(1)->members.count, 1);
    // The member is fetched again from the target group; the pointer used before the move is not
    // used any more.
    CDsgnCrewMember* moved = to->GetCrewMember(0);
    EXPECT_TRUE(GUIDEquals(*moved->CDsgnFrame::GetGUID(), guid));
    EXPECT_TRUE(moved->CDsgnFrame::GetName()->Equals(name));
    EXPECT_EQ(moved->GetPos0()->x, 0.5f);
    EXPECT_EQ(moved->GetR0()->z, 0.5f);
    EXPECT_EQ(moved->GetRMin()->z, -1);
    ASSERT_EQ(moved->GetMassRecord()->GetPointMassCount(), 1);
    EXPECT_EQ(moved->GetMassRecord()->GetPointMass(0)->mass, 3);
    EXPECT_EQ(moved->GetActivityFactor(), 0.5f);
    EXPECT_EQ(moved->GetExtAnimationType(), 2);
    EXPECT_EQ(moved->GetTrapezeStartPosYMin(), -0.75f);
    EXPECT_EQ(moved->GetTrapezeStartPosYMax(), 0.75f);
    EXPECT_EQ(moved->GetExtAnimationTimeMin(), 0.125f);
    EXPECT_EQ(moved->GetExtAnimationTimeMax(), 0.875f);
    EXPECT_EQ(moved->GetMass(), 65);
    EXPECT_EQ(moved->GetSitPosBoomAtP(), -0.5f);
    EXPECT_EQ(moved->GetSitPosBoomAtSB(), 0.5f);
    EXPECT_EQ(moved->GetTrapezeBracePosYMax(), 0.25f);
    EXPECT_EQ(moved->GetTrapezeBracePosYMin(), -0.25f);
    EXPECT_EQ(moved->GetTrapezeFaceCount(), 6);
    EXPECT_EQ(moved->GetTrapezeFrame(), static_cast<IDsgnFrame*>(hull));
    EXPECT_EQ(moved->GetTrapezePosBoat()->z, 3);
    EXPECT_EQ(moved->GetTrapezePosCrewMember()->z, 1);
    EXPECT_EQ(moved->GetTrapezePosFrame()->z, 4);
    EXPECT_EQ(moved->GetTrapezeRadius(), 0.005f);
    EXPECT_TRUE(moved->GetTrapezeTexture()->Equals(texture));
    EXPECT_EQ(moved->GetTrapezeTextureRepeat(), 2);
    EXPECT_EQ(moved->GetXDelta(), 0.3f);
    EXPECT_EQ(moved->GetXRel0(), 0.4f);
}

// The move needs the figure file again, so it can fail even for a member that is already loaded.
// The original then stays in its group with its twin, unlike a failed SetFileName, which drops the
// twin.
TEST_F(DsgnCrewTest, AMoveWhoseFigureFailsLeavesTheMemberAloneAndNoSecondOne) {
    CDsgnCrew* crew = boat->GetCrew();
    CDsgnCrewMemberGroup* from = crew->AddGroup();
    CDsgnCrewMemberGroup* to = crew->AddGroup();
    int32_t error = -1;
    CDsgnCrewMember* member = from->AddCrewMember(&figure, nullptr, &error);
    // The figure is gone by the time of the move.
    ASSERT_TRUE(std::filesystem::remove(folder.Path("sailor.mvobj")));
    crew->MoveCrewMember(member, to, &error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(from->GetCrewMember(0), member);
    EXPECT_EQ(to->GetCrewMemberCount(), 0);
    EXPECT_EQ(SimGroup(0)->members.count, 1);
}

// Bad indexes and members of another group must be harmless. Deleting a group, by contrast, must
// take its members' twins with it.
TEST_F(DsgnCrewTest, GroupsAndMembersOffTheirListsAnswerNullAndDeleteNothing) {
    CDsgnCrew* crew = boat->GetCrew();
    CDsgnCrewMemberGroup* group = crew->AddGroup();
    int32_t error = -1;
    group->AddCrewMember(&figure, nullptr, &error);
    // With one entry in each list, -1 lies below the range and 1 is the first index past its end.
    for (int32_t index : {-1, 1}) {
        EXPECT_EQ(crew->GetGroup(index), nullptr);
        EXPECT_EQ(group->GetCrewMember(index), nullptr);
        crew->DeleteGroup(index);
        group->DeleteCrewMember(index);
    }
    CDsgnCrewMemberGroup* other = crew->AddGroup();
    // The member belongs to the first group, so the second group must leave it alone.
    other->RemoveCrewMember(group->GetCrewMember(0));
    EXPECT_EQ(group->GetCrewMemberCount(), 1);
    crew->DeleteGroup(0);
    EXPECT_EQ(crew->GetGroupCount(), 1);
    EXPECT_EQ(boat->SimBoat()->crew->groups.count, 1);
    // Looks through the simulated boat's direct children for a member twin that survived the
    // deletion of its group.
    for (int32_t i = 0; i < boat->SimBoat()->GetChildCount(); ++i)
        EXPECT_EQ(dynamic_cast<CSimCrewMember*>(boat->SimBoat()->GetChild(i)), nullptr) << "no member left behind";
}

} // namespace
