// The boat's rig objects that integrate their own turn after the boat has moved, and the rule that
// keeps the boom from swinging through the spinnaker's sheet.
#include "phys/Boat/PhysBoat.h"

#include "phys/Boat/PhysBoomBracket.h"
#include "phys/Boat/PhysMast.h"
#include "phys/Boat/PhysPointedSails.h"
#include "phys/Boat/PhysRope.h"
#include "phys/Boat/PhysSpinnakerPole.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Geometry.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include <cmath>

namespace {

// A point of a part's frame in the boat's axes, on the x-y plane.
SFloat2 RigPointInBoat(CSimBoat* boat, CSimFrame* frame, const SFloat3& p) {
    SDouble3 global;
    SFloat3 local;
    VecTransform_f3_d4x4_d3(p, *frame->GetGlobalMatrix(), global);
    VecTransform_d3_d4x4_f3(global, *boat->GetGlobalMatrixInv(), local);
    return {local.x, local.y};
}

// How far behind the mast the boom's line is taken.
constexpr float kRigBoomLineLength = 1000.0f;

} // namespace

void CPhysBoat::IntegrateRig(const SSimStep* step) {
    if (SpinnakerPole) {
        SpinnakerPole->Integrate(step);
        if (SpinnakerPole->Spinnaker)
            SpinnakerPole->Spinnaker->Integrate(step);
    }
    if (Jib)
        Jib->Integrate(step);
    if (Gennaker)
        Gennaker->Integrate(step);
}

void CPhysBoat::KeepBoomClearOfSpinnakerSheet() {
    CPhysBoomBracket* bracket = Mast ? Mast->BoomBracket : nullptr;
    CPhysSpinnakerPole* pole = Mast ? Mast->SpinnakerPole : nullptr;
    CPhysSpinnaker* spinnaker = pole ? pole->Spinnaker : nullptr;
    CSimMainsail* mainsail = bracket ? bracket->SimBracket->mainsail : nullptr;
    if (!bracket || !bracket->Mainsail || !mainsail || !spinnaker)
        return;
    // A spinnaker that is not fully set has no sheet to catch the boom.
    if (spinnaker->HoistState != 0) {
        bracket->RzMaxLimit = kPiF;
        bracket->RzMinLimit = -kPiF;
        return;
    }
    CSimSpinnaker* simSpinnaker = spinnaker->SimSpinnaker;
    const SFloat2 tack = RigPointInBoat(SimBoat, simSpinnaker, {0, 0, 0});
    const SFloat2 clew = RigPointInBoat(SimBoat, simSpinnaker, simSpinnaker->clew);
    const SFloat2 gooseneck = RigPointInBoat(SimBoat, mainsail, {0, 0, 0});
    const float r = bracket->SimBracket->rz.current;
    // The mainsail's clew as the twisted sail carries it: further out than the boom by half its twist.
    SDouble4x4 twist;
    double s, c;
    SinCosD(double(SignF(r) * 0.5f * mainsail->twistAbs), s, c);
    MatrixRotationZ_d4x4(c, s, twist);
    SFloat3 twisted;
    VecTransform_f3_d4x4({-mainsail->footLength, 0, 0}, twist, twisted);
    const SFloat2 boomClew = RigPointInBoat(SimBoat, mainsail, twisted);
    const SFloat2 mast = RigPointInBoat(SimBoat, Mast->SimMast, {0, 0, 0});
    const SFloat2 behind = {mast.x - kRigBoomLineLength, mast.y};
    SFloat2 crossing;
    const bool overBoom = IntersectSegmentsF(tack, clew, mast, behind, crossing);
    if (SpinnakerSheetP)
        SpinnakerSheetP->TakeUpSlackOnly = overBoom;
    if (SpinnakerSheetS)
        SpinnakerSheetS->TakeUpSlackOnly = overBoom;
    const SFloat2 toBoomClew = {boomClew.x - gooseneck.x, boomClew.y - gooseneck.y};
    const SFloat2 toClew = {clew.x - gooseneck.x, clew.y - gooseneck.y};
    const float between = Angle_f2_f2(&toBoomClew, &toClew);
    const bool clewAhead = clew.x > gooseneck.x;
    // Swinging on towards the spinnaker's clew, the boom would sweep through its sheet: it stops at the
    // angle where the sheet came to lie across it, until the sheet is clear again. That sheet leads
    // on the boom's side: out to port (r > 0, its end at -y) the port sheet, else the starboard one.
    if (r > 0) {
        bracket->RzMinLimit = -kPiF;
        if (between > 0 && clewAhead) {
            if (bracket->RzMaxLimit == kPiF)
                bracket->RzMaxLimit = r;
            if (SpinnakerSheetP)
                SpinnakerSheetP->TakeUpSlackOnly = true;
        } else {
            bracket->RzMaxLimit = kPiF;
        }
    } else {
        bracket->RzMaxLimit = kPiF;
        if (between < 0 && clewAhead) {
            if (bracket->RzMinLimit == -kPiF)
                bracket->RzMinLimit = r;
            if (SpinnakerSheetS)
                SpinnakerSheetS->TakeUpSlackOnly = true;
        } else {
            bracket->RzMinLimit = -kPiF;
        }
    }
}
