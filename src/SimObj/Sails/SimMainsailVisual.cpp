// The mainsail's cloth: gaff weights, the reef fold into the static stream, the band values into the
// dynamic one, and the draw through the mainsail effect.
#include "SimObj/Sails/SimMainsailVisual.h"

#include "SimObj/Parts/SimSails.h"
#include "SimObj/Rig/SimMast.h"
#include "SimObj/Rig/SimSpars.h"
#include "SimObj/Sails/SimMainsailRig.h"
#include "SimObj/Sails/SimMainsailSegment.h"
#include "SimObj/Sails/SailStreamUpload.h"
#include "SimObj/SimBoat.h"

#include "Sim/Frame/SimGeometry.h"
#include "Sim/Mesh/SimMesh.h"

#include "Q3D/Q3DBuffers.h"
#include "Q3D/Q3DDevice.h"
#include "fx/FXSail.h"
#include "foundation/maths/Matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// A physics value that is not a number must not reach the effect.
float MainsailFinite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A positive angle lifts points at negative x: a quarter turn takes (-1, 0) to (0, 1). Both
// results are computed before either is stored, because x and z are references and each result
// needs both old values.
void MainsailVisualTurn(float angle, float& x, float& z) {
    const float s = std::sin(-angle), c = std::cos(-angle);
    const float nx = x * c - z * s, nz = z * c + x * s;
    x = nx, z = nz;
}

CSimGaff* MainsailVisualGaff(const CSimMainsail* sail) { return sail && sail->mast ? sail->mast->gaff : nullptr; }

} // namespace

CSimMainsailVisual::CSimMainsailVisual(CSimManager* managerValue, CSimMainsail* sailValue)
    : CSimSailVisual(managerValue, sailValue, sailValue && sailValue->mast ? sailValue->mast->boat : nullptr),
      mainsailSail(sailValue) {}

CSimMainsailVisual::~CSimMainsailVisual() { ReleaseStreams(); }

void CSimMainsailVisual::ReleaseStreams() {
    ReleaseVertexBuffer(segmentStream);
    ReleaseVertexBuffer(vertexStream);
}

// Sizes the weights, both arrays and both buffers to the new cloth's vertex count. FoldCloth and
// WriteSegmentStream compare their array with that count and do nothing until it matches. The new
// buffers are filled only by those two methods.
void CSimMainsailVisual::OnClothBuilt(const CItemArray<SFloat3>&) {
    CSimMainsail& m = *mainsailSail;
    m.luffLength = m.luffTop.z;
    // Angle of the line from luff top to head above the horizontal: a luff top at (0, 5) and a
    // head at (-2, 7) in x and z give pi/4.
    m.gaffAngle = std::atan2(m.head.z - m.luffTop.z, m.luffTop.x - m.head.x);
    const int32_t n = cloth.vertices.count;
    gaffWeights.SetCount(n);
    // A luff within 5% of the full height counts as having no gaff head. The test for a positive
    // angle also protects the division by gaffAngle below.
    const bool gaffHead = m.luffLength < 0.95f * m.height && m.gaffAngle > 0;
    for (int32_t i = 0; i < n; ++i) {
        const SFloat3& p = cloth.vertices[i].Pos;
        float w = 0;
        // Above the luff top the cloth hangs from the gaff by its angle over the luff top.
        if (gaffHead && p.z > m.luffLength) {
            const float angle = std::atan2(p.z - m.luffTop.z, m.luffTop.x - p.x);
            // With a gaff angle of pi/4 and the luff top at (0, 5), the point (-2, 6) has the
            // angle 0.464 and so the weight 0.59. Points on or above the gaff line get 1.
            w = std::clamp(std::min(angle, m.gaffAngle) / m.gaffAngle, 0.0f, 1.0f);
        }
        gaffWeights[i] = w;
    }
    vertexData.SetCount(n);
    segmentData.SetCount(n);
    ReleaseStreams();
    segmentStream = CreateVertexBuffer(n, sizeof(SMainsailSegmentValues), true);
    vertexStream = CreateVertexBuffer(n, sizeof(SMainsailStreamVertex), false);
}

// Rewrites the whole vertex stream in three stages: fold or copy the positions, store the visible
// box in the sail, then turn each point by the gaff's peak offset and derive its weights from
// where it ended up.
void CSimMainsailVisual::FoldCloth(float vh, float foldAngle) {
    CSimMainsail& m = *mainsailSail;
    const int32_t n = cloth.vertices.count;
    if (n == 0 || vertexData.count != n)
        return;
    // Starts from the previous centre, so that is what remains if the fold leaves the centre
    // unset.
    SSailMappedExtent extent = {0, 0, m.visibleCentre};
    // A sail without reefing ignores vh and foldAngle: its cloth is copied as it is and the box is
    // the plain bounds of the points.
    if (!m.canReef) {
        float x0 = 1e32f, x1 = -1e32f, z0 = 1e32f, z1 = -1e32f;
        for (int32_t i = 0; i < n; ++i) {
            const SFloat3& p = cloth.vertices[i].Pos;
            vertexData[i].Pos = p;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
        }
        extent = {x1 - x0, z1 - z0, {(x0 + x1) / 2, 0, (z0 + z1) / 2}};
    } else {
        // The strides are the sizes of the two vertex structs, so the fold steps from vertex to
        // vertex and Pos must stay at the start of SMainsailStreamVertex.
        const SSailPointRun run = {cloth.vertices.data, int32_t(sizeof(SSailClothVertex)), vertexData.data,
                                   int32_t(sizeof(SMainsailStreamVertex)), n};
        SailFoldPoints(cloth.outline, run, vh, m.height - vh, foldAngle, 0, 0, extent);
    }
    m.visibleWidth = extent.width;
    m.visibleHeight = extent.height;
    m.visibleCentre = extent.centre;
    const CSimGaff* gaff = MainsailVisualGaff(&m);
    // The centre gets the same turn as the vertices below, so that it stays with the cloth.
    if (gaff)
        MainsailVisualTurn(gaff->peakOffset, m.visibleCentre.x, m.visibleCentre.z);
    const float ry0 = m.boom ? m.boom->ry0 : 0.0f;
    // x * sin + z * cos is the signed distance of a point above the line through the origin that
    // rises by ry0 towards negative x.
    const float sinRy0 = std::sin(ry0), cosRy0 = std::cos(ry0);
    const float range = std::numbers::pi_v<float> / 2 - ry0;
    for (int32_t i = 0; i < n; ++i) {
        const SSailClothVertex& t = cloth.vertices[i];
        SMainsailStreamVertex& v = vertexData[i];
        // A folded coordinate that isn't finite falls back to the unfolded template's. This comes
        // before the turn, which would spread a NaN from x to z or back.
        v.Pos = {MainsailFinite(v.Pos.x, t.Pos.x), MainsailFinite(v.Pos.y, t.Pos.y), MainsailFinite(v.Pos.z, t.Pos.z)};
        if (gaff)
            MainsailVisualTurn(gaff->peakOffset, v.Pos.x, v.Pos.z);
        // On or below the boom line a telltale lies flat on the folded cloth.
        v.Offset = v.Pos.x * sinRy0 + v.Pos.z * cosRy0 <= 0.01f ? SFloat3{0, 0, 0} : t.Offset;
        SailStreamCopyShape(t, v);
        // The same measure as MainsailLuffWeight, taken on the folded and turned point.
        const float b = std::clamp(MainsailFinite(std::atan2(v.Pos.z, -v.Pos.x) / range, 0), 0.0f, 1.0f);
        // The gaff's share is taken first and the mast and boom split the rest, so the three sum
        // to 1: w = 0.25 and b = 0.5 give 0.375, 0.375 and 0.25. The gaff weight comes from the
        // unfolded template, so a reef doesn't change it.
        const float w = gaffWeights[i];
        v.Weights[0] = (1 - w) * b;
        v.Weights[1] = (1 - w) * (1 - b);
        v.Weights[2] = w;
    }
    SailStreamUpload(vertexStream, vertexData, 0, n);
    MarkChanged();
}

void CSimMainsailVisual::WriteSegmentStream(int32_t level) {
    if (level < 0 || level >= cloth.levels.count || segmentData.count != cloth.vertices.count)
        return;
    const SSailClothLevel& l = cloth.levels[level];
    // The bands are read once, and a missing band or a value that isn't finite becomes neutral
    // here. Otherwise one bad number would reach every vertex that blends from that band.
    SMainsailSegmentValues bands[kSailSegments];
    for (int32_t k = 0; k < kSailSegments; ++k) {
        const CSimMainsailSegment* s = mainsailSail->Segment(k);
        bands[k] = s ? SMainsailSegmentValues{MainsailFinite(s->chordScale, 1), MainsailFinite(s->depthScale, 1),
                                              MainsailFinite(s->flutter, 0), MainsailFinite(s->fill, 0),
                                              MainsailFinite(s->side, 1), MainsailFinite(s->twistSide, 0)}
                     : SMainsailSegmentValues{1, 1, 0, 0, 1, 0};
    }
    // Only the level's own range is rewritten and uploaded; entries of other levels keep older
    // values until those levels are written.
    for (int32_t i = l.VertexStart; i < l.VertexStart + l.VertexCount; ++i) {
        const SSailClothVertex& v = cloth.vertices[i];
        const SMainsailSegmentValues &lo = bands[v.BandLow], &hi = bands[v.BandHigh];
        const float a = v.WeightLow, b = v.WeightHigh;
        // Weights of 0.75 and 0.25 on chord scales of 0.8 and 1 give 0.85.
        segmentData[i] = {a * lo.ChordScale + b * hi.ChordScale, a * lo.DepthScale + b * hi.DepthScale,
                          a * lo.Flutter + b * hi.Flutter,       a * lo.Fill + b * hi.Fill,
                          a * lo.Side + b * hi.Side,             a * lo.TwistSide + b * hi.TwistSide};
    }
    SailStreamUpload(segmentStream, segmentData, l.VertexStart, l.VertexCount);
}
