// A crew figure: its bones and their mass fractions, the pose chosen by its lateral position, the
// heel-driven ends of its animation and its trapeze wires.
#include "SimObj/Parts/SimCrew.h"

#include "SimObj/Ropes/SimRope.h"
#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/Steering/SimSteering.h"
#include "SimObj/SimBoat.h"

#include "Sim/Frame/SimAnimation.h"
#include "modelio/FrameTreeFile.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Loads a crew figure, poses it by lateral position and runs its two trapeze wires.
// CalcAnimationRange measures where the mass-weighted centre of gravity lies at two animation
// times, and SetX maps a position in that range back to a time. Wires are rebuilt when their type,
// frame or points change and only rehooked when SetX moves the figure. StepUpdate fades the wires
// with the boom and, for heel-driven figures, can take over the pose; animationDriven then makes
// SetX do nothing.
struct SCrewBoneFraction {
    const char16_t* name;
    float fraction;
};

// The bones the engine knows and the share of the figure's mass at each one's origin (they add up
// to 1.02).
constexpr SCrewBoneFraction kCrewBoneFractions[] = {
    {u"Hips", 0.14f},         {u"BottomSpine", 0.15f},   {u"TopSpine", 0.10f},      {u"Neck", 0.03f},
    {u"Head", 0.12f},         {u"RightShoulder", 0.05f}, {u"LeftShoulder", 0.05f},  {u"RightUpperArm", 0.03f},
    {u"LeftUpperArm", 0.03f}, {u"RightLowerArm", 0.015f}, {u"LeftLowerArm", 0.015f}, {u"RightHand", 0.005f},
    {u"LeftHand", 0.005f},    {u"RightUpperLeg", 0.08f}, {u"LeftUpperLeg", 0.08f},  {u"RightLowerLeg", 0.05f},
    {u"LeftLowerLeg", 0.05f}, {u"RightFoot", 0.01f},     {u"LeftFoot", 0.01f},
};
static_assert(sizeof(kCrewBoneFractions) / sizeof(kCrewBoneFractions[0]) == 19, "19 known bones");

// Radians: the heel past which a heel-driven figure plays the ends of its animation.
constexpr float kCrewHeelLimit = 1.4835298f; // 85 degrees
constexpr float kCrewRightAngle = 1.5707964f;
// Radians: the boom swing at which a trapeze wire starts to fade, and the swing over which it fades.
constexpr float kCrewWireFadeStart = 0.017453292f; // 1 degree
constexpr float kCrewWireFadeSpan = 0.08726646f;   // 5 degrees

bool CrewNameBegins(const StrW& name, const char16_t* prefix) {
    const int32_t n = int32_t(std::char_traits<char16_t>::length(prefix));
    return name.length >= n && std::memcmp(name.chars, prefix, size_t(n) * sizeof(char16_t)) == 0;
}

bool CrewVec3Equal(const SFloat3& a, const SFloat3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The negated test makes NaN give 0 as well.
float CrewClampRel(float v) { return !(v > 0) ? 0.0f : (v >= 1 ? 1.0f : v); }

} // namespace

void CrewBoneGetMassFraction(CSimFrame* bone, float* fraction, SFloat3* centre) {
    *fraction = 0;
    *centre = {0, 0, 0};
    const StrW& name = *bone->GetName();
    // An exact match, unlike CrewFindBone: a bone named LeftHand2 would be found there but has no
    // mass here.
    for (const SCrewBoneFraction& entry : kCrewBoneFractions)
        if (name.EqualsChars(entry.name)) {
            *fraction = entry.fraction;
            return;
        }
}

CSimFrame* CrewFindBone(CSimFrame* frame, const char16_t* name) {
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i) {
        CSimFrame* child = frame->GetChild(i);
        if (CrewNameBegins(*child->GetName(), name))
            return child;
        if (CSimFrame* found = CrewFindBone(child, name))
            return found;
    }
    return nullptr;
}

// Adds each child's mass and moment to the frame's own, from the leaves up. Dividing by the summed
// mass means the bone fractions need not add up to 1. A bone of 0.05 at its origin with a child of
// 0.01 centred at z -0.6 gives mass 0.06 and centre z -0.1.
void CrewCalcMassAndCG(CSimFrame* frame, float* mass, SFloat3* centre) {
    float m;
    SFloat3 own;
    CrewBoneGetMassFraction(frame, &m, &own);
    SFloat3 moment = {m * own.x, m * own.y, m * own.z};
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i) {
        CSimFrame* child = frame->GetChild(i);
        float mc;
        SFloat3 cc, moved;
        CrewCalcMassAndCG(child, &mc, &cc);
        // The child's centre is in its own coordinates and must be moved into this frame's before
        // it is weighted.
        VecTransform_f3_d4x4(cc, *child->GetEffectiveMatrix(), moved);
        m += mc;
        moment = {moment.x + mc * moved.x, moment.y + mc * moved.y, moment.z + mc * moved.z};
    }
    *mass = m;
    *centre = m > 0.000001f ? SFloat3{moment.x / m, moment.y / m, moment.z / m} : SFloat3{0, 0, 0};
}

void CrewSetAnimationTime(CSimFrame* frame, double time) {
    if (CSimAnimation* animation = frame->GetAnimation())
        animation->SetPhase(time);
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i)
        CrewSetAnimationTime(frame->GetChild(i), time);
}

CSimCrewMember::CSimCrewMember(CSimManager* manager, const GUID& guid, CSimCrewMemberGroup* groupValue,
                               const StrW& fileName, int32_t* error)
    : CSimFrame(guid, manager, 0), group(groupValue), FileName(fileName) {
    int32_t code = 0;
    SimFrameLoadMVOBJ(this, fileName, true, false, 4, &code);
    if (code == 0 && !name.EqualsChars(u"Hips"))
        code = kCrewErrorNoHips;
    if (error)
        *error = code;
    if (code != 0)
        return;
    leftHand = CrewFindBone(this, u"LeftHand");
    rightHand = CrewFindBone(this, u"RightHand");
    head = CrewFindBone(this, u"Head");
    CalcAnimationRange(0, 1);
}

CSimCrewMember::~CSimCrewMember() {
    leftHand = rightHand = head = nullptr;
    // The wires are children of this frame, so they are detached and freed while it is still
    // whole.
    DeleteWires();
    if (parent)
        parent->RemoveChild(this);
}

CSimBoat* CSimCrewMember::Boat() const { return group && group->crew ? group->crew->boat : nullptr; }

bool CSimCrewMember::IsSelected() const { return (flags & kFrameVisible) != 0; }

void CSimCrewMember::PoseAt(double time) {
    animationTime = time;
    CrewSetAnimationTime(this, time);
}

// Measures by posing the figure at each time, so it ends at time 0.5 with X unchanged. A later
// SetX brings pose and position together again.
void CSimCrewMember::CalcAnimationRange(float timeMin, float timeMax) {
    const auto lateral = [this](double time) {
        PoseAt(time);
        float m;
        SFloat3 cg, moved;
        CrewCalcMassAndCG(this, &m, &cg);
        VecTransform_f3_d4x4(cg, *GetEffectiveMatrix(), moved);
        return moved.y;
    };
    yTimeMax = lateral(timeMax);
    yTimeMin = lateral(timeMin);
    travel = yTimeMax - yTimeMin > 0 ? yTimeMax - yTimeMin : 0.0f;
    PoseAt(0.5);
}

void CSimCrewMember::SetExtAnimation(int32_t type, float timeMin, float timeMax, float startMin, float startMax) {
    if (type != ExtAnimationType) {
        ExtAnimationType = type;
        RebuildTrapeze();
    }
    // Must run before the start positions are stored: types other than trapeze copy the range it
    // measures.
    CalcAnimationRange(timeMin, timeMax);
    ExtAnimationTimeMax = timeMax;
    ExtAnimationTimeMin = timeMin;
    if (type == kCrewAnimationTrapeze) {
        TrapezeStartPosYMax = startMax;
        TrapezeStartPosYMin = startMin;
    } else {
        TrapezeStartPosYMax = yTimeMax;
        TrapezeStartPosYMin = yTimeMin;
    }
}

// Clamps x to the measured range and turns it into an animation time by proportion. With positions
// -0.6 to 0.6 and times 0.2 to 0.8, x 0.3 gives the fraction 0.75 and the time 0.65. A range of
// zero width gives the fraction 0 instead of a division by zero.
void CSimCrewMember::SetX(float x) {
    if (animationDriven)
        return;
    X = ClampF(x, yTimeMin, yTimeMax);
    float f;
    if (X < yTimeMin)
        f = 0;
    else if (X > yTimeMax)
        f = 1;
    else
        f = yTimeMax != yTimeMin ? (X - yTimeMin) / (yTimeMax - yTimeMin) : 0.0f;
    PoseAt(double(ExtAnimationTimeMin) + double(f) * double(ExtAnimationTimeMax - ExtAnimationTimeMin));
    // Reads X and animationTime, so it follows the pose.
    UpdateTrapeze();
    if (group && group->changeCallback)
        group->changeCallback(group->changeUser, this);
    MarkJoysticksIfHelmsman();
}

// Only the first member of the first group counts as helmsman; when SetX moves that figure, the
// joysticks of the rudders and of the crossbar are marked dirty.
void CSimCrewMember::MarkJoysticksIfHelmsman() {
    CSimBoat* boat = Boat();
    if (!boat || boat->crew->groups.count == 0 || boat->crew->groups[0]->members.count == 0 ||
        boat->crew->groups[0]->members[0] != this)
        return;
    for (int32_t h = 0; h < boat->hulls.count; ++h) {
        CSimHull* hull = boat->hulls[h];
        for (int32_t r = 0; r < hull->rudders.count; ++r)
            if (CSimJoystick* joystick = hull->rudders[r]->joystick)
                joystick->MarkDirty();
    }
    if (boat->rudderCrossbar && boat->rudderCrossbar->joystick)
        boat->rudderCrossbar->joystick->MarkDirty();
}

void CSimCrewMember::SetXRel(float value) {
    const float v = CrewClampRel(value);
    if (v == XRel)
        return;
    XRel = v;
    MarkDirty();
}

void CSimCrewMember::SetXRel0(float value) { XRel0 = CrewClampRel(value); }

void CSimCrewMember::SetXDelta(float value) {
    if (value == XDelta)
        return;
    XDelta = value;
    MarkDirty();
}

// Row 3 of the matrix holds the translation: an XDelta of 0.4 at XRel 0.5 shifts the figure 0.2 m
// along x.
void CSimCrewMember::ApplyTranslation(SDouble4x4& m) { m.m[3][0] += double(XDelta * XRel); }

void CSimCrewMember::SetTrapezeFrame(CSimFrame* frame) {
    if (frame == TrapezeFrame)
        return;
    TrapezeFrame = frame;
    RebuildTrapeze();
}

void CSimCrewMember::SetTrapezePosBoat(const SFloat3& value) {
    if (CrewVec3Equal(value, TrapezePosBoat))
        return;
    TrapezePosBoat = value;
    // The sign of y is dropped, so -0.9 and 0.9 both give one point on each side.
    const float y = std::fabs(value.y);
    boatPointNegative = {value.x, -y, value.z};
    boatPointPositive = {value.x, y, value.z};
    RebuildTrapeze();
}

void CSimCrewMember::SetTrapezePosCrewMember(const SFloat3& value) {
    if (CrewVec3Equal(value, TrapezePosCrewMember))
        return;
    TrapezePosCrewMember = value;
    RebuildTrapeze();
}

void CSimCrewMember::SetTrapezePosFrame(const SFloat3& value) {
    if (CrewVec3Equal(value, TrapezePosFrame))
        return;
    TrapezePosFrame = value;
    RebuildTrapeze();
}

void CSimCrewMember::SetTrapezeFaceCount(int32_t value) {
    if (value == TrapezeFaceCount)
        return;
    TrapezeFaceCount = value;
    // Wires in place are changed without a rebuild; ones made later read the stored value in
    // MakeWire.
    for (CSimRope* wire : {wireA, wireB})
        if (wire)
            wire->SetFaceCount(value);
}

void CSimCrewMember::SetTrapezeRadius(float value) {
    if (value == TrapezeRadius)
        return;
    TrapezeRadius = value;
    for (CSimRope* wire : {wireA, wireB})
        if (wire)
            wire->SetRadius(value);
}

void CSimCrewMember::SetTrapezeTexture(const StrW& value) {
    if (value.Equals(TrapezeTexture))
        return;
    TrapezeTexture = value;
    for (CSimRope* wire : {wireA, wireB})
        if (wire && wire->visual)
            wire->visual->SetTextureFileName(value);
}

void CSimCrewMember::SetTrapezeTextureRepeat(float value) {
    if (value == TrapezeTextureRepeat)
        return;
    TrapezeTextureRepeat = value;
    for (CSimRope* wire : {wireA, wireB})
        if (wire && wire->visual)
            wire->visual->textureRepeat = value;
}

void CSimCrewMember::DeleteWires() {
    for (CSimRope** wire : {&wireA, &wireB}) {
        if (!*wire)
            continue;
        RemoveChild(*wire);
        delete *wire;
        *wire = nullptr;
    }
}

// Lays a wire through three points: 0 on TrapezeFrame, 1 in the middle and 2 on the boat.
// UpdateTrapeze counts on that order, since it moves point 1. RebuildTrapeze calls this only with
// a TrapezeFrame set.
CSimRope* CSimCrewMember::MakeWire(const SFloat3& framePoint, const SFloat3& boatPoint) {
    CSimBoat* boat = Boat();
    auto* wire = ObjectCreate<CSimRope>(boat ? boat->GetManager() : GetManager());
    if (!wire)
        return nullptr;
    AddChild(wire);
    wire->AddFixedPoint(TrapezeFrame, framePoint, 1, -1);
    wire->AddFixedPoint(this, TrapezePosCrewMember, 1, -1);
    wire->AddFixedPoint(boat ? static_cast<CSimFrame*>(boat) : this, boatPoint, 1, -1);
    wire->SetRadius(TrapezeRadius);
    wire->SetFaceCount(TrapezeFaceCount);
    if (wire->visual) {
        if (TrapezeTexture.length > 0)
            wire->visual->SetTextureFileName(TrapezeTexture);
        wire->visual->textureRepeat = TrapezeTextureRepeat;
    }
    return wire;
}

void CSimCrewMember::RebuildTrapeze() {
    // Old wires go first, so a change away from the trapeze type or to a null frame leaves none.
    DeleteWires();
    if (ExtAnimationType != kCrewAnimationTrapeze || !TrapezeFrame)
        return;
    const SFloat3& p = TrapezePosFrame;
    const float y = std::fabs(p.y);
    wireA = MakeWire({p.x, -y, p.z}, boatPointNegative);
    wireB = MakeWire({p.x, y, p.z}, boatPointPositive);
    UpdateTrapeze();
}

void CSimCrewMember::UpdateTrapeze() {
    if (!wireA || !wireB)
        return;
    CSimFrame* boat = Boat() ? static_cast<CSimFrame*>(Boat()) : this;
    const auto hook = [&](CSimRope* wire, CSimFrame* frame, const SFloat3& point) {
        wire->points[1].frame = frame;
        wire->SetPointPos(1, point);
    };
    // Out means past the brace positions on either side: with -0.5 to 0.5, X -0.7 is out and 0.3
    // is not.
    const bool out = (X < TrapezeBracePosYMin || X > TrapezeBracePosYMax) && ExtAnimationType == kCrewAnimationTrapeze;
    // Times below 0.5 put the figure on the negative-y wire, later ones on the other. The free
    // wire's middle point falls on its own boat point, so it runs straight from frame to boat.
    if (out && animationTime < 0.5) {
        hook(wireA, this, TrapezePosCrewMember);
        hook(wireB, boat, boatPointPositive);
    } else if (out) {
        hook(wireB, this, TrapezePosCrewMember);
        hook(wireA, boat, boatPointNegative);
    } else {
        hook(wireA, boat, boatPointNegative);
        hook(wireB, boat, boatPointPositive);
    }
}

void CSimCrewMember::StepUpdate(const SSimStep* step) {
    CSimBoat* boat = Boat();
    const CSimBoomBracket* bracket = boat && boat->mast ? boat->mast->boomBracket : nullptr;
    if (bracket && wireA && wireB && wireA->visual && wireB->visual) {
        const float rz = bracket->rz.current;
        // A boom swing of 4 degrees gives wire A an alpha of 1 - 3/5 = 0.4 while wire B gets 1; at
        // -4 degrees they change places.
        if (rz > kCrewWireFadeStart) {
            wireA->visual->SetAlpha(1 - (rz - kCrewWireFadeStart) / kCrewWireFadeSpan);
            wireB->visual->SetAlpha(1);
        } else if (rz < kCrewWireFadeStart) {
            wireB->visual->SetAlpha(1 - (std::fabs(rz) - kCrewWireFadeStart) / kCrewWireFadeSpan);
            wireA->visual->SetAlpha(1);
        }
        // A wire is hidden outright at an alpha of 0.1 or less, reached at a swing of about 5.5
        // degrees.
        wireB->SetVisible(wireB->visual->alpha > 0.1f);
        wireA->SetVisible(wireA->visual->alpha > 0.1f);
    }
    if (ExtAnimationType != kCrewAnimationHeel || !boat)
        return;
    // Cleared on each step of a heel-driven figure and set again only where a branch moves it, so
    // SetX works again once no branch applies.
    animationDriven = false;
    const float h = boat->angles[0];
    const float t = float(animationTime);
    const float dt = step->dt;
    float next = t;
    if (h < -kCrewHeelLimit) {
        // Only a figure already near the low end of its range carries on towards time 0: with
        // ExtAnimationTimeMin 0.2, a time of 0.22 qualifies and 0.3 does not.
        if (t <= ExtAnimationTimeMin + 0.03f) {
            next = LagFilterF(0, t, 0.5f, dt);
            animationDriven = true;
        }
    } else if (h > kCrewHeelLimit) {
        if (t >= ExtAnimationTimeMax - 0.03f) {
            next = LagFilterF(1.0f, t, 0.5f, dt);
            animationDriven = true;
        }
    } else if (t < ExtAnimationTimeMin || t > ExtAnimationTimeMax) {
        // The heel is back inside the limits but the time is still outside the range. The heel's
        // sign picks the end to return to: the minimum for zero or negative heel, the maximum for
        // positive.
        const bool lowSide = h >= -kCrewRightAngle && h <= 0;
        next = LagFilterF(lowSide ? ExtAnimationTimeMin : ExtAnimationTimeMax, t, 0.5f, dt);
        animationDriven = true;
    }
    // Posed directly, not through SetX, so X stays as it was and the change callback is not
    // called.
    if (animationDriven)
        PoseAt(next);
}
