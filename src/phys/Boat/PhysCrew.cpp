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
#include <limits>

namespace {

// Units of GroupPos per second and per second squared.
constexpr float kCrewSpeedMax = 1.5f;
constexpr float kCrewAccelerationMax = 10.0f;
// Seconds: the lag of the lateral control.
constexpr float kCrewInputLag = 0.05f;
// Units per second of the user's two controls.
constexpr float kCrewControlRate = 0.5f;
constexpr float kCrewDefaultMass = 80.0f; // kg

// Clearing first makes the new mass replace the earlier one, so DistributeMass can run again
// without the masses adding up.
void CrewPutMass(CSimPhysFrame* part, float mass) {
    part->massRecord.Clear();
    part->massRecord.AddPointMass(mass, {0, 0, 0});
}

bool CrewWithin(float x, float lo, float hi) { return x >= lo && x <= hi; }

} // namespace

CPhysCrewMember::CPhysCrewMember(CPhysCrewMemberGroup* group, float mass, CSimCrewMember* simMember)
    : CSimPhysFrame(simMember, group->Crew->Boat, 0), Group(group), SimMember(simMember) {
    // The body parts come before the mass: SetMass looks them up below this frame, and a bone
    // without a part would get no share.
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
    // A child's whole subtree is searched before the next child is tested: with children A and B,
    // a match deep below B wins over A itself.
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
    // Mass starts at 0, so the constructor's call distributes any mass but 0.
    if (mass == Mass)
        return;
    Mass = mass;
    DistributeMass();
}

// The body part that the bone drives, below and including the start; null when none.
static CSimPhysFrame* CrewPartOf(CSimPhysFrame* start, const CSimFrame* bone) {
    if (start->drivenFrame == bone)
        return start;
    for (int32_t i = 0; i < start->children.count; ++i)
        if (CSimPhysFrame* found = CrewPartOf(start->Child(i), bone))
            return found;
    return nullptr;
}

// Each listed bone's part gets its share of Mass: a share of 0.1 of 80 kg is 8 kg. A bone that has
// no part is skipped and its share is not passed on to the others.
void CPhysCrewMember::DistributeMass() {
    SCrewMassBone bones[kCrewMassBonesMax];
    const int32_t count = CrewMassBones(drivenFrame, bones);
    for (int32_t i = 0; i < count; ++i)
        if (CSimPhysFrame* part = CrewPartOf(this, bones[i].bone))
            CrewPutMass(part, bones[i].share * Mass);
}

void CPhysCrewMember::Start(const SSimStep*) {
    // GroupPos is a multiple of the travel: 0.25 with a travel of 2 m puts the figure at 1/2 m.
    SimMember->SetX(Group->GroupPos * SimMember->travel);
}

void CPhysCrewMember::MoveTo(float x) {
    CSimCrewMemberGroup* simGroup = Group->SimGroup;
    // The flag is raised here but not lowered, and x goes to SetX unclamped either way. While it
    // is up, Update lets the group leave the start range.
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
    // The members must be in the list by now, as the starting position is taken from their ranges.
    CentreGroupPos();
    CSimFrame* boatFrame = crew->Boat ? crew->Boat->drivenFrame : nullptr;
    FwdAftController = PhysCreateControl(boatFrame, kCrewControlRate, &OnFwdAftControl, this, false);
    SideController = PhysCreateControl(boatFrame, kCrewControlRate, &OnSideControl, this, false);
}

CPhysCrewMemberGroup::~CPhysCrewMemberGroup() {
    CrewTrimFree(Trim);
    // Both controllers hold this group as their callback context, so they must not outlive it.
    delete FwdAftController;
    delete SideController;
    Members.Clear();
}

void CPhysCrewMemberGroup::CentreGroupPos() {
    // A lateral position is travel x GroupPos everywhere; the middle of a range is its own multiple.
    for (int32_t i = 0; i < Members.count; ++i) {
        const CSimCrewMember* m = Members[i]->SimMember;
        // With yTimeMax 1.5 and travel 2 the middle lies at 1.5 - 1 = 0.5, which is 0.25 of the
        // travel. A figure without travel gives 0.
        GroupPos = m->travel > 0 ? (m->yTimeMax - m->travel / 2) / m->travel : 0.0f;
    }
}

void CPhysCrewMemberGroup::OnFwdAftControl(void* context, IController*, float change) {
    if (!std::isfinite(change))
        return;
    auto* group = static_cast<CPhysCrewMemberGroup*>(context);
    // The change goes straight to the selected figures, without the lag and the speed limit that
    // Update puts on the lateral control.
    for (int32_t i = group->Members.count - 1; i >= 0; --i) {
        CSimCrewMember* member = group->Members[i]->SimMember;
        if (member->IsSelected())
            member->SetXRel(member->XRel + change);
    }
}

// Changes are just added up here; Update turns the sum into a speed and clears it, so several
// changes within a frame all count.
void CPhysCrewMemberGroup::OnSideControl(void* context, IController*, float change) {
    if (!std::isfinite(change))
        return;
    // Two finite changes may add up past the largest float: the sum stays at it.
    float& input = static_cast<CPhysCrewMemberGroup*>(context)->SideInput;
    input = ClampF(input + change, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
}

float CPhysCrewMemberGroup::ClampPos(float p) const {
    // Both ends start at 0, so the range always includes 0, and without a selected member the
    // result is 0. The travel of the member that last widened the range scales both ends: -1..1
    // with a travel of 2 gives -0.5..0.5.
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
        // Read before CrewTrimUpdate runs, so a change it makes to these flags takes effect here
        // in the next frame.
        TrimActive = Trim->Active && !Trim->Manual;
        CrewTrimUpdate(Trim, step);
    }
    const float dt = step->dt;
    // The cap keeps a long frame from overshooting: 0.01 s gives 0.2, while 0.1 s would give 2 and
    // is held at 0.9.
    const float k = std::min(dt / kCrewInputLag, 0.9f);
    // Weighted, not stepped by the difference, which two inputs of opposite sign could overflow.
    constexpr float kMax = std::numeric_limits<float>::max();
    SideInputLag = ClampF((1 - k) * SideInputLag + k * SideInput, -kMax, kMax);
    SideInput = 0;
    // No time passes: the speed would divide by it.
    if (!(dt > 0))
        return;
    // The input is a movement per frame, so dividing by dt makes it a speed: 0.005 in 0.01 s is
    // 0.5 units per second, inside the limit of 1.5.
    const float v = ClampF(SideInputLag / dt, -kCrewSpeedMax, kCrewSpeedMax);
    // From rest towards 0.5 with dt 0.01 the wanted acceleration of 50 is cut to 10, so the speed
    // grows by 0.1 per frame and needs five frames.
    const float a = ClampF((v - LateralSpeed) / dt, -kCrewAccelerationMax, kCrewAccelerationMax);
    LateralSpeed += a * dt;

    bool driven = false;
    for (int32_t i = 0; i < SimGroup->members.count; ++i)
        driven = driven || SimGroup->members[i]->animationDriven;
    // Busy still holds the previous frame's result here: while figures were being moved by the
    // trapeze branch below, the user's movement waits. One animation-driven member also holds back
    // the whole group.
    if (std::fabs(LateralSpeed) > 0.001f && !Busy && !driven) {
        const float p = ClampPos(GroupPos + LateralSpeed * dt);
        for (int32_t i = Members.count - 1; i >= 0; --i) {
            CSimCrewMember* m = Members[i]->SimMember;
            // A figure without travel has no lateral position to go to: it and the group stay put.
            if (!m->IsSelected() || !(m->travel > 0))
                continue;
            float x = m->travel * p;
            // Without the trapeze flag the figures stop at their start range, and GroupPos takes p
            // just when a figure's x fits. With a range of -0.8..0.8, travel 2 and p 0.5, x = 1
            // becomes 0.8 and GroupPos stays, so it does not run ahead of the figure.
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

    // Outside the start range the figures do not jump to the group's position; Busy stays up for
    // the next frame as long as one is still on its way.
    if (!TrimActive && SimGroup->trapezeFlag && SimGroup->members.count > 1) {
        for (int32_t i = Members.count - 1; i >= 0; --i) {
            CSimCrewMember* m = Members[i]->SimMember;
            if (!m->IsSelected())
                continue;
            const float x = GroupPos * m->travel;
            if (CrewWithin(x, m->TrapezeStartPosYMin, m->TrapezeStartPosYMax) || x == m->X)
                continue;
            const float d = std::fabs(x - m->X);
            // Within a millimetre the figure is given x itself instead of another fraction of the
            // distance.
            if (d <= 0.001f) {
                m->SetX(x);
            } else {
                const float s = m->X > m->yTimeMax - m->travel / 2 ? 1.0f : -1.0f;
                m->SetX(m->X + s * d * dt * 4);
            }
            Busy = true;
        }
    }
    // With the trim active GroupPos follows the figures instead of leading them, so the user's
    // control later resumes from where they are. The selected figure farthest from 0 decides: X
    // 0.9 with travel 1.5 gives 0.6.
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
    // Boat is already set at this point, which the groups rely on: they take their controllers'
    // frame and their members' parent from it.
    for (int32_t i = 0; i < simCrew->groups.count; ++i)
        Groups.Append(new CPhysCrewMemberGroup(this, simCrew->groups[i]));
}
