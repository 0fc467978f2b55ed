// The crew of a boat design: the crew, its named groups and their members. Each member is an animated
// figure that its simulated group makes from the figure file; the values that shape the figure and
// its trapeze reach that simulated member at once, mass and activity stay here for the physics file.
#pragma once

#include "SimDsgn/Frame/DsgnRootFrame.h"

#include "korvanel/DsgnBoat.hpp"

class CSimCrew;
class CSimCrewMember;
class CSimCrewMemberGroup;
class CDsgnCrewMemberGroup;

// The external animation types a member accepts: plain, heel, trapeze.
inline constexpr int32_t kDsgnCrewAnimationTypeMax = 2;

class CDsgnCrewMember final : public TDsgnFrameFace<IDsgnCrewMember>, public IDsgnFrameHolder {
public:
    // Loads the figure (*error: its code); without it the member has no simulated twin.
    CDsgnCrewMember(CDsgnCrewMemberGroup* group, const StrW& fileName, const GUID& guid, int32_t* error);
    // Leaves the simulated member to its group's owner: the design group removes it.
    ~CDsgnCrewMember() override;

    float GetActivityFactor() override { return activityFactor; }
    float GetExtAnimationTimeMax() override { return extAnimationTimeMax; }
    float GetExtAnimationTimeMin() override { return extAnimationTimeMin; }
    int32_t GetExtAnimationType() override { return extAnimationType; }
    const StrW* GetFileName() override { return &fileName; }
    float GetMass() override { return massValue; }
    float GetSitPosBoomAtP() override { return sitPosBoomAtP; }
    float GetSitPosBoomAtSB() override { return sitPosBoomAtSB; }
    float GetTrapezeBracePosYMax() override { return trapezeBracePosYMax; }
    float GetTrapezeBracePosYMin() override { return trapezeBracePosYMin; }
    int32_t GetTrapezeFaceCount() override { return trapezeFaceCount; }
    IDsgnFrame* GetTrapezeFrame() override { return CDsgnFrame::FaceOf(trapezeFrame); }
    const SFloat3* GetTrapezePosBoat() override { return &trapezePosBoat; }
    const SFloat3* GetTrapezePosCrewMember() override { return &trapezePosCrewMember; }
    const SFloat3* GetTrapezePosFrame() override { return &trapezePosFrame; }
    float GetTrapezeRadius() override { return trapezeRadius; }
    float GetTrapezeStartPosYMax() override { return trapezeStartPosYMax; }
    float GetTrapezeStartPosYMin() override { return trapezeStartPosYMin; }
    const StrW* GetTrapezeTexture() override { return &trapezeTexture; }
    float GetTrapezeTextureRepeat() override { return trapezeTextureRepeat; }
    float GetXDelta() override { return xDelta; }
    float GetXRel() override;
    float GetXRel0() override { return xRel0; }
    float GetXSim() override;
    float GetXSimMax() override;
    float GetXSimMaxStart() override;
    float GetXSimMin() override;
    float GetXSimMinStart() override;
    void SetActivityFactor(float value) override;
    void SetExtAnimation(int32_t type, float trapezeStartMin, float trapezeStartMax, float timeMin,
                         float timeMax) override;
    void SetFileName(const StrW* value, int32_t* error) override;
    void SetMass(float value) override;
    void SetSitPosBoomAtP(float value) override;
    void SetSitPosBoomAtSB(float value) override;
    void SetTrapezeBracePosYMax(float value) override;
    void SetTrapezeBracePosYMin(float value) override;
    void SetTrapezeFaceCount(int32_t value) override;
    void SetTrapezeFrame(IDsgnFrame* frame) override;
    void SetTrapezePosBoat(const SFloat3* value) override;
    void SetTrapezePosCrewMember(const SFloat3* value) override;
    void SetTrapezePosFrame(const SFloat3* value) override;
    void SetTrapezeRadius(float value) override;
    void SetTrapezeTexture(const StrW* value) override;
    void SetTrapezeTextureRepeat(float value) override;
    void SetXDelta(float value) override;
    void SetXRel(float value) override;
    void SetXRel0(float value) override;
    void SetXSim(float value) override;

    void DropFrame(CDsgnFrame* frame) override;
    // The boat file names every member's figure, and the simulator loads each: a member without one
    // exports a boat that does not load.
    void Check(CStrWList<void>* messages, void* context) override;
    // The check's text for a member without a figure file: "<name> has no figure file.", a member
    // without a name told by its place ("Crew member 2 of group 1").
    StrW NoFigureText() const;
    // Loads the figure file as the simulator will on the design's manager, into a figure of its own
    // (without its mesh visuals on a manager without a device): 0, or the load's code (0 also without
    // a file name) and *text "<member> has a figure file that does not load: "<file>" (<why>).". A
    // figure that loaded once may since have gone from the disk.
    int32_t FigureProblem(StrW* text) const;
    // Every value of this member, the frame's own included, onto another (the GUID and figure apart).
    void CopyValuesTo(CDsgnCrewMember* target);
    CSimCrewMember* SimMember() const;
    CDsgnFrame* TrapezeFrame() const { return trapezeFrame; }
    // Takes the simulated member out of its simulated group and deletes it; nothing when there is none.
    void DropSimMember();

    // The member's name, or its place: "Crew member 2 of Foredeck", "Crew member 1 of group 3".
    StrW Label() const;

private:
    // The member's values onto its simulated twin; nothing without one.
    void PushToSim();
    void HoldTrapezeFrame(CDsgnFrame* frame);
    // The simulated group's index of the simulated member, searched from the end; -1 when absent.
    int32_t SimIndex() const;

    float activityFactor = 1.0f;
    float extAnimationTimeMax = 1.0f;
    float extAnimationTimeMin = 0.0f;
    int32_t extAnimationType = 0;
    StrW fileName;
    CDsgnCrewMemberGroup* group;
    float massValue = 80.0f; // kg
    float sitPosBoomAtP = 0;
    float sitPosBoomAtSB = 0;
    float trapezeBracePosYMax = -1.0f;
    float trapezeBracePosYMin = 1.0f;
    int32_t trapezeFaceCount = 5;
    CDsgnFrame* trapezeFrame = nullptr; // registered with the root while set
    SFloat3 trapezePosBoat = {0, 0, 0};
    SFloat3 trapezePosCrewMember = {0, 0, 0};
    SFloat3 trapezePosFrame = {0, 0, 0};
    float trapezeRadius = 0.004f; // m
    float trapezeStartPosYMax = -1.0f;
    float trapezeStartPosYMin = 1.0f;
    StrW trapezeTexture;
    float trapezeTextureRepeat = 1.0f;
    float xDelta = 0;
    float xRel0 = 0;
    bool animationPushed = false; // the simulated member has had its animation from this member
    float pushedStartMin = 0, pushedStartMax = 0; // the trapeze-start range it was given
};

class CDsgnCrewMemberGroup final : public TDsgnFrameFace<IDsgnCrewMemberGroup> {
public:
    CDsgnCrewMemberGroup(CDsgnFrame* crew, CSimCrewMemberGroup* sim);

    CDsgnCrewMember* AddCrewMember(const StrW* fileName, const KvGUID* guid, int32_t* error) override;
    // Throws CException with the figure's error text when the member reports an error.
    CDsgnCrewMember* CreateCrewMember(const KvGUID* guid) override;
    void DeleteCrewMember(int32_t index) override;
    CDsgnCrewMember* InsertCrewMember(int32_t index, const StrW* fileName, const KvGUID* guid, int32_t* error) override;
    CDsgnCrewMember* GetCrewMember(int32_t index) override;
    int32_t GetCrewMemberCount() override { return members.count; }
    void RemoveCrewMember(IDsgnCrewMember* member) override;

    CSimCrewMemberGroup* SimGroup() const { return simGroup; }

private:
    CSimCrewMemberGroup* simGroup; // the simulated crew's; not owned
    CPtrList<CDsgnCrewMember> members; // the frame tree owns them
};

class CDsgnCrew final : public TDsgnFrameFace<IDsgnCrew> {
public:
    // Named "Crew", with no groups.
    CDsgnCrew(CDsgnFrame* parent, CSimCrew* simCrew);

    CDsgnCrewMemberGroup* AddGroup() override;
    void DeleteGroup(int32_t index) override;
    CDsgnCrewMemberGroup* GetGroup(int32_t index) override;
    int32_t GetGroupCount() override { return groups.count; }
    void RemoveGroup(IDsgnCrewMemberGroup* group) override;
    void MoveCrewMember(IDsgnCrewMember* member, IDsgnCrewMemberGroup* target, int32_t* error) override;

private:
    CSimCrew* simCrew; // the simulated boat's; not owned
    CPtrList<CDsgnCrewMemberGroup> groups; // the frame tree owns them
};
