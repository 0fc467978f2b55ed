// The jib's cloth: the roll into the static stream, the band values into the dynamic one, and the
// draw through the jib effect.
#include "SimObj/Sails/SimJibVisual.h"

#include "SimObj/Sails/SailVisualDraw.h"

#include "SimObj/Sails/SailStreamUpload.h"
#include "SimObj/SimBoat.h"

#include "Sim/Frame/SimGeometry.h"
#include "Sim/Mesh/SimMesh.h"

#include "Q3D/Q3DDevice.h"
#include "fx/FXSail.h"

#include <algorithm>
#include <cmath>

namespace {

// A physics value that is not a number must not reach the effect.
float JibVisualFinite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

// A null jib is accepted: the boat is then null too, and rolling, band values and drawing all
// return early.
CSimJibVisual::CSimJibVisual(CSimManager* managerValue, CSimJib* jib)
    : CSimSailVisual(managerValue, jib, jib ? jib->boat : nullptr), jibSail(jib) {}

// The jib's frame list owns this visual: both go together, as the sail's depth lookup does.
CSimJibVisual::~CSimJibVisual() { ReleaseStreams(); }

// Serves both the destructor and a rebuild, where the old buffers must go before their pointers
// are overwritten.
void CSimJibVisual::ReleaseStreams() {
    ReleaseVertexBuffer(segmentStream);
    ReleaseVertexBuffer(vertexStream);
}

void CSimJibVisual::OnClothBuilt(const CItemArray<SFloat3>&) {
    const int32_t n = cloth.vertices.count;
    // Both arrays must match the cloth's vertex count, because RollCloth and WriteSegmentStream
    // check it and do nothing on a mismatch.
    vertexData.SetCount(n);
    segmentData.SetCount(n);
    ReleaseStreams();
    segmentStream = CreateVertexBuffer(n, sizeof(SJibSegmentValues), true);
    vertexStream = CreateVertexBuffer(n, sizeof(SJibStreamVertex), false);
    // From now on the jib's roll measures this cloth.
    if (jibSail)
        jibSail->cloth = this;
}

void CSimJibVisual::RollCloth(const SFloat3& direction, float shift, float cutAngle) {
    const int32_t n = cloth.vertices.count;
    if (n == 0 || vertexData.count != n || !jibSail)
        return;
    CSimJib& j = *jibSail;
    SSailMappedExtent extent = {0, 0, j.visibleCentre};
    // Positions are read and written by stride from the start of each array, so Pos has to stay
    // the first member of SJibStreamVertex.
    const SSailPointRun run = {cloth.vertices.data, int32_t(sizeof(SSailClothVertex)), vertexData.data,
                               int32_t(sizeof(SJibStreamVertex)), n};
    SailRollPoints(cloth.outline, run, direction, shift, cutAngle, 0, extent);
    // These go back into the jib, whose UpdateFootCurve sizes the foot's circle from the visible
    // width.
    j.visibleWidth = extent.width;
    j.visibleHeight = extent.height;
    j.visibleCentre = extent.centre;
    for (int32_t i = 0; i < n; ++i) {
        const SSailClothVertex& t = cloth.vertices[i];
        SJibStreamVertex& v = vertexData[i];
        // Each coordinate that is not finite falls back to the unrolled template's, so one bad
        // value does not spoil the whole vertex.
        v.Pos = {JibVisualFinite(v.Pos.x, t.Pos.x), JibVisualFinite(v.Pos.y, t.Pos.y),
                 JibVisualFinite(v.Pos.z, t.Pos.z)};
        // A telltale rolled onto the luff lies flat on the roll.
        v.Offset = v.Pos.x >= -0.001f ? SFloat3{0, 0, 0} : t.Offset;
        SailStreamCopyShape(t, v);
    }
    // Covers the vertices of all levels at once, so a change of level needs no new roll.
    SailStreamUpload(vertexStream, vertexData, 0, n);
    MarkChanged();
}

void CSimJibVisual::WriteSegmentStream(int32_t level) {
    if (!jibSail || level < 0 || level >= cloth.levels.count || segmentData.count != cloth.vertices.count)
        return;
    const SSailClothLevel& l = cloth.levels[level];
    SJibSegmentValues bands[kSailSegments];
    for (int32_t k = 0; k < kSailSegments; ++k) {
        const CSimSailSegment* s = jibSail->segments[k];
        // A missing band gets the same neutral values that replace numbers which are not finite:
        // no flutter, no fill, side 1 and no twist side.
        bands[k] = s ? SJibSegmentValues{JibVisualFinite(s->flutter, 0), JibVisualFinite(s->fill, 0),
                                         JibVisualFinite(s->side, 1), JibVisualFinite(s->twistSide, 0)}
                     : SJibSegmentValues{0, 0, 1, 0};
    }
    // Only the drawn level's range is blended and uploaded; the other levels' entries keep older
    // values until they are drawn.
    for (int32_t i = l.VertexStart; i < l.VertexStart + l.VertexCount; ++i) {
        const SSailClothVertex& v = cloth.vertices[i];
        // The band indices are used unchecked and must lie below kSailSegments.
        const SJibSegmentValues &lo = bands[v.BandLow], &hi = bands[v.BandHigh];
        const float a = v.WeightLow, b = v.WeightHigh;
        // Weights of 0.25 and 0.75 on flutters of 0.4 and 0.8 give 0.7.
        segmentData[i] = {a * lo.Flutter + b * hi.Flutter, a * lo.Fill + b * hi.Fill, a * lo.Side + b * hi.Side,
                          a * lo.TwistSide + b * hi.TwistSide};
    }
    SailStreamUpload(segmentStream, segmentData, l.VertexStart, l.VertexCount);
}

void CSimJibVisual::Render(const SViewDrawContext* context, const SDrawRecord* record, int32_t pass,
                           int32_t /*flag*/, CPtrList<CSimMeshDrawQueue>* /*queues*/) {
    CFXJib* effect = scene ? scene->GetJibEffect() : nullptr;
    const int32_t level = record->lod;
    // Covers a cloth that has not been built yet, when the streams are still null, and a level the
    // cloth does not have.
    if (!effect || !jibSail || !vertexStream || !segmentStream || !indexBuffer || !material || level < 0 ||
        level >= cloth.levels.count)
        return;
    CSimJib& j = *jibSail;
    // Filled before the streams are bound, so the draw uses this frame's band values.
    WriteSegmentStream(level);
    const SDrawView view = BindForDraw(vertexStream, segmentStream, context, pass);

    // The current battens, already bent onto the foot's circle by UpdateBattens, not the designed
    // ones.
    SailVisualSetBattens(*effect, j.battens[0]);

    // The circle is the one the jib last fitted. The chord factor is the foot's straight span over
    // its length along the arc: with a start angle of pi/4 that is 1.414 radii over 1.571, about
    // 0.90.
    SFXJibShape shape;
    shape.curveCenter = {JibVisualFinite(j.curveCenter.x, 0), JibVisualFinite(j.curveCenter.y, 0)};
    // Furled, there is no foot to bend.
    shape.curveChordFactor = j.visibleWidth > 0 ? JibVisualFinite(-2 * j.curveCenter.x / j.visibleWidth, 0) : 0.0f;
    shape.curveCirc = JibVisualFinite(j.curveCirc, 0);
    shape.curveRadius = JibVisualFinite(j.curveRadius, 0);
    shape.curveStartAngle = JibVisualFinite(j.curveStartAngle, 0);
    shape.height0 = j.height;
    shape.twistOrigin = j.clewNow.z;
    shape.wavePoints = j.flapHistory;
    shape.twist = j.twistAbs;
    shape.flutter = true;
    shape.wavePhase = j.flapPhase;

    const SFXSailLight light = {view.dirFromLight, *frame->GetDownDirection(), view.cameraPos,
                                context->groundLightColour, translucency, record->opacity};
    SailVisualDrawLevel(*effect, *this, cloth.levels[level], view.objToCamera, shape, light);
}
