// The jib: its place on the stay, roller furling, the foot's arc and the battens on it.
#include "SimObj/Sails/SimJib.h"

#include "SimObj/Sails/SimJibVisual.h"

#include "SimObj/Parts/SimHull.h"
#include "SimObj/Ropes/SimSheet.h"
#include "SimObj/SimBoat.h"

#include "foundation/maths/Angles.h"
#include "foundation/maths/Matrix.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

// Places the jib on its stay, rolls it up by the unhoisted share of its foot and bends the
// remaining foot into a circular arc. UpdateSegments rolls the cloth and the bands, sums area and
// centre of effort, then has UpdateFootCurve fit the circle to the visible width. UpdateFootCurve
// also writes the clew back into the sheets and the camber into the bands' attack offsets.
// StepUpdate refits the circle before it places the battens, because UpdateBattens reads the
// stored circle.
constexpr float kJibTwoPi = 6.2831853f;
constexpr float kJibHalfPi = 1.5707963f;
constexpr float kJibCamberMax = 0.5235988f; // 30 degrees
// A band's camber angle per depth-to-chord ratio.
constexpr float kJibCamberPerRatio = 0.5f * 1.6666666f;
const SFloat3 kJibRollDirection = {1, 0, 0};
constexpr float kJibCutAngle = -kJibHalfPi;

// The factor is about 0.833, so a ratio of 0.12 gives 0.1 radians; the cap takes over from a ratio
// of about 0.63.
float JibCamber(float ratio) { return std::min(ratio * kJibCamberPerRatio, kJibCamberMax); }

// A rope point's global position.
SDouble3 JibRopePointGlobal(const SSimRopePoint& p, CSimFrame* fallback) {
    // A point without a frame of its own is read in the fallback frame, which callers set to the
    // rope itself.
    CSimFrame* frame = p.frame ? p.frame : fallback;
    SDouble3 g;
    VecTransform_f3_d4x4_d3(p.position, *frame->GetGlobalMatrix(), g);
    return g;
}

} // namespace

CSimJibSegment::CSimJibSegment(CSimManager* manager, CSimJib* jib) : CSimSailSegment(manager, jib), jibSail(jib) {}

void CSimJibSegment::ApplyRotation(SDouble4x4& m) {
    const double a = double(twistSide) * double(twist);
    MatrixPreRotateZ_d4x4(std::cos(a), std::sin(a), m);
}

// Writes only the height; x and y of the translation stay as they came in.
void CSimJibSegment::ApplyTranslation(SDouble4x4& m) { m.m[3][2] = frameZ; }

void CSimJibSegment::SetShape(const CItemArray<SFloat3>& templateVertices, int32_t index, float height, float top,
                              float tolerance, const CItemArray<SFloat3>& polygon) {
    CSimSailSegment::SetShape(templateVertices, index, height, top, tolerance, polygon);
    // The frame sits at the band's middle: a bandTop of 10 and a bandHeight of 2 give 9.
    // UpdateSegments adds this height back when it sums the centres.
    const float z = bandTop - bandHeight * 0.5f;
    if (z != frameZ) {
        frameZ = z;
        MarkDirty();
    }
    // A flat band or one without a chord gets no camber, which also keeps the division away from
    // zero.
    camberAngle = depth > 0.001f && meanChord > 0 ? JibCamber(depth / meanChord) : 0.0f;
}

CSimJib::CSimJib(CSimManager* manager, CSimBoat* boatValue, const GUID& guid) : CSimSail(manager, guid), boat(boatValue) {
    // Furled until the physics hoists it.
    hoisted = 0;
    if (auto* v = ObjectCreate<CSimJibVisual>(manager, this)) {
        AddVisual(v);
        visual = v;
    }
    // The loop variable is a reference, so each new segment lands in the array. Segment() casts
    // without a check and relies on these slots holding CSimJibSegment.
    for (CSimSailSegment*& s : segments)
        s = SimAttachNew<CSimJibSegment>(this, manager, this);
}

void CSimJib::SetPosZ0(float value) {
    if (value == posZ0)
        return;
    // ApplyRotation reads this value, so the matrix has to be rebuilt after a change.
    posZ0 = value;
    MarkDirty();
}

void CSimJib::ApplyRotation(SDouble4x4& m) {
    if (jibStay && jibStay->points.count >= 2 && boat) {
        // The stay's ends go through global space into the boat's frame, since each rope point may
        // hang on a different frame.
        const SDouble4x4& toBoat = *boat->GetGlobalMatrixInv();
        SFloat3 lower, upper;
        VecTransform_d3_d4x4_f3(JibRopePointGlobal(jibStay->points[0], jibStay), toBoat, lower);
        VecTransform_d3_d4x4_f3(JibRopePointGlobal(jibStay->points[1], jibStay), toBoat, upper);
        const SFloat3 d = VecNormalize_f3({upper.x - lower.x, upper.y - lower.y, upper.z - lower.z});
        // The tack lies posZ0 along the stay's unit direction from the lower end, so this method
        // sets the position as well as the turn.
        m.m[3][0] = lower.x + posZ0 * d.x;
        m.m[3][1] = lower.y + posZ0 * d.y;
        m.m[3][2] = lower.z + posZ0 * d.z;
        // The jib's z axis follows the stay in the x-z plane; the stay's y is ignored.
        const double a = double(kJibHalfPi) - std::atan2(double(d.z), double(d.x));
        // A vertical stay, d = (0, 0, 1), gives an angle of 0; d = (-0.5, 0, 0.866) gives about
        // -0.52 radians.
        MatrixPreRotateY_d4x4(std::cos(a), std::sin(a), m);
    }
    // Comes after the tilt, so the sail swings about the stay and not about the boat's vertical.
    // Without a usable stay this is the only turn applied.
    MatrixPreRotateZ_d4x4(std::cos(double(rotation)), std::sin(double(rotation)), m);
}

void CSimJib::StepUpdate(const SSimStep* step) {
    CSimSail::StepUpdate(step);
    UpdateFootCurve();
    UpdateBattens();
}

void CSimJib::UpdateSegments() {
    // Nothing to roll before the cloth template is measured and cut into bands.
    bool cut = false;
    for (const CSimSailSegment* s : segments)
        cut = cut || (s && s->outline.count > 0);
    if (!(height > 0) || !cut)
        return;
    // Hoisted to 0.25 with a foot of 4 m, 3 m are rolled up.
    furledLength = (1 - hoisted) * footLength;
    // Has to precede UpdateFootCurve below, which sizes the circle from the visible width that the
    // roll writes.
    if (cloth)
        cloth->RollCloth(kJibRollDirection, furledLength, kJibCutAngle);
    float heights = 0;
    area = 0;
    SFloat3 sum = {0, 0, 0};
    for (int32_t i = kSailSegments - 1; i >= 0; --i) {
        CSimSailSegment* s = segments[i];
        if (!s)
            continue;
        SSailMappedExtent extent = {0, 0, s->shapeCentreOfEffort};
        // Reads the flat points and writes the rolled ones; the smaller count bounds both arrays.
        // The flat points stay untouched, so each roll starts from the design and not from the
        // last roll.
        const SSailPointRun run = {s->points.data, int32_t(sizeof(SFloat3)), s->shapePoints.data,
                                   int32_t(sizeof(SFloat3)), std::min(s->points.count, s->shapePoints.count)};
        SailRollPoints(s->outline, run, kJibRollDirection, furledLength, kJibCutAngle, 0, extent);
        s->visibleHeight = extent.height;
        heights += extent.height;
        SailPolygonAreaAndCentre(s->shapePoints, s->triangles, s->shapeArea, s->shapeCentreOfEffort);
        // A band that is rolled away is zeroed as a whole, so it adds nothing to the sums and
        // never divides by a vanishing height.
        if (s->visibleHeight > 0.001f && s->shapeArea > 1e-6f) {
            s->shapeChord = s->shapeArea / s->visibleHeight;
        } else {
            s->shapeArea = s->visibleHeight = s->shapeChord = 0;
            s->shapeCentreOfEffort = {0, 0, 0};
        }
        area += s->shapeArea;
        sum.x += s->shapeCentreOfEffort.x * s->shapeArea;
        sum.y += s->shapeCentreOfEffort.y * s->shapeArea;
        // Band centres are relative to the band's own frame, which is offset along z, so only z
        // needs frameZ added.
        sum.z += (s->frameZ + s->shapeCentreOfEffort.z) * s->shapeArea;
    }
    // Mean weighted by area: areas 6 and 2 with centres at z 1 and 5 give (6 + 10) / 8 = 2.
    centreOfEffort = area > 1e-6f ? SFloat3{sum.x / area, sum.y / area, sum.z / area} : SFloat3{0, 0, 0};
    if (!cloth) {
        // No visual has measured the rolled cloth: the foot left unrolled and the bands' heights stand
        // for it.
        visibleWidth = std::max(footLength - furledLength, 0.0f);
        visibleHeight = heights;
    }
    // The cloth extends towards negative x, so rolling moves the clew towards the luff: -4 with 3
    // rolled up becomes -1.
    clewNow = {clew.x + furledLength, clew.y, clew.z};
    UpdateFootCurve();
}

CSimSheet* CSimJib::LoadedSheet() const {
    if (!boat)
        return nullptr;
    const auto loaded = [this](CSimSheet* sheet) {
        // The second point is required because UpdateFootCurve takes it as the sheet's lead.
        return sheet && sheet->points.count >= 2 && sheet->points[0].frame == this;
    };
    if (rotation > 0) {
        for (CSimSheet* sheet : {boat->foreSheetP, boat->foreSheetS, boat->selfTackingJibSheet})
            if (loaded(sheet))
                return sheet;
        return nullptr;
    }
    for (CSimSheet* sheet : {boat->foreSheetS, boat->selfTackingJibSheet})
        if (loaded(sheet))
            return sheet;
    return nullptr;
}

SFloat3 CSimJib::ClewOnCurve() const {
    // Distance along the foot becomes an angle on the circle. An x of 0 stays at the luff, and an
    // x of -visibleWidth lands at pi minus the start angle, the far end of the arc.
    const float phi = curveStartAngle - kJibTwoPi * clewNow.x / curveCirc;
    return {curveRadius * std::cos(phi) + curveCenter.x, curveRadius * std::sin(phi) + clewNow.y + curveCenter.y,
            clewNow.z};
}

void CSimJib::UpdateFootCurve() {
    const CSimSheet* sheet = LoadedSheet();
    float theta = kJibStraightStart;
    if (sheet) {
        SDouble3 lead = JibRopePointGlobal(sheet->points[1], const_cast<CSimSheet*>(sheet));
        SFloat3 local;
        VecTransform_d3_d4x4_f3(lead, *const_cast<CSimJib*>(this)->GetGlobalMatrixInv(), local);
        const SFloat3& attach = sheet->points[0].position;
        const float dx = local.x - attach.x, dy = local.y - attach.y;
        const float beta = AngleAbs_f2_f2({dx, 0}, {dx, dy});
        const float gamma = std::min(kPiF - beta, kJibHalfPi);
        const float w = std::min(std::fabs(windAngleLagged), kJibHalfPi);
        // With gamma at a quarter turn, a lagged wind angle of 0 gives a start angle of pi/4, and
        // a quarter turn or more gives 0, a half circle. The upper limit keeps the arc angle above
        // zero for the division below.
        theta = std::min(kJibHalfPi * (1 - (0.5f * w / kJibHalfPi + 0.5f) * gamma / kJibHalfPi), kJibStraightStart);
    }
    curveStartAngle = theta;
    curveArcAngle = sheet ? kPiF - 2 * theta : kJibStraightArc;
    // The visible width must cover exactly the arc: 3 m over a quarter circle gives a
    // circumference of 12 m. The floor keeps later divisions valid when the sail is fully furled.
    curveCirc = std::max(visibleWidth * kJibTwoPi / curveArcAngle, 1e-6f);
    curveRadius = curveCirc / kJibTwoPi;
    // Puts the circle's point at the start angle on the origin, which is the luff.
    curveCenter = {-curveRadius * std::cos(theta), -curveRadius * std::sin(theta)};
    if (!sheet)
        return;

    const SFloat3 p = ClewOnCurve();
    CItemArray<SSailBatten>& now = battens[0];
    const CItemArray<SSailBatten>& design = battens[1];
    for (int32_t i = 0; i < std::min(now.count, design.count); ++i)
        now[i].P1 = design[i].P1, now[i].P2 = design[i].P2;
    // The boat needs no check here: LoadedSheet returns null without one, and that case has
    // already left.
    if (boat->selfTackingJibSheet) {
        boat->selfTackingJibSheet->SetPointPos(0, p);
    } else {
        for (CSimSheet* s : {boat->foreSheetP, boat->foreSheetS})
            if (s && s->points.count > 0)
                s->SetPointPos(0, p);
    }
    // The foot arc's depth over its chord.
    const float k = (curveRadius + curveCenter.y) / (-2 * curveCenter.x);
    // A start angle of pi/4 gives k of about 0.207 and adds about 0.173 radians to the band's own
    // camber. The offset is assigned, not accumulated, so repeated calls are harmless to it.
    for (int32_t i = 0; i < kSailSegments; ++i)
        if (segments[i])
            segments[i]->attackOffset = Segment(i)->camberAngle + JibCamber(std::isfinite(k) ? k : 0.0f);
}

void CSimJib::UpdateBattens() {
    CItemArray<SSailBatten>& now = battens[0];
    const CItemArray<SSailBatten>& design = battens[1];
    if (!(curveCirc > 0))
        return;
    for (int32_t i = 0; i < std::min(now.count, design.count); ++i) {
        const auto onCurve = [this](float x) {
            // Shifts the designed x by the rolled length, as for the clew, then takes the x of
            // that point on the arc. Heights are kept, and reading from the design keeps the bend
            // from building up over steps.
            return std::cos(curveStartAngle - kJibTwoPi * (x + furledLength) / curveCirc) * curveRadius + curveCenter.x;
        };
        now[i].P1 = {onCurve(design[i].P1.x), design[i].P1.y};
        now[i].P2 = {onCurve(design[i].P2.x), design[i].P2.y};
    }
}
