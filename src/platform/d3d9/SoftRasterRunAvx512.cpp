// The run interpolation sixteen lanes at a time and merges of four quads side by side; compiled with -mavx512f and called only where the
// processor has it.
#include "platform/d3d9/SoftRasterRun.inl"

namespace d3d9::run {

void InterpolateAvx512(const Corners& corners, const float* const weights[3], uint32_t lanes, float* out,
                       size_t stride, float (*ddx)[4], float (*ddy)[4]) {
    Interpolate(corners, weights, lanes, out, stride, ddx, ddy);
}

void MergeAvx512(const Merge& target, uint32_t count, const int32_t* x, const int32_t* y, const uint32_t* mask,
                 const float* const color[4]) {
    MergeRun(target, count, x, y, mask, color);
}

} // namespace d3d9::run
