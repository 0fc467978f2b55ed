// The downwind cloth visuals' shared steps: upright template, measuring, camber values, the vertex
// buffer pass and the draw.
#include "SimObj/Sails/SimDownwindVisual.h"

#include "SimObj/Sails/SailStreamUpload.h"
#include "SimObj/Sails/SailVisualDraw.h"
#include "SimObj/SimBoat.h"

#include "Sim/Frame/SimGeometry.h"
#include "Sim/Mesh/SimMesh.h"

#include "Q3D/Q3DDevice.h"
#include "foundation/maths/Geometry.h"
#include "foundation/maths/Numeric.h"

#include <algorithm>
#include <cmath>

namespace {

// Tests on the foot compare y as it stands, without its absolute value, so a point with negative y
// passes too.
constexpr float kDownwindOnLine = 0.001f;  // m: a point this close counts as on the foot or luff
constexpr float kDownwindMinSpan = 0.001f; // m of chord or camber span a parabola needs
constexpr float kDownwindMinDenominator = 1e-6f;

// n / d for a chord fraction; without a span the point is at the start (0) or past it (1).
float DownwindFraction(float n, float d) {
    // The test is negated so that a d that is not a number also takes this branch instead of being
    // divided by.
    if (!(d > kDownwindMinDenominator))
        return n > 0 ? 1.0f : 0.0f;
    return n / d;
}

// A value that is not a number fails the first comparison and comes out as 0.
float DownwindClamp01(float v) { return v >= 0 ? (v <= 1 ? v : 1.0f) : 0.0f; }

// Through (x0, y0), the apex (xd, yd) and its mirror (x2, y0); flat at yd without a span.
void DownwindParabola(float x0, float y0, float xd, float yd, float x2, bool span, float out[3]) {
    // The flat curve is written first and replaced only by a finite result, so a failed fit still
    // leaves usable coefficients. The order is a, b, c of y = a x² + b x + c, hence yd in the last
    // place.
    out[0] = 0, out[1] = 0, out[2] = yd;
    float a, b, c;
    // Two points of equal height, mirrored about xd, force the vertex onto xd. The fore and aft
    // curves of a height therefore meet there with the same depth and no slope.
    if (span && ParabolaThroughPointsF(x0, y0, xd, yd, x2, y0, a, b, c) && std::isfinite(a) && std::isfinite(b) &&
        std::isfinite(c))
        out[0] = a, out[1] = b, out[2] = c;
}

} // namespace

// Moves the tack to the origin, then turns about y until the head has x = 0. With the tack at (2,
// 0, 0) and the head at (0, 0, 10), a = atan2(2, 10) = 0.197 rad and the head lands on (0, 0,
// 10.198).
float SailClothMakeUpright(SSailCloth& c, SMeshVertex* vertices, int32_t count) {
    SFloat3 head = {0, 0, 0}, tack = {0, 0, 0};
    for (int32_t i = 0; i < c.outline.count; ++i) {
        const SFloat3& p = c.outline[i];
        // The strict comparison keeps the first of several equally high points, and an outline
        // with nothing above z = 0 keeps the origin as head.
        if (p.z > head.z)
            head = p;
        if (p.x > 0 && p.y < kDownwindOnLine && std::fabs(p.z) < kDownwindOnLine)
            tack = p;
    }
    const float a = std::atan2(-(head.x - tack.x), head.z - tack.z);
    // Leaving here happens before anything has moved, so the returned 0 agrees with the untouched
    // template.
    if (!std::isfinite(a))
        return 0;
    const float ca = std::cos(a), sa = std::sin(a);
    // Normals are directions and take only the turn; positions are shifted by the tack first.
    auto turn = [&](const SFloat3& p) { return SFloat3{p.x * ca + p.z * sa, p.y, -p.x * sa + p.z * ca}; };
    auto place = [&](const SFloat3& p) { return turn({p.x - tack.x, p.y - tack.y, p.z - tack.z}); };
    for (int32_t i = 0; i < c.outline.count; ++i)
        c.outline[i] = place(c.outline[i]);
    // Outline, template positions and vertices must all make the same move, because later steps
    // compare vertex heights with the outline.
    for (int32_t i = 0; i < c.templatePositions.count; ++i)
        c.templatePositions[i] = place(c.templatePositions[i]);
    for (int32_t i = 0; i < count; ++i) {
        vertices[i].position = place(vertices[i].position);
        vertices[i].normal = turn(vertices[i].normal);
    }
    return a;
}

CSimDownwindVisual::CSimDownwindVisual(CSimManager* managerValue, CSimPointedSail* sailValue, CSimBoat* boatValue)
    : CSimSailVisual(managerValue, sailValue, boatValue), downwind(sailValue) {
    // The build reaches this object through static functions and the context pointer, so steps
    // stays valid only while the visual stays at its address.
    steps.clampYOnly = true;
    steps.upright = &UprightStep;
    steps.measure = &MeasureStep;
    steps.context = this;
}

// The sail's frame owns this visual and deletes it last: the sail is no longer whole here.
CSimDownwindVisual::~CSimDownwindVisual() { ReleaseVertexBuffer(vertexBuffer); }

void CSimDownwindVisual::UprightStep(void* context, SSailCloth& c, SMeshVertex* vertices, int32_t count) {
    static_cast<CSimDownwindVisual*>(context)->uprightAngle = SailClothMakeUpright(c, vertices, count);
}

// Relies on the outline being upright already: the head is looked for within 1 mm of x = 0, where
// the turn has put the luff, and the clew on the aft side at negative x.
void CSimDownwindVisual::MeasureStep(void* context, SSailCloth& c) {
    auto* visual = static_cast<CSimDownwindVisual*>(context);
    SSailClothMeasure& m = c.measure;
    m = {};
    float xMax = -1e32f, xMin = 1e32f, zMax = -1e32f, zMin = 1e32f;
    for (int32_t i = 0; i < c.outline.count; ++i) {
        const SFloat3& p = c.outline[i];
        // Of the points without camber the one furthest aft wins; the first is kept when several
        // are equally far.
        if (p.y < kDownwindOnLine && p.x < m.clew.x)
            m.clew = p;
        if (std::fabs(p.x) < kDownwindOnLine && p.y < kDownwindOnLine && p.z > m.head.z)
            m.head = p;
        xMax = std::max(xMax, p.x), xMin = std::min(xMin, p.x);
        zMax = std::max(zMax, p.z), zMin = std::min(zMin, p.z);
    }
    m.luffTop = m.head;
    // The clew lies at negative x, so the sign change gives a positive length.
    m.footLength = -m.clew.x;
    m.height = zMax - zMin;
    m.zBase = zMin;
    // Kept in the visual for now; OnClothBuilt hands both values to the sail once the cloth is
    // known to have vertices.
    visual->measuredCollapse = xMax;
    visual->measuredWidth = xMax - xMin;
    visual->MeasureMore();
}

void CSimDownwindVisual::OnClothBuilt(const CItemArray<SFloat3>& templateVertices) {
    ReleaseVertexBuffer(vertexBuffer);
    // With the count at 0, UpdateCloth does nothing for a cloth that has vertices until the new
    // layout has been sized.
    gpu.SetCount(0);
    if (!downwind)
        return;
    if (cloth.vertices.count == 0) {
        // Without this the sail would go on shaping itself from a cloth that no longer has
        // vertices; the gennaker's UpdateShape returns early on null.
        downwind->cloth = nullptr;
        return;
    }
    CSimPointedSail& s = *downwind;
    s.collapseSize = measuredCollapse;
    s.outlineWidth = measuredWidth;
    s.footZ = cloth.measure.zBase;
    s.clothOutline.Assign(cloth.outline);
    BuildVertices();
    // The count must match the CPU vertices, since UpdateCloth compares the two before it uploads.
    // The contents are still to be filled, which VerticesChanged requests.
    gpu.SetCount(cloth.vertices.count);
    VerticesChanged();
    vertexBuffer = CreateVertexBuffer(cloth.vertices.count, int32_t(sizeof(SDownwindGpuVertex)), false);
    s.cloth = this;
    // The bands and the shape follow from the sail frame's template step.
    s.AdoptFoot(templateVertices);
}

// Describes the camber at p's height by two parabolas, then adds the weights with which the clew
// and the neighbouring bands act on the vertex.
SDownwindShape CSimDownwindVisual::ShapeAt(const SFloat3& p) const {
    const SSailClothMeasure& m = cloth.measure;
    const float z0 = m.zBase, height = m.height;
    SDownwindShape v{};
    // The table has an entry at both ends of the height, so there is one interval fewer than
    // entries.
    const float bin = height / float(kSailDepthBands - 1);
    const float at = bin > 0 ? (p.z - z0) / bin : 0.0f;
    // Below or above the cloth a vertex takes the nearest band's entry.
    const int32_t band = std::clamp(RoundF(std::isfinite(at) ? std::clamp(at, -1e6f, 1e6f) : 0.0f), 0,
                                    kSailDepthBands - 1);
    // x is where the cloth is deepest at this height, y is that depth.
    const SFloat2 e = cloth.depthTable[band];
    SFloat3 aft, fore;
    SailClothOutlineAtHeight(cloth, p.z, aft, fore);
    // Giving both edges the depth e.y makes both parabolas flat at e.y, whichever side of the
    // deepest point p lies on.
    if (aft.x > fore.x) // no border at this height
        aft = fore = {p.x, e.y, p.z};
    v.ForeX = fore.x;
    v.DeepX = e.x;
    // The far point is the fore edge mirrored about the deepest point. With the edge at (0, 0) and
    // the depth 0.3 at x = -1 it is x = -2, and the curve becomes -0.3 x² - 0.6 x. An edge less
    // than 1 mm fore of the deepest point gives a flat curve.
    DownwindParabola(2 * e.x - fore.x, fore.y, e.x, e.y, fore.x, fore.x - e.x >= kDownwindMinSpan, v.ForeParabola);
    DownwindParabola(aft.x, aft.y, e.x, e.y, 2 * e.x - aft.x, e.x - aft.x >= kDownwindMinSpan, v.AftParabola);
    const SFloat3 d = {p.x - m.clew.x, p.y - m.clew.y, p.z - m.clew.z};
    const float toClew = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // 1 at the clew, falling linearly to 0 at half the foot length: with the clew at x = -4, a
    // vertex 1 m away gets 0.5 and one 2 m away gets 0.
    v.ClewWeight = m.clew.x < 0 ? 1 - std::min(2 * toClew / -m.clew.x, 1.0f) : 0.0f;
    // The minimum keeps AftX at least 1 mm aft of ForeX, even where the border closes to a point.
    const float c = std::max(fore.x - aft.x, 0.001f);
    v.AftX = fore.x - c;
    const float L = std::min(fore.x, 0.0f), F = std::max(fore.x, 0.0f), ax = std::fabs(p.x);
    const float width = measuredWidth;
    // The mean of two fractions: the distance aft of the fore edge over the chord behind the luff,
    // and the distance from the luff over the whole outline's width. With fore 0, aft -4, width 5
    // and x = -2 they are 0.5 and 0.4, giving 0.45.
    v.ChordPos = DownwindClamp01((DownwindFraction(L + ax, c - F) + DownwindFraction(ax, width - L)) / 2);
    const float hb = height / 5.0f;
    const float rel = hb > 0 ? (p.z - z0) / hb : 0.0f;
    // The value is limited before truncation, since converting a float outside the integer range
    // is undefined; the outer clamp then keeps the index within the five bands.
    v.Band = std::clamp(TruncF(std::isfinite(rel) ? std::clamp(rel, -1.0f, 6.0f) : 0.0f), 0, 4);
    // The half shifts the count from band edges to band centres. At rel = 2.3, s is 2.8, so band 2
    // weighs 0.8 and band 1 weighs 0.2. Below the lowest centre and above the highest, both
    // indices name the same band, and the weights still add up to 1.
    const float s = hb > 0 && std::isfinite(rel) ? std::clamp(rel + 0.5f, 0.0f, 6.0f) : 0.0f;
    const int32_t k = TruncF(s);
    v.BandHigh = std::min(k, 4);
    v.BandLow = std::clamp(k - 1, 0, 4);
    v.WeightHigh = s - float(k);
    v.WeightLow = 1 - (s - float(k));
    // A template point that is not a number must not reach the effect.
    for (float* f : {&v.ForeX, &v.AftX, &v.DeepX, &v.ForeParabola[0], &v.ForeParabola[1], &v.ForeParabola[2],
                     &v.AftParabola[0], &v.AftParabola[1], &v.AftParabola[2], &v.ClewWeight})
        if (!std::isfinite(*f))
            *f = 0;
    return v;
}

void CSimDownwindVisual::UpdateCloth() {
    if (!downwind || cloth.vertices.count == 0 || gpu.count != cloth.vertices.count)
        return;
    CSimPointedSail& s = *downwind;
    SSailMappedExtent extent = {0, 0, s.visibleCentre};
    const SSailPointRun none = {nullptr, 0, nullptr, 0, 0};
    // The empty point run leaves the outline as the only source of the visible box. It is gathered
    // with the sail's current distance and reef point, so both must be set before this call.
    SailGatherPoints(cloth.outline, none, false, s.lowerDistance, s.reefPoint, 0, 0, extent);
    s.visibleWidth = extent.width;
    s.visibleHeight = extent.height;
    s.visibleCentre = extent.centre;
    // The effects' layout is made again only when the vertices changed; the buffer gets its one copy.
    if (gpuStale) {
        FillGpuVertices();
        gpuStale = false;
    }
    SailStreamUpload(vertexBuffer, gpu, 0, gpu.count);
    MarkChanged();
}

// A band that could not be made gets a neutral record: no fill, scales of 1 and side 1. Values
// that are not finite fall back to the same numbers one by one.
void CSimDownwindVisual::SegmentRecords(SDownwindSegmentRecord out[kSailSegments]) const {
    auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    for (int32_t i = 0; i < kSailSegments; ++i) {
        const CSimDownwindSegment* g = downwind ? downwind->Segment(i) : nullptr;
        // The second and third fill stages travel as one sum: 1 and 0.4 arrive as 1.4.
        out[i] = g ? SDownwindSegmentRecord{finite(g->maxXPoint.x, 0), finite(g->minXPoint.x, 0), finite(g->fill, 0),
                                            finite(g->fillHigh + g->fillFull, 0), finite(g->chordScale, 1),
                                            finite(g->depthScale, 1), finite(g->side, 1)}
                   : SDownwindSegmentRecord{0, 0, 0, 0, 1, 1, 1};
    }
}

// Reads the sail without a null check, so the caller must have tested downwind, as DrawDownwind
// does before it calls.
SFXGennakerShape CSimDownwindVisual::DrawShape(float mirrorSign) const {
    const CSimPointedSail& s = *downwind;
    SFXGennakerShape shape;
    shape.mirrorSign = mirrorSign;
    shape.collapseSize = s.collapseSize;
    shape.wavePoints = s.flapHistory;
    shape.wavePhase = s.flapPhase;
    shape.scaleSheet = {std::isfinite(s.footChordScale) ? s.footChordScale : 1.0f,
                        std::isfinite(s.footDepthScale) ? s.footDepthScale : 1.0f};
    shape.reefLen = s.lowerDistance;
    shape.reefPos = s.reefPoint;
    return shape;
}

void CSimDownwindVisual::DrawDownwind(CFXGennaker* gennakerEffect, CFXSpinnaker* spinnakerEffect,
                                      const SViewDrawContext* context, const SDrawRecord* record, int32_t pass,
                                      float mirrorSign, float lean) {
    const int32_t level = record->lod;
    // The spinnaker effect wins when both are given. The shared pointer serves the segments and
    // the labels; Render is called on the actual type because the spinnaker's also takes the lean.
    CFXGennaker* effect = spinnakerEffect ? spinnakerEffect : gennakerEffect;
    if (!effect || !downwind || !vertexBuffer || !indexBuffer || !material || level < 0 || level >= cloth.levels.count)
        return;
    const SDrawView view = BindForDraw(vertexBuffer, nullptr, context, pass);
    SDownwindSegmentRecord records[kSailSegments];
    SegmentRecords(records);
    // The band values are set before Render, so that this sail's bands and not those of an earlier
    // draw shape the cloth.
    effect->SetSegments(records);
    const SFXGennakerShape shape = DrawShape(mirrorSign);
    const SFXSailLight light = {view.dirFromLight, *frame->GetDownDirection(), view.cameraPos,
                                context->groundLightColour, translucency, record->opacity};
    const SSailClothLevel& l = cloth.levels[level];
    if (l.ClothIndexCount > 0) {
        if (spinnakerEffect)
            spinnakerEffect->Render(view.objToCamera, *material, shape, lean, light, l.VertexStart, l.ClothVertexCount,
                                    l.IndexStart, l.ClothIndexCount / 3);
        else
            gennakerEffect->Render(view.objToCamera, *material, shape, light, l.VertexStart, l.ClothVertexCount,
                                   l.IndexStart, l.ClothIndexCount / 3);
    }
    // Reached even when the level has no cloth indices, so its labels do not depend on the cloth
    // draw.
    SailVisualDrawLabels(*effect, *this, l);
}
