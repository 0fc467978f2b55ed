// The jib program's shaping of one vertex, in the jib frame: the foot bent into its arc (the head
// keeps the arc's chord ratio, the depth fades towards it), the bands' camber and flutter, the twist
// above the clew about the luff, and last the battens' pull.
#pragma once

#include <cstdint>

struct SFXJibParams {
    float curveCenterX, curveCenterY, curveChordFactor, curveCirc, curveRadius, curveStartAngle;
    float height0, twistOrigin, twistAbs;
    bool flutter;
    const float* wavePoints; // 160 samples, index 0 the newest
    int32_t battenCount;
    float battens[10][6]; // p1.x, p1.z, p2.x, p2.z, influence, radius
};

struct SFXJibVertex {
    float pos[3];
    float luffX, chordPos, draftPos, draftDepth;
    float flutter, fill, side, twistSide;
};

// The shaped position in the jib frame.
void FXJibShapePoint(const SFXJibParams& p, const SFXJibVertex& v, float out[3]);
