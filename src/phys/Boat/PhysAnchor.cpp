// The anchor line's elastic pull.
#include "phys/Boat/PhysAnchor.h"

#include "phys/Boat/PhysBoat.h"

#include "Sim/Phys/SimEnvironment.h"
#include "SimObj/SimAnchor.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

CPhysAnchor::CPhysAnchor(CPhysBoat* boat, CSimAnchor* simAnchor)
    : CSimPhysFrame(simAnchor, boat, 0), Boat(boat), SimAnchor(simAnchor) {}

// Between the two ends the factor rises linearly: 30 gives s = 20 / 40 = 0.5 and a result of 0.55.
float CPhysAnchor::CalcStepStiffness(float f) {
    float s;
    if (f < 10)
        s = 0;
    else if (f > 50)
        s = 1;
    else
        s = (f - 10) / 40;
    return 0.1f + 0.9f * s;
}

// The inverse step length serves as the frame rate. CalcStress reads the stored factor, so this
// has to run before the step's AddForces.
void CPhysAnchor::BeginStep(const SSimStep* step) { StepStiffness = CalcStepStiffness(step->dtInverse); }

// The slope grows from E0 to E at ec, where both branches give the same stress and slope, so the
// pull has no jump. With the default material and both factors at 1, ec is 0.024, the stress there
// is about 6.3e6, and the cap is reached near a strain of 0.267.
float CPhysAnchor::CalcStress(float e) const {
    const float E = StepStiffness * EFactor * MatE;
    const float E0 = 0.35f * E;
    const float ec = 0.15f * MatStrainMax;
    float s;
    if (e < ec)
        s = e * (E0 + (E - E0) * 0.5f * e / ec);
    else
        s = (E0 + (E - E0) * 0.5f) * ec + (e - ec) * E;
    return std::min(s, MatStressMax);
}

void CPhysAnchor::AddForces(const SSimStep*) {
    CSimRope* rope = SimAnchor->rope;
    if (SimAnchor->state != kSimAnchorOnBottom || !rope || rope->points.count < 2)
        return;
    // The rope's point 1 is the attachment on the boat; its frame carries it.
    CSimFrame* carrier = rope->points[1].frame;
    if (!carrier)
        return;
    const SFloat3 attach = SimAnchor->posBoat;
    SDouble3 q;
    VecTransform_f3_d4x4_d3(attach, *carrier->GetGlobalMatrix(), q);
    const SDouble3& bottom = SimAnchor->bottomPosition;
    const SDouble3 d = {bottom.x - q.x, bottom.y - q.y, bottom.z - q.z};
    const double L = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float paidOut = rope->points[1].len;
    // A slack line cannot push, so it adds nothing. Beyond this test the length is greater than a
    // positive paidOut, which keeps both divisions below away from zero.
    if (paidOut - L >= 0 || !(paidOut > 0))
        return;
    // With 30 m paid out and 30.6 m between the ends the strain is 0.02.
    const float strain = float((L - paidOut) / paidOut);
    const float r = rope->radius;
    const float force = kPiF * r * r * CalcStress(strain);
    // Written as a negation so that a NaN from the geometry or the material also ends here and
    // does not reach the boat's force record.
    if (!(force > 0))
        return;
    // Dividing by L makes d a unit vector and the force scales it in the same step; d points from
    // the boat to the anchor.
    const float scale = float(force / L);
    const SFloat3 global = {float(d.x) * scale, float(d.y) * scale, float(d.z) * scale};
    SFloat3 local;
    VecRotate_f3_d4x4(global, *carrier->GetGlobalMatrixInv(), local);
    // The boat takes the pull at the attachment; carried by another part, it is moved into boat axes.
    SimForceValues pull = {0, 0, 0, 0, 0, 0};
    // The force and the attachment point are both in the carrier's axes here, which the moment
    // needs.
    SimForceAddAtPoint(local, attach, pull);
    if (carrier != Boat->drivenFrame) {
        SDouble4x4 toBoat;
        MatrixMultiplyAffine_d4x4(*carrier->GetGlobalMatrix(), *Boat->drivenFrame->GetGlobalMatrixInv(), toBoat);
        SimForceTransform(pull, toBoat);
    }
    Boat->forceRecord.Add(pull);
}
