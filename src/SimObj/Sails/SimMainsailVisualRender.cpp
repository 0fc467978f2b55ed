// The mainsail's draw: the band values, the rig's matrices, the gaff's carry, the shroud points, the
// battens, then cloth, labels and telltales through the mainsail effect.
#include "SimObj/Sails/SimMainsailVisual.h"

#include "SimObj/Sails/SailVisualDraw.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailRig.h"
#include "SimObj/SimBoat.h"

#include "Sim/Frame/SimGeometry.h"
#include "Sim/Mesh/SimMesh.h"

#include "Q3D/Q3DDevice.h"
#include "fx/FXSail.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

// Gathers what the mainsail effect needs for one draw and issues the draw. Render is the entry: it
// writes the level's band values, binds both streams and prepares one rig, from which the gaff's
// matrix and the shroud points are derived, so they agree with the cloth. The shroud points pass
// from the boat or mast frame through the rig's mastToSail into the sail frame. The battens are
// set on the effect before the cloth is drawn.
void MainsailShroudPoints(CSimMainsail& sail, const SDouble4x4& mastToSail, float sign, SFloat3 out[3]) {
    CSimMast* mast = sail.mast;
    auto signed_ = [sign](SFloat3 p) { return SFloat3{p.x, p.y * sign, p.z}; };
    auto fromBoat = [&](const SFloat3& p) {
        SDouble4x4 inv;
        MatrixInvert_d4x4(*mast->GetEffectiveMatrix(), inv);
        SFloat3 inMast, inSail;
        VecTransform_f3_d4x4(signed_(p), inv, inMast);
        VecTransform_f3_d4x4(inMast, mastToSail, inSail);
        return inSail;
    };
    // The point gets its sign before the bend, as DeformPoint works on it in place in the mast's
    // frame.
    auto fromMast = [&](const SFloat3& p) {
        SFloat3 bent = signed_(p), inSail;
        mast->DeformPoint(bent);
        VecTransform_f3_d4x4(bent, mastToSail, inSail);
        return inSail;
    };
    // The missing mast has to be caught before either lambda runs, since both use the mast.
    if (!mast || sail.shroudPosCount == 0) {
        out[0] = {0.2f, 0, -3.0f}, out[1] = {0.1f, 0, -2.0f}, out[2] = {0, 0, -1.0f};
    } else if (sail.shroudPosCount == 2) {
        // With two stored positions a fixed point takes the first place and the stored ones move
        // to the second and third.
        out[0] = {0.1f, 0, -1.0f}, out[1] = fromBoat(sail.shroudPos[0]), out[2] = fromMast(sail.shroudPos[1]);
    } else {
        out[0] = fromBoat(sail.shroudPos[0]), out[1] = fromMast(sail.shroudPos[1]), out[2] = fromMast(sail.shroudPos[2]);
    }
}

namespace {

// Sail frame through the gaff's rest placement out by its actual one: T = A G^-1 E B.
void MainsailGaffCarry(CSimGaff& gaff, float bracketRz, const SMainsailRig& rig, SDouble4x4& out) {
    SDouble4x4 rest = *gaff.GetMatrix();
    // Row 3 holds the translation, so this raises the rest placement by the height offset.
    rest.m[3][2] += double(gaff.heightOffset);
    MatrixPreRotateZ_d4x4(std::cos(double(bracketRz)), std::sin(double(bracketRz)), rest);
    // FoldCloth has already turned the streamed points by peakOffset, so the rest placement
    // includes that angle too and its inverse takes it out again.
    const double peak = double(gaff.ry0 + gaff.peakOffset);
    MatrixPreRotateY_d4x4(std::cos(peak), std::sin(peak), rest);
    SDouble4x4 restInv, a, b;
    MatrixInvert_d4x4(rest, restInv);
    // Reads from left to right for a point: into the mast frame, into the resting gaff's own
    // frame, out by the gaff's actual placement, back to the sail. When the actual placement
    // equals the rest one, the middle pair cancels and the result is the plain trip to the mast
    // frame and back.
    MatrixMultiply_d4x4(rig.sailToMast0, restInv, a);
    MatrixMultiply_d4x4(a, *gaff.GetEffectiveMatrix(), b);
    MatrixMultiply_d4x4(b, rig.mastToSail, out);
}

} // namespace

void CSimMainsailVisual::Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass,
                                int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* /*queues*/) {
    CFXMainsail* effect = scene ? scene->GetMainsailEffect() : nullptr;
    const int32_t level = record->lod;
    // The level check also covers the cloth.levels access in the draw at the end.
    if (!effect || !vertexStream || !segmentStream || !indexBuffer || !material || level < 0 ||
        level >= cloth.levels.count)
        return;
    CSimMainsail& m = *mainsailSail;
    WriteSegmentStream(level);
    const SDrawView view = BindForDraw(vertexStream, segmentStream, context, pass);

    SMainsailRig rig;
    MainsailRigPrepare(m, rig);
    CSimBoomBracket* bracket = m.mast ? m.mast->boomBracket : nullptr;
    const float bracketRz = bracket ? bracket->rz.current : 0.0f;
    SFXMainsailShape shape;
    shape.sailToMast0 = rig.sailToMast0;
    shape.mastToSail = rig.mastToSail;
    // The value for a rig without a gaff; MainsailGaffCarry overwrites it otherwise.
    shape.attachSailToGaff = rig.sailToMast0;
    if (CSimGaff* gaff = m.mast ? m.mast->gaff : nullptr)
        MainsailGaffCarry(*gaff, bracketRz, rig, shape.attachSailToGaff);
    shape.boomCosRy = rig.boomCos, shape.boomSinRy = rig.boomSin, shape.boomTanRy = rig.boomTan;
    // A bracket angle of exactly 0 counts as the -1 side. The effect and the shroud points must
    // get the same sign, or the points would lie on the other side from the one the effect
    // assumes.
    shape.shroudSign = bracketRz < 0 ? 1.0f : -1.0f;
    SFloat3 shrouds[3];
    MainsailShroudPoints(m, rig.mastToSail, shape.shroudSign, shrouds);
    shape.shroudPos1 = shrouds[0], shape.shroudPos2 = shrouds[1], shape.shroudPos3 = shrouds[2];
    shape.bendFactor = rig.bending;
    shape.bendParams = {rig.curveA, rig.curveB, rig.curveC};
    shape.height0 = m.height;
    // The ripple samples kept by CSimSail::AdvanceRipple, newest first; wavePhase below is the
    // phase of the newest one.
    shape.wavePoints = m.flapHistory;
    shape.twist = m.twistAbs;
    shape.flutter = true;
    shape.wavePhase = m.flapPhase;

    SailVisualSetBattens(*effect, m.battens[0]);

    const SFXSailLight light = {view.dirFromLight, *frame->GetDownDirection(), view.cameraPos,
                                context->groundLightColour, translucency, record->opacity};
    SailVisualDrawLevel(*effect, *this, cloth.levels[level], view.objToCamera, shape, light);
}
