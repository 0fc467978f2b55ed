// Where the downwind programs put a streamed vertex, from the sail's own draw values, for the
// pictures of the gennaker and the spinnaker drawn beside llvmpipe.
#pragma once

#include "SimObj/Sails/SimDownwindVisual.h"

#include "fx/FXDownwindShape.h"

#include <cmath>
#include <vector>

// The program's values straight from the sail, beside the path through the effect's constants.
inline SFXDownwindParams DownwindPictureParams(const CSimDownwindVisual& visual, float mirrorSign, float lean) {
    SFXDownwindParams p{};
    const SFXGennakerShape shape = visual.DrawShape(mirrorSign);
    p.mirrorSign = shape.mirrorSign;
    p.collapseSize = shape.collapseSize;
    p.scaleSheet[0] = shape.scaleSheet.x, p.scaleSheet[1] = shape.scaleSheet.y;
    p.reefLen = shape.reefLen;
    p.reefPos[0] = shape.reefPos.x, p.reefPos[1] = shape.reefPos.y, p.reefPos[2] = shape.reefPos.z;
    p.tanRy = std::tan(lean);
    SDownwindSegmentRecord records[kSailSegments];
    visual.SegmentRecords(records);
    for (int i = 0; i < kSailSegments; ++i) {
        const SDownwindSegmentRecord& r = records[i];
        const float values[7] = {r.maxX, r.minX, r.fill, r.fillHigh, r.chordScale, r.depthScale, r.side};
        for (int k = 0; k < 7; ++k)
            p.segments[i][k] = values[k];
    }
    p.wavePoints = shape.wavePoints;
    return p;
}

inline SFXDownwindVertex DownwindPictureVertex(const SDownwindGpuVertex& g) {
    SFXDownwindVertex v{};
    v.pos[0] = g.Pos.x, v.pos[1] = g.Pos.y, v.pos[2] = g.Pos.z;
    v.foreX = g.ForeX, v.aftX = g.AftX, v.deepX = g.DeepX;
    for (int k = 0; k < 3; ++k)
        v.foreParabola[k] = g.ForeParabola[k], v.aftParabola[k] = g.AftParabola[k];
    v.clewWeight = g.ClewWeight, v.chordPos = g.ChordPos;
    v.bandLow = g.BandLow, v.bandHigh = g.BandHigh;
    v.weightLow = g.WeightLow, v.weightHigh = g.WeightHigh;
    return v;
}

// Streamed vertex i as the program shapes it, in the sail's frame.
inline SFloat3 DownwindPictureShaped(const CSimDownwindVisual& visual, const SFXDownwindParams& p, int32_t i) {
    float out[3];
    FXDownwindShapePoint(p, DownwindPictureVertex(visual.gpu[i]), out);
    return {out[0], out[1], out[2]};
}

// The cloth range of level 0 as the program shapes it, for llvmpipe.
inline std::vector<SFloat3> DownwindPictureShapedTriangles(const CSimDownwindVisual& visual, const SFXDownwindParams& p) {
    const SSailCloth& c = visual.cloth;
    const SSailClothLevel& l = c.levels[0];
    std::vector<SFloat3> triangles;
    for (int32_t i = 0; i < l.ClothIndexCount; ++i)
        triangles.push_back(DownwindPictureShaped(visual, p, l.VertexStart + c.indices[l.IndexStart + i]));
    return triangles;
}
