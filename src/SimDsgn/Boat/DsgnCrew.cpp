// The crew design parts: the crew's groups, the members' figures with their simulated twins, the
// trapeze values and moving a member between groups.
#include "SimDsgn/Boat/DsgnCrew.h"

#include "SimObj/Parts/SimCrew.h"
#include "SimObj/SimBoat.h"
#include "SimDsgn/Boat/DsgnBoat.h"
#include "phys/Boat/PhysBoat.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/core/Exception.h"
#include "foundation/core/NullArgs.h"
#include "foundation/text/NumberText.h"

#include <type_traits>

// The group pointer is stored before the body runs, because SetFileName reaches the simulated
// group through it. A figure that fails to load still leaves a usable design member: it keeps the
// file name, has no simulated twin, and the code goes out in *error.
CDsgnCrewMember::CDsgnCrewMember(CDsgnCrewMemberGroup* groupFrame, const StrW& file, const GUID& guidValue,
                                 int32_t* error)
    : TDsgnFrameFace(groupFrame, nullptr, guidValue), group(groupFrame) {
    SetFileName(&file, error);
}

// Letting go of the trapeze frame also unregisters this member as its holder, so the root keeps no
// pointer to a deleted member.
CDsgnCrewMember::~CDsgnCrewMember() { HoldTrapezeFrame(nullptr); }

void CDsgnCrewMember::Check(CStrWList<void>* messages, void*) {
    if (!HandleObjectOf<CStrWList<void>>(messages))
        return;
    // FigureProblem returns 0 for an empty name, so the missing file has to be reported here.
    if (fileName.length == 0) {
        messages->Add(NoFigureText(), nullptr);
        return;
    }
    StrW text;
    if (FigureProblem(&text) != 0)
        messages->Add(text, nullptr);
}

// The result comes from a real load: a throwaway figure is built from the file and deleted again.
// The member's own twin is neither used nor changed, so this also works for a member whose figure
// failed to load.
int32_t CDsgnCrewMember::FigureProblem(StrW* text) const {
    if (fileName.length == 0)
        return 0;
    // Each link on the way to the manager may be null; the figure is then built with a null
    // manager.
    CSimCrewMemberGroup* simGroup = group->SimGroup();
    CSimManager* manager = simGroup && simGroup->crew && simGroup->crew->boat ? simGroup->crew->boat->GetManager()
                                                                              : nullptr;
    int32_t code = 0;
    // A figure of no group: it loads and poses, and nothing else hears of it.
    auto* figure = new CSimCrewMember(manager, GUID{}, nullptr, fileName, &code);
    // The figure's own loadProblem is the most precise reason, so it wins over the texts derived
    // from the code. It is read before the figure is deleted.
    StrW why;
    if (figure->loadProblem)
        why = figure->loadProblem;
    else if (code == kErrorFileFormat)
        why = u"not a binary frame-tree file";
    else if (code != 0)
        why = ErrorToStr(code);
    delete figure;
    // The code alone decides whether there is a problem; with code 0, *text is left as the caller
    // passed it.
    if (code != 0)
        *text = Label() + u" has a figure file that does not load: \"" + fileName + u"\" (" + why + u").";
    return code;
}

StrW CDsgnCrewMember::NoFigureText() const { return Label() + u" has no figure file."; }

StrW CDsgnCrewMember::Label() const {
    if (name.length > 0)
        return name;
    // 1-based, as a user counts.
    const auto placeOf = [](const auto& at, int32_t count, const void* item) {
        for (int32_t i = 0; i < count; ++i)
            if (at(i) == item)
                return i + 1;
        // Real places start at 1, so 0 means the item is not in the list, as for a member still
        // under construction that its group has not yet appended.
        return 0;
    };
    // The second member sits at index 1, so placeOf returns 2 and the label begins "Crew member 2
    // of".
    const int32_t member = placeOf([this](int32_t i) { return group->GetCrewMember(i); },
                                   group->GetCrewMemberCount(), this);
    StrW groupName = *group->CDsgnFrame::GetName();
    if (groupName.length == 0) {
        // The cast relies on CDsgnCrew::AddGroup, which passes the crew itself as the parent of
        // the groups it makes.
        auto* crew = static_cast<CDsgnCrew*>(group->Parent());
        groupName = StrW(u"group ") + IntToStr(placeOf([crew](int32_t i) { return crew->GetGroup(i); },
                                                        crew->GetGroupCount(), group));
    }
    return StrW(u"Crew member ") + IntToStr(member) + u" of " + groupName;
}

// The cast holds because SetFileName hands SetSimFrame a CSimCrewMember.
CSimCrewMember* CDsgnCrewMember::SimMember() const { return static_cast<CSimCrewMember*>(simFrame); }

// Needs a simulated group; callers check first that there is a twin to look for.
int32_t CDsgnCrewMember::SimIndex() const {
    const CPtrList<CSimCrewMember>& list = group->SimGroup()->members;
    for (int32_t i = list.count - 1; i >= 0; --i)
        if (list.items[i] == SimMember())
            return i;
    return -1;
}

void CDsgnCrewMember::DropSimMember() {
    if (!SimMember())
        return;
    const int32_t index = SimIndex();
    // A twin that its group does not list is not removed, but the pointers below are cleared all
    // the same.
    if (index >= 0)
        group->SimGroup()->RemoveCrewMember(index);
    // Both pointers are cleared together, since either one would otherwise still refer to the
    // removed simulated member.
    simFrame = nullptr;
    mass.frame = nullptr;
}

// Replaces the twin: the old one is dropped, the new figure is created in its place, and this
// member's values are pushed onto it. The old twin goes before the new file is tried, so after a
// failed load the member holds the new name and has no twin.
void CDsgnCrewMember::SetFileName(const StrW* value, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    if (!value) {
        *error = kErrorInvalidParameter;
        return;
    }
    fileName = *value;
    // Remembers the old twin's place. A twin at index 1 of three is replaced at index 1; a member
    // that had none gets its twin at the end, at members.count.
    int32_t index = -1;
    if (SimMember()) {
        index = SimIndex();
        DropSimMember();
        Modified();
    }
    // An empty name is valid: the member stays without a twin and *error remains 0.
    if (fileName.length == 0)
        return;
    CSimCrewMemberGroup* simGroup = group->SimGroup();
    CSimCrewMember* sim =
        simGroup->CreateCrewMember(index >= 0 ? index : simGroup->members.count, guid, fileName, error);
    // A null result without a code would look like success to the caller, so it is given one.
    if (*error != 0 || !sim) {
        if (*error == 0)
            *error = kErrorOutOfMemory;
        return;
    }
    // The simulated member takes this member's name, GUID and matrix, and carries its point masses.
    SetSimFrame(sim, true);
    // The new twin has had no animation yet. Without this reset, a twin whose type and times
    // happen to equal this member's would be skipped in PushToSim.
    animationPushed = false;
    Modified();
    PushToSim();
}

// Sends the whole set of values each time, whichever one changed, so a setter needs no knowledge
// of the simulated side. Values set while there is no twin stay in the fields and arrive when
// SetFileName creates one.
void CDsgnCrewMember::PushToSim() {
    CSimCrewMember* sim = SimMember();
    if (!sim)
        return;
    // The animation's range is found by posing the figure twice: only a changed animation pays it.
    // The member's range as given, not as the figure took it (an empty one becomes the travel).
    const bool sameStart = extAnimationType != kCrewAnimationTrapeze ||
                           (pushedStartMin == trapezeStartPosYMin && pushedStartMax == trapezeStartPosYMax);
    // A new trapeze radius, for example, leaves type, times and start range equal, so the costly
    // call is skipped; changing the maximum time from 1 to 0.8 triggers it. The start range counts
    // just for the trapeze type.
    if (!animationPushed || sim->ExtAnimationType != extAnimationType ||
        sim->ExtAnimationTimeMin != extAnimationTimeMin || sim->ExtAnimationTimeMax != extAnimationTimeMax || !sameStart)
        sim->SetExtAnimation(extAnimationType, extAnimationTimeMin, extAnimationTimeMax, trapezeStartPosYMin,
                             trapezeStartPosYMax);
    animationPushed = true;
    // Recorded even when the call was skipped. For another type a changed start range needs no
    // call, and a later switch to trapeze is caught by the type comparison.
    pushedStartMin = trapezeStartPosYMin;
    pushedStartMax = trapezeStartPosYMax;
    sim->TrapezeBracePosYMax = trapezeBracePosYMax;
    sim->TrapezeBracePosYMin = trapezeBracePosYMin;
    sim->SetTrapezeFaceCount(trapezeFaceCount);
    // Without a frame, null is passed, which also takes away a frame the twin was given earlier.
    sim->SetTrapezeFrame(trapezeFrame ? trapezeFrame->GetSimFrame() : nullptr);
    sim->SetTrapezePosBoat(trapezePosBoat);
    sim->SetTrapezePosCrewMember(trapezePosCrewMember);
    sim->SetTrapezePosFrame(trapezePosFrame);
    sim->SetTrapezeRadius(trapezeRadius);
    sim->SetTrapezeTexture(trapezeTexture);
    sim->SetTrapezeTextureRepeat(trapezeTextureRepeat);
    sim->SetXRel0(xRel0);
    // An unordered comparison counts as a change.
    if (!(sim->XDelta == xDelta)) {
        // XDelta is written as a plain field, so the twin has to be marked dirty by hand.
        sim->XDelta = xDelta;
        sim->MarkDirty();
    }
}

float CDsgnCrewMember::GetXRel() { return SimMember() ? SimMember()->XRel : 0; }
// Prefers the running boat's member and falls back to the design's own twin, or 0 when there is
// none.
float CDsgnCrewMember::GetXSim() {
    // While the boat sails, the place is the running member's: the same group and place in it.
    auto* boat = dynamic_cast<CDsgnBoat*>(root);
    CPhysBoat* running = boat ? boat->PhysBoat() : nullptr;
    if (running && running->SimBoat && running->SimBoat->crew) {
        auto* crew = static_cast<CDsgnCrew*>(group->Parent());
        const CPtrList<CSimCrewMemberGroup>& groups = running->SimBoat->crew->groups;
        // The running boat has its own objects, so pointers cannot be compared across; the indexes
        // are matched instead. The second member of the first group reads groups[0]->members[1].
        // Both counts bound each loop, as the two sides may differ in size.
        for (int32_t g = 0; g < crew->GetGroupCount() && g < groups.count; ++g) {
            if (crew->GetGroup(g) != group)
                continue;
            for (int32_t m = 0; m < group->GetCrewMemberCount() && m < groups[g]->members.count; ++m)
                if (group->GetCrewMember(m) == this)
                    return groups[g]->members[m]->X;
        }
    }
    return SimMember() ? SimMember()->X : 0;
}
float CDsgnCrewMember::GetXSimMax() { return SimMember() ? SimMember()->yTimeMax : 0; }
// The start limit as the figure took it, which can differ from GetTrapezeStartPosYMax, the limit
// as it was given.
float CDsgnCrewMember::GetXSimMaxStart() { return SimMember() ? SimMember()->TrapezeStartPosYMax : 0; }
float CDsgnCrewMember::GetXSimMin() { return SimMember() ? SimMember()->yTimeMin : 0; }
float CDsgnCrewMember::GetXSimMinStart() { return SimMember() ? SimMember()->TrapezeStartPosYMin : 0; }

// The value goes to the twin alone: it is not stored here, does not mark the design modified, and
// is ignored without a twin.
void CDsgnCrewMember::SetXRel(float value) {
    if (SimMember())
        SimMember()->SetXRel(value);
}

// Like SetXRel, this moves the current twin and leaves the design's own values alone.
void CDsgnCrewMember::SetXSim(float value) {
    if (SimMember())
        SimMember()->SetX(value);
}

// A value that is not finite is ignored and the old one kept. There is no push, since PushToSim
// does not carry this value; the same holds for the mass and the two sitting positions below.
void CDsgnCrewMember::SetActivityFactor(float value) {
    if (!DsgnFinite(value))
        return;
    activityFactor = value;
    Modified();
}

// This single figure is separate from the point masses in the member's mass record; CopyValuesTo
// copies both.
void CDsgnCrewMember::SetMass(float value) {
    if (!DsgnFinite(value))
        return;
    massValue = value;
    Modified();
}

void CDsgnCrewMember::SetSitPosBoomAtP(float value) {
    if (!DsgnFinite(value))
        return;
    sitPosBoomAtP = value;
    Modified();
}

void CDsgnCrewMember::SetSitPosBoomAtSB(float value) {
    if (!DsgnFinite(value))
        return;
    sitPosBoomAtSB = value;
    Modified();
}

// All five values are accepted or refused together, so one bad number leaves the old animation
// whole. Storing them before a single push means the figure's range is worked out once rather than
// per value. Mind the order: here the start range comes before the times, while the simulated
// member's SetExtAnimation takes the times first.
void CDsgnCrewMember::SetExtAnimation(int32_t type, float startMin, float startMax, float timeMin, float timeMax) {
    // Only these types can be animated and written back.
    if (type < 0 || type > kDsgnCrewAnimationTypeMax || !DsgnFinite(startMin, startMax, timeMin, timeMax))
        return;
    extAnimationType = type;
    trapezeStartPosYMin = startMin;
    trapezeStartPosYMax = startMax;
    extAnimationTimeMin = timeMin;
    extAnimationTimeMax = timeMax;
    PushToSim();
    Modified();
}

// A host's null where a point or a text belongs, or a number that is not finite, changes nothing.
template <typename T>
static bool DsgnCrewValueMissing(T value) {
    // The branch is chosen at compile time. Points go to DsgnFinite along with floats, texts are
    // checked for null, and integers pass unchecked. The setters dereference pointers right after
    // this test, so it has to come first.
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, const SFloat3*>)
        return !DsgnFinite(value);
    else if constexpr (std::is_pointer_v<T>)
        return value == nullptr;
    else
        return false;
}

// The setters whose value reaches the simulated member: store, pass on, mark modified.
#define DSGN_CREW_PUSHED_SETTER(Name, Type, field, store)                                             \
    void CDsgnCrewMember::Set##Name(Type value) {                                                   \
        if (DsgnCrewValueMissing(value))                                                            \
            return;                                                                                 \
        store;                                                                                      \
        PushToSim();                                                                                \
        Modified();                                                                                 \
    }
// SetXDelta(0.2), for example, stores 0.2 and calls PushToSim, which finds the twin's XDelta
// different, writes it and marks the twin dirty. The last macro argument is a whole statement,
// which lets the texture setter put a comparison before its assignment.
DSGN_CREW_PUSHED_SETTER(TrapezeBracePosYMax, float, trapezeBracePosYMax, trapezeBracePosYMax = value)
DSGN_CREW_PUSHED_SETTER(TrapezeBracePosYMin, float, trapezeBracePosYMin, trapezeBracePosYMin = value)
DSGN_CREW_PUSHED_SETTER(TrapezeFaceCount, int32_t, trapezeFaceCount, trapezeFaceCount = value)
DSGN_CREW_PUSHED_SETTER(TrapezePosBoat, const SFloat3*, trapezePosBoat, trapezePosBoat = *value)
DSGN_CREW_PUSHED_SETTER(TrapezePosCrewMember, const SFloat3*, trapezePosCrewMember, trapezePosCrewMember = *value)
DSGN_CREW_PUSHED_SETTER(TrapezePosFrame, const SFloat3*, trapezePosFrame, trapezePosFrame = *value)
DSGN_CREW_PUSHED_SETTER(TrapezeRadius, float, trapezeRadius, trapezeRadius = value)
DSGN_CREW_PUSHED_SETTER(TrapezeTexture, const StrW*, trapezeTexture,
                        if (!value->Equals(trapezeTexture)) trapezeTexture = *value)
DSGN_CREW_PUSHED_SETTER(TrapezeTextureRepeat, float, trapezeTextureRepeat, trapezeTextureRepeat = value)
DSGN_CREW_PUSHED_SETTER(XDelta, float, xDelta, xDelta = value)
DSGN_CREW_PUSHED_SETTER(XRel0, float, xRel0, xRel0 = value)
#undef DSGN_CREW_PUSHED_SETTER

void CDsgnCrewMember::HoldTrapezeFrame(CDsgnFrame* frame) {
    // Leaving early for the same frame keeps registrations paired: one for each frame held, undone
    // when another takes its place.
    if (trapezeFrame == frame)
        return;
    if (trapezeFrame && root)
        root->UnregisterFrameHolder(trapezeFrame, this);
    trapezeFrame = frame;
    if (trapezeFrame && root)
        root->RegisterFrameHolder(trapezeFrame, this);
}

void CDsgnCrewMember::SetTrapezeFrame(IDsgnFrame* face) {
    // Only a frame of this document can be saved as a reference and heard of when it is deleted.
    CDsgnFrame* frame = CDsgnFrame::FrameOf(face);
    // A frame of another document, or this member itself, is treated like null: the current
    // trapeze frame is cleared and no error is reported.
    if (frame && (!root || frame->Root() != root || frame == this))
        frame = nullptr;
    HoldTrapezeFrame(frame);
    PushToSim();
    Modified();
}

void CDsgnCrewMember::DropFrame(CDsgnFrame* frame) {
    // Notices about frames other than the trapeze frame do not concern this member.
    if (frame != trapezeFrame)
        return;
    // Cleared first, so that a later PushToSim does not ask the dropped frame for its twin.
    trapezeFrame = nullptr;
    // The frame's simulated twin may be gone already: the wires must not read it again.
    if (SimMember() && !(root && root->Closing()))
        SimMember()->SetTrapezeFrame(nullptr);
}

// Goes through the target's setters, so its twin follows each value. The target must be a
// different member: copying onto itself would clear the point masses before the loop reads them.
void CDsgnCrewMember::CopyValuesTo(CDsgnCrewMember* target) {
    target->SetName(&name);
    target->SetPosDelta(&posDelta);
    target->SetPosRel0(posRel0);
    target->SetRMax(&rMax);
    target->SetRMin(&rMin);
    target->SetR0(&r0);
    target->SetMatrix(matrix);
    CSimMass& targetMass = *target->GetMassRecord();
    // Cleared first so that the target ends with exactly the source's point masses; two in the
    // source give two, whatever the target held before.
    targetMass.Clear();
    for (int32_t i = 0; i < mass.GetPointMassCount(); ++i)
        targetMass.AddPointMass(mass.GetPointMass(i)->mass, mass.GetPointMass(i)->position);
    target->SetActivityFactor(activityFactor);
    target->SetExtAnimation(extAnimationType, trapezeStartPosYMin, trapezeStartPosYMax, extAnimationTimeMin,
                            extAnimationTimeMax);
    target->SetMass(massValue);
    target->SetSitPosBoomAtP(sitPosBoomAtP);
    target->SetSitPosBoomAtSB(sitPosBoomAtSB);
    target->SetTrapezeBracePosYMax(trapezeBracePosYMax);
    target->SetTrapezeBracePosYMin(trapezeBracePosYMin);
    target->SetTrapezeFaceCount(trapezeFaceCount);
    target->SetTrapezeFrame(CDsgnFrame::FaceOf(trapezeFrame));
    target->SetTrapezePosBoat(&trapezePosBoat);
    target->SetTrapezePosCrewMember(&trapezePosCrewMember);
    target->SetTrapezePosFrame(&trapezePosFrame);
    target->SetTrapezeRadius(trapezeRadius);
    target->SetTrapezeTexture(&trapezeTexture);
    target->SetTrapezeTextureRepeat(trapezeTextureRepeat);
    target->SetXDelta(xDelta);
    target->SetXRel0(xRel0);
}

CDsgnCrewMemberGroup::CDsgnCrewMemberGroup(CDsgnFrame* crew, CSimCrewMemberGroup* sim)
    : TDsgnFrameFace(crew, nullptr, kGUIDNull), simGroup(sim) {}

// The member joins the group even when its figure does not load. The caller then gets both the
// member and a code in *error, and has to remove the member if it is unwanted, as MoveCrewMember
// does.
CDsgnCrewMember* CDsgnCrewMemberGroup::AddCrewMember(const StrW* file, const KvGUID* guidValue, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!file) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    auto* member = new CDsgnCrewMember(this, *file, guidValue ? *guidValue : kGUIDNull, error);
    members.Append(member);
    Modified();
    return member;
}

// With an empty file name SetFileName stops before loading anything, so the member starts without
// a twin until it is given a file.
CDsgnCrewMember* CDsgnCrewMemberGroup::CreateCrewMember(const KvGUID* guidValue) {
    int32_t error = 0;
    auto* member = new CDsgnCrewMember(this, StrW(), guidValue ? *guidValue : kGUIDNull, &error);
    members.Append(member);
    Modified();
    if (error != 0)
        throw CException(error, ErrorToStrFileLine(error, StrW(), u"" __FILE__, __LINE__));
    return member;
}

// Unlike AddCrewMember, a figure that does not load leaves nothing behind: the member is deleted
// before it enters the list, and null is returned.
CDsgnCrewMember* CDsgnCrewMemberGroup::InsertCrewMember(int32_t index, const StrW* file, const KvGUID* guidValue,
                                                        int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    if (!file) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    // An index equal to the count is allowed and inserts at the end.
    if (index < 0 || index > members.count) {
        *error = kErrorInvalidParameter;
        return nullptr;
    }
    auto* member = new CDsgnCrewMember(this, *file, guidValue ? *guidValue : kGUIDNull, error);
    if (*error != 0) {
        delete member;
        return nullptr;
    }
    members.Append(member);
    // Appending makes room, then the tail moves up by one from the back. Inserting X at 1 into A B
    // C gives A B C X, then A B B C, then A X B C.
    for (int32_t k = members.count - 1; k > index; --k)
        members.items[k] = members.items[k - 1];
    members.items[index] = member;
    Modified();
    return member;
}

CDsgnCrewMember* CDsgnCrewMemberGroup::GetCrewMember(int32_t index) {
    return index >= 0 && index < members.count ? members.items[index] : nullptr;
}

// The member leaves the list first, so the list holds no pointer to it while it is taken apart.
// Its twin must be dropped explicitly, because the destructor leaves the twin alone.
void CDsgnCrewMemberGroup::DeleteCrewMember(int32_t index) {
    if (index < 0 || index >= members.count)
        return;
    CDsgnCrewMember* member = members.items[index];
    members.Delete(index);
    member->DropSimMember();
    delete member;
    Modified();
}

// The comparison is made on the interface pointer the host holds. A null or a member of another
// group matches nothing and is ignored.
void CDsgnCrewMemberGroup::RemoveCrewMember(IDsgnCrewMember* member) {
    for (int32_t i = 0; i < members.count; ++i)
        if (static_cast<IDsgnCrewMember*>(members.items[i]) == member) {
            DeleteCrewMember(i);
            return;
        }
}

CDsgnCrew::CDsgnCrew(CDsgnFrame* parentFrame, CSimCrew* sim) : TDsgnFrameFace(parentFrame, nullptr, kGUIDNull), simCrew(sim) {
    const StrW crewName(u"Crew");
    SetName(&crewName);
}

// The simulated group is made first, so when that fails no design group exists without one.
CDsgnCrewMemberGroup* CDsgnCrew::AddGroup() {
    CSimCrewMemberGroup* sim = simCrew->CreateGroup();
    if (!sim)
        return nullptr;
    auto* group = new CDsgnCrewMemberGroup(this, sim);
    groups.Append(group);
    Modified();
    return group;
}

CDsgnCrewMemberGroup* CDsgnCrew::GetGroup(int32_t index) {
    return index >= 0 && index < groups.count ? groups.items[index] : nullptr;
}

void CDsgnCrew::DeleteGroup(int32_t index) {
    if (index < 0 || index >= groups.count)
        return;
    CDsgnCrewMemberGroup* group = groups.items[index];
    // Order matters from here on: members reach their twins through the simulated group, so the
    // twins are dropped while it still exists, and it is removed last.
    groups.Delete(index);
    // The simulated members are the boat's children, not the simulated group's: they go first.
    for (int32_t i = group->GetCrewMemberCount() - 1; i >= 0; --i)
        group->GetCrewMember(i)->DropSimMember();
    delete group;
    // The same index is used for the design's list and the simulated crew's, so the two must keep
    // their groups in the same order.
    simCrew->RemoveGroup(index);
    Modified();
}

void CDsgnCrew::RemoveGroup(IDsgnCrewMemberGroup* group) {
    for (int32_t i = 0; i < groups.count; ++i)
        if (static_cast<IDsgnCrewMemberGroup*>(groups.items[i]) == group) {
            DeleteGroup(i);
            return;
        }
}

// A move builds a new member in the target group, copies the values and deletes the original.
// After success the caller's member pointer is no longer valid; the moved member is a new object
// with the same GUID at the end of the target. Within one group this moves it to the end: moving A
// in A B C gives B C A.
void CDsgnCrew::MoveCrewMember(IDsgnCrewMember* memberFace, IDsgnCrewMemberGroup* targetFace, int32_t* error) {
    KORVANEL_ERROR_SLOT(error);
    *error = 0;
    auto* member = dynamic_cast<CDsgnCrewMember*>(memberFace);
    auto* target = dynamic_cast<CDsgnCrewMemberGroup*>(targetFace);
    auto* source = member ? dynamic_cast<CDsgnCrewMemberGroup*>(member->Parent()) : nullptr;
    // Both groups must belong to this crew; null or foreign arguments end in the same
    // invalid-parameter error.
    const auto ours = [this](CDsgnCrewMemberGroup* group) {
        for (int32_t i = 0; i < groups.count; ++i)
            if (groups.items[i] == group)
                return true;
        return false;
    };
    if (!source || !target || !ours(source) || !ours(target)) {
        *error = kErrorInvalidParameter;
        return;
    }
    // The figure is loaded before the original is touched, so a failed load leaves the source
    // group as it was.
    CDsgnCrewMember* moved = target->AddCrewMember(member->GetFileName(), member->GetGUID(), error);
    if (*error != 0) {
        // No second member with the same GUID stays behind.
        target->RemoveCrewMember(moved);
        return;
    }
    member->CopyValuesTo(moved);
    // Removal comes after the copy, which still reads the original. It goes by pointer, so the new
    // member with the same GUID is not mistaken for it even when source and target are the same
    // group.
    source->RemoveCrewMember(member);
    Modified();
}
