// The crew's physics: the figure's mass over its bones, the groups' lateral speed and acceleration,
// and what stops a group.
#include "phys/Boat/PhysCrew.h"

#include "SimObj/Parts/CrewFixture.h"
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include "Sim/Phys/SimControllers.h"
#include "SimObj/Parts/SimCrew.h"
#include "foundation/maths/Vectors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace crewtest;

class PhysCrewTest : public StartedLibrary {};

// The reference boat with one group of figures of the given skeletons.
struct CrewedBoat {
    // A member named (as a design names its figure) has its animation set again, as the boat file does.
    explicit CrewedBoat(const std::vector<std::vector<Bone>>& figures, const char16_t* memberName = nullptr)
        : boat(refboat::Options{false, false, {0, 0, 0}, [&](CSimBoat* sim) {
              CSimCrewMemberGroup* group = sim->crew->CreateGroup();
              for (size_t i = 0; i < figures.size(); ++i) {
                  const StrW path = WriteFigure(folder, "f" + std::to_string(i) + ".mvobj", figures[i]);
                  int32_t error = -1;
                  CSimCrewMember* member = group->CreateCrewMember(int32_t(i), GUID{}, path, &error);
                  ASSERT_NE(member, nullptr) << error;
                  if (memberName) {
                      const StrW name(memberName);
                      member->SetName(&name);
                      member->SetExtAnimation(kCrewAnimationPlain, 0, 1, 0, 0);
                  }
              }
          }}) {
        group = boat.phys->Crew->Groups[0];
        step.dt = 0.01f;
        step.dtInverse = 100;
    }
    TempFolder folder;
    refboat::ReferenceBoat boat;
    CPhysCrewMemberGroup* group;
    SSimStep step = {};
};

TEST_F(PhysCrewTest, EachBoneCarriesItsShareAndAnUnchangedMassChangesNothing) {
    CrewedBoat c({SpineSkeleton(), ShoulderSkeleton()});
    ASSERT_EQ(c.group->Members.count, 2);
    CPhysCrewMember* spine = c.group->Members[0];
    CPhysCrewMember* shoulder = c.group->Members[1];
    EXPECT_EQ(spine->Mass, 80.0f);
    CSimPhysFrame* head = CPhysCrewMember::FindBodyPart(spine, u"Head");
    ASSERT_NE(head, nullptr);
    // The first layout's fractions add up to 1.02: each is scaled so that the figure weighs its mass.
    EXPECT_FLOAT_EQ(head->massRecord.GetPointMass(0)->mass, 0.12f / 1.02f * 80);
    EXPECT_EQ(CPhysCrewMember::FindBodyPart(spine, u"LeftHandT"), nullptr) << "exact names only";
    EXPECT_FLOAT_EQ(spine->massRecord.GetPointMass(0)->mass, 0.14f / 1.02f * 80);
    EXPECT_FLOAT_EQ(shoulder->massRecord.GetPointMass(0)->mass, 0.16f * 80);
    EXPECT_EQ(CPhysCrewMember::FindBodyPart(shoulder, u"Hair")->massRecord.GetPointMassCount(), 0);
    spine->SetMass(70.0f);
    EXPECT_FLOAT_EQ(head->massRecord.GetPointMass(0)->mass, 0.12f / 1.02f * 70);
    head->massRecord.SetPointMass(0, 1.0f);
    spine->SetMass(70.0f);
    EXPECT_EQ(head->massRecord.GetPointMass(0)->mass, 1.0f) << "the same mass is not spread again";
}

// Whichever bones its figure has and whatever it is called, a member weighs its whole mass, and its
// range is the travel of the centre that mass makes.
TEST_F(PhysCrewTest, EveryMemberWeighsItsWholeMassAndItsRangeIsItsCentresTravel) {
    std::vector<Bone> noNeck = SpineSkeleton();
    noNeck[3].name = u"Collar"; // the head is searched from the neck: both are left out
    struct Case {
        const char* what;
        std::vector<Bone> bones;
        const char16_t* name;
    };
    const Case cases[] = {{"first layout", SpineSkeleton(), nullptr},
                          {"first layout, named", SpineSkeleton(), u"Helmsman"},
                          {"second layout, named", ShoulderSkeleton(), u"Bowman"},
                          {"no neck", noNeck, nullptr}};
    for (const Case& k : cases) {
        CrewedBoat c({k.bones}, k.name);
        CPhysCrewMember* m = c.group->Members[0];
        CSimCrewMember* figure = m->SimMember;
        ASSERT_GT(figure->travel, 0.05f) << k.what;
        for (float mass : {40.0f, 120.0f}) {
            m->SetMass(mass);
            m->UpdateMass();
            EXPECT_NEAR(m->subtreeMass, mass, 1e-3f) << k.what;
        }
        for (const auto& [time, end] : {std::pair{0.0, figure->yTimeMin}, std::pair{1.0, figure->yTimeMax}}) {
            figure->PoseAt(time);
            m->UpdateMass();
            SFloat3 centre;
            VecTransform_f3_d4x4(m->subtreeCentre, *figure->GetEffectiveMatrix(), centre);
            EXPECT_NEAR(centre.y, end, 1e-5f) << k.what << " at " << time;
        }
    }
    CrewedBoat c({noNeck});
    EXPECT_EQ(CPhysCrewMember::FindBodyPart(c.group->Members[0], u"Head")->massRecord.GetPointMassCount(), 0);
}

// Two changes that are each finite but add up past the largest float leave the group movable.
TEST_F(PhysCrewTest, HugeChangesInOneFrameStillMoveTheGroup) {
    CrewedBoat c({SpineSkeleton()});
    CPhysCrewMemberGroup* g = c.group;
    const float start = g->GroupPos;
    for (float change : {3e38f, -3e38f}) {
        CPhysCrewMemberGroup::OnSideControl(g, g->SideController, change);
        CPhysCrewMemberGroup::OnSideControl(g, g->SideController, change);
        g->Update(&c.step);
        EXPECT_TRUE(std::isfinite(g->SideInputLag)) << change;
        EXPECT_TRUE(std::isfinite(g->LateralSpeed)) << change;
    }
    // So big a push lasts: the lag lets it go by a fifth a step here.
    for (int i = 0; i < 600; ++i)
        g->Update(&c.step);
    const float rested = g->GroupPos;
    for (int i = 0; i < 30; ++i) {
        CPhysCrewMemberGroup::OnSideControl(g, g->SideController, 0.01f);
        g->Update(&c.step);
    }
    EXPECT_TRUE(std::isfinite(g->GroupPos));
    EXPECT_GT(g->GroupPos, rested + 0.05f) << start;
}

TEST_F(PhysCrewTest, AGroupHeldFullOnReachesItsTopSpeedAtItsAcceleration) {
    CrewedBoat c({SpineSkeleton()});
    CPhysCrewMemberGroup* g = c.group;
    CSimCrewMember* m = g->Members[0]->SimMember;
    // A wide range so that the group does not reach its end.
    m->yTimeMin = -50;
    m->yTimeMax = 50;
    m->TrapezeStartPosYMin = -50;
    m->TrapezeStartPosYMax = 50;
    m->travel = 1;
    float t = 0;
    while (t < 0.15f - 1e-4f) {
        CPhysCrewMemberGroup::OnSideControl(g, g->SideController, 1.0f);
        g->Update(&c.step);
        t += c.step.dt;
        if (t < 0.145f) {
            EXPECT_NEAR(g->LateralSpeed, 10 * t, 1e-4f) << t;
        }
    }
    EXPECT_NEAR(g->LateralSpeed, 1.5f, 1e-4f);
    CPhysCrewMemberGroup::OnSideControl(g, g->SideController, 1.0f);
    g->Update(&c.step);
    EXPECT_NEAR(g->LateralSpeed, 1.5f, 1e-5f) << "held at the top speed";
    EXPECT_NEAR(m->X, g->GroupPos * m->travel, 1e-5f);
    // Released: once the lagged control lets go, back at no more than the same rate, down to rest.
    for (int i = 0; i < 60; ++i) {
        const float before = g->LateralSpeed;
        g->Update(&c.step);
        EXPECT_LE(g->LateralSpeed, before + 1e-6f) << i;
        EXPECT_GE(g->LateralSpeed, before - 10 * c.step.dt - 1e-5f) << i;
    }
    EXPECT_LT(std::fabs(g->LateralSpeed), 0.01f);
}

TEST_F(PhysCrewTest, WhatKeepsAGroupWhereItIs) {
    CrewedBoat c({SpineSkeleton(), SpineSkeleton()});
    CPhysCrewMemberGroup* g = c.group;
    CSimCrewMember* a = g->Members[0]->SimMember;
    CSimCrewMember* b = g->Members[1]->SimMember;
    // The group starts at the centre of its range.
    EXPECT_NEAR(g->GroupPos * a->travel, (a->yTimeMin + a->yTimeMax) / 2, 1e-5f);
    const float start = g->GroupPos;
    const auto push = [&](float dt) {
        c.step.dt = dt;
        c.step.dtInverse = dt > 0 ? 1 / dt : 0;
        for (int i = 0; i < 10; ++i) {
            CPhysCrewMemberGroup::OnSideControl(g, g->SideController, 0.02f);
            g->Update(&c.step);
        }
    };
    push(0);
    EXPECT_EQ(g->GroupPos, start) << "no time passes";
    EXPECT_TRUE(std::isfinite(g->LateralSpeed));
    a->SetVisible(false);
    b->SetVisible(false);
    push(0.01f);
    EXPECT_EQ(g->GroupPos, start) << "no figure selected";
    a->SetVisible(true);
    b->SetVisible(true);
    b->animationDriven = true;
    push(0.01f);
    EXPECT_EQ(g->GroupPos, start) << "a figure plays its animation";
    b->animationDriven = false;
    a->travel = b->travel = 0;
    push(0.01f);
    EXPECT_EQ(g->GroupPos, start) << "no travel";
}

TEST_F(PhysCrewTest, StartPlacesEveryFigureAtTheGroupsPosition) {
    CrewedBoat c({SpineSkeleton()});
    CSimCrewMember* m = c.group->Members[0]->SimMember;
    c.group->GroupPos = 0.25f;
    c.group->Members[0]->Start(&c.step);
    EXPECT_NEAR(m->X, std::fmin(std::fmax(0.25f * m->travel, m->yTimeMin), m->yTimeMax), 1e-6f);
}

} // namespace
