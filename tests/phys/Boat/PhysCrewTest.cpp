// The crew's physics: the figure's mass over its bones, the groups' lateral speed and acceleration,
// and what stops a group.
#include "phys/Boat/PhysCrew.h"

#include "SimObj/Parts/CrewFixture.h"
#include "support/ReferenceBoat.h"
#include "support/StartedLibrary.h"

#include "Sim/Phys/SimControllers.h"
#include "SimObj/Parts/SimCrew.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace crewtest;

class PhysCrewTest : public StartedLibrary {};

// The reference boat with one group of figures of the given skeletons.
struct CrewedBoat {
    explicit CrewedBoat(const std::vector<std::vector<Bone>>& figures)
        : boat(refboat::Options{false, false, {0, 0, 0}, [&](CSimBoat* sim) {
              CSimCrewMemberGroup* group = sim->crew->CreateGroup();
              for (size_t i = 0; i < figures.size(); ++i) {
                  const StrW path = WriteFigure(folder, "f" + std::to_string(i) + ".mvobj", figures[i]);
                  int32_t error = -1;
                  ASSERT_NE(group->CreateCrewMember(int32_t(i), GUID{}, path, &error), nullptr) << error;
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
    EXPECT_FLOAT_EQ(head->massRecord.GetPointMass(0)->mass, 0.12f * 80);
    EXPECT_EQ(CPhysCrewMember::FindBodyPart(spine, u"LeftHandT"), nullptr) << "exact names only";
    EXPECT_FLOAT_EQ(spine->massRecord.GetPointMass(0)->mass, 0.14f * 80);
    EXPECT_FLOAT_EQ(shoulder->massRecord.GetPointMass(0)->mass, 0.16f * 80);
    EXPECT_EQ(CPhysCrewMember::FindBodyPart(shoulder, u"Hair")->massRecord.GetPointMassCount(), 0);
    spine->SetMass(70.0f);
    EXPECT_FLOAT_EQ(head->massRecord.GetPointMass(0)->mass, 0.12f * 70);
    head->massRecord.SetPointMass(0, 1.0f);
    spine->SetMass(70.0f);
    EXPECT_EQ(head->massRecord.GetPointMass(0)->mass, 1.0f) << "the same mass is not spread again";
}

TEST_F(PhysCrewTest, AMissingBoneIsLeftOut) {
    std::vector<Bone> bones = SpineSkeleton();
    bones[3].name = u"Collar"; // no Neck: the head is searched from a part that is not there
    CrewedBoat c({bones});
    CPhysCrewMember* m = c.group->Members[0];
    EXPECT_EQ(CPhysCrewMember::FindBodyPart(m, u"Head")->massRecord.GetPointMassCount(), 0);
    m->UpdateMass();
    EXPECT_NEAR(m->subtreeMass, (1.02f - 0.03f - 0.12f) * 80, 1e-3f);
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
