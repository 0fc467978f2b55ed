// The crew of a simulated boat: animated figures whose lateral position picks a moment of their
// animation, held in groups, with trapeze wires for the figures that hike out on them; and the
// cylinders that push boat parts.
#pragma once

#include "SimObj/Parts/SimHull.h"

#include "foundation/containers/PtrList.h"
#include "foundation/text/StrW.h"

class CSimBoat;
class CSimCrew;
class CSimCrewMember;
class CSimCrewMemberGroup;
class CSimRope;

// Animation types.
inline constexpr int32_t kCrewAnimationPlain = 0, kCrewAnimationHeel = 1, kCrewAnimationTrapeze = 2;
// The loader's answer for a figure whose root frame is not "Hips": invalid data (the file is a
// frame tree, but not a figure).
inline constexpr int32_t kCrewErrorNoHips = 0xd;

// The fraction of a member's mass that the bone carries (exact name; 0 for other frames) and its own
// centre of gravity (always the bone's origin). The known bones' fractions add up to 1.02.
void CrewBoneGetMassFraction(CSimFrame* bone, float* fraction, SFloat3* centre);
// Depth first, children last to first, each child before its own children; the first frame whose name
// begins with the name. Null when none.
CSimFrame* CrewFindBone(CSimFrame* frame, const char16_t* name);
// The mass fraction of the frame's subtree and its centre of gravity in the frame's coordinates.
void CrewCalcMassAndCG(CSimFrame* frame, float* mass, SFloat3* centre);
// Poses the frame and its subtree at the animation time.
void CrewSetAnimationTime(CSimFrame* frame, double time);

using SimCrewChangeCallback = void (*)(void* user, CSimCrewMember* member);

class CSimCrewMember : public CSimFrame {
public:
    // Reads the figure; *error is the loader's code, or kCrewErrorNoHips.
    CSimCrewMember(CSimManager* manager, const GUID& guid, CSimCrewMemberGroup* group, const StrW& fileName,
                   int32_t* error);
    ~CSimCrewMember() override;

    void StepUpdate(const SSimStep* step) override;
    void ApplyTranslation(SDouble4x4& m) override;

    void SetX(float x);
    void SetXRel(float value);
    void SetXRel0(float value);
    void SetXDelta(float value);
    void SetExtAnimation(int32_t type, float timeMin, float timeMax, float startMin, float startMax);
    void SetTrapezeFrame(CSimFrame* frame);
    void SetTrapezePosBoat(const SFloat3& value);
    void SetTrapezePosCrewMember(const SFloat3& value);
    void SetTrapezePosFrame(const SFloat3& value);
    void SetTrapezeFaceCount(int32_t value);
    void SetTrapezeRadius(float value);
    void SetTrapezeTexture(const StrW& value);
    void SetTrapezeTextureRepeat(float value);
    void RebuildTrapeze();
    void UpdateTrapeze();
    // Lateral positions of the centre of gravity at the two times, then posed at 0.5.
    void CalcAnimationRange(float timeMin, float timeMax);
    void PoseAt(double time);
    bool IsSelected() const;

    CSimCrewMemberGroup* group;
    float ExtAnimationTimeMax = 1.0f;
    float ExtAnimationTimeMin = 1.0f;
    int32_t ExtAnimationType = kCrewAnimationPlain;
    StrW FileName;
    CSimFrame* leftHand = nullptr;  // bones; null when the figure lacks them
    CSimFrame* rightHand = nullptr;
    CSimFrame* head = nullptr;
    bool animationDriven = false;   // the heel moves the figure; SetX does nothing meanwhile
    float TrapezeBracePosYMax = 0, TrapezeBracePosYMin = 0;
    int32_t TrapezeFaceCount = 5;
    CSimFrame* TrapezeFrame = nullptr; // not owned
    SFloat3 TrapezePosBoat = {0, 0, 0};
    SFloat3 boatPointNegative = {0, 0, 0}; // y <= 0
    SFloat3 boatPointPositive = {0, 0, 0}; // y >= 0
    SFloat3 TrapezePosCrewMember = {0, 0, 0};
    SFloat3 TrapezePosFrame = {0, 0, 0};
    float TrapezeRadius = 0.006f;
    CSimRope* wireA = nullptr; // negative-y side; child
    CSimRope* wireB = nullptr; // positive-y side; child
    StrW TrapezeTexture;
    float TrapezeTextureRepeat = 1.0f;
    float XDelta = 0;              // m fore and aft
    float XRel = 0, XRel0 = 0;     // 0..1
    float X = 0;                   // m: lateral position of the centre of gravity
    float travel = 0;              // m: yTimeMax - yTimeMin, at least 0
    float yTimeMax = -1e32f;
    float TrapezeStartPosYMax = -1e32f;
    float yTimeMin = 1e32f;
    float TrapezeStartPosYMin = 1e32f;
    double animationTime = 0;      // the time the figure is posed at

private:
    CSimBoat* Boat() const;
    CSimRope* MakeWire(const SFloat3& framePoint, const SFloat3& boatPoint);
    void DeleteWires();
    void MarkJoysticksIfHelmsman();
};

class CSimCrewMemberGroup : public CObject {
public:
    explicit CSimCrewMemberGroup(CSimCrew* crew) : crew(crew) {}

    // Null on an error (the group is unchanged); else inserted at the index and attached to the boat.
    CSimCrewMember* CreateCrewMember(int32_t index, const GUID& guid, const StrW& fileName, int32_t* error);
    void RemoveCrewMember(int32_t index);
    bool HasSelectedTrapezeMember() const;

    CSimCrew* crew;
    CPtrList<CSimCrewMember> members; // not owning: children of the boat
    SimCrewChangeCallback changeCallback = nullptr;
    void* changeUser = nullptr;
    bool trapezeFlag = false; // set by the crew physics when a member goes out on the trapeze
};

class CSimCrew : public CObject {
public:
    explicit CSimCrew(CSimBoat* boat) : boat(boat) { groups.ownsItems = true; }
    // A new empty group at the end; null when the heap has no room.
    CSimCrewMemberGroup* CreateGroup();
    void RemoveGroup(int32_t index);

    CSimBoat* boat;
    CPtrList<CSimCrewMemberGroup> groups; // owning
};

class CSimCylinder;

// The cylinder's rod: slides along the cylinder's z axis so that its origin sits on the attach point.
class CSimCylinderTelescope : public CSimPartFrame {
public:
    CSimCylinderTelescope(CSimManager* manager, CSimCylinder* cylinder)
        : CSimPartFrame(manager, GUID{}), cylinder(cylinder) {}
    void ApplyTranslation(SDouble4x4& m) override;

    CSimCylinder* cylinder;
};

// Turns every step so that its z axis points at a point that another frame carries.
class CSimCylinder : public CSimPartFrame {
public:
    CSimCylinder(CSimManager* manager, CSimFrame* attachFrame, const GUID& guid);
    void StepUpdate(const SSimStep* step) override;
    void ApplyRotation(SDouble4x4& m) override;

    CSimFrame* attachFrame;
    SFloat3 attachPoint = {0, 0, 0}; // in the attach frame
    int32_t rotationMode = 0;        // 0 about x first, 1 about y first
    CSimCylinderTelescope* telescope = nullptr;
    SFloat3 direction = {0, 0, 0};   // to the attach point, parent coordinates
};
