// The spars' hooks and setters.
#include "SimObj/Rig/SimSpars.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"
#include "korvanel/foundation/Geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Returned when no shroud stops the gaff; as a limit to both sides it leaves the full turn from
// -pi to pi.
constexpr float kGaffSwingLimit = float(M_PI); // radians, without shrouds

// Callers compare first, so that setting an unchanged value does not mark the frame dirty.
template <typename T>
void SparStoreAndMark(CSimFrame* frame, T& stored, const T& value) {
    stored = value;
    frame->MarkDirty();
}

bool SparDiffers(const SFloat3& a, const SFloat3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

} // namespace

// Only the current angle is applied here; the rest angle is already part of the matrix that SetRy0
// writes.
void CSimBoom::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateY_d4x4(std::cos(double(ry.current)), std::sin(double(ry.current)), m);
}

void CSimBoom::SetRy0(float value) {
    if (value == ry0)
        return;
    ry0 = value;
    SDouble4x4 m;
    MatrixRotationY_d4x4(std::cos(double(value)), std::sin(double(value)), m);
    // Row 3 holds the translation. It is copied over because SetMatrix replaces the whole matrix;
    // any other rotation the old one held is lost.
    for (int i = 0; i < 3; ++i)
        m.m[3][i] = matrix.m[3][i];
    SetMatrix(&m);
}

void CSimBoom::SetRyMax(float value) {
    if (value == ry.max)
        return;
    ry.max = value;
    ry.SetCurrent(this, ry.current);
}

void CSimBoom::SetRyMin(float value) {
    if (value == ry.min)
        return;
    ry.min = value;
    ry.SetCurrent(this, ry.current);
}

CSimBoomBracket::CSimBoomBracket(CSimManager* managerValue, const GUID& guidValue, const GUID& boomGuid,
                                 CSimMast* mastValue)
    : CSimFrame(guidValue, managerValue, 0), mast(mastValue) {
    boom = SimAttachNew<CSimBoom>(this, managerValue, boomGuid);
}

void CSimBoomBracket::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateZ_d4x4(std::cos(double(rz.current)), std::sin(double(rz.current)), m);
}

// The gaff is asked to follow but clamps the angle to its own shroud limit, so it can stay behind
// the bracket: swing 1.2 plus twist 0.1 asks for 1.3, and a limit of 1.0 stops it there.
// ApplyRotation of the sprit works from that difference.
void CSimBoomBracket::SetRz(float value, bool clamp) {
    if (clamp)
        value = value <= rz.min ? rz.min : (value >= rz.max ? rz.max : value);
    if (value == rz.current)
        return;
    rz.current = value;
    // The mainsail's top segment adds its twist once the sail has segments; the gaff swings along.
    if (mast && mast->gaff && mainsail)
        mast->gaff->SetRz(rz.current + mainsail->TopTwistOffset());
    MarkDirty();
}

// A maximum below the minimum pulls the minimum along, so the range never inverts here: limits
// -0.5 to 0.5 with a new maximum of -0.8 become -0.8 for both, and the swing moves there too.
// SetRz returns early when the swing already fits, so SetChanged is called separately.
void CSimBoomBracket::SetRzMax(float value) {
    if (value == rz.max)
        return;
    rz.max = value;
    if (rz.min > value)
        rz.min = value;
    SetRz(rz.current, true);
    SetChanged(true);
}

void CSimBoomBracket::SetRzMin(float value) {
    if (value == rz.min)
        return;
    rz.min = value;
    if (rz.max < value)
        rz.max = value;
    SetRz(rz.current, true);
    SetChanged(true);
}

// Once the mainsail is stored, SetRz starts moving the gaff and ShroudLimit can read the sail's
// shroud positions.
CSimMainsail* CSimBoomBracket::CreateMainsail(const GUID& guid) {
    return mainsail = SimAttachNew<CSimMainsail>(this, GetManager(), guid, mast);
}

void CSimGaff::ApplyTranslation(SDouble4x4& m) { m.m[3][2] += heightOffset; }

// The swing enters the matrix before the peak, so the gaff peaks within the plane it has swung
// into. In the other order the peak would tilt the swing axis.
void CSimGaff::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateZ_d4x4(std::cos(double(rz)), std::sin(double(rz)), m);
    const double peak = double(ry0 + peakOffset);
    MatrixPreRotateY_d4x4(std::cos(peak), std::sin(peak), m);
}

void CSimGaff::SetPosZ(float value) {
    if (value != heightOffset)
        SparStoreAndMark(this, heightOffset, value);
}

void CSimGaff::SetPeakOffset(float value) {
    if (value != peakOffset)
        SparStoreAndMark(this, peakOffset, value);
}

void CSimGaff::SetRy0(float value) {
    if (value != ry0)
        SparStoreAndMark(this, ry0, value);
}

namespace {

// The swing at which the gaff meets the shroud line through a and b (mast coordinates): where the line
// crosses the gaff's own y-z line through its root G along its peak. Pi when they never meet.
float GaffShroudAngle(const SFloat3& a, const SFloat3& b, const SFloat3& g, float peak) {
    const SFloat2 a2 = {a.y, a.z}, b2 = {b.y, b.z}, g2 = {g.y, g.z}, d2 = {g.y + std::cos(peak), g.z + std::sin(peak)};
    SFloat2 hit;
    // Equal heights of a and b are refused because the next step divides by their difference.
    if (!IntersectLinesF(&a2, &b2, &g2, &d2, &hit) || !(b.z != a.z))
        return kGaffSwingLimit;
    // The hit is in y-z coordinates, so hit.y is a height and hit.x a sideways distance. For a =
    // (-0.5, 1, 8), b = (-0.5, 1, 12), G = (0, 0, 10) and peak 0, the hit is y 1, z 10; t is 0.5,
    // xI is -0.5 and the angle is atan2(1, 0.5), about 1.11 radians.
    const float t = (hit.y - a.z) / (b.z - a.z);
    const float xI = a.x + t * (b.x - a.x);
    const float angle = std::atan2(hit.x, g.x - xI);
    return std::isfinite(angle) ? angle : kGaffSwingLimit;
}

} // namespace

// The shrouds stop the gaff: the limit is the swing at which it would reach the nearer shroud line.
float CSimGaff::ShroudLimit() {
    const CSimMainsail* sail = mast && mast->boomBracket ? mast->boomBracket->mainsail : nullptr;
    if (!sail || sail->shroudPosCount < 2 || !mast->boat)
        return kGaffSwingLimit;
    SDouble3 global;
    SFloat3 pb;
    // The first shroud position is in boat coordinates and goes through global space into the
    // mast's frame. The others are given along the unbent mast, so DeformPoint moves them onto the
    // bent one instead.
    VecTransform_f3_d4x4_d3(sail->shroudPos[0], *mast->boat->GetGlobalMatrix(), global);
    VecTransform_d3_d4x4_f3(global, *mast->GetGlobalMatrixInv(), pb);
    SFloat3 p2 = sail->shroudPos[1];
    mast->DeformPoint(p2);
    const SDouble4x4& e = *GetEffectiveMatrix();
    const SFloat3 g = {float(e.m[3][0]), float(e.m[3][1]), float(e.m[3][2])};
    const float peak = ry0 + peakOffset;
    float limit = GaffShroudAngle(pb, p2, g, peak);
    // Three positions form two line pieces, and the one met at the smaller swing decides.
    if (sail->shroudPosCount == 3) {
        SFloat3 p3 = sail->shroudPos[2];
        mast->DeformPoint(p3);
        limit = std::min(limit, GaffShroudAngle(p2, p3, g, peak));
    }
    return limit;
}

// The limit is worked out afresh on each call, as it depends on the hoist height, the peak and the
// bend. It applies alike to both sides: with 1.1, a swing of -1.3 becomes -1.1.
void CSimGaff::SetRz(float value) {
    const float limit = ShroudLimit();
    value = value <= -limit ? -limit : (value >= limit ? limit : value);
    if (value != rz)
        SparStoreAndMark(this, rz, value);
}

// A travel of (0, 2, 0) at posRel 0.25 shifts the spar by 0.5 along y.
void CSimSlidingSpar::ApplyTranslation(SDouble4x4& m) {
    m.m[3][0] += double(posDelta.x * posRel);
    m.m[3][1] += double(posDelta.y * posRel);
    m.m[3][2] += double(posDelta.z * posRel);
}

void CSimSlidingSpar::SetPosDelta(const SFloat3& value) {
    if (SparDiffers(value, posDelta))
        SparStoreAndMark(this, posDelta, value);
}

void CSimSlidingSpar::SetPosRel(float value) {
    // The clamped value is compared, so asking for 1.5 when the spar is already at 1 changes
    // nothing.
    const float clamped = SimClampRel(value);
    if (clamped != posRel)
        SparStoreAndMark(this, posRel, clamped);
}

void CSimSprit::SetGaffDistance(float value) {
    if (value != gaffDistance)
        SparStoreAndMark(this, gaffDistance, value);
}
void CSimSprit::SetMastDistance(float value) {
    if (value != mastDistance)
        SparStoreAndMark(this, mastDistance, value);
}
void CSimSprit::SetGaffPos(const SFloat3& value) {
    if (SparDiffers(value, gaffPos))
        SparStoreAndMark(this, gaffPos, value);
}
void CSimSprit::SetMastPos(const SFloat3& value) {
    if (SparDiffers(value, mastPos))
        SparStoreAndMark(this, mastPos, value);
}

// The gaff moves every step without telling its neighbours.
void CSimSprit::StepUpdate(const SSimStep*) {
    MarkDirty();
}

// Builds the sprit's frame from its two end points, both in the mast's coordinates. Without a gaff
// the matrix is left as it came.
void CSimSprit::ApplyRotation(SDouble4x4& m) {
    CSimGaff* gaff = mast ? mast->gaff : nullptr;
    if (!gaff)
        return;
    constexpr float kSpritSlideAngle = 0.08726646f; // radians (5 degrees) of swing to slide fully
    const float bracket = mast->boomBracket ? mast->boomBracket->rz.current : 0.0f;
    // The slide grows in proportion to the angle between bracket and gaff and is full at 5
    // degrees: a bracket 2.5 degrees ahead of the gaff gives t = -0.5.
    const float t = -std::clamp((bracket - gaff->rz) / kSpritSlideAngle, -1.0f, 1.0f);
    SFloat3 g;
    VecTransform_f3_d4x4({gaffPos.x, gaffPos.y + gaffDistance * t, gaffPos.z}, *gaff->GetEffectiveMatrix(), g);
    const float c = std::cos(gaff->rz), s = std::sin(gaff->rz);
    const float my = mastPos.y + mastDistance * t;
    // The mast end turns about z with the gaff's swing but takes no part in its peak or hoist,
    // unlike the gaff end, which goes through the gaff's whole matrix.
    const SFloat3 mp = {mastPos.x * c - my * s, mastPos.x * s + my * c, mastPos.z};
    SFloat3 d = {mp.x - g.x, mp.y - g.y, mp.z - g.z};
    if (!VecNormalizeTry_f3(d, d))
        d = {1, 0, 0};
    // The vertical with its part along d removed, which makes it perpendicular to the sprit: d =
    // (0.6, 0, 0.8) gives (-0.48, 0, 0.36), normalised (-0.8, 0, 0.6).
    SFloat3 z = {-d.z * d.x, -d.z * d.y, 1 - d.z * d.z};
    if (!VecNormalizeTry_f3(z, z))
        z = {0, 0, 1};
    const SFloat3 y = VecCross_f3(z, d);
    // The rows are the x, y and z axes and the origin at the gaff end. As the translation is
    // written here too, ApplyTranslation is empty.
    const SFloat3 rows[4] = {d, y, z, g};
    for (int r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x, m.m[r][1] = rows[r].y, m.m[r][2] = rows[r].z;
        m.m[r][3] = r == 3 ? 1 : 0;
    }
}

CSimSpinnakerPole::CSimSpinnakerPole(CSimManager* managerValue, const GUID& guidValue, const GUID& gybeGuid,
                                     CSimMast* mastValue)
    : CSimPartFrame(managerValue, guidValue), mast(mastValue) {
    rz.hasRest = true;
    gybeFrame = SimAttachNew<CSimSpinnakerPoleGybeFrame>(this, managerValue, gybeGuid, this);
}

void CSimSpinnakerPole::ApplyRotation(SDouble4x4& m) {
    MatrixPreRotateZ_d4x4(std::cos(double(rz.current)), std::sin(double(rz.current)), m);
    MatrixPreRotateY_d4x4(std::cos(double(ry0)), std::sin(double(ry0)), m);
}

// Undoes the pole's tilt, swings, then tilts again, so the turn is about the untilted z axis. If
// the frame's own matrix is the identity, the fittings stand as on a pole swung by rz.current +
// swing at the same tilt.
void CSimSpinnakerPoleGybeFrame::ApplyRotation(SDouble4x4& m) {
    const double tilt = pole ? double(pole->ry0) : 0.0;
    MatrixPreRotateY_d4x4(std::cos(-tilt), std::sin(-tilt), m);
    MatrixPreRotateZ_d4x4(std::cos(double(swing)), std::sin(double(swing)), m);
    MatrixPreRotateY_d4x4(std::cos(tilt), std::sin(tilt), m);
}

void CSimSpinnakerPole::Gybe(float angle, float sailAngle) {
    // Both limits are read before either is written, since each needs the other's old value: -0.2
    // to 1.4 becomes -1.4 to 0.2. SetCurrent must come after, so that it clamps into the mirrored
    // range.
    const float lo = -rz.max, hi = -rz.min;
    rz.min = lo, rz.max = hi;
    rz.SetCurrent(this, angle);
    side = side == 0 ? 1 : 0;
    if (spinnaker)
        spinnaker->Gybe(sailAngle);
    // The new angle already includes the turn made during the gybe; a swing left here would be
    // added to it.
    if (gybeFrame && gybeFrame->swing != 0) {
        gybeFrame->swing = 0;
        gybeFrame->MarkDirty();
    }
    gybeProgress = 0;
}

void CSimSpinnakerPole::UpdateVisibility() {
    if (!gybeFrame)
        return;
    const float h = spinnaker ? spinnaker->hoisted : 0.0f;
    // Without a spinnaker the hoist counts as 0 and the fittings are hidden. At a hoist of 0.9 the
    // alpha is (0.9 - 0.8) * 5 = 0.5.
    for (int32_t i = gybeFrame->GetVisualCount() - 1; i >= 0; --i) {
        CSimVisual* v = gybeFrame->GetVisual(i);
        v->SetVisible(h > 0.8f);
        if (h > 0.8f)
            v->SetAlpha(std::clamp((h - 0.8f) * 5, 0.0f, 1.0f));
    }
}

void CSimSpinnakerPole::UpdatePoleEnd() {
    poleEnd = {length * std::cos(ry0), 0, length * std::sin(ry0)};
}

void CSimSpinnakerPole::SetLen(float value) {
    if (value == length)
        return;
    length = value;
    // Only the end point depends on the length, not ApplyRotation, so the frame is not marked
    // dirty as it is in SetRy0.
    UpdatePoleEnd();
}

void CSimSpinnakerPole::SetRy0(float value) {
    if (value == ry0)
        return;
    ry0 = value;
    UpdatePoleEnd();
    MarkDirty();
}

CSimSpinnaker* CSimSpinnakerPole::CreateSpinnaker(const GUID& guid) {
    return spinnaker = SimAttachNew<CSimSpinnaker>(this, GetManager(), guid, this);
}

float CSimSpinnakerPole::Reach() const { return length * std::cos(ry0); }

ISimDownwindSail* CSimSpinnakerPoleFacet::GetSpinnaker() {
    // Points into the spinnaker itself, so the answer is valid only as long as the spinnaker
    // exists.
    return pole->spinnaker ? &pole->spinnaker->downwindFacet : nullptr;
}

int32_t CSimSpinnakerPoleFacet::GetSide() { return pole->side; }

float CSimSpinnakerPoleFacet::GetRz() { return pole->rz.current; }

void CSimSpinnakerPoleFacet::GetRzLimits(float* min, float* max) {
    if (min)
        *min = pole->rz.min;
    if (max)
        *max = pole->rz.max;
}

// A host's angle that is not a number keeps the swing, or the spinnaker's rotation.
void CSimSpinnakerPoleFacet::Gybe(float angle, float sailAngle) {
    const float rotation = pole->spinnaker ? pole->spinnaker->rotation : 0.0f;
    // The fallback angle is negated because the limits mirror in the same call: a swing of 0.6
    // within -0.2 to 1.4 becomes -0.6 within -1.4 to 0.2. Infinite values take the fallbacks as
    // well.
    pole->Gybe(std::isfinite(angle) ? angle : -pole->rz.current, std::isfinite(sailAngle) ? sailAngle : rotation);
}
