// What the gennaker and the spinnaker share: bands gathered towards the reef point, the foot from the
// template, the three fill stages and the ripple.
#include "SimObj/Sails/SimDownwindSail.h"

#include "SimObj/Parts/SimHull.h"
#include "SimObj/Ropes/SimRopeVisual.h"
#include "SimObj/Ropes/SimSheet.h"

#include "Sim/Frame/SimLinks.h"
#include "korvanel/foundation/Angles.h"

#include "foundation/maths/Matrix.h"
#include "foundation/maths/Numeric.h"
#include "foundation/maths/Vectors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDownwindMinExtent = 0.001f; // m: below it a chord, depth or height does not divide
constexpr float kDownwindMinArea = 1e-6f;    // m^2

// Exact comparison: the setters below use it to skip a reshape when the value is unchanged. A NaN
// compares unequal and so passes as a change.
bool DownwindSame(const SFloat3& a, const SFloat3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

} // namespace

CSimDownwindSegment::CSimDownwindSegment(CSimManager* manager, CSimPointedSail* sailValue)
    : CSimSailSegment(manager, sailValue), owner(sailValue) {}

// The base call comes first, since the steps after it work on the outline, points, triangles and
// depth it leaves. The result is the band's fixed design shape; GatherShape later derives the
// reefed one from it.
void CSimDownwindSegment::SetShape(const CItemArray<SFloat3>& templateVertices, int32_t index, float height,
                                   float top, float tolerance, const CItemArray<SFloat3>& polygon) {
    CSimSailSegment::SetShape(templateVertices, index, height, top, tolerance, polygon);
    // Start values beyond any real x, so the first outline point replaces both.
    maxXPoint = {-1e32f, 0, 0};
    minXPoint = {1e32f, 0, 0};
    for (int32_t i = 0; i < outline.count; ++i) {
        if (outline[i].x > maxXPoint.x)
            maxXPoint = outline[i];
        if (outline[i].x < minXPoint.x)
            minXPoint = outline[i];
    }
    for (int32_t i = 0; i < points.count; ++i)
        points[i].y = 0;
    SailPolygonAreaAndCentre(points, triangles, area, centreOfEffort);
    // The second half lists each triangle (a, b, c) as (a, c, b).
    indices.SetCount(0);
    for (int32_t t = 0; t < triangles.count; ++t)
        for (int k = 0; k < 3; ++k)
            indices.Add(triangles[t].index[k]);
    for (int32_t t = 0; t < triangles.count; ++t)
        for (int k : {0, 2, 1})
            indices.Add(triangles[t].index[k]);
    // Makes the depth relative to the chord between the band's two outermost points: with y of 0.1
    // and 0.3 there, a depth of 1.2 becomes 1.0.
    if (outline.count > 0)
        depth -= (minXPoint.y + maxXPoint.y) * 0.5f;
    meanChord = height > 0 ? area / height : 0;
    // The cloth length stays fixed while trim changes the chord. The 0.995 keeps the widest chord
    // below that length, so some depth remains. A mean chord of 4 with depth 1 gives a length of
    // about 4.64 and chords from 3.4 to 4.2; a flat band is held to 3.98.
    arcLength = ArcLengthFromDepth(meanChord, depth);
    maxChord = std::min(1.05f * meanChord, 0.995f * arcLength);
    minChord = 0.85f * meanChord;
}

void CSimDownwindSegment::ApplyTranslation(SDouble4x4& m) {
    m.m[3][0] = 0, m.m[3][1] = 0, m.m[3][2] = double(frameZ);
}

void CSimDownwindSegment::ApplyRotation(SDouble4x4& m) {
    const double a = double(twistSide) * double(twist);
    MatrixPreRotateZ_d4x4(std::cos(a), std::sin(a), m);
}

// Lowers the band's frame by lowerDistance, not below z 0, and gathers the points towards the reef
// point. The gathered points are relative to frameZ, which is why SumGatheredBands adds it back to
// their centre.
void CSimDownwindSegment::GatherShape() {
    const float z = std::max(bandCentre - owner->lowerDistance, 0.0f);
    if (z != frameZ) {
        frameZ = z;
        MarkDirty();
    }
    // Sized before the run below takes the data pointer, because resizing may move the storage.
    shapePoints.SetCount(points.count);
    SSailMappedExtent extent = {0, 0, {0, 0, 0}};
    const SSailPointRun run = {points.data, int32_t(sizeof(SFloat3)), shapePoints.data, int32_t(sizeof(SFloat3)),
                               points.count};
    SailGatherPoints(outline, run, true, owner->lowerDistance, owner->reefPoint, bandCentre, frameZ, extent);
    visibleHeight = extent.height;
}

void CSimDownwindSegment::UpdateShape() {
    GatherShape();
    SailPolygonAreaAndCentre(shapePoints, triangles, shapeArea, shapeCentreOfEffort);
    // A band gathered to almost nothing is zeroed as a whole, so nothing is divided by a tiny
    // height and the band has no weight in the sail's sums. NaN values end up here too.
    if (visibleHeight > kDownwindMinExtent && shapeArea > kDownwindMinArea && std::isfinite(shapeArea)) {
        shapeChord = shapeArea / visibleHeight;
    } else {
        visibleHeight = shapeArea = shapeChord = 0;
        shapeCentreOfEffort = {0, 0, 0};
    }
}

// Turns the owner's sheetFactor into scales of the design shape: 0 gives the widest chord, 1 the
// narrowest. The depth follows from the fixed cloth length, so a narrower chord is a deeper band.
// With chords from 3.4 to 4.2 around a mean of 4, a factor of 0.5 gives c = 3.8 and a chordScale
// of 0.95.
void CSimDownwindSegment::UpdateTrim() {
    if (!(depth > kDownwindMinExtent) || !(meanChord > kDownwindMinExtent)) {
        chordScale = depthScale = 1;
        attackOffset = 0;
        return;
    }
    const float c = maxChord - (maxChord - minChord) * owner->sheetFactor;
    const float d = DepthFromArcLength(c, arcLength);
    chordScale = c / meanChord;
    depthScale = d / depth;
    // Grows with the depth ratio, about 0.21 at d / c = 0.25, and reaches its cap near d / c =
    // 0.63.
    attackOffset = c > 0 ? std::min((d / c) * 0.5f * 1.6666666f, 0.5235988f) : 0.0f;
}

// Flips the design and the gathered shape together so that they stay consistent; a second call
// restores them. maxXPoint and minXPoint follow their points, so after one call maxXPoint has the
// smaller x.
void CSimDownwindSegment::Mirror() {
    for (CItemArray<SFloat3>* list : {&outline, &points, &shapePoints})
        for (int32_t i = 0; i < list->count; ++i)
            (*list)[i].x = -(*list)[i].x;
    centreOfEffort.x = -centreOfEffort.x;
    shapeCentreOfEffort.x = -shapeCentreOfEffort.x;
    maxXPoint.x = -maxXPoint.x;
    minXPoint.x = -minXPoint.x;
}

CSimPointedSail::CSimPointedSail(CSimManager* manager, const GUID& guid) : CSimSail(manager, guid) {
    hoisted = 0;
}

// Defined in this source file, so other files can use just the two instantiations below; a further
// segment type needs its own line there.
template <typename Segment>
void CSimPointedSail::MakeSegments() {
    for (CSimSailSegment*& s : segments)
        s = SimAttachNew<Segment>(this, GetManager(), this);
}

template void CSimPointedSail::MakeSegments<CSimGennakerSegment>();
template void CSimPointedSail::MakeSegments<CSimSpinnakerSegment>();

// The band loops dereference their segments without a check, so they rely on this test having
// passed first.
bool CSimPointedSail::HasBands() const {
    for (CSimSailSegment* s : segments)
        if (!s)
            return false;
    return true;
}

void CSimPointedSail::SetBoatReefPos(const SFloat3& value) {
    if (DownwindSame(value, boatReefPos))
        return;
    boatReefPos = value;
    UpdateShape();
}

void CSimPointedSail::SetMastPos(const SFloat3& value) {
    if (DownwindSame(value, mastPos))
        return;
    mastPos = value;
    MarkDirty();
    UpdateShape();
}

// Also measures the foot, which SetTemplate leaves as it was. The foot is read from the cloth and
// templateDepth, so both must already hold the new shape.
void CSimPointedSail::AdoptTemplate(const CItemArray<SFloat3>& templateVertices) {
    AdoptFoot(templateVertices);
    SetDownwindTemplate(templateVertices);
    UpdateShape();
}

void CSimPointedSail::SetTemplate(const CItemArray<SFloat3>& templateVertices, const CItemArray<SFloat3>& outline) {
    // The caller may pass clothOutline itself, which then needs no copy.
    if (&outline != &clothOutline)
        clothOutline.Assign(outline);
    SetDownwindTemplate(templateVertices);
    UpdateShape();
}

// Measures the foot at the height of the clew, in the way SetShape measures a band: depth relative
// to the chord's middle, a fixed cloth length and chord limits. Without a cloth the width and
// depth are 0.
void CSimPointedSail::AdoptFoot(const CItemArray<SFloat3>& templateVertices) {
    SFloat3 aft = {0, 0, 0}, fore = {0, 0, 0};
    if (cloth)
        cloth->OutlineAtHeight(clew.z, aft, fore);
    footWidth = fore.x > aft.x ? fore.x - aft.x : 0.0f;
    const float deepest = templateDepth ? templateDepth->GetDepthAtHeight(templateVertices, clew.z) : 0.0f;
    footDepth = footWidth > 0 ? deepest - (aft.y + fore.y) * 0.5f : 0.0f;
    footArcLength = ArcLengthFromDepth(footWidth, footDepth);
    maxFootChord = std::min(1.075f * footWidth, 0.995f * footArcLength);
    minFootChord = 0.8f * footWidth;
}

void CSimPointedSail::SetDownwindTemplate(const CItemArray<SFloat3>& templateVertices) {
    if (!HasBands())
        return;
    const float h = height / 5.0f;
    designArea = 0;
    CItemArray<SFloat3> band;
    for (int32_t i = 0; i < kSailSegments; ++i) {
        // The lowest band starts at the sail's real bottom instead of z 0, so cloth hanging below
        // 0 is kept. With a height of 10 and the head at 9.5, the bands run from -0.5 to 2, from 2
        // to 4 and so on.
        const float low = i == 0 ? head.z - height : float(i) * h;
        SailClipOutlineToBand(clothOutline, low, float(i + 1) * h, band);
        segments[i]->SetShape(templateVertices, i, h, float(i + 1) * h, outlineWidth * height * 0.0001f, band);
        designArea += segments[i]->area;
    }
    SFloat3 sum = {0, 0, 0};
    for (CSimSailSegment* s : segments) {
        sum.x += s->centreOfEffort.x * s->area;
        sum.y += s->centreOfEffort.y * s->area;
        // Band centres are relative to bandCentre, which is added to bring them into sail
        // coordinates before weighting by area.
        sum.z += (s->bandCentre + s->centreOfEffort.z) * s->area;
    }
    designCentreOfEffort = designArea > kDownwindMinArea
                               ? SFloat3{sum.x / designArea, sum.y / designArea, sum.z / designArea}
                               : SFloat3{0, 0, 0};
}

// Rebuilds the gathered bands and sums their area and centre; it replaces area and centreOfEffort,
// while the design values stay.
void CSimPointedSail::SumGatheredBands() {
    if (!HasBands())
        return;
    area = 0;
    SFloat3 sum = {0, 0, 0};
    for (int32_t i = kSailSegments - 1; i >= 0; --i) {
        CSimDownwindSegment* s = Segment(i);
        s->UpdateShape();
        area += s->shapeArea;
        sum.x += s->shapeCentreOfEffort.x * s->shapeArea;
        sum.y += s->shapeCentreOfEffort.y * s->shapeArea;
        sum.z += (s->frameZ + s->shapeCentreOfEffort.z) * s->shapeArea;
    }
    // UpdateShape leaves a band's area either 0 or above this limit, so the fallback is reached
    // with all bands empty and the sum itself is zero.
    centreOfEffort = area > kDownwindMinArea ? SFloat3{sum.x / area, sum.y / area, sum.z / area} : sum;
}

// Scales the foot to chord c while its cloth length stays the same, so a shorter chord gives a
// deeper foot. A foot of width 5 set to c = 4 has a chord scale of 0.8. Without width or depth to
// divide by, or with a result that is not finite, the scale is 1.
void CSimPointedSail::SetFootScales(float c) {
    footChordScale = footWidth > kDownwindMinExtent ? c / footWidth : 1.0f;
    footDepthScale = footDepth > kDownwindMinExtent ? DepthFromArcLength(c, footArcLength) / footDepth : 1.0f;
    if (!std::isfinite(footChordScale))
        footChordScale = 1;
    if (!std::isfinite(footDepthScale))
        footDepthScale = 1;
}

// Uses the same distance and target as the bands, so single points stay attached to the gathered
// cloth.
SFloat3 CSimPointedSail::Gathered(const SFloat3& p) const { return SailGatherTowards(p, lowerDistance, reefPoint); }

void CSimPointedSail::FadeSheet(CSimSheet* sheet) const {
    // Fades in over the first fifth of the hoist: 0.1 gives half opacity, 0.2 and above full.
    if (sheet && sheet->visual)
        sheet->visual->SetAlpha(std::clamp(5 * hoisted, 0.0f, 1.0f));
}

// Turns the frame at m's translation, which must be set before the call, so that its z axis points
// at p, then rotates it by the sail's rotation.
void CSimPointedSail::PlaceOnLuff(SDouble4x4& m, const SFloat3& p) {
    const SFloat3 d = {p.x - float(m.m[3][0]), p.y - float(m.m[3][1]), p.z - float(m.m[3][2])};
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    // luffAxis is level and at right angles to d: d = (3, 4, 0) gives (0, 0, -1). With d vertical
    // there is no such direction to derive, so the last axis is kept and the sail does not spin.
    if (horizontal > 0 && std::isfinite(horizontal))
        luffAxis = {d.z / horizontal, 0, -d.x / horizontal};
    SFloat3 w;
    if (!VecNormalizeTry_f3(d, w))
        w = {0, 0, 1};
    const SFloat3 u = luffAxis, v = VecCross_f3(w, u);
    const SFloat3 rows[3] = {u, v, w};
    for (int r = 0; r < 3; ++r)
        m.m[r][0] = rows[r].x, m.m[r][1] = rows[r].y, m.m[r][2] = rows[r].z, m.m[r][3] = 0;
    MatrixPreRotateZ_d4x4(std::cos(double(rotation)), std::sin(double(rotation)), m);
}

void CSimPointedSail::AnimateStep(float dt) {
    windAngleLagged = LagFilterAngleF(windAngle, windAngleLagged, 0.5f, dt);
    if (!HasBands())
        return;
    // The cap of 0.9 stops a long step from overshooting the target: dt = 0.5 would otherwise give
    // ks = 2. At dt = 0.05 the side closes 20% of its gap and the fill 10%.
    const float ks = std::min(4 * dt, 0.9f), kf = std::min(2 * dt, 0.9f);
    for (int32_t i = 0; i < kSailSegments; ++i)
        Segment(i)->side += ks * (Segment(i)->sideTarget - Segment(i)->side);
    for (int32_t i = 0; i < kSailSegments; ++i) {
        CSimDownwindSegment& s = *Segment(i);
        s.fillLevel += kf * (s.fillTarget - s.fillLevel);
        const float f = s.fillLevel;
        // One level drives three stages in turn: 0.35 gives fill 0.5, 0.75 gives fillHigh 0.5 and
        // 0.85 gives fillFull 0.5. The last stage is complete at 0.9.
        if (f < 0.7f) {
            s.fill = f / 0.7f, s.fillHigh = 0, s.fillFull = 0;
        } else if (f < 0.8f) {
            s.fill = 1, s.fillHigh = (f - 0.7f) * 10, s.fillFull = 0;
        } else {
            s.fill = 1, s.fillHigh = 1, s.fillFull = std::min((f - 0.8f) * 10, 1.0f);
        }
    }
    AdvanceTelltales(dt);
    // Runs after the fill stages because it reads this step's fillHigh.
    UpdateDownwindFlapping(dt);
}

// Takes the strongest band for both ripple and sound: a chord of 4 with fillHigh 0.5 gives m = 3.
// With no visible width m and a stay 0, so the flapping sound is switched off.
void CSimPointedSail::UpdateDownwindFlapping(float dt) {
    float m = 0, a = 0;
    if (visibleWidth > kDownwindMinExtent)
        for (int32_t i = 0; i < kSailSegments; ++i) {
            m = std::max(m, 0.5f * Segment(i)->shapeChord * (1 + Segment(i)->fillHigh));
            a = std::max(a, Segment(i)->fillHigh);
        }
    AdvanceRipple(dt, m);
    const float ratio = visibleWidth > kDownwindMinExtent ? m / visibleWidth : 0.0f;
    SetFlapSound(a > 0.1f, double(a) * (double(windSpeed) + 3.0) * (double(windSpeed) + 3.0), ratio);
}

void CSimDownwindSailFacet::SetHoist(float hoist) { sail->SetHoist(hoist); }

float CSimDownwindSailFacet::GetHoist() { return sail->hoisted; }
float CSimDownwindSailFacet::GetArea() { return sail->area; }

void CSimDownwindSailFacet::GetPlanPoints(SailPlanPoints* points) {
    if (points)
        sail->GetPlanPoints(*points);
}

void CSimDownwindSailFacet::GetSheetedClew(SFloat3* clew) {
    if (clew)
        *clew = sail->sheetedClew;
}

void CSimDownwindSailFacet::GetTack(SFloat3* tack) {
    // The tack belongs to the spinnaker; for another sail the result is a zero point.
    const auto* spinnaker = dynamic_cast<const CSimSpinnaker*>(sail);
    if (tack)
        *tack = spinnaker ? spinnaker->tack : SFloat3{0, 0, 0};
}

// The stored points are written even when the sheets are not attached, so the return value tells
// whether they apply. Index 0 is port, 1 starboard, and a null pointer skips that side.
bool CSimDownwindSailFacet::GetSheetAttach(SFloat3* port, SFloat3* starboard) {
    const auto* spinnaker = dynamic_cast<const CSimSpinnaker*>(sail);
    if (port)
        *port = spinnaker ? spinnaker->sheetAttach[0] : SFloat3{0, 0, 0};
    if (starboard)
        *starboard = spinnaker ? spinnaker->sheetAttach[1] : SFloat3{0, 0, 0};
    return spinnaker && spinnaker->sheetAttached;
}

// A missing point keeps the one stored.
void CSimDownwindSailFacet::SetSheetAttach(bool attach, const SFloat3* port, const SFloat3* starboard) {
    auto* spinnaker = dynamic_cast<CSimSpinnaker*>(sail);
    // A sail that is not a spinnaker ignores the call.
    if (!spinnaker)
        return;
    spinnaker->sheetAttached = attach;
    if (port)
        spinnaker->sheetAttach[0] = *port;
    if (starboard)
        spinnaker->sheetAttach[1] = *starboard;
}
