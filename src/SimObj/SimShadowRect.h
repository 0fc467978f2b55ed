// The cross-wind rectangle of the boat's sails that a wind-shadow sample stands for: built per sail
// and merged so that the result keeps the union's proportions and the summed area without counting
// any overlap twice.
#pragma once

#include "SimObj/Parts/SimSails.h"

#include "korvanel/foundation/Vectors.h"

struct SShadowRect {
    float uMin = 1e16f, uMax = -1e16f; // m across the wind
    float zMin = 1e16f, zMax = -1e16f; // m
    float area = 0;                    // m^2
    float blocking = 0;
    SFloat3 centre = {0, 0, 0};        // boat's horizontal frame
};

// u = c y - s x across the wind of direction (c, s).
SShadowRect ShadowRectFromSail(const SSailOutline& outline, float s, float c);
void ShadowRectMerge(SShadowRect& a, const SShadowRect& b);
