// The spinnaker: mirrored to the side it is set to, hoisted towards the wind at its head, doused, and
// carried through the pole's gybe with its guy point moved to the other sheet.
#include "phys/Boat/PhysPointedSails.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysControls.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Angles.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SSailRules kSpinnakerRules = {true, false, false, false, false};

} // namespace

CPhysSpinnaker::CPhysSpinnaker(CSimSpinnaker* spinnaker, CPhysSpinnakerPole* pole)
    : CPhysPointedSail(pole, pole->BoatPhysics, spinnaker, kSpinnakerRules), SimSpinnaker(spinnaker), Pole(pole) {
    HoistController =
        PhysCreateRelController<CPhysSpinnaker, &CPhysSpinnaker::OnHoistControl>(spinnaker, this, 4.0f, true);
    CreateSegments(spinnaker);
    RefreshGeometry();
}

// A direction of zero counts as +1, so the result can be used as a mirror factor without a zero
// case.
float CPhysSpinnaker::Direction() { return SimSpinnaker->direction < 0 ? -1.0f : 1.0f; }

CPhysSheet* CPhysSpinnaker::PhysSheet(int32_t side) {
    if (!BoatPhysics)
        return nullptr;
    return side == 0 ? static_cast<CPhysSheet*>(BoatPhysics->SpinnakerSheetP)
                     : static_cast<CPhysSheet*>(BoatPhysics->SpinnakerSheetS);
}

CSimSheet* CPhysSpinnaker::SimSheet(int32_t side) {
    CPhysSheet* sheet = PhysSheet(side);
    return sheet ? sheet->Sheet : nullptr;
}

// Threads the sheet through the pole's end as its point 1, next to the sail. The gybe frame is
// preferred when there is one, so that the guy point swings with it during a gybe. The guyOn flag
// makes a second call harmless.
void CPhysSpinnaker::PutGuySim(int32_t k) {
    CSimSheet* sheet = SimSheet(k);
    if (SimSpinnaker->guyOn[k] || !sheet || sheet->points.count < 1)
        return;
    SimSpinnaker->guyOn[k] = true;
    CSimFrame* end = Pole->SimPole->gybeFrame ? static_cast<CSimFrame*>(Pole->SimPole->gybeFrame) : Pole->SimPole;
    sheet->InsertPoint(end, SimSpinnaker->sheetAttach[k], 1);
}

void CPhysSpinnaker::TakeGuySim(int32_t k) {
    CSimSheet* sheet = SimSheet(k);
    if (!SimSpinnaker->guyOn[k] || !sheet || sheet->points.count < 2)
        return;
    SimSpinnaker->guyOn[k] = false;
    sheet->RemovePoint(1);
    if (sheet->handIndex > 0)
        --sheet->handIndex;
    if (sheet->pulleyIndex > 0)
        --sheet->pulleyIndex;
}

// The physical sheet follows the simulated one by comparing counts: a point is inserted only while
// it has fewer links than the simulated sheet has points.
void CPhysSpinnaker::PutGuyPhys(int32_t k) {
    if (CPhysSheet* sheet = PhysSheet(k); sheet && sheet->Links.count < sheet->Sheet->points.count)
        sheet->InsertPoint(1);
}

void CPhysSpinnaker::TakeGuyPhys(int32_t k) {
    if (CPhysSheet* sheet = PhysSheet(k); sheet && sheet->Links.count > sheet->Sheet->points.count)
        sheet->RemovePoint(1);
}

// Moves the guy point from the other sheet to sheet k. The simulated sheets must change first,
// because the physical pair acts on the difference in counts and would otherwise find none.
void CPhysSpinnaker::MoveGuy(int32_t k) {
    PutGuySim(k);
    TakeGuySim(1 - k);
    PutGuyPhys(k);
    TakeGuyPhys(1 - k);
}

// HoistState is 0 with the sail up, 1 while hoisting, 2 when down and 3 while dousing. The pole
// swings freely when the sail is up or being doused, but not during a gybe, when its angle is
// prescribed.
void CPhysSpinnaker::ApplyPoleLockRule() {
    Pole->SetTurning(!Pole->Gybing && (HoistState == 0 || HoistState == 3));
}

// Collects the control's movement until it amounts to 1, then starts the douse or the hoist. With
// the sail up, changes of -0.4 build 0.4, 0.8 and 1.2, and the third starts the douse. Movement
// the other way takes progress off, down to 0, and input during a hoist or douse is ignored.
void CPhysSpinnaker::OnHoistControl(float change) {
    if (!std::isfinite(change) || HoistState == 1 || HoistState == 3)
        return;
    HoistProgress += HoistState == 0 ? -change : change;
    if (HoistProgress < 0)
        HoistProgress = 0;
    if (HoistProgress < 1.0f)
        return;
    if (HoistState == 0)
        StartDouse();
    else
        StartHoist();
}

void CPhysSpinnaker::StartDouse() {
    HoistState = 3;
    SetTurning(!Gybing);
    ApplyPoleLockRule();
    HoistProgress = 0;
}

// The order matters: the head wind picks the pole's side, the side picks the pole's angle and the
// sheet that becomes the guy, and the sail's angle is worked out last because it depends on the
// pole's.
void CPhysSpinnaker::StartHoist() {
    SetTurning(false);
    HoistState = 1;
    ApplyPoleLockRule();
    HoistProgress = 0;
    UpdateHeadWind();
    Pole->SideToWindward();
    // Read after SideToWindward, which may have changed the side.
    const int32_t side = Pole->SimPole->side == 0 ? 0 : 1;
    Pole->SetAngleFromSail();
    if (SimSpinnaker->sheetAttached && !SimSpinnaker->guyOn[side])
        MoveGuy(side);
    ApplyHeadWindAngle();
    SimSpinnaker->UpdateShape();
}

// Turns the sail by 0.6 of the wind's direction less a quarter turn, and takes off the pole's
// angle because the sail's rotation is relative to the pole. For wind (1, 1) and the pole at 0
// that is 0.471 - 1.571 = -1.10. The rate is cleared, as this angle is set and not integrated.
void CPhysSpinnaker::ApplyHeadWindAngle() {
    const float a = 0.6f * std::atan2(HeadWind.y, HeadWind.x) - 1.5707964f - Pole->SimPole->rz.current;
    if (std::isfinite(a) && a != SimSpinnaker->rotation) {
        SimSpinnaker->rotation = ReduceAngleF(a);
        SimSpinnaker->MarkDirty();
    }
    Angle = SimSpinnaker->rotation;
    Rate = RateStart = 0;
}

void CPhysSpinnaker::UpdateHeadWind() {
    if (!scene || !BoatPhysics)
        return;
    CSimBoat* boat = BoatPhysics->SimBoat;
    CSimSpinnakerPole* pole = Pole->SimPole;
    // Near the head: above the pole's hinge by the reference height, the pole's reach ahead of it.
    SDouble3 hingeGlobal;
    SFloat3 hinge;
    VecTransform_f3_d4x4_d3({0, 0, 0}, *pole->GetGlobalMatrix(), hingeGlobal);
    VecTransform_d3_d4x4_f3(hingeGlobal, *boat->GetGlobalMatrixInv(), hinge);
    // The y is 0, so the point lies on the centre line and does not depend on the side the pole is
    // on.
    const SFloat3 head = {hinge.x + pole->Reach(), 0, hinge.z + std::max(SimSail->centreOfEffort.z, 0.0f)};
    SDouble3 global;
    SFloat3 horizontal;
    VecTransform_f3_d4x4_d3(head, *boat->GetGlobalMatrix(), global);
    VecTransform_d3_d4x4_f3(global, *boat->GetGlbToHorMatrix(), horizontal);
    SFloat3 wind, velocity;
    float height;
    scene->GetWindAt(&wind, &height, &boat->windAtBoat, boat->GetHorToGlbMatrix(), &horizontal, true);
    VecRotate_f3_d4x4(BoatPhysics->Velocity, *boat->GetHorToGlbMatrix(), velocity);
    // The boat's own motion is subtracted in global axes, to which both vectors have been brought,
    // before the result is turned into the boat's frame.
    const SFloat3 relative = {wind.x - velocity.x, wind.y - velocity.y, wind.z - velocity.z};
    SFloat3 own;
    VecRotate_f3_d4x4(relative, *boat->GetGlobalMatrixInv(), own);
    // A non-finite result leaves the last good wind in place for the side and angle choices.
    if (std::isfinite(own.x) && std::isfinite(own.y) && std::isfinite(own.z))
        HeadWind = own;
}

void CPhysSpinnaker::StartGybe(float target) {
    SetTurning(false);
    Gybing = true;
    GybeStart = SimSpinnaker->rotation;
    GybeTarget = target;
    Rate = RateStart = 0;
    // The guy goes to the side the pole is heading for, while the pole's side still holds the old
    // value until FinishGybe. Stop allows for this.
    if (SimSpinnaker->sheetAttached)
        MoveGuy(Pole->SimPole->side == 0 ? 1 : 0);
}

void CPhysSpinnaker::GybeStep(float dt) {
    const float p = Pole->SimPole->gybeProgress;
    float a;
    if (Pole->SimPole->side == 0) {
        a = GybeStart + p * (GybeTarget - GybeStart);
    } else {
        // Shifting by pi moves the seam at plus or minus pi to 0, so the blend crosses it the
        // short way. From 3.1 to -3.0, B is about -0.04 and A about 0.14, and halfway gives about
        // -3.09 instead of 0.05.
        const float A = ReduceAngleF(GybeTarget + kPiF), B = ReduceAngleF(GybeStart + kPiF);
        a = ReduceAngleF(B + p * (A - B) - kPiF);
    }
    if (std::isfinite(a) && a != SimSpinnaker->rotation) {
        SimSpinnaker->rotation = ReduceAngleF(a);
        SimSpinnaker->MarkDirty();
    }
    if (BoatPhysics)
        PayOutSheets(BoatPhysics->SpinnakerSheetP, BoatPhysics->SpinnakerSheetS, dt);
}

// Needs the simulated pole and sail already mirrored, since Direction and the rotation are read
// from them. The segments are set up again for the new side before the mass is distributed over
// them.
void CPhysSpinnaker::FinishGybe() {
    Angle = SimSpinnaker->rotation;
    Rate = RateStart = 0;
    const float f = Direction();
    for (CPhysSailSegment* s : Segments)
        if (s) {
            s->SetChordPoints(f);
            s->Start(nullptr);
        }
    DistributeMass();
    Gybing = false;
    SetTurning(!(HoistState == 1 || HoistState == 2));
    for (int k = 0; k < 2; ++k)
        if (CPhysSheet* sheet = PhysSheet(k))
            sheet->SetHaulMode(0);
}

void CPhysSpinnaker::Start(const SSimStep*) {
    const SFloat3 ref = {0, 0, SimSail->centreOfEffort.z};
    VecTransform_f3_d4x4_d3(ref, *SimSail->GetGlobalMatrix(), RefPos);
    if (SimSpinnaker->sheetAttached) {
        const int32_t side = Pole->SimPole->side == 0 ? 0 : 1;
        PutGuySim(side);
        PutGuyPhys(side);
    }
    Angle = SimSpinnaker->rotation;
    Rate = RateStart = 0;
}

void CPhysSpinnaker::Stop() {
    if (!SimSpinnaker->sheetAttached)
        return;
    // Finds the sheet that carries the guy now; in mid gybe it is the one opposite the pole's
    // recorded side.
    int32_t side = Pole->SimPole->side == 0 ? 0 : 1;
    if (Gybing)
        side = 1 - side;
    TakeGuySim(side);
    TakeGuyPhys(side);
}

void CPhysSpinnaker::PrepareStep() {
    RefPosStart = RefPos;
    Angle = SimSpinnaker->rotation;
    RateStart = Rate;
}

void CPhysSpinnaker::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    // Takes the sheet on the side away from the pole. The one on the pole's side is the guy, which
    // the pole accounts for in its own AddForces.
    AddSheetInertia(PhysSheet(Pole->SimPole->side == 0 ? 1 : 0));
}

void CPhysSpinnaker::BeginStep(const SSimStep* step) {
    if (Turning())
        BeginTurnStep(step);
}

void CPhysSpinnaker::Integrate(const SSimStep* step) {
    // While a hoist, a gybe or the lowered state sets the rotation, Angle just follows it, so free
    // turning resumes from the right place without leftover speed.
    if (!Turning()) {
        Angle = SimSpinnaker->rotation;
        Rate = 0;
        return;
    }
    IntegrateRotation(step);
    ApplyAngle(step);
}

void CPhysSpinnaker::Update(const SSimStep* step) {
    const float dt = step->dt;
    // The sail is turned first, so the wind and the flip below are worked out for its new angle.
    if (Gybing)
        GybeStep(dt);
    UpdateApparentWind(step, std::max(SimSail->centreOfEffort.z, 0.0f));
    UpdateHeadWind();
    MoveSidesTowardsFlip(dt);
    FeedFillTargets();
    if (HoistState == 1) {
        // The wind seen as the hoist started may not have been the boat's yet.
        if (SimSpinnaker->hoisted < 0.5f)
            Pole->SideToWindward();
        // Half of dt per step makes a full hoist last about two seconds; the douse below runs at
        // the same rate. The end test compares with exactly 1, so the fraction must land on it.
        SimSpinnaker->SetHoist(PhysTimedFraction(SimSpinnaker->hoisted, 0.5f * dt));
        RefreshGeometry();
        // The pole goes first because ApplyHeadWindAngle subtracts its angle.
        Pole->SetAngleFromSailClamped();
        ApplyHeadWindAngle();
        if (SimSpinnaker->hoisted == 1.0f) {
            HoistState = 0;
            SetTurning(!Gybing);
            ApplyPoleLockRule();
            for (int k = 0; k < 2; ++k)
                if (CPhysSheet* sheet = PhysSheet(k))
                    sheet->SetHaulMode(0);
        }
    } else if (HoistState == 3) {
        SimSpinnaker->SetHoist(PhysTimedFraction(SimSpinnaker->hoisted, -0.5f * dt));
        RefreshGeometry();
        if (SimSpinnaker->hoisted == 0.0f) {
            SetTurning(false);
            HoistState = 2;
            ApplyPoleLockRule();
            // With the sail down, the sail and the pole return to zero, so no angle or rate is
            // carried into the next hoist.
            if (SimSpinnaker->rotation != 0) {
                SimSpinnaker->rotation = 0;
                SimSpinnaker->MarkDirty();
            }
            Angle = 0;
            Rate = RateStart = 0;
            Pole->ResetAngle();
            SimSpinnaker->UpdateShape();
        }
    }
    // Tests the state after the changes above, so the step that completes a hoist or douse no
    // longer pays out here.
    if (HoistState != 0 && SimSpinnaker->hoisted > 0 && BoatPhysics)
        PayOutSheets(BoatPhysics->SpinnakerSheetP, BoatPhysics->SpinnakerSheetS, dt);
}
