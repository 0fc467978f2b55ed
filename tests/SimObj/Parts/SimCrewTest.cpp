// Crew figures: the bones and their mass fractions, the pose chosen by the lateral position, the heel
// that plays the ends of the animation, the trapeze wires, and the figure files a group refuses.
#include "SimObj/Parts/CrewFixture.h"

#include "SimObj/Ropes/SimRopeVisual.h"

#include "Sim/Mesh/SimMeshManager.h"
#include "Sim/Scene/SceneSupport.h"
#include "Sim/support/SimDoubles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

using namespace crewtest;

// Apart from the mass centre test, which builds two frames by hand, the tests write skeletons to
// disk, load them as members of a boat's crew group and check the result. CrewBoat holds the
// folder, the boat and the last error code, and its Add is the usual way from a bone list to a
// member. SetExtAnimation then fixes the time range before SetX, SetXRel or a heeled boat with
// Update chooses the pose, which the tests read back as animationTime, wires or bone matrices.
constexpr float kCrewTestDeg = 0.017453292f;

class SimCrewTest : public StartedLibrary {};

// The folder is declared before the boat, so the boat is destroyed first and the figure files
// outlast it. The group is a plain pointer got from the boat's crew and is not deleted here.
struct CrewBoat {
    explicit CrewBoat(CSimManager* manager = nullptr)
        : boat(std::make_unique<CSimBoat>(manager, StrW(), StrW(), nullptr, RECT{})) {
        group = boat->crew->CreateGroup();
    }
    // Appends at the end of the group, from a new file on each call. The number rises even when
    // the figure is refused, and the first file is figure0.mvobj, a name one test loads again.
    // Answers null on refusal, with the code left in error.
    CSimCrewMember* Add(const std::vector<Bone>& bones, const char16_t* rootName = u"Hips") {
        const StrW path = WriteFigure(folder, "figure" + std::to_string(files++) + ".mvobj", bones, rootName);
        return group->CreateCrewMember(group->members.count, GUID{}, path, &error);
    }
    TempFolder folder;
    std::unique_ptr<CSimBoat> boat;
    CSimCrewMemberGroup* group;
    int32_t error = -1;
    int files = 0;
};

// A member takes its design's name: its root carries the hips' share whatever it is called.
TEST_F(SimCrewTest, TheFiguresCentreIsItsBonesWeightedMeanWhateverItsRootIsCalled) {
    CSimFrame root(GUID{}, nullptr, 0);
    const StrW rootName(u"Helmsman"), spineName(u"BottomSpine");
    root.SetName(&rootName);
    const SDouble3 placed = {0, 1, 0};
    root.SetPosition(&placed);
    auto* spine = new CSimFrame(GUID{}, nullptr, 0);
    spine->SetName(&spineName);
    const SDouble3 at = {0.1, -0.2, 0.6};
    spine->SetPosition(&at);
    root.AddChild(spine);
    SCrewMassBone bones[kCrewMassBonesMax];
    ASSERT_EQ(CrewMassBones(&root, bones), 2);
    EXPECT_EQ(bones[0].bone, &root);
    // The weights 0.14 of the root and 0.15 of BottomSpine are divided by their sum 0.29, so the
    // shares are about 0.483 and 0.517 and add up to one although the other bones are absent.
    EXPECT_NEAR(bones[0].share, 0.14f / 0.29f, 1e-6f);
    EXPECT_NEAR(bones[1].share, 0.15f / 0.29f, 1e-6f);
    // The centre is the root's place plus 0.517 times the spine's offset: about (0.052, 0.897,
    // 0.310), where y is 1 - 0.517 * 0.2.
    const SFloat3 centre = CrewFigureCentre(&root);
    EXPECT_NEAR(centre.x, 0.15f * 0.1f / 0.29f, 1e-6f);
    EXPECT_NEAR(centre.y, 1 + 0.15f * -0.2f / 0.29f, 1e-6f) << "in the root's parent";
    EXPECT_NEAR(centre.z, 0.15f * 0.6f / 0.29f, 1e-6f);
}

TEST_F(SimCrewTest, BonesAreFoundByPrefixButWeighedByTheirExactName) {
    CrewBoat c;
    std::vector<Bone> bones = SpineSkeleton();
    bones[12].name = u"LeftHandle"; // no "LeftHand" of its own
    CSimCrewMember* m = c.Add(bones);
    ASSERT_NE(m, nullptr) << c.error;
    ASSERT_NE(m->leftHand, nullptr);
    // The renamed hand and its child LeftHandThumb both begin with "LeftHand"; the member has to
    // take the parent, not the thumb.
    EXPECT_TRUE(m->leftHand->GetName()->EqualsChars(u"LeftHandle"));
    ASSERT_NE(m->rightHand, nullptr);
    ASSERT_NE(m->head, nullptr);
    float fraction;
    SFloat3 centre;
    // The weight goes by the exact name, so the bone that serves as the left hand weighs nothing
    // here, while Head keeps its 0.12.
    CrewBoneGetMassFraction(m->leftHand, &fraction, &centre);
    EXPECT_EQ(fraction, 0.0f);
    CrewBoneGetMassFraction(m->head, &fraction, &centre);
    EXPECT_EQ(fraction, 0.12f);
    // Every bone of either layout found, their shares add up to the whole figure.
    for (const std::vector<Bone>& layout : {SpineSkeleton(), ShoulderSkeleton()}) {
        SCrewMassBone found[kCrewMassBonesMax];
        const int32_t count = CrewMassBones(c.Add(layout), found);
        float total = 0;
        for (int32_t i = 0; i < count; ++i)
            total += found[i].share;
        EXPECT_NEAR(total, 1.0f, 1e-6f);
        // The first layout has 20 bones, of which the thumb has no weight: 19. The second has 21,
        // less the hair, two sleeves and two trouser legs: 16. The layouts are told apart by their
        // size.
        EXPECT_EQ(count, layout.size() == SpineSkeleton().size() ? 19 : 16);
    }
}

TEST_F(SimCrewTest, TheLateralPositionPicksTheTimeWithinTheRange) {
    CrewBoat c;
    CSimCrewMember* m = c.Add(SpineSkeleton());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->animationTime, 0.5) << "left at 0.5 after loading";
    EXPECT_LT(m->yTimeMin, m->yTimeMax);
    EXPECT_FLOAT_EQ(m->travel, m->yTimeMax - m->yTimeMin);
    m->SetExtAnimation(kCrewAnimationPlain, 0.2f, 0.8f, 0, 0);
    EXPECT_EQ(m->TrapezeStartPosYMax, m->yTimeMax);
    EXPECT_EQ(m->TrapezeStartPosYMin, m->yTimeMin);
    struct Case {
        float x;       // in travels beyond the lower end
        double time;
    };
    // The time runs linearly over the range: a quarter of the travel gives 0.2 + 0.25 * 0.6 =
    // 0.35. One travel below the range stays at 0.2, and three travels stay at 0.8.
    const Case cases[] = {{-1.0f, 0.2}, {0.0f, 0.2}, {0.25f, 0.35}, {1.0f, 0.8}, {3.0f, 0.8}};
    for (const Case& k : cases) {
        m->SetX(m->yTimeMin + k.x * m->travel);
        EXPECT_NEAR(m->animationTime, k.time, 1e-5) << k.x;
        EXPECT_GE(m->X, m->yTimeMin);
        EXPECT_LE(m->X, m->yTimeMax);
    }
    // The relative position is held to at most 1, and NaN becomes 0 instead of being stored.
    m->SetXRel(1.7f);
    EXPECT_EQ(m->XRel, 1.0f);
    m->SetXRel(std::nanf(""));
    EXPECT_EQ(m->XRel, 0.0f);
}

TEST_F(SimCrewTest, AFigureHeeledPastItsRangePlaysTheAnimationsEnd) {
    CrewBoat c;
    CSimCrewMember* m = c.Add(SpineSkeleton());
    m->SetExtAnimation(kCrewAnimationHeel, 0.1f, 0.9f, 0, 0);
    m->SetX(m->yTimeMax);
    ASSERT_NEAR(m->animationTime, 0.9, 1e-6);
    const SFloat3 heeled = {1.6f, 0, 0};
    c.boat->SetAngles(&heeled);
    SSimStep step = {};
    step.dt = 0.05f;
    m->Update(&step);
    EXPECT_TRUE(m->animationDriven);
    // One step closes a tenth of the gap between the range's upper end and the animation's end:
    // 0.9 + 0.1 * 0.1 = 0.91, a time that SetX cannot reach with this range.
    EXPECT_NEAR(m->animationTime, 0.9 + (1.0 - 0.9) * 0.1, 1e-6);
    const double time = m->animationTime;
    m->SetX(m->yTimeMin);
    EXPECT_EQ(m->animationTime, time) << "SetX is ignored meanwhile";
    // Upright again, outside its range the figure comes back towards the upper end.
    const SFloat3 upright = {0.3f, 0, 0};
    c.boat->SetAngles(&upright);
    m->Update(&step);
    // A single upright step lowers the time from 0.91 but does not yet end the drive, so the flag
    // has to outlast the moment the boat comes upright.
    EXPECT_LT(m->animationTime, time);
    EXPECT_TRUE(m->animationDriven);
}

TEST_F(SimCrewTest, TrapezeWiresHookAndFadeWithTheBoom) {
    CrewBoat c;
    CSimMast* mast = c.boat->CreateMast(GUID{});
    CSimBoomBracket* bracket = mast->CreateBoomBracket(GUID{}, GUID{});
    CSimCrewMember* m = c.Add(SpineSkeleton());
    m->SetExtAnimation(kCrewAnimationTrapeze, 0, 1, -0.1f, 0.1f);
    m->SetTrapezePosBoat({1, 0.5f, 0});
    EXPECT_EQ(m->boatPointNegative.y, -0.5f);
    EXPECT_EQ(m->boatPointPositive.y, 0.5f);
    // The sign of y does not matter: either call gives the mirrored pair at -0.5 and 0.5, so one
    // point serves both sides of the boat.
    m->SetTrapezePosBoat({1, -0.5f, 0});
    EXPECT_EQ(m->boatPointNegative.y, -0.5f);
    EXPECT_EQ(m->boatPointPositive.y, 0.5f);
    EXPECT_EQ(m->wireA, nullptr) << "no wires without a trapeze frame";
    // The wires come into being here, since trapeze mode alone has no frame to hang their upper
    // ends on.
    m->SetTrapezeFrame(mast);
    ASSERT_NE(m->wireA, nullptr);
    ASSERT_NE(m->wireB, nullptr);
    ASSERT_NE(m->wireA->visual, nullptr);
    EXPECT_EQ(m->wireA->points[0].frame, mast);
    EXPECT_EQ(m->wireA->points[1].frame, c.boat.get()) << "in the boat, the wires hang to the deck";

    // Out on the negative side (time below 0.5): wire A holds the figure.
    m->TrapezeBracePosYMin = m->yTimeMin + 0.25f * m->travel;
    // With both limits a quarter of the travel inside the ends, yTimeMin and yTimeMax each lie
    // beyond the limit on their side, where a wire is hooked to the figure.
    m->TrapezeBracePosYMax = m->yTimeMax - 0.25f * m->travel;
    m->SetX(m->yTimeMin);
    EXPECT_EQ(m->wireA->points[1].frame, m);
    EXPECT_EQ(m->wireB->points[1].frame, c.boat.get());
    // Going to the other end hands the figure over: wire B takes it, and wire A has to return to
    // the boat rather than stay hooked as well.
    m->SetX(m->yTimeMax);
    EXPECT_EQ(m->wireB->points[1].frame, m);
    EXPECT_EQ(m->wireA->points[1].frame, c.boat.get());

    SSimStep step = {};
    step.dt = 0.02f;
    struct Case {
        float degrees, alphaA, alphaB;
        bool selectedA;
    };
    // A wire fades linearly over 7 degrees of boom angle: at 3.5 degrees wire A has 1 - 3.5 / 7 =
    // 0.5, and at 7 degrees it reaches 0 and loses its visible flag. Negative angles fade wire B
    // in the same way and leave A at 1.
    const Case cases[] = {{3.5f, 0.5f, 1, true}, {7, 0, 1, false}, {-3.5f, 1, 0.5f, true}};
    for (const Case& k : cases) {
        bracket->SetRz(k.degrees * kCrewTestDeg, false);
        m->Update(&step);
        EXPECT_NEAR(m->wireA->visual->alpha, k.alphaA, 1e-5f) << k.degrees;
        EXPECT_NEAR(m->wireB->visual->alpha, k.alphaB, 1e-5f) << k.degrees;
        EXPECT_EQ((m->wireA->flags & kFrameVisible) != 0, k.selectedA) << k.degrees;
    }
    m->SetExtAnimation(kCrewAnimationPlain, 0, 1, 0, 0);
    EXPECT_EQ(m->wireA, nullptr);
    EXPECT_EQ(m->wireB, nullptr);
    // The three are BottomSpine and the two upper legs, which SpineSkeleton hangs on the hips.
    EXPECT_EQ(m->GetChildCount(), 3) << "only the bones are left";
}

TEST_F(SimCrewTest, AGroupRefusesAFigureItCannotUse) {
    CrewBoat c;
    ASSERT_NE(c.Add(SpineSkeleton()), nullptr);
    // Counted after the one good figure, so that the comparisons further down show whether a
    // refused figure left a frame behind in the boat.
    const int32_t children = c.boat->GetChildCount();
    // A figure file needs its hips by name, unlike the mass shares, which count the root whatever
    // it is called.
    EXPECT_EQ(c.Add(SpineSkeleton(), u"Pelvis"), nullptr);
    EXPECT_EQ(c.error, kCrewErrorNoHips);
    // Keys an animation cannot play, written past the animation's own check: the figure would not move.
    for (const auto& [first, second] : {std::pair{1.0, 0.0}, std::pair{0.5, 0.5}}) {
        FigureOptions keys;
        // The pairs are 1 before 0 and 0.5 twice. Both are refused, so key times have to rise
        // strictly; two equal times leave no span to play.
        keys.firstKey = first;
        keys.secondKey = second;
        const StrW path = WriteFigure(c.folder, "keys.mvobj", SpineSkeleton(), keys);
        EXPECT_EQ(c.group->CreateCrewMember(0, GUID{}, path, &c.error), nullptr) << first;
        EXPECT_EQ(c.error, kCrewErrorKeys) << first;
        int32_t code = 0;
        // A constructor cannot answer null as the group does, so a member built directly reports
        // through the code and keeps the reason as text in loadProblem.
        CSimCrewMember lone(nullptr, GUID{}, nullptr, path, &code);
        ASSERT_NE(lone.loadProblem, nullptr);
        EXPECT_NE(std::u16string(lone.loadProblem).find(u"out of order"), std::u16string::npos);
    }
    EXPECT_EQ(c.group->CreateCrewMember(0, GUID{}, c.folder.W("missing.mvobj"), &c.error), nullptr);
    EXPECT_NE(c.error, 0);
    EXPECT_EQ(c.group->members.count, 1);
    EXPECT_EQ(c.boat->GetChildCount(), children);
    // Inserted at the index; removed and deleted by index.
    CSimCrewMember* first = c.group->CreateCrewMember(0, GUID{}, c.folder.W("figure0.mvobj"), &c.error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c.group->members[0], first);
    c.group->RemoveCrewMember(0);
    EXPECT_EQ(c.group->members.count, 1);
    EXPECT_EQ(c.boat->GetChildCount(), children);
}

// Without a mesh manager (a manager without a device, or none) there is nothing to draw a figure's
// mesh visuals with: the figure loads without them.
TEST_F(SimCrewTest, AFigureLoadsWithoutItsVisualsWhereThereIsNothingToDrawThem) {
    FigureOptions drawn;
    drawn.triangle = true;
    FakeManager withoutMeshes;
    for (CSimManager* manager : {static_cast<CSimManager*>(nullptr), static_cast<CSimManager*>(&withoutMeshes)}) {
        // Each manager gets a new boat, declared inside the loop, so the boat is gone before the
        // manager it was given.
        CrewBoat c(manager);
        const StrW path = WriteFigure(c.folder, "drawn.mvobj", SpineSkeleton(), drawn);
        CSimCrewMember* m = c.group->CreateCrewMember(0, GUID{}, path, &c.error);
        ASSERT_NE(m, nullptr) << c.error;
        EXPECT_EQ(m->GetVisualCount(), 0);
        EXPECT_GT(m->travel, 0) << "the bones are there";
    }
}

// Members of one figure file, the second built from the parse its boat's mesh manager kept, each move
// their own bones.
TEST_F(SimCrewTest, MembersOfOneFigureFileHaveTheirOwnBones) {
    // Declared before the boat, as is the manager, so that both outlive the members that were
    // loaded through them.
    CSimMeshManager meshes(nullptr);
    FakeManager manager;
    manager.meshManager = &meshes;
    CrewBoat c(&manager);
    const StrW path = WriteFigure(c.folder, "shared.mvobj", SpineSkeleton());
    // The time is set before the first load, so that both loads find the same file time, one well
    // in the past.
    std::filesystem::last_write_time(c.folder.Path("shared.mvobj"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    CSimCrewMember* a = c.group->CreateCrewMember(0, GUID{}, path, &c.error);
    ASSERT_NE(a, nullptr);
    CSimCrewMember* b = c.group->CreateCrewMember(1, GUID{}, path, &c.error);
    ASSERT_NE(b, nullptr);
    // The first load has to parse the file; the one hit is the second member's.
    EXPECT_EQ(meshes.frameTrees.Hits(), 1);
    for (auto bones : {std::pair{a->head, b->head}, std::pair{a->leftHand, b->leftHand},
                       std::pair{a->rightHand, b->rightHand}}) {
        ASSERT_NE(bones.first, nullptr);
        ASSERT_NE(bones.second, nullptr);
        EXPECT_NE(bones.first, bones.second);
        EXPECT_EQ(ToUtf8(*bones.first->GetName()), ToUtf8(*bones.second->GetName()));
        CSimFrame* root = bones.second;
        // The climb ends at b or where there are no more parents. Ending at b shows that the bone
        // hangs in the second member's own tree and not in the first member's or in the kept
        // parse.
        while (root->GetParent() && root != b)
            root = root->GetParent();
        EXPECT_EQ(root, b);
    }
    // Posing one leaves the other where it was: the leaning spine bone of each.
    b->PoseAt(1);
    // Copied by value, because the pointer would show later changes. BottomSpine leans by 0.30, so
    // its y is 0.15 at time 1 and -0.15 at time 0, enough to tell the two poses apart.
    const SDouble4x4 posed = *b->GetChild(0)->GetMatrix();
    a->PoseAt(0);
    EXPECT_EQ(0, std::memcmp(&posed, b->GetChild(0)->GetMatrix(), sizeof posed));
    EXPECT_NE(0, std::memcmp(&posed, a->GetChild(0)->GetMatrix(), sizeof posed));
}

} // namespace
