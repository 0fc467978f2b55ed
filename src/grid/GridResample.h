// Separable piecewise-polynomial resampling of grids and the filling of no-data cells along lines.
#pragma once

#include <cstdint>

// p(t) = ((a t + b) t + c) t + d, evaluated in that order in float32.
struct SSegment {
    float a, b, c, d;
    float At(float t) const { return ((a * t + b) * t + c) * t + d; }
};

// The polynomial for the gap between c0 (t = 0) and c1 (t = 1) on a line of six cells c-2 .. c3:
// valid holds their validity from bit 5 (c-2) down to bit 0 (c3), v their values (only valid ones
// are read). False when neither c0 nor c1 is valid: no segment.
bool GridSegmentFit(uint32_t valid, const float v[6], SSegment& out);
