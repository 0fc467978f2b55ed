// The crew's physics: each figure's mass spread over the bones of its skeleton, so that the boat's
// centre of gravity follows the pose, and the groups' lateral movement under the user's control with
// a limited speed and acceleration.
#pragma once

#include "Sim/Phys/SimPhysFrame.h"

#include "foundation/containers/PtrList.h"
#include "foundation/core/Object.h"

class CController;
class IController;
class CControllerRel;
class CPhysBoat;
class CPhysCrew;
class CPhysCrewMemberGroup;
class CSimCrew;
class CSimCrewMember;
class CSimCrewMemberGroup;

class CPhysCrewMember : public CSimPhysFrame {
public:
    CPhysCrewMember(CPhysCrewMemberGroup* group, float mass, CSimCrewMember* simMember);
    ~CPhysCrewMember() override = default;

    void Start(const SSimStep* step) override;

    // A plain physics frame per bone, arranged like the skeleton.
    void BuildBodyParts();
    // The first body part below start (children last to first, each before its own children) whose
    // bone's name equals the name exactly; null when none.
    static CSimPhysFrame* FindBodyPart(CSimPhysFrame* start, const char16_t* name);
    // Spreads the mass over the bones when it differs from the stored one.
    void SetMass(float mass);
    // Sets the group's trapeze flag when a selected trapeze member goes out past its start range.
    void MoveTo(float x);

    float ActivityFactor = 1.0f;
    CPhysCrewMemberGroup* Group;
    CSimCrewMember* SimMember;
    float Mass = 0; // kg

private:
    void DistributeMass();
    void BuildBodyPartsBelow(CSimPhysFrame* part);
};

class CPhysCrewMemberGroup : public CObject {
public:
    CPhysCrewMemberGroup(CPhysCrew* crew, CSimCrewMemberGroup* simGroup);
    ~CPhysCrewMemberGroup() override;

    static void OnFwdAftControl(void* context, IController* controller, float change);
    static void OnSideControl(void* context, IController* controller, float change);
    // p within the selected members' range, in units of the travel.
    float ClampPos(float p) const;
    // Once per frame.
    void Update(const SSimStep* step);
    // The group's position at the centre of the range of its members (the last one decides).
    void CentreGroupPos();

    // The crew balance's record, owned; the boat physics makes it.
    struct SCrewTrim* Trim = nullptr;
    bool TrimActive = false;
    CPhysCrew* Crew;
    CSimCrewMemberGroup* SimGroup;
    CControllerRel* FwdAftController = nullptr; // owned; null without a controller manager
    CControllerRel* SideController = nullptr;   // owned
    CPtrList<CPhysCrewMember> Members;          // not owning: children of the boat physics
    bool Busy = false;
    float GroupPos = 0;    // the members' lateral position as a multiple of each one's travel
    float MaxTravel = 0;   // m
    float SideInput = 0;
    float SideInputLag = 0;
    float LateralSpeed = 0; // GroupPos units per second
};

class CPhysCrew : public CObject {
public:
    CPhysCrew(CPhysBoat* boat, CSimCrew* simCrew);
    ~CPhysCrew() override = default;

    CPhysBoat* Boat;
    CSimCrew* SimCrew;
    CPtrList<CPhysCrewMemberGroup> Groups; // owning
};
