// The gennaker: tack on the gennaker pole's end (or the bow), luff to the mast, clew and foot trimmed
// from the lead of the sheet on the side it flies.
#include "SimObj/Sails/SimDownwindSail.h"

#include "SimObj/Sails/SimGennakerVisual.h"

#include "SimObj/Rig/SimMast.h"
#include "SimObj/Ropes/SimSheet.h"
#include "SimObj/SimBoat.h"

#include "korvanel/foundation/Angles.h"

#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kGennakerHalfPi = std::numbers::pi_v<float> / 2;

// A point of the boat's frame in the sail's frame.
SFloat3 GennakerFromBoat(CSimBoat* boat, CSimFrame* sail, const SFloat3& p) {
    // The way leads through world space in doubles, which keeps small distances exact far from the
    // world's origin. Without a boat, p is taken as a world position.
    SDouble3 world;
    if (boat)
        VecTransform_f3_d4x4_d3(p, *boat->GetGlobalMatrix(), world);
    else
        world = {p.x, p.y, p.z};
    SFloat3 out;
    VecTransform_d3_d4x4_f3(world, *sail->GetGlobalMatrixInv(), out);
    return out;
}

// A sheet that starts on the sail and leads somewhere.
bool GennakerSheetLeads(const CSimSheet* sheet, const CSimFrame* sail) {
    // The count test also guarantees the points[1] that UpdateSheets reads from the chosen sheet.
    return sheet && sheet->points.count >= 2 && sheet->points[0].frame == sail;
}

} // namespace

CSimGennaker::CSimGennaker(CSimManager* manager, CSimBoat* boatValue, const GUID& guid)
    : CSimPointedSail(manager, guid), boat(boatValue) {
    MakeSegments<CSimGennakerSegment>();
    // If the visual cannot be made the sail still exists, but its cloth pointer stays null and
    // UpdateShape does nothing.
    if (auto* v = ObjectCreate<CSimGennakerVisual>(manager, this)) {
        visual = v;
        AddVisual(v);
    }
}

void CSimGennaker::SetBoatOrigin0(const SFloat3& value) {
    if (value.x == boatOrigin0.x && value.y == boatOrigin0.y && value.z == boatOrigin0.z)
        return;
    boatOrigin0 = value;
    MarkDirty();
    UpdateShape();
}

// Only copies tackPos, which UpdateShape keeps up to date; a new tack therefore needs MarkDirty
// before the matrix is read again.
void CSimGennaker::ApplyTranslation(SDouble4x4& m) {
    m.m[3][0] = tackPos.x, m.m[3][1] = tackPos.y, m.m[3][2] = tackPos.z;
}

void CSimGennaker::ApplyRotation(SDouble4x4& m) {
    SFloat3 p = mastPos;
    CSimMast* mast = boat ? boat->mast : nullptr;
    if (mast) {
        // The bend is applied in the mast's own axes, before the mast's matrix, so the luff's
        // upper end follows the bent mast. Without a mast, mastPos is used as it is.
        mast->DeformPoint(p);
        SFloat3 q;
        VecTransform_f3_d4x4(p, *mast->GetEffectiveMatrix(), q);
        p = q;
    }
    PlaceOnLuff(m, p);
}

void CSimGennaker::UpdateShape() {
    if (!cloth || !cloth->HasCloth() || !HasBands())
        return;
    CSimGennakerPole* pole = boat ? boat->gennakerPole : nullptr;
    SDouble3 reefWorld;
    if (pole) {
        // The pole is set before its matrix is read, so the tack sits on the end's new position.
        // The factor 2 brings the value to 1 at half hoist.
        pole->SetPosRel(2 * hoisted);
        VecTransform_f3_d4x4_d3({pole->length, 0, 0}, *pole->GetGlobalMatrix(), reefWorld);
        VecTransform_d3_d4x4_f3(reefWorld, *boat->GetGlobalMatrixInv(), tackPos);
    } else {
        tackPos = boatOrigin0;
        if (boat)
            VecTransform_f3_d4x4_d3(boatReefPos, *boat->GetGlobalMatrix(), reefWorld);
        else
            reefWorld = {boatReefPos.x, boatReefPos.y, boatReefPos.z};
    }
    // The frame's origin has just changed; without this the inverse below could still belong to
    // the old tack and misplace the reef point.
    MarkDirty();
    VecTransform_d3_d4x4_f3(reefWorld, *GetGlobalMatrixInv(), reefPoint);
    const SFloat3 d = {head.x - reefPoint.x, head.y - reefPoint.y, head.z - reefPoint.z};
    // The 5 percent makes the distance at zero hoist exceed the head's own distance from the reef
    // point. With 12 m between them, half hoist gives 0.5 * 1.05 * 12 = 6.3 m and zero hoist 12.6
    // m.
    lowerDistance = (1 - hoisted) * 1.05f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The cloth, the band sums and the sheeted clew all depend on the reef point and
    // lowerDistance, so they follow once both are set.
    cloth->UpdateCloth();
    SumGatheredBands();
    if (boat) {
        FadeSheet(boat->gennakerSheetP);
        FadeSheet(boat->gennakerSheetS);
    }
    UpdateSheets();
}

void CSimGennaker::UpdateSheets() {
    if (!HasBands())
        return;
    CSimSheet* port = boat ? boat->gennakerSheetP : nullptr;
    CSimSheet* starboard = boat ? boat->gennakerSheetS : nullptr;
    CSimSheet* lead = nullptr;
    // Positive rotation prefers the port sheet; the starboard one is used otherwise, and also when
    // the port sheet does not start on this sail. With neither, the boat's origin stands in as the
    // lead.
    if (rotation > 0 && GennakerSheetLeads(port, this))
        lead = port;
    else if (GennakerSheetLeads(starboard, this))
        lead = starboard;
    const SFloat3 l = GennakerFromBoat(boat, this, lead ? lead->points[1].position : SFloat3{0, 0, 0});

    // sheetedClew still holds the previous call's result here; the new one is computed further
    // down.
    const SFloat2 aft = {1, 0}, towards = {l.x - sheetedClew.x, l.y - sheetedClew.y};
    const float alpha = AngleAbs_f2_f2(aft, towards);
    // 0 when the lead lies straight towards -x from the clew, 1 from 90 degrees off that line
    // onwards; 45 degrees off it gives 0.5.
    const float s = std::min(std::numbers::pi_v<float> - alpha, kGennakerHalfPi) / kGennakerHalfPi;
    const float theta = std::min(std::fabs(windAngleLagged), kGennakerHalfPi);
    // Runs from 0.5 at no wind angle to 1 at 90 degrees and beyond; 45 degrees gives 0.75, and
    // with s = 0.5 a sheet factor of 0.375.
    const float w = 0.5f * theta / kGennakerHalfPi + 0.5f;
    sheetFactor = std::isfinite(w * s) ? w * s : 0.0f;

    // The foot follows s alone: limits of 3.4 and 4.2 m with s = 0.5 give a chord of 3.8 m.
    SetFootScales(maxFootChord - (maxFootChord - minFootChord) * s);
    sheetedClew = Gathered({clew.x * w, clew.y, clew.z});
    // Both sheets start at the clew, so the idle one is moved along as well.
    for (CSimSheet* sheet : {port, starboard})
        if (sheet && sheet->points.count > 0)
            sheet->SetPointPos(0, sheetedClew);
    // Comes after sheetFactor is set, because the bands trim from it.
    for (int32_t i = 0; i < kSailSegments; ++i)
        Segment(i)->UpdateTrim();
}

void CSimGennaker::StepUpdate(const SSimStep* step) {
    // A null step counts as no time passing, yet the sheets are still trimmed. UpdateShape is not
    // called here, so a changed hoist needs its own call.
    AnimateStep(step ? step->dt : 0.0f);
    UpdateSheets();
}
