// The pointed sails' shared parts and the gennaker: its timed hoist and douse, its telltales and
// its turn about the luff.
#include "phys/Boat/PhysPointedSails.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysControls.h"
#include "phys/Boat/PhysRope.h"

#include "SimObj/Sails/SimDownwindSail.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SSailRules kGennakerRules = {false, false, true, true, true};
constexpr float kPointedFillFlow = 2.0f; // m/s of flow through a band that fills it to the first stage's end

} // namespace

CPhysPointedSail::CPhysPointedSail(CSimPhysFrame* parentFrame, CPhysBoat* boat, CSimPointedSail* sail,
                                   const SSailRules& rules)
    : CPhysSailBase(parentFrame, boat, sail, rules), SimPointed(sail) {
    massRecord.AddPointMass(0, sail->physMassPos);
    if (boat)
        massRecord.frame = boat->SimBoat;
}

// The derived sail makes the controller, and this base class deletes it.
CPhysPointedSail::~CPhysPointedSail() { delete HoistController; }

// The address of the sail's own rotation is handed out, so a write through it turns the sail
// directly.
float* CPhysPointedSail::SimAngle() { return &SimPointed->rotation; }

void CPhysPointedSail::PayOutSheets(CPhysSheet* port, CPhysSheet* starboard, float dt) {
    // A missing sheet has nothing to pay out.
    if (port)
        port->PayOut(dt);
    if (starboard)
        starboard->PayOut(dt);
}

// A band in a fresh flow fills to the end of the first stage (0.7); the polar's luff carries it on
// through the rippling and flapping stages; without flow, or in the water, it empties.
void CPhysPointedSail::FeedFillTargets() {
    for (int32_t i = 0; i < kSailSegments; ++i) {
        CPhysSailSegment* s = Segments[i];
        CSimDownwindSegment* sim = SimPointed->Segment(i);
        // A band is fed when both halves exist and belong together; any other keeps the fill
        // target it has.
        if (!s || !sim || s->SimSegment != sim)
            continue;
        const float flow = std::clamp(s->FlowSpeed / kPointedFillFlow, 0.0f, 1.0f);
        const float luff = std::clamp(sim->luff, 0.0f, 1.0f);
        // A flow of 1 m/s is half the filling flow, so with a luff of 0.5 the target is 0.35 +
        // 0.15 = 0.5. Full flow and full luff give 1.
        const float target = s->FlowSpeed > 0 ? 0.7f * flow + 0.3f * luff : 0.0f;
        // A luff that is not a number passes through the clamp, so the result is checked before it
        // reaches the sail.
        sim->fillTarget = std::isfinite(target) ? target : 0.0f;
    }
}

CPhysGennaker::CPhysGennaker(CPhysBoat* boat, CSimGennaker* gennaker)
    : CPhysPointedSail(boat, boat, gennaker, kGennakerRules), SimGennaker(gennaker) {
    // Without a controller manager this is null, and no user input reaches OnHoistControl.
    HoistController = PhysCreateRelController<CPhysGennaker, &CPhysGennaker::OnHoistControl>(gennaker, this, 4.0f, true);
    CreateSegments(gennaker);
    BuildTelltales();
    RefreshGeometry();
}

void CPhysGennaker::OnHoistControl(float change) {
    if (!std::isfinite(change))
        return;
    // The states, as Update runs them: 1 hoisting, 0 hoisted, 3 dousing, 2 down. A sail that is up
    // or going up gathers negative changes towards a douse, one that is down or going down gathers
    // positive ones towards a hoist.
    HoistProgress += HoistState == 0 || HoistState == 1 ? -change : change;
    if (HoistProgress < 0)
        HoistProgress = 0;
    // The command takes effect once the gathered changes reach 1: three of 0.4 do it, and movement
    // the other way takes progress back, down to 0.
    if (HoistProgress < 1.0f)
        return;
    SetTurning(true);
    // A hoist or douse in progress can be reversed too; it goes on from the present hoisted
    // fraction.
    HoistState = HoistState == 0 || HoistState == 1 ? 3 : 1;
    HoistProgress = 0;
}

void CPhysGennaker::Start(const SSimStep*) {
    // The reference point sits on the sail's own z axis at the height of the centre of effort.
    const SFloat3 ref = {0, 0, SimSail->centreOfEffort.z};
    VecTransform_f3_d4x4_d3(ref, *SimSail->GetGlobalMatrix(), RefPos);
    for (int32_t i = 0; i < Telltales.count; ++i) {
        STelltaleLink& link = Telltales[i];
        if (CPhysSailSegment* s = Segments[link.SegmentIndex])
            VecTransform_f3_d4x4_d3(link.LocalPos, *s->SimSegment->GetGlobalMatrix(), link.GlobalPos);
    }
    StartRotation();
}

void CPhysGennaker::PrepareStep() {
    // The values at the start of the step are set aside before the turn changes them. The angle is
    // read from the sail again, so a rotation set elsewhere is taken over.
    RefPosStart = RefPos;
    Angle = SimPointed->rotation;
    RateStart = Rate;
}

void CPhysGennaker::BeginStep(const SSimStep* step) { BeginTurnStep(step); }

void CPhysGennaker::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    // Without a boat there are no sheets whose inertia could be added.
    if (!BoatPhysics)
        return;
    AddSheetInertia(BoatPhysics->GennakerSheetP);
    AddSheetInertia(BoatPhysics->GennakerSheetS);
}

void CPhysGennaker::Integrate(const SSimStep* step) { IntegrateTurn(step); }

void CPhysGennaker::Update(const SSimStep* step) {
    UpdateApparentWind(step, SimSail->centreOfEffort.z);
    MoveSidesTowardsFlip(step->dt);
    FeedFillTargets();
    UpdateTelltales();
    const float dt = step->dt;
    if (HoistState == 1) {
        // The test below is exact, so the hoist ends just when PhysTimedFraction returns 1 itself.
        // The geometry is refreshed after every change of the hoisted fraction.
        SimGennaker->SetHoist(PhysTimedFraction(SimGennaker->hoisted, 0.5f * dt));
        RefreshGeometry();
        if (SimGennaker->hoisted == 1.0f) {
            SetTurning(true);
            HoistState = 0;
        }
    } else if (HoistState == 3) {
        SimGennaker->SetHoist(PhysTimedFraction(SimGennaker->hoisted, -0.5f * dt));
        RefreshGeometry();
        if (SimGennaker->hoisted == 0.0f) {
            // A sail that is down stops turning, while one that has reached the top goes on.
            SetTurning(false);
            HoistState = 2;
        }
    }
    // The state may have changed just above: in the frame that completes a hoist or a douse
    // nothing is paid out any more.
    if (HoistState != 0 && SimGennaker->hoisted > 0 && BoatPhysics)
        PayOutSheets(BoatPhysics->GennakerSheetP, BoatPhysics->GennakerSheetS, dt);
}
