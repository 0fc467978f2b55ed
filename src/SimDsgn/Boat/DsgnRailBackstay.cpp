// The rail and the running backstay.
#include "SimDsgn/Boat/DsgnRailBackstay.h"

#include "SimObj/Parts/SimDualBackstay.h"
#include "SimObj/Rig/SimSpars.h"

// --- rail ---

CDsgnRail::CDsgnRail(CDsgnFrame* parent, CSimRail* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), posRel(sim->posRel) {
    // Start values come from the simulated rail, so both sides agree before the first setter call.
    posDelta = sim->posDelta;
    posRel0 = sim->posRel0;
}

CSimRail* CDsgnRail::Sim() const { return static_cast<CSimRail*>(simFrame); }

void CDsgnRail::SetCtrlSensDsgn(float value) {
    if (!DsgnFinite(value))
        return;
    ctrlSensDsgn = value;
    Modified();
}

void CDsgnRail::SetPosRel(float value) {
    if (!DsgnFinite(value))
        return;
    posRel = value;
    Sim()->SetPosRel(value);
    Modified();
}

void CDsgnRail::SetPosDelta(const SFloat3* value) {
    if (!DsgnFinite(value))
        return;
    posDelta = *value;
    Sim()->SetPosDelta(posDelta);
    Modified();
}

void CDsgnRail::SetPosRel0(float value) {
    if (!DsgnFinite(value))
        return;
    posRel0 = value;
    Sim()->SetPosRel0(value);
    Modified();
}

// --- dual backstay ---

CDsgnDualBackstay::CDsgnDualBackstay(CDsgnFrame* parent, CSimDualBackstay* sim, const GUID& guid)
    : TDsgnFrameFace(parent, sim, guid), ropeFaceCount(sim->ropeFaceCount), ropeRadius(sim->ropeRadius),
      ropeSegmentCount(sim->ropeSegmentCount) {
    // The rope values were copied from the simulated backstay above, so this reset changes none of
    // them.
    sim->ResetRopes();
}

CSimDualBackstay* CDsgnDualBackstay::Sim() const { return static_cast<CSimDualBackstay*>(simFrame); }

// Matches by value, not by index, because the two lists differ in order. Points added at heights
// 12, 8 and 10 stand at 2, 0 and 1 in a list sorted upwards. Call it while both lists still hold
// the point; without a match it gives -1. Of equal points the first is returned, which serves as
// well as the others.
int32_t CDsgnDualBackstay::SimIndexOf(int32_t index) const {
    const SFloat3& point = mastPositions[index];
    const CItemArray<SFloat3>& sim = Sim()->mastPositions;
    for (int32_t i = 0; i < sim.count; ++i)
        if (DsgnEqual3(sim[i], point))
            return i;
    return -1;
}

void CDsgnDualBackstay::AddMastPosition(const SFloat3* point) {
    if (!point)
        return;
    mastPositions.Add(*point);
    Sim()->AddMastPosition(*point);
    Sim()->ResetRopes();
    Modified();
}

void CDsgnDualBackstay::RemoveMastPosition(int32_t index) {
    if (index < 0 || index >= mastPositions.count)
        return;
    // The simulated point goes first: once the loop below has moved the points, this index names
    // another one.
    Sim()->RemoveMastPosition(SimIndexOf(index));
    // Closes the gap, then drops the last place: removing index 1 of 4 moves 2 to 1 and 3 to 2 and
    // leaves 3 points in their old order.
    for (int32_t k = index; k + 1 < mastPositions.count; ++k)
        mastPositions[k] = mastPositions[k + 1];
    mastPositions.SetCount(mastPositions.count - 1);
    Modified();
}

// Null when the index is out of range. The pointer leads into the list itself, so don't keep it
// across an add or a removal.
const SFloat3* CDsgnDualBackstay::GetMastPosition(int32_t index) {
    return index >= 0 && index < mastPositions.count ? &mastPositions[index] : nullptr;
}

// Shared by both sides: 0 goes with boatPosP, 1 with boatPosS. An unchanged point returns early
// and spares the rope reset; the callers have already refused null and non-finite points.
void CDsgnDualBackstay::SetBoatPos(SFloat3& stored, int32_t side, const SFloat3& point) {
    if (DsgnEqual3(stored, point))
        return;
    stored = point;
    Sim()->SetSideBoatPos(side, point);
    Sim()->ResetRopes();
    Modified();
}

void CDsgnDualBackstay::SetBoatPosP(const SFloat3* point) {
    if (DsgnFinite(point))
        SetBoatPos(boatPosP, 0, *point);
}
void CDsgnDualBackstay::SetBoatPosS(const SFloat3* point) {
    if (DsgnFinite(point))
        SetBoatPos(boatPosS, 1, *point);
}

void CDsgnDualBackstay::SetMastPosition(const SFloat3* point, int32_t index) {
    if (!DsgnFinite(point))
        return;
    if (index < 0 || index >= mastPositions.count || DsgnEqual3(mastPositions[index], *point))
        return;
    // Looked up before the new point is stored; afterwards the search would be for a point the
    // simulated list does not hold yet.
    const int32_t simIndex = SimIndexOf(index);
    mastPositions[index] = *point;
    Sim()->SetMastPosition(simIndex, *point);
    Sim()->ResetRopes();
    Modified();
}

// The simulated backstay rebuilds both sides' ropes when its value changes.
void CDsgnDualBackstay::SetRopeFaceCount(int32_t value) {
    // An equal value stops here, so the ropes are not rebuilt for nothing.
    if (value == ropeFaceCount)
        return;
    ropeFaceCount = value;
    Sim()->SetRopeFaceCount(value);
    Modified();
}

void CDsgnDualBackstay::SetRopeRadius(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == ropeRadius)
        return;
    ropeRadius = value;
    Sim()->SetRopeRadius(value);
    Modified();
}

void CDsgnDualBackstay::SetRopeSegmentCount(int32_t value) {
    if (value == ropeSegmentCount)
        return;
    ropeSegmentCount = value;
    Sim()->SetRopeSegmentCount(value);
    Modified();
}

void CDsgnDualBackstay::SetRopeTexture(const StrW* value) {
    if (!value)
        return;
    if (value->Equals(ropeTexture))
        return;
    ropeTexture = *value;
    Sim()->SetRopeTexture(ropeTexture);
    Modified();
}

void CDsgnDualBackstay::SetRopeTextureRepeat(float value) {
    if (!DsgnFinite(value))
        return;
    if (value == ropeTextureRepeat)
        return;
    ropeTextureRepeat = value;
    Sim()->SetRopeTextureRepeat(value);
    Modified();
}
