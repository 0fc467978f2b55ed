// The crew's masses over the bones and the groups' lateral movement.
#include "phys/Boat/PhysCrew.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysBoatTrim.h"
#include "phys/Boat/PhysControls.h"

#include "SimObj/Parts/SimCrew.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cmath>

namespace {

// Units of GroupPos per second and per second squared.
constexpr float kCrewSpeedMax = 1.5f;
constexpr float kCrewAccelerationMax = 10.0f;
// Seconds: the lag of the lateral control.
constexpr float kCrewInputLag = 0.05f;
// Units per second of the user's two controls.
constexpr float kCrewControlRate = 0.5f;
constexpr float kCrewDefaultMass = 80.0f; // kg

struct SCrewChainLink {
    const char16_t* name;
    int32_t from; // index of the part it is searched from; -1 the root
};

// The first skeleton layout: the parts in the order they are set, each searched from an earlier one.
constexpr SCrewChainLink kCrewSpineChain[] = {
    {u"BottomSpine", -1},  {u"TopSpine", 0},       {u"Neck", 1},           {u"Head", 2},
    {u"RightShoulder", 1}, {u"RightUpperArm", 4},  {u"RightLowerArm", 5},  {u"RightHand", 6},
    {u"RightUpperLeg", -1}, {u"RightLowerLeg", 8}, {u"RightFoot", 9},      {u"LeftShoulder", 1},
    {u"LeftUpperArm", 11}, {u"LeftLowerArm", 12},  {u"LeftHand", 13},      {u"LeftUpperLeg", -1},
    {u"LeftLowerLeg", 15}, {u"LeftFoot", 16},
};
static_assert(sizeof(kCrewSpineChain) / sizeof(kCrewSpineChain[0]) == 18, "18 parts below the root");

struct SCrewChainMass {
    const char16_t* name;
    int32_t from;
    float fraction; // < 0: looked up, no mass
};

// The second layout, with its own fractions (they add up to 1.0 with the root's 0.16).
constexpr float kCrewRootFraction2 = 0.16f;
constexpr SCrewChainMass kCrewShoulderChain[] = {
    {u"Shoulders", -1, 0.22f},   {u"Neck", 0, 0.02f},         {u"Head", 1, 0.12f},
    {u"Hair", 2, -1},            {u"LeftBicep", 0, 0.03f},    {u"RightBicep", 0, 0.03f},
    {u"LeftSleeve", 4, -1},      {u"RightSleeve", 5, -1},     {u"LeftForearm", 4, 0.02f},
    {u"RightForearm", 5, 0.02f}, {u"LeftHand", 8, 0.005f},    {u"RightHand", 9, 0.005f},
    {u"LeftThigh", -1, 0.10f},   {u"RightThigh", -1, 0.10f},  {u"LeftPantalon", 12, -1},
    {u"RightPantalon", 13, -1},  {u"LeftShin", 12, 0.06f},    {u"RightShin", 13, 0.06f},
    {u"LeftFoot", 16, 0.025f},   {u"RightFoot", 17, 0.025f},
};
static_assert(sizeof(kCrewShoulderChain) / sizeof(kCrewShoulderChain[0]) == 20, "20 parts below the root");

void CrewPutMass(CSimPhysFrame* part, float mass) {
    part->massRecord.Clear();
    part->massRecord.AddPointMass(mass, {0, 0, 0});
}

bool CrewWithin(float x, float lo, float hi) { return x >= lo && x <= hi; }

} // namespace

CPhysCrewMember::CPhysCrewMember(CPhysCrewMemberGroup* group, float mass, CSimCrewMember* simMember)
    : CSimPhysFrame(simMember, group->Crew->Boat, 0), Group(group), SimMember(simMember) {
    BuildBodyParts();
    SetMass(mass);
}

void CPhysCrewMember::BuildBodyParts() { BuildBodyPartsBelow(this); }

void CPhysCrewMember::BuildBodyPartsBelow(CSimPhysFrame* part) {
    CSimFrame* bone = part->drivenFrame;
    for (int32_t i = 0; i < bone->GetChildCount(); ++i)
        BuildBodyPartsBelow(new CSimPhysFrame(bone->GetChild(i), part, 0));
}

CSimPhysFrame* CPhysCrewMember::FindBodyPart(CSimPhysFrame* start, const char16_t* name) {
    if (!start)
        return nullptr;
    for (int32_t i = start->children.count - 1; i >= 0; --i) {
        CSimPhysFrame* child = start->Child(i);
        if (child->drivenFrame->GetName()->EqualsChars(name))
            return child;
        if (CSimPhysFrame* found = FindBodyPart(child, name))
            return found;
    }
    return nullptr;
}

void CPhysCrewMember::SetMass(float mass) {
    if (mass == Mass)
        return;
    Mass = mass;
    DistributeMass();
}

void CPhysCrewMember::DistributeMass() {
    // A bone missing from the chain leaves its part (and those searched from it) out.
    if (FindBodyPart(this, u"BottomSpine")) {
        float fraction;
        SFloat3 centre;
        CrewBoneGetMassFraction(drivenFrame, &fraction, &centre);
        CrewPutMass(this, fraction * Mass);
        CSimPhysFrame* parts[18] = {};
        for (int32_t i = 0; i < 18; ++i) {
            const SCrewChainLink& link = kCrewSpineChain[i];
            parts[i] = FindBodyPart(link.from < 0 ? this : parts[link.from], link.name);
            if (!parts[i])
                continue;
            CrewBoneGetMassFraction(parts[i]->drivenFrame, &fraction, &centre);
            CrewPutMass(parts[i], fraction * Mass);
        }
        return;
    }
    CrewPutMass(this, kCrewRootFraction2 * Mass);
    CSimPhysFrame* parts[20] = {};
    for (int32_t i = 0; i < 20; ++i) {
        const SCrewChainMass& link = kCrewShoulderChain[i];
        parts[i] = FindBodyPart(link.from < 0 ? this : parts[link.from], link.name);
        if (parts[i] && link.fraction >= 0)
            CrewPutMass(parts[i], link.fraction * Mass);
    }
}

void CPhysCrewMember::Start(const SSimStep*) {
    SimMember->SetX(Group->GroupPos * SimMember->travel);
}

void CPhysCrewMember::MoveTo(float x) {
    CSimCrewMemberGroup* simGroup = Group->SimGroup;
    if (simGroup->HasSelectedTrapezeMember() &&
        !CrewWithin(x, SimMember->TrapezeStartPosYMin, SimMember->TrapezeStartPosYMax))
        simGroup->trapezeFlag = true;
    SimMember->SetX(x);
}

CPhysCrewMemberGroup::CPhysCrewMemberGroup(CPhysCrew* crew, CSimCrewMemberGroup* simGroup)
    : Crew(crew), SimGroup(simGroup) {
    for (int32_t i = 0; i < simGroup->members.count; ++i) {
        CSimCrewMember* member = simGroup->members[i];
        Members.Append(new CPhysCrewMember(this, kCrewDefaultMass, member));
        MaxTravel = std::max(MaxTravel, member->travel);
    }
    CentreGroupPos();
    CSimFrame* boatFrame = crew->Boat ? crew->Boat->drivenFrame : nullptr;
    FwdAftController = PhysCreateControl(boatFrame, kCrewControlRate, &OnFwdAftControl, this, false);
    SideController = PhysCreateControl(boatFrame, kCrewControlRate, &OnSideControl, this, false);
}

CPhysCrewMemberGroup::~CPhysCrewMemberGroup() {
    CrewTrimFree(Trim);
    delete FwdAftController;
    delete SideController;
    Members.Clear();
}

void CPhysCrewMemberGroup::CentreGroupPos() {
    // A lateral position is travel x GroupPos everywhere; the middle of a range is its own multiple.
    for (int32_t i = 0; i < Members.count; ++i) {
        const CSimCrewMember* m = Members[i]->SimMember;
        GroupPos = m->travel > 0 ? (m->yTimeMax - m->travel / 2) / m->travel : 0.0f;
    }
}

void CPhysCrewMemberGroup::OnFwdAftControl(void* context, IController*, float change) {
    if (!std::isfinite(change))
        return;
    auto* group = static_cast<CPhysCrewMemberGroup*>(context);
    for (int32_t i = group->Members.count - 1; i >= 0; --i) {
        CSimCrewMember* member = group->Members[i]->SimMember;
        if (member->IsSelected())
            member->SetXRel(member->XRel + change);
    }
}

void CPhysCrewMemberGroup::OnSideControl(void* context, IController*, float change) {
    if (std::isfinite(change))
        static_cast<CPhysCrewMemberGroup*>(context)->SideInput += change;
}

float CPhysCrewMemberGroup::ClampPos(float p) const {
    float hi = 0, lo = 0, t = 1.0f;
    for (int32_t i = Members.count - 1; i >= 0; --i) {
        const CSimCrewMember* m = Members[i]->SimMember;
        if (!m->IsSelected())
            continue;
        if (m->yTimeMax > hi) {
            hi = m->yTimeMax;
            t = m->travel;
        }
        if (m->yTimeMin < lo) {
            lo = m->yTimeMin;
            t = m->travel;
        }
    }
    if (!(t > 0))
        t = 1.0f;
    return ClampF(p, lo / t, hi / t);
}

void CPhysCrewMemberGroup::Update(const SSimStep* step) {
    if (Trim) {
        TrimActive = Trim->Active && !Trim->Manual;
        CrewTrimUpdate(Trim, step);
    }
    const float dt = step->dt;
    const float k = std::min(dt / kCrewInputLag, 0.9f);
    SideInputLag += k * (SideInput - SideInputLag);
    SideInput = 0;
    // No time passes: the speed would divide by it.
    if (!(dt > 0))
        return;
    const float v = ClampF(SideInputLag / dt, -kCrewSpeedMax, kCrewSpeedMax);
    const float a = ClampF((v - LateralSpeed) / dt, -kCrewAccelerationMax, kCrewAccelerationMax);
    LateralSpeed += a * dt;

    bool driven = false;
    for (int32_t i = 0; i < SimGroup->members.count; ++i)
        driven = driven || SimGroup->members[i]->animationDriven;
    if (std::fabs(LateralSpeed) > 0.001f && !Busy && !driven) {
        const float p = ClampPos(GroupPos + LateralSpeed * dt);
        for (int32_t i = Members.count - 1; i >= 0; --i) {
            CSimCrewMember* m = Members[i]->SimMember;
            // A figure without travel has no lateral position to go to: it and the group stay put.
            if (!m->IsSelected() || !(m->travel > 0))
                continue;
            float x = m->travel * p;
            if (!SimGroup->trapezeFlag) {
                if (CrewWithin(x, m->TrapezeStartPosYMin, m->TrapezeStartPosYMax))
                    GroupPos = p;
                x = ClampF(x, m->TrapezeStartPosYMin, m->TrapezeStartPosYMax);
            } else {
                GroupPos = p;
            }
            m->SetX(x);
        }
    }
    Busy = false;

    if (!TrimActive && SimGroup->trapezeFlag && SimGroup->members.count > 1) {
        for (int32_t i = Members.count - 1; i >= 0; --i) {
            CSimCrewMember* m = Members[i]->SimMember;
            if (!m->IsSelected())
                continue;
            const float x = GroupPos * m->travel;
            if (CrewWithin(x, m->TrapezeStartPosYMin, m->TrapezeStartPosYMax) || x == m->X)
                continue;
            const float d = std::fabs(x - m->X);
            if (d <= 0.001f) {
                m->SetX(x);
            } else {
                const float s = m->X > m->yTimeMax - m->travel / 2 ? 1.0f : -1.0f;
                m->SetX(m->X + s * d * dt * 4);
            }
            Busy = true;
        }
    }
    if (TrimActive) {
        const CSimCrewMember* widest = nullptr;
        for (int32_t i = Members.count - 1; i >= 0; --i) {
            const CSimCrewMember* m = Members[i]->SimMember;
            if (m->IsSelected() && (!widest || std::fabs(m->X) > std::fabs(widest->X)))
                widest = m;
        }
        if (widest && widest->travel > 0)
            GroupPos = widest->X / widest->travel;
    }
}

CPhysCrew::CPhysCrew(CPhysBoat* boat, CSimCrew* simCrew) : Boat(boat), SimCrew(simCrew) {
    Groups.ownsItems = true;
    for (int32_t i = 0; i < simCrew->groups.count; ++i)
        Groups.Append(new CPhysCrewMemberGroup(this, simCrew->groups[i]));
}
