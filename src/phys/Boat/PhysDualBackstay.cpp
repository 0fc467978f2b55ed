// The running backstays' tension values and side changes.
#include "phys/Boat/PhysDualBackstay.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysControls.h"

#include "SimObj/Ropes/SimRope.h"
#include "SimObj/Sails/SimMainsailTuner.h"

#include "foundation/core/MemMgr.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Units per second of the user's trim of a side.
constexpr float kBackstaySideRate = 0.25f;
// 1/s: the value's approach to its target.
constexpr float kBackstayValueRate = 4.0f;

// The block comes from the memory manager's heap, so it has to go back through MemMgrHeapFree and
// not through delete.
template <typename T>
T* DualBackstayNewRecord(const T& init) {
    void* block = MemMgrHeapAllocOrThrow(sizeof(T));
    return new (block) T(init);
}

} // namespace

CPhysDualBackstay::CPhysDualBackstay(CPhysBoat* boat, CSimDualBackstay* simBackstay, CPhysBoomBracket* bracket)
    : CSimPhysFrame(simBackstay, boat, 0), Boat(boat), SimBackstay(simBackstay) {
    BracketLink = DualBackstayNewRecord(SBackstayBracketLink{false, bracket, this});
    SideA = DualBackstayNewRecord(SBackstaySideControl{});
    InitSide(SideA, &simBackstay->sideP, -1);
    SideB = DualBackstayNewRecord(SBackstaySideControl{});
    InitSide(SideB, &simBackstay->sideS, +1);
}

CPhysDualBackstay::~CPhysDualBackstay() {
    // The controller goes before its record, because the record is the context its callback would
    // use.
    for (SBackstaySideControl* record : {SideA, SideB}) {
        if (!record)
            continue;
        delete record->Controller;
        MemMgrHeapFree(record);
    }
    MemMgrHeapFree(BracketLink);
}

// The record is complete before the controller is made, since the callback reads Side and Owner
// from it. Value, Target and SetValue start at 0.
void CPhysDualBackstay::InitSide(SBackstaySideControl* record, CSimDualBackstaySide* side, int32_t sign) {
    *record = {nullptr, side, this, sign, 0, 0, 0};
    record->Controller =
        PhysCreateControl(SimBackstay, kBackstaySideRate, &CPhysDualBackstay::OnSideControl, record, false);
}

// Both sides feed the same tuner input, so the side that passed a value last decides. Without a
// tuner the record still keeps its value.
void CPhysDualBackstay::PassValue(SBackstaySideControl* record, float value) {
    record->Value = std::clamp(value, 0.0f, 1.0f);
    if (Boat && Boat->MainsailTuner)
        Boat->MainsailTuner->SetBackstay(record->Value);
}

void CPhysDualBackstay::OnSideControl(void* context, IController*, float change) {
    auto* record = static_cast<SBackstaySideControl*>(context);
    // Trim acts on a side that is fully set up; in the other states it is dropped.
    if (record->Side->state != kBackstaySetUp || !std::isfinite(change))
        return;
    // A positive change eases the tension: from a target of 0.6 a change of 0.1 leads to 0.5. The
    // released mark of -1 counts as 0.
    const float t = std::max(record->Target, 0.0f) - change;
    if (t == record->Value || std::isnan(t))
        return;
    record->Owner->PassValue(record, t);
    // Copied back after PassValue, so the clamped value is stored. With target and value equal,
    // UpdateSide has nothing left to follow.
    record->Target = record->SetValue = record->Value;
}

void CPhysDualBackstay::SetSideUp(SBackstaySideControl* record, bool up) {
    CSimDualBackstaySide* side = record->Side;
    switch (side->state) {
    case kBackstayReleased:
        if (!up)
            break;
        side->state = kBackstaySettingUp;
        side->SetLegsSelected(true);
        // The side aims again for the value it was last trimmed to; UpdateSide starts following it
        // once the state is set up.
        record->Target = record->SetValue;
        for (int32_t i = 0; i < side->legs.count; ++i)
            side->SetLegLength(i, side->legs[i].restLength);
        break;
    case kBackstayReleasing:
    case kBackstaySettingUp:
        // A movement under way can be turned round before it has ended.
        SimBackstay->SetSideState(side, up ? kBackstaySettingUp : kBackstayReleasing);
        break;
    case kBackstaySetUp:
        if (up)
            break;
        // The state stays set up for now: UpdateSide first lets the tension off and then changes
        // it to releasing.
        record->Target = kBackstayTargetReleased;
        for (int32_t i = 0; i < side->legs.count; ++i)
            side->SetLegLength(i, side->LegDistance(i));
        break;
    default: break;
    }
    side->applied = false;
}

void CPhysDualBackstay::UpdateSide(SBackstaySideControl* record, const SSimStep* step) {
    CSimDualBackstaySide* side = record->Side;
    if (side->state != kBackstaySetUp)
        return;
    // The mark of -1 is no tension, so the value heads for 0 while the release is remembered.
    const bool released = record->Target == kBackstayTargetReleased;
    const float t = released ? 0.0f : record->Target;
    const float dt = step->dt;
    float v = record->Value;
    // The step is a fraction of the remaining distance: from 1 towards 0 with dt 0.01 the value
    // becomes 0.96, then about 0.92.
    if (t > record->Value)
        v = record->Value + (t - record->Value) * dt * kBackstayValueRate;
    else if (t < record->Value)
        v = record->Value - (record->Value - t) * dt * kBackstayValueRate;
    if (v != record->Value)
        PassValue(record, v);
    if (!released || std::fabs(record->Value - t) > 0.01f)
        return;
    // Such an approach does not quite arrive at 0, so the last 0.01 is dropped in one step; from
    // full tension that point comes after about 1.15 s.
    if (record->Value != 0) {
        PassValue(record, 0);
        record->Target = 0;
    }
    if (side->state != kBackstayReleasing) {
        side->state = kBackstayReleasing;
        side->SetLegsSelected(true);
        side->applied = false;
    }
}
