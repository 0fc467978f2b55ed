// The jib, which turns about its stay, and the mainsail, which hangs from the boom bracket: their
// own point masses, telltales and controls.
#include "phys/Boat/PhysSail.h"

#include "phys/Boat/PhysBoat.h"
#include "phys/Boat/PhysControls.h"
#include "phys/Boat/PhysRope.h"

#include "Sim/Phys/SimEnvironment.h"
#include "SimObj/Sails/SimMainsailTuner.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SSailRules kJibAndMainsailRules = {false, true, false, false};

} // namespace

CPhysSail::CPhysSail(CSimPhysFrame* parentFrame, CPhysBoat* boat, CSimSail* sail, CSimFrame* massFrame,
                     float c)
    : CPhysSailBase(parentFrame, boat, sail, kJibAndMainsailRules) {
    CreateSegments(sail);
    if (massFrame)
        massRecord.frame = massFrame;
    for (float k : {1.6666666f, 1.0f, 0.33333334f})
        massRecord.AddPointMass(0, {0, 0, k * c});
}

void CPhysSail::PlaceRemainder(float remainder) {
    for (int32_t k = 0; k < std::min(massRecord.points.count, 3); ++k)
        massRecord.SetPointMass(k, remainder / 3);
}

void CPhysSail::Start(const SSimStep*) {
    const SFloat3 ref = {0, 0, SimSail->centreOfEffort.z};
    VecTransform_f3_d4x4_d3(ref, *SimSail->GetGlobalMatrix(), RefPos);
    for (int32_t i = 0; i < Telltales.count; ++i) {
        STelltaleLink& link = Telltales[i];
        CPhysSailSegment* s = Segments[link.SegmentIndex];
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

void CPhysSail::UpdateTelltales() {
    CItemArray<SSailTelltale>* records = SimSail->telltales;
    if (!records || !scene || !BoatPhysics)
        return;
    CSimBoat* simBoat = BoatPhysics->SimBoat;
    SFloat3 downGlobal, down;
    VecRotate_f3_d4x4({0, 0, -1}, *SimSail->GetHorToGlbMatrix(), downGlobal);
    VecRotate_f3_d4x4(downGlobal, *SimSail->GetGlobalMatrixInv(), down);
    const SSimStep* step = scene->GetStepRecord();
    for (int32_t i = std::min(Telltales.count, records->count) - 1; i >= 0; --i) {
        STelltaleLink& link = Telltales[i];
        CPhysSailSegment* S = Segments[link.SegmentIndex];
        if (!S)
            continue;
        CSimSailSegment* seg = S->SimSegment;
        const SDouble3 previous = link.GlobalPos;
        SFloat3 local, trueWind, w;
        float height;
        SimPointGetApparentWind(step, &link.LocalPos, seg->GetGlobalMatrix(), &previous, scene, &simBoat->windAtBoat,
                                seg->GetHorToGlbMatrix(), seg->GetGlbToHorMatrix(), seg->GetGlobalMatrixInv(), &local,
                                &trueWind, &height, &link.GlobalPos, simBoat->windShadow);
        VecRotate_f3_d4x4(local, *seg->GetEffectiveMatrix(), w);
        float a, X, Y;
        if (link.Leech) {
            a = LeechTelltaleSize, X = 0.1f, Y = 1;
        } else {
            const CPhysSailSegment* lo = Segments[link.LowerIndex];
            const CPhysSailSegment* up = Segments[link.UpperIndex];
            const auto t = [&](const CPhysSailSegment* s, int k) { return s ? s->TelltaleValues[k] : 0.0f; };
            a = TelltaleSize;
            w.y = 0;
            X = t(lo, link.Side) * link.LowerWeight + t(up, link.Side) * link.UpperWeight;
            Y = t(lo, 2 + link.Side) * link.LowerWeight + t(up, 2 + link.Side) * link.UpperWeight;
        }
        w = {w.x * Y, w.y * Y, w.z * Y};
        const float s2 = w.x * w.x + w.y * w.y + w.z * w.z;
        SFloat3 d = {0, 0, 0};
        float rate = 1.5f;
        if (s2 > 1.0000001e-6f && std::isfinite(s2)) {
            const float k = s2 / std::sqrt(s2);
            d = {w.x * k, w.y * k, w.z * k};
            rate = s2 <= 0.5f ? 1.5f : (s2 >= 8.0f ? 5.0f : 1.5f + (s2 - 0.5f) / 7.5f * 3.5f);
        }
        SFloat3 hang = {down.x + d.x, down.y + d.y, down.z + d.z};
        const float len = VecLength_f3(hang);
        SSailTelltale& record = (*records)[i];
        if (len > 0 && std::isfinite(len))
            record.Direction = {hang.x / len, hang.y / len, hang.z / len};
        record.Amplitude = a * 0.25f * X;
        record.Frequency = rate;
    }
}

// The jib.

CPhysJib::CPhysJib(CPhysBoat* boat, CSimJib* jib)
    : CPhysSail(boat, boat, jib, jib, jib->designCentreOfEffort.z), SimJib(jib) {
    HoistController = PhysCreateRelController<CPhysJib, &CPhysJib::OnHoistControl>(jib, this, 1.0f, true);
    ApplyBattens(jib->battens[0]);
    BuildTelltales();
    RefreshGeometry();
}

CPhysJib::~CPhysJib() { delete HoistController; }

float* CPhysJib::SimAngle() { return &SimJib->rotation; }

void CPhysJib::OnHoistControl(float change) {
    float h = SimJib->hoisted;
    if (!PhysAddClamped(h, change))
        return;
    SimJib->SetHoist(h);
    SetTurning(SimJib->hoisted > 0);
    RefreshGeometry();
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

void CPhysJib::BeginStep(const SSimStep* step) {
    RateBlend = std::min(0.01f * step->dtInverse, 0.25f);
    RateKeep = 1 - RateBlend;
    ApplyAngle(step);
}

void CPhysJib::BeginSubstep() { BeginRotationSubstep(); }

void CPhysJib::AddForces(const SSimStep* step) {
    CSimPhysFrame::AddForces(step);
    if (!BoatPhysics)
        return;
    if (BoatPhysics->SelfTackingJibSheet) {
        AddSheetInertia(BoatPhysics->SelfTackingJibSheet);
        return;
    }
    AddSheetInertia(BoatPhysics->ForesheetP);
    AddSheetInertia(BoatPhysics->ForesheetS);
}

void CPhysJib::Integrate(const SSimStep* step) {
    if (!Turning()) {
        Angle = SimJib->rotation;
        Rate = RateStart = 0;
    } else {
        IntegrateRotation(step);
    }
    ApplyAngle(step);
}

// The mainsail.

CPhysMainsail::CPhysMainsail(CSimPhysFrame* bracket, CSimMainsail* mainsail)
    : CPhysSail(bracket, PhysBoatOf(bracket), mainsail, bracket ? bracket->massRecord.frame : nullptr,
                mainsail->designCentreOfEffort.x),
      SimMainsail(mainsail) {
    CunninghamController =
        PhysCreateRelController<CPhysMainsail, &CPhysMainsail::OnCunninghamControl>(mainsail, this, 1.0f, true);
    HoistController = PhysCreateRelController<CPhysMainsail, &CPhysMainsail::OnHoistControl>(mainsail, this, 1.0f, true);
    FootController = PhysCreateRelController<CPhysMainsail, &CPhysMainsail::OnFootControl>(mainsail, this, 1.0f, true);
    ApplyBattens(mainsail->battens[0]);
    BuildTelltales();
    RefreshGeometry();
}

CPhysMainsail::~CPhysMainsail() {
    delete CunninghamController;
    delete HoistController;
    delete FootController;
}

void CPhysMainsail::OnCunninghamControl(float change) {
    if (PhysAddClamped(Cunningham, change) && BoatPhysics && BoatPhysics->MainsailTuner)
        BoatPhysics->MainsailTuner->SetCunningham(Cunningham);
}

void CPhysMainsail::OnHoistControl(float change) {
    if (PhysAddClamped(Hoist, change) && BoatPhysics && BoatPhysics->MainsailTuner)
        BoatPhysics->MainsailTuner->SetHoist(Hoist);
}

void CPhysMainsail::OnFootControl(float change) {
    if (PhysAddClamped(FootFlattening, change) && BoatPhysics && BoatPhysics->MainsailTuner)
        BoatPhysics->MainsailTuner->SetOuthaul(FootFlattening);
}
