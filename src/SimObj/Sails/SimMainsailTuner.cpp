// The mainsail tuner's one pass from the trim controls to the rig.
#include "SimObj/Sails/SimMainsailTuner.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"

#include "foundation/core/HandleKind.h"

// The order matters: the bending uses the hoist and boom angle just applied, the head camber the bending.
void CSimMainsailTuner::Apply(uint32_t* mask) {
    // Each bit compares the value held before with the value held after the setter, so a request
    // that a limit turns into the old value sets no bit.
    uint32_t changed = 0;
    if (!mast) {
        if (mask)
            *mask = 0;
        return;
    }
    CSimBoomBracket* bracket = mast->boomBracket;
    CSimBoom* boom = bracket ? bracket->boom : nullptr;
    CSimMainsail* sail = bracket ? bracket->mainsail : nullptr;

    float h = 0;
    if (sail) {
        const float before = sail->hoisted;
        // A sail that can't reef is held fully hoisted whatever the control says.
        sail->SetHoist(sail->canReef ? hoist : 1.0f);
        h = sail->hoisted;
        if (h != before)
            changed |= kTunerHoist;
    }
    // Stays 0 without a boom, which leaves the bending to the backstay and the twist at its
    // maximum.
    float d = 0;
    if (boom) {
        const float before = boom->ry.current;
        boom->SetRy(boomMy * fBoomMyBoomRy - downhaul * fDownhaulBoomRy + boom->ry.max);
        if (boom->ry.current != before)
            changed |= kTunerBoomRy;
        // Zero at the boom's upper limit and negative below it.
        d = boom->ry.current - boom->ry.max;
    }
    const float bendingBefore = mast->bending;
    // With a positive factor, a boom pulled below its limit adds bending, in proportion to the
    // hoist: h = 0.5 halves that share.
    mast->SetBending(backstay * fBackstayMastBending - fBoomRyMastBending * h * d);
    if (mast->bending != bendingBefore)
        changed |= kTunerMastBending;
    const float b = mast->bending;
    if (sail) {
        const float twistBefore = sail->twistAbs;
        // Full twist at the upper limit, less as the boom comes down: factor 2, d = -0.05 and a
        // maximum of 0.3 give 0.2.
        sail->SetTwistAbs(fBoomRyTwistAbs * d + sail->twistAbsMax);
        if (sail->twistAbs != twistBefore)
            changed |= kTunerTwistAbs;
        const float top = sail->curvatureTop, bottom = sail->curvatureBottom;
        sail->SetCurvature(1 - outhaul, 1 - fMastBendingCurvatureTop * b - fCunninghamCurvatureTop * cunningham);
        if (sail->curvatureTop != top)
            changed |= kTunerCurvatureTop;
        if (sail->curvatureBottom != bottom)
            changed |= kTunerCurvatureBottom;
    }
    if (mask)
        *mask = changed;
}

void CSimMainsailTuner::SetMast(CSimMast* value) {
    if (!IsOtherKind<CSimMast>(value))
        mast = value;
}
