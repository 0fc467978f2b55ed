// The mainsail's rig transforms shared by its battens, its segments and its effect's values.
#include "SimObj/Sails/SimMainsailRig.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Works out where a point of the mainsail's plane goes as the boom and the mast move.
// MainsailRigPrepare must fill the rig first, since the other functions read nothing else.
// MainsailRigPoint takes a point through both MainsailBoomPoint and MainsailBentPoint, then mixes
// the two results by MainsailLuffWeight, so a point near the boom follows the boom and one near
// the luff follows the mast.
void MainsailRigPrepare(CSimMainsail& sail, SMainsailRig& rig) {
    CSimBoomBracket* bracket = sail.mast ? sail.mast->boomBracket : nullptr;
    const SDouble4x4& sailMatrix = *sail.GetEffectiveMatrix();
    if (bracket) {
        SDouble4x4 swung = *bracket->GetMatrix();
        const double rz = double(bracket->rz.current);
        MatrixPreRotateZ_d4x4(std::cos(rz), std::sin(rz), swung);
        MatrixMultiply_d4x4(sailMatrix, swung, rig.sailToMast0);
        SDouble4x4 bracketInv, sailInv;
        MatrixInvert_d4x4(*bracket->GetEffectiveMatrix(), bracketInv);
        MatrixInvert_d4x4(sailMatrix, sailInv);
        MatrixMultiply_d4x4(bracketInv, sailInv, rig.mastToSail);
    } else {
        rig.sailToMast0 = sailMatrix;
        MatrixInvert_d4x4(sailMatrix, rig.mastToSail);
    }
    // Without a boom both angles are zero, so the range is pi/2 and the boom point is the point
    // itself.
    const float ry0 = sail.boom ? sail.boom->ry0 : 0.0f, ry = sail.boom ? sail.boom->ry.current : 0.0f;
    rig.boomAngleRange = std::numbers::pi_v<float> / 2 - ry0;
    rig.boomTan = std::tan(-ry);
    rig.boomSin = std::sin(-ry);
    rig.boomCos = std::cos(-ry);
    const CSimMast* mast = sail.mast;
    rig.curveA = mast ? mast->curveA : 0.0f;
    rig.curveB = mast ? mast->curveB : 0.0f;
    rig.curveC = mast ? mast->curveC : 0.0f;
    rig.bending = mast ? mast->bending : 0.0f;
}

float MainsailLuffWeight(const SMainsailRig& rig, float x, float z) {
    // The cloth lies towards negative x, hence -x: with ry0 = 0 the point (-1, 1) gives (pi/4) /
    // (pi/2) = 0.5. Points ahead of the luff are held at 1, and a NaN ends as 0.
    const float w = std::atan2(z, -x) / rig.boomAngleRange;
    return w >= 0 ? (w <= 1 ? w : 1.0f) : 0.0f;
}

SFloat2 MainsailBoomPoint(const SMainsailRig& rig, float x, float z) { return {x, z + x * rig.boomTan}; }

SFloat2 MainsailBentPoint(const SMainsailRig& rig, float x, float z) {
    SFloat3 m;
    VecTransform_f3_d4x4({x, 0, z}, rig.sailToMast0, m);
    const float h = m.z;
    // The cubic has no constant term, so the mast stays put at h = 0; k is its slope there.
    const float d = ((rig.curveA * h + rig.curveB) * h + rig.curveC) * h * rig.bending;
    const float k = ((3 * rig.curveA * h + 2 * rig.curveB) * h + rig.curveC) * rig.bending;
    const float n = 1 / std::sqrt(1 + k * k);
    // The point keeps its distance m.x from the mast, measured along the normal of the curve: k =
    // 0.75 gives n = 0.8, so m.x = -1 moves to d - 0.8 and h + 0.6.
    const SFloat3 bent = {m.x * n + d, m.y, h - m.x * n * k};
    SFloat3 back;
    VecTransform_f3_d4x4(bent, rig.mastToSail, back);
    return {back.x, back.z};
}

SFloat2 MainsailRigPoint(const SMainsailRig& rig, float x, float z) {
    const float w = MainsailLuffWeight(rig, x, z);
    const SFloat2 boom = MainsailBoomPoint(rig, x, z), bent = MainsailBentPoint(rig, x, z);
    return {(1 - w) * boom.x + w * bent.x, (1 - w) * boom.y + w * bent.y};
}
