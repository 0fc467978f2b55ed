// The jib, which turns about its stay, and the mainsail, which hangs from the boom bracket: their
// own point masses, telltales and controls.
#include "phys/Boat/PhysSail.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysControls.h"
#include "phys/Boat/PhysRope.h"

#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SSailRules kJibAndMainsailRules = {false, true, false, false, false};

} // namespace

CPhysSail::CPhysSail(CSimPhysFrame* parentFrame, CPhysBoat* boat, CSimSail* sail, CSimFrame* massFrame,
                     float c)
    : CPhysSailBase(parentFrame, boat, sail, kJibAndMainsailRules) {
    CreateSegments(sail);
    // Without a mass frame of its own to use, the sail keeps the one the base constructor left in
    // the record.
    if (massFrame)
        massRecord.frame = massFrame;
    // Three massless points at 5/3, 1 and 1/3 of c. Their mean is c, so equal masses put the
    // centre of mass at height c: for c = 3 they stand at about 5, 3 and 1. PlaceRemainder is what
    // gives them mass.
    for (float k : {1.6666666f, 1.0f, 0.33333334f})
        massRecord.AddPointMass(0, {0, 0, k * c});
}

// Splits the remainder evenly, so 6 gives each of three points 2. The min keeps the indices inside
// a record with fewer points.
void CPhysSail::PlaceRemainder(float remainder) {
    for (int32_t k = 0; k < std::min(massRecord.points.count, 3); ++k)
        massRecord.SetPointMass(k, remainder / 3);
}

// Seeds RefPos from the sail's present matrix, at the height of the centre of effort on the sail's
// own z axis. PrepareStep copies RefPos into RefPosStart, so the first step needs a real position
// here.
void CPhysSail::Start(const SSimStep*) {
    const SFloat3 ref = {0, 0, SimSail->centreOfEffort.z};
    VecTransform_f3_d4x4_d3(ref, *SimSail->GetGlobalMatrix(), RefPos);
    for (int32_t i = 0; i < Telltales.count; ++i) {
        STelltaleLink& link = Telltales[i];
        CPhysSailSegment* s = Segments[link.SegmentIndex];
        // A telltale whose segment slot is null keeps its old global position.
        if (s)
            VecTransform_f3_d4x4_d3(link.LocalPos, *s->SimSegment->GetGlobalMatrix(), link.GlobalPos);
    }
}

void CPhysSail::PrepareStep() { RefPosStart = RefPos; }

void CPhysSail::Update(const SSimStep* step) {
    UpdateApparentWind(step, SimSail->centreOfEffort.z);
    MoveSidesTowardsFlip(step->dt);
    UpdateTelltales();
}

// The jib.

CPhysJib::CPhysJib(CPhysBoat* boat, CSimJib* jib)
    : CPhysSail(boat, boat, jib, jib, jib->designCentreOfEffort.z), SimJib(jib) {
    HoistController = PhysCreateRelController<CPhysJib, &CPhysJib::OnHoistControl>(jib, this, 1.0f, true);
    // The simulated jib calls back through a plain function and a context pointer, so the lambda
    // captures nothing and gets this object as its context.
    jib->hoistSink = {[](void* context, float h) { static_cast<CPhysJib*>(context)->HoistTo(h); }, this};
    ApplyBattens(jib->battens[0]);
    BuildTelltales();
    RefreshGeometry();
}

CPhysJib::~CPhysJib() {
    // The sink is cleared only while it still points here, so that a sink set by another object
    // since then survives.
    if (SimJib->hoistSink.context == this)
        SimJib->hoistSink = {nullptr, nullptr};
    delete HoistController;
}

float* CPhysJib::SimAngle() { return &SimJib->rotation; }

// Works on a copy of the hoist, so the simulated jib changes only through ApplyHoist, which also
// updates the turning and the geometry.
void CPhysJib::OnHoistControl(float change) {
    float h = SimJib->hoisted;
    if (PhysAddClamped(h, change))
        ApplyHoist(h);
}

void CPhysJib::ApplyHoist(float h) {
    SimJib->SetHoist(h);
    // Reads the hoist back from the jib after SetHoist, so the turning follows the value the jib
    // really holds. A jib that is fully down does not turn.
    SetTurning(SimJib->hoisted > 0);
    RefreshGeometry();
}

void CPhysJib::HoistTo(float hoist) {
    const float h = hoist > 0 ? (hoist < 1 ? hoist : 1.0f) : 0.0f; // NaN gives 0, as on the sail
    // An unchanged hoist skips the geometry refresh.
    if (h != SimJib->hoisted)
        ApplyHoist(h);
}

void CPhysJib::Start(const SSimStep* step) {
    CPhysSail::Start(step);
    StartRotation();
}

void CPhysJib::PrepareStep() {
    RefPosStart = RefPos;
    AngleStart = Angle;
    Angle = SimJib->rotation;
    RateStart = Rate;
}

void CPhysJib::BeginStep(const SSimStep* step) { BeginTurnStep(step); }

void CPhysJib::BeginSubstep() { BeginRotationSubstep(); }

void CPhysJib::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    if (!BoatPhysics)
        return;
    // A self-tacking sheet replaces the pair of foresheets: its inertia is added alone and the two
    // are passed over.
    if (BoatPhysics->SelfTackingJibSheet) {
        AddSheetInertia(BoatPhysics->SelfTackingJibSheet);
        return;
    }
    AddSheetInertia(BoatPhysics->ForesheetP);
    AddSheetInertia(BoatPhysics->ForesheetS);
}

void CPhysJib::Integrate(const SSimStep* step) { IntegrateTurn(step); }

// The mainsail.

CPhysMainsail::CPhysMainsail(CSimPhysFrame* bracket, CSimMainsail* mainsail)
    : CPhysSail(bracket, PhysBoatOf(bracket), mainsail, bracket ? bracket->massRecord.frame : nullptr,
                mainsail->designCentreOfEffort.x),
      SimMainsail(mainsail) {
    CunninghamController =
        PhysCreateRelController<CPhysMainsail, &CPhysMainsail::OnCunninghamControl>(mainsail, this, 1.0f, true);
    HoistController = PhysCreateRelController<CPhysMainsail, &CPhysMainsail::OnHoistControl>(mainsail, this, 1.0f, true);
    FootController = PhysCreateRelController<CPhysMainsail, &CPhysMainsail::OnFootControl>(mainsail, this, 1.0f, true);
    mainsail->hoistSink = {[](void* context, float h) { static_cast<CPhysMainsail*>(context)->HoistTo(h); }, this};
    ApplyBattens(mainsail->battens[0]);
    BuildTelltales();
    RefreshGeometry();
}

CPhysMainsail::~CPhysMainsail() {
    if (SimMainsail->hoistSink.context == this)
        SimMainsail->hoistSink = {nullptr, nullptr};
    delete CunninghamController;
    delete HoistController;
    delete FootController;
}

// The three trim controls share one pattern: the value is kept here, and the tuner is told when
// PhysAddClamped reports a change. Without a boat or tuner the value is still kept.
void CPhysMainsail::OnCunninghamControl(float change) {
    if (PhysAddClamped(Cunningham, change) && BoatPhysics && BoatPhysics->MainsailTuner)
        BoatPhysics->MainsailTuner->SetCunningham(Cunningham);
}

void CPhysMainsail::OnHoistControl(float change) {
    if (PhysAddClamped(Hoist, change) && BoatPhysics && BoatPhysics->MainsailTuner)
        BoatPhysics->MainsailTuner->SetHoist(Hoist);
}

// Unlike OnHoistControl, this takes an absolute hoist and applies it at once. Hoist is stored
// before the tuner is looked for, so a later relative control continues from the same value.
void CPhysMainsail::HoistTo(float hoist) {
    const float h = hoist > 0 ? (hoist < 1 ? hoist : 1.0f) : 0.0f; // NaN gives 0, as on the sail
    Hoist = h;
    if (!BoatPhysics || !BoatPhysics->MainsailTuner) {
        SimMainsail->SetHoist(h); // no trim to apply it
        return;
    }
    // The tuner must have the new hoist before the boat applies it, or the old trim would be
    // applied again.
    BoatPhysics->MainsailTuner->SetHoist(Hoist);
    BoatPhysics->ApplyMainsailTuner();
}

void CPhysMainsail::OnFootControl(float change) {
    if (PhysAddClamped(FootFlattening, change) && BoatPhysics && BoatPhysics->MainsailTuner)
        BoatPhysics->MainsailTuner->SetOuthaul(FootFlattening);
}
