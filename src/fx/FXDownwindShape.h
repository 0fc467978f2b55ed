// The gennaker and spinnaker programs' shaping of one vertex, in the sail frame. The template's camber
// line at the vertex (two parabolas meeting at the deepest point) is scaled over its chord line by the
// band's depth scale, fill and side, a flapping ripple runs along the chord towards the leech, the
// chord scales about the luff and the cloth fore of the luff folds back onto it as the band empties;
// near the clew the foot's sheeting scales take over from the band's. The spinnaker's chord change
// follows the template's original lean (tan Ry), and a gybed spinnaker is shaped on its template side
// and mirrored back. Last the point is gathered towards the reef point by the reef length.
#pragma once

#include <cstdint>

inline constexpr int32_t kFXDownwindBands = 5;

struct SFXDownwindParams {
    float mirrorSign;   // -1 on a gybed spinnaker
    float collapseSize; // largest x of the template
    float scaleSheet[2]; // the foot's chord and depth scales
    float reefLen;
    float reefPos[3];
    float tanRy;        // the spinnaker's template lean; 0 for the gennaker
    // Per band, bottom first: max x, min x (mirrored with the cloth), fill, fill high + full,
    // chord scale, depth scale, side.
    float segments[kFXDownwindBands][7];
    const float* wavePoints; // 160 samples, index 0 the newest
};

struct SFXDownwindVertex {
    float pos[3];
    float foreX, aftX, deepX;
    float foreParabola[3], aftParabola[3];
    float clewWeight, chordPos;
    int32_t bandLow, bandHigh;
    float weightLow, weightHigh;
};

// The shaped position in the sail frame.
void FXDownwindShapePoint(const SFXDownwindParams& p, const SFXDownwindVertex& v, float out[3]);
