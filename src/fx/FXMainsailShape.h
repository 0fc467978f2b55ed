// The mainsail program's shaping of one vertex, in the sail frame: the chord and camber the bands
// give it, the flutter wave, the twist about the luff, then the rig: the boom's swing, the bent
// mast and the gaff's carry blended by the vertex's three weights, and last the battens' pull.
#pragma once

#include <cstdint>

struct SFXMainsailParams {
    float sailToMast[4][4]; // rows of the row-vector matrix A (unbent mast)
    float mastToSail[4][4]; // B
    float attachToGaff[4][4]; // T
    float bendFactor, bendA, bendB, bendC;
    float boomTan;
    float height0, twistAbs;
    bool flutter;
    float wavePhase;
    const float* wavePoints; // 160 samples, index 0 the newest
    int32_t battenCount;
    float battens[10][6]; // p1.x, p1.z, p2.x, p2.z, influence, radius
};

struct SFXMainsailVertex {
    float pos[3];
    float luffX, chord, chordPos, draftPos, draftDepth;
    float weights[3]; // bent mast, boom, gaff
    float chordScale, depthScale, flutter, fill, side, twistSide;
};

// The shaped position in the sail frame.
void FXMainsailShapePoint(const SFXMainsailParams& p, const SFXMainsailVertex& v, float out[3]);
