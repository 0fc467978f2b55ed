// The mainsail: reef, camber controls, shroud positions and battens.
#include "SimObj/Parts/SimSails.h"
#include "SimObj/Sails/SimMainsailRig.h"
#include "SimObj/Sails/SimMainsailSegment.h"
#include "SimObj/Sails/SimMainsailVisual.h"

#include "SimObj/Parts/SimHull.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"

#include "foundation/maths/Matrix.h"

#include <algorithm>
#include <cmath>

namespace {

// Shapes the mainsail for its hoist and trims its camber. UpdateSegments turns the hoist into a
// visible height, lowers or folds the gaff if there is one, then folds the cloth and the bands
// with the same height and angle. It sums the bands' areas and centres, and only then sets their
// camber, which depends on the relative height found by the fold. Each step UpdateBattens carries
// the designed battens through the same reef and gaff turn, using the stored reefedHeight and
// peakOffset.
float MainsailClamp01(float v) { return v <= 0 ? 0.0f : (v >= 1 ? 1.0f : v); }

CSimGaff* MainsailGaff(const CSimMast* mast) { return mast ? mast->gaff : nullptr; }

// Turns (x, z) in the sail plane by -angle, as the gaff's peak turns the cloth above the reef.
void MainsailTurnXZ(float angle, float& x, float& z) {
    const float s = std::sin(-angle), c = std::cos(-angle);
    // Both results are formed before either input is overwritten. A quarter turn takes (1, 0) to
    // (0, -1).
    const float nx = x * c - z * s, nz = z * c + x * s;
    x = nx, z = nz;
}

} // namespace

CSimMainsailSegment::CSimMainsailSegment(CSimManager* manager, CSimMainsail* owner)
    : CSimSailSegment(manager, owner), mainsailSail(owner) {}

void CSimMainsailSegment::SetShape(const CItemArray<SFloat3>& templateVertices, int32_t index, float height, float top,
                                   float tolerance, const CItemArray<SFloat3>& polygon) {
    CSimSailSegment::SetShape(templateVertices, index, height, top, tolerance, polygon);
    // A chord has to be shorter than its arc for the band to keep any depth, hence the second
    // limit: a mean chord of 4 and an arc of 4.1 give a chordMax of about 4.09 instead of 4.2.
    // chordMin is then 3.8.
    chordMax = std::min(meanChord * 1.05f, arcLength * 0.9975f);
    chordMin = meanChord * 0.95f;
}

void CSimMainsailSegment::UpdateShape(float vh, float reefed, float foldAngle) {
    const CSimMainsail& m = *mainsailSail;
    // Lowering the sail lowers the band until it rests at the foot: with a height of 20 hoisted to
    // 0.8, a centre at 10 drops to 6 and one at 3 stops at 0.
    const float z = std::max(0.0f, bandCentre - (1 - m.hoisted) * m.height);
    if (z != frameZ) {
        frameZ = z;
        MarkDirty();
    }
    SSailMappedExtent extent = {0, 0, shapeCentreOfEffort};
    const SSailPointRun run = {points.data, int32_t(sizeof(SFloat3)), shapePoints.data, int32_t(sizeof(SFloat3)),
                               std::min(points.count, shapePoints.count)};
    SailFoldPoints(outline, run, vh, reefed, foldAngle, bandCentre, frameZ, extent);
    visibleHeight = extent.height;
    // Turned after the fold and before the area is measured, so the centre of effort follows the
    // gaff while visibleHeight remains that of the fold.
    if (const CSimGaff* gaff = MainsailGaff(m.mast))
        for (int32_t i = 0; i < shapePoints.count; ++i)
            MainsailTurnXZ(gaff->peakOffset, shapePoints[i].x, shapePoints[i].z);

    SailPolygonAreaAndCentre(shapePoints, triangles, shapeArea, shapeCentreOfEffort);
    // A band folded away is zeroed completely, so it adds nothing to the sail's sums and no
    // division by a tiny height takes place.
    if (visibleHeight > 0.001f && shapeArea > 1e-6f) {
        shapeChord = shapeArea / visibleHeight;
        relativeHeight = m.height > 0 ? (frameZ + shapeCentreOfEffort.z) / m.height : 0.0f;
    } else {
        shapeArea = 0, shapeCentreOfEffort = {0, 0, 0}, visibleHeight = 0, relativeHeight = 0, shapeChord = 0;
    }
}

void CSimMainsailSegment::ApplyRotation(SDouble4x4& m) {
    m.m[3][2] = double(frameZ);
    const CSimMainsail& owner = *mainsailSail;
    CSimMast* mast = owner.mast;
    CSimBoomBracket* bracket = mast ? mast->boomBracket : nullptr;
    // Without a bracket there is no mast bend to follow, and the twist alone turns the band.
    if (!bracket) {
        const double a = double(twistSide * twist);
        MatrixPreRotateZ_d4x4(std::cos(a), std::sin(a), m);
        return;
    }
    // Into the mast frame, bent there, turned about the luff, and back under the sail's own chain.
    SDouble4x4 inSail, inMast;
    // Matrices multiply child first, then parent: band, sail, bracket.
    MatrixMultiply_d4x4(m, *mainsailSail->GetMatrix(), inSail);
    MatrixMultiply_d4x4(inSail, *bracket->GetMatrix(), inMast);
    mast->DeformChildMatrix(inMast);
    const double a = double(twistSide * twist + bracket->rz.current);
    MatrixPreRotateZ_d4x4(std::cos(a), std::sin(a), inMast);
    SDouble4x4 bracketInv, sailInv, inBracket;
    // The parents' inverses are applied in reverse order, bracket before sail, so that the result
    // is again relative to the sail and its parents are not counted twice.
    MatrixInvert_d4x4(*bracket->GetEffectiveMatrix(), bracketInv);
    MatrixInvert_d4x4(*mainsailSail->GetEffectiveMatrix(), sailInv);
    MatrixMultiply_d4x4(inMast, bracketInv, inBracket);
    MatrixMultiply_d4x4(inBracket, sailInv, m);
}

void CSimMainsailSegment::UpdateCamber() {
    // A flat band gets neutral scales, which also protects the division by depth below.
    if (!(depth > 0.001f)) {
        chordScale = depthScale = 1;
        attackOffset = 0;
        return;
    }
    const CSimMainsail& m = *mainsailSail;
    const float h = relativeHeight;
    // At the foot, h = 0, t equals curvatureBottom; at h = 1 it equals curvatureTop. Halfway, with
    // 0.4 and 0.6, it is 0.7 * 0.8 = 0.56.
    const float t = (m.curvatureBottom + h * (1 - m.curvatureBottom)) * ((m.curvatureTop - 1) * h + 1);
    // A t of 0 gives the longest chord and so the flattest band, a t of 1 the shortest and
    // fullest, since the arc length is fixed.
    const float chord = chordMax - (chordMax - chordMin) * t;
    const float d = DepthFromArcLength(chord, arcLength);
    chordScale = meanChord > 0 ? chord / meanChord : 1.0f;
    depthScale = d / depth;
    // A depth of 0.48 on a chord of 4 gives 0.1 radians; the cap is 30 degrees.
    attackOffset = chord > 0 ? std::min(d / chord * 0.5f * 1.6666666f, 0.5235988f) : 0.0f;
}

CSimMainsail::CSimMainsail(CSimManager* manager, const GUID& guid, CSimMast* owner)
    : CSimSail(manager, guid), mast(owner) {
    // The boom is read once, so one fitted to the bracket later is not picked up here.
    if (mast && mast->boomBracket)
        boom = mast->boomBracket->boom;
    if (auto* v = ObjectCreate<CSimMainsailVisual>(manager, this)) {
        AddVisual(v);
        visual = v;
    }
    for (CSimSailSegment*& s : segments)
        s = SimAttachNew<CSimMainsailSegment>(this, manager, this);
}

CSimMainsailSegment* CSimMainsail::Segment(int32_t i) const { return static_cast<CSimMainsailSegment*>(segments[i]); }

float CSimMainsail::TopTwistOffset() const {
    const CSimSailSegment* top = segments[kSailSegments - 1];
    return top ? top->twistSide * top->twist : 0.0f;
}

void CSimMainsail::SetCurvature(float bottom, float top) {
    bottom = MainsailClamp01(bottom), top = MainsailClamp01(top);
    // Compared after clamping, so asking for 1.3 when the value is already 1 does nothing.
    if (bottom == curvatureBottom && top == curvatureTop)
        return;
    curvatureBottom = bottom, curvatureTop = top;
    // Curvature does not enter UpdateShape, so the areas and centres stay valid and only the
    // camber is redone.
    for (int32_t i = 0; i < kSailSegments; ++i)
        if (segments[i])
            Segment(i)->UpdateCamber();
}

void CSimMainsail::SetShroudPositions2(const SFloat3& p1, const SFloat3& p2) {
    shroudPos[0] = p1, shroudPos[1] = p2;
    // The third slot keeps any earlier value, so readers have to go by the count.
    shroudPosCount = 2;
}

void CSimMainsail::SetShroudPositions3(const SFloat3& p1, const SFloat3& p2, const SFloat3& p3) {
    shroudPos[0] = p1, shroudPos[1] = p2, shroudPos[2] = p3;
    shroudPosCount = 3;
}

void CSimMainsail::StepUpdate(const SSimStep* step) {
    CSimSail::StepUpdate(step);
    UpdateBattens();
}

void CSimMainsail::UpdateSegments() {
    // Nothing to shape before the cloth template is measured.
    if (!(height > 0))
        return;
    // A sail that cannot reef is shaped at full height whatever its hoist.
    float vh = (canReef ? hoisted : 1.0f) * height;
    const float ry0 = boom ? boom->ry0 : 0.0f;
    float alpha = ry0;
    if (CSimGaff* gaff = MainsailGaff(mast)) {
        const float r = height - vh;
        // While the lowered length fits the luff, the gaff only slides down: height 14, luff 10
        // and vh 11 give r = 3 and a gaff at 7.
        if (r <= luffLength) {
            gaff->SetPeakOffset(0);
            gaff->SetPosZ(luffLength - r);
        } else {
            // With the gaff at the bottom, the rest is folded by turning it. For height 14 and
            // luff 10, f runs from 0 at vh = 4, where the sliding ended, to 1 at vh = 0; a vh of 3
            // gives 0.25.
            const float f = height - luffLength > 0 ? 1 - vh / (height - luffLength) : 1.0f;
            const float ry = boom ? boom->ry.current : 0.0f;
            gaff->SetPeakOffset(f * (ry0 + ry) - f * gaff->ry0);
            gaff->SetPosZ(0);
            // The fold stops here, as the gaff's turn accounts for the remaining lowering.
            vh = height - luffLength;
        }
        alpha = ry0 - gaff->peakOffset;
    }
    // Taken after the gaff case may have changed vh; UpdateBattens relies on this value.
    reefedHeight = height - vh;
    // The cast relies on the constructor, which stores a CSimMainsailVisual here.
    if (auto* v = static_cast<CSimMainsailVisual*>(visual); v && v->HasCloth())
        v->FoldCloth(vh, alpha);

    area = 0;
    SFloat3 sum = {0, 0, 0};
    for (int32_t i = kSailSegments - 1; i >= 0; --i) {
        CSimMainsailSegment* s = segments[i] ? Segment(i) : nullptr;
        if (!s)
            continue;
        s->UpdateShape(vh, reefedHeight, alpha);
        area += s->shapeArea;
        sum.x += s->shapeCentreOfEffort.x * s->shapeArea;
        sum.y += s->shapeCentreOfEffort.y * s->shapeArea;
        sum.z += (s->frameZ + s->shapeCentreOfEffort.z) * s->shapeArea;
    }
    centreOfEffort = area > 1e-6f ? SFloat3{sum.x / area, sum.y / area, sum.z / area} : SFloat3{0, 0, 0};
    // Needs each band's relativeHeight from UpdateShape above.
    for (int32_t i = 0; i < kSailSegments; ++i)
        if (segments[i])
            Segment(i)->UpdateCamber();
}

void CSimMainsail::UpdateBattens() {
    CItemArray<SSailBatten>& now = battens[0];
    const CItemArray<SSailBatten>& design = battens[1];
    if (now.count != design.count)
        return; // both are filled by one copy; a mismatch is a reader's fault, not a step's
    const CSimGaff* gaff = MainsailGaff(mast);
    SMainsailRig rig;
    // Prepared once and shared by all battens of this step.
    if (now.count > 0)
        MainsailRigPrepare(*this, rig);
    for (int32_t i = 0; i < now.count; ++i) {
        SSailBatten& b = now[i];
        // Starts from the design each step, so reef and turn do not add up over time.
        b.P1 = design[i].P1, b.P2 = design[i].P2;
        // Reef first, then the gaff's turn, then the rig, matching the bands' order of fold and
        // turn; swapping the first two would move the battens off the cloth.
        b.P1.y -= reefedHeight, b.P2.y -= reefedHeight;
        if (gaff) {
            MainsailTurnXZ(gaff->peakOffset, b.P1.x, b.P1.y);
            MainsailTurnXZ(gaff->peakOffset, b.P2.x, b.P2.y);
        }
        b.P1 = MainsailRigPoint(rig, b.P1.x, b.P1.y);
        b.P2 = MainsailRigPoint(rig, b.P2.x, b.P2.y);
    }
}
