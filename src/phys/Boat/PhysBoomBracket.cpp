// The boom bracket's swing: relaxed integration of its own moment with soft stops at the limits.
#include "phys/Boat/PhysBoomBracket.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysDualBackstay.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysSpars.h"

#include "SimObj/Rig/SimSpars.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

CSimPhysFrame* BracketMakeMainsail(CPhysBoomBracket* bracket, CSimMainsail* simMainsail) {
    return new CPhysMainsail(bracket, simMainsail);
}

// The sail's flow is measured at the bracket's new angle and its sides move with it, as the jib's do
// after each of its turns.
void BracketMainsailFollows(CSimPhysFrame* mainsail, const SSimStep* step) {
    // A table entry may hand over a frame that is no CPhysSailBase, or null; the cast then gives
    // null and nothing is updated.
    if (auto* sail = dynamic_cast<CPhysSailBase*>(mainsail))
        sail->UpdateFlipState(step);
}

int32_t BracketMainsheetBoomIndex(CPhysBoat* boat) {
    if (!boat->Mainsheet || !boat->BoomBracket)
        return -1;
    return boat->Mainsheet->BoomPoint(boat->BoomBracket->SimBracket->boom);
}

} // namespace

// Each entry is tested for null before it is called, so a host may clear one as well as replace
// it.
SPhysMainsailHooks gPhysMainsailHooks = {&BracketMakeMainsail, &BracketMainsailFollows,
                                            &BracketMainsheetBoomIndex};

// The built limits are copied here, before later calls narrow the simulated bracket's range,
// because ReleaseToBuiltLimits has no other source for them.
CPhysBoomBracket::CPhysBoomBracket(CSimBoomBracket* simBracket, CSimPhysFrame* parentFrame, CPhysBoat* boat)
    : CSimPhysFrame(simBracket, parentFrame, kBlockMomentZ), Boat(boat), SimBracket(simBracket),
      Parent(parentFrame), BuiltRzMin(simBracket->rz.min), BuiltRzMax(simBracket->rz.max) {
    if (simBracket->boom)
        Boom = new CPhysBoom(simBracket->boom, this);
    if (simBracket->mainsail && gPhysMainsailHooks.create)
        Mainsail = gPhysMainsailHooks.create(this, simBracket->mainsail);
}

// The angle is written before the hook runs, since the sail measures its flow at the bracket's
// present angle.
void CPhysBoomBracket::SetAngle(float rz, const SSimStep* step) {
    SimBracket->SetRz(rz, false);
    if (Mainsail && gPhysMainsailHooks.follow)
        gPhysMainsailHooks.follow(Mainsail, step);
}

void CPhysBoomBracket::ReleaseToBuiltLimits() {
    // The maximum first: a held boom has both limits at 0, and a maximum set first never drags the
    // minimum along unless the built limits cross.
    SimBracket->SetRzMax(BuiltRzMax);
    SimBracket->SetRzMin(BuiltRzMin);
}

void CPhysBoomBracket::Start(const SSimStep*) {
    RzStart = SimBracket->rz.current;
    Omega = OmegaPrev = 0;
}

// Freezes the angle and speed the step starts from. BeginStep and Integrate both work from these,
// so this has to run before them.
void CPhysBoomBracket::PrepareStep() {
    RzStart = SimBracket->rz.current;
    OmegaPrev = Omega;
}

void CPhysBoomBracket::BeginStep(const SSimStep* step) {
    // The share of the new speed taken per pass: 0.25 up to a step of 0.04 s, less beyond it, so
    // 0.1 s gives 0.1.
    Relax = std::min(0.01f / step->dt, 0.25f);
    // Catches a negative or NaN share, which the minimum lets through.
    if (!(Relax >= 0))
        Relax = 0.25f;
    RelaxRest = 1 - Relax;
    // First guess for the step: the boom goes on at its last speed until Integrate corrects it.
    SetAngle(RzStart + Omega * step->dt, step);
}

void CPhysBoomBracket::BeginSubstep() {
    // Set afresh each substep because AddForces adds the taut mainsheet's share to it; without the
    // reset that share would pile up.
    InertiaZExtra = 0.001f;
    CalcInertiaTree(Inertia, {0, 0, 0}, SimBracket);
}

// Leaves the narrowest range of all the limits. A side not released caps only its own direction:
// SideA at 0.8 rad holds the upper limit to 0.76, SideB the lower one to -0.76.
void CPhysBoomBracket::GetRzLimits(float& lower, float& upper) const {
    lower = std::max(RzMinLimit, SimBracket->rz.min);
    upper = std::min(RzMaxLimit, SimBracket->rz.max);
    const CPhysDualBackstay* backstay = Boat ? Boat->DualBackstay : nullptr;
    if (!backstay)
        return;
    const CSimDualBackstaySide* p = backstay->SideA ? backstay->SideA->Side : nullptr;
    const CSimDualBackstaySide* s = backstay->SideB ? backstay->SideB->Side : nullptr;
    if (p && p->state != kBackstayReleased)
        upper = std::min(upper, 0.95f * p->angle);
    if (s && s->state != kBackstayReleased)
        lower = std::max(lower, -0.95f * s->angle);
}

// Scaling by the inertia makes the stop's angular acceleration the same for a light or a heavy
// boom. At 0.02 rad past the upper limit and still swinging out at 1 rad/s, d is -0.02 and the
// torque -30 times the inertia. The far states go undamped, as Integrate zeroes their speed
// anyway.
float CPhysBoomBracket::StopTorque(int32_t state, float d, float omega, float inertia) {
    if (state == kBracketFarBelow || state == kBracketFarAbove)
        return 1000 * inertia * d;
    return 1000 * inertia * (d - 0.01f * omega);
}

void CPhysBoomBracket::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    CPhysMainsheet* sheet = Boat ? Boat->Mainsheet : nullptr;
    // Must precede the sum below, so that the stop torque and the swing in Integrate use the same
    // inertia.
    if (sheet && gPhysMainsailHooks.mainsheetBoomIndex &&
        sheet->HoldsBoomTaut(gPhysMainsailHooks.mainsheetBoomIndex(Boat)))
        InertiaZExtra += InertiaAddZ;
    const float inertia = Inertia.z + InertiaZExtra;
    const float a = SimBracket->rz.current;
    float lo, hi, d;
    GetRzLimits(lo, hi);
    if (a < lo - kBracketStopZone) {
        // The state is kept for Integrate, which puts a boom this far out back instead of
        // integrating it.
        StopState = kBracketFarBelow;
        d = kBracketStopReset;
    } else if (a > hi + kBracketStopZone) {
        StopState = kBracketFarAbove;
        d = -kBracketStopReset;
    } else if (a < lo) {
        StopState = kBracketInLowerStop;
        d = lo - a;
    } else if (a > hi) {
        StopState = kBracketInUpperStop;
        d = hi - a;
    } else {
        StopState = kBracketFree;
        return;
    }
    const float torque = StopTorque(StopState, d, Omega, inertia);
    if (torque == 0)
        return;
    forceRecord.Moment().z += torque;
    if (!Parent)
        return;
    SFloat3 reaction;
    // The parent takes the opposite torque, turned out of the bracket's axes by its matrix, so the
    // stop pushes against the mast and not against nothing.
    VecRotate_f3_d4x4({0, 0, -torque}, *SimBracket->GetEffectiveMatrix(), reaction);
    SFloat3& m = Parent->forceRecord.Moment();
    m = {m.x + reaction.x, m.y + reaction.y, m.z + reaction.z};
}

void CPhysBoomBracket::Integrate(const SSimStep* step) {
    const float dt = step->dt;
    if (StopState == kBracketFarBelow || StopState == kBracketFarAbove) {
        float lo, hi;
        GetRzLimits(lo, hi);
        // Puts the boom 0.0001 rad inside the zone, so the next pass finds it in the soft stop and
        // not far out again. With a lower limit of -1, a boom at -1.3 goes to about -1.1744.
        // RzStart moves too, or the next pass would start from the old angle.
        RzStart = StopState == kBracketFarBelow ? lo - kBracketStopReset : hi + kBracketStopReset;
        Omega = 0;
        SetAngle(RzStart, step);
        return;
    }
    // Without the block on the z moment the bracket does not swing by itself: it stays at its
    // present angle with no speed.
    if (!(blockMask & kBlockMomentZ)) {
        RzStart = SimBracket->rz.current;
        Omega = 0;
        SetAngle(RzStart, step);
        return;
    }
    const float inertia = Inertia.z + InertiaZExtra;
    const float mz = forceRecord.Moment().z;
    // No inertia (a bracket without mass): the moment cannot turn it.
    const float spin = inertia > 0 ? mz * dt / inertia : 0.0f;
    // Blends the speed this moment would give from the step's start with the last pass's speed.
    // With a share of 0.25, a start at rest and a steady spin of 0.4, passes give 0.1, then 0.175,
    // closing in on 0.4.
    Omega = std::clamp(Relax * (OmegaPrev + spin) + RelaxRest * Omega, -kPiF, kPiF);
    // NaN fails both comparisons of the clamp and comes through it, so it is caught afterwards;
    // left in, it would spread to the angle and to later steps.
    if (std::isnan(Omega))
        Omega = 0;
    // Always measured from RzStart, so repeated passes refine one step's swing instead of adding
    // to it.
    SetAngle(RzStart + Omega * dt, step);
}
