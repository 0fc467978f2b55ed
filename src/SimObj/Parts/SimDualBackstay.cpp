// The dual backstay's legs, their lengths between slack and taut, and the shroud hand-over.
#include "SimObj/Parts/SimDualBackstay.h"

#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

// Seconds: the legs' time constant between slack and taut.
constexpr float kBackstayLegTime = 0.4f;

bool BackstayVec3Equal(const SFloat3& a, const SFloat3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The fading leg: fully drawn at h below its rest length, gone at the rest length.
void BackstayFadeLeg(CSimRope* rope, float length, float rest, float distance) {
    // The fade covers the upper half of the way from straight to slack. With rest 10 and distance
    // 9, h is 0.5: alpha is 1 at length 9.5, 0.5 at 9.75 and 0 at 10. Outside that window alpha
    // keeps its value, and a leg whose rest length equals its distance has no window, which also
    // keeps the division below from a zero h.
    const float h = (rest - distance) / 2;
    if (!rope->visual || !(length >= rest - h && length <= rest) || !(h > 0))
        return;
    rope->visual->alpha = std::clamp(1 - (length - (rest - h)) / h, 0.0f, 1.0f);
}

} // namespace

// Point 1 is the boat end of the rope; AddLeg puts the mast end in first, as point 0.
float CSimDualBackstaySide::LegLength(int32_t i) const { return legs[i].rope->points[1].len; }
float CSimDualBackstaySide::LegDistance(int32_t i) const { return legs[i].rope->points[1].distSum; }
void CSimDualBackstaySide::SetLegLength(int32_t i, float length) { legs[i].rope->points[1].len = length; }

void CSimDualBackstaySide::SetLegsSelected(bool on) {
    for (int32_t i = 0; i < legs.count; ++i)
        legs[i].rope->SetVisible(on);
}

CSimDualBackstay::CSimDualBackstay(CSimManager* manager, CSimBoat* boatValue, const GUID& guid)
    : CSimPartFrame(manager, guid), boat(boatValue) {
    // The sail's own shroud points are copied here because ApplySide later overwrites them. Only
    // counts of 2 and 3 are kept, the two that ApplySide can give back; otherwise the list stays
    // empty.
    const CSimMainsail* mainsail = Mainsail();
    if (mainsail && (mainsail->shroudPosCount == 2 || mainsail->shroudPosCount == 3))
        for (int32_t i = 0; i < mainsail->shroudPosCount; ++i)
            savedShrouds.Add(mainsail->shroudPos[i]);
}

// The leg ropes are children and go with the frame.
CSimDualBackstay::~CSimDualBackstay() = default;

CSimMainsail* CSimDualBackstay::Mainsail() const {
    if (!boat || !boat->mast || !boat->mast->boomBracket)
        return nullptr;
    return boat->mast->boomBracket->mainsail;
}

// Falls back from the mast to the boat and then to the backstay itself, so the result is not null
// and callers use it unchecked.
CSimFrame* CSimDualBackstay::MastFrame() {
    if (boat && boat->mast)
        return boat->mast;
    return boat ? static_cast<CSimFrame*>(boat) : this;
}

// The position must already be in mastPositions, since the update at the end reads that list at
// the index of every leg, the new one included.
void CSimDualBackstay::AddLeg(CSimDualBackstaySide& side, const SFloat3& mastPosition) {
    auto* rope = ObjectCreate<CSimRope>(GetManager(), guid);
    if (!rope)
        return;
    CSimFrame* boatFrame = boat ? static_cast<CSimFrame*>(boat) : this;
    rope->AddFixedPoint(MastFrame(), mastPosition, 1, -1);
    rope->AddFixedPoint(boatFrame, side.boatPoint, std::clamp(ropeSegmentCount, 1, 64), -1);
    rope->SetVisible(false);
    AddChild(rope);
    // The rest length of 0 is a placeholder that the update on the next line replaces.
    side.legs.Add({0, rope});
    UpdateSideRopes(side);
}

// Brings the legs of one side in line with the current positions and rope settings. Legs and mast
// positions are matched by index alone, so there must not be more legs than positions.
void CSimDualBackstay::UpdateSideRopes(CSimDualBackstaySide& side) {
    const SDouble3* mast = MastFrame()->GetEffectivePosition();
    const SFloat3 d = {side.boatPoint.x - float(mast->x), side.boatPoint.y - float(mast->y),
                       side.boatPoint.z - float(mast->z)};
    const float reach = VecLength_f3(d);
    for (int32_t i = side.legs.count - 1; i >= 0; --i) {
        SDualBackstayLeg& leg = side.legs[i];
        // Slack is the way along the mast and then across to the boat point, which is no shorter
        // than the straight line. With a mast position at z -12 and a reach of 5 it is 17, against
        // 13 straight if the two are at right angles. The max keeps the rest length from falling
        // below the rope's own distance.
        leg.restLength = std::max(std::fabs(mastPositions[i].z) + reach, side.LegDistance(i));
        CSimRope* rope = leg.rope;
        rope->SetPointPos(0, mastPositions[i]);
        rope->SetPointPos(1, side.boatPoint);
        // The setter stores the count as given; the limit of 1 to 64 is applied where a rope takes
        // it, here and in AddLeg.
        rope->points[1].segments = std::clamp(ropeSegmentCount, 1, 64);
        rope->SetFaceCount(ropeFaceCount);
        rope->SetRadius(ropeRadius);
        if (rope->visual) {
            if (!rope->visual->textureFileName.Equals(ropeTexture))
                rope->visual->SetTextureFileName(ropeTexture);
            rope->visual->textureRepeat = ropeTextureRepeat;
        }
    }
}

// Ascending z is what lets ApplySide take the last entry as the one with the greatest z. The legs
// are not moved along with the positions: each rope takes over the position now at its index and
// keeps its current length.
void CSimDualBackstay::SortMastPositions() {
    // Insertion sort: stable, and the lists are a few entries long.
    for (int32_t i = 1; i < mastPositions.count; ++i)
        for (int32_t k = i; k > 0 && mastPositions[k - 1].z > mastPositions[k].z; --k)
            std::swap(mastPositions[k - 1], mastPositions[k]);
    UpdateSideRopes(sideP);
    UpdateSideRopes(sideS);
}

void CSimDualBackstay::AddMastPosition(const SFloat3& value) {
    // The list grows before the legs do, because AddLeg reads the new entry through
    // UpdateSideRopes.
    mastPositions.Add(value);
    AddLeg(sideP, value);
    AddLeg(sideS, value);
    SortMastPositions();
}

void CSimDualBackstay::RemoveMastPosition(int32_t index) {
    if (index < 0 || index >= mastPositions.count)
        return;
    for (int32_t k = index; k + 1 < mastPositions.count; ++k)
        mastPositions[k] = mastPositions[k + 1];
    mastPositions.SetCount(mastPositions.count - 1);
    for (CSimDualBackstaySide* side : {&sideP, &sideS}) {
        // A side for which a rope could not be created has fewer legs than there are positions.
        if (index >= side->legs.count)
            continue;
        CSimRope* rope = side->legs[index].rope;
        // The rope leaves the child list before it is deleted, so the frame holds no pointer to a
        // dead child.
        RemoveChild(rope);
        delete rope;
        for (int32_t k = index; k + 1 < side->legs.count; ++k)
            side->legs[k] = side->legs[k + 1];
        side->legs.SetCount(side->legs.count - 1);
    }
    // The ropes are refreshed only now, when both sides have dropped their leg and the indices
    // match again.
    SortMastPositions();
}

void CSimDualBackstay::SetMastPosition(int32_t index, const SFloat3& value) {
    if (index < 0 || index >= mastPositions.count || BackstayVec3Equal(mastPositions[index], value))
        return;
    mastPositions[index] = value;
    // The entry may move, so the caller's index can then mean another position: with z values -12,
    // -8 and -4, setting index 0 to -6 leaves it at index 1.
    SortMastPositions();
}

void CSimDualBackstay::SetSideBoatPos(int32_t sideIndex, const SFloat3& value) {
    CSimDualBackstaySide& side = *Side(sideIndex);
    if (BackstayVec3Equal(side.boatPoint, value))
        return;
    side.boatPoint = value;
    // Height plays no part in the angle: a boat point at (-3, 0) gives 0, one at (0, 2) gives
    // pi/2.
    side.angle = AngleAbs_f2_f2({value.x, value.y}, {-1, 0});
    UpdateSideRopes(side);
}

#define BACKSTAY_ROPE_SETTER(Name, Type, member)                                                  \
    void CSimDualBackstay::Set##Name(Type value) {                                                \
        if (member == value)                                                                      \
            return;                                                                               \
        member = value;                                                                           \
        UpdateSideRopes(sideP);                                                                   \
        UpdateSideRopes(sideS);                                                                   \
    }
BACKSTAY_ROPE_SETTER(RopeFaceCount, int32_t, ropeFaceCount)
BACKSTAY_ROPE_SETTER(RopeRadius, float, ropeRadius)
BACKSTAY_ROPE_SETTER(RopeSegmentCount, int32_t, ropeSegmentCount)
BACKSTAY_ROPE_SETTER(RopeTextureRepeat, float, ropeTextureRepeat)
#undef BACKSTAY_ROPE_SETTER

void CSimDualBackstay::SetRopeTexture(const StrW& value) {
    if (ropeTexture.Equals(value))
        return;
    ropeTexture = value;
    UpdateSideRopes(sideP);
    UpdateSideRopes(sideS);
}

void CSimDualBackstay::ResetRopes() {
    for (CSimDualBackstaySide* side : {&sideP, &sideS}) {
        side->state = kBackstaySetUp;
        for (int32_t i = 0; i < side->legs.count; ++i)
            side->SetLegLength(i, side->LegDistance(i));
        side->SetLegsSelected(true);
    }
}

// The two end states put every leg at its final length and alpha at once. The two moving states
// only show the ropes and leave the way there to StepSide, so a side turned round halfway carries
// on from its present length.
void CSimDualBackstay::SetSideState(CSimDualBackstaySide* side, int32_t state) {
    if (side->state == state)
        return;
    side->state = state;
    for (int32_t i = 0; i < side->legs.count; ++i) {
        CSimRope* rope = side->legs[i].rope;
        switch (state) {
        case kBackstayReleased:
            rope->SetVisible(false);
            if (rope->visual)
                rope->visual->SetAlpha(0);
            side->SetLegLength(i, side->legs[i].restLength);
            break;
        case kBackstayReleasing:
        case kBackstaySettingUp: rope->SetVisible(true); break;
        case kBackstaySetUp:
            rope->SetVisible(true);
            if (rope->visual)
                rope->visual->SetAlpha(1);
            side->SetLegLength(i, side->LegDistance(i));
            break;
        default: break;
        }
    }
    // Makes the next StepUpdate hand this side to the mainsail again if the boom is on it.
    side->applied = false;
}

void CSimDualBackstay::StepSide(CSimDualBackstaySide& side, float dt) {
    // The share of the remaining gap closed in this step: 0.05 for a dt of 0.02 s. The cap of 0.9
    // keeps a long step from carrying a leg past its target.
    const float k = std::min(dt / kBackstayLegTime, 0.9f);
    if (side.state == kBackstayReleasing) {
        for (int32_t i = side.legs.count - 1; i >= 0; --i) {
            const float length = side.LegLength(i), rest = side.legs[i].restLength;
            // The gap shrinks by a fraction each step and would not close by itself, hence the 1%
            // tolerance. From 9 to a rest length of 10 at k = 0.05, the leg passes 9.9 after 45
            // steps, about 0.9 s.
            if (0.99f * rest <= length) {
                SetSideState(&side, kBackstayReleased);
                break; // the side is released: the other legs took their rest lengths with it
            }
            side.SetLegLength(i, length + (rest - length) * k);
            BackstayFadeLeg(side.legs[i].rope, length, rest, side.LegDistance(i));
        }
    } else if (side.state == kBackstaySettingUp) {
        for (int32_t i = 0; i < side.legs.count; ++i) {
            const float length = side.LegLength(i), distance = side.LegDistance(i);
            // The first leg within 0.1% of its straight distance finishes the whole side;
            // SetSideState then pulls the others straight too, so the loop can stop.
            if (length <= 1.001f * distance) {
                SetSideState(&side, kBackstaySetUp);
                break;
            }
            side.SetLegLength(i, length + (distance - length) * k);
            BackstayFadeLeg(side.legs[i].rope, length, side.legs[i].restLength, distance);
        }
    }
    // Runs on every step, whether or not the state changed, and after any change made above.
    if (side.changeCallback)
        side.changeCallback(side.changeUser, &side);
}

void CSimDualBackstay::ApplySide(CSimDualBackstaySide* side) {
    CSimMainsail* mainsail = Mainsail();
    if (mainsail) {
        if (side->state == kBackstayReleased) {
            // With no saved points the count stays at 0 and the sail is left without shrouds.
            mainsail->shroudPosCount = 0;
            if (savedShrouds.count == 2)
                mainsail->SetShroudPositions2(savedShrouds[0], savedShrouds[1]);
            else if (savedShrouds.count == 3)
                mainsail->SetShroudPositions3(savedShrouds[0], savedShrouds[1], savedShrouds[2]);
        } else {
            // The y is made positive, so both boards hand over the same form: (-3, -1.5, 0)
            // becomes (-3, 1.5, 0). The second point is the mast position with the greatest z.
            const SFloat3& p = side->boatPoint;
            mainsail->shroudPos[0] = {p.x, std::fabs(p.y), p.z};
            if (mastPositions.count > 0)
                mainsail->shroudPos[1] = mastPositions[mastPositions.count - 1];
            mainsail->shroudPosCount = 2;
        }
    }
    // A side on its way is applied again every step.
    if (side->state != kBackstayReleasing && side->state != kBackstaySettingUp)
        side->applied = true;
}

void CSimDualBackstay::StepUpdate(const SSimStep* step) {
    // Both sides move before the hand-over, so a state reached in this step goes to the mainsail
    // in the same step.
    StepSide(sideP, step->dt);
    StepSide(sideS, step->dt);
    const CSimBoomBracket* bracket = boat && boat->mast ? boat->mast->boomBracket : nullptr;
    if (!bracket)
        return;
    // A positive angle selects side P, a negative one side S, and at exactly 0 the sail keeps what
    // it has. Applying one side clears the other's flag, so that one is handed over afresh when
    // the boom swings back.
    const float rz = bracket->rz.current;
    if (rz > 0 && !sideP.applied) {
        ApplySide(&sideP);
        sideS.applied = false;
    } else if (rz < 0 && !sideS.applied) {
        ApplySide(&sideS);
        sideP.applied = false;
    }
}
