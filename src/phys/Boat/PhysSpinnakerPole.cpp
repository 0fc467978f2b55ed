// The spinnaker pole's sections, limit stops, free swing and gybe.
#include "phys/Boat/PhysSpinnakerPole.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysControls.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSail.h"
#include "phys/Boat/PhysPointedSails.h"

#include "Sim/Phys/SimEnvironment.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Angles.h"

#include <algorithm>
#include <cmath>

// Swings the pole about its z axis under wind drag, its guy and its limit stops, and carries the
// spinnaker through a gybe. In a step, PrepareStep saves the start, BeginStep predicts the angle,
// and BeginSubstep, AddForces and Integrate refine the rate in that order, since each uses the
// inertia or limit mode left by the one before. In a gybe the pole's own angle stays put while
// Update swings the gybe frame, and FinishGybe then moves the pole to the target on the other
// side. The spinnaker is kept in step throughout.
CPhysSpinnakerPole::CPhysSpinnakerPole(CSimSpinnakerPole* pole, CSimPhysFrame* mastPhysics)
    : CSimPhysFrame(pole, mastPhysics, 0), BoatPhysics(PhysBoatOf(mastPhysics)), MastPhysics(mastPhysics),
      SimPole(pole) {
    for (int k = 0; k < 5; ++k)
        massRecord.AddPointMass(0, {0, 0, 0});
    if (pole->spinnaker)
        Spinnaker = new CPhysSpinnaker(pole->spinnaker, this);
    for (CControllerRel*& c : Controllers)
        c = PhysCreateRelController<CPhysSpinnakerPole, &CPhysSpinnakerPole::OnControl>(pole, this, 0.7f, false);
    pole->driver = this;
}

CPhysSpinnakerPole::~CPhysSpinnakerPole() {
    // Another object may have become the driver since; it is then left in place.
    if (SimPole->driver == this)
        SimPole->driver = nullptr;
    for (CControllerRel* c : Controllers)
        delete c;
}

void CPhysSpinnakerPole::SetTurning(bool on) {
    if (on)
        blockMask |= kBlockMomentZ;
    else
        blockMask &= ~kBlockMomentZ;
}

void CPhysSpinnakerPole::SetDimensions(float rsy, float rsz, float rey, float rez, float mass, float cd) {
    RadiusStartY = rsy, RadiusStartZ = rsz, RadiusEndY = rey, RadiusEndZ = rez;
    Mass = mass;
    Cd = cd;
    UpdateSections();
}

// Spreads the mass and drag over five sections, with points at the middle of each. A length of 3
// puts them at -0.3, -0.9, -1.5, -2.1 and -2.7. With equal end radii each carries a fifth of the
// mass.
void CPhysSpinnakerPole::UpdateSections() {
    const float L = SimPole->length, h = L / 5.0f;
    const float volume = 0.7853982f * (RadiusEndZ + RadiusStartZ) * (RadiusEndY + RadiusStartY) * L;
    for (int k = 0; k < 5; ++k) {
        SPhysPoleSection& s = Sections[k];
        const float x = (float(k) + 0.5f) * h;
        const float ry = L > 0 ? RadiusStartY + x * (RadiusEndY - RadiusStartY) / L : RadiusStartY;
        const float rz = L > 0 ? RadiusStartZ + x * (RadiusEndZ - RadiusStartZ) / L : RadiusStartZ;
        s.Position = {-x, 0, 0};
        s.DragY = 0.5f * Cd * 2 * h * rz;
        s.DragZ = 0.5f * Cd * 2 * h * ry;
        const float m = Mass * 3.1415927f * ry * rz * h / volume;
        // A pole of zero length or radius divides zero by zero above; its points then get no mass
        // instead of NaN.
        massRecord.SetPointMass(k, std::isfinite(m) ? m : 0.0f);
        massRecord.SetPointPosition(k, s.Position);
    }
}

// Writes the angle without applying the limits, which the stops rely on: the pole has to be able
// to pass a limit for the spring to push it back. A non-finite value is dropped, and an equal one
// does not mark the frame dirty.
void CPhysSpinnakerPole::SetRz(float value) {
    if (value != SimPole->rz.current && std::isfinite(value)) {
        SimPole->rz.current = value;
        SimPole->MarkDirty();
    }
}

void CPhysSpinnakerPole::Start(const SSimStep*) {
    const SDouble4x4& m = *SimPole->GetGlobalMatrix();
    for (SPhysPoleSection& s : Sections)
        VecTransform_f3_d4x4_d3(s.Position, m, s.Current);
    AngleStart = SimPole->rz.current;
    Rate = RateStart = 0;
}

void CPhysSpinnakerPole::PrepareStep() {
    for (SPhysPoleSection& s : Sections)
        s.Previous = s.Current;
    AngleStart = SimPole->rz.current;
    RateStart = Rate;
}

void CPhysSpinnakerPole::BeginSubstep() {
    // Starts again from a small value in each substep, because AddForces adds to it. It also keeps
    // the divisor in Integrate above zero for a pole without mass.
    InertiaExtra = 0.001f;
    CalcInertiaTree(Inertia, {0, 0, 0}, SimPole);
}

CPhysSheet* CPhysSpinnakerPole::GuySheet() {
    if (!BoatPhysics)
        return nullptr;
    return SimPole->side == 0 ? static_cast<CPhysSheet*>(BoatPhysics->SpinnakerSheetP)
                              : static_cast<CPhysSheet*>(BoatPhysics->SpinnakerSheetS);
}

void CPhysSpinnakerPole::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    if (scene && BoatPhysics) {
        CSimBoat* simBoat = BoatPhysics->SimBoat;
        const float rho = BoatPhysics->AirDensity;
        for (int k = 4; k >= 0; --k) {
            SPhysPoleSection& s = Sections[k];
            const SDouble3 previous = s.Previous;
            SFloat3 v, trueWind;
            float height;
            SimPointGetApparentWind(step, &s.Position, SimPole->GetGlobalMatrix(), &previous, scene,
                                    &simBoat->windAtBoat, SimPole->GetHorToGlbMatrix(), SimPole->GetGlbToHorMatrix(),
                                    SimPole->GetGlobalMatrixInv(), &v, &trueWind, &height, &s.Current,
                                    simBoat->windShadow);
            const SFloat3 F = {0, rho * s.DragY * v.y * std::fabs(v.y), rho * s.DragZ * v.z * std::fabs(v.z)};
            // One bad wind sample costs only this section's drag and does not spoil the whole
            // force record.
            if (std::isfinite(F.y) && std::isfinite(F.z))
                SimForceAddAtPoint(F, s.Position, forceRecord.Values());
        }
    }
    CPhysSheet* guy = GuySheet();
    if (guy && guy->Pulls())
        InertiaExtra += InertiaAddZ;

    // Scaling the stop's moment by the inertia makes its stiffness an angular acceleration, the
    // same for a light pole and a heavy one.
    const float I = InertiaExtra + Inertia.z;
    const float rz = SimPole->rz.current, lo = SimPole->rz.min, hi = SimPole->rz.max;
    float M = 0;
    if (rz < lo - kPoleStopBeyond) {
        LimitMode = 0;
        // This is what the spring below gives at rest at kPoleStopHeld past the limit, the angle
        // at which Integrate then pins the pole.
        M = 1000 * I * kPoleStopHeld;
    } else if (rz > hi + kPoleStopBeyond) {
        LimitMode = 1;
        M = -1000 * I * kPoleStopHeld;
    } else if (rz < lo) {
        LimitMode = 2;
        // A spring with damping: 0.01 rad past the limit at rest gives 10 * I, and still moving
        // outwards at 1 rad/s it gives 20 * I.
        M = 1000 * I * ((lo - rz) - 0.01f * Rate);
    } else if (rz > hi) {
        LimitMode = 3;
        M = 1000 * I * ((hi - rz) - 0.01f * Rate);
    } else {
        LimitMode = 4;
    }
    if (M != 0 && std::isfinite(M)) {
        forceRecord.values[5] += M;
        if (MastPhysics) {
            SFloat3 reaction;
            // The stop pushes against the mast, so the opposite moment goes to the mast's record,
            // turned into its axes.
            VecRotate_f3_d4x4({0, 0, -M}, *SimPole->GetEffectiveMatrix(), reaction);
            MastPhysics->forceRecord.values[3] += reaction.x;
            MastPhysics->forceRecord.values[4] += reaction.y;
            MastPhysics->forceRecord.values[5] += reaction.z;
        }
    }
}

void CPhysSpinnakerPole::BeginStep(const SSimStep* step) {
    if (!Turning())
        return;
    // The share of the new rate taken in per substep is capped at a quarter. A dt of 0.1 gives
    // 0.1, while any dt of 0.04 or less reaches the cap.
    RelaxC = std::min(0.01f * step->dtInverse, 0.25f);
    RelaxD = 1 - RelaxC;
    // A first guess for the end of the step from the last rate, which Integrate replaces.
    SetRz(Rate * step->dt + AngleStart);
}

void CPhysSpinnakerPole::Integrate(const SSimStep* step) {
    // Far past a limit the pole is pinned just outside it and loses its speed, so the integration
    // cannot carry it further.
    if (LimitMode == 0 || LimitMode == 1) {
        Rate = 0;
        AngleStart = LimitMode == 0 ? SimPole->rz.min - kPoleStopHeld : SimPole->rz.max + kPoleStopHeld;
        SetRz(AngleStart);
        if (Spinnaker)
            Spinnaker->UpdateFlipState(step);
        return;
    }
    if (Turning()) {
        const float I = InertiaExtra + Inertia.z;
        // Blends the old rate with the one the moment asks for, settling at RateStart plus moment
        // * dt / I. If that is 0.4 and both rates start at 0, substeps at a quarter give 0.1, then
        // 0.175, and so on.
        const float next = RelaxD * Rate + RelaxC * (forceRecord.values[5] * step->dt / I + RateStart);
        // A non-finite moment is dropped for the substep.
        Rate = std::isfinite(next) ? ClampF(next, -kPiF, kPiF) : RateStart;
        // Measured from AngleStart in every substep, so the substeps refine one movement and do
        // not add up.
        SetRz(Rate * step->dt + AngleStart);
        return;
    }
    AngleStart = SimPole->rz.current;
    Rate = 0;
}

// Starts a gradual gybe. Does nothing while one is running or without a spinnaker, so callers test
// Gybing afterwards.
void CPhysSpinnakerPole::StartGybe() {
    if (Gybing || !Spinnaker)
        return;
    SetTurning(false);
    Gybing = true;
    const float rz = SimPole->rz.current;
    AngleStart = rz;
    Rate = RateStart = 0;
    GybeAngle = rz;
    const float reach = SimPole->Reach();
    const float f = VecLength_f3(SimPole->spinnaker->gybeChord);
    // The swing is the angle that the gybe chord spans at the pole's reach: chord 3 at reach 3
    // gives q = 0.5 and a swing of 60 degrees. The cap at 1 keeps asin defined, and a pole without
    // reach swings half a turn.
    const float q = reach > 0 ? std::min(f * 0.5f / reach, 1.0f) : 1.0f;
    const float swing = 2 * std::asin(q);
    GybeTarget = SimPole->side == 0 ? rz + swing : rz - swing;
    SimPole->SetGybeProgress(0);
    Spinnaker->StartGybe(CalcGybeSailAngle(rz, GybeTarget));
}

void CPhysSpinnakerPole::GybeAtOnce(float angle) {
    if (Gybing || !Spinnaker)
        return;
    SetTurning(false);
    GybeTarget = angle;
    // The sail's target is its present angle, so FinishGybe just mirrors it: -1.2 becomes pi +
    // 1.2, which reduces to about -1.94.
    Spinnaker->StartGybe(Spinnaker->SimSpinnaker->rotation);
    Gybing = true;
    FinishGybe();
}

void CPhysSpinnakerPole::SideToWindward() {
    if (Gybing || !Spinnaker)
        return;
    // Side 0 is set for the wind from port, which blows towards +y. A wind within 15 degrees of the
    // centre line (or none yet: a boat under way before its first step meets only its own motion)
    // leaves the side as it is.
    const float x = Spinnaker->HeadWind.x, y = Spinnaker->HeadWind.y;
    // The negated comparison also returns for NaN and for no wind at all. Otherwise the gybe
    // happens when the sign of y disagrees with the side: wind (2, -3) on side 0 moves the pole
    // over.
    if (!(std::fabs(y) > kPoleWindwardSine * std::hypot(x, y)) || (y > 0) == (SimPole->side == 0))
        return;
    GybeAtOnce(-SimPole->rz.current);
}

void CPhysSpinnakerPole::GybeByHand(float angle) {
    if (Gybing || !Spinnaker)
        return;
    // The limits the gybe will mirror into.
    const float lo = -SimPole->rz.max, hi = -SimPole->rz.min;
    // With the sail down there is nothing to carry across, so the pole changes side at once.
    if (Spinnaker->HoistState == 2) {
        GybeAtOnce(std::isfinite(angle) ? ClampF(angle, lo, hi) : -SimPole->rz.current);
        return;
    }
    StartGybe();
    if (Gybing && std::isfinite(angle)) {
        GybeTarget = ClampF(angle, lo, hi);
        // StartGybe worked out the sail's target for its own swing, so a chosen pole angle needs a
        // new one.
        Spinnaker->GybeTarget = CalcGybeSailAngle(SimPole->rz.current, GybeTarget);
    }
}

void CPhysSpinnakerPole::Update(const SSimStep* step) {
    if (!Gybing)
        return;
    SimPole->SetGybeProgress(PhysTimedFraction(SimPole->gybeProgress, 0.5f * step->dt));
    const float rz = SimPole->rz.current;
    // The pole's own angle stays at rz for the whole gybe; the frame's swing carries the
    // difference, from 0 up to the full distance to the target.
    GybeAngle = rz + SimPole->gybeProgress * (GybeTarget - rz);
    CSimSpinnakerPoleGybeFrame* frame = SimPole->gybeFrame;
    if (frame && frame->swing != GybeAngle - rz) {
        frame->swing = GybeAngle - rz;
        frame->MarkDirty();
    }
    if (SimPole->gybeProgress == 1.0f)
        FinishGybe();
}

void CPhysSpinnakerPole::FinishGybe() {
    // The pole now stands on the other side at the target, its gybe frame straight again.
    // The simulated pole mirrors its limits, toggles its side and has the spinnaker mirror itself:
    // mirrored, the sail's target angle a becomes pi - a.
    SimPole->Gybe(GybeTarget, ReduceAngleF(kPiF - Spinnaker->GybeTarget));
    AngleStart = SimPole->rz.current;
    // The pole has just jumped across. Refreshing Current lets the next PrepareStep copy positions
    // on the new side instead of the old ones.
    const SDouble4x4& m = *SimPole->GetGlobalMatrix();
    for (SPhysPoleSection& s : Sections)
        VecTransform_f3_d4x4_d3(s.Position, m, s.Current);
    Spinnaker->FinishGybe();
    Gybing = false;
    SetTurning(!(Spinnaker->HoistState == 1 || Spinnaker->HoistState == 2));
}

// Finds the sail's angle after the gybe from the fold between two triangles sharing the edge from
// the old pole end to the gybe point: one with the hinge, the other with the new pole end. Both
// ends lie at the pole's reach, at angles a1 and a2.
float CPhysSpinnakerPole::CalcGybeSailAngle(float a1, float a2) {
    const SDouble3& p = *SimPole->GetEffectivePosition();
    const SFloat3 P0 = {float(p.x), float(p.y), float(p.z)};
    const float reach = SimPole->Reach();
    const auto end = [&](float a) {
        return SFloat3{P0.x + reach * std::cos(a), P0.y + reach * std::sin(a), P0.z};
    };
    const SFloat3 E1 = end(a1), E2 = end(a2), Q = SimPole->spinnaker->gybePoint;
    const SFloat3 na = VecCross_f3({E1.x - P0.x, E1.y - P0.y, E1.z - P0.z}, {Q.x - P0.x, Q.y - P0.y, Q.z - P0.z});
    const SFloat3 nb = VecCross_f3({Q.x - E1.x, Q.y - E1.y, Q.z - E1.z}, {E2.x - E1.x, E2.y - E1.y, E2.z - E1.z});
    SFloat3 ua, ub;
    float w = 0;
    // When a triangle has no area its normal cannot be normalized, and w stays 0. The clamp keeps
    // rounding from pushing acos out of its range.
    if (VecNormalizeTry_f3(na, ua) && VecNormalizeTry_f3(nb, ub))
        w = std::acos(ClampF(ua.x * ub.x + ua.y * ub.y + ua.z * ub.z, -1.0f, 1.0f));
    return SimPole->side == 0 ? -w : w - kPiF;
}

float CPhysSpinnakerPole::SailAngleTarget(float& theta) const {
    const SFloat3& d = Spinnaker ? Spinnaker->HeadWind : SFloat3{0, 0, 0};
    theta = std::atan2(d.y, d.x);
    const float reach = SimPole->Reach();
    const float g = SimPole->spinnaker ? VecLength_f3(SimPole->spinnaker->poleChord) : 0.0f;
    // Half the angle the pole chord spans at the reach, set off to either side of 0.6 of the
    // wind's direction. With chord equal to reach and theta 0, side 0 gives -30 degrees and side 1
    // gives +30.
    const float alpha = std::asin(reach > 0 ? std::min(g * 0.5f / reach, 1.0f) : 1.0f);
    return SimPole->side == 0 ? 0.6f * theta - alpha : 0.6f * theta + alpha;
}

// After the angle has been set directly, the integration must restart from it at rest, or the next
// step would carry on from the old start and rate.
void CPhysSpinnakerPole::AfterPositioning() {
    AngleStart = SimPole->rz.current;
    Rate = RateStart = 0;
}

void CPhysSpinnakerPole::SetAngleFromSail() {
    float theta;
    const float r = SailAngleTarget(theta);
    if ((SimPole->side == 0 && theta < 0) || (SimPole->side != 0 && theta > 0))
        SimPole->rz.SetCurrent(SimPole, r);
    else
        SetRz(r);
    AfterPositioning();
}

// Called in every step of a hoist, so the pole follows the changing head wind while staying within
// its limits.
void CPhysSpinnakerPole::SetAngleFromSailClamped() {
    float theta;
    SetRz(ClampF(SailAngleTarget(theta), SimPole->rz.min, SimPole->rz.max));
    AfterPositioning();
}

void CPhysSpinnakerPole::ResetAngle() {
    SetRz(0);
    AfterPositioning();
}
