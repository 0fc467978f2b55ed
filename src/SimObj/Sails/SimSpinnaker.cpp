// The spinnaker: tack on the pole end, luff to the halyard point on the mast, clew on the sheet of the
// pole's other side; a gybe mirrors the whole sail.
#include "SimObj/Sails/SimDownwindSail.h"

#include "SimObj/Sails/SimSpinnakerVisual.h"

#include "SimObj/Rig/SimMast.h"
#include "SimObj/Ropes/SimSheet.h"
#include "SimObj/SimBoat.h"

#include "korvanel/foundation/Angles.h"

#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kSpinnakerHalfPi = std::numbers::pi_v<float> / 2;

CSimBoat* SpinnakerBoatOf(CSimSpinnakerPole* pole) { return pole && pole->mast ? pole->mast->boat : nullptr; }

} // namespace

CSimSpinnaker::CSimSpinnaker(CSimManager* manager, const GUID& guid, CSimSpinnakerPole* poleValue)
    : CSimPointedSail(manager, guid), pole(poleValue), boat(SpinnakerBoatOf(poleValue)) {
    MakeSegments<CSimSpinnakerSegment>();
    if (auto* v = ObjectCreate<CSimSpinnakerVisual>(manager, this)) {
        visual = v;
        AddVisual(v);
    }
}

void CSimSpinnaker::ApplyTranslation(SDouble4x4& m) {
    m.m[3][0] = pole ? double(pole->length) : 0.0, m.m[3][1] = 0, m.m[3][2] = 0;
}

void CSimSpinnaker::ApplyRotation(SDouble4x4& m) {
    SFloat3 p = mastPos;
    if (pole && pole->mast) {
        pole->mast->DeformPoint(p);
        SFloat3 q;
        VecTransform_f3_d4x4(p, *pole->GetEffectiveMatrixInv(), q);
        p = q;
    }
    PlaceOnLuff(m, p);
}

CSimSheet* CSimSpinnaker::ClewSheet() const {
    if (!boat || !pole)
        return nullptr;
    return pole->side == 1 ? boat->spinnakerSheetP : boat->spinnakerSheetS;
}

CSimSheet* CSimSpinnaker::GuySheet() const {
    if (!boat || !pole)
        return nullptr;
    return pole->side == 1 ? boat->spinnakerSheetS : boat->spinnakerSheetP;
}

void CSimSpinnaker::UpdateShape() {
    if (!cloth || !cloth->HasCloth() || !HasBands())
        return;
    SDouble3 world;
    if (boat)
        VecTransform_f3_d4x4_d3(boatReefPos, *boat->GetGlobalMatrix(), world);
    else
        world = {boatReefPos.x, boatReefPos.y, boatReefPos.z};
    VecTransform_d3_d4x4_f3(world, *GetGlobalMatrixInv(), reefPoint);
    const SFloat3 d = {head.x - reefPoint.x, head.y - reefPoint.y, head.z - reefPoint.z};
    lowerDistance = (1 - hoisted) * 1.05f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (pole)
        pole->UpdateVisibility();
    cloth->UpdateCloth();
    SumGatheredBands();
    tack = Gathered({0, 0, 0});
    if (boat) {
        FadeSheet(boat->spinnakerSheetP);
        FadeSheet(boat->spinnakerSheetS);
    }
    UpdateSheets();
}

void CSimSpinnaker::GetClewScales(float& chordScale, float& depthScale) const {
    const CSimDownwindSegment& lo = *Segment(std::clamp(clewBandLow, 0, kSailSegments - 1));
    const CSimDownwindSegment& hi = *Segment(std::clamp(clewBandHigh, 0, kSailSegments - 1));
    chordScale = clewWeightLow * lo.chordScale + clewWeightHigh * hi.chordScale;
    depthScale = clewWeightLow * lo.depthScale + clewWeightHigh * hi.depthScale;
}

void CSimSpinnaker::UpdateSheets() {
    if (!HasBands())
        return;
    const int32_t s1 = pole ? pole->side : 0;
    CSimSheet* clewSheet = ClewSheet();
    CSimSheet* guy = GuySheet();
    // Without a sheet to lead it the clew is taken as led along the template's clew direction.
    SFloat2 q = {clew.x, clew.y};
    if (clewSheet && clewSheet->points.count >= 2) {
        SDouble3 world;
        const SFloat3& p1 = clewSheet->points[1].position;
        VecTransform_f3_d4x4_d3(p1, *boat->GetGlobalMatrix(), world);
        SFloat3 p;
        VecTransform_d3_d4x4_f3(world, *GetGlobalMatrixInv(), p);
        const float x = pole ? pole->poleEnd.x : 0.0f;
        q = {p.x + x * direction, p.y};
    }
    const float angle = AngleAbs_f2_f2(SFloat2{1, 0}, q);
    const float alpha = s1 == 1 ? angle : std::numbers::pi_v<float> - angle;
    const float w1 = std::min(alpha, kSpinnakerHalfPi) / kSpinnakerHalfPi;
    float beta = s1 == 1 ? std::fabs(ReduceAngleF(windAngleLagged + std::numbers::pi_v<float>))
                         : std::fabs(windAngleLagged);
    beta = std::min(beta, kSpinnakerHalfPi);
    const float w2 = 0.5f + 0.5f * beta / kSpinnakerHalfPi;
    sheetFactor = std::isfinite(w1 * w2) ? w1 * w2 : 0.0f;

    SetFootScales(maxFootChord - w1 * (maxFootChord - minFootChord));
    float xs, ds;
    GetClewScales(xs, ds);
    const float g = pole ? pole->gybeProgress : 0.0f;
    footChordScale += g * (xs - footChordScale);
    footDepthScale += g * (ds - footDepthScale);

    const float delta = clew.x * footChordScale - clew.x;
    sheetedClew = Gathered({clew.x + delta, clew.y, clew.z - std::tan(ry) * direction * delta});
    if (clewSheet && clewSheet->points.count > 0)
        clewSheet->SetPointPos(0, sheetedClew);
    if (guy && guy->points.count > 0)
        guy->SetPointPos(0, tack);
    // What a pole gybe takes from the set sail: the pole end goes to where the clew is (the foot from
    // tack to sheeted clew is how far it travels, and what the pole stands off the sail by), and the
    // sail turns about its new luff, up to the halyard point in the mast's axes. Left at zero the pole
    // only changed sides in name and its new guy dragged it back.
    gybeChord = poleChord = {sheetedClew.x - tack.x, sheetedClew.y - tack.y, sheetedClew.z - tack.z};
    gybePoint = mastPos;
    if (pole && pole->mast)
        pole->mast->DeformPoint(gybePoint);
    for (int32_t i = kSailSegments - 1; i >= 0; --i)
        Segment(i)->UpdateTrim();
}

void CSimSpinnaker::StepUpdate(const SSimStep* step) {
    AnimateStep(step ? step->dt : 0.0f);
    UpdateSheets();
}

void CSimSpinnaker::Gybe(float angle) {
    const float r = ReduceAngleF(angle);
    if (r != rotation) {
        rotation = r;
        MarkDirty();
    }
    if (cloth)
        cloth->MirrorCloth();
    for (SFloat3* p : {&tack, &clew, &head, &sheetedClew, &visibleCentre})
        p->x = -p->x;
    for (int32_t i = 0; i < clothOutline.count; ++i)
        clothOutline[i].x = -clothOutline[i].x;
    for (int32_t i = 0; i < kSailSegments; ++i)
        if (Segment(i))
            Segment(i)->Mirror();
    direction = -direction;
    UpdateShape();
}
