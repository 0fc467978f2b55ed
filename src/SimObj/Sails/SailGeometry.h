// Geometry shared by every sail: band area and centre, camber arcs, and the reef, roll and gather
// mappings of a band's points. Sail coordinates: x along the foot (leech at negative x), y the camber,
// z up the luff; the flat sail lies in the x-z plane.
#pragma once

#include "korvanel/foundation/Vectors.h"

#include "foundation/containers/ItemArray.h"

#include <cstdint>

struct SSailTriangle {
    int32_t index[3];
};

// The area of the triangles in the x-z plane and the area-weighted centre (y 0). An area of 1e-12 or
// less gives a zero centre.
void SailPolygonAreaAndCentre(const CItemArray<SFloat3>& points, const CItemArray<SSailTriangle>& triangles,
                              float& area, SFloat3& centre);

// The closed outline clipped to the band zLow < z <= zHigh, walking its edges once: crossings are
// interpolated in x, y and z and added in the order met.
void SailClipOutlineToBand(const CItemArray<SFloat3>& outline, float zLow, float zHigh, CItemArray<SFloat3>& out);

// The cloth length of a camber section over chord c with depth d: a circular arc up to a half circle,
// then a half circle with straight sides. A flat section gives the chord.
float ArcLengthFromDepth(float chord, float depth);
// The inverse: bisection on sin(phi) / phi = c / L, closed by one secant step (error below 1e-6 of the
// chord for L <= c pi / 2). A length not above the chord gives 0.
float DepthFromArcLength(float chord, float arcLength);

// What a mapping reports of the part of the band that stays in place: extents (not below 0) in the
// output coordinates and the middle of that box, written only when both extents are positive.
struct SSailMappedExtent {
    float width;
    float height;
    SFloat3 centre;
};

// A run of points: each record starts with its SFloat3 position; stride in bytes.
struct SSailPointRun {
    const void* in;
    int32_t inStride;
    void* out;
    int32_t outStride;
    int32_t count;
};

// The jib's roller furling: points are shifted by shiftLength along shiftDirection and the cloth beyond
// the cut line (angle cutAngle, offset cutOffset) is collapsed onto it.
void SailRollPoints(const CItemArray<SFloat3>& outline, const SSailPointRun& points, const SFloat3& shiftDirection,
                    float shiftLength, float cutAngle, float cutOffset, SSailMappedExtent& extent);
// The mainsail's reef: the cloth below the fold line through the boom is collapsed onto it and the
// points become relative to the segment frame at frameHeight.
void SailFoldPoints(const CItemArray<SFloat3>& outline, const SSailPointRun& points, float visibleHeight,
                    float reefedHeight, float foldAngle, float bandCentre, float frameHeight,
                    SSailMappedExtent& extent);
// The gennaker's and spinnaker's gathering towards a point; the points are written only with write set.
void SailGatherPoints(const CItemArray<SFloat3>& outline, const SSailPointRun& points, bool write,
                      float gatherDistance, const SFloat3& target, float zShift, float zOffset,
                      SSailMappedExtent& extent);
// One point moved distance towards target, or onto it when nearer.
SFloat3 SailGatherTowards(const SFloat3& p, float distance, const SFloat3& target);
