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

#include <algorithm>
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
// Radians: a boom this close to pointing at the spinnaker's clew presses against its sheet.
constexpr float kRigBoomPressing = 0.02f;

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
    // How much further out than the boom's (twisted) clew the spinnaker's clew lies, seen from the
    // gooseneck; positive when it lies further out on the boom's side.
    const float between = Angle_f2_f2(&toBoomClew, &toClew);
    // The spinnaker's sheet leaves the sail at its clew: the boom may swing out on the clew's side
    // only until it points at the clew (r + between), wherever the clew stands, ahead or abaft the
    // gooseneck. A clew that has come inside the boom holds the boom where it is until it stands
    // further out again; it never pushes the boom in. The limit follows the clew every frame, so a
    // boom that comes across in a gybe, with the clew already over on its new side, swings out freely.
    // A clew on the far side leaves the boom free. The boom's side: out to port (r > 0, its end at -y)
    // the port sheet leads there, else the starboard one; that sheet takes up slack only while the
    // boom presses against the clew.
    const bool port = r > 0;
    const bool clewOnBoomSide = port ? clew.y < gooseneck.y : clew.y > gooseneck.y;
    float& limit = port ? bracket->RzMaxLimit : bracket->RzMinLimit;
    float& other = port ? bracket->RzMinLimit : bracket->RzMaxLimit;
    other = port ? -kPiF : kPiF;
    const float out = port ? between : -between; // > 0: the clew stands further out than the boom
    if (!clewOnBoomSide || !std::isfinite(out)) {
        limit = port ? kPiF : -kPiF;
        return;
    }
    if (out >= 0)
        limit = r + between;
    else
        limit = port ? std::min(limit, r) : std::max(limit, r);
    CPhysSheet* sheet = port ? static_cast<CPhysSheet*>(SpinnakerSheetP) : static_cast<CPhysSheet*>(SpinnakerSheetS);
    if (sheet && out < kRigBoomPressing)
        sheet->TakeUpSlackOnly = true;
}
